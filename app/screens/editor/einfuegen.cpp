// The editor's commands that put new content on a page or act on the
// selected annotation: sound and file comments, images, code pictures and handwritten
// signatures waiting for their tap, the measuring scale of a page, the layer
// of a selection, repeating it on other pages and handing it to batch
// signing.

#include "screens/editor/einfuegen.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/anmerkungen/barcode_bild.h"
#include "data/anmerkungen/massstab_grenze.h"
#include "data/anmerkungen/bild_laden.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/drucken/seiten_bereich.h"
#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft_vorab.h"
#include "screens/editor/dienste.h"
#include "widgets/datei_dialoge.h"
#include "widgets/eingabe_dialoge.h"
#include "widgets/schuetzen_dialoge.h"
#include "widgets/wahl_dialog.h"
#include "widgets/werkzeugleiste.h"

#include <QPointer>

namespace velmor {

namespace {

// A file comment carries the whole file in the PDF; beyond this the saved
// document grows out of all proportion to what a comment is for.
constexpr qint64 maxAnhang = 52'428'800;
// Shared by the sound and the file comment, since both are built in _eckKommentar.
constexpr quint32 kommentarFarbe = 0xFF1565C0;

}  // namespace

// The common end of _tonKommentar and _anhangKommentar. It asks for no permission itself, so a
// caller has to do that first, and it runs without suspending, so the editor cannot go away in the
// middle. The distance from the top differs per kind so that the two do not cover each other: on a
// page 595 wide and 842 high the sound comment (60) is put at (555, 782) and the file comment (30)
// at (555, 812), with y counted upwards from the bottom edge.
void EditorEinfuegen::_eckKommentar(AnmerkungsArt art, const QByteArray& datei, const QString& text,
                                    double abstandOben, const QString& meldung) {
    // Has to come before the page index is used, because an empty document has no entry to index
    // into.
    if (_k._b().seitenzahl() == 0)
        return;
    const int seite = _k._seitenIndex();
    // An entry can be without a source page. There is then no size to measure the corner from, and
    // nothing is added.
    const QuellSeitePtr& quelle = _k._b().eintraege()[seite]->seite;
    if (!quelle)
        return;
    // The unrotated size: the comment keeps to the same corner of the page
    // whatever way it is turned on screen.
    const auto [breite, hoehe] = seiten_werkzeuge::ungedrehteGroesse(*quelle);
    // The annotation is complete before the change begins; the change itself only hangs it on the
    // page.
    const AnmerkungPtr neu = Anmerkung::neu({.art = art,
                                             .autor = Einstellungen::instanz().autor,
                                             .punkte = {PdfPunkt{breite - 40, hoehe - abstandOben}},
                                             .datei = datei,
                                             .farbe = kommentarFarbe,
                                             .breite = 2,
                                             .text = text});
    // A change that fails ends the command here. The tool and the selection stay as they were and
    // no message claims that the comment was inserted.
    if (zukunft::gescheitert(_k._aendern([&] { anmerkungs_bearbeitung::anmerkungHinzufuegen(_k._b(), seite, neu); })))
        return;
    _k.steuerung().modusSetzen(Modus::auswahl);
    // The very pointer that was added is selected. Commands such as _auswahlEbene look for the
    // selected annotation in the page's list, and a copy would not be found there.
    _k.steuerung().auswaehlen(Auswahl{neu, seite});
    _k._meldung(meldung);
}

// The recorder is a service that may be absent, and it runs while the editor stays open around it.
// Everything after the wait therefore depends on `selbst`: once the widget is gone, neither `_k`
// nor this object may be touched.
zukunft::Ablauf<void> EditorEinfuegen::_tonKommentar() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const auto aufnehmen = pdfEditorDienste().tonAufnehmen;
    // Availability is asked before permission, and the second question is skipped when the first
    // one already refuses, so the user meets one refusal at most.
    if (!_k._angeboten(bool(aufnehmen), sprache::tr("Ton aufnehmen (Kommentar)")) || !_k._kommentierenErlaubt())
        co_return;
    const QFuture<std::optional<TonAufnahme>> f = aufnehmen(_k.dialogEltern());
    const std::optional<TonAufnahme> aufnahme = co_await zukunft::warten(f);
    // Two endings share this exit: the editor closed during the recording, or the recorder gave
    // nothing back.
    if (!selbst || !aufnahme)
        co_return;
    _eckKommentar(AnmerkungsArt::ton, aufnahme->wav, aufnahme->text, 60,
                  sprache::tr("Ton-Kommentar eingefügt (oben rechts), zum Verschieben ziehen"));
}

// Takes the same path as the sound comment, with a size check between the choice and the
// insertion. The file's name becomes the comment's text, its content the data carried in the PDF.
zukunft::Ablauf<void> EditorEinfuegen::_anhangKommentar() {
    // Asked before the file chooser: a refusal after it would waste the choice.
    if (!_k._kommentierenErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<BenannteDatei>> f = datei_dialoge::beliebigeDateiWaehlen();
    const std::optional<BenannteDatei> datei = co_await zukunft::warten(f);
    if (!selbst || !datei)
        co_return;
    // The limit is 50 × 1024 × 1024 bytes. A file of exactly 52,428,800 bytes is still accepted,
    // one byte more is refused and the document stays untouched.
    if (datei->daten.size() > maxAnhang) {
        _k._meldung(sprache::tr("Die Datei ist zu groß (höchstens 50 MB)"));
        co_return;
    }
    _eckKommentar(AnmerkungsArt::anhang, datei->daten, datei->name, 30,
                  sprache::tr("{0} angehängt (oben rechts), zum Verschieben ziehen", {datei->name}));
}

// Used by _bildEinfuegen and _codeEinfuegen once they hold the bytes of a picture. Nothing is
// placed on the page here: the decoded picture is handed to the tool state. The bytes and the hint
// are captured by value, because the busy step may still be running after the caller's own
// variables have gone.
QFuture<bool> EditorEinfuegen::_bildBereitstellen(const QByteArray& daten, const QString& hinweis) {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    // A file that is no picture fails the busy step, which says so; the
    // tool stays as it was.
    return _k._ausfuehren([this, selbst, daten, hinweis]() -> QFuture<void> {
        // The pool's future comes over to this thread first: then() on it
        // could meet the moment the picture is decoded.
        return zukunft::hierFertig(bild_laden::bildLaden(daten))
            .then(selbst.data(), [this, selbst, hinweis](BildDatenPtr bild) {
                // Asked again after decoding, which takes time on another thread: the editor can
                // have closed, or the decoder may have delivered no picture.
                if (!selbst || !bild)
                    return;
                // The picture is handed over before the hint appears, so that a tap following the
                // hint finds it waiting.
                _k.steuerung().bildBereit(bild);
                _k._meldung(hinweis);
            });
    });
}

// Permission is asked before the file chooser, for the same reason as in _anhangKommentar. After
// the choice _bildBereitstellen does the rest.
zukunft::Ablauf<void> EditorEinfuegen::_bildEinfuegen() {
    if (!_k._kommentierenErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<QByteArray>> f = datei_dialoge::bildDateiWaehlen();
    const std::optional<QByteArray> datei = co_await zukunft::warten(f);
    if (!selbst || !datei)
        co_return;
    const QFuture<bool> lauf =
        _bildBereitstellen(*datei, sprache::tr("Auf die Stelle tippen, an der das Bild stehen soll"));
    // Waiting keeps the command running until decoding has ended. The bool is ignored, since no
    // further step depends on it.
    co_await zukunft::warten(lauf);
}

// The code is turned into a PNG first and then treated exactly like a chosen image file, so
// placing it needs no path of its own.
zukunft::Ablauf<void> EditorEinfuegen::_codeEinfuegen() {
    if (!_k._kommentierenErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    // The dialog starts with the document's path as its suggestion, or with its name while it has
    // no path yet.
    const QString vorgabe = _k._b().pfad().value_or(_k._b().name());
    const QFuture<std::optional<CodeWahl>> f = schuetzen_dialoge::codeDialog(_k.dialogEltern(), vorgabe);
    const std::optional<CodeWahl> wahl = co_await zukunft::warten(f);
    if (!selbst || !wahl)
        co_return;
    // Encoded at once: a content the kind cannot hold is told before any
    // busy step, and the tool stays as it was.
    QByteArray png;
    try {
        // Encoding fails with a FormatFehler when the chosen kind cannot represent the content. It
        // is caught right here so that the user gets a message and the command ends normally.
        png = barcode_bild::codeAlsPng(wahl->daten, wahl->art);
    } catch (const FormatFehler&) {
        _k._meldung(wahl->art == CodeArt::code128
                        ? sprache::tr("Diese Daten lassen sich so nicht codieren (Code 128: nur Zeichen ohne Umlaute)")
                        : barcode_bild::nichtCodierbarText(wahl->art));
        co_return;
    }
    const QFuture<bool> lauf =
        _bildBereitstellen(png, sprache::tr("Auf die Stelle tippen, an der der Code stehen soll"));
    co_await zukunft::warten(lauf);
}

// Needs no busy step, unlike the picture commands: the signature service delivers a finished
// signature, which goes straight into the tool state and waits there for the tap.
zukunft::Ablauf<void> EditorEinfuegen::_unterschriftEinfuegen() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const auto waehlen = pdfEditorDienste().unterschriftWaehlen;
    if (!_k._angeboten(bool(waehlen), sprache::tr("Unterschrift")) || !_k._kommentierenErlaubt())
        co_return;
    const QFuture<std::optional<Unterschrift>> f = waehlen(_k.dialogEltern());
    const std::optional<Unterschrift> unterschrift = co_await zukunft::warten(f);
    if (!selbst || !unterschrift)
        co_return;
    _k.steuerung().unterschriftBereit(*unterschrift);
    _k._meldung(sprache::tr("Auf die Stelle tippen, an der die Unterschrift stehen soll"));
}

// Leads through up to two dialogs: first what to do, then the number. The stored scales are
// gathered beforehand, so the list shows the state at the moment it was opened.
zukunft::Ablauf<void> EditorEinfuegen::_massstabWaehlen() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    // Remembered before the first wait. The scale is stored for the page that was current when the
    // command began, even if another one is current by the time the user answers.
    const int seite = _k._seitenIndex();
    const int anzahl = _k._b().seitenzahl();
    // An empty document yields an empty list here instead of an index into nothing; the dialog
    // then offers the scale of the tool.
    const QList<Messbereich> bereiche = anzahl > 0 ? _k._b().eintraege()[seite]->messbereiche : QList<Messbereich>{};
    std::optional<Messbereich> seitenweit;
    QList<Messbereich> flaechen;
    // Entries with a box apply to a part of the page and are listed one by one. Of the entries
    // without a box the first one counts as the page's own scale and later ones are passed over:
    // for page-wide 1:100, a box with 1:20 and page-wide 1:50, the page shows 1:100 and one area.
    for (const Messbereich& b : bereiche) {
        if (b.box)
            flaechen << b;
        else if (!seitenweit)
            seitenweit = b;
    }
    // The page's own scale wins over the one set in the tool. The text is used twice: in the title
    // row and, without its first two characters, for the number question, so that a text of the
    // form "1:100" leaves "100".
    const QString gezeigt = Werkzeugleiste::massstabText(seitenweit ? seitenweit->massstab : _k.steuerung().massstab);

    QList<wahl_dialog::Zeile> zeilen;
    zeilen << wahl_dialog::Zeile{
        .titel = sprache::tr("Maßstab Seite {0}: {1}", {seite + 1, gezeigt}),
        .untertitel = seitenweit ? sprache::tr("Für diese Seite gespeichert, steht beim Speichern im PDF")
                                 : sprache::tr("Noch nicht für die Seite festgelegt, gilt für neue Messungen")};
    for (const Messbereich& b : flaechen)
        zeilen << wahl_dialog::Zeile{
            .titel = (b.name.isEmpty() ? sprache::tr("Ansichtsfenster") : b.name) + QStringLiteral(": ") +
                     Werkzeugleiste::massstabText(b.massstab),
            .untertitel = sprache::tr("Aus dem Plan übernommen, gilt für Messungen in diesem Bereich")};
    zeilen << wahl_dialog::Zeile{.titel = sprache::tr("Maßstab für diese Seite eingeben"),
                                 .schluessel = QStringLiteral("massstab_eingeben"),
                                 .wert = QStringLiteral("eingeben")};
    // With a single page this row would do the same as the one above it.
    if (anzahl > 1)
        zeilen << wahl_dialog::Zeile{.titel = sprache::tr("Maßstab für alle Seiten eingeben"),
                                     .schluessel = QStringLiteral("massstab_alle"),
                                     .wert = QStringLiteral("alle")};
    zeilen << wahl_dialog::Zeile{.titel = sprache::tr("Mit bekannter Strecke kalibrieren"),
                                 .untertitel = sprache::tr("Strecke ziehen, deren Länge du kennst, z. B. eine Bemaßung"),
                                 .schluessel = QStringLiteral("massstab_kalibrieren"),
                                 .wert = QStringLiteral("kalibrieren")};
    const QFuture<std::optional<QString>> f =
        wahl_dialog::waehlen(_k.dialogEltern(), QStringLiteral("massstab_dialog"), sprache::tr("Maßstab"), zeilen);
    const std::optional<QString> wahl = co_await zukunft::warten(f);
    if (!selbst || !wahl)
        co_return;
    // Calibrating asks for no number. The current scale is kept and passed on with the flag set,
    // then the measuring tool is chosen so that the user can draw the known distance right away.
    if (*wahl == QStringLiteral("kalibrieren")) {
        _k.steuerung().massstabSetzen(_k.steuerung().massstab, true);
        _k.steuerung().waehlen(AnmerkungsArt::messung);
        _k._meldung(sprache::tr("Bekannte Strecke ziehen"));
        co_return;
    }
    // Whatever is not "alle" is treated as a scale for the remembered page alone.
    const bool alle = *wahl == QStringLiteral("alle");
    const QFuture<std::optional<double>> zahlF =
        _k._zahlErfragen(sprache::tr("z. B. 100 für 1:100"),
                      alle ? sprache::tr("Maßstab für alle Seiten") : sprache::tr("Maßstab"), QStringLiteral("1 : "),
                      {}, gezeigt.mid(2));
    const std::optional<double> zahl = co_await zukunft::warten(zahlF);
    // Pages can have been removed during the two dialogs, so the remembered index is compared with
    // the present page count before it is used.
    if (!selbst || !zahl || seite >= _k._b().seitenzahl())
        co_return;
    if (!messbereich::massstabGueltig(*zahl)) {
        _k._meldung(sprache::tr("Kein gültiger Maßstab"));
        co_return;
    }
    // The scale goes to two places: the tool state, for the measurements that follow, and the
    // document, where it belongs to the page or, with `alle`, to the whole document.
    _k.steuerung().massstabSetzen(*zahl);
    _k._aendern([&] { anmerkungs_bearbeitung::massstabSetzen(_k._b(), seite, *zahl, alle); });
}

// Annotations are replaced, not edited in place: a copy with the new layer takes the position of
// the old one, and the selection has to follow to the copy.
zukunft::Ablauf<void> EditorEinfuegen::_auswahlEbene() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    if (!_k.steuerung().auswahl || !_k.steuerung().auswahl->anmerkung)
        co_return;
    // A copy of the selection, because the live one can change or vanish while the dialog is open.
    const Auswahl auswahl = *_k.steuerung().auswahl;
    const QString jetzt = auswahl.anmerkung->ebene;
    QList<wahl_dialog::Zeile> zeilen;
    // An annotation on no layer has an empty layer name, which is why this row is marked in that
    // case.
    zeilen << wahl_dialog::Zeile{.titel = sprache::tr("Keine Ebene"),
                                 .schluessel = QStringLiteral("ebene_wahl_"),
                                 .markiert = jetzt.isEmpty()};
    for (const EbenenEintrag& e : _k._b().daten().ebenen)
        zeilen << wahl_dialog::Zeile{.titel = e.name,
                                     .schluessel = QStringLiteral("ebene_wahl_") + e.name,
                                     .wert = e.name,
                                     .markiert = e.name == jetzt};
    const QFuture<std::optional<QString>> f =
        wahl_dialog::waehlen(_k.dialogEltern(), QStringLiteral("ebene_dialog"), sprache::tr("Ebene zuweisen"), zeilen);
    const std::optional<QString> name = co_await zukunft::warten(f);
    // Choosing the layer it already has ends here, so no change is recorded that alters nothing.
    if (!selbst || !name || *name == jetzt)
        co_return;
    // The annotation may have gone while the dialog was open.
    if (auswahl.seite >= _k._b().seitenzahl() ||
        !_k._b().eintraege()[auswahl.seite]->anmerkungen.contains(auswahl.anmerkung))
        co_return;
    // The copy differs in its layer alone. The old pointer is still needed in the next line to
    // tell which annotation is to be replaced.
    const AnmerkungPtr neu = auswahl.anmerkung->kopie({.ebene = *name});
    _k._aendern([&] { anmerkungs_bearbeitung::anmerkungErsetzen(_k._b(), auswahl.seite, auswahl.anmerkung, neu); });
    // A hidden layer's annotations are not drawn: one of them cannot stay
    // selected.
    _k.steuerung().auswaehlen(struktur_bearbeitung::ebeneSichtbar(_k._b(), *name)
                                  ? std::make_optional(Auswahl{neu, auswahl.seite})
                                  : std::nullopt);
}

// The list of pages is typed freely, for example "alle" or "2-5, 7", and is read against the page
// count as it is after the dialog, not before it.
zukunft::Ablauf<void> EditorEinfuegen::_auswahlWiederholen() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    if (!_k.steuerung().auswahl || !_k.steuerung().auswahl->anmerkung)
        co_return;
    const Auswahl auswahl = *_k.steuerung().auswahl;
    const QFuture<std::optional<QString>> f =
        eingabe_dialoge::zeileErfragen(_k.dialogEltern(), sprache::tr("Auf Seiten wiederholen (z. B. alle, 2-5, 7)"),
                                       sprache::tr("alle"));
    const std::optional<QString> antwort = co_await zukunft::warten(f);
    if (!selbst || !antwort)
        co_return;
    const QString eingabe = antwort->trimmed();
    // Blank input counts as no answer. The second test covers pages removed during the dialog,
    // since the source page is used as an index later.
    if (eingabe.isEmpty() || auswahl.seite >= _k._b().seitenzahl())
        co_return;
    QList<int> ziele;
    try {
        ziele = drucken::wiederholSeitenLesen(eingabe, _k._b().seitenzahl());
    } catch (const FormatFehler&) {
        _k._meldung(sprache::tr("Seitenangabe nicht lesbar: {0}", {eingabe}));
        co_return;
    }
    // Written by reference inside the change and read in the message below, so the change has to
    // have run by the time _aendern returns.
    int gesetzt = 0;
    if (zukunft::gescheitert(_k._aendern([&] {
            gesetzt = anmerkungs_bearbeitung::anmerkungWiederholen(_k._b(), auswahl.seite, auswahl.anmerkung, ziele);
        })))
        co_return;
    _k._meldung(sprache::trn("Auf {0} weitere Seite gesetzt|Auf {0} weitere Seiten gesetzt", gesetzt, {gesetzt}));
}

// Batch signing gets a template made of values, namely the selected annotations with the size,
// index and rotation of their page, so that it can place them on the pages of other documents.
zukunft::Ablauf<void> EditorEinfuegen::_sammelUnterschrift() {
    if (!_k.steuerung().auswahl || !_k.steuerung().auswahl->anmerkung)
        co_return;
    const auto starten = pdfEditorDienste().sammelUnterschriftStarten;
    if (!_k._angeboten(bool(starten), sprache::tr("Auf weitere PDFs übertragen (Sammel-Unterschrift)")))
        co_return;
    const int seite = _k.steuerung().auswahl->seite;
    // The page is dereferenced just below, so an index out of range or an entry without a source
    // page has to leave first.
    if (seite < 0 || seite >= _k._b().seitenzahl() || !_k._b().eintraege()[seite]->seite)
        co_return;
    // A reference into the document, used solely to build the template before the coroutine
    // suspends. It must not be read after the wait.
    const QuellSeite& quelle = *_k._b().eintraege()[seite]->seite;
    const auto [breite, hoehe] = seiten_werkzeuge::ungedrehteGroesse(quelle);
    const QFuture<void> f =
        starten(_k.dialogEltern(), SammelVorlage{_k._gewaehlte(), breite, hoehe, seite, quelle.drehung()});
    co_await zukunft::warten(f);
}

}  // namespace velmor

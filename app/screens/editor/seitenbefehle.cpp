/*
 * Carries out the page commands that copy, cut, paste, insert, replace, duplicate, reorder, label
 * or rasterise pages, or open some of them as a new document. Those that change the document first
 * ask `_aendernErlaubt()`, then collect their choices from the marks and dialogs. Short changes
 * run directly inside `_aendern`; longer ones run as a job through `_ausfuehren`, whose
 * continuation announces the finished change with `_angekuendigt()`. The coroutines hold a
 * `QPointer` to the dialog parent and stop after a wait if it is gone. Page indices count from 0
 * and messages from 1. Cut and paste share one store across all editors of the process.
 */
#include "screens/editor/seitenbefehle.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/pdfium_bindungen.h"
#include "plattform/zukunft.h"
#include "screens/editor/dienste.h"
#include "widgets/datei_dialoge.h"
#include "widgets/seiten_dialoge.h"
#include "widgets/wahl_dialog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace velmor {

namespace {

// A set drops order and repeats, so its size is the number of different pages.
QSet<int> alsMenge(const QList<int>& liste) { return QSet<int>(liste.cbegin(), liste.cend()); }

// The list must not be empty: `max_element` would return the end iterator, which may not be
// dereferenced. Callers test `isEmpty()` first.
int hoechste(const QList<int>& liste) { return *std::max_element(liste.cbegin(), liste.cend()); }

}  // namespace

// Opens the bytes as a document of their own and asks PDFium only for the page count. An error
// travels in the future as an exception, which `_ersetzen` turns into its "cannot be opened"
// message.
QFuture<int> EditorSeitenbefehle::seitenZaehlen(const QByteArray& daten, const QString& name) {
    return AnsichtDokument::mitTemporaerem(daten, AnsichtDokument::temporaererName(QStringLiteral("zaehlen:") + name),
                                           [](FPDF_DOCUMENT d) { return pdfium::_pdfiumLaden().FPDF_GetPageCount(d); });
}

// The static is created on the first call and lives until the process ends, so pages copied in one
// editor can be pasted in another, even after the first has closed. The reference lets a copy
// replace the whole value.
EditorSeitenbefehle::Ablage& EditorSeitenbefehle::ablage() {
    static Ablage a;
    return a;
}

// Runs an empty change. The asynchronous operations have already altered the model by the time
// their continuation runs, so this only triggers what `_aendern` does around a change.
void EditorSeitenbefehle::_angekuendigt() { _k._aendern([] {}); }

// Gives {0, 0} for an index out of range and for an entry without a source page, so callers must
// be ready for a size of zero.
std::pair<double, double> EditorSeitenbefehle::_anzeigeGroesse(int index) const {
    const PdfBearbeitung& b = _k._b();
    if (index < 0 || index >= b.seitenzahl() || !b.eintraege()[index]->seite)
        return {0, 0};
    const QuellSeite& s = *b.eintraege()[index]->seite;
    return {s.breite(), s.hoehe()};
}

// Writes the chosen pages as a PDF of their own into the store. When cutting, it deletes them only
// after that has succeeded, so a failed copy loses nothing.
zukunft::Ablauf<void> EditorSeitenbefehle::_seitenInAblage(bool ausschneiden) {
    if (ausschneiden && !_k._aendernErlaubt())
        co_return;
    // The clipboard's file carries no protection: pages of a file that
    // forbids copying would leave it through any other tab.
    if (!kopierenErlaubt(_k))
        co_return;
    // The marks count only in the organiser. With pages 2 and 5 marked but the reading view
    // showing page 0, the set is {0}. `seiten` is a copy made before the first wait, so copying
    // and deleting work on the same pages even if the marks change meanwhile.
    const QList<int>& auswahl = _k.seitenAuswahl();
    const QSet<int> seiten = _k.modus() == EditorModus::seiten && !auswahl.isEmpty()
                                 ? alsMenge(auswahl)
                                 : QSet<int>{_k._seitenIndex()};
    const int zahl = static_cast<int>(seiten.size());
    // Refused before any work starts: cutting 3 of 3 pages would leave an empty document, cutting
    // 2 of 3 is fine.
    if (ausschneiden && zahl >= _k._b().seitenzahl()) {
        _k._meldung(sprache::tr("Mindestens eine Seite muss bleiben"));
        co_return;
    }
    const auto extrahieren = pdfEditorDienste().extrahieren;
    if (!_k._verfuegbar(bool(extrahieren), sprache::tr("Das Extrahieren von Seiten ist noch nicht verfügbar")))
        co_return;
    // Becomes null when the widget is destroyed while the coroutine is suspended. It has to be
    // tested after each wait, before `_k` is used again.
    const QPointer<QWidget> selbst(_k.dialogEltern());
    auto bearbeitung = _k.bearbeitung();
    // The protection travels with the pages only if it includes a password for opening. Any other
    // protection is dropped here, so pasting such pages asks no question.
    std::optional<KennwortSchutz> schutz = bearbeitung->daten().schutz;
    if (schutz && !schutz->mitOeffnenKennwort())
        schutz.reset();
    const QFuture<bool> lauf = _k._ausfuehren([=]() -> QFuture<void> {
        // The context object brings the continuation to the application's thread, where the store
        // is written. It captures neither `this` nor `selbst`, so the copy is kept even if the
        // editor closes meanwhile.
        return extrahieren(bearbeitung, seiten).then(QCoreApplication::instance(), [zahl, schutz](QByteArray daten) {
            // All values at once: a paste never sees bytes of one copy and
            // the count of another.
            ablage() = Ablage{std::move(daten), zahl, schutz};
        });
    });
    const bool kopiert = co_await zukunft::warten(lauf);
    // A failed copy has said so; the pages it was to hold stay where they are.
    if (!kopiert || !selbst)
        co_return;
    if (ausschneiden) {
        const auto loeschen = pdfEditorDienste().loeschen;
        if (!_k._verfuegbar(bool(loeschen), sprache::tr("Das Löschen von Seiten ist noch nicht verfügbar")))
            co_return;
        // The document may have shrunk while the copy was written.
        if (zahl >= _k._b().seitenzahl()) {
            _k._meldung(sprache::tr("Mindestens eine Seite muss bleiben"));
            co_return;
        }
        // Deleting and clearing the marks belong to one change: marks are indices, and after a
        // deletion they would name other pages or none. If the change fails, no success message
        // follows.
        if (zukunft::gescheitert(_k._aendern([&] {
                loeschen(_k._b(), seiten);
                _k.seitenAuswahl().clear();
            })))
            co_return;
        _k._meldung(sprache::trn("{0} Seite ausgeschnitten|{0} Seiten ausgeschnitten", zahl, {zahl}));
    } else {
        _k._meldung(sprache::trn("{0} Seite kopiert|{0} Seiten kopiert", zahl, {zahl}));
    }
}

// Inserts the stored pages, after a question if they would lose their password by it.
zukunft::Ablauf<void> EditorSeitenbefehle::_seitenAusAblage() {
    if (!_k._aendernErlaubt())
        co_return;
    // A copy, not a reference: another tab may fill the store while the question or the job is
    // running, and this paste must keep its own bytes and protection.
    const Ablage a = ablage();
    if (!a.gefuellt()) {
        _k._meldung(sprache::tr("Keine Seiten in der Zwischenablage"));
        co_return;
    }
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const std::optional<KennwortSchutz>& hier = _k._b().daten().schutz;
    // Asks only if the pages come with an opening password and this document is unprotected or
    // protected differently. Between documents with the same choice the paste goes straight
    // through.
    if (a.schutz && !(hier && hier->gleicheWahl(*a.schutz))) {
        const QFuture<bool> frage = seiten_dialoge::bestaetigen(
            _k.dialogEltern(),
            sprache::tr("Diese Seiten stammen aus einem mit Kennwort geschützten PDF. Hier eingefügt, werden sie "
                        "ohne dieses Kennwort gespeichert."),
            sprache::tr("Einfügen ohne Kennwort"));
        const bool ja = co_await zukunft::warten(frage);
        if (!ja || !selbst || _k.endet())
            co_return;
    }
    const QList<int>& auswahl = _k.seitenAuswahl();
    // In the reading view the pages go behind the current one. In the organiser they go behind the
    // highest mark, or to the end without marks: marks 1 and 3 give position 4, and no marks in a
    // document of 10 pages give 10.
    int position = _k._seitenIndex() + 1;
    if (_k.modus() == EditorModus::seiten)
        position = auswahl.isEmpty() ? _k._b().seitenzahl() : hoechste(auswahl) + 1;
    auto bearbeitung = _k.bearbeitung();
    const QString quelle = sprache::tr("Zwischenablage");
    const QFuture<bool> lauf = _k._ausfuehren([=, this]() -> QFuture<void> {
        // Read before the insertion starts, so the difference afterwards is the number of pages
        // added: 10 before and 13 after report 3.
        const int vorher = bearbeitung->seitenzahl();
        return seiten_bearbeitung::einfuegen(*bearbeitung, a.daten, quelle, position)
            .then(QCoreApplication::instance(), [this, selbst, bearbeitung, vorher] {
                if (!selbst)
                    return;
                _angekuendigt();
                _k._meldung(sprache::trn("{0} Seite eingefügt|{0} Seiten eingefügt", bearbeitung->seitenzahl() - vorher,
                                                 {bearbeitung->seitenzahl() - vorher}));
            });
    });
    co_await zukunft::warten(lauf);
}

// Cancelling, a refused change and an editor closed during the dialog all come back as `nullopt`,
// so callers have one case to handle.
zukunft::Ablauf<std::optional<DateiDaten>> EditorSeitenbefehle::_pdfWaehlen() {
    if (!_k._aendernErlaubt())
        co_return std::nullopt;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<DateiDaten>> wahl = datei_dialoge::pdfWaehlen();
    std::optional<DateiDaten> datei = co_await zukunft::warten(wahl);
    co_return selbst ? datei : std::nullopt;
}

// Inserts a chosen PDF. The file name goes along to the model and into the message.
zukunft::Ablauf<void> EditorSeitenbefehle::_einfuegen() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<DateiDaten>> wahl = _pdfWaehlen();
    const std::optional<DateiDaten> datei = co_await zukunft::warten(wahl);
    if (!datei || !selbst)
        co_return;
    const QList<int>& auswahl = _k.seitenAuswahl();
    // Unlike pasting, this looks at the marks in either mode and never at the current page: marks
    // 0 and 4 give position 5, no marks the end of the document.
    const int position = auswahl.isEmpty() ? _k._b().seitenzahl() : hoechste(auswahl) + 1;
    auto bearbeitung = _k.bearbeitung();
    const QFuture<bool> lauf = _k._ausfuehren([=, this]() -> QFuture<void> {
        const int vorher = bearbeitung->seitenzahl();
        return seiten_bearbeitung::einfuegen(*bearbeitung, datei->daten, datei->name, position)
            .then(QCoreApplication::instance(), [this, selbst, bearbeitung, vorher, name = datei->name] {
                if (!selbst)
                    return;
                _angekuendigt();
                _k._meldung(
                    sprache::trn("{0} Seite aus {1} eingefügt|{0} Seiten aus {1} eingefügt", bearbeitung->seitenzahl() - vorher,
                                 {bearbeitung->seitenzahl() - vorher, name}));
            });
    });
    co_await zukunft::warten(lauf);
    if (selbst)
        _k._zustand([this] { _k.seitenAuswahl().clear(); });
}

// Replaces a run of pages by a run from another PDF. The source is counted before the range dialog
// opens, because the dialog needs its page count.
zukunft::Ablauf<void> EditorSeitenbefehle::_ersetzen() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<DateiDaten>> wahl = _pdfWaehlen();
    const std::optional<DateiDaten> datei = co_await zukunft::warten(wahl);
    if (!datei || !selbst)
        co_return;
    int quellSeiten = 0;
    try {
        const QFuture<int> zaehlen = seitenZaehlen(datei->daten, datei->name);
        quellSeiten = co_await zukunft::warten(zaehlen);
    } catch (...) {
        // Only notes the failure. The message waits until `selbst` has been tested, since the
        // editor may have closed during the count.
        quellSeiten = -1;
    }
    if (!selbst)
        co_return;
    if (quellSeiten < 0) {
        _k._meldung(sprache::tr("{0} lässt sich nicht öffnen", {datei->name}));
        co_return;
    }
    // Sorted so that `first()` and `last()` are the lowest and highest target page; the list must
    // not be empty. The dialog is offered one continuous run, gaps included: pages 2 and 5 become
    // "3 to 6".
    QList<int> ziel = _k._zielSeiten();
    std::sort(ziel.begin(), ziel.end());
    const QFuture<std::optional<SeitenErsetzenWahl>> dialog = seiten_dialoge::ersetzenDialog(
        _k.dialogEltern(), ziel.first() + 1, ziel.last() + 1, datei->name, quellSeiten, _k._b().seitenzahl());
    const std::optional<SeitenErsetzenWahl> w = co_await zukunft::warten(dialog);
    if (!w || !selbst)
        co_return;
    auto bearbeitung = _k.bearbeitung();
    const QFuture<bool> lauf = _k._ausfuehren([=, this]() -> QFuture<void> {
        // The dialog counts from 1 with both ends included, while the model wants a start from 0
        // and a number of pages. From 3 to 5 becomes start 2 and count 3; the source range is
        // converted the same way.
        return seiten_bearbeitung::seitenErsetzen(*bearbeitung, w->ab - 1, w->bis - w->ab + 1, datei->daten,
                                                  datei->name, w->quelleAb - 1, w->quelleBis - w->quelleAb + 1)
            .then(QCoreApplication::instance(), [this, selbst, w, name = datei->name](int eingesetzt) {
                if (!selbst)
                    return;
                _angekuendigt();
                _k._meldung(sprache::trn("Seiten {0} bis {1} durch {2} Seite aus {3} ersetzt|Seiten {0} bis {1} durch {2} Seiten aus {3} ersetzt",
                                         eingesetzt, {w->ab, w->bis, eingesetzt, name}));
            });
    });
    co_await zukunft::warten(lauf);
    // A run of a different length shifts the pages behind it, so old marks could name other pages.
    if (selbst)
        _k._zustand([this] { _k.seitenAuswahl().clear(); });
}

// Works on the marks alone, with no fallback to the current page. Afterwards the copies are marked
// instead of the originals, so a following command acts on the copies.
void EditorSeitenbefehle::_duplizieren() {
    if (!_k._aendernErlaubt())
        return;
    QList<int>& auswahl = _k.seitenAuswahl();
    if (auswahl.isEmpty())
        return;
    // Taken now because the change below overwrites `auswahl`, which refers to the frame's own
    // list.
    const int zahl = static_cast<int>(auswahl.size());
    if (zukunft::gescheitert(_k._aendern([&] {
            const QSet<int> kopien = seiten_bearbeitung::duplizieren(_k._b(), alsMenge(auswahl));
            auswahl = QList<int>(kopien.cbegin(), kopien.cend());
            // The copies arrive as a set, whose order is arbitrary.
            std::sort(auswahl.begin(), auswahl.end());
        })))
        return;
    _k._meldung(sprache::trn("{0} Seite dupliziert|{0} Seiten dupliziert", zahl, {zahl}));
}

zukunft::Ablauf<void> EditorSeitenbefehle::_leereSeite() {
    if (!_k._aendernErlaubt())
        co_return;
    const QList<int>& auswahl = _k.seitenAuswahl();
    // The page behind which the blank one goes: the highest mark, else in the reading view the
    // current page, or the last if there is none. It stays empty in the organiser without marks,
    // which leaves the place to `leereSeitenEinfuegen`.
    std::optional<int> nach;
    if (!auswahl.isEmpty())
        nach = hoechste(auswahl);
    else if (_k.modus() == EditorModus::lesen)
        nach = _k.aktuelleSeite() ? _k._seitenIndex() : _k._b().seitenzahl() - 1;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    auto bearbeitung = _k.bearbeitung();
    const QFuture<bool> lauf = _k._ausfuehren([=, this]() -> QFuture<void> {
        return seiten_bearbeitung::leereSeitenEinfuegen(*bearbeitung, nach)
            .then(QCoreApplication::instance(), [this, selbst] {
                if (!selbst)
                    return;
                // Clearing the marks inside `_aendern` also announces the inserted page, so
                // `_angekuendigt()` is not needed here.
                _k._aendern([this] { _k.seitenAuswahl().clear(); });
                _k._meldung(sprache::tr("Leere Seite eingefügt"));
            });
    });
    co_await zukunft::warten(lauf);
}

void EditorSeitenbefehle::_umkehren() {
    if (!_k._aendernErlaubt())
        return;
    const QList<int>& auswahl = _k.seitenAuswahl();
    // A single page has no order to reverse, so one mark counts like none and the whole document
    // is reversed.
    const bool markierte = auswahl.size() > 1;
    if (zukunft::gescheitert(_k._aendern([&] {
            if (markierte)
                seiten_bearbeitung::umkehren(_k._b(), alsMenge(auswahl));
            else
                seiten_bearbeitung::umkehren(_k._b());
        })))
        return;
    _k._meldung(markierte ? sprache::tr("Reihenfolge der markierten Seiten umgekehrt")
                          : sprache::tr("Reihenfolge aller Seiten umgekehrt"));
}

void EditorSeitenbefehle::_tauschen() {
    if (!_k._aendernErlaubt())
        return;
    // A copy, so sorting it leaves the frame's marks in their order. Marks 6 and 2 are reported as
    // pages 3 and 7.
    QList<int> paar = _k.seitenAuswahl();
    if (paar.size() != 2) {
        _k._meldung(sprache::tr("Zum Tauschen genau zwei Seiten markieren"));
        return;
    }
    std::sort(paar.begin(), paar.end());
    if (zukunft::gescheitert(_k._aendern([&] { seiten_bearbeitung::tauschen(_k._b(), paar[0], paar[1]); })))
        return;
    _k._meldung(sprache::tr("Seiten {0} und {1} getauscht", {paar[0] + 1, paar[1] + 1}));
}

zukunft::Ablauf<void> EditorSeitenbefehle::_beschriftung() {
    if (!_k._aendernErlaubt())
        co_return;
    const QList<int>& auswahl = _k.seitenAuswahl();
    const int anzahl = _k._b().seitenzahl();
    // The range suggested to the dialog runs from the current page to the end, or in the organiser
    // from the lowest to the highest mark, including unmarked pages between them.
    int von = _k._seitenIndex(), bis = anzahl - 1;
    if (_k.modus() == EditorModus::seiten && !auswahl.isEmpty()) {
        von = *std::min_element(auswahl.cbegin(), auswahl.cend());
        bis = hoechste(auswahl);
    }
    const QPointer<QWidget> selbst(_k.dialogEltern());
    // This dialog takes and returns pages counted from 0, unlike `ersetzenDialog`, so 1 is added
    // only for the message.
    const QFuture<std::optional<BeschriftungsWahl>> dialog =
        seiten_dialoge::beschriftungDialog(_k.dialogEltern(), von, bis, anzahl);
    const std::optional<BeschriftungsWahl> w = co_await zukunft::warten(dialog);
    if (!w || !selbst)
        co_return;
    try {
        _k._aendern([&] {
            struktur_bearbeitung::beschriftungenSetzen(_k._b(), w->von, w->bis, w->stil, w->erste, w->praefix);
        });
    } catch (...) {
        _k._meldung(sprache::tr("Fehler: {0}", {_k.fehlerText(std::current_exception())}));
        co_return;
    }
    // Read from the model after the change, so the message shows the labels now in force. A page
    // without a label shows its number: index 4 gives "5".
    const auto label = [this](int i) {
        return struktur_bearbeitung::beschriftungVon(_k._b(), i).value_or(QString::number(i + 1));
    };
    _k._meldung(sprache::tr("Seiten {0} bis {1}: {2} … {3}", {w->von + 1, w->bis + 1, label(w->von), label(w->bis)}));
}

zukunft::Ablauf<void> EditorSeitenbefehle::_seitenAlsBild() {
    if (!_k._aendernErlaubt())
        co_return;
    // Settled before the dialog opens, so the wording of the entries and the pages converted later
    // follow the same decision.
    const bool markiert = _k.modus() == EditorModus::seiten && !_k.seitenAuswahl().isEmpty();
    QList<wahl_dialog::Zeile> zeilen{
        {sprache::tr("Der Inhalt wird ein Bild: Text lässt sich danach nicht mehr suchen, kopieren oder ändern. "
                     "Kommentare und Formularfelder bleiben. Rückgängig ist möglich"),
         {}, {}, {}, std::nullopt}};
    for (const bool alle : {false, true})
        for (const int dpi : {150, 300}) {
            const QString art = alle ? QStringLiteral("alle") : QStringLiteral("diese");
            // The key carries the choice back from the dialog, for example "als_bild_alle_300".
            // The evaluation below searches it for "_alle_" and the ending "300", so both places
            // must change together.
            const QString schluessel = QStringLiteral("als_bild_%1_%2").arg(art).arg(dpi);
            const QString text = alle       ? sprache::tr("Alle Seiten, {0} dpi", {dpi})
                                 : markiert ? sprache::tr("Markierte Seiten, {0} dpi", {dpi})
                                            : sprache::tr("Aktuelle Seite, {0} dpi", {dpi});
            zeilen.append({text, {}, schluessel, schluessel, std::nullopt});
        }
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<QString>> dialog = wahl_dialog::waehlen(
        _k.dialogEltern(), QStringLiteral("als_bild_dialog"), sprache::tr("Seiten in Bilder umwandeln"), zeilen);
    const std::optional<QString> wahl = co_await zukunft::warten(dialog);
    if (!wahl || !selbst)
        co_return;
    const bool alle = wahl->contains(QStringLiteral("_alle_"));
    const int dpi = wahl->endsWith(QStringLiteral("300")) ? 300 : 150;
    QSet<int> seiten;
    if (alle)
        for (int i = 0; i < _k._b().seitenzahl(); ++i)
            seiten.insert(i);
    else
        seiten = markiert ? alsMenge(_k.seitenAuswahl()) : QSet<int>{_k._seitenIndex()};
    auto bearbeitung = _k.bearbeitung();
    const QFuture<bool> lauf = _k._ausfuehren([=, this]() -> QFuture<void> {
        return umschreiben::seitenAlsBild(*bearbeitung, seiten, dpi)
            .then(QCoreApplication::instance(), [this, selbst](int zahl) {
                if (!selbst)
                    return;
                _angekuendigt();
                _k._meldung(sprache::trn("{0} Seite in Bilder umgewandelt|{0} Seiten in Bilder umgewandelt", zahl, {zahl}));
            });
    });
    co_await zukunft::warten(lauf);
}

// Leaves the source document unchanged and therefore does not ask `_aendernErlaubt()`; an empty
// set or a busy editor ends it silently. `seiten` is taken by value so that it lives in the
// coroutine across the wait.
zukunft::Ablauf<void> EditorSeitenbefehle::_alsNeuesDokument(QSet<int> seiten) {
    if (seiten.isEmpty() || _k.beschaeftigt())
        co_return;
    const auto extrahieren = pdfEditorDienste().extrahieren;
    if (!_k._verfuegbar(bool(extrahieren), sprache::tr("Das Extrahieren von Seiten ist noch nicht verfügbar")))
        co_return;
    const QString name = datei_dialoge::dateinameMitZusatz(_k._b().name(), sprache::tr("Auszug"));
    const QString status = sprache::tr("Erstelle neues Dokument …");
    auto bearbeitung = _k.bearbeitung();
    // The new document keeps the protection of the one its pages come
    // from: saved, it opens with the same passwords.
    const std::optional<KennwortSchutz> schutz = bearbeitung->daten().schutz;
    // The function handed over reports its status, extracts the pages and opens the result. The
    // tab receives both the bytes and the opened document.
    const QFuture<void> tab = _k._neuerTab([=](const std::function<void(const QString&)>& melden) {
        melden(status);
        return extrahieren(bearbeitung, seiten)
            .then(QCoreApplication::instance(),
                  [name, schutz](QByteArray daten) {
                      // `oeffnen` returns a future itself, so the chain holds a future within a
                      // future until `unwrap()` flattens it. The protection is set before the
                      // document is handed on.
                      return dokument_laden::oeffnen(daten, name).then(
                          QCoreApplication::instance(), [daten, schutz](std::shared_ptr<PdfBearbeitung> neu) {
                              if (schutz)
                                  dokument_speichern::schutzSetzen(*neu, schutz);
                              return std::pair<QByteArray, std::shared_ptr<PdfBearbeitung>>{daten, std::move(neu)};
                          });
                  })
            .unwrap();
    });
    co_await zukunft::warten(tab);
}

}  // namespace velmor

/*
 * Carries out the editor's analysis commands: picture of a region, text recognition, comparison
 * with a second PDF, accessibility check and word count, plus the button that starts recognition.
 * The EditorAnalyse methods check conditions and talk to the user, and hand the long work as a
 * free coroutine to the context's _ausfuehren. Where a method needs the outcome afterwards, both
 * sides hold a shared_ptr that the coroutine fills. The editor can close during a wait, so the
 * code tests `selbst` and endet() before it uses the context again.
 */
#include "screens/editor/analyse.h"

#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/seiten_analyse.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/umwandlung/dokument_erkennung.h"
#include "data/formular/formular.h"
#include "data/konformitaet/barrierefreiheit.h"
#include "data/schwaerzen/schnappschuss.h"
#include "data/umwandlung/export.h"
#include "data/umwandlung/office_paket.h"
#include "data/umwandlung/vergleich.h"
#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"
#include "theme.h"
#include "widgets/analyse_dialoge.h"
#include "widgets/barriere_dialog.h"
#include "widgets/datei_dialoge.h"
#include "widgets/eingabe_dialoge.h"
#include "widgets/leisten_knopf.h"
#include "widgets/symbole.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace velmor {

namespace {

// Closes the temporary engine document when the step that opened it ends,
// on every path.
struct TemporaeresSchliessen {
    std::shared_ptr<AnsichtDokument> dokument;
    ~TemporaeresSchliessen() {
        if (dokument)
            dokument->schliessen();
    }
};

// The busy steps below take everything by value: a coroutine keeps its
// parameters, not the captures of a lambda that may be gone.

zukunft::Ablauf<void> schnappschussMachen(std::shared_ptr<PdfBearbeitung> b, int seite, PdfRechteck bereich,
                                          QString name, QPointer<QWidget> selbst, EditorKontext* k) {
    // Puts the wanted page into a PDF of its own and renders from that second document. This is
    // why bereichRendern below is asked for page 0, whatever `seite` is.
    QFuture<QByteArray> seiteF = seiten_bearbeitung::extrahieren(*b, QSet<int>{seite});
    const QByteArray einzeln = co_await zukunft::warten(seiteF);
    QFuture<std::shared_ptr<AnsichtDokument>> offenF =
        AnsichtDokument::oeffnen(einzeln, AnsichtDokument::temporaererName(QStringLiteral("schnappschuss")));
    // The guard lives in the coroutine's frame, so the document stays open across the waits that
    // follow and is closed at any co_return or exception.
    TemporaeresSchliessen temporaer{co_await zukunft::warten(offenF)};
    QFuture<std::optional<QImage>> bildF = schnappschuss::bereichRendern(temporaer.dokument->nativerHandle(), 0, bereich);
    const std::optional<QImage> bild = co_await zukunft::warten(bildF);
    // `selbst` has to be tested first: it turns null when the widget dies, while `k` is a plain
    // pointer that cannot show whether its target still exists.
    if (!selbst || k->endet())
        co_return;
    if (!bild || bild->isNull()) {
        k->_meldung(sprache::tr("Bereich ließ sich nicht darstellen"));
        co_return;
    }
    if (schnappschuss::bildInZwischenablage(*bild)) {
        k->_meldung(sprache::tr("Schnappschuss in der Zwischenablage ({0} × {1} Pixel)", {bild->width(), bild->height()}));
        co_return;
    }
    // No clipboard to take it: the picture is offered as a file instead.
    const QImage kopie = *bild;
    // PNG encoding can take long for a large picture, so it runs on a worker thread. The lambda
    // holds its own QImage, which shares the pixels and costs no deep copy.
    QFuture<QByteArray> pngF = QtConcurrent::run([kopie] {
        QByteArray png;
        QBuffer puffer(&png);
        puffer.open(QIODevice::WriteOnly);
        kopie.save(&puffer, "PNG");
        return png;
    });
    const QByteArray png = co_await zukunft::warten(pngF);
    if (!selbst || k->endet())
        co_return;
    QFuture<bool> gesichertF = datei_dialoge::bytesSpeichern(png, name);
    const bool gesichert = co_await zukunft::warten(gesichertF);
    // A save that did not happen, for instance because the dialog was cancelled, ends without a
    // message.
    if (gesichert && selbst && !k->endet())
        k->_meldung(sprache::tr("Schnappschuss gespeichert"));
}

// Recognises the text of the pages in `vorgabe`, or of the pages without text when no list is
// given. A list that is given but empty takes the same early exit as a document where no page
// lacks text.
zukunft::Ablauf<void> erkennen(std::shared_ptr<PdfBearbeitung> b, std::optional<QList<int>> vorgabe,
                               std::shared_ptr<TextErkenner> erkenner, QPointer<QWidget> selbst, EditorKontext* k) {
    QList<int> seiten;
    if (vorgabe) {
        seiten = *vorgabe;
    } else {
        QFuture<QList<int>> ohneF = dokument_erkennung::seitenOhneText(b);
        seiten = co_await zukunft::warten(ohneF);
    }
    if (seiten.isEmpty()) {
        if (selbst && !k->endet())
            k->_meldung(sprache::tr("Alle Seiten enthalten bereits Text"));
        co_return;
    }
    const auto fortschritt = [selbst, k](int seite, int anzahl) {
        if (selbst && !k->endet())
            k->_meldung(sprache::tr("Texterkennung Seite {0} von {1} …", {seite, anzahl}));
    };
    QFuture<int> zeilenF = dokument_erkennung::seitenErkennen(b, seiten, erkenner, fortschritt);
    const int zeilen = co_await zukunft::warten(zeilenF);
    // Two plurals are nested, because lines and pages count separately: `zeilen` picks the outer
    // form, the number of pages the inner one. One line on three pages reads "1 Zeile auf 3
    // Seiten".
    if (selbst && !k->endet())
        k->_meldung(sprache::trn("Text erkannt: {0} Zeile auf {1}. Wird beim Speichern mitgespeichert.|Text erkannt: {0} Zeilen auf {1}. Wird beim Speichern mitgespeichert.",
                                 zeilen, {zeilen, sprache::trn("{0} Seite|{0} Seiten", seiten.size(), {seiten.size()})}));
}

zukunft::Ablauf<void> vergleichAusfuehren(std::shared_ptr<PdfBearbeitung> b, DateiDaten neu, QString basis,
                                          std::shared_ptr<std::optional<vergleich::VergleichsErgebnis>> ziel,
                                          QPointer<QWidget> selbst, EditorKontext* k) {
    // Compares the document as it stands in memory, unsaved changes included, and not the file on
    // disk.
    QFuture<SpeicherErgebnis> altF = dokument_speichern::speichern(*b, true, false);
    const QByteArray alt = (co_await zukunft::warten(altF)).pdf;
    const auto fortschritt = [selbst, k](int erledigt, int gesamt) {
        if (!selbst)
            return;
        // Moves the message to the widget's thread, as progress may be reported from a worker. The
        // widget can end between posting and running, hence the second test of `selbst` inside.
        QMetaObject::invokeMethod(selbst.data(), [selbst, k, erledigt, gesamt] {
            if (selbst && !k->endet())
                k->_meldung(sprache::tr("Vergleiche Seite {0} von {1} …", {erledigt, gesamt}));
        });
    };
    QFuture<vergleich::VergleichsErgebnis> f = vergleich::pdfsVergleichen(alt, neu.daten, basis, fortschritt, neu.name);
    *ziel = co_await zukunft::warten(f);
}

// The bytes the accessibility check reads: what the file holds when the
// model matches it, else the document as it would be written now.
zukunft::Ablauf<QByteArray> pruefBytes(std::shared_ptr<PdfBearbeitung> b, bool frisch) {
    // With `frisch`, unsaved changes, no path or a file that cannot be opened, the function falls
    // through to the written form below.
    if (!frisch && !b->ungespeichert() && b->pfad()) {
        QFile datei(*b->pfad());
        if (datei.open(QIODevice::ReadOnly))
            co_return datei.readAll();
    }
    QFuture<SpeicherErgebnis> f = dokument_speichern::speichern(*b, true, false);
    co_return (co_await zukunft::warten(f)).pdf;
}

// Works in three stages: it collects the pages without text and the title from the model, lets the
// checker run over the bytes on a worker thread, and then adjusts the findings to what the model
// already has pending. The worker gets copies and does not touch the model.
zukunft::Ablauf<void> barrierePruefen(std::shared_ptr<PdfBearbeitung> b,
                                      std::shared_ptr<QList<PruefBefund>> befunde) {
    // Recognised lines do not count here: only what the file itself holds.
    const QList<SeitenEintragPtr> eintraege = b->eintraege();
    QList<int> ohneText;
    // `ohneText` holds zero-based positions in the document as it is now. The page is read by its
    // number in its own source document, which counts from 1: number 3 is asked for as index 2.
    // Entries without a `seite` are skipped and so do not count as pages without text.
    for (int i = 0; i < eintraege.size(); ++i) {
        if (!eintraege[i]->seite)
            continue;
        QFuture<QString> textF =
            office_paket::seitenText(eintraege[i]->seite->dokument()->handle(), eintraege[i]->seite->nummer() - 1);
        const QString text = co_await zukunft::warten(textF);
        if (text.trimmed().isEmpty())
            ohneText << i;
    }
    QString titel;
    // The loop has no break, so the last of several Title entries wins.
    for (const auto& [schluessel, wert] : b->daten().metadaten)
        if (schluessel == u"Title")
            titel = wert;
    const int seitenzahl = static_cast<int>(eintraege.size());
    QFuture<QByteArray> bytesF = pruefBytes(b, false);
    QByteArray pdf = co_await zukunft::warten(bytesF);
    // C++ forbids co_await inside a catch handler, so the handler sets this flag and the second
    // attempt runs after it.
    bool nochmal = false;
    try {
        QFuture<QList<PruefBefund>> f = QtConcurrent::run([pdf, ohneText, seitenzahl, titel] {
            return barrierefreiheit::barrierefreiheitPruefen(pdf, ohneText, seitenzahl, titel);
        });
        *befunde = co_await zukunft::warten(f);
    } catch (const FormatFehler&) {
        // A file our reader cannot parse (an encrypted one, say): the
        // document as written now is checked once instead.
        nochmal = true;
    }
    // This attempt has no handler: if the freshly written document cannot be parsed either, the
    // exception leaves the coroutine.
    if (nochmal) {
        QFuture<QByteArray> frischF = pruefBytes(b, true);
        pdf = co_await zukunft::warten(frischF);
        QFuture<QList<PruefBefund>> f = QtConcurrent::run([pdf, ohneText, seitenzahl, titel] {
            return barrierefreiheit::barrierefreiheitPruefen(pdf, ohneText, seitenzahl, titel);
        });
        *befunde = co_await zukunft::warten(f);
    }
    // What the model will write at the next save passes already.
    const Lesehilfe& hilfe = b->daten().lesehilfe;
    for (PruefBefund& befund : *befunde) {
        const bool erledigt = (befund.id == u"sprache" && !hilfe.sprache.isEmpty()) ||
                              (befund.id == u"titelanzeige" && hilfe.titelAnzeigen) ||
                              (befund.id == u"felder" && b->daten().feldBeschreibungenErgaenzen);
        if (!erledigt)
            continue;
        // Clearing `behebbar` also keeps _barrierefreiheit from applying the same fix again, since
        // it acts on findings that still carry the flag. For the language the note shows the
        // chosen value itself, such as "de-DE".
        befund.behebbar = false;
        befund.stand = PruefStand::ok;
        befund.hinweis = befund.id == u"sprache" ? hilfe.sprache : sprache::tr("Wird beim Speichern eingetragen");
    }
}

zukunft::Ablauf<void> woerterZeigen(std::shared_ptr<PdfBearbeitung> b, QPointer<QWidget> selbst, EditorKontext* k) {
    QFuture<SpeicherErgebnis> pdfF = dokument_speichern::speichern(*b, false, false);
    const QByteArray pdf = (co_await zukunft::warten(pdfF)).pdf;
    QFuture<QStringList> texteF = export_::seitenTexte(pdf);
    const QStringList texte = co_await zukunft::warten(texteF);
    // An empty list must leave here: the clamp below would get -1 as its upper bound, and
    // std::clamp is undefined when the upper bound lies below the lower one.
    if (!selbst || k->endet() || texte.isEmpty())
        co_return;
    const int n = static_cast<int>(texte.size());
    // The view's index need not fit the list of texts: index 7 with 5 texts becomes 4. The dialog
    // gets the number counted from 1, here 5.
    const int seite = std::clamp(k->_seitenIndex(), 0, n - 1);
    // The line break between pages keeps the last word of one page from merging with the first
    // word of the next.
    const TextZaehlung dokument = seiten_analyse::textZaehlen(texte.join(u'\n'));
    const TextZaehlung aufSeite = seiten_analyse::textZaehlen(texte[seite]);
    // Shown inside the busy step: the editor stays busy until it closes.
    QFuture<void> dialogF = analyse_dialoge::woerterZaehlenDialog(k->dialogEltern(), dokument, aufSeite, seite + 1, n);
    co_await zukunft::warten(dialogF);
}

}  // namespace

// Checks the rights before the user is asked to drag anything, and lets the region be drawn before
// the busy step starts, as the editor has to take the mouse for it. Only the finished rectangle
// goes to schnappschussMachen.
zukunft::Ablauf<void> EditorAnalyse::_schnappschuss() {
    // A picture of the page is an image export.
    const PdfRechte& r = _k._b().daten().rechte;
    if (!_k._verfuegbar(r.drucken && r.kopieren, sprache::tr("Die Berechtigungen dieses PDFs erlauben keinen Bild-Export")))
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    QFuture<std::optional<std::pair<int, PdfRechteck>>> platzF =
        _k._signaturPlatzAufziehen(sprache::tr("Bereich für den Schnappschuss aufziehen (Esc bricht ab)"));
    const std::optional<std::pair<int, PdfRechteck>> platz = co_await zukunft::warten(platzF);
    // No value means that the user gave up the selection. The editor may also have closed while it
    // waited for the drag.
    if (!platz || !selbst || _k.endet())
        co_return;
    const auto [seite, bereich] = *platz;
    // A tap comes back as the signature field's default size, which would
    // pass any size test: it is told apart by that size.
    if (formular::tippPunkt(bereich) || bereich.rechts - bereich.links < 4 || bereich.oben - bereich.unten < 4) {
        _k._meldung(sprache::tr("Bitte einen Bereich aufziehen, nicht nur antippen"));
        co_return;
    }
    // Page indexes count from 0, so an index equal to the page count is already outside.
    if (seite < 0 || seite >= _k._b().seitenzahl())
        co_return;
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    QString name = datei_dialoge::dateinameMitZusatz(_k._b().name(), sprache::tr("Ausschnitt"));
    // Cuts the ending to replace it by ".png". This relies on the name ending in a dot and three
    // letters, as in ".pdf"; another length would damage the name.
    name.chop(4);
    name += QStringLiteral(".png");
    // A local copy of the address lets the [=] lambdas take `k` by value instead of reaching `_k`
    // through `this`.
    EditorKontext* k = &_k;
    QFuture<bool> lauf = _k._ausfuehren([=] { return QFuture<void>(schnappschussMachen(b, seite, bereich, name, selbst, k)); });
    co_await zukunft::warten(lauf);
}

// The same query that `erkennen` falls back on when it gets no list of pages.
QFuture<QList<int>> EditorAnalyse::_seitenOhneText() { return dokument_erkennung::seitenOhneText(_k.bearbeitung()); }

zukunft::Ablauf<void> EditorAnalyse::_textErkennen(std::optional<QList<int>> seiten) {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    EditorKontext* k = &_k;
    // The factory may be unset. The recogniser is then null, and the command stops at the test
    // below.
    const std::shared_ptr<TextErkenner> erkenner = ocr::texterkennungErstellen ? ocr::texterkennungErstellen() : nullptr;
    if (!_k._verfuegbar(bool(erkenner), sprache::tr("Die Texterkennung ist noch nicht verfügbar")))
        co_return;
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    QFuture<bool> lauf = _k._ausfuehren([=] { return QFuture<void>(erkennen(b, seiten, erkenner, selbst, k)); });
    co_await zukunft::warten(lauf);
    // Closing comes before the test of the editor, so the recogniser is released even when the
    // editor closed during the run. The local shared_ptr keeps it alive until then.
    QFuture<void> zu = erkenner->schliessen();
    try {
        co_await zukunft::warten(zu);
    } catch (...) {
        // Releasing the recogniser has nothing left to report.
    }
    if (!selbst || k->endet())
        co_return;
    k->_zustand();
    // The view is rebuilt here in reading mode alone; in the other modes the call of _zustand is
    // all that follows.
    if (k->modus() == EditorModus::lesen) {
        QFuture<void> ansicht = k->_ansichtAktualisieren();
        co_await zukunft::warten(ansicht);
    }
}

zukunft::Ablauf<void> EditorAnalyse::_vergleichen() {
    // The result reproduces the document's pages, so the comparison needs the right to copy.
    if (!_k._b().daten().rechte.kopieren) {
        _k._meldung(sprache::tr("Die Berechtigungen dieses PDFs erlauben keinen Vergleich"));
        co_return;
    }
    const QPointer<QWidget> selbst(_k.dialogEltern());
    EditorKontext* k = &_k;
    QFuture<std::optional<DateiDaten>> wahlF = datei_dialoge::pdfWaehlen();
    const std::optional<DateiDaten> neu = co_await zukunft::warten(wahlF);
    if (!neu || !selbst || _k.endet())
        co_return;
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    const QString basis = _k._basisName();
    // Carries the result out of the busy step. It stays empty when the step ends before the
    // comparison is complete, and the test after the run relies on that.
    auto ergebnis = std::make_shared<std::optional<vergleich::VergleichsErgebnis>>();
    const DateiDaten datei = *neu;
    QFuture<bool> lauf =
        _k._ausfuehren([=] { return QFuture<void>(vergleichAusfuehren(b, datei, basis, ergebnis, selbst, k)); });
    const bool ok = co_await zukunft::warten(lauf);
    if (!ok || !*ergebnis || !selbst || k->endet())
        co_return;
    QStringList seiten;
    // Tiny deviations are left out of the message: a page with 0.0004 is not named, one with
    // 0.0006 is. The value 0.0005 itself does not count as a difference. The page still remains in
    // the result PDF.
    for (const vergleich::Unterschied& u : (*ergebnis)->unterschiede)
        if (u.anteil > 0.0005)
            seiten << QString::number(u.seite);
    k->_meldung(seiten.isEmpty() ? sprache::tr("Keine sichtbaren Unterschiede gefunden")
                                 : sprache::tr("Unterschiede auf Seite {0} (rot = nur hier, blau = nur in {1})",
                                               {seiten.join(QStringLiteral(", ")), datei.name}));
    const QByteArray pdf = (*ergebnis)->pdf;
    const QString name = sprache::tr("Vergleich {0}.pdf", {basis});
    // The comparison shows the document's pages: saved, it opens with the
    // document's passwords.
    const std::optional<KennwortSchutz> schutz = b->daten().schutz;
    // The loader can run after this point, so it holds bytes, name and protection by value and
    // refers to nothing in this coroutine.
    QFuture<void> tab = k->_neuerTab([pdf, name, schutz](const std::function<void(const QString&)>&) {
        // The context object makes the continuation run in the application object's thread, so the
        // new model gets its protection there, before the tab receives it.
        return dokument_laden::oeffnen(pdf, name).then(QCoreApplication::instance(),
                                                       [pdf, schutz](std::shared_ptr<PdfBearbeitung> neu) {
                                                           if (schutz)
                                                               dokument_speichern::schutzSetzen(*neu, schutz);
                                                           return std::pair{pdf, std::move(neu)};
                                                       });
    });
    co_await zukunft::warten(tab);
}

// Runs the check, shows the report and, if the user wants it, enters the fixes in the model.
// Nothing is written to the file here; the entries take effect with the next save.
zukunft::Ablauf<void> EditorAnalyse::_barrierefreiheit() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    EditorKontext* k = &_k;
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    auto befunde = std::make_shared<QList<PruefBefund>>();
    QFuture<bool> lauf = _k._ausfuehren([=] { return QFuture<void>(barrierePruefen(b, befunde)); });
    const bool ok = co_await zukunft::warten(lauf);
    // A check without findings, like one that failed, ends here without a report.
    if (!ok || befunde->isEmpty() || !selbst || k->endet())
        co_return;
    QFuture<bool> behebenF = barriere_dialog::barriereBerichtZeigen(k->dialogEltern(), *befunde);
    const bool beheben = co_await zukunft::warten(behebenF);
    // Fixing changes the file: refused before the title is asked for.
    if (!beheben || !selbst || k->endet() || !k->_aendernErlaubt())
        co_return;
    // Looks for a finding with this id that can still be fixed. Those that barrierePruefen marked
    // as done no longer match.
    const auto behebbar = [&](const char16_t* id) {
        return std::any_of(befunde->cbegin(), befunde->cend(),
                           [id](const PruefBefund& f) { return f.behebbar && f.id == QStringView(id); });
    };
    std::optional<QString> titel;
    if (behebbar(u"titel")) {
        QFuture<std::optional<QString>> f =
            eingabe_dialoge::zeileErfragen(k->dialogEltern(), sprache::tr("Dokumenttitel"), k->_basisName());
        const std::optional<QString> antwort = co_await zukunft::warten(f);
        if (!selbst || k->endet())
            co_return;
        // A cancelled or blank answer drops just the title; the other fixes still go ahead.
        if (antwort && !antwort->trimmed().isEmpty())
            titel = antwort->trimmed();
    }
    const bool ohneSprache = behebbar(u"sprache");
    const bool titelAnzeige = behebbar(u"titelanzeige");
    const bool felder = behebbar(u"felder");
    // The changes go through _zustand as one block. The lambda refers to locals of this coroutine,
    // so it must have run by the time the coroutine ends.
    k->_zustand([&] {
        PdfBearbeitung& m = k->_b();
        if (titel) {
            // Edits a copy of the whole list, so the other entries survive when it is set again.
            // Existing Title entries all get the new value, which keeps duplicates consistent;
            // without one, an entry is appended.
            Metadaten daten = m.daten().metadaten;
            bool gesetzt = false;
            for (auto& [schluessel, wert] : daten)
                if (schluessel == u"Title") {
                    wert = *titel;
                    gesetzt = true;
                }
            if (!gesetzt)
                daten.append({QStringLiteral("Title"), *titel});
            struktur_bearbeitung::metadatenSetzen(m, daten);
        }
        // A part without a fixable finding is passed as an empty optional, not as an empty
        // language or false.
        struktur_bearbeitung::lesehilfeSetzen(
            m, ohneSprache ? std::optional(barrierefreiheit::spracheVorschlag()) : std::nullopt,
            titelAnzeige ? std::optional(true) : std::nullopt);
        if (felder)
            formular_bearbeitung::feldBeschreibungenErgaenzenSetzen(m, true);
    });
    k->_meldung(sprache::tr("Behoben, wird beim nächsten Speichern eingetragen"));
}

// Unlike the comparison and the accessibility check, nothing has to come back from the step, since
// woerterZeigen opens the dialog itself.
zukunft::Ablauf<void> EditorAnalyse::_woerterZaehlen() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    EditorKontext* k = &_k;
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    QFuture<bool> lauf = _k._ausfuehren([=] { return QFuture<void>(woerterZeigen(b, selbst, k)); });
    co_await zukunft::warten(lauf);
}

QToolButton* EditorAnalyse::_ocrKnopfBauen(QWidget* eltern) {
    _ocrKnopf = leistenKnopf(eltern, "ocr_knopf");
    _ocrKnopfSymbol();
    // The button is the connection's context, so the connection ends with it. The lambda uses
    // `this`, so this object must live as long as the button can be clicked. A click passes no
    // page list and thus means the pages without text.
    QObject::connect(_ocrKnopf, &QToolButton::clicked, _ocrKnopf, [this] { _textErkennen(); });
    return _ocrKnopf;
}

// The icon is drawn in the text colour of the theme current at the call, so this must run again
// after a theme change. Before the button is built it does nothing.
void EditorAnalyse::_ocrKnopfSymbol() {
    if (_ocrKnopf)
        _ocrKnopf->setIcon(symbole::icon(Symbol::scannen, theme::aktuell().text));
}

// Visibility follows the reading mode and clickability follows `frei`, independently of each
// other. Setting the tooltip again at each call also brings it to the current language.
void EditorAnalyse::_ocrKnopfAktualisieren(bool lesen, bool frei) {
    if (!_ocrKnopf)
        return;
    _ocrKnopf->setToolTip(sprache::tr("Text erkennen (OCR)"));
    _ocrKnopf->setVisible(lesen);
    _ocrKnopf->setEnabled(frei);
}

}  // namespace velmor

/*
 * Runs the editor's page tools as coroutines that talk to the user through dialogs, do their work
 * through the context's _ausfuehren and report the outcome as a message. Preparing and deskewing
 * ask first and then rewrite the chosen pages; the searches for repeated and blank pages scan
 * first, ask afterwards and end in marks or in the shared deletion. The window may close during a
 * wait, so the tools hold a guarded pointer to the dialog parent and test it before they touch the
 * editor again. Shared pointers keep the model and the scanned page list alive meanwhile. Page
 * indices count from 0 and gain 1 only where a page number is shown.
 */
#include "screens/editor/seitenwerkzeuge.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/gerade_richten.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_analyse.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/erkennung/ocr.h"
#include "data/umwandlung/dokument_erkennung.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "screens/editor/dienste.h"
#include "widgets/analyse_dialoge.h"
#include "widgets/datei_dialoge.h"
#include "widgets/seiten_dialoge.h"
#include "widgets/seitenwerkzeug_dialoge.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace velmor {

namespace {

// The order is lost and an index listed twice counts once.
QSet<int> alsMenge(const QList<int>& liste) { return QSet<int>(liste.cbegin(), liste.cend()); }

// Indices from 0: a document of 3 pages gives 0, 1 and 2, and a count of 0 gives the empty set.
QSet<int> alleSeiten(int anzahl) {
    QSet<int> s;
    for (int i = 0; i < anzahl; ++i)
        s.insert(i);
    return s;
}

// Anything of the user's on a page keeps it from counting as blank, so
// that the test need not render it.
bool traegtEtwas(const SeitenEintrag& e) {
    return e.kommentare() > 0 || !e.felder.isEmpty() || !e.texte.isEmpty() || !e.zusaetze.isEmpty() ||
           !e.seitenTexte.isEmpty();
}

// Both parameters are taken by value, so the coroutine's frame keeps the list and the result alive
// across the waits. Pages are tested one after the other, which leaves the indices in `leer`
// ascending.
zukunft::Ablauf<void> leereSuchen(Seitenliste liste, std::shared_ptr<QList<int>> leer) {
    for (int i = 0; i < liste->size(); ++i) {
        const SeitenEintragPtr& e = (*liste)[i];
        if (traegtEtwas(*e))
            continue;
        QFuture<bool> pruefung = seiten_analyse::seiteLeer(e->seite);
        if (co_await zukunft::warten(pruefung))
            leer->append(i);
    }
}

// Every member of a group but its first, ascending.
QList<int> wiederholungen(const SeitenGruppen& gruppen) {
    // Groups {0, 3, 5} and {1, 4} contribute 3, 5 and then 4, so the sort is needed to give 3, 4,
    // 5. Pages 0 and 1 stay out as the ones to keep; a group of one contributes nothing.
    QList<int> r;
    for (const QList<int>& g : gruppen)
        r.append(g.mid(1));
    std::sort(r.begin(), r.end());
    return r;
}

}  // namespace

// Marks count only while the organiser is the current mode; in any other mode a selection that
// still exists is ignored and the tools fall back to their wider range.
bool EditorSeitenwerkzeuge::_markiert() {
    return _k.modus() == EditorModus::seiten && !_k.seitenAuswahl().isEmpty();
}

bool EditorSeitenwerkzeuge::_nochDieselbenSeiten(const std::shared_ptr<PdfBearbeitung>& bearbeitung,
                                                 const Seitenliste& liste) {
    // Compares the pointers, not the pages: a list that was replaced counts as changed even if its
    // entries are equal. The caller still holds the old list, so a new one cannot turn up at the
    // same address and pass for it.
    if (bearbeitung == _k.bearbeitung() && bearbeitung->seitenliste() == liste)
        return true;
    _k._meldung(sprache::tr("Die Seiten haben sich inzwischen geändert, bitte erneut suchen"));
    return false;
}

// `seiten` must not be a reference to the selection itself: the selection is cleared during the
// change, and the size of `seiten` is still read for the message afterwards.
void EditorSeitenwerkzeuge::_loeschen(const QList<int>& seiten) {
    const auto loeschen = pdfEditorDienste().loeschen;
    if (!_k._verfuegbar(bool(loeschen), sprache::tr("Das Löschen von Seiten ist noch nicht verfügbar")))
        return;
    // The marks go in the same step as the pages because they are indices: once page 3 is deleted,
    // a mark on 5 would point at what used to be 6. If the step fails, the success message is left
    // out.
    if (zukunft::gescheitert(_k._aendern([&] {
            loeschen(_k._b(), alsMenge(seiten));
            _k.seitenAuswahl().clear();
        })))
        return;
    _k._meldung(sprache::trn("{0} Seite gelöscht|{0} Seiten gelöscht", seiten.size(), {static_cast<int>(seiten.size())}));
}

zukunft::Ablauf<void> EditorSeitenwerkzeuge::_scansAufbereiten() {
    if (!_k._aendernErlaubt())
        co_return;
    const bool markiert = _markiert();
    // Becomes null when the widget is destroyed, which can happen during any of the waits below;
    // `_k` is used after a wait only while this is still set.
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<AufbereitenWahl>> dialog =
        seitenwerkzeug_dialoge::aufbereitenDialog(_k.dialogEltern(), markiert);
    const std::optional<AufbereitenWahl> wahl = co_await zukunft::warten(dialog);
    if (!wahl || !selbst)
        co_return;
    // Marked pages win over the dialog's answer: `alle` is looked at only when nothing was marked
    // as the tool started, and without it the current page alone is prepared.
    const QSet<int> seiten = markiert    ? alsMenge(_k.seitenAuswahl())
                             : wahl->alle ? alleSeiten(_k._b().seitenzahl())
                                          : QSet<int>{_k._seitenIndex()};
    auto bearbeitung = _k.bearbeitung();
    const auto fortschritt = [this, selbst](int seite, int von) {
        if (selbst)
            _k._meldung(sprache::tr("Seite {0} von {1} …", {seite, von}));
    };
    const QFuture<bool> lauf = _k._ausfuehren([=, this]() -> QFuture<void> {
        // The continuation is bound to the application object so that it runs on that object's
        // thread, since it touches the editor and its widgets.
        return umschreiben::geradeRichten(*bearbeitung, seiten, wahl->art, fortschritt)
            .then(QCoreApplication::instance(), [this, selbst](const gerade_richten::GeradeLauf& lauf) {
                if (!selbst)
                    return;
                const QList<gerade_richten::GeradeSeite>& neu = lauf.seiten;
                // The run has already put the rebuilt pages into the model, so the change itself
                // is empty; the call is there to make the editor take them up.
                _k._aendern([] {});
                _k._meldung(sprache::trn("{0} Seite aufbereitet|{0} Seiten aufbereitet", neu.size(), {static_cast<int>(neu.size())}));
            });
    });
    co_await zukunft::warten(lauf);
    if (selbst)
        _k._zustand();
}

namespace {

// What a deskew run reports: the pages turned straight, or that all scans
// were straight, and the normal PDF pages it left as they are.
QString geradeMeldung(const gerade_richten::GeradeLauf& lauf, int gepruefte) {
    const QList<gerade_richten::GeradeSeite>& neu = lauf.seiten;
    const int normale = lauf.normaleSeiten;
    // Built even for a count of 0, but the returns below use it only when at least one normal page
    // was left alone.
    const QString normaleText = sprache::trn(
        "{0} normale PDF-Seite blieb unverändert|{0} normale PDF-Seiten blieben unverändert", normale, {normale});
    if (neu.isEmpty() && normale == 0)
        return sprache::tr("Alle Seiten sind gerade");
    // With 5 pages examined and none turned, 5 normal pages give only the sentence about them,
    // while 2 normal pages give "Alle gescannten Seiten sind gerade" followed by that sentence.
    if (neu.isEmpty() && normale >= gepruefte)
        return normaleText;
    const QString haupt =
        neu.isEmpty()
            ? sprache::tr("Alle gescannten Seiten sind gerade")
            : sprache::trn("{0} Seite gerade gerichtet, z. B. Seite {1} um {2}°|{0} Seiten gerade gerichtet, z. B. "
                           "Seite {1} um {2}°",
                           neu.size(),
                           {static_cast<int>(neu.size()), neu.first().seite + 1, sprache::zahlText(1, neu.first().winkel)});
    return normale == 0 ? haupt : haupt + QStringLiteral(". ") + normaleText;
}

// Recognises the text of the straightened pages, one after the other.
zukunft::Ablauf<void> geradeErkennen(std::shared_ptr<PdfBearbeitung> b, QList<gerade_richten::GeradeSeite> neu,
                                     std::shared_ptr<TextErkenner> erkenner,
                                     std::function<void(const QString&)> melden) {
    for (int i = 0; i < neu.size(); ++i) {
        melden(sprache::tr("Texterkennung Seite {0} von {1} …", {i + 1, static_cast<int>(neu.size())}));
        // Looked up anew in each round, because the list may change during the wait before.
        // `value` yields a null entry for an index that no longer exists, and that page is
        // skipped.
        const SeitenEintragPtr eintrag = b->eintraege().value(neu[i].seite);
        const QuellSeitePtr seite = eintrag ? eintrag->seite : QuellSeitePtr();
        if (!seite || !seite->dokument())
            continue;
        // The rebuilt page comes from a file of pictures without a
        // turn of its own: the whole turn is the view's.
        QFuture<QList<OcrZeile>> zeilenF =
            ocr::seiteErkennen(seite->dokument()->handle(), seite->nummer() - 1,
                               SeitenLage{seite->breite(), seite->hoehe(), seite->drehung()}, seite->drehung(),
                               erkenner);
        const QList<OcrZeile> zeilen = co_await zukunft::warten(zeilenF);
        // The lines are stored by page rather than by index, so they still go to the right page if
        // it moved during recognition. Should a later page fail, the text set so far stays.
        anmerkungs_bearbeitung::ocrSetzen(*b, seite, zeilen);
    }
}

// Deskews the pages and, when asked, recognises the text of those that
// were rebuilt; the recogniser is released on every path.
zukunft::Ablauf<void> geradeLauf(EditorKontext* k, QPointer<QWidget> selbst, std::shared_ptr<PdfBearbeitung> b,
                                 QSet<int> seiten, bool erkennen) {
    // `k` is a plain pointer that does not keep the context alive, so it is used only while the
    // guarded widget still exists.
    const auto melden = [k, selbst](const QString& text) {
        if (selbst)
            k->_meldung(text);
    };
    const auto fortschritt = [melden](int seite, int von) {
        melden(sprache::tr("Seite {0} von {1} …", {seite, von}));
    };
    QFuture<gerade_richten::GeradeLauf> richten = umschreiben::geradeRichten(*b, seiten, std::nullopt, fortschritt);
    const gerade_richten::GeradeLauf lauf = co_await zukunft::warten(richten);
    const QList<gerade_richten::GeradeSeite>& neu = lauf.seiten;
    // The recogniser is created only when text was asked for, at least one page was really rebuilt
    // and a factory is set.
    if (erkennen && !neu.isEmpty() && ocr::texterkennungErstellen) {
        const std::shared_ptr<TextErkenner> erkenner = ocr::texterkennungErstellen();
        const QList<gerade_richten::GeradeSeite> gerichtet = neu;
        QFuture<void> erkannt = dokument_erkennung::mitFreigabe(erkenner, [=] {
            return QFuture<void>(geradeErkennen(b, gerichtet, erkenner, melden));
        });
        try {
            co_await zukunft::warten(erkannt);
        } catch (...) {
            // The straightened pages stay and are shown; the failure is reported.
            if (selbst)
                k->_aendern([] {});
            // Passed on so that the surrounding run ends as failed; the closing message about the
            // straightened pages is then not shown.
            throw;
        }
    }
    if (!selbst)
        co_return;
    k->_aendern([] {});
    // The number of pages asked for goes along so that the message can tell a run over nothing but
    // normal pages from a mixed one.
    k->_meldung(geradeMeldung(lauf, static_cast<int>(seiten.size())));
}

// The flattened pages set on sheets and offered for saving, protected as
// the document is; the open document is not changed.
zukunft::Ablauf<void> blaetterSpeichern(EditorKontext* k, QPointer<QWidget> selbst, std::shared_ptr<PdfBearbeitung> b,
                                        BlattWahl w, QString vorschlag) {
    // The sheets are set from the pages themselves: unprotected bytes, as
    // printing and the exports take them (the engine pass cannot read an
    // encrypted file); the sheets then get the document's protection.
    QFuture<SpeicherErgebnis> flachF = dokument_speichern::speichernAbgeflacht(*b, false);
    const SpeicherErgebnis flach = co_await zukunft::warten(flachF);
    // The order of the three steps matters: flatten, set on sheets, then protect. If one of them
    // throws, the save dialog is never reached.
    QFuture<QByteArray> blattF =
        anmerkungen_schreiben::mehrereSeitenProBlatt(flach.pdf, w.spalten, w.zeilen, w.breite, w.hoehe);
    const QByteArray blaetter = co_await zukunft::warten(blattF);
    QFuture<QByteArray> geschuetztF = dokument_speichern::kopieSchuetzen(*b, blaetter);
    const QByteArray neu = co_await zukunft::warten(geschuetztF);
    if (!selbst)
        co_return;
    QFuture<std::optional<QString>> speichernF = datei_dialoge::pdfSpeichern(neu, vorschlag);
    const std::optional<QString> pfad = co_await zukunft::warten(speichernF);
    // No path means nothing was saved, for instance because the dialog was cancelled, and then
    // nothing is reported.
    if (pfad && selbst)
        k->_meldung(sprache::tr("Gespeichert: {0}", {*pfad}));
}

}  // namespace

zukunft::Ablauf<void> EditorSeitenwerkzeuge::_geradeRichten() {
    if (!_k._aendernErlaubt())
        co_return;
    // The hook is tested before it is called, since an empty one cannot be called; without it the
    // dialog is told that there is no text recognition.
    const bool ocrVorhanden = ocr::texterkennungVorhanden && ocr::texterkennungVorhanden();
    const bool markiert = _markiert();
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<bool>> dialog =
        seitenwerkzeug_dialoge::geradeDialog(_k.dialogEltern(), markiert, ocrVorhanden);
    const std::optional<bool> erkennen = co_await zukunft::warten(dialog);
    // Three answers are possible: none means cancelled, false means deskew only, true means
    // recognise the text too. This tests whether there is an answer, not its value, so false goes
    // on.
    if (!erkennen || !selbst)
        co_return;
    const QSet<int> seiten = markiert ? alsMenge(_k.seitenAuswahl()) : alleSeiten(_k._b().seitenzahl());
    auto bearbeitung = _k.bearbeitung();
    EditorKontext* k = &_k;
    const bool mitOcr = *erkennen;
    const QFuture<bool> lauf = _k._ausfuehren([=]() -> QFuture<void> {
        // The lambda is no coroutine itself but hands copies to one: parameters live in the
        // coroutine's frame, whereas the captures of a lambda coroutine would vanish with the
        // lambda.
        return QFuture<void>(geradeLauf(k, selbst, bearbeitung, seiten, mitOcr));
    });
    co_await zukunft::warten(lauf);
    if (selbst)
        _k._zustand();
}

// Does not ask whether changes are allowed, because it only produces a copy and leaves the
// document as it is.
zukunft::Ablauf<void> EditorSeitenwerkzeuge::_seitenProBlatt() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<BlattWahl>> dialog = seiten_dialoge::seitenProBlattDialog(_k.dialogEltern());
    const std::optional<BlattWahl> wahl = co_await zukunft::warten(dialog);
    if (!wahl || !selbst)
        co_return;
    auto bearbeitung = _k.bearbeitung();
    // The suggested name carries the pages per sheet: 2 columns and 3 rows give "6 pro Blatt".
    const QString vorschlag = datei_dialoge::dateinameMitZusatz(
        _k._b().name(), sprache::tr("{0} pro Blatt", {wahl->spalten * wahl->zeilen}));
    EditorKontext* k = &_k;
    const QFuture<bool> lauf = _k._ausfuehren([=, w = *wahl]() -> QFuture<void> {
        return QFuture<void>(blaetterSpeichern(k, selbst, bearbeitung, w, vorschlag));
    });
    co_await zukunft::warten(lauf);
}

zukunft::Ablauf<void> EditorSeitenwerkzeuge::_doppelteSeiten() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    auto bearbeitung = _k.bearbeitung();
    // Taken before the scan and held until the end: the indices found are valid for this list
    // only, and it is what the model's list is compared with before anything is changed.
    const Seitenliste liste = bearbeitung->seitenliste();
    auto gruppen = std::make_shared<SeitenGruppen>();
    const QFuture<bool> lauf = _k._ausfuehren([liste, gruppen]() -> QFuture<void> {
        // This continuation has no context object and may run on a worker thread, so it only fills
        // the shared result, which is read once the run has completed.
        return seiten_analyse::gleicheSeitenNachSchluessel(*liste).then(
            [gruppen](const SeitenGruppen& g) { *gruppen = g; });
    });
    const bool gelaufen = co_await zukunft::warten(lauf);
    if (!gelaufen || !selbst)
        co_return;
    if (gruppen->isEmpty()) {
        _k._meldung(sprache::tr("Keine doppelten Seiten gefunden"));
        co_return;
    }
    const QFuture<std::optional<QString>> dialog = analyse_dialoge::doppelteSeitenDialog(_k.dialogEltern(), *gruppen);
    const std::optional<QString> wahl = co_await zukunft::warten(dialog);
    // The comparison comes last so that its message about changed pages appears only when the user
    // made a choice and the window still exists.
    if (!wahl || !selbst || !_nochDieselbenSeiten(bearbeitung, liste))
        co_return;
    const QList<int> doppelte = wiederholungen(*gruppen);
    // Any answer other than "markieren" goes on to the deletion below.
    if (*wahl == u"markieren") {
        // Mode and marks are set together, because marks have an effect only in the organiser.
        _k._zustand([&] {
            _k.modusStand() = EditorModus::seiten;
            _k.seitenAuswahl() = doppelte;
        });
        _k._meldung(sprache::trn("{0} doppelte Seite markiert|{0} doppelte Seiten markiert", doppelte.size(),
                                 {static_cast<int>(doppelte.size())}));
        co_return;
    }
    // Cannot empty the document, as the first page of each group is not in the list.
    _loeschen(doppelte);
}

zukunft::Ablauf<void> EditorSeitenwerkzeuge::_leereSeitenLoeschen() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    auto bearbeitung = _k.bearbeitung();
    const Seitenliste liste = bearbeitung->seitenliste();
    auto leer = std::make_shared<QList<int>>();
    const QFuture<bool> lauf =
        _k._ausfuehren([liste, leer]() -> QFuture<void> { return QFuture<void>(leereSuchen(liste, leer)); });
    const bool gelaufen = co_await zukunft::warten(lauf);
    if (!gelaufen || !selbst)
        co_return;
    if (leer->isEmpty()) {
        _k._meldung(sprache::tr("Keine leeren Seiten gefunden"));
        co_return;
    }
    // Deleting every page would leave a document without any, so with 3 blank pages out of 3 the
    // tool stops before it asks. The search for repeated pages needs no such test.
    if (leer->size() >= liste->size()) {
        _k._meldung(sprache::tr("Alle Seiten sind leer, mindestens eine muss bleiben"));
        co_return;
    }
    const QFuture<bool> dialog = seitenwerkzeug_dialoge::leereDialog(_k.dialogEltern(), *leer);
    const bool ja = co_await zukunft::warten(dialog);
    if (!ja || !selbst || !_nochDieselbenSeiten(bearbeitung, liste))
        co_return;
    _loeschen(*leer);
}

}  // namespace velmor

// The editor's side of the side panel's outline and comments tabs: the
// data it hands them on every build and the operations behind their rows.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/pdf_editor.h"
#include "screens/editor/dienste.h"
#include "widgets/kommentar_liste.h"
#include "widgets/seitenleiste.h"
#include "widgets/seitenleiste_inhalt.h"

namespace velmor {

// The request is kept in _leistenInhaltStand beside the page and bookmark lists it was made for.
// While both lists still compare equal, a rebuild hands out the same future instead of asking
// again.
QFuture<Inhalt> PdfEditor::_leistenInhalt() {
    PdfBearbeitung& b = _b();
    const QList<SeitenEintragPtr>& seiten = b.eintraege();
    const auto& zeichen = b.lesezeichenListe();
    // A failed request is not kept: the next build asks again.
    const bool gescheitert = _leistenInhaltStand && _leistenInhaltStand->zukunft.isFinished() &&
                             (_leistenInhaltStand->zukunft.isCanceled() || _leistenInhaltStand->zukunft.resultCount() == 0);
    // The emptiness test has to stand before the two comparisons, because they dereference the
    // kept request.
    if (gescheitert || !_leistenInhaltStand || _leistenInhaltStand->seiten != seiten ||
        _leistenInhaltStand->zeichen != zeichen)
        _leistenInhaltStand =
            LeistenInhalt{seiten, zeichen, pdfEditorDienste().inhalt ? pdfEditorDienste().inhalt(b) : b.inhalt()};
    return _leistenInhaltStand->zukunft;
}

void PdfEditor::_leistenTabsSetzen() {
    if (auto* inhalt = qobject_cast<SeitenleisteInhalt*>(_seitenleiste->tabInhalt(Seitenleiste::Tab::inhalt))) {
        InhaltsTabDaten d;
        d.inhalt = _leistenInhalt();
        d.seiten = _b().eintraege();
        // Current pages count from 1 here, so 0 means that no page is known yet.
        d.aktuelleSeite = _aktuelleSeite.value_or(0);
        d.zuInhalt = [this](const InhaltsEintrag& e) { _zuInhalt(e); };
        d.lesezeichenAktion = [this](const QString& aktion, const InhaltsEintrag& e) { kontext()._lesezeichenAktion(aktion, e); };
        d.lesezeichenNeu = [this] { kontext()._lesezeichenNeu(); };
        d.ueberschriftenUebernehmen = [this] { kontext()._ueberschriftenUebernehmen(); };
        d.lesezeichenMehr = [this](const QString& id) { kontext()._lesezeichenMehr(id); };
        inhalt->setzen(std::move(d));
    }
    if (auto* liste = qobject_cast<KommentarListe*>(_seitenleiste->tabInhalt(Seitenleiste::Tab::kommentare))) {
        KommentarListenDaten d;
        d.seiten = _b().eintraege();
        d.kommentareExportieren = [this](const QString& art) { kontext()._kommentareExportieren(art); };
        d.zuAnmerkung = [this](int seite, const AnmerkungPtr& a) { _zuAnmerkung(seite, a); };
        d.zuSeite = [this](int seite) { kontext()._zuSeite(seite); };
        d.kommentarAktion = [this](int seite, const KommentarObjekt& k, const QString& aktion) {
            kontext()._kommentarAktion(seite, k, aktion);
        };
        liste->setzen(std::move(d));
    }
}

// e.seite counts from 0 while the viewer counts from 1, hence the + 1 in both jumps. An entry
// whose page lies outside the document is ignored.
void PdfEditor::_zuInhalt(const InhaltsEintrag& e) {
    if (!_viewer->istBereit() || e.seite < 0 || e.seite >= _b().seitenzahl())
        return;
    // Must come before the jump, while the viewer still stands at the old place.
    kontext()._ansichtMerken();
    if (e.oben) {
        const double breite = _b().eintraege()[e.seite]->seite->breite();
        // A strip 24 high around the target, across the whole page width: a top of 700 gives 688
        // to 712.
        _viewer->zuRechteck(e.seite + 1, PdfRechteck{0, *e.oben - 12, breite, *e.oben + 12});
    } else {
        _viewer->zuSeite(e.seite + 1, SeitenAnker::Oben);
    }
    // In the narrow layout the panel lies over the pages and would cover the target, so it closes.
    // Beside the pages it stays open.
    if (!_breit && _seitenleisteOffen.value_or(false))
        _zustand([this] { _seitenleisteOffen = false; });
}

// Takes a page counted from 0. A page out of range returns before anything changes, so view, mode
// and selection stay as they were.
void PdfEditor::_zuAnmerkung(int seite, const AnmerkungPtr& anmerkung) {
    if (seite < 0 || seite >= _b().seitenzahl())
        return;
    kontext()._zuSeite(seite);
    _steuerung->modusSetzen(Modus::auswahl);
    _steuerung->auswaehlen(Auswahl{anmerkung, seite});
}

}  // namespace velmor

// Moving and scaling the main viewer, the history of views, the display
// rotation, the thumbnail size and the way back to the reading view.
#include "screens/editor/navigation.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "kern/einstellungen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/zukunft.h"
#include "widgets/zwei_finger_zoom.h"

#include <QPointer>
#include <QPromise>
#include <QWidget>

namespace velmor {

namespace {

// Actual size: one point shown as 4/3 logical pixels, as paper at 96 dpi.
constexpr double echteGroesse = 4.0 / 3.0;

}  // namespace

EditorNavigation::EditorNavigation(EditorKontext& kontext) : EditorFamilie(kontext) {}

// Defined here, where the header of ViewerZweiFingerZoom is included: std::unique_ptr needs the
// complete type to delete it.
EditorNavigation::~EditorNavigation() = default;

// Created on the first request and then kept, bound to the viewer the context returns at that
// moment.
ViewerZweiFingerZoom& EditorNavigation::zweiFingerZoom() {
    if (!_zweiFingerZoom)
        _zweiFingerZoom = std::make_unique<ViewerZweiFingerZoom>(&_k.viewer());
    return *_zweiFingerZoom;
}

// Takes an index from 0, while the viewer counts pages from 1. The old view has to be recorded
// before the jump, or stepping back would lead to the target itself.
void EditorNavigation::_zuSeite(int index) {
    _ansichtMerken();
    if (_k.viewer().istBereit())
        _k.viewer().zuSeite(index + 1);
    _k._leisteNachSprung();
}

void EditorNavigation::_zoom(int schritt) {
    if (!_k.viewer().istBereit() || _k.modus() != EditorModus::lesen)
        return;
    // Any positive step zooms in once and any negative one zooms out once; the size of the number
    // doesn't matter.
    if (schritt >= 1)
        _k.viewer().zoomHinein();
    else if (schritt < 0)
        _k.viewer().zoomHeraus();
    else
        _k.viewer().zuSeite(_k.aktuelleSeite().value_or(1), SeitenAnker::Ganz);
}

void EditorNavigation::_zoomAuf(const QString& art) {
    AnsichtSteuerung& viewer = _k.viewer();
    if (!viewer.istBereit() || _k.modus() != EditorModus::lesen)
        return;
    // With no pages the upper bound would be 0, below the lower one, which std::clamp doesn't
    // allow; the max keeps it at 1.
    const int n = std::clamp(_k.aktuelleSeite().value_or(1), 1, std::max(1, _k._b().seitenzahl()));
    const QList<QRectF> rechtecke = viewer.seitenRechtecke();
    if (rechtecke.size() < n)
        return;
    const QRectF r = rechtecke[n - 1];
    // Every value other than "breite" means actual size, not only "echt".
    if (art != u"breite") {
        viewer.setzeZoom(echteGroesse, viewer.ansichtsMitte());
        return;
    }
    // Written as a negation so that NaN is turned away as well as zero, before the division. For a
    // view 1016 wide and a page 500 wide the zoom is (1016 - 16) / 500 = 2.
    if (!(r.width() > 0))
        return;
    // The page fills the view width with 8 free on each side; the reading
    // position stays.
    viewer.setzeZoom((viewer.ansichtsGroesse().width() - 16) / r.width(),
                     QPointF(r.center().x(), viewer.ansichtsMitte().y()));
}

void EditorNavigation::_ansichtMerken() {
    if (!_k.viewer().istBereit())
        return;
    // A new jump after stepping back drops the forward branch: with A, B, C and index 1, B and C
    // go and the current view takes their place, leaving two entries and index 2.
    if (_verlaufIndex < _verlauf.size())
        _verlauf.erase(_verlauf.begin() + _verlaufIndex, _verlauf.end());
    _verlauf << _k.viewer().ansichtsMatrix();
    if (_verlauf.size() > verlaufGrenze)
        _verlauf.removeFirst();
    // Set after the trimming, so the index equals the size, which means that the view on screen is
    // not in the list.
    _verlaufIndex = static_cast<int>(_verlauf.size());
}

void EditorNavigation::_ansichtVerlaufGehen(int richtung) {
    if (!_k.viewer().istBereit() || _k.modus() != EditorModus::lesen)
        return;
    if (richtung < 0) {
        // With A, B stored and C on screen, the index is 2. Stepping back appends C and shows B at
        // index 1; stepping forward then finds C at index 2.
        if (_verlaufIndex == 0)
            return;
        // Stepping back from the end keeps the view left, so that stepping
        // forward returns to it.
        if (_verlaufIndex == _verlauf.size())
            _verlauf << _k.viewer().ansichtsMatrix();
        --_verlaufIndex;
    } else {
        if (_verlaufIndex >= _verlauf.size() - 1)
            return;
        ++_verlaufIndex;
    }
    _k.viewer().setzeAnsichtsMatrix(_verlauf[_verlaufIndex]);
    _k._zustand();
}

void EditorNavigation::_ansichtDrehen(int vierteltakte) {
    AnzeigeZustand& anzeige = _k.anzeige();
    // Adding 4 before the second modulo keeps negative turns in 0 to 3, as % keeps the sign in
    // C++: 0 - 1 gives -1, then 3.
    _k._zustand([&] { anzeige.drehung = ((anzeige.drehung + vierteltakte) % 4 + 4) % 4; });
    _k._meldung(anzeige.drehung == 0
                    ? sprache::tr("Ansicht wieder ungedreht")
                    : sprache::tr("Ansicht um {0}° gedreht, das Dokument bleibt unverändert", {anzeige.drehung * 90}));
}

void EditorNavigation::_vorschauAendern(int schritt) {
    Einstellungen& e = Einstellungen::instanz();
    // The stored step is clamped before the change is added: a stored 9 with a step of -1 gives 3,
    // not 4.
    const qint64 stufe = std::clamp<qint64>(std::clamp<qint64>(e.vorschauStufe, 0, 4) + schritt, 0, 4);
    if (stufe == e.vorschauStufe)
        return;
    _k._zustand([&] { e.vorschauStufe = stufe; });
    // Every open editor follows through the settings' notice.
    e.speichern();
}

QFuture<void> EditorNavigation::_zurLeseansicht() {
    // Shared ownership lets the callback keep the promise alive after this method returns;
    // QPromise itself can't be copied.
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    QPointer<QWidget> selbst(_k.dialogEltern());
    zukunft::wennFertig(_k.dialogEltern(), _k._ansichtAktualisieren(), [this, selbst, versprechen](QFuture<void>) {
        if (selbst)
            _k._zustand([&] { _k.modusStand() = EditorModus::lesen; });
        // Finished even when the editor is gone, so that whoever waits on the future isn't left
        // hanging.
        versprechen->finish();
    });
    return versprechen->future();
}

}  // namespace velmor

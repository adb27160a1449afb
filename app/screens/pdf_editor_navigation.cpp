// Moving and scaling the main viewer, the history of views, the display
// rotation, the thumbnail size and the way back to the reading view.
#include "screens/pdf_editor.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "kern/einstellungen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/zukunft.h"
#include "widgets/zwei_finger_zoom.h"

namespace velmor {

namespace {

// Actual size: one point shown as 4/3 logical pixels, as paper at 96 dpi.
constexpr double echteGroesse = 4.0 / 3.0;

}  // namespace

ViewerZweiFingerZoom& PdfEditor::zweiFingerZoom() {
    if (!_zweiFingerZoom)
        _zweiFingerZoom = std::make_unique<ViewerZweiFingerZoom>(_viewer);
    return *_zweiFingerZoom;
}

void PdfEditor::_zuSeite(int index) {
    _ansichtMerken();
    if (_viewer->istBereit())
        _viewer->zuSeite(index + 1);
    kontext()._leisteNachSprung();
}

void PdfEditor::_zoom(int schritt) {
    if (!_viewer->istBereit() || _modus != EditorModus::lesen)
        return;
    if (schritt >= 1)
        _viewer->zoomHinein();
    else if (schritt < 0)
        _viewer->zoomHeraus();
    else
        _viewer->zuSeite(_aktuelleSeite.value_or(1), SeitenAnker::Ganz);
}

void PdfEditor::_zoomAuf(const QString& art) {
    if (!_viewer->istBereit() || _modus != EditorModus::lesen)
        return;
    const int n = std::clamp(_aktuelleSeite.value_or(1), 1, std::max(1, _b().seitenzahl()));
    const QList<QRectF> rechtecke = _viewer->seitenRechtecke();
    if (rechtecke.size() < n)
        return;
    const QRectF r = rechtecke[n - 1];
    if (art != u"breite") {
        _viewer->setzeZoom(echteGroesse, _viewer->ansichtsMitte());
        return;
    }
    if (!(r.width() > 0))
        return;
    // The page fills the view width with 8 free on each side; the reading
    // position stays.
    _viewer->setzeZoom((_viewer->ansichtsGroesse().width() - 16) / r.width(),
                       QPointF(r.center().x(), _viewer->ansichtsMitte().y()));
}

void PdfEditor::_ansichtMerken() {
    if (!_viewer->istBereit())
        return;
    if (_verlaufIndex < _verlauf.size())
        _verlauf.erase(_verlauf.begin() + _verlaufIndex, _verlauf.end());
    _verlauf << _viewer->ansichtsMatrix();
    if (_verlauf.size() > verlaufGrenze)
        _verlauf.removeFirst();
    _verlaufIndex = static_cast<int>(_verlauf.size());
}

void PdfEditor::_ansichtVerlaufGehen(int richtung) {
    if (!_viewer->istBereit() || _modus != EditorModus::lesen)
        return;
    if (richtung < 0) {
        if (_verlaufIndex == 0)
            return;
        // Stepping back from the end keeps the view left, so that stepping
        // forward returns to it.
        if (_verlaufIndex == _verlauf.size())
            _verlauf << _viewer->ansichtsMatrix();
        --_verlaufIndex;
    } else {
        if (_verlaufIndex >= _verlauf.size() - 1)
            return;
        ++_verlaufIndex;
    }
    _viewer->setzeAnsichtsMatrix(_verlauf[_verlaufIndex]);
    _zustand();
}

void PdfEditor::_ansichtDrehen(int vierteltakte) {
    _zustand([&] { _anzeige.drehung = ((_anzeige.drehung + vierteltakte) % 4 + 4) % 4; });
    _meldung(_anzeige.drehung == 0 ? sprache::tr("Ansicht wieder ungedreht")
                           : sprache::tr("Ansicht um {0}° gedreht, das Dokument bleibt unverändert", {_anzeige.drehung * 90}));
}

void PdfEditor::_vorschauAendern(int schritt) {
    Einstellungen& e = Einstellungen::instanz();
    const qint64 stufe = std::clamp<qint64>(std::clamp<qint64>(e.vorschauStufe, 0, 4) + schritt, 0, 4);
    if (stufe == e.vorschauStufe)
        return;
    _zustand([&] { e.vorschauStufe = stufe; });
    // Every open editor follows through the settings' notice.
    e.speichern();
}

QFuture<void> PdfEditor::_zurLeseansicht() {
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    QPointer<PdfEditor> selbst(this);
    zukunft::wennFertig(this, _ansichtAktualisieren(), [selbst, versprechen](QFuture<void>) {
        if (selbst)
            selbst->_zustand([&] { selbst->_modus = EditorModus::lesen; });
        versprechen->finish();
    });
    return versprechen->future();
}

}  // namespace velmor

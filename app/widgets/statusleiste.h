#pragma once
// The strip under the viewer of the editor's reading view: where the user
// is in the document, page navigation and the go-to-page dialog, the
// toggles for the measuring grid with rulers and for the magnifier, the
// page arrangement and the zoom. It keeps no state of its own: the editor
// hands it its values and callbacks on every rebuild (setzen); the zoom
// display follows the viewer controller's notifications.
//
// Element keys: "statusleiste", "vorherige_seite", "seitenanzeige",
// "naechste_seite", from 520 pixels width "raster_knopf", "lupe_knopf" and
// the menu "seitenlayout" (items "seitenlayout_" + arrangement name), below
// it the menu "ansicht_menue"; "verkleinern", "zoom_anzeige",
// "vergroessern", "ganze_seite".

#include "plattform/ansicht_steuerung.h"
#include "widgets/seiten_layout.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;

namespace velmor {

struct StatusleistenDaten {
    bool raster = false;
    std::function<void()> rasterUmschalten;
    bool lupe = false;
    std::function<void()> lupeUmschalten;
    // The label of the current page; none without a current page, beyond
    // the page count, or when the page has no label.
    std::optional<QString> beschriftung;
    SeitenLayout layout = SeitenLayout::einzeln;
    std::function<void(SeitenLayout)> layoutSetzen;
    AnsichtSteuerung* ansicht = nullptr;
    // 1-based; none before the viewer reports one.
    std::optional<int> seite;
    int seitenzahl = 0;
    std::function<void()> seiteWaehlen;
};

class Statusleiste : public QWidget {
    Q_OBJECT
public:
    static constexpr int hoehe = 44;
    // From this width on the view controls stand in the row.
    static constexpr int breitGrenze = 520;

    explicit Statusleiste(QWidget* parent = nullptr);

    void setzen(StatusleistenDaten daten);
    const StatusleistenDaten& daten() const { return _daten; }

    // Goes to the page (limited to 1 … page count) when the viewer is ready.
    void _gehe(int seite);

    // The text of the page display for these values.
    static QString seitenText(std::optional<int> seite, int seitenzahl, const std::optional<QString>& beschriftung);
    // The zoom display: the factor in percent, rounded, with " %".
    static QString zoomText(double zoom);

protected:
    void resizeEvent(QResizeEvent* ereignis) override;
    void changeEvent(QEvent* ereignis) override;

private:
    void _aktualisieren();
    void _zoomAktualisieren();
    void _symboleSetzen();
    void _menuesBauen();

    StatusleistenDaten _daten;
    QPointer<AnsichtSteuerung> _verbunden;
    QToolButton* _zurueck = nullptr;
    QToolButton* _anzeige = nullptr;
    QToolButton* _vor = nullptr;
    QToolButton* _raster = nullptr;
    QToolButton* _lupe = nullptr;
    QToolButton* _layout = nullptr;
    QToolButton* _ansichtMenue = nullptr;
    QToolButton* _verkleinern = nullptr;
    QLabel* _zoom = nullptr;
    QToolButton* _vergroessern = nullptr;
    QToolButton* _ganzeSeite = nullptr;
    QMenu* _layoutMenue = nullptr;
    QMenu* _kompaktMenue = nullptr;
};

}  // namespace velmor

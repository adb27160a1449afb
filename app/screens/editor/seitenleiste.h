#pragma once
// The side panel of the reading view: the page thumbnails, the outline and
// the comments tabs, and the handle that sets the panel's width. In a wide
// reading area the panel stands beside the pages and is shown by default;
// in a narrow one it lies over them, raised, and closes after a jump. The
// family owns whether the panel is open, its width, the outline last read
// for it and the panel's widgets; the reading view hands it the viewer
// area to live in.

#include "data/struktur/ebenen.h"
#include "screens/editor/kontext.h"

#include <QFuture>
#include <QMap>
#include <optional>

class QWidget;

namespace velmor {

class SeitenEintrag;
class Seitenleiste;

namespace pdf_editor_intern {
class Leistengriff;
}  // namespace pdf_editor_intern

class EditorSeitenleiste : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // From this width of the reading area on, side panel and viewer stand
    // side by side.
    static constexpr double breitGrenze = 700;
    static constexpr double leisteMin = 160;
    static constexpr double leisteStandard = 260;
    static constexpr double leisteAnteilSchmal = 0.7;
    static constexpr double leisteAnteilMax = 0.8;
    // Greatest thumbnail width of the side panel; none: as wide as it is.
    static std::optional<double> leistenVorschauBreite(int stufe);
    // The side panel width for a reading area `w` wide: the stored width or
    // the default, between 160 and the larger of 0.8 × w and 160.
    static double leistenBreite(double w, std::optional<double> gespeichert);

    // Builds the panel's place and its drag handle in the viewer area; the
    // panel itself comes when it is first filled.
    void _leisteBauen(QWidget* flaeche);
    // Lays out the panel in the viewer area `w` × `h` and notes whether the
    // area is wide; gives the left edge of the page area.
    int _leisteAnordnen(double w, int h);
    // The width of the page area in a reading view `w` wide: beside the
    // panel when the area is wide, under it otherwise.
    int _bereichBreite(double w) const;
    bool seitenleisteGezeigt() const;
    void _seitenleisteUmschalten();
    // Fills the panel: thumbnails, layers and the data of its tabs.
    void _seitenleisteSetzen();
    // The pages the thumbnails (of the panel and the organiser) show: a
    // page with changes only the view's rendering has stands for that
    // rendering's page.
    QList<std::shared_ptr<const SeitenEintrag>> _leistenSeiten();
    // Whether a layer shows otherwise than when the file was opened.
    bool _ebenenGeaendert();
    // The data of the panel's outline and comments tabs.
    void _leistenTabsSetzen();
    // The outline for the panel; read anew only when the pages or the
    // bookmarks changed.
    QFuture<Inhalt> _leistenInhalt();
    // Goes to an outline entry: the top of its page, or the band around its
    // target height.
    void _zuInhalt(const InhaltsEintrag& eintrag);
    // Goes to an own annotation's page and selects it.
    void _zuAnmerkung(int seite, const AnmerkungPtr& anmerkung);
    // After a jump: the panel lying over a narrow view closes.
    void _leisteNachSprung();

    bool breit() const { return _breit; }
    std::optional<double> seitenleisteBreite() const { return _seitenleisteBreite; }

private:
    // Whether the side panel shows in a reading view that is `breit` or not.
    bool _seitenleisteGezeigtBei(bool breit) const;

    // The outline last handed to the side panel and what it was read for.
    struct LeistenInhalt {
        QList<std::shared_ptr<const SeitenEintrag>> seiten;
        std::optional<QList<LesezeichenPtr>> zeichen;
        QFuture<Inhalt> zukunft;
    };
    std::optional<LeistenInhalt> _leistenInhaltStand;
    std::optional<bool> _seitenleisteOffen;
    std::optional<double> _seitenleisteBreite;
    double _griffStartBreite = 0;
    bool _breit = false;
    // The view's rendering the thumbnails of changed pages come from, and
    // its pages by 0-based index.
    QuellDokumentPtr _ansichtQuelle;
    QMap<int, QuellSeitePtr> _ansichtSeiten;
    // The layers as the files draw them: those of the model before its
    // first switch of a layer.
    std::optional<QList<EbenenEintrag>> _dateiEbenen;

    QWidget* _leiste = nullptr;
    Seitenleiste* _seitenleiste = nullptr;
    pdf_editor_intern::Leistengriff* _griff = nullptr;
};

}  // namespace velmor

#pragma once
// The page commands and the page organiser: turning, moving, deleting,
// extracting, splitting, normalising, resizing and cropping pages, the
// page-range dialog, the menu of a side-panel thumbnail, and layer
// visibility. The model's operations come from the editor's service table;
// one that the system does not offer yet is refused with a message and
// changes nothing.
//
// The family owns the organiser's widgets: the grid of page tiles, its
// status line and its action bar with the "Weitere Seitenbefehle" menu. The
// marked pages themselves are the frame's (the context's seitenAuswahl()),
// since the reading view's commands act on them too.

#include "screens/editor/kontext.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <optional>
#include <utility>

class QLabel;
class QMenu;
class QToolButton;

namespace velmor {

class SeitenRaster;
struct BereichsWahl;
struct NormalGroesse;

class EditorSeiten : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Greatest tile width of the organiser for thumbnail levels 0 … 4.
    static double kachelBreite(int stufe);

    // ---- the page organiser ---------------------------------------------------------

    // Builds the organiser inside `eltern` (the frame's stack) once.
    QWidget* _seitenBauen(QWidget* eltern);
    // The organiser's widget, none before it is built.
    QWidget* organisator() const { return _organisator; }
    // Rebuilds the tiles and the action bar from the state.
    void _seitenAktualisieren();
    // The tool tips and icons of the action bar, again on a theme or
    // language change.
    void _texteSetzen();
    void _symboleSetzen();
    void _markierungUmschalten(int index);
    void _alleMarkierenUmschalten();

    // ---- page commands -----------------------------------------------------------------

    // Rotates the marked pages a quarter turn.
    void _markierteDrehen(bool imUhrzeigersinn);
    // Turns one page a quarter turn, or half a turn (one undo step).
    void _seiteDrehen(int index, bool imUhrzeigersinn, bool halb = false);
    // One layer by name, or every layer; no undo step. The own annotations
    // of the layer follow at once, its page content with the rendering the
    // future waits for.
    QFuture<void> _ebeneUmschalten(const std::optional<QString>& name, bool sichtbar);
    // Moves the page dropped in the organiser; every mark is cleared.
    void _seiteVerschieben(int von, int nach);
    // Deletes the marked pages (one change step); at least one page stays.
    void _loeschen();
    // Saves the marked pages as a new PDF; the document is unchanged.
    QFuture<void> _extrahieren();
    // The page-range dialog for deleting, turning or marking pages, then
    // the command on the chosen pages; `aktuelle` is the page the dialog
    // treats as current (else the editor's). Nothing while busy.
    QFuture<void> _seitenBereich(BereichsAktion aktion, std::optional<int> aktuelle = std::nullopt);
    void _bereichAnwenden(BereichsAktion aktion, const BereichsWahl& wahl);
    // Splits the target pages into the grid the split dialog gives, as a
    // busy job; the marks are cleared.
    QFuture<void> _aufteilen();
    // Brings every page to the size chosen in the normalise dialog, as a
    // busy job.
    QFuture<void> _normalisieren();
    // The normalise dialog's choices for pages of these shown sizes: as the
    // first page, as the largest, A4, A3 and Letter.
    static QList<NormalGroesse> normalGroessen(const QList<std::pair<double, double>>& seiten);
    // The size dialog (opening with the current page's shown size), then
    // the new size for the chosen pages, as a busy job.
    QFuture<void> _groesseAendern();
    // The crop dialog, then margins or the white border cut off the chosen
    // pages, as a busy job.
    QFuture<void> _zuschneiden();
    // What the page commands change when not every page: the marked pages
    // in the organiser, else the current page.
    QString _umfangText() const;
    // The organiser's "Weitere Seitenbefehle" menu: runs the entry's value.
    void _seitenBefehl(const QString& wert);
    // The menu of one thumbnail of the side panel at `fenster` (window
    // coordinates): the page commands that exist, on that page.
    void _seitenMenue(int index, const QPoint& fenster);
    // Finds repeated pages as a busy job and offers to mark or delete every
    // repeat (one change step); the first page of each group stays.
    QFuture<void> _doppelteFinden();

private:
    void _seitenMenueBauen();

    QWidget* _organisator = nullptr;
    SeitenRaster* _raster = nullptr;
    QLabel* _seitenStatus = nullptr;
    QToolButton* _alleKnopf = nullptr;
    QToolButton* _linksKnopf = nullptr;
    QToolButton* _rechtsKnopf = nullptr;
    QToolButton* _extrahierenKnopf = nullptr;
    QToolButton* _loeschenKnopf = nullptr;
    QToolButton* _mehrKnopf = nullptr;
    QMenu* _mehrMenue = nullptr;
};

}  // namespace velmor

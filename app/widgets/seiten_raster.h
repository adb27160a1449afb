#pragma once
// A scrolling grid of page tiles: each tile shows the page's thumbnail with
// its own annotations and, under it, the page's number. Tiles are made only
// for the rows in view (and one row around them), so a document of
// thousands of pages costs a screenful of widgets. A tap marks or unmarks
// a page; a long press, or a drag with the mouse, picks a page up and a
// release over another tile drops it there.
//
// Element keys: the tile of page i is `praefix` + i (the organiser uses
// "seite_").

#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/quell_dokument.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <optional>

class QLabel;

namespace velmor {

class RasterKachel;

// What one tile shows.
struct KachelDaten {
    QuellSeitePtr seite;
    QList<AnmerkungPtr> anmerkungen;
    // The page's number or label, as shown under the thumbnail.
    QString text;
    bool markiert = false;
};

class SeitenRaster : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double rand = 12;
    static constexpr double abstand = 12;
    // Width : height of a tile.
    static constexpr double seitenverhaeltnis = 0.66;
    static constexpr int renderBreite = 240;
    static constexpr int langDrueckenMs = 500;
    // Width of the page image that travels under the pointer.
    static constexpr int ziehBildBreite = 110;

    explicit SeitenRaster(QString praefix, QWidget* parent = nullptr);
    ~SeitenRaster() override;

    void setzeKacheln(QList<KachelDaten> kacheln);
    const QList<KachelDaten>& kacheln() const { return _kacheln; }
    // The greatest width of a tile; the grid takes the fewest columns for
    // which no column is wider.
    void setzeKachelBreite(double breite);
    // One column of tiles as wide as the grid allows (up to the tile
    // width), for a list of pages beside the viewer.
    void setzeEinspaltig(bool einspaltig);
    // Pages can be picked up and dropped.
    void setzeZiehbar(bool ziehbar);
    // The tile drawn as the current page (the list beside the viewer).
    void setzeAktuell(std::optional<int> index);
    std::optional<int> aktuell() const { return _aktuell; }
    // Scrolls so that the tile is in view.
    void sichtbarMachen(int index);

    int spalten() const;
    QSizeF kachelGroesse() const;
    // The tile's rectangle in viewport coordinates.
    QRect kachelRechteck(int index) const;
    // The tile under a viewport point; none between tiles.
    std::optional<int> kachelBei(const QPoint& punkt) const;
    // Indices that have a tile widget now, ascending.
    QList<int> gebauteKacheln() const;
    // The page being dragged and the tile it would be dropped on.
    std::optional<int> gezogen() const { return _von; }
    std::optional<int> ziel() const { return _ziel; }

signals:
    void angetippt(int index);
    // A page was dropped on another page's tile.
    void verschoben(int von, int nach);
    void ziehenBegonnen(int index);
    // Right button on a tile (global position).
    void menue(int index, const QPoint& global);

protected:
    void resizeEvent(QResizeEvent* ereignis) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* ereignis) override;
    void mouseMoveEvent(QMouseEvent* ereignis) override;
    void mouseReleaseEvent(QMouseEvent* ereignis) override;
    void keyPressEvent(QKeyEvent* ereignis) override;
    void changeEvent(QEvent* ereignis) override;

private:
    friend class RasterKachel;
    void _anordnen();
    void _bereichSetzen();
    void _ziehenStarten();
    void _ziehenBewegen(const QPoint& punkt);
    void _ziehenBeenden(bool ablegen);
    void _rollenBeimZiehen();

    QString _praefix;
    QList<KachelDaten> _kacheln;
    double _kachelBreite = 170;
    bool _einspaltig = false;
    bool _ziehbar = true;
    std::optional<int> _aktuell;
    QHash<int, RasterKachel*> _gebaut;
    QList<RasterKachel*> _frei;

    // The press that may become a tap or a drag.
    std::optional<int> _gedrueckt;
    QPoint _druckPunkt;
    QPoint _letzterPunkt;
    QTimer _langDruck;
    // The drag.
    std::optional<int> _von;
    std::optional<int> _ziel;
    QPointF _anfasser;  // where the image under the pointer was grabbed
    QPointer<QLabel> _ziehBild;
    QTimer _rollen;
};

}  // namespace velmor

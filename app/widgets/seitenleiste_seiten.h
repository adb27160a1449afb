#pragma once
// The pages tab of the side panel: a list view over a model with one row
// per row of thumbnails. Only the rows in view (and one on either side)
// get widgets, made as the list scrolls and dropped when they leave it, so
// a document of thousands of pages costs a screenful of cells.
//
// One column shows full cells: the thumbnail with the page label between a
// left and a right rotate button. Several columns show small cells with the
// label alone.

#include "widgets/seitenleiste.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QTimer>

class QLabel;
class QToolButton;

namespace velmor {

class SeitenVorschau;
class LeistenSeitenListe;
class LeistenZeile;

namespace seitenleiste {

// Render width of the thumbnails.
inline constexpr int renderBreite = 200;
// Space left and right of the list, between cells, after each cell.
inline constexpr int rand = 10;
inline constexpr int zellAbstand = 2;
inline constexpr int nachZelle = 10;
inline constexpr int langDrueckenMs = 500;

}  // namespace seitenleiste

// One thumbnail cell.
class LeistenZelle : public QWidget {
    Q_OBJECT
public:
    LeistenZelle(LeistenSeitenListe* liste, QWidget* parent);

    void setzen(int index, bool klein);
    int index() const { return _index; }
    bool klein() const { return _klein; }
    SeitenVorschau* vorschau() const { return _vorschau; }
    // Height the cell needs at a width (the space after it not counted).
    static int hoeheFuer(int breite, double seitenBreite, double seitenHoehe, bool klein, int textHoehe);

protected:
    void paintEvent(QPaintEvent* ereignis) override;
    void resizeEvent(QResizeEvent* ereignis) override;
    void mousePressEvent(QMouseEvent* ereignis) override;
    void mouseReleaseEvent(QMouseEvent* ereignis) override;

private:
    void _anordnen();
    bool _aktuell() const;

    LeistenSeitenListe* _liste;
    int _index = -1;
    bool _klein = false;
    SeitenVorschau* _vorschau;
    seitenleiste::Zaehler* _zaehler;
    QLabel* _text;
    QToolButton* _links;
    QToolButton* _rechts;
    QTimer _langDruck;
    bool _langGedrueckt = false;
};

class LeistenSeitenModell : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& eltern = {}) const override { return eltern.isValid() ? 0 : _zeilen; }
    QVariant data(const QModelIndex& index, int rolle) const override;
    void setzeZeilen(int zeilen);

private:
    int _zeilen = 0;
};

class LeistenSeitenListe : public QListView {
    Q_OBJECT
public:
    explicit LeistenSeitenListe(QWidget* parent = nullptr);
    ~LeistenSeitenListe() override;

    void setzen(const SeitenleistenDaten& daten);
    const SeitenleistenDaten& daten() const { return _daten; }

    int spalten() const { return _spalten; }
    int zeilen() const { return _modell.rowCount(); }
    // The width of one cell and the height of a row (its cells and the
    // space after them).
    int zellBreite() const;
    int zeilenHoehe(int zeile) const;
    // The pages that have a cell widget now, ascending.
    QList<int> gebauteZellen() const;
    // Scrolls so that the page's row is in view.
    void sichtbarMachen(int index);

protected:
    void resizeEvent(QResizeEvent* ereignis) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class LeistenZelle;
    friend class LeistenZeile;
    void _zeilenBauen();
    void _neuAnordnen();

    SeitenleistenDaten _daten;
    LeistenSeitenModell _modell;
    int _spalten = 1;
    int _textHoehe = 16;
    // The row widgets by row.
    QHash<int, QWidget*> _gebaut;
    // Laying out rows can show or hide the scroll bar, which resizes the
    // viewport and calls resizeEvent again; without this the two feed each
    // other until the stack runs out.
    bool _imAnordnen = false;
};

}  // namespace velmor

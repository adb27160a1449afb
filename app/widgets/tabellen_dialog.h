#pragma once
// "Tabelle einfügen": the size of a table, its header row, the width of its
// lines and the text of every cell, typed or pasted from a spreadsheet.
// Answers a TabellenVorlage; placing it on the page is the editor's part.

#include "data/seitentext/tabelle.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;

namespace velmor {

// Element keys: tabelle_zeilen and tabelle_spalten (the numbers; their
// buttons add _minus and _plus), tabelle_kopf, tabelle_linie,
// tabelle_einfuegen, zelle_<row>_<column> (from 0), tabelle_ok.
class TabellenDialog : public QDialog {
public:
    static constexpr int maxZeilen = 40;
    static constexpr int maxSpalten = 12;

    explicit TabellenDialog(QWidget* eltern);

    // The template as the fields hold it.
    TabellenVorlage vorlage() const;
    // Brings the fields to the present number of rows and columns; cells
    // that stay keep their text, removed ones lose it.
    void _anpassen();
    // Fills the cells from the clipboard's text; nothing for text without
    // cells.
    void _einfuegen();

private:
    // Label, minus, the value (key `schluessel`) and plus; the buttons hand
    // the new value to `aendern`.
    QLabel* _zaehler(QHBoxLayout* reihe, const QString& titel, int maximum, const QString& schluessel,
                     std::function<void(int)> aendern);
    // Number labels, button states and the header row's bold type.
    void _zeigen();

    int _zeilen = 4;
    int _spalten = 3;
    bool _kopfzeile = true;
    double _linienBreite = 0.75;
    QList<QList<QLineEdit*>> _felder;
    QGridLayout* _raster = nullptr;
    QLabel* _zeilenZahl = nullptr;
    QLabel* _spaltenZahl = nullptr;
};

namespace tabellen_dialog {

// Modal over the window of `kontext`; none when cancelled.
QFuture<std::optional<TabellenVorlage>> tabellenDialog(QWidget* kontext);

}  // namespace tabellen_dialog
}  // namespace velmor

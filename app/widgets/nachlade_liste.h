#pragma once
// The building blocks the side panel's outline and comment tabs share: a
// scrolling list that makes its rows only as they come near the visible
// area, a painted list row (icon, title and subtitle cut to a number of
// lines, text at the right end, buttons at the end), and the centred note
// a tab shows in place of a list.

#include <QIcon>
#include <QLabel>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace velmor {

// A vertical list of widgets made on demand. Rows are appended in small
// batches while the built rows end less than two view heights below the
// visible bottom, so a list of many thousand entries costs only what the
// user scrolls through.
class NachladeListe : public QScrollArea {
    Q_OBJECT
public:
    explicit NachladeListe(QWidget* parent = nullptr);

    // Replaces every row: `anzahl` rows, row i made by `bauen(i)` (the list
    // takes ownership). The rows built before `behalten` stay as they are:
    // the caller knows they show what the new rows there would. The scroll
    // position is kept where the new rows allow it.
    void setzen(int anzahl, std::function<QWidget*(int)> bauen, int behalten = 0);
    // Makes row i anew when it is built.
    void zeileNeuBauen(int i);
    // The rows made so far, in order.
    const QList<QWidget*>& gebauteZeilen() const { return _zeilen; }
    int anzahl() const { return _anzahl; }

protected:
    void resizeEvent(QResizeEvent* ereignis) override;

private:
    void _nachladen(int bisHoehe = 0);
    void _stapelBauen();
    int _zeilenHoehe(QWidget* w) const;

    QWidget* _inhalt = nullptr;
    QVBoxLayout* _spalte = nullptr;
    void _entfernen(QWidget* w);
    QList<QWidget*> _zeilen;
    // The height each built row was counted with.
    QList<int> _hoehen;
    int _anzahl = 0;
    int _gebauteHoehe = 0;
    bool _spaeterGeplant = false;
    std::function<QWidget*(int)> _bauen;
};

// One painted row of a side-panel list. Title and subtitle wrap at word
// boundaries and are cut with an ellipsis after their line limits; the
// right text stands at the right end before the end widgets, which the
// row places itself (vertically centred). A left click anywhere outside
// the end widgets calls `beiTipp`.
class ListenZeile : public QWidget {
    Q_OBJECT
public:
    struct Aufbau {
        QIcon symbol;  // none: no leading space
        QString titel;
        int titelZeilen = 1;
        bool titelKlein = false;
        int titelGewicht = 400;
        std::optional<QColor> titelFarbe;
        QString untertitel;
        int untertitelZeilen = 2;
        QString rechts;  // small text at the right end, 6 pixels after the title
        QMargins raender{16, 6, 8, 6};
        int mindestHoehe = 0;
    };

    ListenZeile(Aufbau aufbau, QList<QWidget*> ende, QWidget* parent = nullptr);

    void titelFarbeSetzen(std::optional<QColor> farbe);
    const Aufbau& aufbau() const { return _aufbau; }
    // The title lines as painted at the current width (for tests and
    // accessibility).
    QStringList titelZeilen() const;

    std::function<void()> beiTipp;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int breite) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* ereignis) override;
    void resizeEvent(QResizeEvent* ereignis) override;
    void mousePressEvent(QMouseEvent* ereignis) override;
    void mouseReleaseEvent(QMouseEvent* ereignis) override;
    void enterEvent(QEnterEvent* ereignis) override;
    void leaveEvent(QEvent* ereignis) override;

private:
    struct Masse {
        int textLinks, textBreite, rechtsBreite, endeBreite;
    };
    Masse _masse(int breite) const;
    QFont _titelSchrift() const;
    QFont _kleineSchrift() const;

    Aufbau _aufbau;
    QList<QWidget*> _ende;
    bool _gedrueckt = false;
    bool _schwebt = false;
};

namespace nachlade_liste {

// The text cut into at most `maxZeilen` lines of at most `breite` pixels,
// broken at word boundaries; the last line ends with an ellipsis when text
// is left over. Explicit line breaks start a new line.
QStringList zeilen(const QString& text, const QFont& schrift, int breite, int maxZeilen);

// A note centred in the space it gets, with 16 pixels on every side.
QLabel* hinweis(const QString& text, QWidget* parent = nullptr);

// Three dots one above the other, `kante` pixels square: the icon of the
// menu buttons at the end of a row.
QIcon punkteSymbol(const QColor& farbe, int kante);

// The menu button at the end of a row: three dots (icon size 18), no
// arrow, an empty menu that the caller fills when it is about to show.
// `symbol`: those dots painted before (a list of many rows paints them
// once).
QToolButton* menueKnopf(const QString& schluessel, const QString& hinweis, const QIcon& symbol = {});

}  // namespace nachlade_liste
}  // namespace velmor

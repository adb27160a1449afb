#pragma once
// A small pop-up menu at the pointer: the text selection's menu over the
// viewer. The caller decides which entries appear and what each does; the
// menu draws them, puts separators only between groups and stays inside
// the area it is given.

#include <QIcon>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;

namespace velmor {

// One entry; its row's element key is "kontext_" + id.
struct KontextEintrag {
    QString id;
    QIcon icon;
    QString text;
    // Shortcut shown at the right end; empty for none.
    QString kuerzel;
    // Icon colour; none = the theme's primary colour.
    std::optional<quint32> farbe;
    // Runs on a click; the menu does not close itself.
    std::function<void()> aktion;
};

// Where the card of a menu goes: beside the pointer, turned to the left or
// upwards where it would leave the area, 8 from every edge.
class _MenueLage {
public:
    explicit _MenueLage(QPointF zeiger) : zeiger(zeiger) {}
    QPointF zeiger;
    // The card's greatest size in an area.
    static QSizeF hoechstens(QSizeF bereich);
    // The card's top-left corner for a card of `karte` in `bereich`.
    QPointF lage(QSizeF bereich, QSizeF karte) const;
};

// The menu: a widget as large as the area, with the card inside it.
// A null entry stands for a separator.
class TextKontextMenue : public QWidget {
    Q_OBJECT
public:
    TextKontextMenue(QPointF position, QList<std::optional<KontextEintrag>> eintraege, QSizeF bereich,
                     QWidget* eltern = nullptr);
    // The card with its rows and separators.
    QWidget* karte() const { return _karte; }
    // The rows and separators as built, separators as "-".
    QStringList aufbau() const { return _aufbau; }

protected:
    void resizeEvent(QResizeEvent* ereignis) override;

private:
    void _anordnen();
    QPointF _position;
    QWidget* _karte = nullptr;
    QScrollArea* _rolle = nullptr;
    QStringList _aufbau;
    std::optional<QPointF> _berechnetFuer;
    QPointF _lage;
};

namespace text_kontextmenue {
// "Strg+" and the key name.
QString strg(const QString& taste);
}  // namespace text_kontextmenue

}  // namespace velmor

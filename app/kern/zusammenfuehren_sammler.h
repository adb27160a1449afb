#pragma once
// Files to be merged arrive one at a time: from the start arguments after
// "--zusammenfuehren" and from later starts that hand their files over.
// The collector gathers them until none has arrived for a moment, sorts
// them in natural order of their names and hands the list over once.

#include "kern/datei_daten.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace velmor {

class ZusammenfuehrenSammler : public QObject {
    Q_OBJECT
public:
    using Fertig = std::function<void(const QList<DateiDaten>&)>;

    explicit ZusammenfuehrenSammler(Fertig fertig,
                                    std::chrono::milliseconds verzoegerung = std::chrono::milliseconds(1500),
                                    QObject* parent = nullptr);

    // Adds the file unless a collected one has the same path (a file
    // without a path is always added), and in either case starts the wait
    // anew. Destroying the collector drops what it holds.
    void hinzufuegen(const DateiDaten& datei);

    // The files collected so far, in arrival order.
    const QList<DateiDaten>& gesammelt() const { return _gesammelt; }
    // A hand-over is pending.
    bool wartet() const { return _timer.isActive(); }

    // The end of the wait: the sorted list goes to the completion action
    // and the collection starts empty again.
    void _fertig();

private:
    Fertig _fertigAktion;
    QList<DateiDaten> _gesammelt;
    QTimer _timer;
};

namespace zusammenfuehren_sammler {

// Negative, zero or positive as `a` sorts before, with or after `b`:
// without regard to case, runs of digits compared by their value (of any
// length; equal values with fewer leading zeros first), other runs by
// their UTF-16 code units.
int natuerlichVergleichen(const QString& a, const QString& b);

// The arguments after the first "--zusammenfuehren"; none without it.
std::optional<QStringList> zusammenfuehrenArgumente(const QStringList& argumente);

}  // namespace zusammenfuehren_sammler
}  // namespace velmor

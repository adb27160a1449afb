#pragma once
// The in-process clipboard of annotations, one for all open documents. It is
// not the system clipboard and is not kept across runs.

#include "data/anmerkungen/anmerkung.h"

#include <QList>
#include <QPointer>

namespace velmor {

class AnmerkungsAblage {
public:
    // `quelle` and `ziel` are the document models, compared by identity only.
    // Stores copies without replies; `quellBreite`/`quellHoehe` are the
    // source page's size without its rotation.
    static void setzen(const QList<AnmerkungPtr>& anmerkungen, bool ausgeschnitten, double quellBreite,
                       double quellHoehe, const QObject* quelle, int quellSeite);
    // The annotations for the target page: moved as a group when the page
    // size differs, and 12 points further right and down for every paste at
    // the place they came from (the first paste after a cut lands in place).
    static QList<AnmerkungPtr> holen(double zielBreite, double zielHoehe, int zielSeite, const QObject* ziel);
    static bool leer() { return _anmerkungen.isEmpty(); }

    // Moves a group of annotations from a page of one size onto a page of
    // another so that it keeps its distance to the nearer side edge and to
    // the nearer top or bottom edge; never scaled. Copies without replies.
    static QList<AnmerkungPtr> anpassen(const QList<AnmerkungPtr>& anmerkungen, double zielBreite, double zielHoehe,
                                        double quellBreite, double quellHoehe);

private:
    static inline QList<AnmerkungPtr> _anmerkungen;
    static inline double _quellBreite = 0;
    static inline double _quellHoehe = 0;
    // The source document model, only to recognise it again; a weak reference, so a
    // closed document (or a new one at the same address) never counts.
    static inline QPointer<const QObject> _quellDokument;
    static inline int _quellSeite = -1;
    static inline bool _ausgeschnitten = false;
    static inline int _einfuegungen = 0;
};

}  // namespace velmor

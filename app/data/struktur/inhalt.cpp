/*
 * Reads the outline of an open document into a flat, depth-first list of entries. When the file's
 * bytes are given, umriss::lesen tries them on a pool thread first, and the engine is asked only
 * if that gives no result; without bytes the engine is asked directly. The engine route runs as a
 * job of EngineArbeiter for the handle and walks the bookmark tree with a stack of its own. Both
 * routes end in a future of the same list type.
 */
#include "data/struktur/inhalt.h"

#include "data/struktur/umriss.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/zukunft_ablauf.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QSet>
#include <utility>
#include <vector>

namespace velmor::inhalt {

QFuture<QList<LesezeichenEintrag>> lesezeichenLaden(qint64 handle) {
    EngineArbeiter& arbeiter = EngineArbeiter::instanz();
    if (!arbeiter.istOffen(handle))
        return QtFuture::makeReadyFuture(QList<LesezeichenEintrag>{});
    return arbeiter.mitDokument(handle, [](FPDF_DOCUMENT d) { return _lesezeichenImHintergrund(d); });
}

namespace {

// The bytes are taken by value because the coroutine outlives the caller's statement: a reference
// could dangle after the first co_await.
zukunft::Ablauf<QList<LesezeichenEintrag>> eigenOderEngine(qint64 handle, QByteArray rohdaten, int seitenzahl) {
    QFuture<std::optional<QList<LesezeichenEintrag>>> eigen =
        QtConcurrent::run([rohdaten, seitenzahl] { return umriss::lesen(rohdaten, seitenzahl); });
    const std::optional<QList<LesezeichenEintrag>> gelesen = co_await zukunft::warten(eigen);
    if (gelesen)
        co_return *gelesen;
    QFuture<QList<LesezeichenEintrag>> engine = lesezeichenLaden(handle);
    co_return co_await zukunft::warten(engine);
}

}  // namespace

QFuture<QList<LesezeichenEintrag>> lesezeichenLaden(qint64 handle, const std::optional<QByteArray>& rohdaten,
                                                    int seitenzahl) {
    // The open check comes before the own reader, which works from the bytes alone and would still
    // give entries for a closed document.
    if (!rohdaten || !EngineArbeiter::instanz().istOffen(handle))
        return lesezeichenLaden(handle);
    return eigenOderEngine(handle, *rohdaten, seitenzahl);
}

QList<LesezeichenEintrag> _lesezeichenImHintergrund(FPDF_DOCUMENT dokument) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    QList<LesezeichenEintrag> eintraege;
    QSet<FPDF_BOOKMARK> gesehen;
    // The page of a node: its destination, else the one of its go-to action.
    const auto seiteVon = [&](FPDF_BOOKMARK knoten) -> std::optional<int> {
        FPDF_DEST ziel = pd.FPDFBookmark_GetDest(dokument, knoten);
        if (!ziel) {
            FPDF_ACTION aktion = pd.FPDFBookmark_GetAction(knoten);
            if (aktion && pd.FPDFAction_GetType(aktion) == PDFACTION_GOTO)
                ziel = pd.FPDFAction_GetDest(dokument, aktion);
        }
        if (!ziel)
            return std::nullopt;
        const int index = pd.FPDFDest_GetDestPageIndex(dokument, ziel);
        if (index < 0)
            return std::nullopt;
        // The engine counts pages from 0, entries from 1: index 4 becomes page 5.
        return index + 1;
    };
    // Depth first without recursion: the next node to visit at each depth.
    std::vector<FPDF_BOOKMARK> weg{pd.FPDFBookmark_GetFirstChild(dokument, nullptr)};
    while (!weg.empty()) {
        FPDF_BOOKMARK knoten = weg.back();
        // A null node ends its level, a node seen before ends a loop. Once maxKnoten nodes are
        // seen, every remaining level is popped in turn and the walk ends.
        if (!knoten || gesehen.contains(knoten) || gesehen.size() >= maxKnoten) {
            weg.pop_back();
            continue;
        }
        gesehen.insert(knoten);
        const int tiefe = static_cast<int>(weg.size()) - 1;
        const QString titel = engine_objekte::breitLesen([&](void* puffer, unsigned long laenge) {
                                  return pd.FPDFBookmark_GetTitle(knoten, puffer, laenge);
                              }).trimmed();
        if (!titel.isEmpty())
            if (const std::optional<int> seite = seiteVon(knoten))
                eintraege.append({tiefe, std::nullopt, *seite, titel});
        // The sibling replaces the node before the child is pushed on top, so the whole subtree
        // comes first and the walk then resumes at the sibling.
        weg.back() = pd.FPDFBookmark_GetNextSibling(dokument, knoten);
        if (tiefe + 1 < maxTiefe)
            weg.push_back(pd.FPDFBookmark_GetFirstChild(dokument, knoten));
    }
    return eintraege;
}

}  // namespace velmor::inhalt

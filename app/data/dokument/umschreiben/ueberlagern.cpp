// Overlay of another PDF's pages: which source page goes on which chosen
// page, and the rewrite of exactly those pages.
#include "data/dokument/umschreiben/umschreiben.h"

#include "data/dokument/umschreiben/neu_schreiben.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <QPointer>
#include <algorithm>

namespace velmor::umschreiben {

namespace {

// Draws pages of a second PDF onto chosen pages of the model. The selection becomes an ascending
// list of page indices, the second PDF is opened briefly for its page count, and each target is
// paired with a source page. Only paired pages go through the engine rewrite, and the number of
// pairs is the result.
zukunft::Ablauf<int> ueberlagernAblauf(PdfBearbeitung& m, QByteArray pdf, bool einpassen, QList<int> ziele,
                                       bool vorne, QString zuordnung) {
    const QPointer<PdfBearbeitung> selbst(&m);
    // The overlay is opened once to count its pages: bytes the engine
    // refuses end here, before anything is rewritten.
    EngineArbeiter& engine = EngineArbeiter::instanz();
    QFuture<EngineDokumentInfo> offenF = engine.dokumentOeffnen(pdf);
    const EngineDokumentInfo offen = co_await zukunft::warten(offenF);
    QFuture<void> zuF = engine.dokumentSchliessen(offen.handle);
    co_await zukunft::warten(zuF);
    // The model may have gone during the waits above; `m` must not be used before this check.
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));

    const QMap<int, int> paare = ueberlagerungsPaare(ziele, offen.seitenzahl, zuordnung);
    // No targets or a source without pages ends here, with no rewrite and so no undo step.
    if (paare.isEmpty())
        co_return 0;
    const umschreibung::Ueberlagern o{Ueberlagerung{einpassen, pdf, paare, vorne}};
    QFuture<QStringList> schreibenF = neu_schreiben::neuSchreiben(m, paare.keys(), {.umschreibungen = {o}});
    co_await zukunft::warten(schreibenF);
    co_return int(paare.size());
}

}  // namespace

// Pairs by position in `ziele`, not by page number: for targets 2, 5, 7 and two source pages,
// "gleiche" gives 2→0, 5→1 and leaves 7 out, "wiederholen" adds 7→0.
QMap<int, int> ueberlagerungsPaare(const QList<int>& ziele, int quellSeiten, const QString& zuordnung) {
    QMap<int, int> paare;
    if (quellSeiten <= 0)
        return paare;
    for (int i = 0; i < ziele.size(); ++i) {
        if (zuordnung == QLatin1String("gleiche")) {
            if (i < quellSeiten)
                paare.insert(ziele[i], i);
        } else if (zuordnung == QLatin1String("wiederholen")) {
            paare.insert(ziele[i], i % quellSeiten);
        } else {
            paare.insert(ziele[i], 0);
        }
    }
    return paare;
}

QFuture<int> ueberlagern(PdfBearbeitung& m, QByteArray pdf, bool einpassen, std::optional<QSet<int>> seiten,
                         bool vorne, QString zuordnung) {
    QList<int> ziele;
    // An empty set selects no page, whereas no set at all selects every page.
    if (seiten) {
        for (int i : std::as_const(*seiten))
            if (i >= 0 && i < m.seitenzahl())
                ziele.append(i);
        // A QSet has no fixed order, and the position decides the source page.
        std::sort(ziele.begin(), ziele.end());
    } else {
        for (int i = 0; i < m.seitenzahl(); ++i)
            ziele.append(i);
    }
    return ueberlagernAblauf(m, std::move(pdf), einpassen, std::move(ziele), vorne, std::move(zuordnung));
}

}  // namespace velmor::umschreiben

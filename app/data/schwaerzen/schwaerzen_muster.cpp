#include "data/schwaerzen/schwaerzen_muster.h"

#include "data/anmerkungen/text_einrasten.h"
#include "data/fehler.h"
#include "plattform/ansicht_engine.h"
#include "plattform/engine_arbeiter.h"

#include <algorithm>

namespace velmor::schwaerzen_muster {

QList<PdfRechteck> bereichRechtecke(const QString& text, const QList<PdfRechteck>& boxen, const TextSpanne& bereich) {
    QList<PdfRechteck> gesammelt;
    const int ende = std::min<int>(bereich.ende, int(boxen.size()));
    for (int i = std::max(0, bereich.start); i < ende; ++i) {
        if (i < text.size() && text[i].isSpace())
            continue;
        const PdfRechteck& b = boxen[i];
        const PdfRechteck r{std::min(b.links, b.rechts), std::min(b.unten, b.oben), std::max(b.links, b.rechts),
                            std::max(b.unten, b.oben)};
        if (r.rechts - r.links > 0 && r.oben - r.unten > 0)
            gesammelt.append(r);
    }
    return text_einrasten::zeilenZusammenfassen(gesammelt);
}

QFuture<QList<std::pair<QString, QList<PdfRechteck>>>> seitenTexteLesen(const QList<MusterSeite>& seiten) {
    return EngineArbeiter::instanz().ausfuehren([seiten] {
        QList<std::pair<QString, QList<PdfRechteck>>> aus;
        for (const MusterSeite& s : seiten) {
            SeitenZeichen z;
            try {
                z = ansicht_engine::seitenText(EngineArbeiter::dokument(s.handle), s.index);
            } catch (const ZustandsFehler&) {
            }
            aus.append({z.text, z.zeichenBoxen});
        }
        return aus;
    });
}

}  // namespace velmor::schwaerzen_muster

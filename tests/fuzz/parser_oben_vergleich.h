#pragma once
// PdfParser::wertOben against wert() on the same text: the same end or the
// same failure, the same keys, the nested values null and the others equal.
// Shared by the parser's test and its fuzzer.
#include "kern/fehler.h"
#include "data/pdf/pdf_objekte.h"

#include <QString>
#include <optional>

namespace velmor::parser_vergleich {

// Empty when the two reads agree, else what differs.
inline QString obenWieGanz(const QByteArray& text) {
    PdfParser ganz(text), oben(text);
    std::optional<PdfWert> g, o;
    QString fehlerGanz, fehlerOben;
    try {
        g = ganz.wert();
    } catch (const FormatFehler& f) {
        fehlerGanz = f.meldung();
    }
    try {
        o = oben.wertOben();
    } catch (const FormatFehler& f) {
        fehlerOben = f.meldung();
    }
    if (fehlerGanz != fehlerOben)
        return QStringLiteral("Fehler: ganz „%1“, oben „%2“").arg(fehlerGanz, fehlerOben);
    if (oben.tiefe() != 0)
        return QStringLiteral("Tiefe bleibt %1").arg(oben.tiefe());
    if (!g)
        return {};
    if (ganz.pos() != oben.pos())
        return QStringLiteral("Ende: ganz %1, oben %2").arg(ganz.pos()).arg(oben.pos());
    const std::shared_ptr<const PdfDict> dg = g->dict(), dobe = o->dict();
    if (!dg)
        return *g == *o ? QString() : QStringLiteral("kein Dictionary, aber anders gelesen");
    if (!dobe || dobe->size() != dg->size())
        return QStringLiteral("andere Schlüssel");
    for (const PdfDict::Eintrag& e : *dg) {
        const PdfWert* w = dobe->wert(e.first);
        const bool verschachtelt = e.second.art() == PdfWert::Art::liste || e.second.art() == PdfWert::Art::dict;
        if (!w || *w != (verschachtelt ? PdfWert() : e.second))
            return QStringLiteral("Wert von %1").arg(QString::fromLatin1(e.first));
    }
    return {};
}

}  // namespace velmor::parser_vergleich

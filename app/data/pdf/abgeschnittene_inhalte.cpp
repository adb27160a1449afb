#include "data/pdf/abgeschnittene_inhalte.h"

#include "data/pdf/inhalt_strom.h"
#include "data/pdf/pdf_objekte.h"
#include "kern/fehler.h"

#include <QSet>

namespace velmor::abgeschnittene_inhalte {

namespace {

// Operators that put something on the page.
bool zeichnet(const QByteArray& op) {
    static const QSet<QByteArray> ops{"Tj", "TJ", "'",  "\"", "Do", "sh", "BI", "f",
                                      "F",  "f*", "B",  "B*", "b",  "b*", "S",  "s"};
    return ops.contains(op);
}

bool zeichnetEtwas(const QByteArray& inhalt) {
    InhaltsLeser leser(inhalt);
    InhaltsAnweisung a;
    try {
        while (leser.naechste(a))
            if (zeichnet(a.op))
                return true;
    } catch (const FormatFehler&) {
        // What was read before the damage is all there is to judge.
    }
    return false;
}

// Whether "endobj" stands between a "stream" keyword and the next
// "endstream": one pass over the bytes, so that a sound file, the usual
// case, is never parsed a second time at its open.
bool endobjInEinemStrom(const QByteArray& datei) {
    qsizetype pos = 0;
    while (pos < datei.size()) {
        const qsizetype anfang = datei.indexOf("stream", pos);
        if (anfang < 0)
            return false;
        if (anfang >= 3 && QByteArrayView(datei).sliced(anfang - 3, 3) == "end") {
            pos = anfang + 6;
            continue;
        }
        qsizetype ende = datei.indexOf("endstream", anfang + 6);
        if (ende < 0)
            ende = datei.size();
        const qsizetype endobj = datei.indexOf("endobj", anfang + 6);
        if (endobj >= 0 && endobj < ende)
            return true;
        pos = ende + 9;
    }
    return false;
}

}  // namespace

QList<int> verdaechtigeSeiten(const QByteArray& datei) {
    // Without the text in a stream no page can be cut by it.
    if (!endobjInEinemStrom(datei))
        return {};
    const PdfObjekte objekte = PdfObjekte::text(datei);
    const QList<qint64> seiten = objekte.seitenNummern();
    QList<int> verdaechtig;
    for (int i = 0; i < seiten.size(); ++i) {
        const std::optional<PdfWert> seite = objekte.objekt(seiten[i]);
        const std::shared_ptr<const PdfDict> dict = seite ? seite->dict() : nullptr;
        const PdfWert* inhalte = dict ? dict->wert("/Contents") : nullptr;
        if (!inhalte)
            continue;
        QList<PdfWert> teile;
        if (const std::shared_ptr<const PdfListe> liste = objekte.array(*inhalte))
            teile = *liste;
        else
            teile << *inhalte;
        QList<qint64> stroeme;
        bool endobjImStrom = false;
        for (const PdfWert& teil : teile) {
            const std::optional<PdfVerweis> v = teil.verweis();
            if (!v || !objekte.istStrom(v->nummer))
                continue;
            stroeme << v->nummer;
            const std::optional<std::pair<qsizetype, qsizetype>> bereich = objekte.stromBereich(v->nummer);
            if (bereich &&
                QByteArrayView(objekte.text()).sliced(bereich->first, bereich->second - bereich->first).contains("endobj"))
                endobjImStrom = true;
        }
        // Only a doubted page has its content decoded: the check runs at
        // every open and must not cost a decoding of every page.
        if (!endobjImStrom)
            continue;
        QByteArray ganz;
        for (const qint64 n : std::as_const(stroeme))
            if (const std::optional<QByteArray> daten = objekte.stromDaten(n))
                ganz += *daten + '\n';
        if (zeichnetEtwas(ganz))
            verdaechtig << i;
    }
    return verdaechtig;
}

}  // namespace velmor::abgeschnittene_inhalte

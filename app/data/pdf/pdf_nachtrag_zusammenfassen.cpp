// The updates of one save as one update: a save runs the engine and several
// own passes, each appending what it changed; the file gets a single
// revision holding only the objects that differ from the file it was made
// for.
#include "data/pdf/pdf_nachtrag.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include <cmath>

namespace velmor {

using namespace pdf_objekte::zeichen;

namespace {

// An object's text (after "obj", up to "endobj") as its value and, for a
// stream, its data; no value when it does not read whole.
struct Zerlegt {
    std::optional<PdfWert> wert;
    bool strom = false;
    QByteArrayView daten;
};

Zerlegt zerlegen(const QByteArray& text) {
    Zerlegt z;
    try {
        PdfParser parser(text);
        PdfWert wert = parser.wert();
        qsizetype i = parser.pos();
        while (i < text.size() && istPdfLeer(text[i]))
            ++i;
        if (QByteArrayView(text).sliced(i).startsWith("stream")) {
            i += 6;
            if (QByteArrayView(text).sliced(i).startsWith("\r\n"))
                i += 2;
            else if (i < text.size() && (text[i] == '\n' || text[i] == '\r'))
                ++i;
            qsizetype ende = text.lastIndexOf("endstream");
            if (ende < i)
                return z;
            if (ende > i && text[ende - 1] == '\n')
                --ende;
            if (ende > i && text[ende - 1] == '\r')
                --ende;
            z.strom = true;
            z.daten = QByteArrayView(text).sliced(i, ende - i);
        } else if (i != text.size()) {
            return z;
        }
        z.wert = std::move(wert);
    } catch (const Fehler&) {
    }
    return z;
}

// Values compared as a reader sees them: a dictionary's keys in any order,
// an integer equal to the real of the same value.
bool gleicheWerte(const PdfWert& a, const PdfWert& b, int tiefe = 0) {
    if (tiefe > 64)
        return false;
    const auto x = a.dict(), y = b.dict();
    if (x || y) {
        if (!x || !y || x->size() != y->size())
            return false;
        for (const auto& [schluessel, wert] : *x) {
            const PdfWert* anderer = y->wert(schluessel);
            if (!anderer || !gleicheWerte(wert, *anderer, tiefe + 1))
                return false;
        }
        return true;
    }
    const auto l = a.liste(), m = b.liste();
    if (l || m) {
        if (!l || !m || l->size() != m->size())
            return false;
        for (qsizetype i = 0; i < l->size(); ++i)
            if (!gleicheWerte((*l)[i], (*m)[i], tiefe + 1))
                return false;
        return true;
    }
    // The engine holds reals as floats and writes them back that way
    // (73.413 as 73.413002): a real is the same when it makes the same
    // float. Integers are compared exactly, lengths and numbers beyond a
    // float's precision included.
    const std::optional<double> p = a.zahl(), q = b.zahl();
    if (p && q)
        return *p == *q || ((std::trunc(*p) != *p || std::trunc(*q) != *q) && float(*p) == float(*q));
    return a == b;
}

bool gleich(const QByteArray& a, const QByteArray& b) {
    if (a == b)
        return true;
    const Zerlegt x = zerlegen(a), y = zerlegen(b);
    return x.wert && y.wert && x.strom == y.strom && gleicheWerte(*x.wert, *y.wert) && x.daten == y.daten;
}

bool istStrom(const QByteArray& text) { return zerlegen(text).strom; }

}  // namespace

QByteArray pdf_nachtrag::nachtraegeZusammenfassen(QByteArray datei, const std::shared_ptr<const PdfRoh>& basis,
                                                   const AltesBewahren& bewahren, bool endgueltig) {
    if (!basis)
        return datei;
    const qsizetype ende = basis->daten().size();
    if (datei.size() <= ende)
        return datei;
    std::optional<PdfRoh> roh;
    try {
        roh.emplace(datei, basis);
    } catch (const Fehler&) {
        return datei;
    }
    if (!roh->aufBasis())
        return datei;
    // Objects an update put into an object stream have no classic entry to
    // be written from.
    for (const qint64 n : roh->imStrom())
        if (!basis->imStrom().contains(n))
            return datei;
    const std::optional<qint64> wurzel = PdfRoh::verweis(roh->trailer(), "/Root");
    if (!wurzel || wurzel != PdfRoh::verweis(basis->trailer(), "/Root"))
        return datei;
    std::optional<QByteArray> info;
    const std::optional<qint64> infoNeu = PdfRoh::verweis(roh->trailer(), "/Info");
    if (infoNeu != PdfRoh::verweis(basis->trailer(), "/Info")) {
        if (!infoNeu)
            return datei;
        info = QByteArray::number(*infoNeu) + ' ' + QByteArray::number(roh->generation(*infoNeu)) + " R";
    }

    QMap<qint64, QByteArray> objekte;
    try {
        for (auto it = roh->versaetze().cbegin(); it != roh->versaetze().cend(); ++it) {
            if (it.value() < ende)
                continue;
            const qint64 nummer = it.key();
            // A number used anew at another generation is another object.
            if (basis->versaetze().contains(nummer) && roh->generation(nummer) != basis->generation(nummer))
                return datei;
            std::optional<QByteArray> text = roh->objektRoh(nummer);
            if (!text)
                return datei;
            std::optional<QByteArray> vorher;
            try {
                vorher = basis->objektRoh(nummer);
            } catch (const Fehler&) {
            }
            if (vorher && (gleich(*text, *vorher) || (bewahren && bewahren(nummer, istStrom(*text)))))
                continue;
            objekte.insert(nummer, std::move(*text));
        }
    } catch (const Fehler&) {
        return datei;
    }
    // The reader shares the bytes: gone, they are cut in place rather than
    // copied whole.
    roh.reset();
    datei.truncate(ende);
    if (objekte.isEmpty() && !info)
        return datei;
    basis->nachtrag(objekte, info, endgueltig && basis->querverweisStrom()).anhaengenAn(datei);
    return datei;
}

}  // namespace velmor

// The updates of one save as one update: a save runs the engine and several
// own passes, each appending what it changed; the file gets a single
// revision holding only the objects that differ from the file it was made
// for.
#include "data/pdf/pdf_nachtrag.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"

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

bool gleich(const QByteArray& a, const QByteArray& b) {
    if (a == b)
        return true;
    const Zerlegt x = zerlegen(a), y = zerlegen(b);
    return x.wert && y.wert && x.strom == y.strom && pdf_objekte::gleicherWert(*x.wert, *y.wert) && x.daten == y.daten;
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

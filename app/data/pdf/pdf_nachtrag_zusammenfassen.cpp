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

// The most data of one stream decoded to compare it with its old version.
constexpr qint64 maxVergleich = 67'108'864;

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
        // Comments after the value are white space ("% filler" before
        // "endobj" in hand-written files).
        qsizetype i = leerUndKommentareEnde(text, parser.pos());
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

// The keys of a stream's dictionary that say only how its data is encoded.
bool kodierung(QByteArrayView schluessel) {
    return schluessel == "/Length" || schluessel == "/Filter" || schluessel == "/DecodeParms" || schluessel == "/DL";
}

// The dictionary without the keys of its encoding.
PdfWert ohneKodierung(const PdfDict& dict) {
    PdfDict rest;
    for (const auto& [schluessel, wert] : dict)
        if (!kodierung(schluessel))
            rest.setzen(schluessel, wert);
    return PdfWert(std::move(rest));
}

// The stream's data as a reader decodes it, read only up to `max` bytes:
// as it stands without a filter, inflated for a single /FlateDecode without
// parameters; none for any other encoding, corrupt data, or more than `max`.
std::optional<QByteArray> dekodiert(const PdfDict& dict, QByteArrayView daten, qint64 max) {
    if (dict.enthaelt("/DecodeParms"))
        return std::nullopt;
    const PdfWert* filter = dict.wert("/Filter");
    if (!filter) {
        if (daten.size() > max)
            return std::nullopt;
        return daten.toByteArray();
    }
    const PdfNameWert* name = filter->name();
    if (const auto liste = filter->liste(); liste && liste->size() == 1)
        name = (*liste)[0].name();
    if (!name || name->name != "/FlateDecode")
        return std::nullopt;
    try {
        return pdf_objekte::entpacken(daten, max);
    } catch (const Fehler&) {
        return std::nullopt;
    }
}

// Two streams a reader cannot tell apart: the same dictionary but for how
// the data is encoded, and the same data once decoded. The engine writes a
// stream it loaded with a filter of its own (an unfiltered one compressed):
// the old object says the same and stays as it was. Each side is decoded to
// at most the size of the other's raw data inflated so far, so that equal
// data never costs more than the larger of the two.
bool gleicheStroeme(const PdfDict& x, QByteArrayView xDaten, const PdfDict& y, QByteArrayView yDaten) {
    if (!pdf_objekte::gleicherWert(ohneKodierung(x), ohneKodierung(y)))
        return false;
    // Plain data first: its size bounds what the other may inflate to.
    const bool xRoh = !x.enthaelt("/Filter");
    const PdfDict& erst = xRoh ? x : y;
    const PdfDict& dann = xRoh ? y : x;
    const QByteArrayView erstDaten = xRoh ? xDaten : yDaten;
    const QByteArrayView dannDaten = xRoh ? yDaten : xDaten;
    const std::optional<QByteArray> a = dekodiert(erst, erstDaten, maxVergleich);
    if (!a)
        return false;
    const std::optional<QByteArray> b = dekodiert(dann, dannDaten, a->size());
    return b && *a == *b;
}

bool gleich(const QByteArray& a, const QByteArray& b) {
    if (a == b)
        return true;
    const Zerlegt x = zerlegen(a), y = zerlegen(b);
    if (!x.wert || !y.wert || x.strom != y.strom)
        return false;
    if (!x.strom || x.daten == y.daten)
        return pdf_objekte::gleicherWert(*x.wert, *y.wert);
    const auto xDict = x.wert->dict(), yDict = y.wert->dict();
    return xDict && yDict && gleicheStroeme(*xDict, x.daten, *yDict, y.daten);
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

    // The final update leaves out what the new version no longer reaches:
    // an object of the file the engine replaced, yet wrote again with a
    // change of its own (its old text stays as signed), and the new objects
    // nothing refers to, such as the appearances the engine's form filling
    // made and replaced again while a value was typed in.
    std::optional<QSet<qint64>> erreicht;
    if (endgueltig) {
        try {
            erreicht = erreichbareObjekte(*roh);
        } catch (const Fehler&) {
        }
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
            if (erreicht && !erreicht->contains(nummer))
                continue;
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

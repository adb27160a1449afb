/*
 * Turns KanalWert trees, method calls and results into bytes and back. Schreiber appends a type
 * byte followed by the content; Leser walks the same layout with a position and throws through
 * kaputt at the first thing that does not fit. Their two wert methods mirror each other, so a
 * change to one needs the same change in the other. Padding counts from the start of the message,
 * so whatever is written before a double, a reply's marker byte included, shifts it. The KanalWert
 * lookups read fields out of a decoded map and answer a missing or mistyped one with a default or
 * null.
 */
#include "plattform/kanal_codec.h"

#include "kern/fehler.h"
#include "plattform/grosse_puffer.h"

#include <QtEndian>
#include <cstring>

namespace velmor {

// A linear search in stored order: the first of several equal keys wins, and keys that are not
// text are passed over. The pointer leads into this map and lasts only as long as the map is left
// unchanged.
const KanalWert* KanalWert::feld(const QString& schluessel) const {
    const Karte* k = als<Karte>();
    if (!k)
        return nullptr;
    for (const auto& [schl, wert] : *k)
        if (const QString* s = schl.als<QString>(); s && *s == schluessel)
            return &wert;
    return nullptr;
}

// A missing field, one of another type and an empty text all come back as an empty string; feld
// tells them apart.
QString KanalWert::text(const QString& schluessel) const {
    const KanalWert* w = feld(schluessel);
    const QString* s = w ? w->als<QString>() : nullptr;
    return s ? *s : QString();
}

qint32 KanalWert::ganzzahl(const QString& schluessel, qint32 vorgabe) const {
    const KanalWert* w = feld(schluessel);
    if (!w)
        return vorgabe;
    if (const qint32* i = w->als<qint32>())
        return *i;
    // A 64-bit value is not refused but keeps its low 32 bits, reread as signed: 4294967295
    // (0xFFFFFFFF) gives -1, and 4294967301 gives 5.
    if (const qint64* i = w->als<qint64>())
        return static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(*i) & 0xFFFFFFFFu));
    return vorgabe;
}

QByteArray KanalWert::bytes(const QString& schluessel) const {
    const KanalWert* w = feld(schluessel);
    const QByteArray* b = w ? w->als<QByteArray>() : nullptr;
    return b ? *b : QByteArray();
}

bool KanalWert::wahrheit(const QString& schluessel) const {
    const KanalWert* w = feld(schluessel);
    const bool* b = w ? w->als<bool>() : nullptr;
    return b && *b;
}

const KanalWert::Karte* KanalWert::karte(const QString& schluessel) const {
    const KanalWert* w = feld(schluessel);
    return w ? w->als<Karte>() : nullptr;
}

const KanalWert::Liste* KanalWert::liste(const QString& schluessel) const {
    const KanalWert* w = feld(schluessel);
    return w ? w->als<Liste>() : nullptr;
}

namespace kanal_codec {

namespace {

// These numbers are the type bytes in the message, so changing one breaks the exchange with the
// other side. Leser refuses the ones left out, such as 5 or 9.
enum Typ : quint8 {
    tNull = 0,
    tWahr = 1,
    tFalsch = 2,
    tGanz32 = 3,
    tGanz64 = 4,
    tZahl = 6,
    tText = 7,
    tBytes = 8,
    tListe = 12,
    tKarte = 13,
};

// First byte of a reply. The third outcome, not implemented, has no marker: it is the empty
// message.
constexpr quint8 erfolgMarke = 0;
constexpr quint8 fehlerMarke = 1;

class Schreiber {
public:
    QByteArray bytes;

    // At least the bytes `w` takes (a double's alignment counted at its
    // most), so that a message is written into one allocation: sheets of
    // tens of megabytes would otherwise be moved again as the array grows.
    static qsizetype umfang(const KanalWert& w) {
        constexpr qsizetype kopf = 1 + 5;  // type and the longest size
        switch (w.art()) {
        case KanalWert::Art::null:
        case KanalWert::Art::wahrheit:
            return 1;
        case KanalWert::Art::ganz32:
            return 1 + 4;
        case KanalWert::Art::ganz64:
            return 1 + 8;
        case KanalWert::Art::zahl:
            return 1 + 7 + 8;
        case KanalWert::Art::text:
            // One UTF-16 unit takes at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its
            // two units, so the bound holds without converting the text here.
            return kopf + w.als<QString>()->size() * 3;
        case KanalWert::Art::bytes:
            return kopf + w.als<QByteArray>()->size();
        case KanalWert::Art::liste: {
            qsizetype n = kopf;
            for (const KanalWert& e : *w.als<KanalWert::Liste>())
                n += umfang(e);
            return n;
        }
        case KanalWert::Art::karte: {
            qsizetype n = kopf;
            for (const auto& [schluessel, inhalt] : *w.als<KanalWert::Karte>())
                n += umfang(schluessel) + umfang(inhalt);
            return n;
        }
        }
        return 0;
    }

    void byte(quint8 b) { bytes.append(static_cast<char>(b)); }
    template <typename T>
    void zahl(T wert) {
        char puffer[sizeof(T)];
        qToLittleEndian(wert, puffer);
        bytes.append(puffer, sizeof(T));
    }
    // Below 254 the size is its own byte; 254 and 255 announce a 16-bit or 32-bit size. So 300
    // (0x012C) is written as 254, 44, 1, and 254 itself needs three bytes: 254, 254, 0.
    void groesse(qsizetype n) {
        if (n < 254) {
            byte(static_cast<quint8>(n));
        } else if (n <= 0xFFFF) {
            byte(254);
            zahl(static_cast<quint16>(n));
        } else {
            byte(255);
            zahl(static_cast<quint32>(n));
        }
    }
    // Pads with zeros up to a multiple of `auf`, measured from the start of `bytes`. A successful
    // reply holding a double has its marker at 0 and the type at 1, so six zeros fill 2 to 7 and
    // the number starts at 8.
    void ausrichten(int auf) {
        while (bytes.size() % auf != 0)
            byte(0);
    }
    void wert(const KanalWert& w) {
        switch (w.art()) {
        case KanalWert::Art::null:
            byte(tNull);
            break;
        case KanalWert::Art::wahrheit:
            byte(*w.als<bool>() ? tWahr : tFalsch);
            break;
        case KanalWert::Art::ganz32:
            byte(tGanz32);
            zahl(*w.als<qint32>());
            break;
        case KanalWert::Art::ganz64:
            byte(tGanz64);
            zahl(*w.als<qint64>());
            break;
        case KanalWert::Art::zahl: {
            byte(tZahl);
            ausrichten(8);
            quint64 roh;
            const double d = *w.als<double>();
            // The bits are copied into an integer so that zahl can write them in little-endian
            // order on any machine.
            std::memcpy(&roh, &d, sizeof roh);
            zahl(roh);
            break;
        }
        case KanalWert::Art::text: {
            // Converted first because the size counts UTF-8 bytes, not QString units: "ü" is one
            // unit but is announced as 2.
            const QByteArray utf8 = w.als<QString>()->toUtf8();
            byte(tText);
            groesse(utf8.size());
            bytes.append(utf8);
            break;
        }
        case KanalWert::Art::bytes: {
            const QByteArray& b = *w.als<QByteArray>();
            byte(tBytes);
            groesse(b.size());
            bytes.append(b);
            break;
        }
        case KanalWert::Art::liste: {
            const auto& l = *w.als<KanalWert::Liste>();
            byte(tListe);
            groesse(static_cast<qsizetype>(l.size()));
            for (const KanalWert& e : l)
                wert(e);
            break;
        }
        case KanalWert::Art::karte: {
            const auto& k = *w.als<KanalWert::Karte>();
            byte(tKarte);
            groesse(static_cast<qsizetype>(k.size()));
            for (const auto& [schluessel, inhalt] : k) {
                wert(schluessel);
                wert(inhalt);
            }
            break;
        }
        }
    }
};

// `meldung`: the whole message, so that it has its row in the tables.
[[noreturn]] void kaputt(const char* meldung) { throw FormatFehler(QString::fromUtf8(meldung)); }

// Keeps a reference to the message, so the array must outlive the reader; the values it returns
// are copies.
class Leser {
public:
    explicit Leser(const QByteArray& b) : _b(b) {}

    qsizetype rest() const { return _b.size() - _pos; }
    bool amEnde() const { return _pos == _b.size(); }

    quint8 byte() {
        if (rest() < 1)
            kaputt("Kanalnachricht fehlerhaft: unerwartetes Ende");
        return static_cast<quint8>(_b[_pos++]);
    }
    template <typename T>
    T zahl() {
        if (rest() < static_cast<qsizetype>(sizeof(T)))
            kaputt("Kanalnachricht fehlerhaft: unerwartetes Ende");
        const T w = qFromLittleEndian<T>(_b.constData() + _pos);
        _pos += sizeof(T);
        return w;
    }
    // A size, checked against the bytes that are left: each of the `n`
    // items needs at least `jeEintrag` bytes, so nothing larger than the
    // message is ever reserved.
    qsizetype groesse(qsizetype jeEintrag) {
        const quint8 b = byte();
        qsizetype n = b;
        if (b == 254)
            n = zahl<quint16>();
        else if (b == 255)
            n = zahl<quint32>();
        // With 5 bytes left, a map, at 2 bytes per entry, may claim 2 entries but not 3, since 5 /
        // 2 is 2.
        if (n > rest() / jeEintrag)
            kaputt("Kanalnachricht fehlerhaft: Größe über das Ende hinaus");
        return n;
    }
    // Makes no check of its own: `n` must come from groesse(1), which has already bounded it by
    // the bytes left.
    QByteArray stueck(qsizetype n) {
        QByteArray s = grosse_puffer::feld(n);
        std::memcpy(s.data(), _b.constData() + _pos, size_t(n));
        _pos += n;
        return s;
    }
    void ausrichten(int auf) {
        // The outer modulo turns a full step into none: at position 2 the gap is 6, at position 8
        // it is (8 - 0) % 8 = 0. The skipped bytes are not looked at.
        const qsizetype luecke = (auf - _pos % auf) % auf;
        if (rest() < luecke)
            kaputt("Kanalnachricht fehlerhaft: unerwartetes Ende");
        _pos += luecke;
    }

    // `tiefe` counts the lists and maps around this value. A container at maxTiefe is refused
    // while a plain value there is still read, which bounds the recursion however deeply a message
    // nests.
    KanalWert wert(int tiefe = 0) {
        const quint8 typ = byte();
        switch (typ) {
        case tNull:
            return {};
        case tWahr:
            return true;
        case tFalsch:
            return false;
        case tGanz32:
            return zahl<qint32>();
        case tGanz64:
            return zahl<qint64>();
        case tZahl: {
            ausrichten(8);
            const quint64 roh = zahl<quint64>();
            double d;
            std::memcpy(&d, &roh, sizeof d);
            return d;
        }
        case tText:
            return QString::fromUtf8(stueck(groesse(1)));
        case tBytes:
            return stueck(groesse(1));
        case tListe: {
            if (tiefe >= maxTiefe)
                kaputt("Kanalnachricht fehlerhaft: zu tief verschachtelt");
            const qsizetype n = groesse(1);
            KanalWert::Liste l;
            l.reserve(static_cast<size_t>(n));
            for (qsizetype i = 0; i < n; ++i)
                l.push_back(wert(tiefe + 1));
            return l;
        }
        case tKarte: {
            if (tiefe >= maxTiefe)
                kaputt("Kanalnachricht fehlerhaft: zu tief verschachtelt");
            const qsizetype n = groesse(2);
            KanalWert::Karte k;
            k.reserve(static_cast<size_t>(n));
            for (qsizetype i = 0; i < n; ++i) {
                // Two statements fix the order: as arguments of one call, key and content could be
                // read in either order.
                KanalWert schluessel = wert(tiefe + 1);
                KanalWert inhalt = wert(tiefe + 1);
                k.emplace_back(std::move(schluessel), std::move(inhalt));
            }
            return k;
        }
        default:
            kaputt("Kanalnachricht fehlerhaft: unbekannter Typ");
        }
    }

    void ende() {
        if (!amEnde())
            kaputt("Kanalnachricht fehlerhaft: Bytes nach dem Ende");
    }

private:
    const QByteArray& _b;
    qsizetype _pos = 0;
};

}  // namespace

QByteArray kodieren(const KanalWert& wert) {
    Schreiber s;
    grosse_puffer::platzSchaffen(s.bytes, Schreiber::umfang(wert));
    s.wert(wert);
    return s.bytes;
}

KanalWert dekodieren(const QByteArray& bytes) {
    Leser l(bytes);
    KanalWert w = l.wert();
    l.ende();
    return w;
}

QByteArray aufrufKodieren(const MethodenAufruf& aufruf) {
    Schreiber s;
    grosse_puffer::platzSchaffen(s.bytes, Schreiber::umfang(aufruf.methode) + Schreiber::umfang(aufruf.argument));
    s.wert(aufruf.methode);
    s.wert(aufruf.argument);
    return s.bytes;
}

MethodenAufruf aufrufDekodieren(const QByteArray& bytes) {
    Leser l(bytes);
    const KanalWert methode = l.wert();
    const QString* name = methode.als<QString>();
    if (!name)
        kaputt("Kanalnachricht fehlerhaft: Methodenname ist kein Text");
    MethodenAufruf aufruf{*name, l.wert()};
    l.ende();
    return aufruf;
}

QByteArray ergebnisKodieren(const KanalErgebnis& ergebnis) {
    Schreiber s;
    if (ergebnis.istErfolg())
        grosse_puffer::platzSchaffen(s.bytes, 1 + Schreiber::umfang(ergebnis.wert()));
    // A result that is neither success nor error writes nothing, and ergebnisDekodieren reads
    // those empty bytes as not implemented.
    if (ergebnis.istErfolg()) {
        s.byte(erfolgMarke);
        s.wert(ergebnis.wert());
    } else if (ergebnis.istFehler()) {
        const KanalFehler& f = ergebnis.fehlerWert();
        s.byte(fehlerMarke);
        s.wert(f.code);
        s.wert(f.meldung);
        s.wert(f.details);
    }
    return s.bytes;
}

KanalErgebnis ergebnisDekodieren(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return KanalErgebnis::nichtImplementiert();
    Leser l(bytes);
    const quint8 marke = l.byte();
    if (marke == erfolgMarke) {
        KanalWert w = l.wert();
        l.ende();
        return KanalErgebnis::erfolg(std::move(w));
    }
    if (marke != fehlerMarke)
        kaputt("Kanalnachricht fehlerhaft: unbekannte Antwort");
    const KanalWert code = l.wert();
    const KanalWert meldung = l.wert();
    KanalWert details = l.wert();
    // Some senders add a stack trace as a fourth value.
    if (!l.amEnde()) {
        // The trace is read to move past it, checked to be text or null, and then dropped.
        const KanalWert spur = l.wert();
        if (!spur.istNull() && !spur.als<QString>())
            kaputt("Kanalnachricht fehlerhaft: Fehlerantwort fehlerhaft");
    }
    l.ende();
    const QString* c = code.als<QString>();
    const QString* m = meldung.als<QString>();
    // The code must be text, while the message may be null and then becomes an empty string.
    if (!c || (!m && !meldung.istNull()))
        kaputt("Kanalnachricht fehlerhaft: Fehlerantwort fehlerhaft");
    return KanalErgebnis::fehler({*c, m ? *m : QString(), std::move(details)});
}

}  // namespace kanal_codec
}  // namespace velmor

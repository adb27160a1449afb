/*
 * Cuts a TrueType file down to what a text needs and reads glyph numbers and metrics from one. The
 * public functions first parse the table directory into tag, offset and length, then read fields
 * at fixed places through a bounds-checked reader, so a damaged file gives an empty result or 0
 * instead of a read past the end. The subset is built in a fixed order: map characters to glyphs,
 * close the set over composite parts, rewrite outlines, offsets and character map, then lay out
 * the tables and compute checksums last. Nothing is kept between calls, so each call parses the
 * directory again.
 */
#include "data/seitentext/schrift_teilmenge.h"

#include <QMap>
#include <QSet>
#include <algorithm>
#include <optional>

namespace velmor::schrift_teilmenge {

namespace {

// Big-endian reading that fails (none) past the end instead of reading it.
struct Leser {
    // A reference, not a copy: the bytes must outlive the reader.
    const QByteArray& d;

    std::optional<quint32> lesen(qsizetype stelle, int bytes) const {
        // Compares against the size minus the width, so a huge offset cannot overflow a sum; with
        // fewer bytes than the width the right side is negative and each offset fails.
        if (stelle < 0 || bytes <= 0 || stelle > d.size() - bytes)
            return std::nullopt;
        quint32 wert = 0;
        for (int i = 0; i < bytes; ++i)
            wert = (wert << 8) | quint8(d.at(stelle + i));
        return wert;
    }
    std::optional<quint32> u16(qsizetype stelle) const { return lesen(stelle, 2); }
    std::optional<quint32> u32(qsizetype stelle) const { return lesen(stelle, 4); }
};

// Writes the low 16 bits and drops the rest.
void schreiben16(QByteArray& d, quint32 wert) {
    d.append(char((wert >> 8) & 0xFF));
    d.append(char(wert & 0xFF));
}
void schreiben32(QByteArray& d, quint32 wert) {
    schreiben16(d, wert >> 16);
    schreiben16(d, wert & 0xFFFF);
}
// Overwrites in place without a bounds check of its own: the four bytes must already exist.
void setzen32(QByteArray& d, qsizetype stelle, quint32 wert) {
    for (int i = 0; i < 4; ++i)
        d[stelle + i] = char((wert >> (24 - 8 * i)) & 0xFF);
}

// Sum of big-endian 32-bit words modulo 2^32, with missing bytes at the end taken as zero. The
// bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304.
quint32 pruefsumme(const QByteArray& d) {
    quint32 summe = 0;
    for (qsizetype i = 0; i < d.size(); i += 4) {
        quint32 wort = 0;
        for (int k = 0; k < 4; ++k)
            wort = (wort << 8) | (i + k < d.size() ? quint8(d.at(i + k)) : 0u);
        summe += wort;
    }
    return summe;
}

// The tables of the file by tag: (offset, length), each within the file.
std::optional<QMap<QByteArray, std::pair<qsizetype, qsizetype>>> tabellen(const QByteArray& datei) {
    const Leser l{datei};
    const auto version = l.u32(0);
    const auto anzahl = l.u16(4);
    // Glyph outlines in 'glyf' only; a collection or CFF outlines are not
    // taken apart here.
    if (!version || !anzahl || (*version != 0x00010000 && *version != 0x74727565))
        return std::nullopt;
    QMap<QByteArray, std::pair<qsizetype, qsizetype>> t;
    for (quint32 i = 0; i < *anzahl; ++i) {
        // The directory starts after a 12-byte header, with 16 bytes per table: tag, checksum,
        // offset, length. Once the length, its last field, has been read, the tag is known to lie
        // within the file too.
        const qsizetype eintrag = 12 + qsizetype(i) * 16;
        const auto ort = l.u32(eintrag + 8), laenge = l.u32(eintrag + 12);
        // The length is held against what remains after the offset, which the check before it
        // keeps from going negative. One bad entry rejects the whole file.
        if (!ort || !laenge || qsizetype(*ort) > datei.size() || qsizetype(*laenge) > datei.size() - qsizetype(*ort))
            return std::nullopt;
        t.insert(datei.mid(eintrag, 4), {qsizetype(*ort), qsizetype(*laenge)});
    }
    return t;
}

// The character map subtable to read: (3,10) or (0,4) in format 12, else
// (3,1) or (0,x) in format 4. Its offset in the file, none without one.
std::optional<qsizetype> zeichenTabelle(const QByteArray& datei, qsizetype cmap, qsizetype laenge) {
    const Leser l{datei};
    const auto anzahl = l.u16(cmap + 2);
    if (!anzahl)
        return std::nullopt;
    std::optional<qsizetype> vier, zwoelf;
    for (quint32 i = 0; i < *anzahl; ++i) {
        const auto plattform = l.u16(cmap + 4 + qsizetype(i) * 8);
        const auto kodierung = l.u16(cmap + 6 + qsizetype(i) * 8);
        const auto ort = l.u32(cmap + 8 + qsizetype(i) * 8);
        // An unreadable record or one pointing outside the table is passed over, so a later usable
        // one still counts.
        if (!plattform || !kodierung || !ort || qsizetype(*ort) >= laenge)
            continue;
        const qsizetype tabelle = cmap + qsizetype(*ort);
        const auto format = l.u16(tabelle);
        const bool unicode = *plattform == 0 || (*plattform == 3 && (*kodierung == 1 || *kodierung == 10));
        if (!format || !unicode)
            continue;
        if (*format == 12 && !zwoelf)
            zwoelf = tabelle;
        if (*format == 4 && !vier)
            vier = tabelle;
    }
    // Format 12 wins because format 4 cannot hold characters above 0xFFFF.
    return zwoelf ? zwoelf : vier;
}

// Looks the character up in a subtable found by zeichenTabelle; 0 stands both for a character
// without a glyph and for an unreadable table.
unsigned glyphIn(const QByteArray& datei, qsizetype tabelle, char32_t c) {
    const Leser l{datei};
    const auto format = l.u16(tabelle);
    if (format == 12u) {
        const auto gruppen = l.u32(tabelle + 12);
        if (!gruppen)
            return 0;
        // Sorted groups: a binary search, bounded by the file.
        qsizetype unten = 0, oben = std::min<qsizetype>(*gruppen, datei.size() / 12);
        while (unten < oben) {
            const qsizetype mitte = (unten + oben) / 2;
            const qsizetype g = tabelle + 16 + mitte * 12;
            // A group maps a run of characters to consecutive glyphs: with a start of 0x41 and a
            // first glyph of 36, 0x43 gives 38.
            const auto von = l.u32(g), bis = l.u32(g + 4), erste = l.u32(g + 8);
            if (!von || !bis || !erste)
                return 0;
            if (c < *von)
                oben = mitte;
            else if (c > *bis)
                unten = mitte + 1;
            else
                return *erste + (c - *von);
        }
        return 0;
    }
    if (format != 4u || c > 0xFFFF)
        return 0;
    const auto doppelt = l.u16(tabelle + 6);
    if (!doppelt)
        return 0;
    // The field holds twice the segment count. Four parallel arrays of 16-bit values follow the
    // 14-byte header, with two reserved bytes after the first: for three segments they start at
    // 14, 22, 28 and 34.
    const qsizetype n = *doppelt / 2;
    const qsizetype enden = tabelle + 14, anfaenge = enden + 2 * n + 2, deltas = anfaenge + 2 * n,
                    versaetze = deltas + 2 * n;
    for (qsizetype i = 0; i < n; ++i) {
        const auto ende = l.u16(enden + 2 * i);
        if (!ende)
            return 0;
        // Segments are sorted by their end, so the first one that ends at or after the character
        // is the sole candidate; if it starts later, the character has no glyph.
        if (c > *ende)
            continue;
        const auto anfang = l.u16(anfaenge + 2 * i), delta = l.u16(deltas + 2 * i),
                   versatz = l.u16(versaetze + 2 * i);
        if (!anfang || !delta || !versatz || c < *anfang)
            return 0;
        // The delta is added modulo 65536, which lets it act as a negative number: 0x41 + 0xFFE3
        // gives 0x24, glyph 36.
        if (*versatz == 0)
            return (c + *delta) & 0xFFFF;
        // A non-zero offset counts in bytes from its own place in the array. A 0 found there means
        // no glyph and must not have the delta added.
        const auto g = l.u16(versaetze + 2 * i + *versatz + 2 * (c - *anfang));
        return g && *g ? (*g + *delta) & 0xFFFF : 0;
    }
    return 0;
}

// The 'cmap' of the characters: format 4 for those of the basic plane in
// (3,1), format 12 for all in (3,10).
QByteArray neueZeichenTabelle(const QMap<char32_t, unsigned>& glyphen) {
    // The map iterates in ascending order, which both formats need for searching. 0xFFFF stays out
    // because the closing segment takes it.
    QList<std::pair<char32_t, unsigned>> bmp;
    for (auto it = glyphen.cbegin(); it != glyphen.cend(); ++it)
        if (it.key() < 0xFFFF)
            bmp.append({it.key(), it.value()});
    QByteArray vier;
    const quint32 segmente = quint32(bmp.size()) + 1;
    // Search hints derived from the largest power of two within the segment count: 6 segments give
    // 4 and 2 steps, written as 8, 2 and 4.
    quint32 suche = 1, stufen = 0;
    while (suche * 2 <= segmente) {
        suche *= 2;
        ++stufen;
    }
    schreiben16(vier, 4);
    schreiben16(vier, 0);  // length, set below
    schreiben16(vier, 0);
    schreiben16(vier, segmente * 2);
    schreiben16(vier, suche * 2);
    schreiben16(vier, stufen);
    schreiben16(vier, segmente * 2 - suche * 2);
    for (const auto& [c, g] : bmp)
        schreiben16(vier, c);
    schreiben16(vier, 0xFFFF);
    schreiben16(vier, 0);
    for (const auto& [c, g] : bmp)
        schreiben16(vier, c);
    schreiben16(vier, 0xFFFF);
    // Each character is its own segment, so its delta is simply glyph minus character; glyphIn
    // adds it back.
    for (const auto& [c, g] : bmp)
        schreiben16(vier, (g - c) & 0xFFFF);
    // Delta 1 turns the closing 0xFFFF into glyph 0.
    schreiben16(vier, 1);
    for (quint32 i = 0; i < segmente; ++i)
        schreiben16(vier, 0);
    vier[2] = char((vier.size() >> 8) & 0xFF);
    vier[3] = char(vier.size() & 0xFF);

    QByteArray zwoelf;
    schreiben16(zwoelf, 12);
    schreiben16(zwoelf, 0);
    schreiben32(zwoelf, 16 + 12 * quint32(glyphen.size()));
    schreiben32(zwoelf, 0);
    schreiben32(zwoelf, quint32(glyphen.size()));
    // One group per character, with start and end equal.
    for (auto it = glyphen.cbegin(); it != glyphen.cend(); ++it) {
        schreiben32(zwoelf, it.key());
        schreiben32(zwoelf, it.key());
        schreiben32(zwoelf, it.value());
    }

    QByteArray cmap;
    schreiben16(cmap, 0);
    schreiben16(cmap, 2);
    schreiben16(cmap, 3);
    schreiben16(cmap, 1);
    // The header of 4 bytes and two records of 8 put the first subtable at 20; the second follows
    // directly.
    schreiben32(cmap, 20);
    schreiben16(cmap, 3);
    schreiben16(cmap, 10);
    schreiben32(cmap, 20 + quint32(vier.size()));
    return cmap + vier + zwoelf;
}

// Tables a PDF reader draws the glyphs with; the rest serve layout engines.
bool behalten(const QByteArray& tag) {
    static const QSet<QByteArray> tags{"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap",
                                       "post", "OS/2", "name", "cvt ", "fpgm", "prep", "gasp"};
    return tags.contains(tag);
}

}  // namespace

unsigned glyphNummer(const QByteArray& datei, char32_t zeichen) {
    const auto t = tabellen(datei);
    if (!t || !t->contains("cmap"))
        return 0;
    const auto [cmap, laenge] = t->value("cmap");
    const std::optional<qsizetype> tabelle = zeichenTabelle(datei, cmap, laenge);
    return tabelle ? glyphIn(datei, *tabelle, zeichen) : 0;
}

namespace {

// Units per em from 'head', none when unreadable or zero.
std::optional<int> einheiten(const QByteArray& datei, const QMap<QByteArray, std::pair<qsizetype, qsizetype>>& t) {
    // The length check also covers the other 'head' fields that masse reads, and the zero check
    // below protects the division in tausendstel.
    if (!t.contains("head") || t.value("head").second < 54)
        return std::nullopt;
    const auto e = Leser{datei}.u16(t.value("head").first + 18);
    if (!e || *e == 0)
        return std::nullopt;
    return int(*e);
}

// Multiplies in 64 bits before dividing, then truncates toward zero: 1466 of 2048 units gives 715,
// and -1466 gives -715.
int tausendstel(qint64 wert, int einheiten) { return int(wert * 1000 / einheiten); }

// Reads the 16 bits as two's complement: 0xFE00 becomes -512.
qint16 mitVorzeichen(quint32 wert) { return qint16(quint16(wert)); }

}  // namespace

std::optional<Masse> masse(const QByteArray& datei) {
    const auto t = tabellen(datei);
    if (!t || !t->contains("hhea") || t->value("hhea").second < 36)
        return std::nullopt;
    const auto e = einheiten(datei, *t);
    if (!e)
        return std::nullopt;
    const Leser l{datei};
    // 'head' needs no check of its own here, since einheiten has failed without it.
    const qsizetype head = t->value("head").first, hhea = t->value("hhea").first;
    Masse m;
    const auto auf = l.u16(hhea + 4), ab = l.u16(hhea + 6);
    if (!auf || !ab)
        return std::nullopt;
    m.aufstieg = tausendstel(mitVorzeichen(*auf), *e);
    m.abstieg = tausendstel(mitVorzeichen(*ab), *e);
    for (int i = 0; i < 4; ++i) {
        const auto wert = l.u16(head + 36 + 2 * i);
        if (!wert)
            return std::nullopt;
        m.rahmen[size_t(i)] = tausendstel(mitVorzeichen(*wert), *e);
    }
    return m;
}

std::optional<int> vorschub(const QByteArray& datei, unsigned glyph) {
    const auto t = tabellen(datei);
    if (!t || !t->contains("hhea") || !t->contains("hmtx") || t->value("hhea").second < 36)
        return std::nullopt;
    const auto e = einheiten(datei, *t);
    const auto volle = Leser{datei}.u16(t->value("hhea").first + 34);
    if (!e || !volle || *volle == 0)
        return std::nullopt;
    const auto [hmtx, laenge] = t->value("hmtx");
    // Glyphs past the full metrics share the last one: with 3 of them, glyph 10 reads entry 2. The
    // zero check above keeps the subtraction from wrapping.
    const unsigned eintrag = std::min(glyph, *volle - 1);
    if (qsizetype(eintrag) * 4 + 2 > laenge)
        return std::nullopt;
    const auto wert = Leser{datei}.u16(hmtx + qsizetype(eintrag) * 4);
    if (!wert)
        return std::nullopt;
    // Advances are unsigned, so mitVorzeichen must not be applied.
    return tausendstel(*wert, *e);
}

QByteArray teilmenge(const QByteArray& datei, const QList<char32_t>& zeichen) {
    const auto t = tabellen(datei);
    if (!t)
        return {};
    for (const char* noetig : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap"})
        if (!t->contains(noetig))
            return {};
    const Leser l{datei};
    const auto [head, headLaenge] = t->value("head");
    const auto [loca, locaLaenge] = t->value("loca");
    const auto [glyf, glyfLaenge] = t->value("glyf");
    const auto [cmap, cmapLaenge] = t->value("cmap");
    const auto format = l.u16(head + 50);
    const auto anzahl = l.u16(t->value("maxp").first + 4);
    if (headLaenge < 54 || !format || *format > 1 || !anzahl || *anzahl == 0)
        return {};
    const bool lang = *format == 1;
    // 'loca' has one entry more than there are glyphs, because a glyph ends where the next begins.
    if (locaLaenge < (qsizetype(*anzahl) + 1) * (lang ? 4 : 2))
        return {};
    // Gives a glyph's place in the file and its length. Short entries hold half the offset: 50 and
    // 60 mean bytes 100 to 120 of 'glyf'. Equal entries mean an empty glyph.
    auto glyphOrt = [&](unsigned g) -> std::optional<std::pair<qsizetype, qsizetype>> {
        const auto a = lang ? l.u32(loca + 4 * qsizetype(g)) : l.u16(loca + 2 * qsizetype(g));
        const auto b = lang ? l.u32(loca + 4 * qsizetype(g) + 4) : l.u16(loca + 2 * qsizetype(g) + 2);
        if (!a || !b)
            return std::nullopt;
        const qsizetype von = lang ? qsizetype(*a) : 2 * qsizetype(*a), bis = lang ? qsizetype(*b) : 2 * qsizetype(*b);
        if (bis < von || bis > glyfLaenge)
            return std::nullopt;
        return std::pair{glyf + von, bis - von};
    };

    // The glyphs of the characters, glyph 0 (drawn for what a font lacks)
    // and every glyph a composite one is made of.
    const std::optional<qsizetype> tabelle = zeichenTabelle(datei, cmap, cmapLaenge);
    if (!tabelle)
        return {};
    // Characters the font lacks are left out here and so get no entry in the new character map;
    // repeated ones collapse into one.
    QMap<char32_t, unsigned> glyphen;
    for (char32_t c : zeichen)
        if (const unsigned g = glyphIn(datei, *tabelle, c); g > 0 && g < *anzahl)
            glyphen.insert(c, g);
    // Glyphs are marked when they are queued, not when they are processed, so each is handled once
    // and composites that refer to each other cannot loop.
    QSet<unsigned> noetig{0};
    QList<unsigned> offen{0};
    for (unsigned g : std::as_const(glyphen))
        if (!noetig.contains(g)) {
            noetig.insert(g);
            offen.append(g);
        }
    while (!offen.isEmpty()) {
        const unsigned g = offen.takeLast();
        const auto ort = glyphOrt(g);
        if (!ort)
            return {};
        const auto konturen = l.u16(ort->first);
        // A set high bit makes the contour count negative, the mark of a composite; simple and
        // empty glyphs refer to no others.
        if (ort->second == 0 || !konturen || !(*konturen & 0x8000))
            continue;
        // A composite glyph: its components one after another.
        qsizetype p = ort->first + 10;
        const qsizetype ende = ort->first + ort->second;
        for (int runde = 0; runde < 4096; ++runde) {
            const auto flags = l.u16(p), teil = l.u16(p + 2);
            if (!flags || !teil || p + 4 > ende)
                return {};
            if (*teil < *anzahl && !noetig.contains(*teil)) {
                noetig.insert(*teil);
                offen.append(*teil);
            }
            // A component record varies in size with its flags: 4 bytes, then 2 or 4 for the
            // arguments, then 0, 2, 4 or 8 for the scaling. Flags 0x0029 make 4 + 4 + 2 = 10
            // bytes, and 0x0020 in them announces another component.
            p += 4 + ((*flags & 0x0001) ? 4 : 2);
            if (*flags & 0x0008)
                p += 2;
            else if (*flags & 0x0040)
                p += 4;
            else if (*flags & 0x0080)
                p += 8;
            if (!(*flags & 0x0020))
                break;
        }
    }

    // New 'glyf' and 'loca': the kept glyphs at their numbers, the others empty.
    QByteArray neuGlyf;
    QList<quint32> orte;
    for (unsigned g = 0; g < *anzahl; ++g) {
        // A dropped glyph adds no bytes, so its start equals the next one's and its length is
        // zero. Numbers stay put, which keeps component references, 'hmtx' and 'maxp' valid
        // unchanged.
        orte.append(quint32(neuGlyf.size()));
        if (!noetig.contains(g))
            continue;
        const auto ort = glyphOrt(g);
        if (!ort)
            return {};
        neuGlyf += datei.mid(ort->first, ort->second);
        // Padding keeps the offsets even, as halving them for the short 'loca' requires.
        while (neuGlyf.size() % 4)
            neuGlyf.append('\0');
    }
    orte.append(quint32(neuGlyf.size()));
    // Halved offsets must fit 16 bits: the largest padded size below the limit, 0x1FFFC, is stored
    // as 0xFFFE.
    const bool kurz = neuGlyf.size() < 0x20000;
    QByteArray neuLoca;
    for (quint32 o : std::as_const(orte)) {
        if (kurz)
            schreiben16(neuLoca, o / 2);
        else
            schreiben32(neuLoca, o);
    }

    // Sorted by tag, which is the order the directory has to have.
    QMap<QByteArray, QByteArray> neu;
    for (auto it = t->cbegin(); it != t->cend(); ++it)
        if (behalten(it.key()))
            neu.insert(it.key(), datei.mid(it->first, it->second));
    neu["glyf"] = neuGlyf;
    neu["loca"] = neuLoca;
    neu["cmap"] = neueZeichenTabelle(glyphen);
    QByteArray& kopf = neu["head"];
    // The format field has to agree with the width just chosen for 'loca'; the 54-byte check above
    // guarantees these places exist.
    kopf[50] = 0;
    kopf[51] = char(kurz ? 0 : 1);
    // The whole-file checksum field must be zero while the sums are taken; it is filled in at the
    // very end.
    setzen32(kopf, 8, 0);
    // Glyph names go: format 3 keeps only the header.
    if (neu.contains("post") && neu["post"].size() >= 32) {
        QByteArray post = neu["post"].left(32);
        setzen32(post, 0, 0x00030000);
        for (int i = 16; i < 32; ++i)
            post[i] = 0;
        neu["post"] = post;
    }

    // The file: directory, then the tables in tag order, each on 4 bytes.
    const quint32 n = quint32(neu.size());
    // The same search hints for the directory, in units of 16 bytes: 14 tables give 128, 3 and 96.
    quint32 suche = 1, stufen = 0;
    while (suche * 2 <= n) {
        suche *= 2;
        ++stufen;
    }
    QByteArray aus;
    schreiben32(aus, 0x00010000);
    schreiben16(aus, n);
    schreiben16(aus, suche * 16);
    schreiben16(aus, stufen);
    schreiben16(aus, n * 16 - suche * 16);
    qsizetype ort = 12 + 16 * qsizetype(n);
    QByteArray daten;
    qsizetype kopfOrt = -1;
    for (auto it = neu.cbegin(); it != neu.cend(); ++it) {
        aus += it.key();
        // Sum and length are those of the unpadded table; the padding added below is zero and does
        // not change the sum.
        schreiben32(aus, pruefsumme(it.value()));
        schreiben32(aus, quint32(ort + daten.size()));
        schreiben32(aus, quint32(it.value().size()));
        if (it.key() == "head")
            kopfOrt = ort + daten.size();
        daten += it.value();
        while (daten.size() % 4)
            daten.append('\0');
    }
    aus += daten;
    // Has to be the last change. The field lies on a 4-byte boundary, so filling it adds exactly
    // its value and brings the sum of the whole file to 0xB1B0AFBA.
    if (kopfOrt >= 0)
        setzen32(aus, kopfOrt + 8, 0xB1B0AFBA - pruefsumme(aus));
    return aus;
}

}  // namespace velmor::schrift_teilmenge

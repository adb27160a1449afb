/*
 * Turns text into glyph codes of embedded font subsets and writes those fonts as raw PDF objects.
 * The characters of the texts are gathered first, fonts are chosen until each character is covered
 * or given up, and each font keeps the glyph numbers and widths of its share. Showing a text cuts
 * it into runs by font, writes a font's objects when it is first used, and returns the operators.
 * The index of a font in the list ties runs, object numbers and resource names together, so the
 * list must not change once it is built.
 */
#include "data/pdf/nachtrag_schrift.h"

#include "data/seitentext/schrift_stil.h"
#include "data/seitentext/schrift_teilmenge.h"

#include "data/pdf/pdf_nachtrag.h"

#include <QCryptographicHash>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace velmor {

namespace {

// Pads to four digits, as 41 to 0041, but does not shorten a larger value.
QByteArray hex4(unsigned wert) { return QByteArray::number(wert, 16).rightJustified(4, '0').toUpper(); }

QByteArray strom(const QByteArray& dict, const QByteArray& daten) {
    // /Length counts the data alone; the line break before "endstream" lies outside it.
    return "<< " + dict + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten + "\nendstream";
}

// The map from glyph codes back to the characters, a hundred entries a
// block as the format allows.
QByteArray unicodeKarte(const QHash<char32_t, unsigned>& glyphen) {
    QList<std::pair<unsigned, char32_t>> paare;
    for (auto it = glyphen.cbegin(); it != glyphen.cend(); ++it)
        if (it.value() != 0)
            paare.append({it.value(), it.key()});
    // The hash has no fixed order; sorting by glyph code makes the same glyphs give the same map.
    std::sort(paare.begin(), paare.end());
    QByteArray k = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                   "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                   "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // With 250 entries this writes blocks of 100, 100 and 50, each headed by its own count.
    for (qsizetype i = 0; i < paare.size(); i += 100) {
        const qsizetype n = std::min<qsizetype>(100, paare.size() - i);
        k += QByteArray::number(n) + " beginbfchar\n";
        for (qsizetype j = i; j < i + n; ++j) {
            QByteArray utf16;
            // A character beyond U+FFFF becomes two UTF-16 units: U+1F600 is written as D83DDE00.
            for (const QChar c : QString::fromUcs4(&paare[j].second, 1))
                utf16 += hex4(c.unicode());
            k += "<" + hex4(paare[j].first) + "> <" + utf16 + ">\n";
        }
        k += "endbfchar\n";
    }
    k += "endcmap\nCMapName currentdict /CIDInit /ProcSet findresource /CMap defineresource pop\nend\nend";
    return k;
}

}  // namespace

QList<NachtragSchrift> NachtragSchrift::fuer(const QList<char32_t>& zeichen, bool fett) {
    const SchriftDateien dateien = SchriftDateien::system();
    QList<NachtragSchrift> schriften;
    QList<char32_t> offen = zeichen;
    // Every round takes at least one character off: each font found has
    // one, and a character no font has is dropped.
    while (!offen.isEmpty()) {
        // Asks first with all open characters together and, if that finds nothing, with the first
        // one alone, so a mixed set that gets no answer as a whole can still be served piece by
        // piece.
        std::optional<QString> pfad = dateien.mitZeichen(offen, fett);
        if (!pfad)
            pfad = dateien.mitZeichen({offen.first()}, fett);
        std::optional<NachtragSchrift> s;
        if (pfad) {
            QFile f(*pfad);
            if (f.open(QIODevice::ReadOnly))
                s = ausDatei(f.readAll(), offen, QFileInfo(*pfad).completeBaseName());
        }
        // A font file that cannot be opened or used also ends here: only the first character is
        // given up, and the search goes on with the rest.
        if (!s) {
            offen.removeFirst();
            continue;
        }
        // What this font lacks is the task of the next round. Its own list is cleared because a
        // later font may still have those characters.
        offen = s->_fehlend;
        s->_fehlend.clear();
        schriften.append(std::move(*s));
    }
    // Only now is it known what no font covers. Such characters are noted on the first font, the
    // one laeufe gives them to; with no font at all they are noted nowhere.
    for (const char32_t c : zeichen)
        if (!schriften.isEmpty() && std::none_of(schriften.cbegin(), schriften.cend(),
                                                 [c](const NachtragSchrift& s) { return s.hat(c); }))
            schriften.first()._fehlend.append(c);
    return schriften;
}

std::optional<NachtragSchrift> NachtragSchrift::ausDatei(const QByteArray& datei, const QList<char32_t>& zeichen,
                                                         const QString& dateiName) {
    if (!schrift_teilmenge::masse(datei))
        return std::nullopt;
    NachtragSchrift s;
    QList<char32_t> vorhanden;
    // The missing glyph's width, for what no font has.
    s._breiten.insert(0, schrift_teilmenge::vorschub(datei, 0).value_or(0));
    // Sorts the characters into those with a glyph and those without; glyph 0 is the missing glyph
    // and counts as not found.
    for (const char32_t c : zeichen) {
        const unsigned g = schrift_teilmenge::glyphNummer(datei, c);
        if (g == 0) {
            s._fehlend.append(c);
            continue;
        }
        s._glyphen.insert(c, g);
        vorhanden.append(c);
        // Several characters can share one glyph, whose width is then stored once.
        if (!s._breiten.contains(g))
            s._breiten.insert(g, schrift_teilmenge::vorschub(datei, g).value_or(0));
    }
    if (vorhanden.isEmpty())
        return std::nullopt;
    // The codes in _glyphen were looked up in the full file and later address the written program,
    // so the subset has to keep the glyph numbers. If no subset comes back, the whole file is
    // embedded.
    const QByteArray teil = schrift_teilmenge::teilmenge(datei, vorhanden);
    s._datei = teil.isEmpty() ? datei : teil;
    // A subset is named with six capitals before a plus; these follow from
    // the characters, so the same text gives the same name.
    QByteArray kennung;
    for (const char32_t c : vorhanden)
        kennung += QByteArray::number(uint(c)) + ',';
    // Hashes the characters in their given order together with the file name. Each of the first
    // six bytes then gives a letter: 27 leaves 1 when divided by 26, which is B.
    const QByteArray h = QCryptographicHash::hash(kennung + dateiName.toUtf8(), QCryptographicHash::Sha1);
    for (int i = 0; i < 6; ++i)
        s._name += char('A' + quint8(h.at(i)) % 26);
    s._name += '+';
    // Letters and digits of the file's name: a name token needs no escapes.
    for (const QChar c : dateiName)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')
            s._name += char(c.unicode());
    // A file name without a usable character, such as one all in Chinese, would leave nothing
    // behind the plus.
    if (s._name.endsWith('+'))
        s._name += "Schrift";
    return s;
}

// With a first font that has only Latin and a second that has Ж, "abЖc" gives three runs: 0 with
// "ab", 1 with "Ж", 0 with "c". Runs keep the order of the text, so a font can come up more than
// once.
QList<std::pair<qsizetype, QString>> NachtragSchrift::laeufe(const QList<NachtragSchrift>& schriften,
                                                             const QString& text) {
    QList<std::pair<qsizetype, QString>> ergebnis;
    for (const char32_t c : text.toUcs4()) {
        qsizetype i = 0;
        while (i < schriften.size() && !schriften[i].hat(c))
            ++i;
        if (i == schriften.size())
            i = 0;
        if (ergebnis.isEmpty() || ergebnis.last().first != i)
            ergebnis.append({i, QString()});
        ergebnis.last().second += QString::fromUcs4(&c, 1);
    }
    return ergebnis;
}

// Writes from the inside out, because each object names the number of one written before it:
// program, descriptor, descendant font, Unicode map, and last the font dictionary whose number is
// returned.
qint64 NachtragSchrift::schreiben(PdfAenderungen& objekte) const {
    const schrift_teilmenge::Masse m = schrift_teilmenge::masse(_datei).value_or(schrift_teilmenge::Masse{});
    // qCompress puts four bytes with the uncompressed length before the zlib data; FlateDecode
    // expects the zlib data alone, so they are cut off. /Length1 carries the uncompressed size.
    const QByteArray programm = qCompress(_datei, 6).mid(4);
    const qint64 datei = objekte.neu(strom("/Filter /FlateDecode /Length1 " + QByteArray::number(_datei.size()),
                                           programm));
    const auto z = [](int wert) { return QByteArray::number(wert); };
    const qint64 beschreibung = objekte.neu(
        "<< /Type /FontDescriptor /FontName /" + _name + " /Flags 32 /FontBBox [" + z(m.rahmen[0]) + " " +
        z(m.rahmen[1]) + " " + z(m.rahmen[2]) + " " + z(m.rahmen[3]) + "] /ItalicAngle 0 /Ascent " + z(m.aufstieg) +
        " /Descent " + z(m.abstieg) + " /CapHeight " + z(m.aufstieg) + " /StemV 80 /FontFile2 " +
        QByteArray::number(datei) + " 0 R >>");
    // Glyphs are sorted for a stable output, and each gets an array of its own: "0 [500] 36
    // [722]". Glyph 0 is among them, so the missing-glyph box does not fall back to the /DW width.
    QList<unsigned> glyphen = _breiten.keys();
    std::sort(glyphen.begin(), glyphen.end());
    QByteArray breiten;
    for (const unsigned g : glyphen)
        breiten += (breiten.isEmpty() ? "" : " ") + QByteArray::number(g) + " [" + z(_breiten.value(g)) + "]";
    const qint64 nachkomme = objekte.neu(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + _name +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
        QByteArray::number(beschreibung) + " 0 R /DW 1000 /W [" + breiten + "] /CIDToGIDMap /Identity >>");
    const qint64 karte = objekte.neu(strom({}, unicodeKarte(_glyphen)));
    return objekte.neu("<< /Type /Font /Subtype /Type0 /BaseFont /" + _name +
                       " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(nachkomme) +
                       " 0 R] /ToUnicode " + QByteArray::number(karte) + " 0 R >>");
}

// With the glyphs 36 and 37 for A and B, "AB" becomes <00240025>; a character without a glyph
// becomes 0000.
QByteArray NachtragSchrift::text(const QString& text) const {
    QByteArray t = "<";
    for (const char32_t c : text.toUcs4())
        t += hex4(_glyphen.value(c, 0));
    return t + ">";
}

double NachtragSchrift::breite(const QString& text) const {
    double summe = 0;
    for (const char32_t c : text.toUcs4())
        summe += _breiten.value(_glyphen.value(c, 0), 0);
    // Widths are in thousandths of the font size, so 500 and 250 add up to 0.75.
    return summe / 1000;
}

NachtragSchriften::NachtragSchriften(const QStringList& texte, bool fett, QByteArray praefix)
    : _praefix(std::move(praefix)) {
    // The set gives each character once, as NachtragSchrift::fuer expects, and sorting makes the
    // choice of fonts and their subset names independent of the order in the set.
    QSet<char32_t> zeichen;
    for (const QString& text : texte)
        for (const char32_t c : text.toUcs4())
            zeichen.insert(c);
    if (zeichen.isEmpty())
        return;
    QList<char32_t> liste(zeichen.cbegin(), zeichen.cend());
    std::sort(liste.begin(), liste.end());
    _schriften = NachtragSchrift::fuer(liste, fett);
}

// Needs at least one font unless the text is empty, since a character no font has is still given
// index 0; leer() tells beforehand.
QByteArray NachtragSchriften::zeigen(const QString& text, double groesse, PdfAenderungen& objekte,
                                     QByteArray& ressourcen) {
    QByteArray ops;
    for (const auto& [i, lauf] : NachtragSchrift::laeufe(_schriften, text)) {
        const QByteArray name = _praefix + QByteArray::number(i);
        // The object number is remembered for later calls, so all calls on one instance have to
        // pass the same update; in another one the number would lead elsewhere.
        if (!_nummern.contains(i))
            _nummern.insert(i, _schriften[i].schreiben(objekte));
        // The space behind the name keeps /Ein1 from being found inside /Ein10. The check is made
        // on each call because every content stream may bring its own resources.
        if (!ressourcen.contains(name + " "))
            ressourcen += " " + name + " " + QByteArray::number(_nummern.value(i)) + " 0 R";
        ops += (ops.isEmpty() ? "" : " ") + name + " " + pdf_nachtrag::_z(groesse) + " Tf " + _schriften[i].text(lauf) +
               " Tj";
    }
    return ops;
}

// Cuts the text into the same runs as zeigen, so the measured advance fits what is drawn, and
// writes no font.
double NachtragSchriften::breite(const QString& text) const {
    double summe = 0;
    for (const auto& [i, lauf] : NachtragSchrift::laeufe(_schriften, text))
        summe += _schriften[i].breite(lauf);
    return summe;
}

}  // namespace velmor

/*
 * Marks a PDF as PDF/A-2b and carries the links of an earlier file over into its flattened copy.
 * Marking runs in two updates: the first writes the information dictionary, the second adds the
 * XMP packet, the sRGB colour profile and a catalog that names both. The same cleaned list of
 * entries feeds the dictionary and the packet, so the two cannot disagree. Link transfer pairs the
 * pages of both files by position, rebuilds each permitted link with the new page numbers and
 * attaches it to its page. Objects are handled as raw text throughout, and the results are new
 * byte arrays; the inputs stay untouched.
 */
#include "data/konformitaet/pdfa.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte_zeichen.h"
#include "kern/fehler.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace velmor::pdfa {

namespace {

using namespace pdf_objekte::zeichen;

// Reaches both the information dictionary and the packet by way of pdfAKennzeichnen; xmpErzeugen
// falls back to it when its list has no Producer.
const QString hersteller = QStringLiteral("Velmor PDF");

// Only the characters XML 1.0 can carry: a file's control characters in a
// title would make the packet ill-formed. The information dictionary takes
// the same text, so both keep agreeing.
QString xmlTauglich(const QString& text) {
    QString aus;
    aus.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid surrogate pair is one character above U+FFFF and passes whole. A lone half falls
        // through to the range test below and is dropped, because D800 to DFFF lies in the gap
        // between the two ranges.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            aus.append(c).append(text[i + 1]);
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        const bool gut = u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0xD7FF) ||
                         (u >= 0xE000 && u <= 0xFFFD);
        if (gut)
            aus.append(c);
    }
    return aus;
}

// The ampersand has to be replaced first: done last, it would turn the "&lt;" just written for "<"
// into "&amp;lt;".
QString xmlWert(QString text) {
    return text.replace('&', QLatin1String("&amp;"))
        .replace('<', QLatin1String("&lt;"))
        .replace('>', QLatin1String("&gt;"))
        .replace('"', QLatin1String("&quot;"));
}

// Gives the first match, and an empty string when the key is missing. An entry with an empty value
// looks the same, so use hat where presence matters.
QString wert(const InfoEintraege& info, const QString& schluessel) {
    for (const auto& [k, v] : info)
        if (k == schluessel)
            return v;
    return {};
}

bool hat(const InfoEintraege& info, const QString& schluessel) {
    return std::any_of(info.begin(), info.end(), [&](const auto& e) { return e.first == schluessel; });
}

// A date the packet can carry as a date: "D:" and at least the year.
bool istPdfDatum(const QString& text) {
    // The pattern insists on the prefix and four digits at the very start; the shared date reader
    // must then accept the text as well. pdfAKennzeichnen puts the current time in place of a date
    // that fails either test.
    static const QRegularExpression muster(QStringLiteral(R"(^D:\d{4})"));
    return muster.match(text).hasMatch() && pdf_nachtrag::pdfDatumLesen(text).has_value();
}

// Big-endian, as ICC profiles store their numbers: for 512 the bytes are 00 00 02 00. The four
// bytes from `an` on must already exist in the array.
void zahl32(QByteArray& b, qsizetype an, quint32 z) {
    for (int i = 0; i < 4; ++i)
        b[an + i] = static_cast<char>((z >> (24 - 8 * i)) & 0xFF);
}

void zahl16(QByteArray& b, qsizetype an, quint16 z) {
    b[an] = static_cast<char>(z >> 8);
    b[an + 1] = static_cast<char>(z & 0xFF);
}

// The index after a reference ("12 0 R") at i; -1 when none stands there.
qsizetype verweisEnde(QByteArrayView t, qsizetype i) {
    qsizetype k = i;
    // Both helpers move the shared index k forward and report whether they consumed anything, so
    // the chained condition below reads number, space, number, space in that order and stops at
    // the first part that is absent.
    const auto ziffern = [&] {
        const qsizetype a = k;
        while (k < t.size() && istZiffer(t[k]))
            ++k;
        return k > a;
    };
    const auto leer = [&] {
        const qsizetype a = k;
        while (k < t.size() && istPdfLeer(t[k]))
            ++k;
        return k > a;
    };
    // For "12 0 R" at index 0 the result is 6. The character after R must be white space, a
    // delimiter or the end of the text, so "12 0 Rx" gives -1.
    if (ziffern() && leer() && ziffern() && leer() && k < t.size() && t[k] == 'R' &&
        (k + 1 >= t.size() || istPdfLeer(t[k + 1]) || istPdfTrenner(t[k + 1])))
        return k + 1;
    return -1;
}

// The text of a value: an inline value as it stands, a reference resolved
// once to its object's text.
std::optional<QByteArray> aufgeloest(const PdfRoh& roh, const QByteArray& wert) {
    const QByteArray w = wert.trimmed();
    // Counts as a reference only when it fills the whole trimmed value: "12 0 R" is looked up,
    // while "[12 0 R /Fit]" comes back as it stands with the reference still inside. Callers
    // therefore check or rewrite what remains.
    if (verweisEnde(w, 0) == w.size()) {
        const qint64 nummer = w.left(w.indexOf(' ')).toLongLong();
        return roh.objekt(nummer);
    }
    return w;
}

// The text with every reference to a page of the old file written as the
// same page of the new one; none when it refers to any other object, which
// the new file need not hold.
std::optional<QByteArray> seitenUmschreiben(const QByteArray& text, const QHash<qint64, qint64>& seiten) {
    // With page 12 mapped to 40, "[12 0 R /Fit]" becomes "[40 0 R /Fit]". Text without a
    // reference, such as a named destination, passes unchanged.
    static const QRegularExpression verweis(QStringLiteral(R"((\d+)\s+(\d+)\s+R\b)"));
    QByteArray aus;
    qsizetype bis = 0;
    // Latin-1 maps each byte to exactly one character, so the match positions found in the string
    // are also valid offsets into the byte array.
    const QString latin = QString::fromLatin1(text);
    for (auto it = verweis.globalMatch(latin); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto ziel = seiten.constFind(m.captured(1).toLongLong());
        // One unknown object spoils the whole text: its number would mean a different object, or
        // none, in the new file.
        if (ziel == seiten.cend())
            return std::nullopt;
        aus += text.mid(bis, m.capturedStart() - bis) + QByteArray::number(*ziel) + " 0 R";
        bis = m.capturedEnd();
    }
    return aus + text.mid(bis);
}

// The action of a link in a form PDF/A-2b allows, inline; none for any
// other kind.
std::optional<QByteArray> erlaubteAktion(const PdfRoh& roh, const QByteArray& aktion,
                                         const QHash<qint64, qint64>& seiten) {
    const auto art = pdf_nachtrag::eintragWert(aktion, "/S");
    if (!art)
        return std::nullopt;
    const QByteArray s = art->trimmed();
    // The action is put together from scratch, so only the entries named here come along; a
    // chained /Next, for example, is left behind.
    QByteArray aus = "<< /S " + s;
    if (s == "/GoTo" || s == "/GoToR") {
        const auto ziel = pdf_nachtrag::eintragWert(aktion, "/D");
        if (!ziel)
            return std::nullopt;
        const auto d = aufgeloest(roh, *ziel);
        // For both jump kinds the destination must pass the page table; a missing or unresolvable
        // one rejects the action as well.
        const auto umgeschrieben = d ? seitenUmschreiben(*d, seiten) : std::nullopt;
        if (!umgeschrieben)
            return std::nullopt;
        aus += " /D " + *umgeschrieben;
        if (s == "/GoToR") {
            const auto f = pdf_nachtrag::eintragWert(aktion, "/F");
            const auto datei = f ? aufgeloest(roh, *f) : std::nullopt;
            // A file specification that still holds references would point at objects of the old
            // file, so the action is refused.
            if (!datei || datei->contains(" R"))
                return std::nullopt;
            aus += " /F " + *datei;
        }
    } else if (s == "/URI") {
        const auto uri = pdf_nachtrag::eintragWert(aktion, "/URI");
        const auto text = uri ? aufgeloest(roh, *uri) : std::nullopt;
        if (!text)
            return std::nullopt;
        aus += " /URI " + *text;
    } else if (s == "/Named") {
        const auto n = pdf_nachtrag::eintragWert(aktion, "/N");
        // Only these four page moves are accepted; a different name makes the whole action fail,
        // and with it the link.
        static const QList<QByteArray> seitenWege{"/NextPage", "/PrevPage", "/FirstPage", "/LastPage"};
        if (!n || !seitenWege.contains(n->trimmed()))
            return std::nullopt;
        aus += " /N " + n->trimmed();
    } else {
        return std::nullopt;
    }
    return aus + " >>";
}

// The link annotation `annot` of the old file in the form PDF/A-2b takes;
// none when it is no link or its target is not allowed.
std::optional<QByteArray> linkFuerPdfA(const PdfRoh& roh, const QByteArray& annot,
                                       const QHash<qint64, qint64>& seiten) {
    const auto art = pdf_nachtrag::eintragWert(annot, "/Subtype");
    const auto rechteck = pdf_nachtrag::eintragWert(annot, "/Rect");
    if (!art || art->trimmed() != "/Link" || !rechteck)
        return std::nullopt;
    const auto r = aufgeloest(roh, *rechteck);
    // The rectangle is copied as text, so its numbers must stand directly in it; a coordinate
    // given by reference would lose its target in the new file.
    if (!r || r->contains(" R"))
        return std::nullopt;
    // Flag value 4 is the Print bit, which PDF/A asks of annotations; the zero border keeps
    // viewers from drawing a frame around the link.
    QByteArray aus = "<< /Type /Annot /Subtype /Link /Rect " + *r + " /F 4 /Border [0 0 0]";
    // Optional: when the points cannot be copied they are left out and the link still stands with
    // its rectangle.
    if (const auto q = pdf_nachtrag::eintragWert(annot, "/QuadPoints")) {
        const auto punkte = aufgeloest(roh, *q);
        if (punkte && !punkte->contains(" R"))
            aus += " /QuadPoints " + *punkte;
    }
    // An action takes precedence over /Dest. When the action is refused the link is dropped, even
    // if a destination is present too; a link with neither is dropped as well.
    if (const auto a = pdf_nachtrag::eintragWert(annot, "/A")) {
        const auto aktion = aufgeloest(roh, *a);
        const auto erlaubt = aktion ? erlaubteAktion(roh, *aktion, seiten) : std::nullopt;
        if (!erlaubt)
            return std::nullopt;
        aus += " /A " + *erlaubt;
    } else if (const auto d = pdf_nachtrag::eintragWert(annot, "/Dest")) {
        const auto ziel = aufgeloest(roh, *d);
        const auto umgeschrieben = ziel ? seitenUmschreiben(*ziel, seiten) : std::nullopt;
        if (!umgeschrieben)
            return std::nullopt;
        aus += " /Dest " + *umgeschrieben;
    } else {
        return std::nullopt;
    }
    return aus + " >>";
}

}  // namespace

// Reads the pages of both files in order, builds new link objects from the old annotations and
// writes them together with the changed pages in a single update of `flach`. Pages that lack a
// usable list or link are passed over without an error.
QByteArray verweiseZurueck(const QByteArray& vorher, const QByteArray& flach) {
    const PdfRoh alt(vorher);
    const PdfRoh neu(flach);
    const QList<qint64> alteSeiten = pdf_nachtrag::seitenObjekte(alt);
    const QList<qint64> neueSeiten = pdf_nachtrag::seitenObjekte(neu);
    // Pages are matched by position alone, so unequal counts leave no reliable pairing and the
    // flattened file is returned as it is.
    if (alteSeiten.size() != neueSeiten.size())
        return flach;
    QHash<qint64, qint64> seiten;
    for (qsizetype i = 0; i < alteSeiten.size(); ++i)
        seiten.insert(alteSeiten[i], neueSeiten[i]);
    static const QRegularExpression verweis(QStringLiteral(R"((\d+)\s+\d+\s+R\b)"));
    QMap<qint64, QByteArray> objekte;
    // New objects are numbered upwards from the size of the new file, which keeps them clear of
    // the numbers it already uses.
    qint64 naechste = neu.groesse();
    for (qsizetype i = 0; i < alteSeiten.size(); ++i) {
        const std::optional<QByteArray> seite = alt.dict(alteSeiten[i]);
        const auto annots = seite ? pdf_nachtrag::eintragWert(*seite, "/Annots") : std::nullopt;
        // /Annots may be the array itself or a reference to it; both end up as the array's text
        // here.
        const auto liste = annots ? aufgeloest(alt, *annots) : std::nullopt;
        if (!liste)
            continue;
        QByteArray neueVerweise;
        for (auto it = verweis.globalMatch(QString::fromLatin1(*liste)); it.hasNext();) {
            const std::optional<QByteArray> annot = alt.dict(it.next().captured(1).toLongLong());
            const auto link = annot ? linkFuerPdfA(alt, *annot, seiten) : std::nullopt;
            if (!link)
                continue;
            const qint64 nummer = naechste++;
            objekte.insert(nummer, *link);
            neueVerweise += ' ' + QByteArray::number(nummer) + " 0 R";
        }
        if (neueVerweise.isEmpty())
            continue;
        const std::optional<QByteArray> neueSeite = neu.dict(neueSeiten[i]);
        if (!neueSeite)
            continue;
        // The flattened page has no annotations left of its own but those
        // the flattening kept printable: they stay, the links join them.
        QByteArray bisher;
        if (const auto w = pdf_nachtrag::eintragWert(*neueSeite, "/Annots")) {
            const auto l = aufgeloest(neu, *w);
            // Cuts off the brackets so that old and new references fit into one array: "[5 0 R]"
            // joined by link 90 becomes "/Annots [5 0 R 90 0 R ]".
            if (l && l->trimmed().startsWith('['))
                bisher = l->trimmed().mid(1, l->trimmed().size() - 2);
        }
        // The old entry has to go before the new one is added, or the page would carry /Annots
        // twice.
        const auto ohne = pdf_nachtrag::ohneEintrag(*neueSeite, "/Annots");
        if (!ohne)
            continue;
        // The page keeps its object number, so the page tree needs no change.
        objekte.insert(neueSeiten[i], pdf_nachtrag::mitEintraegen(*ohne, "/Annots [" + bisher + neueVerweise + " ]"));
    }
    // Without a link to add there is nothing to write, and the caller gets the flattened bytes
    // back unchanged.
    if (objekte.isEmpty())
        return flach;
    return neu.nachtragen(objekte);
}

// Turns a PDF date into the ISO form XMP uses: "D:20240315093000+01'00'" becomes
// "2024-03-15T09:30:00+01:00". Text that does not match is returned as it came, which is why
// xmpErzeugen still escapes the result.
QString xmpDatum(const QString& pdfDatum) {
    static const QRegularExpression muster(QStringLiteral(
        R"(D:(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?([Z+\-])?(\d{2})?'?(\d{2})?)"));
    const QRegularExpressionMatch m = muster.match(pdfDatum);
    if (!m.hasMatch())
        return pdfDatum;
    // Parts after the year may be missing: month and day then count as 01, times and offsets as
    // 00. "D:2024" gives "2024-01-01T00:00:00Z".
    const auto teil = [&](int n, const char* sonst) {
        return m.captured(n).isEmpty() ? QString::fromLatin1(sonst) : m.captured(n);
    };
    QString aus = m.captured(1) + '-' + teil(2, "01") + '-' + teil(3, "01") + 'T' + teil(4, "00") + ':' +
                  teil(5, "00") + ':' + teil(6, "00");
    const QString zone = m.captured(7);
    // A date without a zone is written as UTC, just like one with an explicit Z.
    if (zone.isEmpty() || zone == QLatin1String("Z"))
        return aus + 'Z';
    return aus + zone + teil(8, "00") + ':' + teil(9, "00");
}

// Title, author, subject, keywords and creator appear only when the list has them, but both dates
// are written in any case, so the caller must supply CreationDate and ModDate. The result must be
// encoded as UTF-8, as pdfAKennzeichnen does.
QString xmpErzeugen(const InfoEintraege& info) {
    QStringList z;
    z << QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>")
      << QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">")
      << QStringLiteral("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">")
      << QStringLiteral("<rdf:Description rdf:about=\"\"")
      << QStringLiteral(" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"")
      << QStringLiteral(" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"")
      << QStringLiteral(" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"")
      << QStringLiteral(" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">")
      << QStringLiteral("<pdfaid:part>2</pdfaid:part>") << QStringLiteral("<pdfaid:conformance>B</pdfaid:conformance>");
    // Every value taken from the list is escaped on its way into the markup; a bare "<" or "&" in
    // a title would break the XML.
    const auto x = [&](const QString& k) { return xmlWert(wert(info, k)); };
    if (hat(info, "Title"))
        z << "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + x("Title") + "</rdf:li></rdf:Alt></dc:title>";
    if (hat(info, "Author"))
        z << "<dc:creator><rdf:Seq><rdf:li>" + x("Author") + "</rdf:li></rdf:Seq></dc:creator>";
    if (hat(info, "Subject"))
        z << "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + x("Subject") +
                 "</rdf:li></rdf:Alt></dc:description>";
    if (hat(info, "Keywords"))
        z << "<pdf:Keywords>" + x("Keywords") + "</pdf:Keywords>";
    if (hat(info, "Creator"))
        z << "<xmp:CreatorTool>" + x("Creator") + "</xmp:CreatorTool>";
    z << "<pdf:Producer>" + (hat(info, "Producer") ? x("Producer") : hersteller) + "</pdf:Producer>";
    z << "<xmp:CreateDate>" + xmlWert(xmpDatum(wert(info, "CreationDate"))) + "</xmp:CreateDate>";
    z << "<xmp:ModifyDate>" + xmlWert(xmpDatum(wert(info, "ModDate"))) + "</xmp:ModifyDate>";
    z << QStringLiteral("</rdf:Description>") << QStringLiteral("</rdf:RDF>") << QStringLiteral("</x:xmpmeta>")
      << QStringLiteral("<?xpacket end=\"w\"?>");
    return z.join('\n');
}

// Builds a complete RGB display profile in memory: a 128-byte header, the tag table, then the tag
// data. Bytes not set explicitly stay zero from the initial fill.
QByteArray srgbProfil() {
    QByteArray p(512, '\0');
    const auto sig = [](const char* s) {
        quint32 z = 0;
        for (int i = 0; i < 4; ++i)
            z = (z << 8) | static_cast<unsigned char>(s[i]);
        return z;
    };
    // ICC's signed 16.16 fixed point: 0.9642 times 65536 rounds to 63190, or 0xF6D6.
    const auto fest = [](double v) { return static_cast<quint32>(static_cast<qint32>(std::lround(v * 65536))); };
    // The header states the total size, so this number and the length of the array above must
    // change together.
    zahl32(p, 0, 512);
    // Profile version 2.1. The "desc" and "text" types used below belong to version 2; a version 4
    // profile would need other types for them.
    zahl32(p, 8, 0x02100000);
    zahl32(p, 12, sig("mntr"));
    zahl32(p, 16, sig("RGB "));
    zahl32(p, 20, sig("XYZ "));
    // A fixed creation date keeps the profile's bytes identical from one call to the next.
    const quint16 datum[6] = {2026, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        zahl16(p, 24 + 2 * i, datum[i]);
    zahl32(p, 36, sig("acsp"));
    const auto xyzZahlen = [&](QByteArray& b, qsizetype an, double x, double y, double zz) {
        zahl32(b, an, fest(x));
        zahl32(b, an + 4, fest(y));
        zahl32(b, an + 8, fest(zz));
    };
    xyzZahlen(p, 68, 0.9642, 1.0, 0.8249);

    const auto textTyp = [&](const QByteArray& text) {
        QByteArray b(8, '\0');
        zahl32(b, 0, sig("text"));
        return b + text + '\0';
    };
    const auto beschreibung = [&](const QByteArray& text) {
        QByteArray b(12, '\0');
        zahl32(b, 0, sig("desc"));
        // The stated length includes the closing zero byte. The zeros appended after the text are
        // the empty Unicode and script variants that this type requires.
        zahl32(b, 8, quint32(text.size() + 1));
        return b + text + '\0' + QByteArray(4 + 4 + 2 + 1 + 67, '\0');
    };
    const auto xyz = [&](double x, double y, double zz) {
        QByteArray b(20, '\0');
        zahl32(b, 0, sig("XYZ "));
        xyzZahlen(b, 8, x, y, zz);
        return b;
    };
    const auto kurve = [&] {
        QByteArray b(14, '\0');
        zahl32(b, 0, sig("curv"));
        // With a count of 1 the curve holds no table, only one gamma exponent in 8.8 fixed point.
        zahl32(b, 8, 1);
        zahl16(b, 12, 0x0233);
        return b;
    };
    const QList<QPair<const char*, QByteArray>> tags{
        {"desc", beschreibung("sRGB IEC61966-2.1 (Velmor)")},
        {"cprt", textTyp("Public Domain")},
        {"wtpt", xyz(0.9642, 1.0, 0.8249)},
        {"rXYZ", xyz(0.4361, 0.2225, 0.0139)},
        {"gXYZ", xyz(0.3851, 0.7169, 0.0971)},
        {"bXYZ", xyz(0.1431, 0.0606, 0.7141)},
        {"rTRC", kurve()},
        {"gTRC", kurve()},
        {"bTRC", kurve()},
    };
    zahl32(p, 128, quint32(tags.size()));
    // The data begins right after the table: 128 header bytes, 4 for the count and 9 entries of 12
    // bytes make 240. Another tag moves this start by 12.
    qsizetype lage = 240;
    for (qsizetype i = 0; i < tags.size(); ++i) {
        // Tag data must start on a multiple of four: the description ends at 357, so the next tag
        // starts at 360. With the present tags the last one ends at 510, inside the 512 bytes;
        // longer texts would enlarge the array past the size in the header.
        lage = (lage + 3) / 4 * 4;
        zahl32(p, 132 + 12 * i, sig(tags[i].first));
        zahl32(p, 136 + 12 * i, quint32(lage));
        zahl32(p, 140 + 12 * i, quint32(tags[i].second.size()));
        p.replace(lage, tags[i].second.size(), tags[i].second);
        lage += tags[i].second.size();
    }
    return p;
}

// Finds the key, works out where its value ends by the kind of value, and cuts both out of the
// text. A dictionary without the key comes back as an unchanged copy.
QByteArray _eintragEntfernen(QByteArrayView dict, QByteArrayView schluessel) {
    qsizetype start = -1;
    for (qsizetype i = dict.indexOf(schluessel); i >= 0; i = dict.indexOf(schluessel, i + 1)) {
        const qsizetype nach = i + schluessel.size();
        // A letter or digit right after the match means a longer name: searching "/AA" must not
        // stop at "/AAB".
        if (nach >= dict.size() || !std::isalnum(static_cast<unsigned char>(dict[nach]))) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return dict.toByteArray();
    qsizetype k = start + schluessel.size();
    while (k < dict.size() && (dict[k] == ' ' || dict[k] == '\r' || dict[k] == '\n' || dict[k] == '\t'))
        ++k;
    qsizetype ende = k;
    if (dict.sliced(k).startsWith("<<")) {
        ende = pdf_nachtrag::dictEnde(dict, k);
    } else if (k < dict.size() && dict[k] == '[') {
        // Strings inside may hold brackets: the shared reader skips them.
        ende = pdf_nachtrag::arrayEnde(dict, k);
    } else if (const qsizetype r = verweisEnde(dict, k); r >= 0) {
        ende = r;
    } else {
        // The slash of a name value is itself a delimiter and has to be stepped over, or the loop
        // would end at once.
        qsizetype w = k < dict.size() && dict[k] == '/' ? k + 1 : k;
        while (w < dict.size() && !istPdfLeer(dict[w]) && !QByteArrayView("/<>[]()").contains(dict[w]))
            ++w;
        if (w > k + (k < dict.size() && dict[k] == '/' ? 1 : 0))
            ende = w;
    }
    QByteArray aus = dict.toByteArray();
    aus.remove(start, ende - start);
    return aus;
}

// Writes `info` as a wholly new dictionary under the first free number; entries of an existing one
// are not merged in. Keys become PDF names without escaping, so they must be plain names such as
// "Title".
QByteArray metadatenSchreibenRoh(const QByteArray& pdf, const InfoEintraege& info) {
    const PdfRoh roh(pdf);
    QByteArray dict = "<<";
    for (const auto& [k, v] : info)
        dict += " /" + k.toLatin1() + ' ' + pdf_nachtrag::pdfText(v);
    dict += " >>";
    const qint64 nummer = roh.groesse();
    return roh.nachtragen({{nummer, dict}}, QByteArray::number(nummer) + " 0 R");
}

QByteArray pdfAKennzeichnen(const QByteArray& pdf, const InfoEintraege& metadaten) {
    // Taken once, so a replaced creation date and the modification date are identical.
    const QString jetzt = pdf_nachtrag::pdfDatum(QDateTime::currentDateTime());
    InfoEintraege info;
    for (const auto& [k, v] : metadaten) {
        // Producer and both dates are not on this list because they are added below; letting them
        // through would put those keys in twice. Values left blank after cleaning are skipped, so
        // neither the dictionary nor the packet mentions them.
        static const QStringList erlaubt{"Title", "Author", "Subject", "Keywords", "Creator"};
        const QString sauber = xmlTauglich(v);
        if (erlaubt.contains(k) && !sauber.trimmed().isEmpty())
            info.append({k, sauber});
    }
    info.append({QStringLiteral("Producer"), hersteller});
    const QString erstellt = wert(metadaten, "CreationDate");
    info.append({QStringLiteral("CreationDate"), istPdfDatum(erstellt) ? erstellt : jetzt});
    info.append({QStringLiteral("ModDate"), jetzt});

    const QByteArray mitInfo = metadatenSchreibenRoh(pdf, info);
    const PdfRoh roh(mitInfo);
    // Must be read from the file that already has the information dictionary, since that object
    // took the number that was free before. The packet gets g and the profile g + 1.
    const qint64 g = roh.groesse();
    const QByteArray packet = xmpErzeugen(info).toUtf8();
    const QByteArray profil = srgbProfil();
    // Without a root reference, or with one that leads to no dictionary, marking fails with a
    // FormatFehler and nothing is returned.
    const std::optional<qint64> wurzel = PdfRoh::verweis(roh.trailer(), "/Root");
    if (!wurzel)
        throw FormatFehler(QStringLiteral("Kein Katalog"));
    const std::optional<QByteArray> alt = roh.dict(*wurzel);
    if (!alt)
        throw FormatFehler(QStringLiteral("Kein Katalog"));
    QByteArray katalog = *alt;
    // /Metadata and /OutputIntents are written anew below and must not stand twice. The form, the
    // opening action, the additional actions and the rendering flag leave the catalog for good.
    for (const char* s : {"/Metadata", "/OutputIntents", "/AcroForm", "/OpenAction", "/AA", "/NeedsRendering"})
        katalog = _eintragEntfernen(katalog, s);
    // Opens the dictionary at its end so entries can be appended; the last ">>" of the text added
    // below closes it again.
    if (katalog.endsWith(">>"))
        katalog.chop(2);
    katalog = katalog.trimmed();
    katalog += " /Metadata " + QByteArray::number(g) +
               " 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier "
               "(sRGB IEC61966-2.1) /RegistryName (http://www.color.org) /Info (sRGB IEC61966-2.1) "
               "/DestOutputProfile " + QByteArray::number(g + 1) + " 0 R >>] >>";
    // The catalog is replaced under its own number, so /Root stays valid. Both lengths count bytes
    // of the encoded data, without the line break before "endstream". The packet has no filter and
    // stays readable as plain text; /N 3 matches the three channels of the RGB profile.
    return roh.nachtragen({
        {g, "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(packet.size()) + " >>\nstream\n" +
                packet + "\nendstream"},
        {g + 1, "<< /N 3 /Length " + QByteArray::number(profil.size()) + " >>\nstream\n" + profil + "\nendstream"},
        {*wurzel, katalog},
    });
}

}  // namespace velmor::pdfa

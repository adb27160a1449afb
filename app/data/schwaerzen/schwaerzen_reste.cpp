// Pruning what a redacted page references beyond its new content.
#include "data/schwaerzen/schwaerzen_reste.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include <QMap>

namespace velmor::schwaerzen_reste {

using namespace pdf_objekte::zeichen;

namespace {

// A page's content may be large, but never larger than this when inflated.
constexpr qint64 maxInhalt = 268'435'456;
// Bounds the climb through /Parent in geerbt, so a page tree whose parents form a loop still ends.
constexpr int maxElternTiefe = 64;

// The resource kinds whose entries the content names.
const char* const benannteArten[] = {"/Font",    "/XObject",    "/ExtGState", "/Pattern",
                                     "/Shading", "/ColorSpace", "/Properties"};
// What a redacted page no longer carries: a picture of the old page, and
// the old page's own metadata and private application data.
const char* const alteSeitenDaten[] = {"/Thumb", "/Metadata", "/PieceInfo"};

// A name as written ("/F#31") in its plain form ("/F1").
QByteArray klarName(QByteArrayView name) {
    // Content names and resource keys both pass through here before they are compared, so two
    // spellings of one name match.
    if (!name.contains('#'))
        return name.toByteArray();
    QByteArray klar;
    klar.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A '#' counts as an escape only with two hex digits after it inside the name: "#31" gives
        // 3 * 16 + 1 = 49, the character '1'. Otherwise it stays as an ordinary byte.
        if (name[i] == '#' && i + 2 < name.size() && hexWert(name[i + 1]) >= 0 && hexWert(name[i + 2]) >= 0) {
            klar.append(char(hexWert(name[i + 1]) * 16 + hexWert(name[i + 2])));
            i += 2;
        } else {
            klar.append(name[i]);
        }
    }
    return klar;
}

// The data of an inline image ends at "EI" standing alone after whitespace.
qsizetype nachBildDaten(QByteArrayView s, qsizetype i) {
    for (qsizetype k = i; k + 1 < s.size(); ++k)
        if (s[k] == 'E' && s[k + 1] == 'I' && (k == i || istPdfLeer(s[k - 1])) &&
            (k + 2 == s.size() || istPdfLeer(s[k + 2]) || istPdfTrenner(s[k + 2])))
            return k + 2;
    // Without a closing "EI" the rest of the stream counts as image data, and the scan in
    // inhaltsNamen ends there.
    return s.size();
}

void namenAusStrom(const PdfObjekte& o, const PdfWert& verweis, QSet<QByteArray>& namen) {
    const std::optional<PdfVerweis> v = verweis.verweis();
    if (!v || !o.istStrom(v->nummer))
        return;
    // A stream whose data does not come back ends the run with an exception: going on with too few
    // names would prune resources the page still draws with.
    const std::optional<QByteArray> daten = o.stromDaten(v->nummer, maxInhalt);
    if (!daten)
        throw ZustandsFehler(QStringLiteral("Seiteninhalt ließ sich nicht prüfen"));
    namen.unite(inhaltsNamen(*daten));
}

// Holds one parsed view of the document for all pages and only builds new page dictionaries;
// writing them is left to seitenBereinigen.
class Bereiniger {
public:
    explicit Bereiniger(const QByteArray& pdf) : _o(PdfObjekte::text(pdf)) {}

    // The page's dictionary as it is to be written; none when the page
    // object cannot be read.
    std::optional<PdfDict> seite(qint64 nummer) {
        const std::shared_ptr<const PdfDict> alt = _o.dict(PdfWert(PdfVerweis{nummer}));
        if (!alt)
            return std::nullopt;
        QSet<QByteArray> namen;
        if (const PdfWert* inhalt = alt->wert("/Contents"))
            namenAusInhalt(*inhalt, namen);
        // The resources may come from an ancestor shared with other pages. The pruned set goes
        // into this page's own dictionary, and the ancestor stays as it is.
        const std::shared_ptr<const PdfDict> ressourcen = _o.dict(geerbt(*alt, "/Resources"));
        PdfDict neu;
        for (const auto& [schluessel, wert] : *alt) {
            bool weg = schluessel == "/Resources";
            for (const char* s : alteSeitenDaten)
                weg = weg || schluessel == s;
            if (!weg)
                neu.setzen(schluessel, wert);
        }
        // Written even when nothing is left: without an entry of its own the page would inherit
        // the ancestor's full /Resources again.
        neu.setzen("/Resources", ressourcen ? PdfWert(ressourcenBeschnitten(_o, *ressourcen, namen)) : PdfWert(PdfDict{}));
        return neu;
    }

    const PdfObjekte& objekte() const { return _o; }

private:
    // An entry of the page or of the nearest ancestor that has it.
    PdfWert geerbt(const PdfDict& seite, QByteArrayView schluessel) const {
        const PdfDict* knoten = &seite;
        // Keeps the ancestor alive while `knoten` points into it. The next parent is looked up
        // before the assignment releases the old one, to which `eltern` still points.
        std::shared_ptr<const PdfDict> halter;
        for (int tiefe = 0; knoten && tiefe < maxElternTiefe; ++tiefe) {
            if (const PdfWert* w = knoten->wert(schluessel))
                return *w;
            const PdfWert* eltern = knoten->wert("/Parent");
            halter = eltern ? _o.dict(*eltern) : nullptr;
            knoten = halter.get();
        }
        return {};
    }

    // /Contents is either one stream or an array of them; the names of all parts go into the same
    // set.
    void namenAusInhalt(const PdfWert& inhalt, QSet<QByteArray>& namen) const {
        if (inhalt.verweis() && _o.istStrom(inhalt.verweis()->nummer)) {
            namenAusStrom(_o, inhalt, namen);
            return;
        }
        if (const std::shared_ptr<const PdfListe> liste = _o.array(inhalt))
            for (const PdfWert& teil : *liste)
                namenAusStrom(_o, teil, namen);
    }

    PdfObjekte _o;
};

}  // namespace

// Splits the content into tokens without interpreting operators and collects each name outside
// strings, comments and image data. "/F1 12 Tf (a/b) Tj" gives only "/F1". A name that is no
// resource does no harm, since it matches no key or merely keeps an entry.
QSet<QByteArray> inhaltsNamen(QByteArrayView s) {
    QSet<QByteArray> namen;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const char c = s[i];
        if (istPdfLeer(c) || c == '[' || c == ']' || c == '{' || c == '}' || c == '>') {
            ++i;
        } else if (c == '%') {
            while (i < n && s[i] != '\n' && s[i] != '\r')
                ++i;
        } else if (c == '(') {
            // Parentheses nest inside a string: "(a(b)c)" runs through the depths 1, 2, 1, 0 and
            // ends at the last one. A backslash skips the byte after it, so an escaped parenthesis
            // does not count.
            int tiefe = 0;
            for (; i < n; ++i) {
                if (s[i] == '\\') {
                    ++i;
                } else if (s[i] == '(') {
                    ++tiefe;
                } else if (s[i] == ')' && --tiefe == 0) {
                    ++i;
                    break;
                }
            }
        } else if (c == '<') {
            if (i + 1 < n && s[i + 1] == '<') {
                // Only the opening marks are skipped, so names inside a dictionary written in the
                // content are collected too.
                i += 2;
            } else {
                while (i < n && s[i] != '>')
                    ++i;
                // On an unclosed hex string this steps past `n`, which the loop condition absorbs.
                ++i;
            }
        } else if (c == '/') {
            qsizetype e = i + 1;
            while (e < n && !istPdfLeer(s[e]) && !istPdfTrenner(s[e]))
                ++e;
            // The leading slash stays part of the name, as in the dictionary keys it is compared
            // with.
            namen.insert(klarName(s.sliced(i, e - i)));
            i = e;
        } else {
            qsizetype e = i;
            while (e < n && !istPdfLeer(s[e]) && !istPdfTrenner(s[e]))
                ++e;
            if (e == i)
                e = i + 1;  // a stray ')' or the like
            // Words matter only for "ID". Read as content, binary image data could open a string
            // with a chance '(' and swallow the names after it.
            const QByteArrayView wort = s.sliced(i, e - i);
            i = e;
            // After "ID" and one whitespace byte the image data follows.
            if (wort == "ID")
                i = nachBildDaten(s, std::min(i + 1, n));
        }
    }
    return namen;
}

// Repeats until no new names turn up, because a form or pattern without its own /Resources draws
// with the page's. If the page names only /X1 and that form uses /F2, the first round passes /Font
// before it reads /X1; the second round keeps /F2. `namen` is a copy, so the caller's set does not
// grow.
PdfDict ressourcenBeschnitten(const PdfObjekte& o, const PdfDict& ressourcen, QSet<QByteArray> namen) {
    QMap<QByteArray, PdfDict> arten;
    // Each stream is read once, so forms that name each other cannot keep the loop running.
    QSet<qint64> gelesen;
    for (bool weiter = true; weiter;) {
        weiter = false;
        arten.clear();
        for (const char* art : benannteArten) {
            const PdfWert* wert = ressourcen.wert(art);
            const std::shared_ptr<const PdfDict> eintraege = wert ? o.dict(*wert) : nullptr;
            if (!eintraege)
                continue;
            PdfDict behalten;
            for (const auto& [name, eintrag] : *eintraege) {
                if (!namen.contains(klarName(name)))
                    continue;
                // Stored under the key as written; the plain form serves only the comparison.
                behalten.setzen(name, eintrag);
                const std::optional<PdfVerweis> v = eintrag.verweis();
                if ((qstrcmp(art, "/XObject") == 0 || qstrcmp(art, "/Pattern") == 0) && v &&
                    !gelesen.contains(v->nummer) && o.istStrom(v->nummer)) {
                    gelesen.insert(v->nummer);
                    const std::shared_ptr<const PdfDict> d = o.dict(eintrag);
                    if (d && !d->enthaelt("/Resources") && !(d->wert("/Subtype") && d->wert("/Subtype")->istName("/Image"))) {
                        const qsizetype vorher = namen.size();
                        namenAusStrom(o, eintrag, namen);
                        weiter = weiter || namen.size() != vorher;
                    }
                }
            }
            if (!behalten.isEmpty())
                arten.insert(art, behalten);
        }
    }
    // Built from nothing, so keys other than /ProcSet and the kinds above fall away. Content never
    // names /ProcSet, hence it is taken over whole.
    PdfDict neu;
    if (const PdfWert* procSet = ressourcen.wert("/ProcSet"))
        neu.setzen("/ProcSet", *procSet);
    for (auto it = arten.cbegin(); it != arten.cend(); ++it)
        neu.setzen(it.key(), it.value());
    return neu;
}


// `seiten` holds 0-based page indices; those out of range are passed over. The new dictionaries
// are gathered first and written in one step, so an exception leaves no half-pruned result.
QByteArray seitenBereinigen(const QByteArray& pdf, const QList<int>& seiten) {
    if (seiten.isEmpty())
        return pdf;
    Bereiniger b(pdf);
    const QList<qint64> nummern = b.objekte().seitenNummern();
    QMap<qint64, QByteArray> neu;
    for (int s : seiten) {
        if (s < 0 || s >= nummern.size())
            continue;
        const std::optional<PdfDict> d = b.seite(nummern[s]);
        if (!d)
            throw ZustandsFehler(QStringLiteral("Seiteninhalt ließ sich nicht prüfen"));
        neu.insert(nummern[s], pdf_objekte::pdfWertText(PdfWert(*d)));
    }
    if (neu.isEmpty())
        return pdf;
    return PdfRoh(pdf).nachtragen(neu);
}

// Takes the marker and the /AP beside it out of each dictionary object that carries the marker;
// other appearances stay.
QByteArray erfundeneAussehenEntfernen(const QByteArray& pdf) {
    constexpr QByteArrayView schluessel = "/PDFIUM_HasGeneratedAP";
    if (!pdf.contains(schluessel.toByteArray()))
        return pdf;
    const PdfRoh roh(pdf);
    QMap<qint64, QByteArray> neu;
    for (const qint64 n : roh.mitSchluessel(schluessel)) {
        const std::optional<QByteArray> text = roh.objekt(n);
        if (!text || !text->startsWith("<<") || !text->endsWith(">>"))
            continue;
        std::optional<QByteArray> ohne = pdf_nachtrag::ohneSchluessel(*text, schluessel);
        // /AP goes only if removing the marker really changed the text. An object that merely
        // contains the word elsewhere keeps its appearance.
        if (ohne && *ohne != *text)
            ohne = pdf_nachtrag::ohneSchluessel(*ohne, "/AP");
        if (ohne && *ohne != *text)
            neu.insert(n, *ohne);
    }
    return neu.isEmpty() ? pdf : roh.nachtragen(neu);
}

}  // namespace velmor::schwaerzen_reste

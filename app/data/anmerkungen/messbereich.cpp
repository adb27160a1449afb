/*
 * Reads the measuring areas of PDF pages from their /VP viewports and writes them back as an
 * appended update. In memory an area is a scale 1:N with a box relative to the lower left corner
 * of the page box, or without a box for the whole page. Reading resolves values through
 * PdfObjekte, turns unit and factor into N and subtracts the page corner. Writing edits the page
 * dictionary as text: it cuts out the old /VP, adds the corner again and appends new viewports in
 * metres. Both directions must use the same page box, or areas would move.
 */
#include "data/anmerkungen/messbereich.h"
#include "data/anmerkungen/massstab_grenze.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "l10n/sprache.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace velmor {

namespace {

// Millimetres on paper per point (25.4 / 72).
constexpr double mmProPunkt = 0.35277777777777775;

// Fixed decimals in the C locale, halves away from zero on the exact value.
QString festeStellen(int stellen, double wert) {
    // zahlText rounds exactly as wanted and writes no thousands separator;
    // only its decimal sign follows the interface language.
    return sprache::zahlText(stellen, wert).replace(u',', u'.');
}

// Needs a text with a decimal point: "2.500" becomes "2.5" and "3.000" becomes "3", but "100"
// would shrink to "1".
QString ohneEndNullen(QString text) {
    static const QRegularExpression endNullen(QStringLiteral(R"(\.?0+$)"));
    return text.remove(endNullen);
}

QString pdfText(const QString& text) { return QString::fromLatin1(pdf_nachtrag::pdfText(text)); }

// ---- Reading through the object reader ----

std::shared_ptr<const PdfDict> eintragDict(const PdfObjekte& o, const PdfDict& d, const char* schluessel) {
    const PdfWert* w = d.wert(schluessel);
    return w ? o.dict(*w) : nullptr;
}

// A box from a value that resolves to an array of exactly four entries.
// Any other array is refused before its entries are looked at: pages share
// an inherited box, and a crafted one of a million entries must not cost
// its length once per page.
std::optional<PdfRechteck> boxAus(const PdfObjekte& o, const PdfWert* wert) {
    const std::shared_ptr<const PdfListe> liste = wert ? o.array(*wert) : nullptr;
    if (!liste || liste->size() != 4)
        return std::nullopt;
    // An entry that is no number stays in the list as none and counts as 0 in _boxAus, so the box
    // survives with that edge at 0.
    QList<std::optional<double>> zahlen;
    for (const PdfWert& eintrag : *liste)
        zahlen << o.zahl(eintrag);
    return messbereich::_boxAus(zahlen);
}

// The page box: /CropBox, else /MediaBox.
std::optional<PdfRechteck> seitenBox(const PdfObjekte& o, const PdfWert* crop, const PdfWert* media) {
    // A /CropBox that is present but gives no box of four entries falls through to the /MediaBox.
    if (const auto box = boxAus(o, crop))
        return box;
    return boxAus(o, media);
}

// Gathers the raw entries without judging them; _massstabAus and _bereichAus decide what is
// usable. What is missing or of the wrong type stays unset.
messbereich::ViewportAngaben angabenAus(const PdfObjekte& o, const PdfDict& viewport) {
    messbereich::ViewportAngaben a;
    if (const auto messung = eintragDict(o, viewport, "/Measure")) {
        if (const PdfWert* subtyp = messung->wert("/Subtype")) {
            const std::optional<PdfWert> name = o.aufloesen(*subtyp);
            // A bare keyword is no name.
            if (name && name->name() && name->name()->name.startsWith('/'))
                a.subtyp = QString::fromLatin1(name->name()->name);
        }
        const PdfWert* x = messung->wert("/X");
        const std::shared_ptr<const PdfListe> formate = x ? o.array(*x) : nullptr;
        // Only the first number format of /X counts. Without it the measurement is treated as
        // absent, even if a /Measure dictionary exists.
        if (const auto format = formate && !formate->isEmpty() ? o.dict(formate->front()) : nullptr) {
            a.messungVorhanden = true;
            if (const PdfWert* c = format->wert("/C"))
                a.c = o.zahl(*c);
            if (const PdfWert* u = format->wert("/U"))
                if (const std::optional<PdfWert> einheit = o.aufloesen(*u); einheit && einheit->zeichenkette())
                    a.einheit = einheit->zeichenkette()->text();
        }
    }
    a.bbox = boxAus(o, viewport.wert("/BBox"));
    if (const PdfWert* n = viewport.wert("/Name"))
        if (const std::optional<PdfWert> name = o.aufloesen(*n); name && name->zeichenkette())
            a.name = name->zeichenkette()->text();
    return a;
}

// The page boxes of page objects as the reader sees them: /CropBox and
// /MediaBox each the page's own or else the nearest ancestor's (through
// /Parent, as the page tree hands them down). Nodes are parsed once, as the
// pages of a long document share their ancestors.
class SeitenBoxen {
public:
    // Keeps a reference, so the object reader must outlive this cache.
    explicit SeitenBoxen(const PdfObjekte& objekte) : _o(objekte) {}

    // Climbs from the page towards the root and keeps the first value met for each key, so the
    // page's own entry wins over an inherited one. The two keys may come from different nodes.
    std::optional<PdfRechteck> von(qint64 seite) {
        std::optional<PdfWert> crop, media;
        std::optional<qint64> knoten = seite;
        QSet<qint64> besucht;
        // The visited set ends a /Parent chain that loops, and the depth limit ends one that is
        // endlessly long. Whatever was found by then is used.
        for (int tiefe = 0; tiefe <= 64 && knoten && !besucht.contains(*knoten) && !(crop && media); ++tiefe) {
            besucht.insert(*knoten);
            const std::shared_ptr<const PdfDict> d = _dict(*knoten);
            if (!d)
                break;
            if (const PdfWert* w = d->wert("/CropBox"); w && !crop)
                crop = *w;
            if (const PdfWert* w = d->wert("/MediaBox"); w && !media)
                media = *w;
            const PdfWert* eltern = d->wert("/Parent");
            knoten = eltern && eltern->verweis() ? std::optional<qint64>(eltern->verweis()->nummer) : std::nullopt;
        }
        return seitenBox(_o, crop ? &*crop : nullptr, media ? &*media : nullptr);
    }

private:
    std::shared_ptr<const PdfDict> _dict(qint64 nummer) {
        const auto it = _dicts.constFind(nummer);
        if (it != _dicts.constEnd())
            return *it;
        // A failed lookup is stored as null too, so a broken node shared by many pages is not
        // parsed again for each one.
        return *_dicts.insert(nummer, _o.dict(PdfWert(PdfVerweis{nummer})));
    }

    const PdfObjekte& _o;
    QHash<qint64, std::shared_ptr<const PdfDict>> _dicts;
};

}  // namespace

// Moves an area along with page content that is scaled by f and then shifted. Enlarging by 2 makes
// each paper length stand for half as much, so 1:100 becomes 1:50. f must be above 0: it is a
// divisor, and a negative one would swap the edges of the box.
Messbereich Messbereich::transformiert(double f, double dx, double dy) const {
    Messbereich m = *this;
    if (box)
        m.box = PdfRechteck{box->links * f + dx, box->unten * f + dy, box->rechts * f + dx, box->oben * f + dy};
    m.massstab = massstab / f;
    return m;
}

// A shift changes no lengths, so the scale stays.
Messbereich Messbereich::verschoben(double dx, double dy) const {
    Messbereich m = *this;
    if (box)
        m.box = box->verschoben(dx, dy);
    return m;
}

size_t qHash(const Messbereich& m, size_t seed) {
    // The left edge alone stands for the box. Areas that differ only in the other edges share a
    // hash, which is allowed and merely costs a comparison.
    return qHashMulti(seed, m.massstab, m.name, m.box.has_value(), m.box ? m.box->links : 0.0);
}

namespace messbereich {

// The smallest box around the point wins, so a detail drawn at its own scale inside a larger plan
// takes precedence. Of equal areas the first in the list stays, and outside all boxes the first
// area without a box applies.
std::optional<Messbereich> messbereichBei(const QList<Messbereich>& bereiche, const PdfPunkt& punkt) {
    const Messbereich* bester = nullptr;
    double besteFlaeche = 0;
    for (const Messbereich& b : bereiche) {
        if (!b.box || !b.box->enthaelt(punkt))
            continue;
        const double flaeche = b.box->flaeche();
        if (!bester || flaeche < besteFlaeche) {
            bester = &b;
            besteFlaeche = flaeche;
        }
    }
    if (bester)
        return *bester;
    for (const Messbereich& b : bereiche)
        if (!b.box)
            return b;
    return std::nullopt;
}

// The keys are page positions counted from 0. Pages without a usable area are left out, and a page
// tree that cannot be read gives an empty map.
QMap<int, QList<Messbereich>> messbereicheAus(const PdfObjekte& objekte) {
    QList<PdfDict> seiten;
    try {
        seiten = objekte.seiten();
    } catch (const Fehler&) {
        return {};
    }
    QMap<int, QList<Messbereich>> ergebnis;
    for (qsizetype i = 0; i < seiten.size(); ++i) {
        const PdfDict& seite = seiten[i];
        const PdfWert* vp = seite.wert("/VP");
        const std::shared_ptr<const PdfListe> viewports = vp ? objekte.array(*vp) : nullptr;
        if (!viewports || viewports->isEmpty())
            continue;
        const std::optional<PdfRechteck> box = seitenBox(objekte, seite.wert("/CropBox"), seite.wert("/MediaBox"));
        QList<Messbereich> bereiche;
        for (const PdfWert& eintrag : *viewports) {
            const std::shared_ptr<const PdfDict> viewport = objekte.dict(eintrag);
            if (!viewport)
                continue;
            // A viewport without a usable scale is skipped on its own; the others of the page
            // still count.
            if (const auto bereich = _bereichAus(angabenAus(objekte, *viewport), box))
                bereiche << *bereich;
        }
        if (!bereiche.isEmpty())
            ergebnis.insert(int(i), bereiche);
    }
    return ergebnis;
}

// Replaces the areas of the pages named in the map and leaves other pages alone. A page with an
// empty list loses its /VP. When no dictionary changes, the input bytes come back as they were.
QByteArray messbereicheSchreiben(const QByteArray& daten, const QMap<int, QList<Messbereich>>& bereiche,
                                 std::optional<qsizetype> seitenzahl) {
    if (bereiche.isEmpty())
        return daten;
    const PdfRoh roh(daten);
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    // A tree this reader follows otherwise than the engine: the pages
    // cannot be told apart by their position.
    if (seitenzahl && seiten.size() != *seitenzahl)
        throw FormatFehler(QStringLiteral("Seitenbaum nicht lesbar"));
    // The boxes the reader will see, so that areas come back where they were.
    const PdfObjekte objekte = PdfObjekte::text(daten);
    SeitenBoxen boxen(objekte);
    QMap<qint64, QByteArray> neu;
    for (auto it = bereiche.cbegin(); it != bereiche.cend(); ++it) {
        if (it.key() < 0 || it.key() >= seiten.size())
            continue;
        const qint64 nummer = seiten[it.key()];
        std::optional<QByteArray> objekt;
        // The order of the handlers matters: a FormatFehler goes on to the caller, while another
        // Fehler only leaves this page without an object, and the page is skipped.
        try {
            objekt = roh.objekt(nummer);
        } catch (const FormatFehler&) {
            throw;
        } catch (const Fehler&) {
            // An object without "endobj" cannot be found.
        }
        if (!objekt || !objekt->startsWith("<<"))
            continue;
        // Latin-1 maps each byte to one character and back, so offsets in the text equal offsets
        // in the bytes and nothing in the dictionary is altered by the round trip.
        const QString dict = QString::fromLatin1(objekt->left(pdf_nachtrag::dictEnde(*objekt, 0)));
        // The old entry has to go before the new one is appended, or the dictionary would hold /VP
        // twice. None means the old value could not be delimited, and the page stays untouched.
        const std::optional<QString> ohneVp = _ohneVp(dict);
        if (!ohneVp)
            continue;
        // The box found through the reader includes inherited ones; the text search is the
        // fallback and sees only the page's own dictionary.
        const std::optional<PdfRechteck> gesehen = boxen.von(nummer);
        const PdfRechteck box = gesehen ? *gesehen : _rohBox(dict);
        const QString text = _vpAnhaengen(*ohneVp, it.value(), box);
        if (text != dict)
            neu.insert(nummer, text.toLatin1());
    }
    // The changed dictionaries go to the end as an update; the page objects are not rewritten in
    // place.
    return neu.isEmpty() ? daten : roh.nachtragen(neu);
}

std::optional<double> _einheitInMetern(const QString& einheit) {
    static const QList<std::pair<QStringList, double>> einheiten{
        {{"m", "meter", "metre", "meters"}, 1},
        {{"mm", "millimeter"}, 0.001},
        {{"cm", "zentimeter", "centimeter"}, 0.01},
        {{"dm"}, 0.1},
        {{"km", "kilometer"}, 1000},
        {{"in", "inch", "inches", "\""}, 0.0254},
        {{"ft", "feet", "foot", "'"}, 0.3048},
        {{"yd", "yard", "yards"}, 0.9144},
        {{"mi", "mile", "miles"}, 1609.344},
        {{"pt"}, 0.00035277777777777776},
    };
    // Case and outer blanks do not matter: " FT " gives 0.3048. An unknown unit gives none, and
    // with it no scale.
    const QString gesucht = einheit.trimmed().toLower();
    for (const auto& [namen, meter] : einheiten)
        if (namen.contains(gesucht))
            return meter;
    return std::nullopt;
}

std::optional<double> _massstabAus(const ViewportAngaben& a) {
    if (!a.messungVorhanden)
        return std::nullopt;
    // A missing subtype is accepted, another one than /RL is not.
    if (a.subtyp && *a.subtyp != QLatin1String("/RL"))
        return std::nullopt;
    // Written as a negated comparison so that a NaN is refused along with 0 and negative factors.
    if (!a.c || !(*a.c > 0) || !a.einheit)
        return std::nullopt;
    const auto meter = _einheitInMetern(*a.einheit);
    if (!meter)
        return std::nullopt;
    // `c` is real units per point. Taken to millimetres and divided by the paper millimetres per
    // point it gives N: 0.0352778 with unit m is 35.2778 mm per point, and over 0.352778 that is
    // 1:100.
    const double n = *a.c * *meter * 1000 / mmProPunkt;
    if (!massstabGueltig(n))
        return std::nullopt;
    return n;
}

// Accepts any two opposite corners and sorts them: 100 700 20 50 becomes left 20, bottom 50, right
// 100, top 700. Code that compares or shifts boxes can rely on that order.
std::optional<PdfRechteck> _boxAus(const QList<std::optional<double>>& eintraege) {
    if (eintraege.size() != 4)
        return std::nullopt;
    double w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = eintraege[i].value_or(0);
    return PdfRechteck{std::fmin(w[0], w[2]), std::fmin(w[1], w[3]), std::fmax(w[0], w[2]), std::fmax(w[1], w[3])};
}

std::optional<Messbereich> _bereichAus(const ViewportAngaben& a, const std::optional<PdfRechteck>& seitenBox) {
    const auto n = _massstabAus(a);
    if (!n)
        return std::nullopt;
    Messbereich m{.massstab = *n, .name = a.name};
    if (a.bbox) {
        // The file states the box in page coordinates, whose origin need not be the corner of the
        // page box. With a corner at 10, 20 the box 110 220 310 420 becomes 100 200 300 400.
        // _viewport adds the corner again.
        const double ux = seitenBox ? seitenBox->links : 0;
        const double uy = seitenBox ? seitenBox->unten : 0;
        m.box = a.bbox->verschoben(-ux, -uy);
        // Nearly the whole page counts as the whole page.
        if (seitenBox && m.box->flaeche() >= 0.98 * seitenBox->flaeche())
            m.box.reset();
    }
    return m;
}

// Three decimals at most, without trailing zeros: 12.34 and not 12.340. The test for the point
// protects whole numbers, whose zeros ohneEndNullen would cut off.
QString _zahl(double wert) {
    QString text = festeStellen(3, wert);
    if (text.contains(u'.'))
        text = ohneEndNullen(text);
    return text;
}

// Factors are small and need more digits than coordinates: at 1:1 the value is 0.0003527778, which
// three decimals would turn into 0. Ten decimals always bring a point, so the zeros can be cut
// without a test.
QString _c(double wert) { return ohneEndNullen(festeStellen(10, wert)); }

// Finds only boxes written out as an array in this dictionary, not references or inherited ones.
// Entries that are no numbers count as 0, and without a box of four entries the result is 612 ×
// 792 points.
PdfRechteck _rohBox(const QString& seitenDict) {
    static const QRegularExpression crop(QStringLiteral(R"(/CropBox\s*\[([^\]]*)\])"));
    static const QRegularExpression media(QStringLiteral(R"(/MediaBox\s*\[([^\]]*)\])"));
    static const QRegularExpression weiss(QStringLiteral(R"(\s+)"));
    QRegularExpressionMatch m = crop.match(seitenDict);
    if (!m.hasMatch())
        m = media.match(seitenDict);
    if (m.hasMatch()) {
        const QStringList teile = m.captured(1).split(weiss, Qt::SkipEmptyParts);
        if (teile.size() == 4) {
            QList<std::optional<double>> werte;
            for (const QString& t : teile) {
                bool ok = false;
                const double v = t.toDouble(&ok);
                werte << (ok ? v : 0.0);
            }
            return *_boxAus(werte);
        }
    }
    return {0, 0, 612, 792};
}

// Gives the dictionary unchanged when it has no /VP, and none when the value is neither an array
// nor a reference. The lookahead keeps longer keys that merely begin with /VP from matching.
std::optional<QString> _ohneVp(const QString& seitenDict) {
    static const QRegularExpression schluessel(QStringLiteral(R"(/VP(?![A-Za-z])\s*)"));
    static const QRegularExpression verweis(QStringLiteral(R"(\d+\s+\d+\s+R)"));
    const QRegularExpressionMatch m = schluessel.match(seitenDict);
    if (!m.hasMatch())
        return seitenDict;
    const qsizetype wert = m.capturedEnd();
    qsizetype ende = -1;
    if (wert < seitenDict.size() && seitenDict[wert] == u'[') {
        ende = pdf_nachtrag::arrayEnde(seitenDict.toLatin1(), wert);
    } else {
        // Anchored at the value's start, as a free search could catch the reference of a later key
        // and cut out everything before it. From "/VP 12 0 R /Rotate 90" exactly "/VP 12 0 R"
        // goes; the object referred to stays in the file.
        const QRegularExpressionMatch v = verweis.match(seitenDict, wert, QRegularExpression::NormalMatch,
                                                        QRegularExpression::AnchorAtOffsetMatchOption);
        if (!v.hasMatch())
            return std::nullopt;
        ende = v.capturedEnd();
    }
    return seitenDict.left(m.capturedStart()) + seitenDict.mid(ende);
}

QString _viewport(const Messbereich& bereich, const PdfRechteck& rohBox) {
    // The counterpart of _bereichAus: shifts the box back to page coordinates. An area without a
    // box gets the whole page box, which reading recognises as the full page again.
    const PdfRechteck b = bereich.box ? bereich.box->verschoben(rohBox.links, rohBox.unten) : rohBox;
    QString s = QStringLiteral("<< /Type /Viewport /BBox [%1 %2 %3 %4]")
                    .arg(_zahl(b.links), _zahl(b.unten), _zahl(b.rechts), _zahl(b.oben));
    if (!bereich.name.isEmpty())
        s += QStringLiteral(" /Name ") + pdfText(bereich.name);
    // Always written in metres, whatever unit the area was read in. /X carries the conversion from
    // points to metres, so the factors of /D and /A are 1. For 1:100 its /C is 0.0352777778, which
    // _massstabAus turns back into 100 but for a tiny rounding remainder.
    s += QStringLiteral(" /Measure << /Type /Measure /Subtype /RL /R ") +
         pdfText(QStringLiteral("1:") + _zahl(bereich.massstab)) +
         QStringLiteral(" /X [<< /Type /NumberFormat /U (m) /C ") + _c(mmProPunkt * bereich.massstab / 1000) +
         QStringLiteral(" /D 100 >>] /D [<< /Type /NumberFormat /U (m) /C 1 /D 100 >>]"
                        " /A [<< /Type /NumberFormat /U (sq m) /C 1 /D 100 >>] >> >>");
    return s;
}

// Expects a dictionary from which _ohneVp has already removed the old entry. A text that does not
// end in ">>" comes back unchanged, since there is no known place to insert.
QString _vpAnhaengen(const QString& seitenDict, const QList<Messbereich>& bereiche, const PdfRechteck& rohBox) {
    if (bereiche.isEmpty() || !seitenDict.endsWith(QStringLiteral(">>")))
        return seitenDict;
    QStringList viewports;
    for (const Messbereich& b : bereiche)
        viewports << _viewport(b, rohBox);
    // Opens the dictionary by taking off its closing brackets and the white space before them; the
    // return line closes it again behind the new entry.
    QString text = seitenDict.chopped(2);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text + QStringLiteral(" /VP [") + viewports.join(u' ') + QStringLiteral("] >>");
}

}  // namespace messbereich
}  // namespace velmor

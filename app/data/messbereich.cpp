/*
 * Converts the scale of PDF viewports in both directions and finds the measuring area that applies
 * at a point. On reading, _bereichAus turns the entries of a viewport into an area whose box is
 * relative to the page's lower left corner, with the scale as the n of 1:n. On writing,
 * _vpAnhaengen adds the raw page box's origin back and appends the areas to the page dictionary as
 * text. Both directions have to use the same origin and mmProPunkt, or areas shift or change scale
 * on a round trip.
 */
#include "data/messbereich.h"

#include "l10n/sprache.h"

#include <QRegularExpression>
#include <cmath>

namespace velmor {

namespace {

// Millimetres on paper per point (25.4 / 72).
constexpr double mmProPunkt = 0.35277777777777775;

// A PDF text string: literal when every character is printable ASCII,
// else UTF-16BE with byte-order mark in hexadecimal.
QString pdfText(const QString& text) {
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() >= 32 && c.unicode() <= 126;
    if (ascii) {
        QString s = text;
        // The backslash goes first; otherwise the backslashes added before the parentheses would
        // be doubled themselves.
        s.replace(u'\\', QStringLiteral("\\\\")).replace(u'(', QStringLiteral("\\(")).replace(u')', QStringLiteral("\\)"));
        return u'(' + s + u')';
    }
    QString hex = QStringLiteral("<FEFF");
    // Works on UTF-16 units, so a character outside the basic plane comes out as its surrogate
    // pair; ä becomes 00E4.
    for (const QChar c : text)
        hex += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return hex + u'>';
}

// Fixed decimals in the C locale, halves away from zero on the exact value.
QString festeStellen(int stellen, double wert) {
    // zahlText rounds exactly as wanted and writes no thousands separator;
    // only its decimal sign follows the interface language.
    return sprache::zahlText(stellen, wert).replace(u',', u'.');
}

// Needs a text with a decimal point: 2.500 becomes 2.5 and 100.000 becomes 100, but a plain 100
// would shrink to 1.
QString ohneEndNullen(QString text) {
    static const QRegularExpression endNullen(QStringLiteral(R"(\.?0+$)"));
    return text.remove(endNullen);
}

}  // namespace

Messbereich Messbereich::transformiert(double f, double dx, double dy) const {
    Messbereich m = *this;
    if (box)
        m.box = PdfRechteck{box->links * f + dx, box->unten * f + dy, box->rechts * f + dx, box->oben * f + dy};
    // Enlarging the drawing makes each paper millimetre stand for less: 1:100 at f = 2 becomes
    // 1:50. f must not be zero.
    m.massstab = massstab / f;
    return m;
}

Messbereich Messbereich::verschoben(double dx, double dy) const {
    Messbereich m = *this;
    if (box)
        m.box = box->verschoben(dx, dy);
    return m;
}

// Only the left edge of the box enters the hash. Areas that differ elsewhere collide, which a hash
// allows.
size_t qHash(const Messbereich& m, size_t seed) {
    return qHashMulti(seed, m.massstab, m.name, m.box.has_value(), m.box ? m.box->links : 0.0);
}

namespace messbereich {

// The smallest box around the point wins, so a detail inside a larger plan keeps its own scale; on
// equal size the earlier one stays. The first area without a box applies only when no box contains
// the point.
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
    const QString gesucht = einheit.trimmed().toLower();
    for (const auto& [namen, meter] : einheiten)
        if (namen.contains(gesucht))
            return meter;
    return std::nullopt;
}

std::optional<double> _massstabAus(const ViewportAngaben& a) {
    if (!a.messungVorhanden)
        return std::nullopt;
    // A missing subtype counts as /RL.
    if (a.subtyp && *a.subtyp != QLatin1String("/RL"))
        return std::nullopt;
    // Written as a negated comparison so that NaN is rejected too.
    if (!a.c || !(*a.c > 0) || !a.einheit)
        return std::nullopt;
    const auto meter = _einheitInMetern(*a.einheit);
    if (!meter)
        return std::nullopt;
    // Real millimetres per point divided by paper millimetres per point: c = 0.0352778 with unit m
    // gives 35.2778 / 0.352778, about 100.
    const double n = *a.c * *meter * 1000 / mmProPunkt;
    if (!std::isfinite(n) || !(n > 0))
        return std::nullopt;
    return n;
}

// Accepts the corners in either order: 200 300 0 100 becomes 0 100 200 300. A missing entry counts
// as 0.
std::optional<PdfRechteck> _boxAus(const QList<std::optional<double>>& eintraege) {
    if (eintraege.size() != 4)
        return std::nullopt;
    double w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = eintraege[i].value_or(0);
    return PdfRechteck{std::fmin(w[0], w[2]), std::fmin(w[1], w[3]), std::fmax(w[0], w[2]), std::fmax(w[1], w[3])};
}

// An area that loses its box here becomes the fallback for the whole page in messbereichBei.
// Without a page box the coordinates stay as given and the box is kept.
std::optional<Messbereich> _bereichAus(const ViewportAngaben& a, const std::optional<PdfRechteck>& seitenBox) {
    const auto n = _massstabAus(a);
    if (!n)
        return std::nullopt;
    Messbereich m{.massstab = *n, .name = a.name};
    if (a.bbox) {
        const double ux = seitenBox ? seitenBox->links : 0;
        const double uy = seitenBox ? seitenBox->unten : 0;
        m.box = a.bbox->verschoben(-ux, -uy);
        // Nearly the whole page counts as the whole page.
        if (seitenBox && m.box->flaeche() >= 0.98 * seitenBox->flaeche())
            m.box.reset();
    }
    return m;
}

QString _zahl(double wert) {
    QString text = festeStellen(3, wert);
    if (text.contains(u'.'))
        text = ohneEndNullen(text);
    return text;
}

// Ten decimals because the factor is small: 1:100 gives 0.0352777778, while three decimals would
// leave 0.035 and read back as about 1:99.2.
QString _c(double wert) { return ohneEndNullen(festeStellen(10, wert)); }

// The crop box takes precedence over the media box. An unreadable number counts as 0, and without
// four entries the result is 612 by 792 points.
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

QString _viewport(const Messbereich& bereich, const PdfRechteck& rohBox) {
    // Undoes the shift made in _bereichAus. An area without a box is written with the full page
    // box.
    const PdfRechteck b = bereich.box ? bereich.box->verschoben(rohBox.links, rohBox.unten) : rohBox;
    QString s = QStringLiteral("<< /Type /Viewport /BBox [%1 %2 %3 %4]")
                    .arg(_zahl(b.links), _zahl(b.unten), _zahl(b.rechts), _zahl(b.oben));
    // Appended after arg() has run, so a %1 inside the name stays plain text.
    if (!bereich.name.isEmpty())
        s += QStringLiteral(" /Name ") + pdfText(bereich.name);
    s += QStringLiteral(" /Measure << /Type /Measure /Subtype /RL /R ") +
         pdfText(QStringLiteral("1:") + _zahl(bereich.massstab)) +
         QStringLiteral(" /X [<< /Type /NumberFormat /U (m) /C ") + _c(mmProPunkt * bereich.massstab / 1000) +
         QStringLiteral(" /D 100 >>] /D [<< /Type /NumberFormat /U (m) /C 1 /D 100 >>]"
                        " /A [<< /Type /NumberFormat /U (sq m) /C 1 /D 100 >>] >> >>");
    return s;
}

// Returns the dictionary unchanged unless it ends exactly in >>. It does not look for an existing
// /VP, so the caller must pass a dictionary without one.
QString _vpAnhaengen(const QString& seitenDict, const QList<Messbereich>& bereiche, const PdfRechteck& rohBox) {
    if (bereiche.isEmpty() || !seitenDict.endsWith(QStringLiteral(">>")))
        return seitenDict;
    QStringList viewports;
    for (const Messbereich& b : bereiche)
        viewports << _viewport(b, rohBox);
    QString text = seitenDict.chopped(2);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text + QStringLiteral(" /VP [") + viewports.join(u' ') + QStringLiteral("] >>");
}

}  // namespace messbereich
}  // namespace velmor

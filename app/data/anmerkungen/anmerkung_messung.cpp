// Measurement values of an annotation at its drawing scale 1:N and the
// label text shown beside it.

#include "data/anmerkungen/anmerkung.h"

#include "l10n/sprache.h"

#include <cmath>
#include <numbers>

namespace velmor {

namespace {

// Millimetres on paper per point (25.4 / 72).
constexpr double mmProPunkt = 0.35277777777777775;

// Real metres per point at 1:N.
double meterProPunkt(double massstab) { return massstab * mmProPunkt / 1000; }

}  // namespace

// The straight distance from the first to the last point; points between them do not count. A
// single point gives 0.
double Anmerkung::papierLaengeMm() const {
    if (punkte.isEmpty())
        return 0;
    return anmerkung::_abstand(punkte.first(), punkte.last()) * mmProPunkt;
}

// 72 points are 25.4 mm on paper, which at 1:100 are 2.54 m.
double Anmerkung::messLaengeMeter() const { return papierLaengeMm() * massstab / 1000; }

// Unlike messLaengeMeter this follows the line through each of its points. Fewer than two points
// leave the sum at 0.
double Anmerkung::polylinieMeter() const {
    double summe = 0;
    for (qsizetype i = 1; i < punkte.size(); ++i)
        summe += anmerkung::_abstand(punkte[i - 1], punkte[i]);
    return summe * meterProPunkt(massstab);
}

double Anmerkung::umfangMeter() const {
    const qsizetype n = punkte.size();
    if (n < 2)
        return 0;
    double summe = 0;
    // Two points are one segment, counted once; three or more are closed.
    const qsizetype segmente = n < 3 ? n - 1 : n;
    // The remainder leads back to the first point on the last round of a closed figure; with two
    // points it is not needed.
    for (qsizetype i = 0; i < segmente; ++i)
        summe += anmerkung::_abstand(punkte[i], punkte[(i + 1) % n]);
    return summe * meterProPunkt(massstab);
}

// The shoelace formula. Its sum is twice the area and its sign depends on the drawing direction,
// hence the absolute value and the half. An area needs the length factor twice: a square of 72
// points at 1:100 gives 2.54 * 2.54 = 6.45 m².
double Anmerkung::flaecheQm() const {
    const qsizetype n = punkte.size();
    if (n < 3)
        return 0;
    double summe = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const PdfPunkt& a = punkte[i];
        const PdfPunkt& b = punkte[(i + 1) % n];
        summe += a.x * b.y - b.x * a.y;
    }
    const double k = meterProPunkt(massstab);
    return std::fabs(summe) / 2 * k * k;
}

double Anmerkung::winkelGrad() const {
    if (punkte.size() < 3)
        return 0;
    const PdfPunkt v = punkte[1];
    const double alpha = std::atan2(punkte[0].y - v.y, punkte[0].x - v.x);
    const double beta = std::atan2(punkte[2].y - v.y, punkte[2].x - v.x);
    const double delta = std::fabs(alpha - beta) * 180 / std::numbers::pi;
    // The two directions can lie on either side of the atan2 wrap: 170 and -170 degrees differ by
    // 340, which is an angle of 20.
    return delta > 180 ? 360 - delta : delta;
}

// An empty result means there is no label; umriss and getroffen test for that before using the
// label rectangle. Figures with too few points for a value return it, and a plain polygon always
// does. A count has a label even without marks; with the text "Tür" and three marks it reads "Tür:
// 3".
QString Anmerkung::messText() const {
    const qsizetype n = punkte.size();
    switch (art) {
    case AnmerkungsArt::flaeche:
        return n > 2 ? sprache::zahlText(2, flaecheQm()) + QStringLiteral(" m²") : QString();
    case AnmerkungsArt::umfang:
        return n > 1 ? QStringLiteral("U ") + sprache::zahlText(2, umfangMeter()) + QStringLiteral(" m") : QString();
    case AnmerkungsArt::winkel:
        return n > 2 ? sprache::zahlText(1, winkelGrad()) + QStringLiteral("°") : QString();
    case AnmerkungsArt::polylinie:
        return n > 1 ? QStringLiteral("L ") + sprache::zahlText(2, polylinieMeter()) + QStringLiteral(" m") : QString();
    case AnmerkungsArt::zaehlen:
        if (!text.isEmpty())
            return text + QStringLiteral(": ") + QString::number(n);
        return sprache::tr("Anzahl {0}", {qlonglong(n)});
    case AnmerkungsArt::vieleck:
        return {};
    default:
        return sprache::zahlText(2, messLaengeMeter()) + QStringLiteral(" m");
    }
}

}  // namespace velmor

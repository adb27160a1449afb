/*
 * Builds each preset list once, on the first call of its function, and returns a reference to that
 * same constant list from then on, so callers can keep the reference but not change the entries.
 */
#include "widgets/werkzeugleiste_farben.h"

namespace velmor::werkzeugleiste {

const QList<FarbWahl>& farben() {
    // Colours are ARGB with the alpha byte FF, fully opaque: 0xFFD32F2F has red D3, green 2F and
    // blue 2F.
    static const QList<FarbWahl> liste = {
        {0xFFD32F2F, QStringLiteral("Rot")},    {0xFF1565C0, QStringLiteral("Blau")},
        {0xFF2E7D32, QStringLiteral("Grün")},   {0xFFEF6C00, QStringLiteral("Orange")},
        {0xFF000000, QStringLiteral("Schwarz")},
    };
    return liste;
}

const QList<FarbWahl>& markerFarben() {
    static const QList<FarbWahl> liste = {
        {0xFFFFEB3B, QStringLiteral("Gelb")}, {0xFF9CE26A, QStringLiteral("Grün")},
        {0xFF7FD3FF, QStringLiteral("Blau")}, {0xFFFF9AD8, QStringLiteral("Pink")},
        {0xFFFFB74D, QStringLiteral("Orange")},
    };
    return liste;
}

}  // namespace velmor::werkzeugleiste

namespace velmor::werkzeugleiste {

const QList<BreitenWahl>& breiten() {
    static const QList<BreitenWahl> liste = {
        {1, QStringLiteral("Dünn")}, {2, QStringLiteral("Mittel")}, {4, QStringLiteral("Dick")}};
    return liste;
}

const QList<double>& deckkraftStufen() {
    static const QList<double> liste = {1.0, 0.8, 0.6, 0.4, 0.2};
    return liste;
}

}  // namespace velmor::werkzeugleiste

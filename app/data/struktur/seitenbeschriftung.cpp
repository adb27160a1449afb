#include "data/struktur/seitenbeschriftung.h"

#include <array>
#include <utility>

namespace velmor::seitenbeschriftung {

QString _roem(int n) {
    static const std::array<std::pair<int, const char*>, 13> tafel{{{1000, "m"},
                                                                     {900, "cm"},
                                                                     {500, "d"},
                                                                     {400, "cd"},
                                                                     {100, "c"},
                                                                     {90, "xc"},
                                                                     {50, "l"},
                                                                     {40, "xl"},
                                                                     {10, "x"},
                                                                     {9, "ix"},
                                                                     {5, "v"},
                                                                     {4, "iv"},
                                                                     {1, "i"}}};
    QString text;
    for (const auto& [wert, zeichen] : tafel)
        while (n >= wert) {
            text += QLatin1String(zeichen);
            n -= wert;
        }
    return text;
}

QString nummerText(NummernStil stil, int n) {
    switch (stil) {
    case NummernStil::dezimal:
        return QString::number(n);
    case NummernStil::roemischKlein:
        return _roem(n);
    case NummernStil::roemischGross:
        return _roem(n).toUpper();
    case NummernStil::buchstabeGross:
    case NummernStil::buchstabeKlein: {
        const int m = n - 1;
        const int stelle = ((m % 26) + 26) % 26;
        const int wiederholt = m / 26 + 1;
        const QChar basis = stil == NummernStil::buchstabeGross ? u'A' : u'a';
        return wiederholt > 0 ? QString(wiederholt, QChar(basis.unicode() + stelle)) : QString();
    }
    case NummernStil::keiner:
        return {};
    }
    return {};
}

QList<std::optional<QString>> beschriftungenFuer(int von, int bis, NummernStil stil, const QString& praefix,
                                                 int start) {
    QList<std::optional<QString>> texte;
    for (int i = von; i <= bis; ++i) {
        if (stil == NummernStil::keiner && praefix.isEmpty())
            texte.append(std::nullopt);
        else
            texte.append(praefix + nummerText(stil, start + (i - von)));
    }
    return texte;
}

}  // namespace velmor::seitenbeschriftung

#include "widgets/schuetzen_dialoge.h"
#include "widgets/dialog_bau.h"

#include "l10n/sprache.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace velmor::schuetzen_dialoge {

using namespace dialog_bau;

QString millimeterText(double breite, double hoehe) {
    const auto mm = [](double pt) { return QString::number(std::llround(pt / 72.0 * 25.4)); };
    return mm(breite) + QStringLiteral(" × ") + mm(hoehe) + QStringLiteral(" mm");
}

QFuture<std::optional<AufteilWahl>> aufteilenDialog(QWidget* kontext, int seiten, bool entfernenMoeglich) {
    QDialog* dialog = neuerDialog(
        kontext, QStringLiteral("aufteilen_dialog"), sprache::tr("Seiten aufteilen"),
        sprache::tr("{0} Seite(n) werden in gleich große Stücke geteilt, jedes Stück wird eine eigene Seite. Gut für "
                    "A3-Pläne, die auf A4 gedruckt werden sollen.",
                    {seiten}));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    struct Raster {
        const char* text;
        int spalten, zeilen;
    };
    static const Raster raster[] = {{"Links und rechts (2 Teile)", 2, 1},
                                    {"Oben und unten (2 Teile)", 1, 2},
                                    {"Vier Viertel (2 × 2)", 2, 2},
                                    {"Drei Spalten", 3, 1}};
    auto* gruppe = new QButtonGroup(dialog);
    for (int i = 0; i < 4; ++i) {
        auto* wahl = new QRadioButton(sprache::tr(QString::fromUtf8(raster[i].text)), dialog);
        wahl->setObjectName(QStringLiteral("aufteilen_%1").arg(i));
        wahl->setChecked(i == 0);
        gruppe->addButton(wahl, i);
        layout->addWidget(wahl);
    }
    layout->addSpacing(6);
    auto* entfernen = new QCheckBox(sprache::tr("Inhalt außerhalb jedes Stücks entfernen"), dialog);
    entfernen->setObjectName(QStringLiteral("aufteilen_entfernen"));
    entfernen->setChecked(entfernenMoeglich);
    entfernen->setEnabled(entfernenMoeglich);
    layout->addWidget(entfernen);
    auto* hinweis = new QLabel(sprache::tr("Sonst bleibt er unsichtbar in der Seite und die Suche findet ihn"), dialog);
    hinweis->setWordWrap(true);
    hinweis->setEnabled(entfernenMoeglich);
    layout->addWidget(hinweis);
    knoepfe(dialog, QStringLiteral("aufteilen_ok"), sprache::tr("Aufteilen"));
    return oeffnen<AufteilWahl>(dialog, [gruppe, entfernen] {
        const Raster& r = raster[std::max(0, gruppe->checkedId())];
        return AufteilWahl{entfernen->isEnabled() && entfernen->isChecked(), r.spalten, r.zeilen};
    });
}

QFuture<std::optional<NormalWahl>> normalisierenDialog(QWidget* kontext, const QList<NormalGroesse>& groessen) {
    QDialog* dialog = neuerDialog(
        kontext, QStringLiteral("normalisieren_dialog"), sprache::tr("Seiten normalisieren"),
        sprache::tr("Bringt alle Seiten auf dieselbe Größe, der Inhalt wird eingepasst und mittig gesetzt."));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* gruppe = new QButtonGroup(dialog);
    for (qsizetype i = 0; i < groessen.size(); ++i) {
        // Title and size below it, as one choice.
        auto* wahl = new QRadioButton(groessen[i].name + u'\n' +
                                          millimeterText(groessen[i].breite, groessen[i].hoehe),
                                      dialog);
        wahl->setObjectName(QStringLiteral("normalisieren_%1").arg(i));
        wahl->setChecked(i == 0);
        gruppe->addButton(wahl, int(i));
        layout->addWidget(wahl);
    }
    layout->addSpacing(6);
    auto* lage = new QCheckBox(sprache::tr("Hoch- und Querformat je Seite beibehalten"), dialog);
    lage->setObjectName(QStringLiteral("normalisieren_lage"));
    lage->setChecked(true);
    layout->addWidget(lage);
    knoepfe(dialog, QStringLiteral("normalisieren_ok"), sprache::tr("Anpassen"));
    dialog->findChild<QPushButton*>(QStringLiteral("normalisieren_ok"))->setEnabled(!groessen.isEmpty());
    return oeffnen<NormalWahl>(dialog, [gruppe, lage, groessen] {
        const NormalGroesse& g = groessen.value(std::max(0, gruppe->checkedId()));
        return NormalWahl{g.breite, g.hoehe, lage->isChecked()};
    });
}

}  // namespace velmor::schuetzen_dialoge

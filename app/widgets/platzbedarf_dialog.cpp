/*
 * Turns byte counts per category into rows of name, text and bar, and the way the dialog closes
 * into a future of bool. The text comes from zeilenText in whole percent, while the bar is worked
 * out separately in thousandths, so the two may round differently. The dialog only reports the
 * choice; making the file smaller is left to the caller.
 */
#include "widgets/platzbedarf_dialog.h"

#include "data/dokument/seiten_analyse.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmor::platzbedarf_dialog {

QString zeilenText(qint64 bytes, qint64 gesamt) {
    // Rounded to the nearest whole number, so the rows need not add up to 100: three equal parts
    // show 33 % each.
    const double anteil = double(bytes) * 100.0 / double(std::max<qint64>(gesamt, 1));
    return seiten_analyse::groesseText(bytes) + QStringLiteral("  ·  ") + sprache::prozentText(std::llround(anteil));
}

QFuture<bool> platzbedarfDialog(QWidget* kontext, qint64 gesamt, const QList<std::pair<QString, qint64>>& kategorien) {
    QDialog* dialog = dialog_bau::neuerDialog(
        kontext, QStringLiteral("platzbedarf_dialog"),
        sprache::tr("Platzbedarf: {0}", {seiten_analyse::groesseText(gesamt)}), {}, 400);
    // An unchecked cast: it relies on neuerDialog giving the dialog a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    const qint64 nenner = std::max<qint64>(gesamt, 1);
    for (const auto& [name, bytes] : kategorien) {
        if (bytes <= 0)
            continue;
        auto* zeile = new QHBoxLayout;
        zeile->addWidget(new QLabel(sprache::tr(name), dialog), 1);
        auto* wert = new QLabel(zeilenText(bytes, gesamt), dialog);
        // Built from the untranslated name, so the key is the same in every language.
        wert->setObjectName(QStringLiteral("platzbedarf_") + name);
        zeile->addWidget(wert);
        layout->addLayout(zeile);
        auto* balken = new QProgressBar(dialog);
        balken->setRange(0, 1000);
        // Multiplied before dividing to keep the fraction: 512 of 2048 bytes give 250.
        // QProgressBar ignores values outside its range, hence the cap for a category larger than
        // the total.
        balken->setValue(int(std::min<qint64>(1000, bytes * 1000 / nenner)));
        balken->setTextVisible(false);
        balken->setMaximumHeight(6);
        layout->addWidget(balken);
    }
    layout->addSpacing(6);
    layout->addWidget(dialog_bau::kleinerText(
        sprache::tr("Große Bilder lassen sich mit „Dateigröße verkleinern“ herunterrechnen."), dialog));

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    auto* schliessen = new QPushButton(sprache::tr("Schließen"), dialog);
    schliessen->setObjectName(QStringLiteral("platzbedarf_schliessen"));
    auto* verkleinern = new QPushButton(sprache::tr("Dateigröße verkleinern …"), dialog);
    verkleinern->setObjectName(QStringLiteral("platzbedarf_verkleinern"));
    knoepfe->addWidget(schliessen);
    knoepfe->addWidget(verkleinern);
    layout->addLayout(knoepfe);
    QObject::connect(schliessen, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(verkleinern, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog_bau::oeffnen<bool>(dialog, [] { return true; }).then([](std::optional<bool> gewaehlt) {
        return gewaehlt.value_or(false);
    });
}

}  // namespace velmor::platzbedarf_dialog

/*
 * Builds a list dialog from rows and answers with the value of the row that was clicked. Rows with
 * a key become flat buttons that store their value in one shared string and accept the dialog; the
 * closure given to `oeffnen` reads that string. The cancel button rejects the dialog and leaves
 * the string untouched.
 */
#include "widgets/wahl_dialog.h"

#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

namespace velmor::wahl_dialog {

namespace {

// Title and subtitle as one rich text, so that a row stays one widget that
// can be clicked anywhere. Rows that only inform stand out as headings.
QString zeilenText(const Zeile& z) {
    // Escaped before the markup is added, because the label reads rich text: a title like "a<b"
    // would otherwise be taken for a tag.
    QString t = z.titel.toHtmlEscaped();
    if (z.schluessel.isEmpty())
        t = QStringLiteral("<b>") + t + QStringLiteral("</b>");
    if (!z.untertitel.isEmpty())
        t += QStringLiteral("<br><small>") + z.untertitel.toHtmlEscaped() + QStringLiteral("</small>");
    return t;
}

}  // namespace

QFuture<std::optional<QString>> waehlen(QWidget* kontext, const QString& name, const QString& titel,
                                        const QList<Zeile>& zeilen) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, name, titel, {}, 380);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    // Shared by the row handlers and the result closure, so it outlives this function's own scope.
    auto gewaehlt = std::make_shared<QString>();
    for (const Zeile& z : zeilen) {
        const auto waehle = [dialog, gewaehlt, wert = z.wert] {
            *gewaehlt = wert;
            dialog->accept();
        };
        if (z.schluessel.isEmpty()) {
            auto* info = new QLabel(zeilenText(z), dialog);
            info->setTextFormat(Qt::RichText);
            info->setWordWrap(true);
            info->setContentsMargins(6, 4, 6, 4);
            layout->addWidget(info);
        } else {
            auto* knopf = new QPushButton(dialog);
            knopf->setObjectName(z.schluessel);
            knopf->setFlat(true);
            // Dialog buttons are auto-default unless told otherwise, and Enter would then press a
            // row.
            knopf->setAutoDefault(false);
            knopf->setCursor(Qt::PointingHandCursor);
            auto* text = new QLabel(zeilenText(z), knopf);
            text->setTextFormat(Qt::RichText);
            text->setWordWrap(true);
            // The label lies over the button, so the click has to fall through to it.
            text->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* innen = new QHBoxLayout(knopf);
            innen->setContentsMargins(6, 4, 6, 4);
            if (z.markiert) {
                // Only the mark: the whole row takes the click.
                auto* marke = new QRadioButton(knopf);
                marke->setChecked(*z.markiert);
                marke->setAttribute(Qt::WA_TransparentForMouseEvents);
                marke->setFocusPolicy(Qt::NoFocus);
                innen->addWidget(marke);
            }
            innen->addWidget(text, 1);
            // The button has no text of its own, so its height comes from the label plus the
            // margins: with 4 above and 4 below, 34 becomes 42.
            knopf->setMinimumHeight(text->sizeHint().height() + 8);
            QObject::connect(knopf, &QPushButton::clicked, dialog, waehle);
            layout->addWidget(knopf);
        }
    }
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
    abbrechen->setAutoDefault(false);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* unten = new QHBoxLayout;
    unten->addStretch(1);
    unten->addWidget(abbrechen);
    layout->addSpacing(8);
    layout->addLayout(unten);
    return dialog_bau::oeffnen<QString>(dialog, [gewaehlt] { return *gewaehlt; });
}

}  // namespace velmor::wahl_dialog

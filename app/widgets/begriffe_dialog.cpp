/*
 * Builds the dialog for a list of terms and returns a future for its answer. Typed and loaded text
 * both end up in the one text field, whose change signal also adjusts its height. The text is
 * handed over as it stands; splitting it into terms is left to the caller.
 */
#include "widgets/begriffe_dialog.h"

#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "widgets/datei_dialoge.h"
#include "widgets/dialog_bau.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor::begriffe_dialog {

QFuture<std::optional<BegriffeWahl>> begriffeErfragen(QWidget* kontext) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("begriffe_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString titel = sprache::tr("Begriffe aus Liste hervorheben");
    dialog->setWindowTitle(titel);
    dialog->setFixedWidth(420);

    QVBoxLayout* spalte = dialog_bau::ueberschrift(dialog, titel);

    auto* feld = new QPlainTextEdit(dialog);
    feld->setObjectName(QStringLiteral("begriffe_feld"));
    feld->setPlaceholderText(sprache::tr("Ein Begriff je Zeile"));
    feld->setTabChangesFocus(true);
    // Five lines high at first, growing with the list up to ten.
    const QFontMetrics fm(feld->font());
    // Frame and document margin count at top and bottom: a frame of 1 and a margin of 4 give 2 *
    // (1 + 4) + 2 = 12 pixels.
    const int rand = 2 * (feld->frameWidth() + static_cast<int>(feld->document()->documentMargin())) + 2;
    auto anpassen = [feld, fm, rand] {
        // An empty list has one line and gets five; 7 lines get seven, and 30 get ten and scroll.
        feld->setFixedHeight(std::clamp(feld->document()->lineCount(), 5, 10) * fm.lineSpacing() + rand);
    };
    anpassen();
    QObject::connect(feld, &QPlainTextEdit::textChanged, feld, anpassen);
    spalte->addWidget(feld);

    auto* laden = new QPushButton(sprache::tr("Aus Textdatei laden …"), dialog);
    laden->setObjectName(QStringLiteral("begriffe_laden"));
    laden->setProperty("betonung", QStringLiteral("text"));
    laden->setAutoDefault(false);
    QObject::connect(laden, &QPushButton::clicked, dialog, [feld] {
        // The dialog deletes itself on closing, so the field may be gone before the file choice
        // ends; the guarded pointer is then null.
        const QPointer<QPlainTextEdit> ziel(feld);
        // A loaded file replaces the whole list. A failed future holds no result, so the count is
        // checked before reading it.
        zukunft::wennFertig(feld, datei_dialoge::textWaehlen({QStringLiteral("txt"), QStringLiteral("csv")}),
                            [ziel](QFuture<std::optional<QString>> f) {
                                // A cancelled choice leaves the list as it is.
                                if (ziel && f.resultCount() > 0 && f.result())
                                    ziel->setPlainText(*f.result());
                            });
    });
    auto* ladenZeile = new QHBoxLayout;
    ladenZeile->addWidget(laden);
    ladenZeile->addStretch(1);
    spalte->addLayout(ladenZeile);

    auto* ganz = new QCheckBox(sprache::tr("Nur ganze Wörter"), dialog);
    ganz->setObjectName(QStringLiteral("begriffe_ganze_woerter"));
    ganz->setChecked(true);
    spalte->addWidget(ganz);

    // With auto-default off here as on the other buttons, Enter on the checkbox does not confirm
    // the dialog.
    dialog_bau::betonteKnoepfe(dialog, spalte, QStringLiteral("begriffe"), sprache::tr("Hervorheben"))
        ->setAutoDefault(false);

    auto antwort = dialog_bau::oeffnen<BegriffeWahl>(
        dialog, [feld, ganz] { return BegriffeWahl{feld->toPlainText(), ganz->isChecked()}; });
    feld->setFocus();
    return antwort;
}

}  // namespace velmor::begriffe_dialog

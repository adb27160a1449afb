#include "widgets/begriffe_dialog.h"

#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "widgets/datei_dialoge.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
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

    auto* spalte = new QVBoxLayout(dialog);
    spalte->setContentsMargins(24, 20, 24, 16);
    spalte->setSpacing(12);
    auto* kopf = new QLabel(titel, dialog);
    QFont f = kopf->font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    kopf->setFont(f);
    spalte->addWidget(kopf);

    auto* feld = new QPlainTextEdit(dialog);
    feld->setObjectName(QStringLiteral("begriffe_feld"));
    feld->setPlaceholderText(sprache::tr("Ein Begriff je Zeile"));
    feld->setTabChangesFocus(true);
    // Five lines high at first, growing with the list up to ten.
    const QFontMetrics fm(feld->font());
    const int rand = 2 * (feld->frameWidth() + static_cast<int>(feld->document()->documentMargin())) + 2;
    auto anpassen = [feld, fm, rand] {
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
        const QPointer<QPlainTextEdit> ziel(feld);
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

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
    abbrechen->setObjectName(QStringLiteral("begriffe_abbrechen"));
    abbrechen->setProperty("betonung", QStringLiteral("text"));
    abbrechen->setAutoDefault(false);
    auto* ok = new QPushButton(sprache::tr("Hervorheben"), dialog);
    ok->setObjectName(QStringLiteral("begriffe_ok"));
    ok->setProperty("betonung", QStringLiteral("gefuellt"));
    ok->setAutoDefault(false);
    knoepfe->addWidget(abbrechen);
    knoepfe->addWidget(ok);
    spalte->addLayout(knoepfe);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);

    auto versprechen = std::make_shared<QPromise<std::optional<BegriffeWahl>>>();
    versprechen->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, feld, ganz](int ergebnis) {
        versprechen->addResult(ergebnis == QDialog::Accepted
                                   ? std::optional<BegriffeWahl>(BegriffeWahl{feld->toPlainText(), ganz->isChecked()})
                                   : std::nullopt);
        versprechen->finish();
    });
    dialog->open();
    feld->setFocus();
    return versprechen->future();
}

}  // namespace velmor::begriffe_dialog

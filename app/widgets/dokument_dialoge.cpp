/*
 * Asks for the password of a protected PDF in a modal dialog and answers through a future. The
 * password is not checked here: a caller that finds it wrong asks again with a higher `versuch`,
 * which gets a new dialog with the error line visible.
 */
#include "widgets/dokument_dialoge.h"

#include "l10n/sprache.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace velmor::dokument_dialoge {

QFuture<std::optional<QString>> passwortErfragen(QWidget* kontext, const QString& name, int versuch) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("passwort_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr("Geschütztes PDF"));
    dialog->setMinimumWidth(380);

    auto* kopf = new QHBoxLayout;
    auto* symbol = new QLabel(dialog);
    // Falls back to the style's warning icon where the platform has no icon theme or the theme
    // lacks this name.
    const QIcon schloss = QIcon::fromTheme(QStringLiteral("dialog-password"),
                                           dialog->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    symbol->setPixmap(schloss.pixmap(32, 32));
    auto* text = new QLabel(sprache::tr("{0} ist mit einem Kennwort geschützt.", {name}), dialog);
    text->setWordWrap(true);
    kopf->addWidget(symbol, 0, Qt::AlignTop);
    kopf->addWidget(text, 1);

    auto* beschriftung = new QLabel(sprache::tr("Kennwort"), dialog);
    auto* eingabe = new QLineEdit(dialog);
    eingabe->setObjectName(QStringLiteral("passwort_eingabe"));
    eingabe->setEchoMode(QLineEdit::Password);
    beschriftung->setBuddy(eingabe);
    auto* fehler = new QLabel(sprache::tr("Kennwort falsch"), dialog);
    fehler->setObjectName(QStringLiteral("passwort_fehler"));
    // QLabel draws its text in the WindowText role, so changing that one colour is enough.
    QPalette rot = fehler->palette();
    rot.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
    fehler->setPalette(rot);
    // Attempt 1 hides the line, attempt 2 and later show it.
    fehler->setVisible(versuch >= 2);

    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
    abbrechen->setObjectName(QStringLiteral("passwort_abbrechen"));
    // Buttons in a dialog are auto-default: with the focus on it, this one would take Enter as a
    // cancel. Without that, Enter goes to the default button.
    abbrechen->setAutoDefault(false);
    auto* oeffnen = new QPushButton(sprache::tr("Öffnen"), dialog);
    oeffnen->setObjectName(QStringLiteral("passwort_ok"));
    oeffnen->setDefault(true);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(oeffnen, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(eingabe, &QLineEdit::returnPressed, dialog, &QDialog::accept);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(abbrechen);
    knoepfe->addWidget(oeffnen);

    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(kopf);
    layout->addSpacing(8);
    layout->addWidget(beschriftung);
    layout->addWidget(eingabe);
    layout->addWidget(fehler);
    layout->addSpacing(8);
    layout->addLayout(knoepfe);

    // Shared because the slot below delivers the answer after this function has returned.
    auto versprechen = std::make_shared<QPromise<std::optional<QString>>>();
    versprechen->start();
    // The answer is read before the dialog and its field are deleted.
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, eingabe](int ergebnis) {
        // Accepting an empty field gives an empty string, which a caller can tell from the none of
        // a cancel.
        versprechen->addResult(ergebnis == QDialog::Accepted ? std::optional<QString>(eingabe->text())
                                                             : std::optional<QString>());
        versprechen->finish();
    });
    dialog->open();
    eingabe->setFocus();
    return versprechen->future();
}

}  // namespace velmor::dokument_dialoge

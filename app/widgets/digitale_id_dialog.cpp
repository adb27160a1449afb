/*
 * Asks for the data of a self-issued digital ID in a modal form, has the ID made and stores it. A
 * click on the confirm button or Enter in the second password field runs `los`, which checks the
 * input, locks the form and starts the work. Its continuation stores the bytes, looks the new file
 * up in the store's listing and accepts the dialog. The result travels in a shared optional that
 * has to be filled before accept(), because the reader given to oeffnen calls value() on it. A
 * failure unlocks the form and shows its text, so the user can try again.
 */
#include "widgets/digitale_id_dialog.h"

#include "data/signatur/digitale_id.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "widgets/dialog_bau.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace velmor::digitale_id_dialog {

namespace {

// Escape and the window's close button do nothing while the key is made:
// the worker's result must find the dialog it belongs to.
class IdDialog : public QDialog {
public:
    using QDialog::QDialog;
    bool beschaeftigt = false;
    // QDialog routes both Escape and a close event through reject(), so this one override holds
    // back both. accept() is not affected, which leaves the way out open for a finished ID.
    void reject() override {
        if (!beschaeftigt)
            QDialog::reject();
    }
};

// Rethrows the stored exception to get its type back. The Fehler handler stands first so that its
// own text is preferred to what(). `p` must not be null, since rethrowing a null pointer is
// undefined.
QString fehlerText(const std::exception_ptr& p) {
    try {
        std::rethrow_exception(p);
    } catch (const Fehler& f) {
        return f.text();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return sprache::tr("ID ließ sich nicht ablegen");
    }
}

}  // namespace

QFuture<std::optional<ErstellteId>> digitaleIdErstellenDialog(QWidget* kontext, const QString& vorschlag,
                                                              DigitaleIdSpeicher speicher) {
    // The top-level window becomes the parent, so the dialog is modal to the whole window; without
    // a context it has no parent.
    auto* dialog = new IdDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("digitale_id"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr("Digitale ID erstellen"));
    dialog->setMinimumWidth(440);
    QVBoxLayout* layout = dialog_bau::ueberschrift(dialog, sprache::tr("Digitale ID erstellen"));
    auto* erklaerung = new QLabel(
        sprache::tr("Die ID stellen Sie sich selbst aus, wie die selbst signierten IDs verbreiteter PDF-Programme. "
                    "Mit ihr gemachte Signaturen lassen sich prüfen; als vertrauenswürdig gelten sie bei anderen "
                    "erst, wenn diese das Zertifikat als vertrauenswürdig markieren."),
        dialog);
    erklaerung->setWordWrap(true);
    layout->addWidget(erklaerung);

    auto feld = [&](const QString& name, const QString& beschriftung, bool verdeckt) {
        auto* f = new QLineEdit(dialog);
        f->setObjectName(name);
        f->setAccessibleName(beschriftung);
        if (verdeckt)
            f->setEchoMode(QLineEdit::Password);
        return f;
    };
    QLineEdit* name = feld(QStringLiteral("id_name"), sprache::tr("Name"), false);
    name->setText(vorschlag);
    QLineEdit* organisation = feld(QStringLiteral("id_organisation"), sprache::tr("Organisation (optional)"), false);
    QLineEdit* email = feld(QStringLiteral("id_email"), sprache::tr("E-Mail (optional)"), false);
    // Only steers input methods such as on-screen keyboards; the text is passed on as typed.
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    QLineEdit* kennwort = feld(QStringLiteral("id_kennwort"), sprache::tr("Kennwort"), true);
    QLineEdit* wiederholt = feld(QStringLiteral("id_kennwort2"), sprache::tr("Kennwort wiederholen"), true);
    auto* formular = new QFormLayout;
    formular->addRow(sprache::tr("Name"), name);
    formular->addRow(sprache::tr("Organisation (optional)"), organisation);
    formular->addRow(sprache::tr("E-Mail (optional)"), email);
    formular->addRow(sprache::tr("Kennwort"), kennwort);
    formular->addRow(sprache::tr("Kennwort wiederholen"), wiederholt);
    layout->addLayout(formular);

    auto* fehler = new QLabel(dialog);
    fehler->setObjectName(QStringLiteral("id_fehler"));
    fehler->setWordWrap(true);
    fehler->setStyleSheet(QStringLiteral("color: #D32F2F"));
    fehler->hide();
    layout->addWidget(fehler);
    auto* fortschritt = new QWidget(dialog);
    fortschritt->setObjectName(QStringLiteral("id_fortschritt"));
    auto* fortschrittZeile = new QHBoxLayout(fortschritt);
    fortschrittZeile->setContentsMargins(0, 0, 0, 0);
    auto* kreisel = new QProgressBar(fortschritt);
    // An equal minimum and maximum of 0 makes Qt show a busy indicator without a percentage.
    kreisel->setRange(0, 0);
    kreisel->setMaximumWidth(60);
    kreisel->setTextVisible(false);
    fortschrittZeile->addWidget(kreisel);
    fortschrittZeile->addWidget(new QLabel(sprache::tr("Schlüssel wird erzeugt …"), fortschritt), 1);
    fortschritt->hide();
    layout->addWidget(fortschritt);

    QPushButton* erstellen = dialog_bau::betonteKnoepfe(dialog, layout, QStringLiteral("id"), sprache::tr("Erstellen"));
    // Replaces the name `id_ok` that the helper gives; the cancel button keeps its name and is
    // found by it below.
    erstellen->setObjectName(QStringLiteral("id_erstellen"));
    auto* abbrechen = dialog->findChild<QPushButton*>(QStringLiteral("id_abbrechen"));
    // The button only runs the checks; the dialog closes when the ID is stored.
    QObject::disconnect(erstellen, &QPushButton::clicked, dialog, &QDialog::accept);

    // Shared by the continuation that fills it and the reader that runs when the dialog closes,
    // both after this function has returned.
    auto ergebnis = std::make_shared<std::optional<ErstellteId>>();
    const QList<QWidget*> sperren{name, organisation, email, kennwort, wiederholt, erstellen, abbrechen};
    auto beschaeftigt = [=](bool an) {
        dialog->beschaeftigt = an;
        for (QWidget* w : sperren)
            w->setEnabled(!an);
        fortschritt->setVisible(an);
    };
    auto melden = [=](const QString& text) {
        fehler->setText(text);
        fehler->setVisible(!text.isEmpty());
    };
    // The checks run in order and the first that fails shows its text and ends the attempt, before
    // anything is locked or started.
    auto los = [=] {
        if (dialog->beschaeftigt)
            return;
        // A name of blanks only is trimmed to nothing and refused like an empty one.
        const QString n = name->text().trimmed();
        if (n.isEmpty())
            return melden(sprache::tr("Bitte einen Namen eintragen"));
        // Counts UTF-16 units: "abc" is refused, "abcd" passes.
        if (kennwort->text().size() < 4)
            return melden(sprache::tr("Kennwort mit mindestens 4 Zeichen wählen"));
        if (kennwort->text() != wiederholt->text())
            return melden(sprache::tr("Die Kennwörter stimmen nicht überein"));
        melden({});
        beschaeftigt(true);
        // The copy is what the key is made with and what the result carries later.
        const QString k = kennwort->text();
        QFuture<QByteArray> arbeit = digitale_id::digitaleIdErstellen(email->text(), k, n, organisation->text());
        zukunft::wennFertig(dialog, arbeit, [=](QFuture<QByteArray> f) {
            try {
                const QByteArray bytes = f.result();
                const QString pfad = speicher.ablegen(n, bytes);
                // Reads the listing back so that the answer is the entry as the store lists it,
                // matched by the path that ablegen returned.
                for (const DigitaleIdEintrag& e : speicher.laden())
                    if (e.datei == pfad) {
                        *ergebnis = ErstellteId{e, k};
                        break;
                    }
                // An ID missing from the listing takes the same way as any other failure: into the
                // handler below, with the form unlocked again.
                if (!*ergebnis)
                    throw ZustandsFehler(QStringLiteral("ID ließ sich nicht ablegen"));
            } catch (...) {
                beschaeftigt(false);
                melden(fehlerText(std::current_exception()));
                return;
            }
            // Clears only the flag; the fields can stay disabled because the dialog closes next.
            dialog->beschaeftigt = false;
            dialog->accept();
        });
    };
    QObject::connect(erstellen, &QPushButton::clicked, dialog, los);
    QObject::connect(wiederholt, &QLineEdit::returnPressed, dialog, los);
    name->setFocus();
    // value() finds an ID here because the button's direct accept was disconnected and accept()
    // follows only a successful lookup.
    return dialog_bau::oeffnen<ErstellteId>(dialog, [ergebnis] { return ergebnis->value(); });
}

}  // namespace velmor::digitale_id_dialog

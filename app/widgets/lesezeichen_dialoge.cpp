#include "widgets/lesezeichen_dialoge.h"

#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"
#include "widgets/schuetzen_dialoge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

QLineEdit* feld(QWidget* eltern, const QString& name, const QString& text = {}) {
    auto* f = new QLineEdit(text, eltern);
    f->setObjectName(name);
    return f;
}

}  // namespace

QFuture<std::optional<TitelAenderung>> lesezeichen_dialoge::titelAendernDialog(QWidget* kontext) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("titel_dialog"),
                                              sprache::tr("Lesezeichentitel ändern"),
                                              sprache::tr("Gilt für alle Lesezeichen. Leere Felder ändern nichts."));
    dialog->setMinimumWidth(400);
    auto* form = new QFormLayout;
    QLineEdit* suchen = feld(dialog, QStringLiteral("titel_suchen"));
    QLineEdit* ersetzen = feld(dialog, QStringLiteral("titel_ersetzen"));
    auto* grossKlein = new QCheckBox(sprache::tr("Groß-/Kleinschreibung beachten"), dialog);
    grossKlein->setObjectName(QStringLiteral("titel_gross_klein"));
    QLineEdit* davor = feld(dialog, QStringLiteral("titel_davor"));
    QLineEdit* danach = feld(dialog, QStringLiteral("titel_danach"));
    auto* schreibweise = new QComboBox(dialog);
    schreibweise->setObjectName(QStringLiteral("titel_schreibweise"));
    schreibweise->addItem(sprache::tr("Unverändert"), QString());
    schreibweise->addItem(sprache::tr("GROSSBUCHSTABEN"), QStringLiteral("gross"));
    schreibweise->addItem(sprache::tr("kleinbuchstaben"), QStringLiteral("klein"));
    schreibweise->addItem(sprache::tr("Satzanfang groß"), QStringLiteral("satz"));
    schreibweise->addItem(sprache::tr("Wörter Groß"), QStringLiteral("woerter"));
    form->addRow(sprache::tr("Suchen nach"), suchen);
    form->addRow(sprache::tr("Ersetzen durch"), ersetzen);
    form->addRow(QString(), grossKlein);
    form->addRow(sprache::tr("Text vor dem Titel"), davor);
    form->addRow(sprache::tr("Text hinter dem Titel"), danach);
    form->addRow(sprache::tr("Groß-/Kleinschreibung"), schreibweise);
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(form);
    dialog_bau::knoepfe(dialog, QStringLiteral("titel_ok"), sprache::tr("Ändern"));
    return dialog_bau::oeffnen<TitelAenderung>(dialog, [=] {
        const QString art = schreibweise->currentData().toString();
        return TitelAenderung{davor->text(), danach->text(), suchen->text(), ersetzen->text(), grossKlein->isChecked(),
                              art.isEmpty() ? std::nullopt : std::optional<QString>(art)};
    });
}

QFuture<std::optional<NteSeiteWahl>> schuetzen_dialoge::lesezeichenJedeNteDialog(QWidget* kontext) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("jede_nte_dialog"),
                                              sprache::tr("Lesezeichen für jede n-te Seite"), {});
    dialog->setMinimumWidth(380);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    layout->addWidget(new QLabel(sprache::tr("Jede n-te Seite"), dialog));
    QLineEdit* abstand = feld(dialog, QStringLiteral("jede_nte_abstand"), QStringLiteral("1"));
    abstand->setPlaceholderText(sprache::tr("1 = jede Seite, 2 = jede zweite …"));
    abstand->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(abstand);
    auto* fehler = new QLabel(dialog);
    fehler->setObjectName(QStringLiteral("jede_nte_fehler"));
    fehler->setStyleSheet(QStringLiteral("color: #c62828"));
    fehler->hide();
    layout->addWidget(fehler);
    layout->addWidget(new QLabel(sprache::tr("Titel"), dialog));
    QLineEdit* vorlage = feld(dialog, QStringLiteral("jede_nte_vorlage"), sprache::tr("Seite {seite}"));
    vorlage->setPlaceholderText(sprache::tr("{seite} wird durch die Seitenzahl ersetzt"));
    layout->addWidget(vorlage);
    auto* ersetzen = new QCheckBox(sprache::tr("Vorhandene Lesezeichen ersetzen"), dialog);
    ersetzen->setObjectName(QStringLiteral("jede_nte_ersetzen"));
    layout->addWidget(ersetzen);
    QPushButton* ok = dialog_bau::knoepfe(dialog, QStringLiteral("jede_nte_ok"), sprache::tr("Anlegen"), true);
    auto zahl = std::make_shared<int>(1);
    QObject::connect(ok, &QPushButton::clicked, dialog, [=] {
        bool gueltig = false;
        const int n = abstand->text().trimmed().toInt(&gueltig);
        if (!gueltig || n < 1 || n > 10000) {
            fehler->setText(sprache::tr("Bitte eine Zahl ab 1 eingeben"));
            fehler->show();
            return;
        }
        *zahl = n;
        dialog->accept();
    });
    return dialog_bau::oeffnen<NteSeiteWahl>(dialog, [=] {
        const QString v = vorlage->text().trimmed();
        return NteSeiteWahl{*zahl, ersetzen->isChecked(), v.isEmpty() ? QStringLiteral("{seite}") : v};
    });
}

}  // namespace velmor

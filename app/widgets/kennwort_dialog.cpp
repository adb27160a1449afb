/*
 * Asks for a document's password protection in a modal dialog and delivers the decision through a
 * future. Fields and boxes are prefilled from the current protection; the boxes write straight
 * into a shared permissions value, while the password fields are read only on confirming.
 * Confirming and removing first store their choice in a shared result and then accept the dialog.
 * The finished handler passes that result on only for an accepted dialog, so cancelling answers
 * none, whatever was typed or ticked.
 */
#include "widgets/kennwort_dialog.h"

#include "data/konformitaet/verschluesseln.h"
#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

namespace velmor::werkzeug_dialoge {

QFuture<std::optional<SchutzWahl>> kennwortDialog(QWidget* kontext, const std::optional<KennwortSchutz>& schutz) {
    // The parent is the window around kontext, not kontext itself; without a context the dialog
    // stands on its own.
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("kennwort_dialog"));
    // The dialog deletes itself when closed. The handlers below use it as their context object, so
    // their connections and captured widget pointers end with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(sprache::tr("Kennwortschutz"));
    dialog->setWindowIcon(dialog->style()->standardIcon(QStyle::SP_VistaShield));
    auto* aussen = new QVBoxLayout(dialog);
    auto* rollen = new QScrollArea(dialog);
    rollen->setWidgetResizable(true);
    rollen->setFrameShape(QFrame::NoFrame);
    // The rows are laid out for their fixed width: the dialog opens wide
    // enough for them and scrolls only downwards.
    rollen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for the scroll bar is reserved even while it is hidden. With 440 alone the bar would
    // cover part of the content, which cannot be scrolled sideways.
    rollen->setMinimumWidth(440 + rollen->verticalScrollBar()->sizeHint().width());
    // Needs no parent, since setWidget() takes ownership. Its layout is installed before that
    // call, as QScrollArea expects.
    auto* inhalt = new QWidget;
    inhalt->setFixedWidth(440);
    auto* spalte = new QVBoxLayout(inhalt);
    rollen->setWidget(inhalt);
    aussen->addWidget(rollen);

    // The order of the calls is the order on screen. The lambda captures by reference and is used
    // only while this function runs, unlike the connected handlers, which hold copies.
    const auto feld = [&](const char* beschriftung, const char* name, const QString& wert) {
        spalte->addWidget(new QLabel(sprache::tr(QString::fromUtf8(beschriftung)), inhalt));
        auto* f = new QLineEdit(wert, inhalt);
        f->setObjectName(QString::fromLatin1(name));
        f->setEchoMode(QLineEdit::Password);
        spalte->addWidget(f);
        return f;
    };
    // Both fields get the same prefill, so an unchanged open password passes the comparison
    // without being typed again.
    const QString oeffnen = schutz ? schutz->oeffnen : QString();
    QLineEdit* erstes = feld("Kennwort zum Öffnen", "kennwort_1", oeffnen);
    QLineEdit* zweites = feld("Kennwort wiederholen", "kennwort_2", oeffnen);
    // The file's own open password stays when both fields are left empty:
    // an empty one, or one the program does not know (the file was opened
    // with its permissions password).
    const bool dateiKennwortBleibt = schutz && schutz->datei && schutz->oeffnen.isEmpty();
    // The placeholder is only a hint: the fields stay empty, and that emptiness is what the check
    // on confirming accepts.
    if (schutz && schutz->datei && schutz->datei->oeffnenUnbekannt) {
        erstes->setPlaceholderText(sprache::tr("unverändert"));
        zweites->setPlaceholderText(sprache::tr("unverändert"));
    }
    auto* fehler = new QLabel(inhalt);
    fehler->setObjectName(QStringLiteral("kennwort_fehler"));
    fehler->setStyleSheet(QStringLiteral("color: #c62828;"));
    fehler->hide();
    spalte->addWidget(fehler);
    QLineEdit* drittes = feld("Berechtigungs-Kennwort (optional)", "kennwort_3",
                              schutz && schutz->eigner ? *schutz->eigner : QString());
    QLabel* hilfe = dialog_bau::kleinerText(sprache::tr("Wer nur das Öffnen-Kennwort kennt, hat die Rechte unten"), inhalt);
    hilfe->setMaximumHeight(2 * hilfe->fontMetrics().lineSpacing() + 2);
    spalte->addWidget(hilfe);

    // The permissions shown; each box replaces one field of the value.
    auto rechte = std::make_shared<PdfRechte>(schutz ? schutz->rechte : PdfRechte::alle());
    // The object names in namen follow the same order, and the loop's count of 4 must fit both
    // arrays.
    const std::pair<const char*, bool PdfRechte::*> kaesten[] = {
        {"Drucken erlaubt", &PdfRechte::drucken},
        {"Ändern erlaubt", &PdfRechte::aendern},
        {"Kopieren von Text erlaubt", &PdfRechte::kopieren},
        {"Kommentieren und Formulare erlaubt", &PdfRechte::kommentieren},
    };
    const char* namen[] = {"drucken", "aendern", "kopieren", "kommentieren"};
    for (int i = 0; i < 4; ++i) {
        auto* kasten = new QCheckBox(sprache::tr(QString::fromUtf8(kaesten[i].first)), inhalt);
        kasten->setObjectName(QString::fromLatin1(namen[i]));
        // Copied out of the table, which is local and gone by the time a box is toggled.
        const auto feldZeiger = kaesten[i].second;
        // Set before the connection below, so the prefill does not run the handler.
        kasten->setChecked((*rechte).*feldZeiger);
        // Starts from the current shared value, so changes add up: drucken off and then kopieren
        // off leaves both off.
        QObject::connect(kasten, &QCheckBox::toggled, dialog, [rechte, feldZeiger](bool an) {
            PdfRechte neu = *rechte;
            neu.*feldZeiger = an;
            *rechte = neu;
        });
        spalte->addWidget(kasten);
    }
    // What a save writes: a file's own cipher stays while its passwords
    // and permissions do; a choice made here is written with AES-256.
    QLabel* verfahren = dialog_bau::kleinerText(
        schutz && schutz->datei
            ? sprache::tr("Die Datei ist mit {0} verschlüsselt; so bleibt sie beim Speichern, solange Kennwörter und "
                          "Rechte bleiben. Geänderte werden mit AES-256 verschlüsselt.",
                          {verschluesselung::verfahrenName(*schutz)})
            : sprache::tr("Verschlüsselt mit AES-256. Der Schutz gilt ab dem nächsten Speichern."),
        inhalt);
    verfahren->setObjectName(QStringLiteral("kennwort_verfahren"));
    spalte->addWidget(verfahren);

    // Must be filled before accept() is called, because accept() emits finished, whose handler
    // reads it.
    auto ergebnis = std::make_shared<std::optional<SchutzWahl>>();
    auto* zeile = new QHBoxLayout;
    if (schutz) {
        auto* entfernen = new QPushButton(sprache::tr("Schutz entfernen"), dialog);
        entfernen->setObjectName(QStringLiteral("kennwort_entfernen"));
        // Push buttons in a dialog are auto-default and would take Enter when focused. With that
        // switched off here and on "Abbrechen", Enter stays with "Übernehmen".
        entfernen->setAutoDefault(false);
        QObject::connect(entfernen, &QPushButton::clicked, dialog, [dialog, ergebnis] {
            *ergebnis = SchutzWahl{true, std::nullopt};
            dialog->accept();
        });
        zeile->addWidget(entfernen);
    }
    zeile->addStretch(1);
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
    abbrechen->setAutoDefault(false);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* ok = new QPushButton(sprache::tr("Übernehmen"), dialog);
    ok->setObjectName(QStringLiteral("kennwort_ok"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, [=] {
        // No field is trimmed: a blank belongs to the password.
        QString meldung;
        // An empty first field passes only if the file's password stays and the second is empty
        // too. In that case two empty fields are accepted, empty and "a" give the first message,
        // and "a" and "b" the second.
        if (erstes->text().isEmpty() && !(dateiKennwortBleibt && zweites->text().isEmpty()))
            meldung = sprache::tr("Bitte ein Kennwort eingeben");
        else if (erstes->text() != zweites->text())
            meldung = sprache::tr("Die Kennwörter sind verschieden");
        // Also runs with an empty message, which hides the one from an earlier attempt.
        fehler->setText(meldung);
        fehler->setVisible(!meldung.isEmpty());
        if (!meldung.isEmpty())
            return;
        // An empty field means no permissions password, stored as none and not as an empty string.
        // This mirrors the prefill, where none shows as an empty field.
        const QString eigner = drittes->text();
        *ergebnis = SchutzWahl{false, KennwortSchutz{eigner.isEmpty() ? std::nullopt : std::optional<QString>(eigner),
                                                     erstes->text(), *rechte}};
        dialog->accept();
    });
    zeile->addWidget(abbrechen);
    zeile->addWidget(ok);
    aussen->addLayout(zeile);

    auto versprechen = std::make_shared<QPromise<std::optional<SchutzWahl>>>();
    versprechen->start();
    // "Abbrechen" and Escape arrive as Rejected. The promise is answered on that path as well, so
    // a waiting caller goes on.
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, ergebnis](int code) {
        versprechen->addResult(code == QDialog::Accepted ? *ergebnis : std::nullopt);
        versprechen->finish();
    });
    dialog->open();
    return versprechen->future();
}

}  // namespace velmor::werkzeug_dialoge

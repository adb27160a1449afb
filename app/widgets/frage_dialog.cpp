/*
 * Asks a question in a dialog and delivers the answer through a future. waehlen builds the dialog
 * from the Frage, with heading, text, optional extra content and two or three buttons, and turns
 * the dialog's result code into an Antwort; fragen reduces that to yes or no. The buttons only
 * close the dialog with their own code, so the finished handler is the one place that answers.
 */
#include "widgets/frage_dialog.h"

#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor::frage_dialog {

// The second answer also counts as false; a caller that offers one needs waehlen to tell it from
// cancelling.
QFuture<bool> fragen(QWidget* kontext, const Frage& frage) {
    return waehlen(kontext, frage).then([](Antwort a) { return a == Antwort::bestaetigt; });
}

QFuture<Antwort> waehlen(QWidget* kontext, const Frage& frage) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(frage.name);
    dialog->setWindowTitle(frage.titel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(400);
    auto* layout = new QVBoxLayout(dialog);
    dialog_bau::hoeheFolgtInhalt(dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    auto* titel = new QLabel(frage.titel, dialog);
    QFont f = titel->font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    titel->setFont(f);
    auto* text = new QLabel(frage.text, dialog);
    text->setObjectName(frage.name + QStringLiteral("_text"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(titel);
    layout->addWidget(text);
    // The hook can add its own widgets; they land between the text and the buttons because the
    // button row isn't in the layout yet.
    if (frage.inhalt)
        frage.inhalt(dialog, layout);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    auto* abbrechen =
        new QPushButton(frage.abbrechen.isEmpty() ? sprache::tr("Abbrechen") : frage.abbrechen, dialog);
    abbrechen->setObjectName(frage.name + QStringLiteral("_abbrechen"));
    abbrechen->setProperty("betonung", QStringLiteral("text"));
    auto* ja = new QPushButton(frage.bestaetigen, dialog);
    ja->setObjectName(frage.schluessel);
    ja->setProperty("betonung", QStringLiteral("gefuellt"));
    knoepfe->addWidget(abbrechen);
    // Must differ from QDialog's Rejected (0) and Accepted (1), as the finished handler tells the
    // answers apart by this code.
    constexpr int zweiteAntwort = 2;
    if (!frage.zweite.isEmpty()) {
        auto* zweite = new QPushButton(frage.zweite, dialog);
        zweite->setObjectName(frage.zweiteSchluessel);
        zweite->setProperty("betonung", QStringLiteral("umriss"));
        knoepfe->addWidget(zweite);
        QObject::connect(zweite, &QPushButton::clicked, dialog, [dialog] { dialog->done(zweiteAntwort); });
    }
    knoepfe->addWidget(ja);
    layout->addLayout(knoepfe);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ja, &QPushButton::clicked, dialog, &QDialog::accept);

    auto versprechen = std::make_shared<QPromise<Antwort>>();
    versprechen->start();
    // Escape ends as Rejected and so counts as abbrechen, like any code not named here. The
    // captured pointer keeps the promise alive until then.
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen](int ergebnis) {
        versprechen->addResult(ergebnis == QDialog::Accepted ? Antwort::bestaetigt
                               : ergebnis == zweiteAntwort    ? Antwort::zweite
                                                              : Antwort::abbrechen);
        versprechen->finish();
    });
    // Focus on "Abbrechen": Enter never discards by accident.
    abbrechen->setDefault(true);
    abbrechen->setFocus();
    dialog->open();
    return versprechen->future();
}

}  // namespace velmor::frage_dialog

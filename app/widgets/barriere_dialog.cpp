/*
 * Shows the findings of a check in a window-modal dialog and answers through a future whether the
 * user wants them mended. The list is walked twice: once to count errors and hints and to see
 * whether anything can be mended, then once to build the rows in the order given. The counts
 * decide the heading, the flag decides whether a second button exists. Nothing is mended here; the
 * caller acts on the result.
 */
#include "widgets/barriere_dialog.h"

#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

namespace velmor::barriere_dialog {

namespace {

// A sign by grade: a tick, an information sign, an error sign.
QLabel* zeichen(PruefStand stand, QWidget* eltern) {
    // The colours are fixed per grade and do not follow the theme. The sign differs as well, so
    // the grade does not rest on colour alone.
    auto* l = new QLabel(eltern);
    QString text, farbe;
    switch (stand) {
    case PruefStand::ok:
        text = QStringLiteral("\u2714");
        farbe = QStringLiteral("#2e7d32");
        break;
    case PruefStand::warnung:
        text = QStringLiteral("\u2139");
        farbe = QStringLiteral("#ef6c00");
        break;
    case PruefStand::fehler:
        text = QStringLiteral("\u2716");
        farbe = QStringLiteral("#c62828");
        break;
    }
    l->setText(text);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(farbe));
    // The same width for all signs, so that the titles of the rows start at one vertical line
    // although the glyphs differ in width.
    l->setFixedWidth(24);
    l->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return l;
}

}  // namespace

// Returns at once while the dialog is still open, so the answer must be awaited through the
// future. `kontext` may be null; the dialog then has no parent window.
QFuture<bool> barriereBerichtZeigen(QWidget* kontext, const QList<PruefBefund>& befunde) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("barriere_bericht"));
    // Nobody keeps the pointer, so the dialog deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(sprache::tr("Barrierefreiheit prüfen"));
    auto* aussen = new QVBoxLayout(dialog);
    auto* rollen = new QScrollArea(dialog);
    rollen->setWidgetResizable(true);
    rollen->setFrameShape(QFrame::NoFrame);
    auto* inhalt = new QWidget;
    inhalt->setFixedWidth(520);
    auto* spalte = new QVBoxLayout(inhalt);
    rollen->setWidget(inhalt);
    // As wide as the findings, so that they read whole without scrolling
    // sideways; only a long list scrolls, downwards.
    rollen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rollen->setMinimumWidth(inhalt->width() + rollen->verticalScrollBar()->sizeHint().width());
    aussen->addWidget(rollen);

    int fehler = 0, hinweise = 0;
    bool behebbar = false;
    for (const PruefBefund& b : befunde) {
        // The comparison counts as 0 or 1. One error, two warnings and one passed point give "1
        // Fehler, 2 Hinweise"; passed points enter neither number. A finding can be mendable
        // whatever its grade, so that flag is gathered separately.
        fehler += b.stand == PruefStand::fehler;
        hinweise += b.stand == PruefStand::warnung;
        behebbar = behebbar || b.behebbar;
    }
    // With both counts at zero, an empty list included, the heading says that all checked points
    // are met.
    auto* summe = new QLabel(fehler || hinweise ? sprache::tr("{0} Fehler, {1} Hinweise", {fehler, hinweise})
                                                : sprache::tr("Alle geprüften Punkte erfüllt"),
                             inhalt);
    QFont fett = summe->font();
    fett.setBold(true);
    summe->setFont(fett);
    spalte->addWidget(summe);
    for (const PruefBefund& b : befunde) {
        auto* reihe = new QWidget(inhalt);
        reihe->setObjectName(QStringLiteral("barriere_") + b.id);
        auto* z = new QHBoxLayout(reihe);
        z->setContentsMargins(0, 4, 0, 4);
        z->addWidget(zeichen(b.stand, reihe));
        auto* texte = new QVBoxLayout;
        auto* titel = new QLabel(b.titel, reihe);
        titel->setFont(fett);
        titel->setWordWrap(true);
        auto* hinweis = new QLabel(b.hinweis, reihe);
        hinweis->setWordWrap(true);
        texte->addWidget(titel);
        texte->addWidget(hinweis);
        z->addLayout(texte, 1);
        spalte->addWidget(reihe);
    }
    spalte->addWidget(dialog_bau::kleinerText(
        sprache::tr("Geprüft wird der Aufbau der Datei (angelehnt an PDF/UA, ISO 14289-1). Lesereihenfolge und "
                    "Alternativtexte von Bildern muss ein Mensch beurteilen"),
        inhalt));
    spalte->addStretch(1);

    auto* zeile = new QHBoxLayout;
    zeile->addStretch(1);
    auto* schliessen = new QPushButton(sprache::tr("Schließen"), dialog);
    // Push buttons in a dialog are auto-default, so a focused "Schließen" would take the Enter
    // key. Turned off here, Enter goes to "Beheben" where that button exists.
    schliessen->setAutoDefault(false);
    QObject::connect(schliessen, &QPushButton::clicked, dialog, &QDialog::reject);
    zeile->addWidget(schliessen);
    if (behebbar) {
        auto* beheben = new QPushButton(sprache::tr("Beheben"), dialog);
        beheben->setObjectName(QStringLiteral("barriere_beheben"));
        beheben->setDefault(true);
        QObject::connect(beheben, &QPushButton::clicked, dialog, &QDialog::accept);
        zeile->addWidget(beheben);
    }
    aussen->addLayout(zeile);

    // Held by a shared pointer because a QPromise cannot be copied and must outlive this function
    // inside the connection below.
    auto versprechen = std::make_shared<QPromise<bool>>();
    versprechen->start();
    // Both buttons, Escape and the window's close button end here, and only "Beheben" yields true.
    // Should the dialog be destroyed with its parent before it finishes, the last reference to the
    // promise goes too and the future ends cancelled, without a result.
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen](int code) {
        versprechen->addResult(code == QDialog::Accepted);
        versprechen->finish();
    });
    dialog->open();
    return versprechen->future();
}

}  // namespace velmor::barriere_dialog

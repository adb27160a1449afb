/*
 * Builds two dialogs on the frame that dialog_bau supplies and hands their results back as
 * futures. The list of repeated pages takes its number and its rows from wiederholungen and
 * gruppenZeile; its buttons write a key into a shared string, which is read when the dialog has
 * been accepted. The table of counts has no answer, so its result is dropped. Page indices in the
 * groups count from 0, page numbers on screen from 1.
 */
#include "widgets/analyse_dialoge.h"

#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "theme.h"
#include "widgets/dialog_bau.h"
#include "widgets/symbole.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmor::analyse_dialoge {

// Groups of 3, 2 and 0 pages give 2 + 1 + 0 = 3. Without the lower bound of zero an empty group
// would take one off the sum.
int wiederholungen(const SeitenGruppen& gruppen) {
    int n = 0;
    for (const QList<int>& g : gruppen)
        n += std::max<int>(0, int(g.size()) - 1);
    return n;
}

// The first entry is the page that stays, so the loop starts at 1. The group {1, 4, 8} holds
// indices and becomes "Seite 5, 9 wie Seite 2". The check for an empty group protects first().
QString gruppenZeile(const QList<int>& gruppe) {
    if (gruppe.isEmpty())
        return {};
    QStringList nummern;
    for (qsizetype i = 1; i < gruppe.size(); ++i)
        nummern << QString::number(gruppe[i] + 1);
    return sprache::tr("Seite {0} wie Seite {1}", {nummern.join(QStringLiteral(", ")), gruppe.first() + 1});
}

QFuture<std::optional<QString>> doppelteSeitenDialog(QWidget* kontext, const SeitenGruppen& gruppen) {
    const int zahl = wiederholungen(gruppen);
    QDialog* dialog = dialog_bau::neuerDialog(
        kontext, QStringLiteral("doppelt_dialog"), sprache::tr("Doppelte Seiten"),
        sprache::trn("{0} Seite kommt mehrfach vor. Die erste bleibt, die Wiederholung lässt sich markieren oder "
                     "löschen.|{0} Seiten kommen mehrfach vor. Die jeweils erste bleibt, die Wiederholungen lassen "
                     "sich markieren oder löschen.",
                     zahl, {zahl}),
        380);
    // Relies on neuerDialog using a QVBoxLayout; with any other layout this unchecked cast would
    // be invalid.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* flaeche = new QScrollArea(dialog);
    flaeche->setWidgetResizable(true);
    flaeche->setFrameShape(QFrame::NoFrame);
    flaeche->setMaximumHeight(260);
    auto* liste = new QWidget(flaeche);
    auto* zeilen = new QVBoxLayout(liste);
    zeilen->setContentsMargins(0, 0, 0, 0);
    // Two overlapping pages: the mark of repeated pages, above and on each row.
    const QIcon kopie = symbole::icon(Symbol::zusammenfuehren, theme::aktuell().text);
    auto* zeichen = new QLabel(dialog);
    zeichen->setPixmap(kopie.pixmap(32, 32));
    // Index 0 puts the picture above everything neuerDialog has already placed.
    layout->insertWidget(0, zeichen, 0, Qt::AlignHCenter);
    for (const QList<int>& g : gruppen) {
        auto* zeile = new QHBoxLayout;
        auto* symbol = new QLabel(liste);
        symbol->setPixmap(kopie.pixmap(16, 16));
        zeile->addWidget(symbol);
        zeile->addWidget(new QLabel(gruppenZeile(g), liste), 1);
        zeilen->addLayout(zeile);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    zeilen->addStretch(1);
    flaeche->setWidget(liste);
    layout->addWidget(flaeche);

    // Shared, because this function returns before the user has chosen: the button handlers and
    // the result function at the end keep the string alive.
    auto wahl = std::make_shared<QString>();
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
    abbrechen->setObjectName(QStringLiteral("doppelt_abbrechen"));
    // Buttons in a QDialog are auto-default unless told otherwise; switched off here and below, so
    // that Enter does not press one of them by chance.
    abbrechen->setAutoDefault(false);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    knoepfe->addWidget(abbrechen);
    const QPair<const char*, const char*> aktionen[] = {{"doppelt_markieren", "markieren"},
                                                        {"doppelt_loeschen", "loeschen"}};
    for (const auto& [name, wert] : aktionen) {
        auto* k = new QPushButton(QByteArray(wert) == "markieren" ? sprache::tr("Seitenauswahl::Markieren")
                                                                  : sprache::tr("Wiederholungen löschen"),
                                  dialog);
        k->setObjectName(QString::fromLatin1(name));
        k->setAutoDefault(false);
        QObject::connect(k, &QPushButton::clicked, dialog, [dialog, wahl, w = QString::fromLatin1(wert)] {
            *wahl = w;
            // Comes after the key is stored, since closing the dialog lets the result be read.
            dialog->accept();
        });
        knoepfe->addWidget(k);
    }
    layout->addLayout(knoepfe);
    return dialog_bau::oeffnen<QString>(dialog, [wahl] { return *wahl; });
}

QFuture<void> woerterZaehlenDialog(QWidget* kontext, const TextZaehlung& dokument, const TextZaehlung& seite,
                                   int seitenNummer, int seiten) {
    QDialog* dialog =
        dialog_bau::neuerDialog(kontext, QStringLiteral("woerter_dialog"), sprache::tr("Wörter zählen"), {}, 380);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* raster = new QGridLayout;
    raster->addWidget(new QLabel(sprache::tr("Seite {0}", {seitenNummer}), dialog), 0, 1, Qt::AlignRight);
    raster->addWidget(new QLabel(sprache::trn("Dokument ({0} Seite)|Dokument ({0} Seiten)", seiten, {seiten}), dialog), 0, 2, Qt::AlignRight);
    // Each row pairs a label with a pointer to a member, so that both columns read the same count,
    // one from the page and one from the document.
    const struct {
        const char* text;
        int TextZaehlung::*wert;
    } zeilen[] = {{"Wörter", &TextZaehlung::woerter},
                  {"Zeichen mit Leerzeichen", &TextZaehlung::zeichen},
                  {"Zeichen ohne Leerzeichen", &TextZaehlung::zeichenOhneLeer},
                  {"Zeilen", &TextZaehlung::zeilen}};
    // Row 0 holds the column headings.
    int r = 1;
    for (const auto& z : zeilen) {
        raster->addWidget(new QLabel(sprache::tr(z.text), dialog), r, 0);
        raster->addWidget(new QLabel(QString::number(seite.*z.wert), dialog), r, 1, Qt::AlignRight);
        raster->addWidget(new QLabel(QString::number(dokument.*z.wert), dialog), r, 2, Qt::AlignRight);
        ++r;
    }
    layout->addLayout(raster);
    // Judged by the whole document: an empty page in a document with text does not bring up the
    // note.
    if (dokument.woerter == 0)
        layout->addWidget(dialog_bau::kleinerText(
            sprache::tr("Kein Text gefunden. Bei Scans erst die Texterkennung laufen lassen."), dialog));
    auto* schliessen = new QPushButton(sprache::tr("Schließen"), dialog);
    schliessen->setObjectName(QStringLiteral("woerter_schliessen"));
    QObject::connect(schliessen, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(schliessen, 0, Qt::AlignRight);
    return dialog_bau::oeffnen<bool>(dialog, [] { return true; }).then([](std::optional<bool>) {});
}

}  // namespace velmor::analyse_dialoge

/*
 * Transfers the chosen annotations to several PDFs in one go. A coroutine runs the whole sequence:
 * choose files, ask for the options, sign, then either overwrite the originals or save copies, and
 * finally show a summary. The dialogs don't block; each step hands back a future that the
 * coroutine awaits. The window may disappear during such a wait, so widgets are held in guarded
 * pointers and tested before the next dialog opens.
 */
#include "widgets/sammel_dialog.h"

#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft_ablauf.h"
#include "widgets/datei_dialoge.h"
#include "widgets/dialog_bau.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace velmor {

namespace {

// A check box with a second, smaller line under it.
QCheckBox* ankreuzen(QDialog* dialog, QVBoxLayout* layout, const QString& name, const QString& text,
                     const QString& unter) {
    // The dialog is just the first parent: adding to a layout moves the widgets to whichever
    // widget that layout belongs to. The box is returned so that its state can be read later.
    auto* box = new QCheckBox(text, dialog);
    box->setObjectName(name);
    layout->addWidget(box);
    auto* zeile = new QHBoxLayout;
    zeile->addSpacing(24);
    zeile->addWidget(dialog_bau::kleinerText(unter, dialog));
    layout->addLayout(zeile);
    return box;
}

// Progress that neither Escape nor the close button ends: the files are
// being written.
class Fortschritt : public QDialog {
public:
    explicit Fortschritt(QWidget* eltern) : QDialog(eltern) {
        setObjectName(QStringLiteral("sammel_fortschritt"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        setWindowTitle(sprache::tr("Sammel-Unterschrift"));
        setMinimumWidth(360);
        auto* layout = new QHBoxLayout(this);
        auto* drehen = new QProgressBar(this);
        // An empty range makes the bar show activity without a percentage.
        drehen->setRange(0, 0);
        drehen->setMaximumWidth(80);
        layout->addWidget(drehen);
        text = new QLabel(sprache::tr("Starte …"), this);
        text->setObjectName(QStringLiteral("sammel_fortschritt_text"));
        layout->addWidget(text, 1);
    }
    // QDialog sends both Escape and a close request through reject(), so doing nothing here keeps
    // the dialog open. The way out is schliessen(), which calls done() directly.
    void reject() override {}
    void schliessen() { QDialog::done(QDialog::Accepted); }
    QLabel* text = nullptr;
};

// The summary; completes when it is closed.
QFuture<void> zusammenfassung(QWidget* kontext, const QStringList& zeilen) {
    QDialog* d = dialog_bau::neuerDialog(kontext, QStringLiteral("sammel_fertig"),
                                         sprache::tr("Sammel-Unterschrift fertig"), {});
    auto* text = new QLabel(zeilen.join(u'\n'), d);
    text->setObjectName(QStringLiteral("sammel_fertig_text"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    d->layout()->addWidget(text);
    auto* ok = new QPushButton(sprache::tr("OK"), d);
    ok->setObjectName(QStringLiteral("sammel_fertig_ok"));
    ok->setDefault(true);
    auto* zeile = new QHBoxLayout;
    zeile->addStretch(1);
    zeile->addWidget(ok);
    static_cast<QVBoxLayout*>(d->layout())->addLayout(zeile);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    // A QPromise can't be copied, so both connections share one through the pointer.
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    auto beenden = [versprechen] {
        // Closing can trigger both signals; the second must not finish the promise again.
        if (!versprechen->future().isFinished())
            versprechen->finish();
    };
    QObject::connect(d, &QDialog::finished, d, beenden);
    // Covers a dialog destroyed along with its parent without having been closed, which would
    // otherwise leave the caller waiting forever.
    QObject::connect(d, &QObject::destroyed, beenden);
    d->open();
    return versprechen->future();
}

}  // namespace

// `seite` counts from 0. From the first page "Erste Seite" is preselected; from page index 4 it is
// the same page number, shown as "(5)".
SammelDialog::SammelDialog(int anzahl, int seite, bool alleMitPfad, QWidget* eltern)
    : QDialog(eltern), _wo(seite != 0 ? SammelSeite::gleicheNummer : SammelSeite::ersteSeite) {
    setObjectName(QStringLiteral("sammel_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString titel = sprache::trn("Auf {0} PDF übertragen|Auf {0} PDFs übertragen", anzahl, {anzahl});
    setWindowTitle(titel);
    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    // The content scrolls in a small window; the buttons stay.
    auto* rollen = new QScrollArea(this);
    rollen->setWidgetResizable(true);
    rollen->setFrameShape(QFrame::NoFrame);
    auto* inhalt = new QWidget(rollen);
    auto* layout = new QVBoxLayout(inhalt);
    layout->setContentsMargins(24, 20, 24, 8);
    auto* kopf = new QLabel(titel, inhalt);
    QFont f = kopf->font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    kopf->setFont(f);
    layout->addWidget(kopf);
    auto* erklaerung = new QLabel(
        sprache::tr("Die gewählten Anmerkungen kommen an dieselbe Stelle. Bei anderer Seitengröße behalten sie den "
                    "Abstand zur nächsten Ecke. Das geöffnete PDF wird wie gewohnt gespeichert."),
        inhalt);
    erklaerung->setWordWrap(true);
    layout->addWidget(erklaerung);
    auto* seiteKopf = new QLabel(sprache::tr("Seite"), inhalt);
    QFont fett = seiteKopf->font();
    fett.setBold(true);
    seiteKopf->setFont(fett);
    layout->addWidget(seiteKopf);
    const std::pair<SammelSeite, QString> wahlen[] = {
        {SammelSeite::gleicheNummer, sprache::tr("Gleiche Seitennummer wie hier") + QStringLiteral(" (%1)").arg(seite + 1)},
        {SammelSeite::ersteSeite, sprache::tr("Erste Seite")},
        {SammelSeite::letzteSeite, sprache::tr("Letzte Seite")},
        {SammelSeite::alleSeiten, sprache::tr("Alle Seiten")},
    };
    // Runs parallel to `wahlen`: the entries must stay in the same order, and the loop's 4 must
    // match both lists.
    const char* namen[] = {"sammel_gleicheNummer", "sammel_ersteSeite", "sammel_letzteSeite", "sammel_alleSeiten"};
    auto* gruppe = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* knopf = new QRadioButton(wahlen[i].second, inhalt);
        knopf->setObjectName(QString::fromLatin1(namen[i]));
        // Set before the signal is connected; _wo already holds this choice.
        knopf->setChecked(wahlen[i].first == _wo);
        gruppe->addButton(knopf);
        connect(knopf, &QRadioButton::toggled, this, [this, w = wahlen[i].first](bool an) {
            // The signal also comes from the button being switched off, which must not write its
            // own choice.
            if (an)
                _wo = w;
        });
        layout->addWidget(knopf);
    }
    layout->addSpacing(6);
    auto* dialog = this;
    auto* boxen = new QVBoxLayout;
    layout->addLayout(boxen);
    _abflachen = ankreuzen(dialog, boxen, QStringLiteral("sammel_abflachen"),
                           sprache::tr("Fest in die Seite einbrennen (abflachen)"),
                           sprache::tr("Unterschrift lässt sich danach nicht mehr verschieben"));
    // Without a path for every file there is nothing to overwrite, so the box isn't made and
    // antwort() reports false.
    if (alleMitPfad)
        _ueberschreiben = ankreuzen(dialog, boxen, QStringLiteral("sammel_ueberschreiben"),
                                    sprache::tr("Originale überschreiben"),
                                    sprache::tr("Sonst als Kopie mit „_unterschrieben“ im Namen"));
    layout->addStretch(1);
    rollen->setWidget(inhalt);
    aussen->addWidget(rollen, 1);
    auto* fuss = new QVBoxLayout;
    fuss->setContentsMargins(24, 0, 24, 16);
    aussen->addLayout(fuss);
    QPushButton* start = dialog_bau::betonteKnoepfe(this, fuss, QStringLiteral("sammel"), sprache::tr("Unterschreiben"));
    start->setObjectName(QStringLiteral("sammel_start"));
    setMinimumWidth(480);
    // The content's preferred height plus some room, as the buttons lie outside the scrolled part.
    resize(520, inhalt->sizeHint().height() + 80);
}

SammelAntwort SammelDialog::antwort() const {
    return {.abflachen = _abflachen->isChecked(),
            .ueberschreiben = _ueberschreiben && _ueberschreiben->isChecked(),
            .wo = _wo};
}

QFuture<std::optional<SammelAntwort>> SammelDialog::fragen(QWidget* kontext, int anzahl, int seite,
                                                          bool alleMitPfad) {
    auto* d = new SammelDialog(anzahl, seite, alleMitPfad, kontext ? kontext->window() : nullptr);
    // The answer is read from the dialog through the callback, so the caller never needs the
    // dialog itself.
    return dialog_bau::oeffnen<SammelAntwort>(d, [d] { return d->antwort(); });
}

namespace sammel_dialog {

namespace {

// Parameters are taken by value: the coroutine keeps its own copies across its waits, where a
// reference to the caller's template could dangle.
zukunft::Ablauf<void> ablauf(QPointer<QWidget> kontext, SammelVorlage vorlage) {
    QFuture<QList<DateiDaten>> gewaehlt = datei_dialoge::pdfsWaehlen();
    const QList<DateiDaten> dateien = co_await zukunft::warten(gewaehlt);
    if (dateien.isEmpty() || !kontext)
        co_return;
    // One file without a path is enough to withdraw the overwrite option for the whole batch.
    const bool alleMitPfad =
        std::all_of(dateien.cbegin(), dateien.cend(), [](const DateiDaten& d) { return d.pfad && !d.pfad->isEmpty(); });
    QFuture<std::optional<SammelAntwort>> gefragt =
        SammelDialog::fragen(kontext, int(dateien.size()), vorlage.seite, alleMitPfad);
    const std::optional<SammelAntwort> antwort = co_await zukunft::warten(gefragt);
    if (!antwort || !kontext)
        co_return;

    // The dialog deletes itself on closing and can also go with its parent window, hence the
    // guarded pointer.
    QPointer<Fortschritt> fortschritt = new Fortschritt(kontext->window());
    fortschritt->open();
    QList<SammelDatei> eingabe;
    // Keeps the order of `dateien`, because results are matched to files by index further down.
    for (const DateiDaten& d : dateien)
        eingabe.append({d.daten, d.name});
    QList<SammelErgebnis> ergebnisse;
    QStringList ueberschrieben, fehlgeschlagen;
    try {
        const QPointer<QLabel> text = fortschritt->text;
        auto melden = [text](int nummer, int anzahl, const QString& name) {
            // A progress report may arrive after the dialog has gone.
            if (text)
                text->setText(sprache::tr("{0} von {1}: {2}", {nummer, anzahl, name}));
        };
        QFuture<QList<SammelErgebnis>> lauf = sammel_unterschrift::sammelUnterschreiben(
            eingabe, vorlage, antwort->abflachen, melden, antwort->wo, sprache::tr("_unterschrieben"));
        ergebnisse = co_await zukunft::warten(lauf);
        if (antwort->ueberschreiben)
            for (qsizetype i = 0; i < ergebnisse.size(); ++i) {
                if (!ergebnisse[i].daten || !dateien[i].pfad)
                    continue;
                QFuture<void> geschrieben = datei_dialoge::dateiUeberschreiben(*dateien[i].pfad, *ergebnisse[i].daten);
                // A failed write is noted and the loop goes on with the next file. Exceptions
                // other than Fehler leave the loop and reach the outer handler.
                try {
                    co_await zukunft::warten(geschrieben);
                    ueberschrieben << dateien[i].name;
                } catch (const Fehler& f) {
                    fehlgeschlagen << dateien[i].name + QStringLiteral(": ") + f.text();
                }
            }
    } catch (...) {
        // The user can't close this dialog, so it has to be closed before the error is passed on,
        // or it would stay in front of the window.
        if (fortschritt)
            fortschritt->schliessen();
        throw;
    }
    if (fortschritt)
        fortschritt->schliessen();
    // Without a window the run ends here: originals already overwritten stay so, while copies are
    // not saved.
    if (!kontext)
        co_return;

    QList<BenannteDatei> kopien;
    QStringList nichtVerarbeitet;
    for (const SammelErgebnis& e : ergebnisse) {
        // Filled in both modes, but saved and counted only when the originals are not overwritten.
        if (e.daten)
            kopien.append({*e.daten, e.name});
        else
            nichtVerarbeitet << e.name + QStringLiteral(": ") + e.fehler.value_or(QString());
    }
    // Files whose writing failed do have data, so the loop above didn't list them and none appears
    // twice.
    nichtVerarbeitet += fehlgeschlagen;
    std::optional<QString> wohin;
    if (!antwort->ueberschreiben && !kopien.isEmpty()) {
        QFuture<std::optional<QString>> gespeichert = datei_dialoge::dateienSpeichern(kopien);
        // An empty result means that saving was cancelled, which the summary then says.
        wohin = co_await zukunft::warten(gespeichert);
        if (!kontext)
            co_return;
    }
    // With 5 files, one unreadable and one that can't be written, overwriting reports 3 of 5.
    // Saving copies with one unreadable file reports 4 of 5, even when the saving itself was
    // cancelled.
    const int anzahl = antwort->ueberschreiben ? int(ueberschrieben.size()) : int(kopien.size());
    QStringList zeilen{sprache::trn("{0} von {1} PDF unterschrieben.|{0} von {1} PDFs unterschrieben.", dateien.size(),
                                    {anzahl, int(dateien.size())})};
    if (antwort->ueberschreiben && !ueberschrieben.isEmpty())
        zeilen << sprache::tr("Die Originale wurden überschrieben.");
    if (wohin)
        zeilen << sprache::tr("Gespeichert: {0}", {*wohin});
    else if (!antwort->ueberschreiben && !kopien.isEmpty())
        zeilen << sprache::tr("Nicht gespeichert (abgebrochen).");
    if (!nichtVerarbeitet.isEmpty()) {
        // The empty string becomes a blank line before the heading once the lines are joined.
        zeilen << QString() << sprache::tr("Nicht verarbeitet (z. B. mit Kennwort geschützt):");
        for (const QString& name : nichtVerarbeitet)
            zeilen << QStringLiteral("• ") + sprache::einzeilig(name);
    }
    QFuture<void> geschlossen = zusammenfassung(kontext, zeilen);
    // Waiting here makes the returned future finish after the summary is closed, not when it
    // opens.
    co_await zukunft::warten(geschlossen);
}

}  // namespace

QFuture<void> sammelUnterschriftStarten(QWidget* kontext, const SammelVorlage& vorlage) {
    return ablauf(QPointer<QWidget>(kontext), vorlage);
}

}  // namespace sammel_dialog

}  // namespace velmor

/*
 * Asks on which pages a signature is to be shown and returns the choice as a set of page indexes.
 * The dialog starts with the caller's presets, and switching between the options enables or locks
 * the range field. On confirming, a check fills a shared answer object and can refuse when the
 * range doesn't read; the result is then taken from that same object.
 */
#include "widgets/signatur_seiten_dialog.h"

#include "data/drucken/seiten_bereich.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

namespace velmor::signatur_seiten_dialog {

QFuture<std::optional<SignaturSeitenWahl>> signaturSeitenDialog(QWidget* kontext, int seite, int anzahl,
                                                                SignaturSeitenArt art, const QString& bereich) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("sigseiten_dialog"),
                                              sprache::tr("Signatur auf welchen Seiten zeigen?"), QString());
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* gruppe = new QButtonGroup(dialog);
    // Makes one option, with the enum value as its button id, so the id can be cast back later. It
    // captures by reference and is therefore only for use while this function runs. The shared
    // group keeps the options exclusive although they sit in different layouts.
    const auto wahl = [&](SignaturSeitenArt a, const char* name, const QString& text) {
        auto* knopf = new QRadioButton(text, dialog);
        knopf->setObjectName(QString::fromLatin1(name));
        gruppe->addButton(knopf, int(a));
        return knopf;
    };
    layout->addWidget(wahl(SignaturSeitenArt::diese, "sigseiten_diese", sprache::tr("Nur diese Seite ({0})", {seite + 1})));
    layout->addWidget(wahl(SignaturSeitenArt::alle, "sigseiten_alle", sprache::tr("Alle Seiten (1 bis {0})", {anzahl})));
    auto* zeile = new QHBoxLayout;
    zeile->addWidget(wahl(SignaturSeitenArt::bereich, "sigseiten_bereich", sprache::tr("Seiten:")));
    // Filled with the earlier range even if another option is preset, so it is there when the user
    // switches to it.
    auto* eingabe = new QLineEdit(bereich, dialog);
    eingabe->setObjectName(QStringLiteral("sigseiten_eingabe"));
    eingabe->setPlaceholderText(sprache::tr("z. B. 1-3, 5"));
    zeile->addWidget(eingabe, 1);
    layout->addLayout(zeile);
    QLabel* fehler = dialog_bau::fehlerZeile(QStringLiteral("sigseiten_fehler"), dialog);
    layout->addWidget(fehler);
    layout->addWidget(dialog_bau::kleinerText(
        sprache::tr("Es bleibt eine digitale Signatur. Sie ist an derselben Stelle auf jeder gewählten Seite sichtbar."),
        dialog));

    // The preset is checked before the signal is connected, so the handler doesn't run for it.
    // That is why the next line sets the field's state by hand.
    gruppe->button(int(art))->setChecked(true);
    eingabe->setEnabled(art == SignaturSeitenArt::bereich);
    QObject::connect(gruppe, &QButtonGroup::idToggled, dialog, [=](int id, bool an) {
        // A change of option sends two signals, one for the button going off and one for the
        // button going on. Only the second one counts.
        if (!an)
            return;
        fehler->clear();
        fehler->hide();
        eingabe->setEnabled(id == int(SignaturSeitenArt::bereich));
        if (eingabe->isEnabled())
            eingabe->setFocus();
    });

    // The check writes this object and the result callback reads it, both after this function has
    // returned. Shared ownership keeps it alive for them.
    auto antwort = std::make_shared<SignaturSeitenWahl>();
    const auto pruefen = [=]() {
        antwort->art = static_cast<SignaturSeitenArt>(gruppe->checkedId());
        // Stored for each option, not just for the range, so that the typed text is not lost.
        antwort->bereich = eingabe->text();
        // The check can run again after a refused range, so each run starts with an empty set
        // instead of adding to an older one.
        antwort->seiten.clear();
        switch (antwort->art) {
        case SignaturSeitenArt::alle:
            // With 3 pages this gives 0, 1 and 2.
            for (int i = 0; i < anzahl; ++i)
                antwort->seiten.insert(i);
            break;
        case SignaturSeitenArt::bereich:
            // A range that can't be read becomes a message in the dialog. Returning false tells
            // the caller of the check that the answer isn't usable yet.
            try {
                for (const int i : drucken::seitenMengeLesen(eingabe->text(), anzahl))
                    antwort->seiten.insert(i);
            } catch (const FormatFehler& f) {
                fehler->setText(f.text());
                fehler->show();
                // The line takes room of its own: the note below stays whole.
                dialog->adjustSize();
                return false;
            }
            break;
        case SignaturSeitenArt::diese: antwort->seiten.insert(seite); break;
        }
        return true;
    };
    dialog_bau::knoepfe(dialog, QStringLiteral("sigseiten_ok"), sprache::tr("Weiter"), pruefen);
    // Returns a copy, so the result doesn't depend on the shared object.
    return dialog_bau::oeffnen<SignaturSeitenWahl>(dialog, [antwort] { return *antwort; });
}

}  // namespace velmor::signatur_seiten_dialog

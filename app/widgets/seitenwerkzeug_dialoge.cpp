/*
 * Builds the three questions asked before scanned pages are prepared, straightened or deleted.
 * Each function creates a dialog, adds its own controls, then the buttons, and opens it with a
 * callback that turns the state of the controls into the answer. Nothing is changed here; the
 * caller acts on the future.
 */
#include "widgets/seitenwerkzeug_dialoge.h"

#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

namespace velmor::seitenwerkzeug_dialoge {

QFuture<std::optional<AufbereitenWahl>> aufbereitenDialog(QWidget* kontext, bool markiert) {
    QDialog* dialog = dialog_bau::neuerDialog(
        kontext, QStringLiteral("aufbereiten_dialog"), sprache::tr("Scans aufbereiten"),
        sprache::tr("Für gescannte Seiten. Die Seiten werden dabei als Bild neu aufgebaut: Text lässt sich danach "
                    "nicht mehr markieren, bis die Texterkennung gelaufen ist. Kommentare bleiben, Rückgängig ist "
                    "möglich."),
        400);
    // The cast is unchecked and relies on neuerDialog setting up a vertical layout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* gruppe = new QButtonGroup(dialog);
    int nummer = 0;
    // Each button's id is its position in aufbereitungen, which is how the answer finds its key
    // again. Reordering the table changes the order shown and the option checked at the start, but
    // not which key belongs to which text.
    for (const Aufbereitung& a : aufbereitungen) {
        auto* knopf = new QRadioButton(sprache::tr(a.text), dialog);
        knopf->setObjectName(QStringLiteral("aufbereiten_") + QLatin1String(a.schluessel));
        knopf->setChecked(nummer == 0);
        gruppe->addButton(knopf, nummer++);
        layout->addWidget(knopf);
    }
    // Stays null when pages are marked, as the marking already says which pages are meant; the
    // answer then has alle set to false.
    QCheckBox* alle = nullptr;
    if (!markiert) {
        layout->addSpacing(6);
        alle = new QCheckBox(sprache::tr("Alle Seiten statt nur der aktuellen"), dialog);
        alle->setObjectName(QStringLiteral("aufbereiten_alle"));
        layout->addWidget(alle);
    }
    dialog_bau::knoepfe(dialog, QStringLiteral("aufbereiten_ok"), sprache::tr("Aufbereiten"));
    // The controls belong to the dialog, so the captured pointers are good only as long as it
    // exists.
    return dialog_bau::oeffnen<AufbereitenWahl>(dialog, [gruppe, alle] {
        // checkedId gives -1 when no button is checked, and the max turns that into the first
        // entry. With the third button checked, the id 2 leads to "grau".
        const int i = std::max(0, gruppe->checkedId());
        return AufbereitenWahl{QLatin1String(aufbereitungen[i].schluessel), alle && alle->isChecked()};
    });
}

// The answer has three outcomes: none for cancelled, false for straightening alone, true for
// recognising text afterwards. Callers have to test whether there is a value before they read it.
// markiert only changes the button's text here; choosing the pages is left to the caller.
QFuture<std::optional<bool>> geradeDialog(QWidget* kontext, bool markiert, bool ocrVorhanden) {
    QDialog* dialog = dialog_bau::neuerDialog(
        kontext, QStringLiteral("gerade_dialog"), sprache::tr("Scans gerade richten"),
        sprache::tr("Erkennt schräg eingescannte Seiten (bis 5°) und dreht sie gerade. Diese Seiten werden dabei "
                    "als Bild neu aufgebaut, erkannter Text muss danach neu erkannt werden. Gerade Seiten und "
                    "normale PDF-Seiten bleiben unverändert."));
    QCheckBox* ocr = nullptr;
    if (ocrVorhanden) {
        ocr = new QCheckBox(sprache::tr("Danach Text erkennen (OCR)"), dialog);
        ocr->setObjectName(QStringLiteral("gerade_ocr"));
        ocr->setChecked(true);
        static_cast<QVBoxLayout*>(dialog->layout())->addWidget(ocr);
    }
    dialog_bau::knoepfe(dialog, QStringLiteral("gerade_ok"),
                        markiert ? sprache::tr("Markierte Seiten prüfen") : sprache::tr("Alle Seiten prüfen"));
    // Without text recognition there is no box, and the answer is false rather than none.
    return dialog_bau::oeffnen<bool>(dialog, [ocr] { return ocr && ocr->isChecked(); });
}

QFuture<bool> leereDialog(QWidget* kontext, const QList<int>& seiten) {
    QStringList nummern;
    // Pages count from 0 inside the program and from 1 for the reader, so 0 and 4 are listed as
    // "1, 5".
    for (int s : seiten)
        nummern << QString::number(s + 1);
    QDialog* dialog = dialog_bau::neuerDialog(
        kontext, QStringLiteral("leere_dialog"), sprache::tr("Leere Seiten löschen"),
        sprache::trn("{0} leere Seite gefunden: Seite {1}. Löschen?|{0} leere Seiten gefunden: Seiten {1}. Löschen?", seiten.size(),
                    {static_cast<int>(seiten.size()), nummern.join(QStringLiteral(", "))}),
        380);
    dialog_bau::knoepfe(dialog, QStringLiteral("leere_ok"), sprache::tr("Löschen"));
    // There is nothing to read from the dialog, so confirming simply gives true. The continuation
    // turns a cancelled dialog into false, so the caller can't mistake it for consent.
    return dialog_bau::oeffnen<bool>(dialog, [] { return true; }).then([](std::optional<bool> ja) {
        return ja.value_or(false);
    });
}

}  // namespace velmor::seitenwerkzeug_dialoge

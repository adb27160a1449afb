/*
 * Builds a form for changing titles in bulk and hands back the answers as a future. The fields are
 * children of the dialog and are read only by the lambda given to oeffnen, which packs them into a
 * TitelAenderung. The form itself changes no bookmark.
 */
#include "widgets/lesezeichen_dialoge.h"

#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velmor::lesezeichen_dialoge {

QFuture<std::optional<TitelAenderung>> titelAendernDialog(QWidget* kontext) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("titel_dialog"),
                                              sprache::tr("Lesezeichentitel ändern"),
                                              sprache::tr("Gilt für alle Lesezeichen. Leere Felder ändern nichts."), 400);
    // The cast is unchecked, so it relies on neuerDialog having given the dialog a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* formular = new QFormLayout;
    // Adds the row at once, so the order of the calls below is the order on screen.
    const auto feld = [&](const char* beschriftung, const char* name) {
        auto* f = new QLineEdit(dialog);
        f->setObjectName(QString::fromLatin1(name));
        formular->addRow(sprache::tr(QString::fromUtf8(beschriftung)), f);
        return f;
    };
    QLineEdit* suchen = feld("Suchen nach", "titel_suchen");
    QLineEdit* ersetzen = feld("Ersetzen durch", "titel_ersetzen");
    auto* grossKlein = new QCheckBox(sprache::tr("Groß-/Kleinschreibung beachten"), dialog);
    grossKlein->setObjectName(QStringLiteral("titel_gross_klein"));
    formular->addRow(QString(), grossKlein);
    QLineEdit* davor = feld("Text vor dem Titel", "titel_davor");
    QLineEdit* danach = feld("Text hinter dem Titel", "titel_danach");
    auto* schreibweise = new QComboBox(dialog);
    schreibweise->setObjectName(QStringLiteral("titel_schreibweise"));
    // This entry carries no data, so currentData() turns into an empty string and the result holds
    // std::nullopt; choosing "GROSSBUCHSTABEN" yields "gross".
    schreibweise->addItem(sprache::tr("Unverändert"));
    const std::pair<const char*, const char*> arten[] = {{"GROSSBUCHSTABEN", "gross"},
                                                         {"kleinbuchstaben", "klein"},
                                                         {"Satzanfang groß", "satz"},
                                                         {"Wörter Groß", "woerter"}};
    for (const auto& [text, schluessel] : arten)
        schreibweise->addItem(sprache::tr(QString::fromUtf8(text)), QString::fromLatin1(schluessel));
    formular->addRow(sprache::tr("Groß-/Kleinschreibung"), schreibweise);
    layout->addLayout(formular);
    dialog_bau::knoepfe(dialog, QStringLiteral("titel_ok"), sprache::tr("Ändern"));
    // Captured by value, because the local pointers end with this function; the widgets they point
    // to belong to the dialog.
    return dialog_bau::oeffnen<TitelAenderung>(dialog, [=] {
        const QString art = schreibweise->currentData().toString();
        return TitelAenderung{davor->text(),   danach->text(),         suchen->text(),
                              ersetzen->text(), grossKlein->isChecked(),
                              art.isEmpty() ? std::nullopt : std::optional<QString>(art)};
    });
}

}  // namespace velmor::lesezeichen_dialoge

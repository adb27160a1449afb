#include "widgets/lesezeichen_dialoge.h"

#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace velmor::lesezeichen_dialoge {

QFuture<std::optional<TitelAenderung>> titelAendernDialog(QWidget* kontext) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("titel_dialog"),
                                              sprache::tr("Lesezeichentitel ändern"),
                                              sprache::tr("Gilt für alle Lesezeichen. Leere Felder ändern nichts."), 400);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* formular = new QFormLayout;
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
    return dialog_bau::oeffnen<TitelAenderung>(dialog, [=] {
        const QString art = schreibweise->currentData().toString();
        return TitelAenderung{davor->text(),   danach->text(),         suchen->text(),
                              ersetzen->text(), grossKlein->isChecked(),
                              art.isEmpty() ? std::nullopt : std::optional<QString>(art)};
    });
}

QFuture<std::optional<KommentareLoeschen>> kommentareLoeschenDialog(QWidget* kontext, int aufSeite, int imDokument,
                                                                    int seitenNummer) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("loeschen_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr("Kommentare löschen"));
    dialog->setWindowIcon(dialog->style()->standardIcon(QStyle::SP_TrashIcon));
    dialog->setModal(true);
    auto* spalte = new QVBoxLayout(dialog);
    auto* alle = new QRadioButton(sprache::tr("Im ganzen Dokument ({0})", {imDokument}));
    alle->setObjectName(QStringLiteral("loeschen_alle"));
    alle->setChecked(true);
    auto* seite = new QRadioButton(sprache::tr("Nur auf Seite {0} ({1})", {seitenNummer, aufSeite}));
    seite->setObjectName(QStringLiteral("loeschen_seite"));
    auto* fremde = new QCheckBox(sprache::tr("Auch Kommentare aus anderen Programmen"));
    fremde->setObjectName(QStringLiteral("loeschen_fremde"));
    fremde->setChecked(true);
    auto* hinweis = new QLabel(sprache::tr("Löscht Markierungen, Notizen, Formen, Stempel und Unterschriften. "
                                           "Vorgemerkte Schwärzungen bleiben. Rückgängig ist möglich."));
    hinweis->setWordWrap(true);
    for (QWidget* w : std::initializer_list<QWidget*>{alle, seite, fremde, hinweis})
        spalte->addWidget(w);
    auto* knoepfe = new QDialogButtonBox;
    auto* abbrechen = knoepfe->addButton(sprache::tr("Abbrechen"), QDialogButtonBox::RejectRole);
    abbrechen->setObjectName(QStringLiteral("loeschen_abbrechen"));
    auto* ok = knoepfe->addButton(sprache::tr("Löschen"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("loeschen_ok"));
    QObject::connect(knoepfe, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(knoepfe, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    spalte->addWidget(knoepfe);

    auto versprechen = std::make_shared<QPromise<std::optional<KommentareLoeschen>>>();
    versprechen->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, fremde, seite](int r) {
        versprechen->addResult(r == QDialog::Accepted
                                   ? std::optional(KommentareLoeschen{fremde->isChecked(), seite->isChecked()})
                                   : std::nullopt);
        versprechen->finish();
    });
    dialog->open();
    return versprechen->future();
}

}  // namespace velmor::lesezeichen_dialoge

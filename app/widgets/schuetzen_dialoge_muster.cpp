// The pattern dialog of the redaction search.
#include "widgets/schuetzen_dialoge.h"

#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace velmor::schuetzen_dialoge {

// Shows a scrolling list of pattern kinds plus an own search term, and returns at once with a
// future. The confirm handler checks the input and stores it in `antwort`; the finished handler
// then resolves the future with that value or with none. Both are shared pointers because they
// must survive the return of this function.
QFuture<std::optional<MusterWahl>> musterSchwaerzenDialog(QWidget* kontext) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("muster_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr("Suchen und schwärzen"));

    QVBoxLayout* aussen = dialog_bau::ueberschrift(dialog, sprache::tr("Suchen und schwärzen"));

    // Only the choices scroll; the button row is added to the outer layout, so it stays visible in
    // a low window.
    auto* flaeche = new QScrollArea(dialog);
    flaeche->setWidgetResizable(true);
    flaeche->setFrameShape(QFrame::NoFrame);
    auto* inhalt = new QWidget(flaeche);
    inhalt->setMinimumWidth(440);
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(6);
    auto* hinweis = new QLabel(
        sprache::tr("Treffer werden zum Schwärzen vorgemerkt. Prüfen Sie sie, bevor Sie die Schwärzungen anwenden."),
        inhalt);
    hinweis->setWordWrap(true);
    spalte->addWidget(hinweis);

    // The ticked kinds in the order they were ticked.
    auto gewaehlt = std::make_shared<QList<SchwaerzMuster>>();
    for (SchwaerzMuster m : schwaerzen_muster::alle()) {
        auto* box = new QCheckBox(sprache::tr(schwaerzen_muster::bezeichnung(m)), inhalt);
        // section(u'.', 1) keeps what follows the first dot, so a key of the form "a.email" names
        // the box "muster_email". A key without a dot would leave the name without its kind.
        box->setObjectName(QStringLiteral("muster_") + schwaerzen_muster::text(m).section(u'.', 1));
        const bool an = m == SchwaerzMuster::email || m == SchwaerzMuster::telefon || m == SchwaerzMuster::iban;
        box->setChecked(an);
        // setChecked() ran before the handler below was connected, so a box ticked from the start
        // has to enter the list by hand.
        if (an)
            gewaehlt->append(m);
        QObject::connect(box, &QCheckBox::toggled, box, [gewaehlt, m](bool ja) {
            // Removing first keeps each kind in the list once at most. A kind ticked again moves
            // to the end: with email, telefon, iban, switching email off and on gives telefon,
            // iban, email.
            gewaehlt->removeAll(m);
            if (ja)
                gewaehlt->append(m);
        });
        spalte->addWidget(box);
    }

    spalte->addSpacing(6);
    spalte->addWidget(new QLabel(sprache::tr("Eigener Suchbegriff (optional)"), inhalt));
    auto* begriff = new QLineEdit(inhalt);
    begriff->setObjectName(QStringLiteral("muster_begriff"));
    begriff->setProperty("rolle", QStringLiteral("feld"));
    spalte->addWidget(begriff);
    auto* erklaerung = new QLabel(sprache::tr("z. B. ein Name oder eine Projektnummer"), inhalt);
    erklaerung->setProperty("rolle", QStringLiteral("leise"));
    spalte->addWidget(erklaerung);
    auto* fehler = new QLabel(inhalt);
    fehler->setObjectName(QStringLiteral("muster_fehler"));
    fehler->setProperty("rolle", QStringLiteral("fehler"));
    fehler->setVisible(false);
    spalte->addWidget(fehler);
    auto* regulaer = new QCheckBox(sprache::tr("Als regulären Ausdruck"), inhalt);
    regulaer->setObjectName(QStringLiteral("muster_regulaer"));
    spalte->addWidget(regulaer);
    spalte->addStretch(1);
    flaeche->setWidget(inhalt);
    aussen->addWidget(flaeche, 1);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
    abbrechen->setObjectName(QStringLiteral("muster_abbrechen"));
    abbrechen->setProperty("betonung", QStringLiteral("text"));
    // Keeps Enter from triggering the cancel button; the default button below receives it.
    abbrechen->setAutoDefault(false);
    auto* ok = new QPushButton(sprache::tr("Suchen und vormerken"), dialog);
    ok->setObjectName(QStringLiteral("muster_ok"));
    ok->setProperty("betonung", QStringLiteral("gefuellt"));
    ok->setDefault(true);
    knoepfe->addWidget(abbrechen);
    knoepfe->addWidget(ok);
    aussen->addLayout(knoepfe);

    // QPromise can only be moved, while the handler that fulfils it needs a copyable capture,
    // hence the shared pointer. If the dialog is destroyed without finishing, the last reference
    // goes with it and the future ends cancelled.
    auto versprechen = std::make_shared<QPromise<std::optional<MusterWahl>>>();
    versprechen->start();
    auto antwort = std::make_shared<std::optional<MusterWahl>>();
    const auto zeigeFehler = [fehler](const QString& text) {
        fehler->setText(text);
        fehler->setVisible(true);
    };
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, [=] {
        const QString text = begriff->text().trimmed();
        // One of the two is enough: kinds without a term, or a term without kinds. A term of
        // blanks counts as empty after trimming, and the regular expression box then goes
        // unchecked, as there is nothing to compile.
        if (gewaehlt->isEmpty() && text.isEmpty()) {
            zeigeFehler(sprache::tr("Muster wählen oder Begriff eingeben"));
            return;
        }
        // The same check the search makes, so that an expression the
        // search would refuse is caught while the dialog is still open.
        if (regulaer->isChecked() && !text.isEmpty() &&
            !QRegularExpression(text, QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::UseUnicodePropertiesOption)
                 .isValid()) {
            zeigeFehler(sprache::tr("Ungültiger Ausdruck"));
            return;
        }
        *antwort = MusterWahl{text, *gewaehlt, regulaer->isChecked()};
        // accept() must follow the assignment, because it emits finished, whose handler reads
        // `antwort` straight away.
        dialog->accept();
    });
    // finished comes after accepting as well as after cancelling, Escape or closing the window, so
    // the future is resolved in one place for all of them.
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, antwort](int ergebnis) {
        versprechen->addResult(ergebnis == QDialog::Accepted ? *antwort : std::nullopt);
        versprechen->finish();
    });
    // open() shows the dialog modal to its window without blocking, so the future is handed out
    // while the user is still choosing.
    dialog->open();
    return versprechen->future();
}

}  // namespace velmor::schuetzen_dialoge

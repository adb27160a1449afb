/*
 * Lets the user edit the guides of one page and delivers the outcome through a future. A shared
 * working list, copied from the caller's, is the only state: the add handler appends to it, a
 * row's delete button removes from it, and both then run one builder that makes the rows anew and
 * switches the buttons that need a guide. The closing code reaches the finished handler, which
 * decides whether the working list goes out and under which button. Two helpers turn millimetres
 * into shown text and typed text back into a number.
 */
#include "widgets/hilfslinien_dialog.h"

#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"
#include "widgets/symbole.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace velmor::hilfslinien_dialog {

namespace {

// Result codes of the two extra buttons; "OK" accepts, everything else
// rejects.
constexpr int alleCode = 10;
// Both codes must differ from QDialog::Rejected (0) and QDialog::Accepted (1), because the
// finished handler tells the ways of closing apart by this number alone.
constexpr int teilenCode = 11;

// A short line across or down a small square, in the text colour.
QPixmap linienSymbol(bool waagrecht, const QColor& farbe) {
    QPixmap bild(16, 16);
    // A new QPixmap has undefined content, so it is cleared before anything is painted.
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    // A pen 2 wide centred on 8 covers 7 to 9. Its default square cap adds half the width at both
    // ends, so a line from 1 to 15 fills the square from 0 to 16.
    p.setPen(QPen(farbe, 2));
    if (waagrecht)
        p.drawLine(QPointF(1, 8), QPointF(15, 8));
    else
        p.drawLine(QPointF(8, 1), QPointF(8, 15));
    return bild;
}

QString zeilenText(const Hilfslinie& l) {
    return l.waagrecht ? sprache::tr("{0} mm von oben", {mmText(l.mm)})
                       : sprache::tr("{0} mm von links", {mmText(l.mm)});
}

}  // namespace

QString mmText(double mm) {
    QString text = sprache::zahlText(1, mm);
    // The test includes the decimal sign: "25,0" loses its last two characters and becomes "25",
    // while "12,5" stays. chop(2) counts on the sign being a single character.
    if (text.endsWith(Sprache::dezimalzeichen() + u'0'))
        text.chop(2);
    return text;
}

std::optional<double> mmAusText(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double wert = t.toDouble(&ok);
    // Guides end where a dragged one ends (a million millimetres): "1e308"
    // made a guide listed with three hundred digits.
    if (!ok || !std::isfinite(wert) || !(wert > 0) || wert > 1'000'000)
        return std::nullopt;
    return wert;
}

QFuture<std::optional<HilfslinienWahl>> hilfslinienDialog(QWidget* kontext, int seite,
                                                          const QList<Hilfslinie>& start) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("hilfslinien_dialog"),
                                              sprache::tr("Hilfslinien Seite {0}", {seite}), QString(), 380);
    // The cast is unchecked and relies on neuerDialog having given the dialog a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    layout->addWidget(dialog_bau::kleinerText(sprache::tr("Mit eingeblendetem Raster lassen sich Hilfslinien auch aus dem "
                                              "Lineal oben oder links auf die Seite ziehen; zurück ins Lineal "
                                              "gezogen sind sie weg."),
                                  dialog));
    layout->addSpacing(6);

    // The working list; the dialog's lambdas share it and it goes with them.
    auto liste = std::make_shared<QList<Hilfslinie>>(start);

    // Orientation for new guides: horizontal at every opening.
    auto* eingabeZeile = new QHBoxLayout;
    auto* richtung = new QButtonGroup(dialog);
    auto* waagrecht = new QToolButton(dialog);
    waagrecht->setObjectName(QStringLiteral("hilfslinie_waagrecht"));
    waagrecht->setText(sprache::tr("waagrecht"));
    auto* senkrecht = new QToolButton(dialog);
    senkrecht->setObjectName(QStringLiteral("hilfslinie_senkrecht"));
    senkrecht->setText(sprache::tr("senkrecht"));
    for (QToolButton* k : {waagrecht, senkrecht}) {
        k->setCheckable(true);
        k->setToolButtonStyle(Qt::ToolButtonTextOnly);
        richtung->addButton(k);
        eingabeZeile->addWidget(k);
    }
    // With one button checked from the start, exclusiveness keeps exactly one of the two checked.
    // The label and the add handler therefore ask only waagrecht.
    richtung->setExclusive(true);
    waagrecht->setChecked(true);
    eingabeZeile->addSpacing(6);

    auto* feldSpalte = new QVBoxLayout;
    auto* feldText = new QLabel(dialog);
    feldText->setObjectName(QStringLiteral("hilfslinie_mm_text"));
    auto* feld = new QLineEdit(dialog);
    feld->setObjectName(QStringLiteral("hilfslinie_mm"));
    // The hint only shapes on-screen keyboards; other characters can still be typed, so mmAusText
    // has the last word.
    feld->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    feldSpalte->addWidget(feldText);
    feldSpalte->addWidget(feld);
    eingabeZeile->addLayout(feldSpalte, 1);

    auto* neu = new QToolButton(dialog);
    neu->setObjectName(QStringLiteral("hilfslinie_neu"));
    neu->setToolTip(sprache::tr("Hinzufügen"));
    neu->setIcon(symbole::icon(Symbol::hinzufuegen, dialog->palette().color(QPalette::WindowText)));
    // The column beside it has a label above the field; bottom alignment puts the button level
    // with the field.
    eingabeZeile->addWidget(neu, 0, Qt::AlignBottom);
    layout->addLayout(eingabeZeile);

    auto* zeilenFlaeche = new QWidget(dialog);
    zeilenFlaeche->setObjectName(QStringLiteral("hilfslinien_liste"));
    auto* zeilen = new QVBoxLayout(zeilenFlaeche);
    zeilen->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(zeilenFlaeche);

    auto* alle = new QPushButton(sprache::tr("Auf alle Seiten"), dialog);
    alle->setObjectName(QStringLiteral("hilfslinien_alle"));
    auto* teilen = new QPushButton(sprache::tr("Seite an den Linien teilen"), dialog);
    teilen->setObjectName(QStringLiteral("hilfslinien_teilen"));
    auto* ok = new QPushButton(sprache::tr("OK"), dialog);
    ok->setObjectName(QStringLiteral("hilfslinien_ok"));
    // Enter in the field adds a guide; it must never close the dialog.
    for (QPushButton* k : {alle, teilen, ok})
        k->setAutoDefault(false);
    auto* knopfZeile = new QHBoxLayout;
    knopfZeile->addWidget(alle);
    knopfZeile->addWidget(teilen);
    knopfZeile->addStretch(1);
    knopfZeile->addWidget(ok);
    layout->addSpacing(8);
    layout->addLayout(knopfZeile);

    // Read once and copied into the row builder, so each rebuild paints its icons in the same
    // colour.
    const QColor textFarbe = dialog->palette().color(QPalette::WindowText);
    // The rows are made anew from the working list after every change.
    auto zeilenBauen = std::make_shared<std::function<void()>>();
    *zeilenBauen = [=, schwach = std::weak_ptr<std::function<void()>>(zeilenBauen)] {
        // takeAt() hands over the layout item but not its widget, so both are released. The widget
        // goes by deleteLater() because a rebuild can start from the clicked signal of a button
        // inside that very row, which must outlive its own signal.
        while (QLayoutItem* alt = zeilen->takeAt(0)) {
            if (QWidget* w = alt->widget())
                w->deleteLater();
            delete alt;
        }
        for (qsizetype i = 0; i < liste->size(); ++i) {
            const Hilfslinie linie = liste->at(i);
            auto* zeile = new QWidget(zeilenFlaeche);
            // The number is the current position: once row 0 is deleted, the former row 1 is built
            // as hilfslinie_zeile_0.
            zeile->setObjectName(QStringLiteral("hilfslinie_zeile_%1").arg(i));
            auto* z = new QHBoxLayout(zeile);
            z->setContentsMargins(0, 0, 0, 0);
            auto* symbol = new QLabel(zeile);
            symbol->setPixmap(linienSymbol(linie.waagrecht, textFarbe));
            z->addWidget(symbol);
            auto* text = new QLabel(zeilenText(linie), zeile);
            text->setObjectName(QStringLiteral("hilfslinie_text_%1").arg(i));
            z->addWidget(text, 1);
            auto* loeschen = new QToolButton(zeile);
            loeschen->setObjectName(QStringLiteral("hilfslinie_loeschen_%1").arg(i));
            loeschen->setToolTip(sprache::tr("Löschen"));
            loeschen->setIcon(symbole::icon(Symbol::loeschen, textFarbe));
            QObject::connect(loeschen, &QToolButton::clicked, dialog, [=] {
                // Equal guides are one guide to the user: all of them go.
                liste->removeAll(linie);
                // This handler is made by the builder, which holds itself only weakly; a strong
                // reference would keep it alive in a circle. The strong ones sit in the add
                // handlers connected below and go with the dialog.
                if (auto bauen = schwach.lock())
                    (*bauen)();
            });
            z->addWidget(loeschen);
            zeilen->addWidget(zeile);
        }
        // OK stays enabled for an empty list: confirming it answers with no guides, which differs
        // from the none of a cancelled dialog.
        alle->setEnabled(!liste->isEmpty());
        teilen->setEnabled(!liste->isEmpty());
    };
    (*zeilenBauen)();

    const auto beschriften = [=] {
        feldText->setText(waagrecht->isChecked() ? sprache::tr("mm von oben") : sprache::tr("mm von links"));
    };
    // Called once by hand, since buttonClicked comes only with a click and not from setChecked().
    beschriften();
    QObject::connect(richtung, &QButtonGroup::buttonClicked, dialog, beschriften);

    const auto hinzufuegen = [=] {
        // Input that gives no position leaves the list and the typed text untouched, so the user
        // can correct it.
        const std::optional<double> mm = mmAusText(feld->text());
        if (!mm)
            return;
        // The orientation counts at the moment of adding. Guides go to the end, unsorted and
        // without a check for equal ones.
        liste->append(Hilfslinie{*mm, waagrecht->isChecked()});
        feld->clear();
        (*zeilenBauen)();
    };
    QObject::connect(neu, &QToolButton::clicked, dialog, hinzufuegen);
    QObject::connect(feld, &QLineEdit::returnPressed, dialog, hinzufuegen);

    QObject::connect(alle, &QPushButton::clicked, dialog, [dialog] { dialog->done(alleCode); });
    QObject::connect(teilen, &QPushButton::clicked, dialog, [dialog] { dialog->done(teilenCode); });
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);

    // Shared by the finished handler and the return below, because a QPromise can be moved but not
    // copied.
    auto versprechen = std::make_shared<QPromise<std::optional<HilfslinienWahl>>>();
    versprechen->start();
    // finished follows accept(), reject() and done() alike, so Escape also ends here and leaves
    // wahl empty.
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, liste](int ergebnis) {
        std::optional<HilfslinienWahl> wahl;
        if (ergebnis == QDialog::Accepted)
            wahl = HilfslinienWahl{HilfslinienKnopf::ok, *liste};
        else if (ergebnis == alleCode)
            wahl = HilfslinienWahl{HilfslinienKnopf::alle, *liste};
        else if (ergebnis == teilenCode)
            wahl = HilfslinienWahl{HilfslinienKnopf::teilen, *liste};
        versprechen->addResult(wahl);
        versprechen->finish();
    });
    // The number is what the user types first.
    feld->setFocus();
    // open() returns at once; the caller gets the future while the dialog is still showing.
    dialog->open();
    return versprechen->future();
}

}  // namespace velmor::hilfslinien_dialog

/*
 * Builds the forms for page size, cropping, page transitions and attachments and turns their
 * widgets into plain answer values. The first three share one path: `neuerDialog` supplies a
 * window with a vertical layout, the function fills it, `knoepfe` adds the confirming button, and
 * the closure given to `oeffnen` reads the widgets into the answer struct. Typed lengths are read
 * through `_mm`. The attachment dialog works differently: it runs the caller's callbacks while it
 * is open and rebuilds its rows after a removal or an addition, so its own answer carries nothing.
 */
#include "widgets/werkzeug_dialoge.h"

#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"
#include "widgets/eingabe_dialoge.h"
#include "widgets/symbole.h"
#include "theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace velmor::werkzeug_dialoge {

namespace {

// A paper size held upright; the size dialog swaps the two lengths when "Quer" is checked.
struct Format {
    const char* name;
    double breite, hoehe;
};

// Upright sizes in millimetres, in list order; the names stand as they are.
constexpr Format formate[] = {{"A5", 148, 210},     {"A4", 210, 297},       {"A3", 297, 420},
                              {"A2", 420, 594},     {"A1", 594, 841},       {"A0", 841, 1189},
                              {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};
// Also the combo box index of "Eigene", which is appended right after the formats: eight formats
// take 0 to 7, "Eigene" gets 8.
constexpr int formatZahl = int(std::size(formate));
// A position in `formate`, here A3; it has to move along when the list is reordered.
constexpr int startFormat = 2;

// A place for the content: a text to translate and the alignment that goes into the answer
// unchanged.
struct Lage {
    const char* text;
    double x, y;
};

// The position in this list is also the radio button's id and the number in its element key, and
// the first entry is the one selected at start. Reordering changes all three.
constexpr Lage lagen[] = {{"Mitte", 0.5, 0.5}, {"Oben links", 0.0, 1.0}, {"Oben Mitte", 0.5, 1.0},
                          {"Unten links", 0.0, 0.0}};

// A millimetre field with its label above and "mm" behind.
QLineEdit* mmFeld(const QString& beschriftung, const QString& name, int breite, QGridLayout* raster, int spalte,
                  QWidget* eltern) {
    // Label in row 0, field in row 1 of the same column, so fields that share a grid need
    // different columns.
    raster->addWidget(new QLabel(beschriftung, eltern), 0, spalte);
    auto* zeile = new QHBoxLayout;
    zeile->setSpacing(4);
    auto* feld = new QLineEdit(eltern);
    feld->setObjectName(name);
    feld->setFixedWidth(breite);
    // A hint for on-screen keyboards; it does not stop other characters from being typed, so the
    // text still has to be parsed.
    feld->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    zeile->addWidget(feld);
    zeile->addWidget(new QLabel(QStringLiteral("mm"), eltern));
    zeile->addStretch(1);
    raster->addLayout(zeile, 1, spalte);
    return feld;
}

}  // namespace

std::optional<double> _mm(const QString& text) { return eingabe_dialoge::zahlAusText(text); }

QString _mmText(double mm) {
    // 215.9 lies 0.1 from 216 and keeps its decimal, while 210.04 lies 0.04 from 210 and shows as
    // "210".
    if (std::abs(mm - std::round(mm)) >= 0.05)
        return sprache::zahlText(1, mm);
    return QString::number(std::llround(mm));
}

// The two text fields hold the size that counts: format and orientation merely write into them,
// and both the check and the answer read from them.
QFuture<std::optional<GroessenWahl>> groesseDialog(QWidget* kontext, const QString& umfang, double breiteMm,
                                                   double hoeheMm) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("groesse_dialog"),
                                              sprache::tr("Seitengröße ändern"), QString(), 440);
    // The cast is unchecked and relies on `neuerDialog` having installed a QVBoxLayout; the other
    // dialogs here depend on the same.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    layout->addWidget(dialog_bau::kleinerText(sprache::tr("Jetzt {0} × {1} mm", {_mmText(breiteMm), _mmText(hoeheMm)}), dialog));

    auto* formatZeile = new QHBoxLayout;
    auto* format = new QComboBox(dialog);
    format->setObjectName(QStringLiteral("groesse_format"));
    for (const Format& f : formate)
        format->addItem(QString::fromLatin1(f.name));
    format->addItem(sprache::tr("Eigene"));
    formatZeile->addWidget(format, 1);
    // The exclusive group and the checkable buttons together act as a two-way switch. It opens
    // with the current page's orientation, where a square page counts as upright because the width
    // has to be strictly greater for "Quer".
    auto* lage = new QButtonGroup(dialog);
    lage->setExclusive(true);
    auto* hoch = new QPushButton(sprache::tr("Hoch"), dialog);
    hoch->setObjectName(QStringLiteral("groesse_hoch"));
    auto* quer = new QPushButton(sprache::tr("Quer"), dialog);
    quer->setObjectName(QStringLiteral("groesse_quer"));
    for (QPushButton* k : {hoch, quer}) {
        k->setCheckable(true);
        k->setAutoDefault(false);
        lage->addButton(k);
        formatZeile->addWidget(k);
    }
    (breiteMm > hoeheMm ? quer : hoch)->setChecked(true);
    layout->addLayout(formatZeile);

    auto* felder = new QGridLayout;
    const QString breiteText = sprache::tr("Breite");
    const QString hoeheText = sprache::tr("Höhe");
    QLineEdit* breite = mmFeld(breiteText, QStringLiteral("groesse_") + breiteText, 110, felder, 0, dialog);
    QLineEdit* hoehe = mmFeld(hoeheText, QStringLiteral("groesse_") + hoeheText, 110, felder, 1, dialog);
    layout->addLayout(felder);

    // A named format fills both fields in the chosen orientation; "Eigene"
    // leaves what is typed.
    const auto anwenden = [format, quer, breite, hoehe] {
        const int i = format->currentIndex();
        // An index of -1, nothing selected, is stopped here together with "Eigene", before it can
        // reach the array.
        if (i < 0 || i >= formatZahl)
            return;
        const Format& f = formate[i];
        // A4 across gives width 297 and height 210. The text passes through `_mmText`, so Letter
        // keeps its 215.9.
        breite->setText(_mmText(quer->isChecked() ? f.hoehe : f.breite));
        hoehe->setText(_mmText(quer->isChecked() ? f.breite : f.hoehe));
    };
    // Setting the index from code does not emit `activated`, so the fields are filled by a direct
    // call.
    format->setCurrentIndex(startFormat);
    anwenden();
    // `activated` also fires when the same entry is picked again, which restores that format's
    // size.
    QObject::connect(format, &QComboBox::activated, dialog, anwenden);
    QObject::connect(lage, &QButtonGroup::buttonClicked, dialog, anwenden);
    // `textEdited` reports typing but not `setText`. With `textChanged`, filling the fields from a
    // format would at once switch the box to "Eigene".
    for (QLineEdit* feld : {breite, hoehe})
        QObject::connect(feld, &QLineEdit::textEdited, dialog, [format] { format->setCurrentIndex(formatZahl); });

    auto* skalieren = new QCheckBox(sprache::tr("Inhalt an die neue Größe anpassen"), dialog);
    skalieren->setObjectName(QStringLiteral("groesse_skalieren"));
    skalieren->setChecked(true);
    layout->addSpacing(6);
    layout->addWidget(skalieren);
    layout->addWidget(dialog_bau::kleinerText(sprache::tr("Aus: Inhalt behält seine Größe, es entsteht Rand"), dialog));

    layout->addSpacing(6);
    layout->addWidget(new QLabel(sprache::tr("Lage des Inhalts"), dialog));
    auto* lagenGruppe = new QButtonGroup(dialog);
    auto* lagenZeile = new QHBoxLayout;
    // The loop index becomes the button id, which later picks the entry of `lagen` again.
    for (int i = 0; i < int(std::size(lagen)); ++i) {
        auto* wahl = new QRadioButton(sprache::tr(QString::fromUtf8(lagen[i].text)), dialog);
        wahl->setObjectName(QStringLiteral("groesse_lage_%1").arg(i));
        wahl->setChecked(i == 0);
        lagenGruppe->addButton(wahl, i);
        lagenZeile->addWidget(wahl);
    }
    lagenZeile->addStretch(1);
    layout->addLayout(lagenZeile);

    auto* alle = new QCheckBox(sprache::tr("Alle Seiten (sonst {0})", {umfang}), dialog);
    alle->setObjectName(QStringLiteral("groesse_alle"));
    layout->addSpacing(6);
    layout->addWidget(alle);

    // Sizes under 10 mm, over 5080 mm (14,400 points, the largest page
    // readers display) or no number: the dialog stays open and says why.
    QLabel* fehler = dialog_bau::fehlerZeile(QStringLiteral("groesse_fehler"), dialog);
    layout->addWidget(fehler);
    // Both bounds count as valid: 10 and 5080 pass, 9.9 does not. A text that is no number gives
    // an empty optional and fails before it is dereferenced.
    const auto gueltig = [](QLineEdit* feld) {
        const auto wert = _mm(feld->text());
        return wert && *wert >= 10 && *wert <= 5080;
    };
    dialog_bau::knoepfe(dialog, QStringLiteral("groesse_ok"), sprache::tr("Ändern"), [=] {
        // False holds the dialog open. The message, once shown, stays visible while the user
        // corrects the fields.
        if (gueltig(breite) && gueltig(hoehe))
            return true;
        fehler->setText(sprache::tr("Breite und Höhe von 10 bis 5080 mm"));
        fehler->show();
        return false;
    });
    return dialog_bau::oeffnen<GroessenWahl>(dialog, [=] {
        // `checkedId` is -1 when no button is checked; `max` turns that into entry 0, the centre.
        const Lage& l = lagen[std::max(0, lagenGruppe->checkedId())];
        return GroessenWahl{alle->isChecked(), l.x, l.y, _mm(breite->text()).value_or(0),
                            _mm(hoehe->text()).value_or(0), skalieren->isChecked()};
    });
}

QFuture<std::optional<ZuschnittWahl>> zuschnittDialog(QWidget* kontext, const QString& umfang) {
    QDialog* dialog =
        dialog_bau::neuerDialog(kontext, QStringLiteral("zuschnitt_dialog"), sprache::tr("Seiten zuschneiden"), QString());
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* art = new QButtonGroup(dialog);
    auto* raender = new QRadioButton(sprache::tr("Ränder abschneiden"), dialog);
    raender->setObjectName(QStringLiteral("zuschnitt_raender"));
    raender->setChecked(true);
    auto* automatisch = new QRadioButton(sprache::tr("Weißen Rand automatisch entfernen"), dialog);
    automatisch->setObjectName(QStringLiteral("zuschnitt_auto"));
    art->addButton(raender);
    art->addButton(automatisch);
    layout->addWidget(raender);

    auto* raster = new QGridLayout;
    raster->setContentsMargins(24, 0, 0, 0);
    // Left, top, right, bottom: the answer below is filled by position from `felder`, so this
    // order has to match the fields of `ZuschnittWahl`.
    const std::pair<const char*, const char*> seiten[] = {
        {"Links", "zuschnitt_links"}, {"Oben", "zuschnitt_oben"}, {"Rechts", "zuschnitt_rechts"}, {"Unten", "zuschnitt_unten"}};
    QList<QLineEdit*> felder;
    for (int i = 0; i < 4; ++i) {
        QLineEdit* f = mmFeld(sprache::tr(QString::fromLatin1(seiten[i].first)), QString::fromLatin1(seiten[i].second),
                              90, raster, i, dialog);
        f->setText(QStringLiteral("10"));
        felder << f;
    }
    layout->addLayout(raster);
    layout->addWidget(automatisch);
    // The margins do not count while the border is found automatically.
    QObject::connect(automatisch, &QRadioButton::toggled, dialog, [felder](bool an) {
        // `toggled` also reports the way back, which enables the fields again. Disabled fields
        // keep their text, so their numbers still travel in the answer beside `automatisch`.
        for (QLineEdit* f : felder)
            f->setEnabled(!an);
    });

    auto* alle = new QCheckBox(sprache::tr("Alle Seiten (sonst {0})", {umfang}), dialog);
    alle->setObjectName(QStringLiteral("zuschnitt_alle"));
    layout->addSpacing(6);
    layout->addWidget(alle);
    layout->addWidget(dialog_bau::kleinerText(sprache::tr("Rückgängig macht das Zuschneiden wieder rückgängig."), dialog));

    dialog_bau::knoepfe(dialog, QStringLiteral("zuschnitt_ok"), sprache::tr("Zuschneiden"));
    return dialog_bau::oeffnen<ZuschnittWahl>(dialog, [=] {
        const auto wert = [&](int i) { return _mm(felder[i]->text()).value_or(0); };
        return ZuschnittWahl{alle->isChecked(), automatisch->isChecked(), wert(0), wert(1), wert(2), wert(3)};
    });
}

QString uebergangName(const QString& stil) {
    // Runs parallel to `uebergangStile`: "Push" has index 3 there and "Schieben" index 3 here. A
    // new style needs a name at the same position, or the lookup reads past the end of this array.
    static const char* const namen[] = {"Kein Übergang", "Überblenden", "Auflösen", "Schieben",
                                        "Wischen",       "Teilen",      "Rechteck"};
    const qsizetype i = uebergangStile.indexOf(stil);
    return i < 0 ? QString() : sprache::tr(QString::fromUtf8(namen[i]));
}

QFuture<std::optional<Seitenuebergang>> uebergangDialog(QWidget* kontext, const std::optional<Seitenuebergang>& start) {
    QDialog* dialog =
        dialog_bau::neuerDialog(kontext, QStringLiteral("uebergang_dialog"), sprache::tr("Seitenübergänge"),
                                sprache::tr("Gilt für alle Seiten in der Präsentation (Vollbild)."), 380);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    // A stored style that the list does not know falls back to "R", so that one button is checked
    // in any case.
    const QString stil = start && uebergangStile.contains(start->stil) ? start->stil : QStringLiteral("R");
    auto* gruppe = new QButtonGroup(dialog);
    for (int i = 0; i < uebergangStile.size(); ++i) {
        auto* wahl = new QRadioButton(uebergangName(uebergangStile[i]), dialog);
        wahl->setObjectName(QStringLiteral("uebergang_") + uebergangStile[i]);
        wahl->setChecked(uebergangStile[i] == stil);
        // The id is the position in `uebergangStile`, which the visibility test and the answer
        // both use.
        gruppe->addButton(wahl, i);
        layout->addWidget(wahl);
    }
    // Steps of 0.2 s: 1 … 15 on the slider.
    auto* dauerText = new QLabel(dialog);
    dauerText->setObjectName(QStringLiteral("uebergang_dauer_text"));
    auto* dauer = new QSlider(Qt::Horizontal, dialog);
    dauer->setObjectName(QStringLiteral("uebergang_dauer"));
    dauer->setRange(1, 15);
    // Seconds become steps: 1.0 / 0.2 gives 5. Stored values outside the range are clamped, so 5
    // s, which would be step 25, opens at 15.
    dauer->setValue(std::clamp(int(std::lround((start ? start->dauer : 1.0) / 0.2)), 1, 15));
    layout->addSpacing(6);
    layout->addWidget(dauerText);
    layout->addWidget(dauer);
    // Refreshes the caption and the visibility together. Id 0 is "R", which has no duration, so
    // both widgets hide for it.
    const auto zeigen = [=] {
        dauerText->setText(sprache::tr("Dauer: {0} s", {sprache::zahlText(1, dauer->value() * 0.2)}));
        const bool mitDauer = gruppe->checkedId() > 0;
        dauerText->setVisible(mitDauer);
        dauer->setVisible(mitDauer);
    };
    // The start values were set before anything was connected, hence one call by hand.
    zeigen();
    QObject::connect(dauer, &QSlider::valueChanged, dialog, zeigen);
    QObject::connect(gruppe, &QButtonGroup::idClicked, dialog, zeigen);
    dialog_bau::knoepfe(dialog, QStringLiteral("uebergang_ok"), sprache::tr("OK"));
    return dialog_bau::oeffnen<Seitenuebergang>(dialog, [=] {
        // Rounding to tenths removes the binary residue: step 3 gives 6 / 10 = 0.6, whereas 3 *
        // 0.2 would give 0.6000000000000001.
        return Seitenuebergang{uebergangStile.value(std::max(0, gruppe->checkedId())),
                               std::round(dauer->value() * 2.0) / 10.0};
    });
}

QString _groesseText(qint64 n) {
    if (n < 1024)
        return QString::number(n) + u' ' + sprache::einheit(QStringLiteral("B"));
    // Whole kilobytes, rounded: 1536 bytes read as 2 KB, and 1048575, one byte below the next
    // unit, as 1024 KB.
    if (n < 1048576)
        return QString::number(std::llround(double(n) / 1024)) + u' ' + sprache::einheit(QStringLiteral("KB"));
    return sprache::zahlText(1, double(n) / 1048576) + u' ' + sprache::einheit(QStringLiteral("MB"));
}

QFuture<void> anhaengeDialog(QWidget* kontext, std::function<QList<AnhangPtr>()> liste,
                             std::function<void(const AnhangPtr&)> entfernen, std::function<QFuture<void>()> hinzufuegen,
                             std::function<QFuture<void>(const AnhangPtr&)> speichern) {
    QDialog* dialog =
        dialog_bau::neuerDialog(kontext, QStringLiteral("anhaenge_dialog"), sprache::tr("Dateianhänge"), QString(), 460);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* rolle = new QScrollArea(dialog);
    rolle->setWidgetResizable(true);
    rolle->setFrameShape(QFrame::NoFrame);
    rolle->setMinimumHeight(160);
    layout->addWidget(rolle, 1);

    // Held through a shared pointer because the remove buttons and the step after adding a file
    // both have to start another rebuild.
    auto neuBauen = std::make_shared<std::function<void()>>();
    *neuBauen = [=, d = QPointer<QDialog>(dialog)] {
        // Adding a file or a queued rebuild can finish after the window is gone; the widgets
        // captured here would then no longer exist.
        if (!d)
            return;
        // The rows are made anew, so their keys always count from 0.
        auto* inhalt = new QWidget;
        auto* zeilen = new QVBoxLayout(inhalt);
        zeilen->setContentsMargins(0, 0, 0, 0);
        const QList<AnhangPtr> anhaenge = liste();
        if (anhaenge.isEmpty())
            zeilen->addWidget(new QLabel(sprache::tr("Das Dokument hat keine Dateianhänge."), inhalt));
        const QColor farbe = theme::aktuell().text;
        for (qsizetype i = 0; i < anhaenge.size(); ++i) {
            const AnhangPtr a = anhaenge[i];
            auto* zeile = new QWidget(inhalt);
            zeile->setObjectName(QStringLiteral("anhang_%1").arg(i));
            auto* z = new QHBoxLayout(zeile);
            z->setContentsMargins(0, 2, 0, 2);
            auto* symbol = new QLabel(zeile);
            symbol->setPixmap(symbole::icon(Symbol::pdfDatei, farbe).pixmap(20, 20));
            z->addWidget(symbol);
            // A negative `groesse` means that no size is given, and the length of the data at hand
            // is shown instead.
            QStringList teile{_groesseText(a->groesse >= 0 ? a->groesse : a->daten.size())};
            // Pages count from 0 inside, so page 0 is shown as 1.
            if (a->seite)
                teile << sprache::tr("Kommentar auf Seite {0}", {*a->seite + 1});
            if (!a->beschreibung.isEmpty())
                teile << a->beschreibung;
            // Name and details are escaped apart from the markup between them, so "a&b.pdf"
            // appears as it is written.
            auto* text = new QLabel(a->name.toHtmlEscaped() + QStringLiteral("<br><small>") +
                                        teile.join(QStringLiteral(" · ")).toHtmlEscaped() + QStringLiteral("</small>"),
                                    zeile);
            text->setObjectName(QStringLiteral("anhang_text_%1").arg(i));
            text->setTextFormat(Qt::RichText);
            text->setWordWrap(true);
            z->addWidget(text, 1);
            auto* sichern = new QToolButton(zeile);
            sichern->setObjectName(QStringLiteral("anhang_speichern_%1").arg(i));
            sichern->setIcon(symbole::icon(Symbol::speichern, farbe));
            sichern->setToolTip(sprache::tr("Speichern unter …"));
            sichern->setAutoRaise(true);
            // The handler holds the attachment itself, not its row number, so it still means the
            // same file if the list changes.
            QObject::connect(sichern, &QToolButton::clicked, zeile, [speichern, a] { speichern(a); });
            z->addWidget(sichern);
            // A comment's file goes with its comment, not from here.
            if (!a->seite) {
                auto* weg = new QToolButton(zeile);
                weg->setObjectName(QStringLiteral("anhang_loeschen_%1").arg(i));
                weg->setIcon(symbole::icon(Symbol::loeschen, farbe));
                weg->setToolTip(sprache::tr("Entfernen"));
                weg->setAutoRaise(true);
                QObject::connect(weg, &QToolButton::clicked, zeile, [entfernen, a, neuBauen] {
                    // Removal comes first, because the rebuild asks `liste` again and should no
                    // longer find the entry.
                    entfernen(a);
                    // Later: the button that was pressed goes with its row.
                    QTimer::singleShot(0, [neuBauen] { (*neuBauen)(); });
                });
                z->addWidget(weg);
            }
            zeilen->addWidget(zeile);
        }
        zeilen->addStretch(1);
        // The old rows lose their keys at once, so that the new ones are
        // the only ones found.
        if (QWidget* alt = rolle->takeWidget()) {
            for (QWidget* w : alt->findChildren<QWidget*>())
                w->setObjectName(QString());
            // `takeWidget` hands over ownership, so the old rows have to be disposed of here.
            alt->deleteLater();
        }
        // The scroll area becomes the owner of `inhalt`. Its layout has to be in place before this
        // call, or the content would not be shown.
        rolle->setWidget(inhalt);
    };
    (*neuBauen)();

    auto* zeile = new QHBoxLayout;
    auto* anhaengen = new QPushButton(symbole::icon(Symbol::pdfDatei, theme::aktuell().primaer),
                                      sprache::tr("Datei anhängen …"), dialog);
    anhaengen->setObjectName(QStringLiteral("anhang_hinzufuegen"));
    anhaengen->setProperty("betonung", QStringLiteral("text"));
    anhaengen->setAutoDefault(false);
    QObject::connect(anhaengen, &QPushButton::clicked, dialog, [hinzufuegen, neuBauen] {
        // The rebuild waits for the future, since the list is not yet changed at the click. A
        // cancelled future skips it.
        hinzufuegen().then([neuBauen] { (*neuBauen)(); });
    });
    auto* schliessen = new QPushButton(sprache::tr("Schließen"), dialog);
    schliessen->setObjectName(QStringLiteral("anhaenge_schliessen"));
    schliessen->setProperty("betonung", QStringLiteral("gefuellt"));
    QObject::connect(schliessen, &QPushButton::clicked, dialog, &QDialog::accept);
    zeile->addWidget(anhaengen);
    zeile->addStretch(1);
    zeile->addWidget(schliessen);
    layout->addLayout(zeile);
    // The bool is a mere placeholder. The continuation takes the optional whether it holds a value
    // or not, so the returned future also completes when the window is dismissed.
    return dialog_bau::oeffnen<bool>(dialog, [] { return true; }).then([](std::optional<bool>) {});
}

}  // namespace velmor::werkzeug_dialoge

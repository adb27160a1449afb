/*
 * Builds the dialogs for replacing, labelling, combining, exporting, splitting and shrinking
 * pages, plus a confirmation and a list of notices. The dialog functions take a bare dialog from
 * dialog_bau, fill its vertical layout and hand dialog_bau::oeffnen a lambda that turns the
 * widgets into a plain answer, delivered through a future. Replacing and labelling also pass a
 * check to dialog_bau::knoepfe, which shows a message and returns false when the fields do not
 * fit. Lambdas that run after the function has returned copy widget pointers instead of holding
 * references. Nothing here changes a document; the answers only carry choices.
 */
#include "widgets/seiten_dialoge.h"

#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <limits>
#include <QRegularExpression>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace velmor::seiten_dialoge {

namespace {

// A whole number typed in a field, trimmed; none for anything else. Digits
// past what an int holds are still a number, the largest (or smallest) one,
// so that each caller's range check refuses or caps it.
std::optional<int> ganzeZahl(const QLineEdit* feld) {
    const QString t = feld->text().trimmed();
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok)
        return n;
    // toInt fails both for text and for numbers too large, and this pattern tells them apart:
    // 99999999999 becomes the largest int, -99999999999 the smallest, 12a none.
    static const QRegularExpression ziffern(QStringLiteral("^[+-]?[0-9]+$"));
    if (ziffern.match(t).hasMatch())
        return t.startsWith(u'-') ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return std::nullopt;
}

// breite fixes the width in pixels; 0 leaves it to the layout.
QLineEdit* zahlFeld(const QString& name, const QString& text, int breite, QWidget* eltern) {
    auto* feld = new QLineEdit(text, eltern);
    feld->setObjectName(name);
    if (breite > 0)
        feld->setFixedWidth(breite);
    // The hint only selects an on-screen keyboard and filters nothing, so the text can still be
    // anything and has to be parsed.
    feld->setInputMethodHints(Qt::ImhDigitsOnly);
    return feld;
}

void fehlerZeigen(QLabel* zeile, const QString& text) {
    zeile->setText(text);
    zeile->show();
}

struct Blatt {
    const char* name;
    double breite, hoehe;
};

// The position is the row in the format list, where row 1 is preselected; an entry put in front
// moves that choice.
constexpr Blatt blaetter[] = {{"A4", 595.28, 841.89},     {"A3", 841.89, 1190.55}, {"A2", 1190.55, 1683.78},
                              {"A1", 1683.78, 2383.94},   {"A0", 2383.94, 3370.39}, {"Letter", 612, 792}};
constexpr std::pair<int, int> raster[] = {{2, 1}, {1, 2}, {2, 2}, {3, 2}, {3, 3}, {4, 4}};

struct StilText {
    NummernStil stil;
    const char* text;
};

// beschriftungDialog preselects a row by the enum value of roemischKlein, so that entry has to
// stand at the position equal to its value.
constexpr StilText stile[] = {{NummernStil::dezimal, "1, 2, 3"},
                              {NummernStil::roemischGross, "I, II, III"},
                              {NummernStil::roemischKlein, "i, ii, iii"},
                              {NummernStil::buchstabeGross, "A, B, C"},
                              {NummernStil::buchstabeKlein, "a, b, c"},
                              {NummernStil::keiner, "Ohne Nummer (nur Präfix)"}};

// The combo box of a list of (text, value) pairs, the value `start` chosen.
QComboBox* wahlListe(const QString& name, const QList<std::pair<QString, int>>& eintraege, int start,
                     QWidget* eltern) {
    auto* liste = new QComboBox(eltern);
    liste->setObjectName(name);
    for (const auto& [text, wert] : eintraege) {
        // The value rides along as item data, so callers read it back with currentData() and do
        // not depend on the translated text or the row.
        liste->addItem(text, wert);
        if (wert == start)
            liste->setCurrentIndex(liste->count() - 1);
    }
    return liste;
}

// A label in front of a widget on one row.
void zeile(QVBoxLayout* layout, const QString& beschriftung, QWidget* feld) {
    auto* z = new QHBoxLayout;
    z->addWidget(new QLabel(beschriftung, feld->parentWidget()));
    z->addWidget(feld, 1);
    layout->addLayout(z);
}

}  // namespace

// All page numbers are one-based and inclusive, in the arguments as in the answer. The two ranges
// may differ in length; only their own bounds are checked.
QFuture<std::optional<SeitenErsetzenWahl>> ersetzenDialog(QWidget* kontext, int erste, int letzte,
                                                          const QString& quellName, int quellSeiten,
                                                          int seitenzahl) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("ersetzen_dialog"),
                                              sprache::tr("Seiten ersetzen"), QString(), 420);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    const QString von = sprache::tr("von"), bis = sprache::tr("bis");
    // Two fields side by side with their labels in front.
    const auto paar = [&](const QString& text, const QString& schluesselVon, const QString& schluesselBis,
                          const QString& a, const QString& b) {
        layout->addWidget(new QLabel(text, dialog));
        auto* z = new QHBoxLayout;
        QLineEdit* f1 = zahlFeld(schluesselVon, a, 80, dialog);
        QLineEdit* f2 = zahlFeld(schluesselBis, b, 80, dialog);
        z->addWidget(new QLabel(von, dialog));
        z->addWidget(f1);
        z->addWidget(new QLabel(bis, dialog));
        z->addWidget(f2);
        z->addStretch(1);
        layout->addLayout(z);
        return std::pair{f1, f2};
    };
    // Suggests as many source pages as are being replaced, within what the source has: replacing 3
    // to 7 is 5 pages, so a source of 10 gives 1 to 5 and one of 3 gives 1 to 3. The inner max
    // keeps the upper bound at 1 or more, as std::clamp is undefined when it lies below the lower
    // one.
    const int vorschlag = std::clamp(letzte - erste + 1, 1, std::max(1, quellSeiten));
    const auto [ab, bisFeld] = paar(sprache::tr("Seiten in diesem Dokument ({0} Seiten):", {seitenzahl}),
                                    QStringLiteral("ersetzen_") + von, QStringLiteral("ersetzen_") + bis,
                                    QString::number(erste), QString::number(letzte));
    const auto [quelleAb, quelleBis] =
        paar(sprache::tr("ersetzen durch Seiten aus {0} ({1}):", {quellName, quellSeiten}),
             QStringLiteral("ersetzen_quelle_von"), QStringLiteral("ersetzen_quelle_bis"), QStringLiteral("1"),
             QString::number(vorschlag));
    QLabel* fehler = dialog_bau::fehlerZeile(QStringLiteral("ersetzen_fehler"), dialog);
    layout->addWidget(fehler);
    const auto lesen = [ab, bisFeld, quelleAb, quelleBis, seitenzahl,
                        quellSeiten]() -> std::optional<SeitenErsetzenWahl> {
        const auto a = ganzeZahl(ab), b = ganzeZahl(bisFeld), qa = ganzeZahl(quelleAb), qb = ganzeZahl(quelleBis);
        // The four tests for a value come first, so the dereferences after them are valid. With 10
        // pages, 3 to 3 passes while 0 to 4, 5 to 3 and 8 to 11 do not; numbers too large for an
        // int arrive as the largest int and fail the bounds.
        if (!a || !b || !qa || !qb || *a < 1 || *a > *b || *b > seitenzahl || *qa < 1 || *qa > *qb ||
            *qb > quellSeiten)
            return std::nullopt;
        return SeitenErsetzenWahl{*a, *b, *qa, *qb};
    };
    dialog_bau::knoepfe(dialog, QStringLiteral("ersetzen_ok"), sprache::tr("Ersetzen"), [lesen, fehler] {
        if (lesen())
            return true;
        fehlerZeigen(fehler, sprache::tr("Seitenangaben prüfen"));
        return false;
    });
    return dialog_bau::oeffnen<SeitenErsetzenWahl>(dialog, [lesen] { return lesen().value_or(SeitenErsetzenWahl{}); });
}

namespace {

// The first numbers "Übernehmen" takes: the preview follows every key
// typed, and a number beyond them (999999999 as letters are 38 million
// of them per label) would hold the window while it is written out.
constexpr int ersteNummerHoechstens = 99999;
// A label longer than this shows its start: the dialog keeps its width.
constexpr qsizetype vorschauZeichen = 40;

}  // namespace

// Works on the raw text of the field so that it can run at every key. Text that toInt cannot read,
// an empty field included, counts as 1, so style and prefix stay visible while the number is being
// retyped.
QString beschriftungsVorschau(NummernStil stil, const QString& praefix, const QString& erste) {
    bool ok = false;
    int s = erste.trimmed().toInt(&ok);
    if (!ok)
        s = 1;
    // 0 and 100000 get the hint. 99999 is still shown and counts up to 100001, so the cap limits
    // the first number, not the last.
    if (s < 1 || s > ersteNummerHoechstens)
        return sprache::tr("Bitte eine Zahl ab 1 eingeben");
    QStringList drei;
    for (int k = 0; k < 3; ++k) {
        // One character more than fits is kept of the prefix: a cut at exactly 40 would hide that
        // something is missing when no number follows. The cut also keeps a very long prefix from
        // being copied whole for each label.
        QString text = praefix.left(vorschauZeichen + 1) + seitenbeschriftung::nummerText(stil, s + k);
        // 40 characters stay whole; 41 become 39 plus the ellipsis, again 40.
        if (text.size() > vorschauZeichen)
            text = text.left(vorschauZeichen - 1) + u'…';
        drei << text;
    }
    return sprache::tr("Vorschau: {0} …", {drei.join(QStringLiteral(", "))});
}

// von and bis are zero-based and shown one-based; bereich() converts back, so the answer is
// zero-based too. Two buttons can accept, and each stores its own answer before that.
QFuture<std::optional<BeschriftungsWahl>> beschriftungDialog(QWidget* kontext, int von, int bis, int seitenzahl) {
    QDialog* dialog = dialog_bau::neuerDialog(
        kontext, QStringLiteral("beschriftung_dialog"), sprache::tr("Seitenbeschriftung"),
        sprache::tr("Legt fest, welche Seitennummer PDF-Programme anzeigen, z. B. römisch für das Vorwort. Der "
                    "Seiteninhalt ändert sich nicht."),
        420);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* felder = new QGridLayout;
    felder->addWidget(new QLabel(sprache::tr("Von Seite"), dialog), 0, 0);
    felder->addWidget(new QLabel(sprache::tr("Bis Seite"), dialog), 0, 1);
    QLineEdit* vonFeld = zahlFeld(QStringLiteral("beschriftung_von"), QString::number(von + 1), 0, dialog);
    QLineEdit* bisFeld = zahlFeld(QStringLiteral("beschriftung_bis"), QString::number(bis + 1), 0, dialog);
    felder->addWidget(vonFeld, 1, 0);
    felder->addWidget(bisFeld, 1, 1);
    layout->addLayout(felder);

    auto* stil = new QComboBox(dialog);
    stil->setObjectName(QStringLiteral("beschriftung_stil"));
    // The enum value is stored as item data, which gewaehlt() reads, so reading a style does not
    // depend on the row.
    for (const StilText& s : stile) {
        // The digit and letter samples are the same in every language.
        stil->addItem(s.stil == NummernStil::keiner ? sprache::tr(QString::fromUtf8(s.text))
                                                    : QString::fromLatin1(s.text),
                      static_cast<int>(s.stil));
    }
    stil->setCurrentIndex(static_cast<int>(NummernStil::roemischKlein));
    zeile(layout, sprache::tr("Stil"), stil);

    auto* zweite = new QGridLayout;
    zweite->addWidget(new QLabel(sprache::tr("Präfix"), dialog), 0, 0);
    zweite->addWidget(new QLabel(sprache::tr("Beginnen mit"), dialog), 0, 1);
    auto* praefix = new QLineEdit(dialog);
    praefix->setObjectName(QStringLiteral("beschriftung_praefix"));
    praefix->setPlaceholderText(sprache::tr("z. B. A-"));
    QLineEdit* erste = zahlFeld(QStringLiteral("beschriftung_erste"), QStringLiteral("1"), 0, dialog);
    zweite->addWidget(praefix, 1, 0);
    zweite->addWidget(erste, 1, 1);
    layout->addLayout(zweite);

    auto* vorschau = new QLabel(dialog);
    vorschau->setObjectName(QStringLiteral("beschriftung_vorschau"));
    layout->addWidget(vorschau);
    const auto gewaehlt = [stil] { return static_cast<NummernStil>(stil->currentData().toInt()); };
    const auto vorschauSetzen = [vorschau, gewaehlt, praefix, erste] {
        vorschau->setText(beschriftungsVorschau(gewaehlt(), praefix->text(), erste->text()));
    };
    vorschauSetzen();
    QObject::connect(stil, &QComboBox::currentIndexChanged, dialog, vorschauSetzen);
    QObject::connect(praefix, &QLineEdit::textChanged, dialog, vorschauSetzen);
    QObject::connect(erste, &QLineEdit::textChanged, dialog, vorschauSetzen);

    QLabel* fehler = dialog_bau::fehlerZeile(QStringLiteral("beschriftung_fehler"), dialog);
    layout->addWidget(fehler);

    // The answer is fixed when a button accepts: the reset answers its own.
    auto antwort = std::make_shared<BeschriftungsWahl>();
    // Yields a zero-based inclusive pair: fields 3 and 5 give {2, 4}. Checking the lower bound of
    // the first, the upper bound of the second and their order covers all four limits.
    const auto bereich = [vonFeld, bisFeld, seitenzahl]() -> std::optional<std::pair<int, int>> {
        const auto a = ganzeZahl(vonFeld), b = ganzeZahl(bisFeld);
        if (!a || !b || *a < 1 || *b > seitenzahl || *a > *b)
            return std::nullopt;
        return std::pair{*a - 1, *b - 1};
    };
    auto* standard = new QPushButton(sprache::tr("Auf Standard zurücksetzen"), dialog);
    standard->setObjectName(QStringLiteral("beschriftung_standard"));
    standard->setAutoDefault(false);
    // Style, prefix and start number are ignored; only the range must fit. The answer pairs no
    // number with an empty prefix, a combination the confirm button refuses, so it stands for a
    // reset alone.
    QObject::connect(standard, &QPushButton::clicked, dialog, [=] {
        const auto b = bereich();
        if (!b) {
            fehlerZeigen(fehler, sprache::tr("Seitenbereich prüfen"));
            return;
        }
        *antwort = BeschriftungsWahl{b->second, 1, QString(), NummernStil::keiner, b->first};
        dialog->accept();
    });
    layout->addWidget(standard, 0, Qt::AlignLeft);
    // The checks run in a fixed order and stop at the first failure, so one message shows at a
    // time. antwort is written only after all have passed.
    dialog_bau::knoepfe(dialog, QStringLiteral("beschriftung_ok"), sprache::tr("Übernehmen"), [=] {
        const auto b = bereich();
        if (!b) {
            fehlerZeigen(fehler, sprache::tr("Seitenbereich prüfen"));
            return false;
        }
        // Stricter than the preview: text that is not a number is refused here instead of counting
        // as 1.
        const auto start = ganzeZahl(erste);
        if (!start || *start < 1 || *start > ersteNummerHoechstens) {
            fehlerZeigen(fehler, sprache::tr("Bitte eine Zahl ab 1 eingeben"));
            return false;
        }
        // Without a number the labels consist of the prefix alone, so an empty one would leave
        // them blank. A single space is enough to pass.
        if (gewaehlt() == NummernStil::keiner && praefix->text().isEmpty()) {
            fehlerZeigen(fehler, sprache::tr("Ohne Nummer braucht es einen Präfix"));
            return false;
        }
        // The prefix counts as typed, spaces included.
        *antwort = BeschriftungsWahl{b->second, *start, praefix->text(), gewaehlt(), b->first};
        return true;
    });
    return dialog_bau::oeffnen<BeschriftungsWahl>(dialog, [antwort] { return *antwort; });
}

// Every control offers fixed choices, so there is nothing to check before accepting. Grid and
// paper travel as positions in raster and blaetter and are looked up at the end.
QFuture<std::optional<BlattWahl>> seitenProBlattDialog(QWidget* kontext) {
    QDialog* dialog = dialog_bau::neuerDialog(
        kontext, QStringLiteral("blatt_dialog"), sprache::tr("Mehrere Seiten pro Blatt"),
        sprache::tr("Speichert eine Kopie, in der die Seiten verkleinert nebeneinander auf größeren Blättern stehen, "
                    "z. B. zwei A4-Seiten auf A3. Kommentare und Formularfelder werden dabei fest übernommen."));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    layout->addWidget(new QLabel(sprache::tr("Seiten je Blatt"), dialog));
    auto* gruppe = new QButtonGroup(dialog);
    gruppe->setExclusive(true);
    auto* chips = new QHBoxLayout;
    // Created before the chips because their click handlers set it; it joins the layout later,
    // next to the format list.
    auto* quer = new QPushButton(sprache::tr("Querformat"), dialog);
    quer->setObjectName(QStringLiteral("blatt_quer"));
    quer->setCheckable(true);
    quer->setChecked(true);
    quer->setAutoDefault(false);
    for (int i = 0; i < int(std::size(raster)); ++i) {
        const auto [spalten, zeilen] = raster[i];
        // arg() fills the lowest remaining placeholder each time, so 3 columns and 2 rows read as
        // 6, then 3 × 2 in brackets.
        auto* chip = new QPushButton(
            QStringLiteral("%1  (%2 × %3)").arg(spalten * zeilen).arg(spalten).arg(zeilen), dialog);
        chip->setObjectName(QStringLiteral("blatt_%1x%2").arg(spalten).arg(zeilen));
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setChecked(i == 0);
        // The handler below listens to clicked, so it runs on a user's choice: 3 × 2 turns the
        // sheet across, 2 × 2 upright. A later press on the across button stays until the next
        // chip.
        gruppe->addButton(chip, i);
        chips->addWidget(chip);
        // A grid wider than high suggests a sheet across.
        QObject::connect(chip, &QPushButton::clicked, dialog,
                         [quer, s = spalten, z = zeilen] { quer->setChecked(z < s); });
    }
    chips->addStretch(1);
    layout->addLayout(chips);
    auto* formatZeile = new QHBoxLayout;
    auto* format = new QComboBox(dialog);
    format->setObjectName(QStringLiteral("blatt_format"));
    for (const Blatt& b : blaetter)
        format->addItem(QString::fromLatin1(b.name));
    format->setCurrentIndex(1);
    formatZeile->addWidget(format, 1);
    formatZeile->addWidget(quer);
    layout->addLayout(formatZeile);
    dialog_bau::knoepfe(dialog, QStringLiteral("blatt_ok"), sprache::tr("Kopie speichern"));
    return dialog_bau::oeffnen<BlattWahl>(dialog, [gruppe, format, quer] {
        // checkedId() and currentIndex() are -1 when nothing is chosen; max turns that into entry
        // 0 instead of an index before the array.
        const auto [spalten, zeilen] = raster[std::max(0, gruppe->checkedId())];
        const Blatt& b = blaetter[std::max(0, format->currentIndex())];
        const bool q = quer->isChecked();
        // Across swaps width and height. The starting choice, A3 with 2 × 1, gives 1190.55 by
        // 841.89; each half is 595.28 wide and 841.89 high, an A4 page.
        return BlattWahl{q ? b.hoehe : b.breite, q ? b.breite : b.hoehe, spalten, zeilen};
    });
}

// markiert says whether marked pages can be chosen; only then is that scope offered, and it is
// then preselected. The answer names the scope by a fixed key, not by the translated label.
QFuture<std::optional<BildExportWahl>> bildExportDialog(QWidget* kontext, bool markiert) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("bilder_dialog"),
                                              sprache::tr("Als Bilder exportieren"), QString(), 400);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    QComboBox* format = wahlListe(QStringLiteral("bilder_format"),
                                  {{export_::bildFormatBezeichnung(BildFormat::png), int(BildFormat::png)},
                                   {export_::bildFormatBezeichnung(BildFormat::jpeg), int(BildFormat::jpeg)}},
                                  int(BildFormat::png), dialog);
    zeile(layout, sprache::tr("Format"), format);
    QComboBox* dpi = wahlListe(QStringLiteral("bilder_dpi"),
                               {{sprache::tr("72 dpi (Bildschirm)"), 72},
                                {QStringLiteral("150 dpi"), 150},
                                {sprache::tr("300 dpi (Druck)"), 300},
                                {QStringLiteral("600 dpi"), 600}},
                               150, dialog);
    zeile(layout, sprache::tr("Auflösung"), dpi);
    // wahlListe stores ints, while this list needs text keys, so it is filled by hand.
    auto* seiten = new QComboBox(dialog);
    seiten->setObjectName(QStringLiteral("bilder_seiten"));
    seiten->addItem(sprache::tr("Alle"), QStringLiteral("alle"));
    seiten->addItem(sprache::tr("Aktuelle Seite"), QStringLiteral("aktuell"));
    if (markiert) {
        seiten->addItem(sprache::tr("Markierte Seiten"), QStringLiteral("markiert"));
        seiten->setCurrentIndex(2);
    }
    zeile(layout, sprache::tr("Seiten"), seiten);
    dialog_bau::knoepfe(dialog, QStringLiteral("bilder_ok"), sprache::tr("Exportieren"));
    return dialog_bau::oeffnen<BildExportWahl>(dialog, [format, dpi, seiten] {
        return BildExportWahl{dpi->currentData().toInt(), static_cast<BildFormat>(format->currentData().toInt()),
                              seiten->currentData().toString()};
    });
}

// Three ways to split share the dialog, two of them with an input field. The answer carries the
// chosen way plus both fields, including one that is hidden, so the key decides which value
// counts.
QFuture<std::optional<TeilenWahl>> teilenDialog(QWidget* kontext, bool mitLesezeichen, int seitenzahl) {
    QDialog* dialog =
        dialog_bau::neuerDialog(kontext, QStringLiteral("teilen_dialog"), sprache::tr("Dokument teilen"), QString());
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* art = new QButtonGroup(dialog);
    auto* nachSeiten = new QRadioButton(sprache::tr("Nach Seitenzahl"), dialog);
    nachSeiten->setObjectName(QStringLiteral("teilen_seiten"));
    nachSeiten->setChecked(true);
    // Adding it to jeLayout below makes jeZeile its parent, so hiding that row hides the field and
    // its label together.
    QLineEdit* je = zahlFeld(QStringLiteral("teilen_je"), QStringLiteral("1"), 80, dialog);
    auto* jeZeile = new QWidget(dialog);
    auto* jeLayout = new QHBoxLayout(jeZeile);
    jeLayout->setContentsMargins(24, 0, 0, 0);
    jeLayout->addWidget(new QLabel(sprache::tr("Seiten je Teil"), jeZeile));
    jeLayout->addWidget(je);
    jeLayout->addStretch(1);

    auto* nachBereichen = new QRadioButton(sprache::tr("Nach Seitenbereichen"), dialog);
    nachBereichen->setObjectName(QStringLiteral("teilen_bereiche"));
    auto* bereichZeile = new QWidget(dialog);
    auto* bereichLayout = new QVBoxLayout(bereichZeile);
    bereichLayout->setContentsMargins(24, 0, 0, 0);
    // Starts as one range over the whole document, for example 1-12 for 12 pages.
    auto* bereiche = new QLineEdit(QStringLiteral("1-%1").arg(seitenzahl), bereichZeile);
    bereiche->setObjectName(QStringLiteral("teilen_bereiche_text"));
    bereiche->setPlaceholderText(sprache::tr("Bereiche"));
    bereichLayout->addWidget(bereiche);
    bereichLayout->addWidget(dialog_bau::kleinerText(sprache::tr("z. B. 1-3, 4, 5-9 (je Bereich eine Datei)"),
                                                     bereichZeile));
    // nachSeiten is checked before the toggled signals are connected, so the first visibility has
    // to be set by hand.
    bereichZeile->hide();

    auto* nachZeichen = new QRadioButton(sprache::tr("Nach Lesezeichen (oberste Ebene)"), dialog);
    nachZeichen->setObjectName(QStringLiteral("teilen_lesezeichen"));
    // A disabled button cannot be checked by the user, so the bookmark key is answered only when
    // there are bookmarks.
    nachZeichen->setEnabled(mitLesezeichen);
    for (auto* w : {nachSeiten, nachBereichen, nachZeichen})
        art->addButton(w);
    layout->addWidget(nachSeiten);
    layout->addWidget(jeZeile);
    layout->addWidget(nachBereichen);
    layout->addWidget(bereichZeile);
    layout->addWidget(nachZeichen);
    if (!mitLesezeichen)
        layout->addWidget(dialog_bau::kleinerText(sprache::tr("Das Dokument hat keine Lesezeichen"), dialog));
    // A hidden field keeps its text.
    QObject::connect(nachSeiten, &QRadioButton::toggled, jeZeile, &QWidget::setVisible);
    QObject::connect(nachBereichen, &QRadioButton::toggled, bereichZeile, &QWidget::setVisible);
    dialog_bau::knoepfe(dialog, QStringLiteral("teilen_ok"), sprache::tr("Teilen"));
    // The ranges go out as typed, not parsed, and the count is not compared with seitenzahl. A
    // count that is not a number becomes 1, one beyond int the largest int.
    return dialog_bau::oeffnen<TeilenWahl>(dialog, [=] {
        const QString gewaehlt = nachBereichen->isChecked()  ? QStringLiteral("bereiche")
                                 : nachZeichen->isChecked() ? QStringLiteral("lesezeichen")
                                                            : QStringLiteral("seiten");
        return TeilenWahl{gewaehlt, bereiche->text(), ganzeZahl(je).value_or(1)};
    });
}

// Resolution, quality and the JPEG switch are all fixed choices, so confirming needs no check. The
// numbers in the lists are the values the answer carries.
QFuture<std::optional<OptimierenWahl>> optimierenDialog(QWidget* kontext) {
    QDialog* dialog = dialog_bau::neuerDialog(
        kontext, QStringLiteral("optimieren_dialog"), sprache::tr("Dateigröße verkleinern"),
        sprache::tr("Bilder mit mehr Auflösung als nötig werden heruntergerechnet und als JPEG gespeichert. "
                    "Schwarzweiß-Scans, Bilder mit Transparenz und mehrfach verwendete Bilder bleiben, wie sie sind. "
                    "Text und Vektorgrafik ändern sich nicht."));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    QComboBox* dpi = wahlListe(QStringLiteral("optimieren_dpi"),
                               {{sprache::tr("72 dpi (Bildschirm)"), 72},
                                {sprache::tr("100 dpi (E-Mail)"), 100},
                                {sprache::tr("150 dpi (Standard)"), 150},
                                {QStringLiteral("200 dpi"), 200},
                                {sprache::tr("300 dpi (Druck)"), 300}},
                               150, dialog);
    zeile(layout, sprache::tr("Auflösung"), dpi);
    QComboBox* qualitaet = wahlListe(
        QStringLiteral("optimieren_qualitaet"),
        {{sprache::tr("Bildqualität::Hoch"), 90}, {sprache::tr("Bildqualität::Mittel"), 75}, {sprache::tr("Niedrig (klein)"), 55}}, 75, dialog);
    zeile(layout, sprache::tr("Bildqualität"), qualitaet);
    auto* jpeg = new QCheckBox(sprache::tr("Verlustfreie Farbbilder als JPEG"), dialog);
    jpeg->setObjectName(QStringLiteral("optimieren_jpeg"));
    layout->addWidget(jpeg);
    layout->addWidget(
        dialog_bau::kleinerText(sprache::tr("Kleiner, aber Linien in Plänen können unscharf werden"), dialog));
    dialog_bau::knoepfe(dialog, QStringLiteral("optimieren_ok"), sprache::tr("Dateigröße::Verkleinern"));
    return dialog_bau::oeffnen<OptimierenWahl>(dialog, [dpi, qualitaet, jpeg] {
        return OptimierenWahl{dpi->currentData().toInt(), jpeg->isChecked(), qualitaet->currentData().toInt()};
    });
}

// Turns the optional answer into a plain bool: confirming gives true, and an empty optional, from
// a dialog that was not accepted, gives false.
QFuture<bool> bestaetigen(QWidget* kontext, const QString& text, const QString& titel) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("bestaetigen_dialog"), titel, text, 360);
    // untranslated: "OK" reads the same in every language of the system.
    dialog_bau::knoepfe(dialog, QStringLiteral("bestaetigen_ok"), QStringLiteral("OK"));
    return dialog_bau::oeffnen<bool>(dialog, [] { return true; }).then([](std::optional<bool> ja) {
        return ja.value_or(false);
    });
}

// The future carries no value and finishes whether the dialog was accepted or dismissed; it only
// tells the caller that the notices are closed.
QFuture<void> hinweiseZeigen(QWidget* kontext, const QStringList& hinweise, const QString& titel) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("hinweise_dialog"), titel, QString(), 480);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* flaeche = new QScrollArea(dialog);
    // Lets the content follow the width of the area, so the wrapping labels grow in height and
    // scroll vertically.
    flaeche->setWidgetResizable(true);
    flaeche->setFrameShape(QFrame::NoFrame);
    auto* inhalt = new QWidget(flaeche);
    auto* liste = new QVBoxLayout(inhalt);
    liste->setSpacing(8);
    for (const QString& h : hinweise) {
        auto* l = new QLabel(QStringLiteral("• ") + h, inhalt);
        l->setWordWrap(true);
        liste->addWidget(l);
    }
    // Takes up spare height, so a short list stays at the top.
    liste->addStretch(1);
    flaeche->setWidget(inhalt);
    // With no notices the title and button are left, without an empty area between them.
    if (hinweise.isEmpty())
        flaeche->hide();
    layout->addWidget(flaeche, 1);
    auto* ok = new QPushButton(sprache::tr("OK"), dialog);
    ok->setObjectName(QStringLiteral("hinweise_ok"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    return dialog_bau::oeffnen<bool>(dialog, [] { return true; }).then([](std::optional<bool>) {});
}

}  // namespace velmor::seiten_dialoge

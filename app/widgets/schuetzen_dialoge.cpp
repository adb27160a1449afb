/*
 * Builds the modal option dialogs of the page tools, one function per dialog. A function sets up a
 * QDialog, fills its vertical layout with named controls and hands oeffnen() a lambda that turns
 * the controls into the answer struct. The lambdas hold plain pointers to widgets owned by the
 * dialog, so they are only usable while it lives; values that click handlers write and the answer
 * reads later sit in shared pointers instead. Where input can be unusable, the confirm button
 * either gets a check through knoepfe() or is disabled.
 */
#include "widgets/schuetzen_dialoge.h"

#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "widgets/datei_dialoge.h"
#include "widgets/dialog_bau.h"
#include "widgets/symbole.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QPointer>
#include <QIcon>
#include <QPlainTextEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace velmor::schuetzen_dialoge {

using dialog_bau::knoepfe;
using dialog_bau::neuerDialog;
using dialog_bau::oeffnen;

// Converts points (72 per inch, 25.4 mm per inch) and rounds each side to whole millimetres: 595 ×
// 842 pt gives 209.9 and 297.04, shown as "210 × 297 mm".
QString millimeterText(double breite, double hoehe) {
    const auto mm = [](double pt) { return QString::number(std::llround(pt / 72.0 * 25.4)); };
    return mm(breite) + QStringLiteral(" × ") + mm(hoehe) + QStringLiteral(" mm");
}

// The chosen radio button's id is the index into `raster`, which supplies columns and rows for the
// answer. `seiten` picks the wording and fills the text but has no effect on the result.
QFuture<std::optional<AufteilWahl>> aufteilenDialog(QWidget* kontext, int seiten, bool entfernenMoeglich) {
    QDialog* dialog = neuerDialog(
        kontext, QStringLiteral("aufteilen_dialog"), sprache::tr("Seiten aufteilen"),
        sprache::trn("{0} Seite wird in gleich große Stücke geteilt, jedes Stück wird eine eigene Seite. Gut für "
                     "A3-Pläne, die auf A4 gedruckt werden sollen.|{0} Seiten werden in gleich große Stücke geteilt, "
                     "jedes Stück wird eine eigene Seite. Gut für A3-Pläne, die auf A4 gedruckt werden sollen.",
                     seiten, {seiten}));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    struct Raster {
        const char* text;
        int spalten, zeilen;
    };
    // The position in this table is also the button id and the number in the object name, so
    // reordering rows changes what "aufteilen_2" means. A new row also needs the loop bound below
    // raised.
    static const Raster raster[] = {{"Links und rechts (2 Teile)", 2, 1},
                                    {"Oben und unten (2 Teile)", 1, 2},
                                    {"Vier Viertel (2 × 2)", 2, 2},
                                    {"Drei Spalten", 3, 1}};
    auto* gruppe = new QButtonGroup(dialog);
    for (int i = 0; i < 4; ++i) {
        auto* wahl = new QRadioButton(sprache::tr(QString::fromUtf8(raster[i].text)), dialog);
        wahl->setObjectName(QStringLiteral("aufteilen_%1").arg(i));
        wahl->setChecked(i == 0);
        gruppe->addButton(wahl, i);
        layout->addWidget(wahl);
    }
    layout->addSpacing(6);
    auto* entfernen = new QCheckBox(sprache::tr("Inhalt außerhalb jedes Stücks entfernen"), dialog);
    entfernen->setObjectName(QStringLiteral("aufteilen_entfernen"));
    // Without the possibility of removal the box is both unticked and disabled, and the
    // explanation below is greyed along with it.
    entfernen->setChecked(entfernenMoeglich);
    entfernen->setEnabled(entfernenMoeglich);
    layout->addWidget(entfernen);
    auto* hinweis = new QLabel(sprache::tr("Sonst bleibt er unsichtbar in der Seite und die Suche findet ihn"), dialog);
    hinweis->setWordWrap(true);
    hinweis->setEnabled(entfernenMoeglich);
    layout->addWidget(hinweis);
    knoepfe(dialog, QStringLiteral("aufteilen_ok"), sprache::tr("Aufteilen"));
    return oeffnen<AufteilWahl>(dialog, [gruppe, entfernen] {
        // checkedId() is -1 when nothing is checked; max() turns that into the first grid instead
        // of an index before the table. Id 2 yields 2 columns and 2 rows.
        const Raster& r = raster[std::max(0, gruppe->checkedId())];
        // The values go in by position: removal first, then columns, then rows. Swapping the two
        // ints would still compile and turn "left and right" into "top and bottom".
        return AufteilWahl{entfernen->isEnabled() && entfernen->isChecked(), r.spalten, r.zeilen};
    });
}

// Offers one radio button per entry of `groessen`, with the list index as button id, and answers
// with the width and height of the picked entry in points, not the rounded millimetres on the
// label.
QFuture<std::optional<NormalWahl>> normalisierenDialog(QWidget* kontext, const QList<NormalGroesse>& groessen) {
    QDialog* dialog = neuerDialog(
        kontext, QStringLiteral("normalisieren_dialog"), sprache::tr("Seiten normalisieren"),
        sprache::tr("Bringt alle Seiten auf dieselbe Größe, der Inhalt wird eingepasst und mittig gesetzt."));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* gruppe = new QButtonGroup(dialog);
    for (qsizetype i = 0; i < groessen.size(); ++i) {
        // Title and size below it, as one choice.
        auto* wahl = new QRadioButton(groessen[i].name + u'\n' +
                                          millimeterText(groessen[i].breite, groessen[i].hoehe),
                                      dialog);
        wahl->setObjectName(QStringLiteral("normalisieren_%1").arg(i));
        wahl->setChecked(i == 0);
        gruppe->addButton(wahl, int(i));
        layout->addWidget(wahl);
    }
    layout->addSpacing(6);
    auto* lage = new QCheckBox(sprache::tr("Hoch- und Querformat je Seite beibehalten"), dialog);
    lage->setObjectName(QStringLiteral("normalisieren_lage"));
    lage->setChecked(true);
    layout->addWidget(lage);
    knoepfe(dialog, QStringLiteral("normalisieren_ok"), sprache::tr("Anpassen"));
    // The button is looked up by name because knoepfe() creates it, so this must come after that
    // call. With no sizes to pick from, it stays disabled.
    dialog->findChild<QPushButton*>(QStringLiteral("normalisieren_ok"))->setEnabled(!groessen.isEmpty());
    // `groessen` is captured by value, since the caller's list may be gone when the dialog is
    // answered.
    return oeffnen<NormalWahl>(dialog, [gruppe, lage, groessen] {
        // value() returns a default entry of 0 × 0 for an index outside the list, where operator[]
        // would be invalid on an empty one.
        const NormalGroesse& g = groessen.value(std::max(0, gruppe->checkedId()));
        return NormalWahl{g.breite, g.hoehe, lage->isChecked()};
    });
}

// Collects interval, title template and replace flag. The interval is parsed by `zahl`, which both
// the confirm check and the answer use, so the two cannot disagree about what counts as valid.
QFuture<std::optional<NteSeiteWahl>> lesezeichenJedeNteDialog(QWidget* kontext) {
    QDialog* dialog = neuerDialog(kontext, QStringLiteral("jede_nte_dialog"),
                                  sprache::tr("Lesezeichen für jede n-te Seite"), QString(), 380);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    layout->addWidget(new QLabel(sprache::tr("Jede n-te Seite"), dialog));
    auto* abstand = new QLineEdit(QStringLiteral("1"), dialog);
    abstand->setObjectName(QStringLiteral("jede_nte_abstand"));
    abstand->setPlaceholderText(sprache::tr("1 = jede Seite, 2 = jede zweite …"));
    abstand->setToolTip(abstand->placeholderText());
    // This hint only influences on-screen keyboards; letters can still be typed or pasted, which
    // is why the text is parsed and checked on confirming.
    abstand->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(abstand);
    auto* fehler = new QLabel(sprache::tr("Bitte eine Zahl ab 1 eingeben"), dialog);
    fehler->setObjectName(QStringLiteral("jede_nte_fehler"));
    fehler->setStyleSheet(QStringLiteral("color: #b3261e;"));
    fehler->hide();
    layout->addWidget(fehler);
    layout->addWidget(new QLabel(sprache::tr("Titel"), dialog));
    // The preset goes through translation, so each translated text has to keep "{seite}" literally
    // for the page number to appear.
    auto* vorlage = new QLineEdit(sprache::tr("Seite {seite}"), dialog);
    vorlage->setObjectName(QStringLiteral("jede_nte_vorlage"));
    vorlage->setToolTip(sprache::tr("{seite} wird durch die Seitenzahl ersetzt"));
    layout->addWidget(vorlage);
    auto* ersetzen = new QCheckBox(sprache::tr("Vorhandene Lesezeichen ersetzen"), dialog);
    ersetzen->setObjectName(QStringLiteral("jede_nte_ersetzen"));
    layout->addWidget(ersetzen);
    // Reads the field afresh on each call. " 3 " gives 3; an empty field, "abc", "0", "10001" and
    // numbers too large for int all give nullopt.
    const auto zahl = [abstand]() -> std::optional<int> {
        bool ok = false;
        const int n = abstand->text().trimmed().toInt(&ok);
        return ok && n >= 1 && n <= 10000 ? std::optional<int>(n) : std::nullopt;
    };
    // The error stays until a valid number is confirmed.
    knoepfe(dialog, QStringLiteral("jede_nte_ok"), sprache::tr("Anlegen"), [zahl, fehler] {
        // Set in both directions, so an error left from an earlier attempt disappears once the
        // number is valid.
        fehler->setVisible(!zahl());
        return zahl().has_value();
    });
    return oeffnen<NteSeiteWahl>(dialog, [=] {
        const QString v = vorlage->text().trimmed();
        // Dereferencing zahl() relies on the check above having let the dialog close only with a
        // valid number. A blank template becomes the bare page number placeholder, so titles are
        // not empty.
        return NteSeiteWahl{*zahl(), ersetzen->isChecked(), v.isEmpty() ? QStringLiteral("{seite}") : v};
    });
}

// Asks for the kind of code and its content. The answer carries the content trimmed at both ends;
// line breaks inside it are kept.
QFuture<std::optional<CodeWahl>> codeDialog(QWidget* kontext, const QString& vorgabe) {
    QDialog* dialog = neuerDialog(kontext, QStringLiteral("code_dialog"), sprache::tr("QR-Code oder Barcode einfügen"),
                                  sprache::tr("Art"));
    dialog->setWindowIcon(QIcon::fromTheme(QStringLiteral("view-barcode-qr")));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* art = new QComboBox(dialog);
    art->setObjectName(QStringLiteral("code_art"));
    // Each entry stores its CodeArt as item data, and the answer reads that back, so neither the
    // order of the entries nor their translated labels matter.
    art->addItem(sprache::tr("QR-Code"), static_cast<int>(CodeArt::qr));
    art->addItem(QStringLiteral("DataMatrix"), static_cast<int>(CodeArt::dataMatrix));
    art->addItem(sprache::tr("Strichcode (Code 128)"), static_cast<int>(CodeArt::code128));
    layout->addWidget(art);
    layout->addWidget(new QLabel(sprache::tr("Daten::Inhalt"), dialog));
    auto* daten = new QPlainTextEdit(vorgabe, dialog);
    daten->setObjectName(QStringLiteral("code_daten"));
    // Tab moves on to the next control instead of putting a tab character into the coded content.
    daten->setTabChangesFocus(true);
    // The field grows between one and four text lines, with 12 px added for the frame and margins:
    // a line spacing of 16 gives 28 to 76 px.
    const int zeile = QFontMetrics(daten->font()).lineSpacing();
    daten->setMinimumHeight(zeile + 12);
    daten->setMaximumHeight(4 * zeile + 12);
    daten->setFocus();
    layout->addWidget(daten);
    auto* hilfe = new QLabel(sprache::tr("z. B. Webadresse, Projektnummer oder Ablageort"), dialog);
    hilfe->setWordWrap(true);
    layout->addWidget(hilfe);
    // A blank content keeps the dialog open.
    knoepfe(dialog, QStringLiteral("code_ok"), sprache::tr("Einfügen"),
            [daten] { return !daten->toPlainText().trimmed().isEmpty(); });
    return oeffnen<CodeWahl>(dialog, [art, daten] {
        return CodeWahl{static_cast<CodeArt>(art->currentData().toInt()), daten->toPlainText().trimmed()};
    });
}

// Has no confirm button: clicking a row stores its code in `gewaehlt` and accepts the dialog at
// once. Leaving without a click therefore differs from choosing "Nicht festlegen", which answers
// with an empty string.
QFuture<std::optional<QString>> tabReihenfolgeDialog(QWidget* kontext, const std::optional<QString>& aktuell) {
    QDialog* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("tabs_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr("Tab-Reihenfolge der Felder"));
    dialog->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(dialog);
    struct Eintrag {
        const char* code;
        const char* titel;
        const char* zeile;
    };
    static const Eintrag eintraege[] = {
        {"R", "Zeilenweise", "von links nach rechts, dann nächste Zeile"},
        {"C", "Spaltenweise", "von oben nach unten, dann nächste Spalte"},
        {"S", "Nach Dokumentstruktur", "wie im getaggten PDF"},
        {"", "Nicht festlegen", "das Programm entscheidet"},
    };
    // Shared because the click handlers write it and the answer lambda reads it after this
    // function has returned.
    auto gewaehlt = std::make_shared<std::optional<QString>>();
    // No current code becomes an empty string, which equals the empty code of the last row, so
    // that row is marked. A code outside the table leaves all rows unmarked.
    const QString jetzt = aktuell.value_or(QString());
    auto* gruppe = new QButtonGroup(dialog);
    for (const Eintrag& e : eintraege) {
        const QString code = QString::fromLatin1(e.code);
        auto* wahl = new QRadioButton(sprache::tr(QString::fromUtf8(e.titel)) + u'\n' +
                                          sprache::tr(QString::fromUtf8(e.zeile)),
                                      dialog);
        wahl->setObjectName(QStringLiteral("tabs_") + (code.isEmpty() ? QStringLiteral("keine") : code));
        wahl->setChecked(code == jetzt);
        gruppe->addButton(wahl);
        layout->addWidget(wahl);
        // clicked rather than toggled: clicking the row that is already marked changes no check
        // state but still has to answer the dialog.
        QObject::connect(wahl, &QRadioButton::clicked, dialog, [dialog, gewaehlt, code] {
            *gewaehlt = code;
            dialog->accept();
        });
    }
    return oeffnen<QString>(dialog, [gewaehlt] { return gewaehlt->value_or(QString()); });
}

// Combines a file picked through a second, asynchronous dialog with the placement options. `datei`
// holds the pick and is shared by the picker handler, `zeigen` and the answer.
QFuture<std::optional<UeberlagernWahl>> ueberlagernDialog(QWidget* kontext, bool markierteSeiten) {
    QDialog* dialog = neuerDialog(kontext, QStringLiteral("ueberlagern_dialog"), sprache::tr("Seiten überlagern"),
                                  sprache::tr("Legt die Seiten eines anderen PDFs auf diese Seiten, z. B. einen "
                                              "Planrahmen, Briefbogen oder eine Stempelvorlage."),
                                  440);
    dialog->setWindowIcon(symbole::icon(Symbol::stapel, dialog->palette().color(QPalette::WindowText)));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto datei = std::make_shared<std::optional<DateiDaten>>();

    auto* dateiKnopf = new QPushButton(dialog);
    dateiKnopf->setObjectName(QStringLiteral("ueberlagern_datei"));
    // Buttons in a QDialog are auto-default unless told otherwise; without this, Enter could open
    // the file picker instead of confirming.
    dateiKnopf->setAutoDefault(false);
    layout->addWidget(dateiKnopf);

    layout->addWidget(new QLabel(sprache::tr("Lage"), dialog));
    auto* lage = new QComboBox(dialog);
    lage->setObjectName(QStringLiteral("ueberlagern_lage"));
    // The item data is the later `vorne` flag: true puts the overlay in front of the content,
    // false behind it.
    lage->addItem(sprache::tr("Vor dem Inhalt"), true);
    lage->addItem(sprache::tr("Hinter dem Inhalt"), false);
    layout->addWidget(lage);

    layout->addWidget(new QLabel(sprache::tr("Welche Seite"), dialog));
    auto* zuordnung = new QComboBox(dialog);
    zuordnung->setObjectName(QStringLiteral("ueberlagern_zuordnung"));
    // The data strings are the fixed keys handed to the caller in `zuordnung`; they stay
    // untranslated so that the answer is the same in every language.
    zuordnung->addItem(sprache::tr("Immer die erste Seite"), QStringLiteral("erste"));
    zuordnung->addItem(sprache::tr("Seite für Seite (1 auf 1, 2 auf 2 …)"), QStringLiteral("gleiche"));
    zuordnung->addItem(sprache::tr("Der Reihe nach wiederholen"), QStringLiteral("wiederholen"));
    layout->addWidget(zuordnung);

    auto* einpassen = new QCheckBox(sprache::tr("Auf die Seitengröße einpassen"), dialog);
    einpassen->setObjectName(QStringLiteral("ueberlagern_einpassen"));
    einpassen->setChecked(true);
    layout->addWidget(einpassen);
    // Stays null when no pages are marked, so the answer has to test the pointer before reading
    // the box.
    QCheckBox* markierte = nullptr;
    if (markierteSeiten) {
        markierte = new QCheckBox(sprache::tr("Nur markierte Seiten"), dialog);
        markierte->setObjectName(QStringLiteral("ueberlagern_markierte"));
        markierte->setChecked(true);
        layout->addWidget(markierte);
    }

    knoepfe(dialog, QStringLiteral("ueberlagern_ok"), sprache::tr("Überlagern"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ueberlagern_ok"));
    // Brings button text, icon and the confirm button in line with `datei`. It has to run after
    // every change of `datei`, and once at the start to set the empty state.
    const auto zeigen = [datei, dateiKnopf, ok] {
        const QColor farbe = dateiKnopf->palette().color(QPalette::ButtonText);
        if (*datei) {
            // The check mark goes with the name: no icon says it better.
            dateiKnopf->setIcon(QIcon());
            dateiKnopf->setText(QStringLiteral("✓ ") + (*datei)->name);
        } else {
            dateiKnopf->setIcon(symbole::icon(Symbol::oeffnen, farbe));
            dateiKnopf->setText(sprache::tr("PDF wählen …"));
        }
        ok->setEnabled(datei->has_value());
    };
    QObject::connect(dateiKnopf, &QPushButton::clicked, dialog, [dialog, datei, zeigen] {
        QPointer<QDialog> lebt(dialog);
        // The watcher is a child of the dialog, so closing the dialog while the picker is still
        // open also removes the watcher and its handler.
        auto* waechter = new QFutureWatcher<std::optional<DateiDaten>>(dialog);
        QObject::connect(waechter, &QFutureWatcherBase::finished, dialog, [waechter, datei, zeigen, lebt] {
            waechter->deleteLater();
            // result() may only be read when there is one; a future can also finish cancelled or
            // without a value.
            if (!lebt || waechter->future().isCanceled() || waechter->future().resultCount() == 0)
                return;
            // A picker left without a choice delivers an empty optional, and the file chosen
            // before stays in place.
            if (std::optional<DateiDaten> gewaehlt = waechter->future().result()) {
                *datei = std::move(gewaehlt);
                zeigen();
            }
        });
        // The future is set only after the connection, so that a picker finishing at once does not
        // signal before the handler is listening.
        waechter->setFuture(datei_dialoge::pdfWaehlen());
    });
    zeigen();

    return oeffnen<UeberlagernWahl>(dialog, [datei, lage, zuordnung, einpassen, markierte] {
        // Filled by position, in the field order of UeberlagernWahl. Three bools follow each other
        // (fit, marked only, in front), so a mix-up would compile without notice.
        return UeberlagernWahl{datei->value_or(DateiDaten{}), einpassen->isChecked(),
                               markierte && markierte->isChecked(), lage->currentData().toBool(),
                               zuordnung->currentData().toString()};
    });
}

}  // namespace velmor::schuetzen_dialoge

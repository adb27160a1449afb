/*
 * Shows the prompts of the form work and hands each answer back through a future instead of
 * blocking the caller. Small helpers build the button row and the inputs; Antwort ties a dialog to
 * its promise, and its copies in the click handlers share one state. A handler reads the widgets,
 * gives the answer and only then closes the dialog, because closing answers none when nothing has
 * been given yet. A confirmed change goes out as a modified copy of the field or as its new text.
 * The pop-up list for menus follows the same one-answer rule with its own closing logic.
 */
#include "widgets/formular_dialoge.h"

#include "data/anmerkungen/barcode_bild.h"
#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace velmor::formular_dialoge {

namespace {

// The shared frame, without an explanation line on top.
QDialog* neuerDialog(QWidget* kontext, const QString& name, const QString& titel, int breite = 420) {
    return dialog_bau::neuerDialog(kontext, name, titel, QString(), breite);
}

QVBoxLayout* layoutVon(QWidget* w) { return static_cast<QVBoxLayout*>(w->layout()); }

QPushButton* knopf(QWidget* eltern, const QString& text, const QString& name = {}) {
    auto* k = new QPushButton(text, eltern);
    // QDialog makes its push buttons auto-default, so Enter could press whichever comes first.
    // Turning that off leaves Enter to the button a dialog explicitly sets as default, or to the
    // input itself.
    k->setAutoDefault(false);
    if (!name.isEmpty())
        k->setObjectName(name);
    return k;
}

// "Abbrechen" (rejects) and the confirming "OK" named `okName` at the
// foot of the dialog, after `links` when given; the caller connects "OK".
QPushButton* okZeile(QDialog* dialog, const QString& okName, QWidget* links = nullptr) {
    auto* zeile = new QHBoxLayout;
    if (links)
        zeile->addWidget(links);
    zeile->addStretch(1);
    QPushButton* abbrechen = knopf(dialog, sprache::tr("Abbrechen"));
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    QPushButton* ok = knopf(dialog, sprache::tr("OK"), okName);
    zeile->addWidget(abbrechen);
    zeile->addWidget(ok);
    layoutVon(dialog)->addLayout(zeile);
    return ok;
}

// A labelled single-line input.
QLineEdit* eingabe(QWidget* eltern, QVBoxLayout* layout, const QString& beschriftung, const QString& name,
                   const QString& wert) {
    layout->addWidget(new QLabel(beschriftung, eltern));
    auto* feld = new QLineEdit(wert, eltern);
    feld->setObjectName(name);
    layout->addWidget(feld);
    return feld;
}

// A multi-line input showing between `min` and `max` lines.
QPlainTextEdit* mehrzeilig(QWidget* eltern, const QString& name, const QString& wert, int min, int max) {
    auto* feld = new QPlainTextEdit(wert, eltern);
    feld->setObjectName(name);
    // Tab moves on to the next input here; feldWertErfragen switches this back so that a tab can
    // be part of the value.
    feld->setTabChangesFocus(true);
    // The height follows the widget's font: with a line spacing of 16 pixels, 3 to 8 lines give 3
    // * 16 + 12 = 60 up to 8 * 16 + 12 = 140 pixels.
    const int zeile = QFontMetrics(feld->font()).lineSpacing();
    feld->setMinimumHeight(min * zeile + 12);
    feld->setMaximumHeight(max * zeile + 12);
    return feld;
}

// The promise behind a dialog: answered once, with none when the dialog
// finishes without an answer.
template <typename T>
struct Antwort {
    // Both members are shared pointers, so copies of an Antwort captured by different lambdas
    // answer the same promise and see the same flag. The captures also keep the promise alive
    // after the function that built the dialog has returned.
    std::shared_ptr<QPromise<std::optional<T>>> versprechen = std::make_shared<QPromise<std::optional<T>>>();
    std::shared_ptr<bool> gegeben = std::make_shared<bool>(false);

    Antwort() { versprechen->start(); }
    // Only the first call counts. The flag is set before the result goes out, so a continuation
    // that runs inside finish() and ends up here again returns at once.
    void geben(const std::optional<T>& wert) const {
        if (*gegeben)
            return;
        *gegeben = true;
        versprechen->addResult(wert);
        versprechen->finish();
    }
    // Answers none when the dialog finishes unanswered, then opens it.
    QFuture<std::optional<T>> oeffnen(QDialog* dialog) const {
        // The click handlers call geben before accept(), and accept() emits finished; this handler
        // then finds the flag set and its none is dropped. In the opposite order a confirmed
        // answer would be lost as none.
        QObject::connect(dialog, &QDialog::finished, dialog, [a = *this](int) { a.geben(std::nullopt); });
        dialog->open();
        return versprechen->future();
    }
};

// A future that is already finished with none, for calls that have nothing to show.
template <typename T>
QFuture<std::optional<T>> keineAntwort() {
    Antwort<T> a;
    a.geben(std::nullopt);
    return a.versprechen->future();
}

// One entry of a selection box: wert is the key kept as item data, text the German label that goes
// through sprache::tr when the dialog is built. Labels may contain umlauts and are read as UTF-8,
// the keys as Latin-1.
struct Wahl {
    const char* wert;
    const char* text;
};
// The first entry doubles as the fallback, since an unknown kind selects index 0; its empty key
// means no calculation and hides the sources.
constexpr Wahl berechnungen[] = {{"", "keine Berechnung"}, {"SUM", "Summe"},   {"PRD", "Produkt"},
                                 {"AVG", "Mittelwert"},    {"MIN", "Minimum"}, {"MAX", "Maximum"}};
constexpr Wahl aktionen[] = {
    {"zuruecksetzen", "Formular zurücksetzen"}, {"drucken", "Drucken"}, {"url", "Webseite öffnen"}};

QString codeArtText(CodeArt art) {
    switch (art) {
    case CodeArt::qr: return QStringLiteral("QR");
    case CodeArt::dataMatrix: return QStringLiteral("DataMatrix");
    case CodeArt::code128: return QStringLiteral("Code 128");
    }
    return {};
}

}  // namespace

QString feldGrundname(FeldTyp typ) { return formular::feldGrundname(typ); }

// The pattern is anchored at both ends and wants exactly four year digits, so "1.2.24" gives none.
// Counting from 1 January, "31.02.2023" goes one month on to 1 February and 30 days on to 3 March
// 2023; "0.5.2024" goes to 1 May and one day back, to 30 April 2024.
std::optional<QDate> _datumLesen(const QString& text) {
    static const QRegularExpression form(QStringLiteral(R"(^(\d{1,2})\.(\d{1,2})\.(\d{4})$)"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // From the first of January on, so that a day or month beyond its range
    // rolls over into the next month or year.
    const QDate datum = QDate(m.captured(3).toInt(), 1, 1)
                            .addMonths(m.captured(2).toInt() - 1)
                            .addDays(m.captured(1).toInt() - 1);
    // Year 0000 passes the pattern, but QDate has no year 0, so the invalid start date carries
    // through both additions and ends here.
    if (!datum.isValid())
        return std::nullopt;
    return datum;
}

QFuture<std::optional<FeldEigenschaftenErgebnis>> feldEigenschaften(QWidget* kontext, const FormFeldZeiger& feld,
                                                                     const QStringList& alleNamen, bool anlegen) {
    if (!feld)
        return keineAntwort<FeldEigenschaftenErgebnis>();
    const QString typName = formular::anzeigeName(feld->typ);
    QDialog* dialog = neuerDialog(kontext, QStringLiteral("feld_dialog"),
                                  anlegen ? sprache::tr("{0} anlegen", {typName}) : typName);
    QVBoxLayout* layout = layoutVon(dialog);
    const FeldTyp typ = feld->typ;
    const bool schalter = typ == FeldTyp::kontrollkaestchen || typ == FeldTyp::optionsfeld;

    QLineEdit* name = eingabe(dialog, layout,
                              typ == FeldTyp::optionsfeld ? sprache::tr("Gruppe (gleicher Name = eine Auswahl)")
                                                          : sprache::tr("Feldname"),
                              QStringLiteral("feld_name"), feld->name);
    if (anlegen)
        name->setFocus();

    // From here on, an input the type lacks leaves its pointer null. The OK handler tests for that
    // and takes the field's present options, multi-line and mandatory settings instead.
    QLineEdit* export_ = nullptr;
    if (schalter)
        export_ = eingabe(dialog, layout,
                          typ == FeldTyp::kontrollkaestchen ? sprache::tr("Wert wenn angekreuzt")
                                                            : sprache::tr("Wert dieser Option"),
                          QStringLiteral("feld_export"), feld->exportwert);

    QPlainTextEdit* optionen = nullptr;
    if (typ == FeldTyp::menue || typ == FeldTyp::liste) {
        layout->addWidget(new QLabel(sprache::tr("Einträge, einer pro Zeile"), dialog));
        optionen = mehrzeilig(dialog, QStringLiteral("feld_optionen"), feld->optionen.join(u'\n'), 3, 8);
        layout->addWidget(optionen);
    }

    QLineEdit* beschriftung = nullptr;
    QComboBox* aktion = nullptr;
    QLineEdit* adresse = nullptr;
    if (typ == FeldTyp::schaltflaeche) {
        beschriftung = eingabe(dialog, layout, sprache::tr("Beschriftung"), QStringLiteral("feld_beschriftung"),
                               feld->beschriftung);
        layout->addWidget(new QLabel(sprache::tr("Aktion"), dialog));
        aktion = new QComboBox(dialog);
        aktion->setObjectName(QStringLiteral("feld_aktion"));
        for (const Wahl& w : aktionen)
            aktion->addItem(sprache::tr(QString::fromUtf8(w.text)), QString::fromLatin1(w.wert));
        // An address is stored inside the action behind the prefix "url:", so "url:abc" selects
        // the web page entry and shows "abc" as the address; mid(4) cuts off the four prefix
        // characters. An empty action preselects the reset.
        const bool url = feld->aktion.startsWith(QLatin1String("url:"));
        const QString jetzt = url ? QStringLiteral("url") : feld->aktion.isEmpty() ? QStringLiteral("zuruecksetzen")
                                                                                 : feld->aktion;
        aktion->setCurrentIndex(std::max(0, aktion->findData(jetzt)));
        layout->addWidget(aktion);
        auto* adressText = new QLabel(sprache::tr("Adresse"), dialog);
        layout->addWidget(adressText);
        adresse = new QLineEdit(url ? feld->aktion.mid(4) : QStringLiteral("https://"), dialog);
        adresse->setObjectName(QStringLiteral("feld_url"));
        adresse->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        layout->addWidget(adresse);
        const auto zeigen = [aktion, adresse, adressText] {
            const bool sichtbar = aktion->currentData().toString() == u"url";
            adresse->setVisible(sichtbar);
            adressText->setVisible(sichtbar);
        };
        zeigen();
        QObject::connect(aktion, &QComboBox::currentIndexChanged, dialog, zeigen);
    }

    QCheckBox* mehr = nullptr;
    QComboBox* rechnen = nullptr;
    // The calculation sources: every other name once, in order of first
    // occurrence; the chosen ones live in the chips' state.
    QStringList kandidaten;
    // The field's own name is left out so that it can't be picked as its own source. With the
    // names A, B, A, C and the own name B, the candidates are A, C.
    for (const QString& n : alleNamen)
        if (n != feld->name && !kandidaten.contains(n))
            kandidaten.append(n);
    QList<QPushButton*> chips;
    if (typ == FeldTyp::text) {
        mehr = new QCheckBox(sprache::tr("Mehrzeilig"), dialog);
        mehr->setObjectName(QStringLiteral("feld_mehrzeilig"));
        mehr->setChecked(feld->mehrzeilig);
        layout->addWidget(mehr);
        if (!kandidaten.isEmpty()) {
            layout->addWidget(new QLabel(sprache::tr("Berechnen"), dialog));
            rechnen = new QComboBox(dialog);
            rechnen->setObjectName(QStringLiteral("feld_rechnen"));
            for (const Wahl& w : berechnungen)
                rechnen->addItem(sprache::tr(QString::fromUtf8(w.text)), QString::fromLatin1(w.wert));
            rechnen->setCurrentIndex(std::max(0, rechnen->findData(feld->berechnung ? feld->berechnung->art : QString())));
            layout->addWidget(rechnen);
            auto* quellen = new QWidget(dialog);
            auto* quellenLayout = new QVBoxLayout(quellen);
            quellenLayout->setContentsMargins(0, 0, 0, 0);
            quellenLayout->addWidget(new QLabel(sprache::tr("aus den Feldern"), quellen));
            auto* reihe = new QHBoxLayout;
            reihe->setSpacing(4);
            // Only candidates get a chip, so a stored source whose name is no longer among
            // alleNamen isn't shown and drops out of the calculation on OK.
            const QStringList gewaehlt = feld->berechnung ? feld->berechnung->felder : QStringList();
            for (const QString& k : std::as_const(kandidaten)) {
                auto* chip = new QPushButton(k, quellen);
                chip->setObjectName(QStringLiteral("rechnen_quelle_") + k);
                chip->setCheckable(true);
                chip->setAutoDefault(false);
                chip->setChecked(gewaehlt.contains(k));
                chip->setProperty("quelle", k);
                chips.append(chip);
                reihe->addWidget(chip);
            }
            reihe->addStretch(1);
            quellenLayout->addLayout(reihe);
            layout->addWidget(quellen);
            // Hiding the container keeps the chips' ticks, so switching the kind to none and back
            // restores the earlier choice.
            const auto zeigen = [rechnen, quellen] { quellen->setVisible(!rechnen->currentData().toString().isEmpty()); };
            zeigen();
            QObject::connect(rechnen, &QComboBox::currentIndexChanged, dialog, zeigen);
        }
    }

    QCheckBox* pflicht = nullptr;
    if (typ != FeldTyp::schaltflaeche && typ != FeldTyp::barcode) {
        pflicht = new QCheckBox(sprache::tr("Pflichtfeld") + u'\n' + sprache::tr("Muss vor dem Speichern ausgefüllt sein"),
                                dialog);
        pflicht->setObjectName(QStringLiteral("feld_pflicht"));
        pflicht->setChecked(feld->pflicht);
        layout->addWidget(pflicht);
    }

    layout->addSpacing(8);
    Antwort<FeldEigenschaftenErgebnis> antwort;
    QPushButton* loeschen = nullptr;
    if (!anlegen) {
        loeschen = knopf(dialog, sprache::tr("Feld löschen"), QStringLiteral("feld_loeschen"));
        // Deleting is an answer of its own: a null field with loeschen set. The removal is left to
        // the caller, who has to test loeschen before using the field.
        QObject::connect(loeschen, &QPushButton::clicked, dialog, [dialog, antwort] {
            antwort.geben(FeldEigenschaftenErgebnis{nullptr, true});
            dialog->accept();
        });
    }
    QPushButton* ok = okZeile(dialog, QStringLiteral("feld_ok"), loeschen);
    ok->setDefault(true);

    // Captures by value: the widget pointers, the shared answer and a copy of feld, although that
    // parameter is a reference. The handler runs after this function has returned, when a captured
    // reference could dangle.
    QObject::connect(ok, &QPushButton::clicked, dialog, [=] {
        FormFeldKopie k;
        const QString n = name->text().trimmed();
        // A blank name or export value counts as not changed and keeps the old one; neither can be
        // emptied here.
        k.name = n.isEmpty() ? feld->name : n;
        if (export_) {
            const QString e = export_->text().trimmed();
            k.exportwert = e.isEmpty() ? feld->exportwert : e;
        }
        // Entries are trimmed and blank lines dropped, so the lines "A", "  " and " B" become A,
        // B; order and duplicates stay. Types without the input send their present options through
        // the same cleaning.
        QStringList eintraege;
        const QString optionenText = optionen ? optionen->toPlainText() : feld->optionen.join(u'\n');
        for (const QString& z : optionenText.split(u'\n')) {
            if (!z.trimmed().isEmpty())
                eintraege.append(z.trimmed());
        }
        k.optionen = eintraege;
        k.mehrzeilig = mehr ? mehr->isChecked() : feld->mehrzeilig;
        k.pflicht = pflicht ? pflicht->isChecked() : feld->pflicht;
        const QString art = rechnen ? rechnen->currentData().toString() : QString();
        QStringList quellen;
        for (QPushButton* chip : chips)
            if (chip->isChecked())
                quellen.append(chip->property("quelle").toString());
        // A calculation needs both a kind and at least one source: SUM with no chip ticked ends up
        // as no calculation. Types without the calculation inputs take the second branch as well.
        if (!art.isEmpty() && !quellen.isEmpty())
            k.berechnung = Berechnung{art, quellen};
        else
            k.ohneBerechnung = true;
        if (typ == FeldTyp::schaltflaeche) {
            k.beschriftung = beschriftung->text().trimmed();
            const QString a = aktion->currentData().toString();
            // The prefix goes back on here, the reverse of the split above; for the other actions
            // the text in the hidden address input is ignored.
            k.aktion = a == u"url" ? QStringLiteral("url:") + adresse->text().trimmed() : a;
        }
        antwort.geben(FeldEigenschaftenErgebnis{feld->kopie(k), false});
        dialog->accept();
    });
    return antwort.oeffnen(dialog);
}

namespace {

// The choices of a menu or list as a pop-up list hanging from the field,
// at least as wide as it: the current value ticked, "Leeren" last. Closing
// it without a choice answers none.
QFuture<std::optional<QString>> auswahlAmFeld(QWidget* kontext, const FormFeld& feld, const QRect& amFeld) {
    Antwort<QString> antwort;
    auto* liste = new QMenu(kontext);
    liste->setObjectName(QStringLiteral("feld_wert_liste"));
    liste->setMinimumWidth(amFeld.width());
    QAction* aktuell = nullptr;
    for (qsizetype i = 0; i < feld.optionen.size(); ++i) {
        QAction* eintrag = liste->addAction(feld.optionen[i]);
        eintrag->setObjectName(QStringLiteral("option_%1").arg(i));
        eintrag->setCheckable(true);
        eintrag->setChecked(feld.optionen[i] == feld.wert);
        if (eintrag->isChecked() && !aktuell)
            aktuell = eintrag;
        QObject::connect(eintrag, &QAction::triggered, liste, [antwort, text = feld.optionen[i]] { antwort.geben(text); });
    }
    liste->addSeparator();
    QAction* leeren = liste->addAction(sprache::tr("Leeren"));
    leeren->setObjectName(QStringLiteral("option_leeren"));
    // The empty string is a real answer, an emptied value, and differs from none, which means that
    // nothing was chosen.
    QObject::connect(leeren, &QAction::triggered, liste, [antwort] { antwort.geben(QString()); });
    // A chosen entry is triggered right after the list hides: the list
    // that hid unanswered answers none once that is over.
    QObject::connect(liste, &QMenu::aboutToHide, liste, [antwort, liste] {
        QTimer::singleShot(0, liste, [antwort, liste] {
            antwort.geben(std::nullopt);
            liste->deleteLater();
        });
    });
    // Covers a menu destroyed, for example with its parent, before the timer has run. After a
    // normal close the flag makes this call do nothing.
    QObject::connect(liste, &QObject::destroyed, [antwort] { antwort.geben(std::nullopt); });
    liste->popup(amFeld.bottomLeft());
    if (aktuell)
        liste->setActiveAction(aktuell);
    return antwort.versprechen->future();
}

}  // namespace

// The type decides the input, and the date and list cases return early, so the text input at the
// end serves the types left over. The guard lets a null kontext through and refuses only one that
// exists but isn't visible.
QFuture<std::optional<QString>> feldWertErfragen(QWidget* kontext, const FormFeldZeiger& feld,
                                                 const std::optional<QRect>& feldAufSchirm) {
    if (!feld || (kontext && !kontext->isVisible()))
        return keineAntwort<QString>();
    if (feldAufSchirm && (feld->typ == FeldTyp::menue || feld->typ == FeldTyp::liste))
        return auswahlAmFeld(kontext, *feld, *feldAufSchirm);
    Antwort<QString> antwort;
    if (feld->typ == FeldTyp::datum) {
        QDialog* dialog = neuerDialog(kontext, QStringLiteral("feld_wert_dialog"), feld->name, 320);
        auto* kalender = new QCalendarWidget(dialog);
        kalender->setObjectName(QStringLiteral("feld_datum"));
        kalender->setDateRange(QDate(1900, 1, 1), QDate(2200, 1, 1));
        // An empty or unreadable value starts the calendar on today; "31.02.2024" opens on 2 March
        // 2024 through the rollover in _datumLesen.
        kalender->setSelectedDate(_datumLesen(feld->wert).value_or(QDate::currentDate()));
        layoutVon(dialog)->addWidget(kalender);
        QPushButton* ok = okZeile(dialog, QStringLiteral("feld_datum_ok"));
        // Shared by OK and by activating a day, which QCalendarWidget reports on a double click or
        // Enter. The result is padded, so "5.3.2024" comes back as "05.03.2024", a form
        // _datumLesen reads again.
        const auto nehmen = [dialog, kalender, antwort] {
            antwort.geben(kalender->selectedDate().toString(QStringLiteral("dd.MM.yyyy")));
            dialog->accept();
        };
        QObject::connect(ok, &QPushButton::clicked, dialog, nehmen);
        QObject::connect(kalender, &QCalendarWidget::activated, dialog, nehmen);
        return antwort.oeffnen(dialog);
    }
    if (feld->typ == FeldTyp::menue || feld->typ == FeldTyp::liste) {
        QDialog* dialog = neuerDialog(kontext, QStringLiteral("feld_wert_dialog"), feld->name, 280);
        auto* gruppe = new QButtonGroup(dialog);
        for (qsizetype i = 0; i < feld->optionen.size(); ++i) {
            auto* eintrag = new QRadioButton(feld->optionen[i], dialog);
            eintrag->setObjectName(QStringLiteral("option_%1").arg(i));
            eintrag->setChecked(feld->optionen[i] == feld->wert);
            gruppe->addButton(eintrag);
            layoutVon(dialog)->addWidget(eintrag);
            // setChecked doesn't emit clicked, so marking the current value above answers nothing,
            // while clicking the option already marked still closes the dialog with it. There is
            // no OK row: one click decides.
            QObject::connect(eintrag, &QRadioButton::clicked, dialog, [dialog, antwort, text = feld->optionen[i]] {
                antwort.geben(text);
                dialog->accept();
            });
        }
        QPushButton* leeren = knopf(dialog, sprache::tr("Leeren"), QStringLiteral("option_leeren"));
        layoutVon(dialog)->addWidget(leeren);
        QObject::connect(leeren, &QPushButton::clicked, dialog, [dialog, antwort] {
            antwort.geben(QString());
            dialog->accept();
        });
        return antwort.oeffnen(dialog);
    }
    QDialog* dialog = neuerDialog(kontext, QStringLiteral("feld_wert_dialog"), feld->name);
    std::function<QString()> lesen;
    if (feld->mehrzeilig) {
        QPlainTextEdit* text = mehrzeilig(dialog, QStringLiteral("feld_wert"), feld->wert, 3, 8);
        text->setTabChangesFocus(false);
        layoutVon(dialog)->addWidget(text);
        text->setFocus();
        lesen = [text] { return text->toPlainText(); };
    } else {
        // With a limit of 5 and a held value of 8 characters, the limit set below is max(5, 8) =
        // 8, so nothing is cut; with 3 characters held it is 5. The size is capped at 32767,
        // QLineEdit's own default maximum, before it is narrowed to int. A maxLaenge of 0 or less
        // sets no limit.
        auto* text = new QLineEdit(feld->wert, dialog);
        text->setObjectName(QStringLiteral("feld_wert"));
        // Typing stops at the field's limit; a longer value it holds
        // already stays whole until it is edited.
        if (feld->maxLaenge > 0)
            text->setMaxLength(std::max(feld->maxLaenge, static_cast<int>(std::min<qsizetype>(feld->wert.size(), 32767))));
        layoutVon(dialog)->addWidget(text);
        text->setFocus();
        lesen = [text] { return text->text(); };
        // Enter is connected directly because no button is made the default here. In the
        // multi-line case it inserts a line break instead.
        QObject::connect(text, &QLineEdit::returnPressed, dialog, [dialog, antwort, lesen] {
            antwort.geben(lesen());
            dialog->accept();
        });
    }
    QPushButton* ok = okZeile(dialog, QStringLiteral("feld_wert_ok"));
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, antwort, lesen] {
        antwort.geben(lesen());
        dialog->accept();
    });
    return antwort.oeffnen(dialog);
}

// General members of the field carry the barcode's settings: aktion the fixed content,
// beschriftung the code kind, optionen the names of the source fields. An empty optionen stands
// for all fields, an empty aktion for content taken from the fields.
QFuture<std::optional<FormFeldZeiger>> barcodeFeldDialog(QWidget* kontext, const FormFeldZeiger& feld,
                                                         const QStringList& kandidaten) {
    if (!feld)
        return keineAntwort<FormFeldZeiger>();
    QDialog* dialog = neuerDialog(kontext, QStringLiteral("barcode_dialog"), sprache::tr("Barcodefeld"));
    // The inputs live in a scrolling area while okZeile adds to the dialog's own layout, so the
    // buttons stay in place however long the list of candidates is.
    auto* flaeche = new QScrollArea(dialog);
    flaeche->setWidgetResizable(true);
    flaeche->setFrameShape(QFrame::NoFrame);
    auto* inhaltWidget = new QWidget(flaeche);
    auto* layout = new QVBoxLayout(inhaltWidget);
    flaeche->setWidget(inhaltWidget);
    layoutVon(dialog)->addWidget(flaeche);

    layout->addWidget(new QLabel(sprache::tr("Inhalt (Text, Link oder Nummer)"), inhaltWidget));
    QPlainTextEdit* inhalt = mehrzeilig(inhaltWidget, QStringLiteral("barcode_inhalt"), feld->aktion, 1, 4);
    layout->addWidget(inhalt);
    auto* hilfe = new QLabel(sprache::tr("Leer lassen, um die Werte der Formularfelder zu codieren"), inhaltWidget);
    hilfe->setWordWrap(true);
    layout->addWidget(hilfe);
    auto* fehler = new QLabel(inhaltWidget);
    fehler->setObjectName(QStringLiteral("barcode_fehler"));
    fehler->setWordWrap(true);
    fehler->setStyleSheet(QStringLiteral("color: #D32F2F"));
    fehler->hide();
    layout->addWidget(fehler);

    auto* art = new QComboBox(inhaltWidget);
    art->setObjectName(QStringLiteral("barcode_art"));
    // The item data is the stored name, not the enum value, so it can be compared with
    // beschriftung and written back as it is.
    for (CodeArt a : {CodeArt::qr, CodeArt::dataMatrix, CodeArt::code128})
        art->addItem(codeArtText(a), formular::codeArtName(a));
    const QString anfang = feld->beschriftung.isEmpty() ? QStringLiteral("qr") : feld->beschriftung;
    art->setCurrentIndex(std::max(0, art->findData(anfang)));
    layout->addWidget(art);

    auto* hinweis = new QLabel(sprache::tr("Der Code enthält die Werte der gewählten Felder, durch Tabulator getrennt. "
                                           "Code 128 nur ohne Umlaute"),
                               inhaltWidget);
    hinweis->setObjectName(QStringLiteral("barcode_hinweis"));
    hinweis->setWordWrap(true);
    QFont klein = hinweis->font();
    klein.setPointSizeF(klein.pointSizeF() * 0.85);
    hinweis->setFont(klein);
    layout->addWidget(hinweis);
    auto* alle = new QCheckBox(sprache::tr("Alle Felder"), inhaltWidget);
    alle->setObjectName(QStringLiteral("barcode_alle"));
    alle->setChecked(feld->optionen.isEmpty());
    layout->addWidget(alle);
    const QSet<QString> gewaehlt(feld->optionen.cbegin(), feld->optionen.cend());
    QList<QCheckBox*> quellen;
    for (const QString& k : kandidaten) {
        auto* box = new QCheckBox(inhaltWidget);
        box->setObjectName(QStringLiteral("barcode_feld_") + k);
        // The visible text may be shortened to 340 pixels, so the full name is kept in the tooltip
        // and in the property that the OK handler reads.
        box->setText(QFontMetrics(box->font()).elidedText(k, Qt::ElideRight, 340));
        box->setToolTip(k);
        box->setChecked(gewaehlt.contains(k));
        box->setProperty("quelle", k);
        quellen.append(box);
        layout->addWidget(box);
    }
    layout->addStretch(1);

    // The sources matter only while the fixed content is blank, and the single boxes only while
    // "Alle Felder" is off. Hidden boxes keep their ticks and return with them.
    const auto zeigen = [inhalt, hinweis, alle, quellen] {
        const bool leer = inhalt->toPlainText().trimmed().isEmpty();
        hinweis->setVisible(leer);
        alle->setVisible(leer);
        for (QCheckBox* q : quellen)
            q->setVisible(leer && !alle->isChecked());
    };
    zeigen();
    const auto fehlerWeg = [fehler] {
        fehler->clear();
        fehler->hide();
    };
    QObject::connect(inhalt, &QPlainTextEdit::textChanged, dialog, [zeigen, fehlerWeg] {
        fehlerWeg();
        zeigen();
    });
    QObject::connect(art, &QComboBox::currentIndexChanged, dialog, fehlerWeg);
    QObject::connect(alle, &QCheckBox::toggled, dialog, zeigen);

    QPushButton* ok = okZeile(dialog, QStringLiteral("barcode_ok"));
    ok->setDefault(true);
    Antwort<FormFeldZeiger> antwort;
    QObject::connect(ok, &QPushButton::clicked, dialog, [=] {
        const QString text = inhalt->toPlainText();
        // Input of nothing but spaces or line breaks becomes an empty string, the mark for
        // encoding the fields; other text keeps its outer spaces.
        const QString wert = text.trimmed().isEmpty() ? QString() : text;
        const QString artName = art->currentData().toString();
        // Only fixed content is checked here. Returning without an answer keeps the dialog open
        // and the promise pending for the next try.
        if (!wert.isEmpty() && !barcode_bild::codeMoeglich(wert, artName)) {
            fehler->setText(barcode_bild::nichtCodierbarText(barcode_bild::codeArtVon(artName)));
            fehler->show();
            return;
        }
        // The ticks are stored even when fixed content hides them. "Alle Felder" gives an empty
        // list, which the next opening shows as all fields again.
        QStringList namen;
        if (!alle->isChecked())
            for (QCheckBox* q : quellen)
                if (q->isChecked())
                    namen.append(q->property("quelle").toString());
        antwort.geben(feld->kopie({.optionen = namen, .beschriftung = artName, .aktion = wert}));
        dialog->accept();
    });
    inhalt->setFocus();
    return antwort.oeffnen(dialog);
}

}  // namespace velmor::formular_dialoge

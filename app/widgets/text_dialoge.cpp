/*
 * Builds two modal dialogs in code: one edits a line or paragraph of page text, the other asks for
 * a search text and its replacement. Both hand back a future instead of waiting for the answer. In
 * the edit dialog the widgets hold the text, size and line spacing, while a shared state object
 * holds the other choices. Click handlers change that state and then redraw the buttons from it.
 * Closing with OK gathers both into one change object; cancelling gives a null one.
 */
#include "widgets/text_dialoge.h"

#include "data/seitentext/schrift_stil.h"
#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"
#include "widgets/fluss_layout.h"
#include "widgets/schalter.h"
#include "widgets/schuetzen_dialoge.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace velmor {

namespace {

// A round colour swatch; `farbe` none is the text's own colour.
class FarbFeld : public QToolButton {
public:
    // Takes no keyboard focus, so Tab passes over the swatches. The check mark only selects the
    // outline; farbenZeigen in the edit dialog decides which swatch carries it.
    FarbFeld(std::optional<quint32> farbe, int groesse, QWidget* eltern) : QToolButton(eltern), _farbe(farbe) {
        setFixedSize(groesse, groesse);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Paints the whole button without the base class, so the checked state shows only through the
    // outline. A pen is centred on its path: the 3 wide highlight reaches 1.5 outwards and would
    // be cut off at the widget's edge without the inset of 2.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setBrush(_farbe ? QBrush(QColor::fromRgba(*_farbe)) : QBrush(Qt::NoBrush));
        p.setPen(isChecked() ? QPen(palette().color(QPalette::Highlight), 3) : QPen(Qt::gray, 1));
        p.drawEllipse(r);
        if (!_farbe) {
            // Crossed circle: no colour of its own.
            p.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
            // A 16 by 16 square around the centre, inset to a circle 12 across. The line joins two
            // corners of that square, so its ends stick out past the circle.
            const QRectF k = QRectF(0, 0, 16, 16).translated(r.center() - QPointF(8, 8)).adjusted(2, 2, -2, -2);
            p.drawEllipse(k);
            p.drawLine(k.bottomLeft(), k.topRight());
        }
    }

private:
    std::optional<quint32> _farbe;
};

// The button shows its letter in the very style it switches, which is why each caller passes a
// prepared font.
QToolButton* schnittKnopf(const QString& zeichen, const QString& tipp, QFont schrift, QWidget* eltern) {
    auto* k = new QToolButton(eltern);
    k->setText(zeichen);
    k->setToolTip(tipp);
    k->setCheckable(true);
    k->setMinimumSize(40, 36);
    k->setFont(schrift);
    return k;
}

}  // namespace

namespace formular_dialoge {

std::optional<double> positiveZahl(const QString& text) {
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double wert = t.toDouble(&ok);
    // Nothing set on a page is larger than the largest page (14,400
    // points): a size of 1e308 would reach the page's content as a number
    // of three hundred digits.
    if (!ok || !std::isfinite(wert) || wert <= 0 || wert > 14400)
        return std::nullopt;
    return wert;
}

// Fills the widgets from `info`, connects them to a shared state and returns while the dialog is
// still open. Handlers that need `info` capture it by value, so they hold their own copy once the
// caller's object is gone.
QFuture<TextAenderungPtr> textBearbeitenDialog(QWidget* kontext, const TextObjektInfo& info, const QString& start) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("text_bearbeiten_dialog"),
                                              sprache::tr("Text bearbeiten"), QString(), 520);
    // The cast is unchecked: it relies on neuerDialog giving the dialog a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());

    // The dialog's state beyond what its widgets hold.
    struct Zustand {
        bool absatz = false;
        // Unset while the original font is selected, otherwise a key from the font list below.
        std::optional<QString> schrift;
        // Unset until the first click; until then the style derived from the font name applies.
        std::optional<bool> fett, kursiv;
        bool unter = false, durch = false;
        std::optional<quint32> farbe;
        TextAusrichtung ausrichtung = TextAusrichtung::links;
        bool silben = true;
    };
    // Shared because the handlers must see each other's changes and run after this function has
    // returned. Each lambda copies the pointer, not the state.
    auto z = std::make_shared<Zustand>();
    z->absatz = info.absatzZeilen.has_value();
    if (info.absatzZeilen) {
        QList<PdfRechteck> rechtecke;
        for (const TextZeile& l : *info.absatzZeilen)
            rechtecke << l.rechteck;
        // Preselects the alignment found from the line rectangles; a single line keeps the
        // default, left.
        z->ausrichtung = text_aenderung::ausrichtungErkennen(rechtecke);
    }
    // The baseline for bold and italic: the buttons start from it, and a choice equal to it is not
    // reported as a change.
    const SchriftStil stil(info.schrift);

    auto* text = new QTextEdit(dialog);
    text->setObjectName(QStringLiteral("text_neu"));
    text->setAcceptRichText(false);
    text->setPlainText(start);
    const int zeilenHoehe = text->fontMetrics().lineSpacing();
    // Caps the field at 20 text lines for a paragraph and 6 for a single line, plus 12. With a
    // line spacing of 16 that is 332 or 108. It reads the state on each run, so z->absatz must be
    // set before the call.
    auto textHoehe = [text, zeilenHoehe, z] { text->setMaximumHeight(zeilenHoehe * (z->absatz ? 20 : 6) + 12); };
    text->setMinimumHeight(zeilenHoehe + 12);
    textHoehe();

    QWidget* absatzZeile = nullptr;
    if (info.absatzZeilen) {
        auto* zeile = new QHBoxLayout;
        auto* schalter = new Schalter(dialog);
        schalter->setObjectName(QStringLiteral("text_absatz"));
        // Checked before the connection is made, so the handler does not run and the field keeps
        // `start`.
        schalter->setChecked(true);
        auto* titel = new QLabel(
            sprache::tr("Ganzen Absatz bearbeiten ({0} Zeilen)", {int(info.absatzZeilen->size())}) +
                QStringLiteral("<br><small>") +
                sprache::tr("Der Text wird auf die Breite des Absatzes neu umbrochen").toHtmlEscaped() +
                QStringLiteral("</small>"),
            dialog);
        titel->setTextFormat(Qt::RichText);
        zeile->addWidget(titel, 1);
        zeile->addWidget(schalter);
        layout->addLayout(zeile);
        // Switching replaces the field's content with the stored paragraph or line, so typed edits
        // do not carry over. The options row is looked up by name at that moment because it is
        // created only after this connection.
        QObject::connect(schalter, &QAbstractButton::toggled, dialog, [=](bool an) {
            z->absatz = an;
            text->setPlainText(an ? info.absatzText() : info.text);
            textHoehe();
            if (auto* optionen = dialog->findChild<QWidget*>(QStringLiteral("text_absatz_optionen")))
                optionen->setVisible(an);
        });
    }
    layout->addWidget(text);

    // Size and font line.
    auto* groesse = new QLineEdit(sprache::zahlText(1, info.groesse), dialog);
    groesse->setObjectName(QStringLiteral("text_groesse"));
    groesse->setFixedWidth(110);
    groesse->setPlaceholderText(sprache::tr("Größe"));
    groesse->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* groesseZeile = new QHBoxLayout;
    groesseZeile->addWidget(new QLabel(sprache::tr("Größe"), dialog));
    groesseZeile->addWidget(groesse);
    groesseZeile->addWidget(new QLabel(QStringLiteral("pt"), dialog));
    groesseZeile->addSpacing(12);
    auto* schriftZeile = new QLabel(
        sprache::tr("Schrift: {0}{1}", {info.schrift.isEmpty() ? QStringLiteral("unbekannt") : info.schrift,
                                        info.eingebettet ? QStringLiteral(" (eingebettet)") : QString()}),
        dialog);
    QFont klein = schriftZeile->font();
    klein.setPointSizeF(klein.pointSizeF() * 0.85);
    schriftZeile->setFont(klein);
    groesseZeile->addWidget(schriftZeile, 1);
    layout->addLayout(groesseZeile);

    // Font, style and colour.
    auto* formatZeile = new QWidget(dialog);
    auto* fluss = new FlussLayout(formatZeile, 8, 8);
    auto* schrift = new QComboBox(formatZeile);
    schrift->setObjectName(QStringLiteral("text_schrift"));
    // Pairs of key and display name. The key goes into the change, and the empty key stands for
    // keeping the font.
    const QList<std::pair<QString, QString>> schriften{
        {QString(), sprache::tr("Originalschrift")},
        {QStringLiteral("arial"), QStringLiteral("Arial")},
        {QStringLiteral("timesnewroman"), QStringLiteral("Times New Roman")},
        {QStringLiteral("couriernew"), QStringLiteral("Courier New")},
        {QStringLiteral("calibri"), QStringLiteral("Calibri")},
        {QStringLiteral("helvetica"), sprache::tr("Helvetica (Standardschrift)")},
        {QStringLiteral("times"), sprache::tr("Times (Standardschrift)")},
        {QStringLiteral("courier"), sprache::tr("Courier (Standardschrift)")}};
    for (const auto& [schluessel, name] : schriften)
        schrift->addItem(name, schluessel);
    // Reads the item's key instead of its index, so the list can be reordered without touching
    // this handler.
    QObject::connect(schrift, &QComboBox::currentIndexChanged, dialog, [z, schrift](int) {
        const QString s = schrift->currentData().toString();
        z->schrift = s.isEmpty() ? std::nullopt : std::optional<QString>(s);
    });
    fluss->addWidget(schrift);

    QFont f = dialog->font();
    QFont fett = f, kursiv = f, unter = f, durch = f;
    fett.setBold(true);
    kursiv.setItalic(true);
    unter.setUnderline(true);
    durch.setStrikeOut(true);
    // The order is fixed: positions 0 to 3 mean bold, italic, underline and strike-through in
    // schnitteZeigen, in the click handler's switch and in the element keys.
    QList<QToolButton*> schnitte{schnittKnopf(sprache::tr("F"), sprache::tr("Fett"), fett, formatZeile),
                                 schnittKnopf(sprache::tr("K"), sprache::tr("Kursiv"), kursiv, formatZeile),
                                 schnittKnopf(sprache::tr("U"), sprache::tr("Unterstrichen"), unter, formatZeile),
                                 schnittKnopf(sprache::tr("S"), sprache::tr("Durchgestrichen"), durch, formatZeile)};
    auto schnitteZeigen = [=] {
        const QList<bool> an{z->fett.value_or(stil.fett()), z->kursiv.value_or(stil.kursiv()), z->unter, z->durch};
        for (qsizetype i = 0; i < schnitte.size(); ++i) {
            // setChecked would emit toggled; the blocker keeps this redraw silent.
            const QSignalBlocker sperre(schnitte[i]);
            schnitte[i]->setChecked(an[i]);
        }
    };
    for (qsizetype i = 0; i < schnitte.size(); ++i) {
        schnitte[i]->setObjectName(QStringLiteral("text_schnitt_") + QString::number(i));
        fluss->addWidget(schnitte[i]);
        // Flips the value in the state, not the button's own mark, then redraws from the state.
        // With a bold font the first click turns unset into false and the second gives true, which
        // equals the font's style again and is dropped when the change is built.
        QObject::connect(schnitte[i], &QToolButton::clicked, dialog, [=] {
            switch (i) {
            case 0: z->fett = !z->fett.value_or(stil.fett()); break;
            case 1: z->kursiv = !z->kursiv.value_or(stil.kursiv()); break;
            case 2: z->unter = !z->unter; break;
            default: z->durch = !z->durch; break;
            }
            schnitteZeigen();
        });
    }
    schnitteZeigen();

    QList<std::pair<std::optional<quint32>, FarbFeld*>> felder;
    felder.append({std::nullopt, new FarbFeld(std::nullopt, 26, formatZeile)});
    felder.first().second->setToolTip(sprache::tr("Originalfarbe"));
    for (quint32 farbe : textFarben)
        felder.append({farbe, new FarbFeld(farbe, 26, formatZeile)});
    // Two unset optionals compare equal, so the own-colour swatch is checked at the start. Running
    // this after a click also restores the mark of a swatch that unchecked itself because it was
    // clicked twice.
    auto farbenZeigen = [=] {
        for (const auto& [farbe, feld] : felder)
            feld->setChecked(farbe == z->farbe);
    };
    for (const auto& [farbe, feld] : felder) {
        // The own colour gets 0, which cannot collide with textFarben because those values are
        // opaque: black is 4278190080.
        feld->setObjectName(QStringLiteral("text_farbe_") + QString::number(farbe.value_or(0)));
        fluss->addWidget(feld);
        QObject::connect(feld, &QToolButton::clicked, dialog, [=, farbe = farbe] {
            z->farbe = farbe;
            farbenZeigen();
        });
    }
    farbenZeigen();
    layout->addWidget(formatZeile);

    // Paragraph options.
    QLineEdit* abstand = nullptr;
    if (info.absatzZeilen) {
        absatzZeile = new QWidget(dialog);
        absatzZeile->setObjectName(QStringLiteral("text_absatz_optionen"));
        auto* afluss = new FlussLayout(absatzZeile, 16, 8);
        auto* gruppe = new QButtonGroup(absatzZeile);
        // `arten`, `tipps` and `zeichen` are read with the same index and must keep the same
        // length and order.
        const QList<std::pair<TextAusrichtung, QString>> arten{
            {TextAusrichtung::links, QStringLiteral("links")},
            {TextAusrichtung::zentriert, QStringLiteral("zentriert")},
            {TextAusrichtung::rechts, QStringLiteral("rechts")},
            {TextAusrichtung::block, QStringLiteral("block")}};
        const QStringList tipps{sprache::tr("Linksbündig"), sprache::tr("Zentriert"), sprache::tr("Rechtsbündig"),
                                sprache::tr("Blocksatz")};
        const QStringList zeichen{QStringLiteral("⇤"), QStringLiteral("↔"), QStringLiteral("⇥"), QStringLiteral("☰")};
        auto* segmente = new QWidget(absatzZeile);
        auto* sl = new QHBoxLayout(segmente);
        sl->setContentsMargins(0, 0, 0, 0);
        sl->setSpacing(0);
        for (qsizetype i = 0; i < arten.size(); ++i) {
            auto* k = new QToolButton(segmente);
            k->setObjectName(QStringLiteral("text_ausrichtung_") + arten[i].second);
            k->setText(zeichen[i]);
            k->setToolTip(tipps[i]);
            k->setCheckable(true);
            k->setChecked(arten[i].first == z->ausrichtung);
            gruppe->addButton(k);
            sl->addWidget(k);
            QObject::connect(k, &QToolButton::clicked, dialog, [z, a = arten[i].first] { z->ausrichtung = a; });
        }
        // In an exclusive group a click on the checked button leaves it checked, so one alignment
        // stays selected.
        gruppe->setExclusive(true);
        afluss->addWidget(segmente);
        auto* abstandZeile = new QWidget(absatzZeile);
        auto* al = new QHBoxLayout(abstandZeile);
        al->setContentsMargins(0, 0, 0, 0);
        al->addWidget(new QLabel(sprache::tr("Zeilenabstand"), abstandZeile));
        abstand = new QLineEdit(abstandZeile);
        abstand->setObjectName(QStringLiteral("text_zeilenabstand"));
        abstand->setFixedWidth(130);
        abstand->setPlaceholderText(sprache::tr("wie bisher"));
        abstand->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        al->addWidget(abstand);
        al->addWidget(new QLabel(QStringLiteral("×"), abstandZeile));
        afluss->addWidget(abstandZeile);
        auto* silben = new QToolButton(absatzZeile);
        silben->setObjectName(QStringLiteral("text_silbentrennung"));
        silben->setText(QStringLiteral("↵ ") + sprache::tr("Silbentrennung"));
        silben->setToolButtonStyle(Qt::ToolButtonTextOnly);
        silben->setCheckable(true);
        silben->setChecked(z->silben);
        QObject::connect(silben, &QToolButton::toggled, dialog, [z](bool an) { z->silben = an; });
        afluss->addWidget(silben);
        layout->addWidget(absatzZeile);
    }

    dialog_bau::knoepfe(dialog, QStringLiteral("text_ok"), sprache::tr("OK"));
    text->setFocus();

    // QPromise can be moved but not copied, so a shared pointer lets the handler capture it by
    // value. If the dialog is destroyed without finishing, the handler releases the last pointer
    // and the promise's destructor cancels the future.
    auto versprechen = std::make_shared<QPromise<TextAenderungPtr>>();
    versprechen->start();
    // Runs for OK and cancel alike and delivers one result either way, so a waiting caller is
    // always answered when the dialog finishes.
    QObject::connect(dialog, &QDialog::finished, dialog, [=](int ergebnis) {
        TextAenderungPtr aenderung;
        if (ergebnis == QDialog::Accepted) {
            // Paragraph settings count only while the switch is on; choices made before switching
            // it off are ignored below.
            const bool absatz = z->absatz && info.absatzZeilen;
            // An unreadable or out-of-range entry leaves the size unset without a message. With a
            // present size of 11.96, typing "12,0" differs by 0.04 and counts as unchanged, while
            // "12,1" differs by 0.14 and is passed on.
            std::optional<double> neueGroesse = positiveZahl(groesse->text());
            if (neueGroesse && std::abs(*neueGroesse - info.groesse) <= 0.05)
                neueGroesse.reset();
            std::optional<double> zeilenabstand;
            if (absatz && abstand)
                zeilenabstand = positiveZahl(abstand->text());
            // Left alignment is passed as unset. Bold and italic are passed only where they differ
            // from the font's style; an untouched value is unequal to it too, but is itself unset.
            // The old text and the line list both follow the switch, so they describe the same
            // stretch of page.
            aenderung = std::make_shared<const TextAenderung>(TextAenderung{
                .silbentrennung = absatz && z->silben,
                .ausrichtung = absatz && z->ausrichtung != TextAusrichtung::links
                                   ? std::optional<TextAusrichtung>(z->ausrichtung)
                                   : std::nullopt,
                .zeilenabstand = zeilenabstand,
                .schrift = z->schrift,
                .fett = z->fett == stil.fett() ? std::nullopt : z->fett,
                .kursiv = z->kursiv == stil.kursiv() ? std::nullopt : z->kursiv,
                .unterstrichen = z->unter,
                .durchgestrichen = z->durch,
                .absatzZeilen = absatz ? info.absatzZeilen : std::nullopt,
                .rechteck = info.rechteck,
                .alt = absatz ? info.absatzText() : info.text,
                .neu = text->toPlainText(),
                .groesse = neueGroesse,
                .farbe = z->farbe});
        }
        versprechen->addResult(aenderung);
        versprechen->finish();
    });
    // open() shows the dialog and returns at once, so the caller receives a future that is not
    // finished yet.
    dialog->open();
    text->setFocus();
    return versprechen->future();
}

}  // namespace formular_dialoge

namespace schuetzen_dialoge {

// Only collects the input; the replacing is left to whoever receives the answer.
QFuture<std::optional<ErsetzenWahl>> textErsetzenDialog(QWidget* kontext, const QString& suche) {
    QDialog* dialog =
        dialog_bau::neuerDialog(kontext, QStringLiteral("text_ersetzen_dialog"), sprache::tr("Suchen und Ersetzen"), {});
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* suchFeld = new QLineEdit(suche, dialog);
    suchFeld->setObjectName(QStringLiteral("ersetzen_suche"));
    auto* ersatzFeld = new QLineEdit(dialog);
    ersatzFeld->setObjectName(QStringLiteral("ersetzen_ersatz"));
    layout->addWidget(new QLabel(sprache::tr("Suchen nach"), dialog));
    layout->addWidget(suchFeld);
    layout->addWidget(new QLabel(sprache::tr("Ersetzen durch"), dialog));
    layout->addWidget(ersatzFeld);
    auto* grossKlein = new QCheckBox(sprache::tr("Groß-/Kleinschreibung beachten"), dialog);
    grossKlein->setObjectName(QStringLiteral("ersetzen_gross_klein"));
    auto* ganzesWort = new QCheckBox(sprache::tr("Nur ganze Wörter"), dialog);
    ganzesWort->setObjectName(QStringLiteral("ersetzen_ganzes_wort"));
    layout->addWidget(grossKlein);
    layout->addWidget(ganzesWort);
    auto* hinweis = new QLabel(sprache::tr("Ersetzt im vorhandenen Seitentext, möglichst in der Originalschrift. "
                                           "Gescannter Text lässt sich nicht ersetzen."),
                               dialog);
    hinweis->setWordWrap(true);
    QFont klein = hinweis->font();
    klein.setPointSizeF(klein.pointSizeF() * 0.85);
    hinweis->setFont(klein);
    layout->addWidget(hinweis);
    dialog_bau::knoepfe(dialog, QStringLiteral("ersetzen_ok"), sprache::tr("Alle ersetzen"));
    // knoepfe creates the button under this name. Both names must match, since the pointer is used
    // unchecked.
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ersetzen_ok"));
    // textChanged fires only on later changes, so the state for the preset text is set by hand. A
    // search text made of blanks counts as not empty.
    ok->setEnabled(!suche.isEmpty());
    QObject::connect(suchFeld, &QLineEdit::textChanged, ok, [ok](const QString& t) { ok->setEnabled(!t.isEmpty()); });

    auto antwort = dialog_bau::oeffnen<ErsetzenWahl>(dialog, [=] {
        // Initialised by position in the member order of ErsetzenWahl. Swapping the two flags or
        // the two strings would still compile.
        return ErsetzenWahl{ersatzFeld->text(), ganzesWort->isChecked(), grossKlein->isChecked(), suchFeld->text()};
    });
    suchFeld->setFocus();
    return antwort;
}

}  // namespace schuetzen_dialoge
}  // namespace velmor

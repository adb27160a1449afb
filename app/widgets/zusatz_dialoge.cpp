/*
 * Builds three dialogs for page additions, page background and clean-up, and turns the state of
 * their controls into a plain answer value. The additions dialog is a class: its constructor lays
 * out the controls for one of two modes, the sliders write straight into members, and wahl() joins
 * members and controls at the end. The other two are functions whose controls work together
 * through lambdas with shared captures. All three hand dialog_bau::oeffnen a function that reads
 * the answer from the dialog, so the controls must still exist when it is called.
 */
#include "widgets/zusatz_dialoge.h"

#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "theme.h"
#include "widgets/datei_dialoge.h"
#include "widgets/dialog_bau.h"
#include "widgets/fluss_layout.h"
#include "widgets/symbole.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// Clears the pixmap to transparent first, since a new QPixmap holds undefined pixels; the corners
// around the disc stay see-through. The colour is ARGB and its alpha counts.
QIcon farbPunkt(quint32 farbe) {
    QPixmap bild(16, 16);
    bild.fill(Qt::transparent);
    QPainter maler(&bild);
    maler.setRenderHint(QPainter::Antialiasing);
    maler.setPen(Qt::NoPen);
    maler.setBrush(QColor::fromRgba(farbe));
    maler.drawEllipse(0, 0, 16, 16);
    return QIcon(bild);
}

// A whole number of the field with blanks removed; `sonst` when it is none.
int zahlAus(const QLineEdit* feld, int sonst) {
    bool ok = false;
    const int n = feld->text().trimmed().toInt(&ok);
    return ok ? n : sonst;
}

}  // namespace

// ---- Additions dialog ---------------------------------------------------------------

const QList<QPair<quint32, QString>>& ZusatzDialog::_farben() {
    // German keys: each dialog shows them in the language active then, so
    // that a change of language reaches them too.
    static const QList<QPair<quint32, QString>> farben{
        {0xFF000000u, QStringLiteral("Schwarz")}, {0xFF808080u, QStringLiteral("Grau")},
        {0xFFC62828u, QStringLiteral("Rot")},     {0xFF1565C0u, QStringLiteral("Blau")},
        {0xFF12304Au, QStringLiteral("Velmor-Tinte")},
    };
    return farben;
}

// The mode fixes the starting values before any slider exists: 72 pt, 45° and 0.25 opacity for a
// watermark, 10 pt, 0° and full opacity otherwise. Without a watermark there are no sliders for
// angle and opacity, so these two keep their starting values until wahl() reads them.
ZusatzDialog::ZusatzDialog(QWidget* eltern, bool entfernenAnbieten, bool wasserzeichen)
    : QDialog(eltern),
      _wasserzeichen(wasserzeichen),
      _groesse(wasserzeichen ? 72 : 10),
      _winkel(wasserzeichen ? 45 : 0),
      _deckkraft(wasserzeichen ? 0.25 : 1) {
    setObjectName(QStringLiteral("zusatz_dialog"));
    const QString titel = wasserzeichen ? sprache::tr("Wasserzeichen") : sprache::tr("Kopf-/Fußzeile und Seitenzahlen");
    setWindowTitle(titel);
    QVBoxLayout* aussen = dialog_bau::ueberschrift(this, titel);

    auto* rolle = new QScrollArea(this);
    rolle->setWidgetResizable(true);
    rolle->setFrameShape(QFrame::NoFrame);
    auto* inhalt = new QWidget(rolle);
    inhalt->setFixedWidth(460);
    auto* layout = new QVBoxLayout(inhalt);
    layout->setContentsMargins(0, 0, 0, 0);
    rolle->setWidget(inhalt);
    rolle->setMinimumWidth(480);
    rolle->setMinimumHeight(420);
    aussen->addWidget(rolle, 1);

    layout->addWidget(new QLabel(sprache::tr("Text"), inhalt));
    _text = new QLineEdit(wasserzeichen ? sprache::tr("ENTWURF") : sprache::tr("Seite {seite} von {seiten}"), inhalt);
    _text->setObjectName(QStringLiteral("zusatz_text"));
    layout->addWidget(_text);

    auto* chips = new QWidget(inhalt);
    auto* chipsLayout = new FlussLayout(chips);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    // Each pair holds the German key of the label, which is translated, and the token put into the
    // text, which is not. The loop bound 5 must match the number of pairs.
    const std::pair<const char*, const char*> platzhalter[] = {{"Seite", "{seite}"},
                                                               {"Seitenzahl", "{seiten}"},
                                                               {"Datum", "{datum}"},
                                                               {"Dateiname", "{datei}"},
                                                               {"Nummer (Bates)", "{nr}"}};
    for (int i = 0; i < 5; ++i) {
        auto* chip = new QPushButton(sprache::tr(QString::fromUtf8(platzhalter[i].first)), chips);
        chip->setObjectName(QStringLiteral("zusatz_platzhalter_%1").arg(i));
        chip->setAutoDefault(false);
        // A click on the chip leaves the focus in the text field; losing it would drop the
        // selection that _platzhalter is to replace.
        chip->setFocusPolicy(Qt::NoFocus);
        const QString einsetzen = QString::fromLatin1(platzhalter[i].second);
        connect(chip, &QPushButton::clicked, this, [this, einsetzen] { _platzhalter(einsetzen); });
        chipsLayout->addWidget(chip);
    }
    layout->addWidget(chips);

    // _lage stays null for a watermark, so wahl() has to test the mode before it reads the box.
    if (!wasserzeichen) {
        layout->addWidget(new QLabel(sprache::tr("Position"), inhalt));
        _lage = new QComboBox(inhalt);
        _lage->setObjectName(QStringLiteral("zusatz_lage"));
        for (ZusatzLage l : {ZusatzLage::obenLinks, ZusatzLage::obenMitte, ZusatzLage::obenRechts,
                             ZusatzLage::untenLinks, ZusatzLage::untenMitte, ZusatzLage::untenRechts})
            _lage->addItem(sprache::tr(l.bezeichnung()), int(ZusatzLage::Wert(l)));
        // Index 4 is untenMitte: the three top places take 0 to 2 and untenLinks takes 3.
        _lage->setCurrentIndex(4);
        layout->addWidget(_lage);
    }

    layout->addWidget(new QLabel(sprache::tr("Farbe"), inhalt));
    _farbe = new QComboBox(inhalt);
    _farbe->setObjectName(QStringLiteral("zusatz_farbe"));
    // The first entry, black, is the one chosen at the start. The ARGB value travels as item data,
    // so the answer does not depend on the translated name.
    for (const auto& [argb, name] : _farben())
        _farbe->addItem(farbPunkt(argb), sprache::tr(name), QVariant::fromValue(argb));
    layout->addWidget(_farbe);

    const auto punkte = [](double w) { return QString::number(std::lround(w)) + QStringLiteral(" pt"); };
    _regler(layout, QStringLiteral("zusatz_groesse"), sprache::tr("Schriftgröße"), wasserzeichen ? 12 : 6,
            wasserzeichen ? 160 : 36, &_groesse, punkte);
    if (wasserzeichen) {
        _regler(layout, QStringLiteral("zusatz_winkel"), sprache::tr("Winkel"), -90, 90, &_winkel,
                [](double w) { return QString::number(std::lround(w)) + QStringLiteral("°"); });
        _regler(layout, QStringLiteral("zusatz_deckkraft"), sprache::tr("Deckkraft"), 0.05, 1, &_deckkraft,
                [](double w) { return sprache::prozentText(std::lround(w * 100)); });
    }

    // Built in both modes because wahl() reads its two fields either way; _aktualisieren only
    // shows or hides the group.
    _nummern = new QWidget(inhalt);
    auto* nummern = new QHBoxLayout(_nummern);
    nummern->setContentsMargins(0, 0, 0, 0);
    const auto nummernFeld = [this, nummern](const QString& name, const QString& titel, const QString& wert) {
        auto* spalte = new QVBoxLayout;
        spalte->addWidget(new QLabel(titel, _nummern));
        auto* feld = new QLineEdit(wert, _nummern);
        feld->setObjectName(name);
        feld->setInputMethodHints(Qt::ImhDigitsOnly);
        spalte->addWidget(feld);
        nummern->addLayout(spalte, 1);
        return feld;
    };
    _erste = nummernFeld(QStringLiteral("zusatz_erste"), sprache::tr("Erste Nummer"), QStringLiteral("1"));
    _stellen = nummernFeld(QStringLiteral("zusatz_stellen"), sprache::tr("Stellen (z. B. 6 → 000001)"),
                           QStringLiteral("0"));
    layout->addWidget(_nummern);

    _aktuelle = new QCheckBox(sprache::tr("Nur auf der aktuellen Seite"), inhalt);
    _aktuelle->setObjectName(QStringLiteral("zusatz_aktuelle"));
    layout->addWidget(_aktuelle);
    layout->addWidget(dialog_bau::kleinerText(
        sprache::tr("Wird beim Speichern fest in die Seiten geschrieben. Bis dahin lässt es sich mit Rückgängig "
                    "oder hier entfernen."),
        inhalt));
    layout->addStretch(1);

    auto* zeile = new QHBoxLayout;
    if (entfernenAnbieten) {
        auto* entfernen = new QPushButton(sprache::tr("Alle entfernen"), this);
        entfernen->setObjectName(QStringLiteral("zusatz_entfernen"));
        entfernen->setProperty("betonung", QStringLiteral("text"));
        entfernen->setAutoDefault(false);
        // Sets the flag before accept(), so that wahl() already sees it when the answer is read.
        // This way out does not need a text.
        connect(entfernen, &QPushButton::clicked, this, [this] {
            _entfernen = true;
            accept();
        });
        zeile->addWidget(entfernen);
    }
    zeile->addStretch(1);
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), this);
    abbrechen->setObjectName(QStringLiteral("zusatz_abbrechen"));
    abbrechen->setProperty("betonung", QStringLiteral("text"));
    abbrechen->setAutoDefault(false);
    connect(abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    _ok = new QPushButton(sprache::tr("Übernehmen"), this);
    _ok->setObjectName(QStringLiteral("zusatz_ok"));
    _ok->setProperty("betonung", QStringLiteral("gefuellt"));
    _ok->setDefault(true);
    connect(_ok, &QPushButton::clicked, this, [this] {
        if (!_text->text().trimmed().isEmpty())
            accept();
    });
    zeile->addWidget(abbrechen);
    zeile->addWidget(_ok);
    aussen->addLayout(zeile);

    // Every change of the text decides the confirm button and whether the
    // number fields show.
    connect(_text, &QLineEdit::textChanged, this, &ZusatzDialog::_aktualisieren);
    // The starting text was set before the connection, so no signal has reported it and this call
    // sets the first state. It must come after _ok and _nummern are built, as it uses both.
    _aktualisieren();
    _text->setFocus();
}

// QSlider counts in whole numbers, so it works in hundredths: opacity 0.05 to 1 becomes 5 to 100,
// and the start 0.25 becomes 25. `wert` must live as long as the slider, here as a member of the
// dialog, and `layout` must already sit on a widget, which becomes the parent of the new controls.
QSlider* ZusatzDialog::_regler(QVBoxLayout* layout, const QString& name, const QString& titel, double von,
                               double bis, double* wert, std::function<QString(double)> text) {
    auto* zeile = new QHBoxLayout;
    auto* beschriftung = new QLabel(titel, layout->parentWidget());
    beschriftung->setFixedWidth(100);
    auto* regler = new QSlider(Qt::Horizontal, layout->parentWidget());
    regler->setObjectName(name);
    regler->setRange(int(std::lround(von * 100)), int(std::lround(bis * 100)));
    regler->setValue(int(std::lround(std::clamp(*wert, von, bis) * 100)));
    auto* anzeige = new QLabel(text(*wert), layout->parentWidget());
    anzeige->setFixedWidth(56);
    anzeige->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Connected after setValue, so the starting position does not write back into `wert`. Position
    // 37 stores 0.37, and the label is redrawn from the stored value.
    connect(regler, &QSlider::valueChanged, this, [wert, anzeige, text](int v) {
        *wert = v / 100.0;
        anzeige->setText(text(*wert));
    });
    zeile->addWidget(beschriftung);
    zeile->addWidget(regler, 1);
    zeile->addWidget(anzeige);
    layout->addLayout(zeile);
    return regler;
}

// The number fields matter for {nr} alone, and the match is case-sensitive, so {NR} does not show
// them. Hiding keeps what was typed, and wahl() still returns it.
void ZusatzDialog::_aktualisieren() {
    _ok->setEnabled(!_text->text().trimmed().isEmpty());
    _nummern->setVisible(!_wasserzeichen && _text->text().contains(QStringLiteral("{nr}")));
}

void ZusatzDialog::_platzhalter(const QString& platzhalter) {
    // QLineEdit::insert replaces the selection, else writes at the caret,
    // and leaves the caret behind what it wrote.
    _text->insert(platzhalter);
    _text->setFocus();
}

ZusatzWahl ZusatzDialog::wahl() const {
    if (_entfernen)
        return {.entfernen = true};
    // The alpha byte is put in anew: the mask below strips the colour's own, then a watermark gets
    // the slider's opacity and other additions 255. Black at 0.25 gives 63.75, rounded to 64 or
    // 0x40, hence 0x40000000.
    const int deckkraft = std::clamp(int(std::lround(_deckkraft * 255)), 0, 255);
    const quint32 farbe = _farbe->currentData().toUInt() & 0xFFFFFFu;
    SeitenZusatz z;
    z.text = _text->text();
    z.lage = _wasserzeichen ? ZusatzLage(ZusatzLage::mitte) : ZusatzLage(ZusatzLage::Wert(_lage->currentData().toInt()));
    z.groesse = double(std::lround(_groesse));
    z.winkel = double(std::lround(_winkel));
    z.farbe = farbe | (quint32(_wasserzeichen ? deckkraft : 255) << 24);
    z.rand = 28;
    z.startnummer = zahlAus(_erste, 1);
    // Holds the digits between 0 and 12: 15 becomes 12, -2 becomes 0, and an empty field gives 0.
    z.stellen = std::clamp(zahlAus(_stellen, 0), 0, 12);
    return {.entfernen = false, .nurAktuelle = _aktuelle->isChecked(), .zusatz = z};
}

QFuture<std::optional<ZusatzWahl>> dokument_dialoge::zusatzDialog(QWidget* kontext, bool entfernenAnbieten,
                                                                 bool wasserzeichen) {
    // The parent is the whole window of `kontext`, or none when that is null. The dialog deletes
    // itself on closing, so the pointer captured for reading the answer is good only until then.
    auto* dialog = new ZusatzDialog(kontext ? kontext->window() : nullptr, entfernenAnbieten, wasserzeichen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog_bau::oeffnen<ZusatzWahl>(dialog, [dialog] { return dialog->wahl(); });
}

// ---- Background dialog --------------------------------------------------------------

QFuture<std::optional<HintergrundWahl>> schuetzen_dialoge::hintergrundDialog(QWidget* kontext, bool markiert) {
    // Static, so the lambdas below can use it without capturing it. The first entry equals the
    // starting colour in Zustand, which is why a swatch is marked when the dialog opens; change
    // both together. The loop that makes the swatches counts on six entries.
    static const quint32 farben[] = {0xFFFFF8E1u, 0xFFF5F5F5u, 0xFFE3F2FDu, 0xFFE8F5E9u, 0xFFFCE4ECu, 0xFFFFFFFFu};
    QDialog* dialog = dialog_bau::neuerDialog(
        kontext, QStringLiteral("hintergrund_dialog"), sprache::tr("Hintergrund"),
        sprache::tr("Farbe hinter dem Seiteninhalt, z. B. für Entwürfe oder zum Unterscheiden von Planständen."), 400);
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());

    struct Zustand {
        quint32 farbe = 0xFFFFF8E1u;
        std::optional<QByteArray> bild;
        bool entfernen = false;
    };
    // Held by shared_ptr because the lambdas outlive this function; each keeps a copy of the
    // pointer, and so all work on one state.
    auto zustand = std::make_shared<Zustand>();

    auto* reihe = new QWidget(dialog);
    auto* reiheLayout = new FlussLayout(reihe);
    reiheLayout->setContentsMargins(0, 0, 0, 0);
    QList<QPushButton*> felder;
    for (int i = 0; i < 6; ++i) {
        auto* feld = new QPushButton(reihe);
        feld->setObjectName(QStringLiteral("hintergrund_farbe_%1").arg(i));
        feld->setFixedSize(36, 36);
        feld->setAutoDefault(false);
        feld->setCursor(Qt::PointingHandCursor);
        reiheLayout->addWidget(feld);
        felder.append(feld);
    }
    layout->addWidget(reihe);

    auto* bildKnopf = new QPushButton(dialog);
    bildKnopf->setObjectName(QStringLiteral("hintergrund_bild"));
    bildKnopf->setAutoDefault(false);
    layout->addWidget(bildKnopf);

    layout->addWidget(new QLabel(sprache::tr("Seiten"), dialog));
    auto* seiten = new QComboBox(dialog);
    seiten->setObjectName(QStringLiteral("hintergrund_seiten"));
    seiten->addItem(sprache::tr("Alle Seiten"), QStringLiteral("alle"));
    seiten->addItem(sprache::tr("Aktuelle Seite"), QStringLiteral("aktuell"));
    // The marked pages are the third entry, index 2, and become the preselection when offered;
    // otherwise the box starts on all pages.
    if (markiert) {
        seiten->addItem(sprache::tr("Markierte Seiten"), QStringLiteral("markiert"));
        seiten->setCurrentIndex(2);
    }
    layout->addWidget(seiten);

    // Redraws the swatches and the picture button from `zustand`, so a change there has to be
    // followed by a call. A chosen picture takes the mark from all swatches although `farbe` keeps
    // its value. The radius 18 is half the side of 36 and makes the swatch round.
    const auto zeigen = [zustand, felder, bildKnopf] {
        const QColor primaer = theme::aktuell().primaer;
        for (int i = 0; i < felder.size(); ++i) {
            const bool gewaehlt = !zustand->bild && farben[i] == zustand->farbe;
            felder[i]->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 18px; "
                                                    "border: %2px solid %3; }")
                                         .arg(QColor::fromRgba(farben[i]).name(), gewaehlt ? "3" : "1",
                                              gewaehlt ? primaer.name() : QStringLiteral("rgba(0,0,0,66)")));
        }
        if (zustand->bild) {
            bildKnopf->setIcon(QIcon());
            bildKnopf->setText(QStringLiteral("✓ ") + sprache::tr("Bild gewählt, wird eingepasst"));
        } else {
            bildKnopf->setIcon(symbole::icon(Symbol::bilder, bildKnopf->palette().color(QPalette::ButtonText)));
            bildKnopf->setText(sprache::tr("Bild wählen (z. B. Briefbogen) …"));
        }
    };
    for (int i = 0; i < felder.size(); ++i)
        QObject::connect(felder[i], &QPushButton::clicked, dialog, [zustand, zeigen, i] {
            zustand->farbe = farben[i];
            // A picture outranks a colour in the answer, so it has to go, or the click would have
            // no effect.
            zustand->bild.reset();
            zeigen();
        });
    QObject::connect(bildKnopf, &QPushButton::clicked, dialog, [dialog, zustand, zeigen] {
        QPointer<QDialog> lebt(dialog);
        // The picker answers later, so a watcher waits for it. The dialog is its parent and the
        // context of the connection, so the watcher goes with the dialog and the lambda does not
        // run afterwards.
        auto* waechter = new QFutureWatcher<std::optional<QByteArray>>(dialog);
        QObject::connect(waechter, &QFutureWatcherBase::finished, dialog, [waechter, zustand, zeigen, lebt] {
            waechter->deleteLater();
            // A cancelled or empty future must be left before result(), which needs a result to
            // return. An empty optional further down keeps the earlier choice.
            if (!lebt || waechter->future().isCanceled() || waechter->future().resultCount() == 0)
                return;
            if (const std::optional<QByteArray> bytes = waechter->future().result()) {
                zustand->bild = *bytes;
                zeigen();
            }
        });
        // Set last, so that `finished` cannot fire before it is connected.
        waechter->setFuture(datei_dialoge::bildDateiWaehlen());
    });
    zeigen();

    auto* zeile = new QHBoxLayout;
    zeile->addStretch(1);
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
    abbrechen->setObjectName(QStringLiteral("hintergrund_abbrechen"));
    abbrechen->setAutoDefault(false);
    auto* entfernen = new QPushButton(sprache::tr("Entfernen"), dialog);
    entfernen->setObjectName(QStringLiteral("hintergrund_entfernen"));
    entfernen->setAutoDefault(false);
    auto* ok = new QPushButton(sprache::tr("Übernehmen"), dialog);
    ok->setObjectName(QStringLiteral("hintergrund_ok"));
    ok->setProperty("betonung", QStringLiteral("gefuellt"));
    ok->setDefault(true);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(entfernen, &QPushButton::clicked, dialog, [dialog, zustand] {
        zustand->entfernen = true;
        dialog->accept();
    });
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    zeile->addWidget(abbrechen);
    zeile->addWidget(entfernen);
    zeile->addWidget(ok);
    layout->addSpacing(8);
    layout->addLayout(zeile);

    // Tests in order of rank: removal, picture, colour. `farbe` has a value at all times, so
    // without the first two tests a colour would be returned whatever was chosen. The page choice
    // goes along in each case, removal included.
    return dialog_bau::oeffnen<HintergrundWahl>(dialog, [zustand, seiten] {
        const QString wahl = seiten->currentData().toString();
        if (zustand->entfernen)
            return HintergrundWahl{std::nullopt, std::nullopt, wahl};
        if (zustand->bild)
            return HintergrundWahl{zustand->bild, std::nullopt, wahl};
        return HintergrundWahl{std::nullopt, zustand->farbe, wahl};
    });
}

// ---- Clean-up dialog ----------------------------------------------------------------

QFuture<std::optional<BereinigenWahl>> schuetzen_dialoge::bereinigenDialog(QWidget* kontext, int anhaenge,
                                                                           int kommentare, int lesezeichen,
                                                                           int metadaten, int skripte) {
    QDialog* dialog = dialog_bau::neuerDialog(
        kontext, QStringLiteral("bereinigen_dialog"), sprache::tr("Dokument bereinigen"),
        sprache::tr("Entfernt versteckte und persönliche Daten, bevor Sie das PDF weitergeben. Unterschriften und "
                    "Bilder bleiben."));
    dialog->setWindowIcon(symbole::icon(Symbol::loeschen, dialog->palette().color(QPalette::WindowText)));
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    struct Zeile {
        const char* schluessel;
        const char* titel;
        int anzahl;
        bool vorab;
    };
    // The order matters: the answer at the end reads the boxes by index, from 0 for metadaten to 4
    // for lesezeichen. `vorab` ticks the first three parts when present, while comments and
    // bookmarks are left for the user to tick.
    const Zeile zeilen[] = {
        {"metadaten", "Dokumenteigenschaften (Titel, Autor, Programm)", metadaten, metadaten > 0},
        {"anhaenge", "Dateianhänge", anhaenge, anhaenge > 0},
        {"skripte", "JavaScript des Dokuments", skripte, skripte > 0},
        {"kommentare", "Kommentare und Markierungen (auch fremde)", kommentare, false},
        {"lesezeichen", "Lesezeichen", lesezeichen, false},
    };
    QList<QCheckBox*> kaesten;
    for (const Zeile& z : zeilen) {
        auto* kasten = new QCheckBox(sprache::tr(QString::fromUtf8(z.titel)), dialog);
        kasten->setObjectName(QStringLiteral("bereinigen_") + QString::fromLatin1(z.schluessel));
        // With metadaten 2 and anhaenge 0, the first box is ticked and usable, the second empty
        // and disabled, so a part with nothing in it cannot be chosen.
        kasten->setChecked(z.vorab);
        kasten->setEnabled(z.anzahl > 0);
        layout->addWidget(kasten);
        auto* unter = dialog_bau::kleinerText(
            z.anzahl > 0 ? sprache::trn("{0} vorhanden|{0} vorhanden", z.anzahl, {z.anzahl}) : sprache::tr("nicht vorhanden"), dialog);
        unter->setContentsMargins(24, 0, 0, 4);
        unter->setEnabled(z.anzahl > 0);
        layout->addWidget(unter);
        kaesten.append(kasten);
    }
    dialog_bau::knoepfe(dialog, QStringLiteral("bereinigen_ok"), sprache::tr("Entfernen"));
    // Fetched by the object name passed to knoepfe just above; the two strings must stay equal, as
    // `pruefen` needs the button.
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("bereinigen_ok"));
    const auto pruefen = [kaesten, ok] {
        ok->setEnabled(std::any_of(kaesten.begin(), kaesten.end(), [](QCheckBox* k) { return k->isChecked(); }));
    };
    for (QCheckBox* k : kaesten)
        QObject::connect(k, &QCheckBox::toggled, dialog, pruefen);
    // The boxes were set before `toggled` was connected, so the first state is worked out here.
    // With 5 comments and nothing else, no box is ticked and the button starts disabled.
    pruefen();
    // The fields stand in the order of BereinigenWahl, as designated initialisers must, while the
    // indexes follow `zeilen`; the two orders differ.
    return dialog_bau::oeffnen<BereinigenWahl>(dialog, [kaesten] {
        return BereinigenWahl{.anhaenge = kaesten[1]->isChecked(),
                              .kommentare = kaesten[3]->isChecked(),
                              .lesezeichen = kaesten[4]->isChecked(),
                              .metadaten = kaesten[0]->isChecked(),
                              .skripte = kaesten[2]->isChecked()};
    });
}

}  // namespace velmor

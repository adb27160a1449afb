// The editor's frame: the app bar with undo, redo, the mode switch and
// saving, the busy bar, and the page organiser with its grid of page tiles
// and its action bar.
#include "screens/pdf_editor.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_auswahl.h"
#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "theme.h"
#include "widgets/datei_dialoge.h"
#include "widgets/seiten_bereich_dialog.h"
#include "widgets/seiten_raster.h"
#include "widgets/symbole.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

QToolButton* leistenKnopf(QWidget* eltern, const char* schluessel) {
    auto* k = new QToolButton(eltern);
    k->setObjectName(QString::fromLatin1(schluessel));
    k->setAutoRaise(true);
    k->setIconSize(QSize(22, 22));
    k->setMinimumSize(40, 40);
    k->setFocusPolicy(Qt::TabFocus);
    return k;
}

}  // namespace

// ---- building ---------------------------------------------------------------------

void PdfEditor::_rahmenBauen() {
    auto* wurzel = new QVBoxLayout(this);
    wurzel->setContentsMargins(0, 0, 0, 0);
    wurzel->setSpacing(0);

    _appLeiste = new QWidget(this);
    _appLeiste->setObjectName(QStringLiteral("app_leiste"));
    _appLeiste->setProperty("rolle", QStringLiteral("titelleiste"));
    _appLeiste->setAttribute(Qt::WA_StyledBackground);
    _appLeiste->setFixedHeight(appLeistenHoehe);
    auto* zeile = new QHBoxLayout(_appLeiste);
    zeile->setContentsMargins(16, 0, 8, 0);
    zeile->setSpacing(2);
    _titel = new QLabel(_appLeiste);
    _titel->setObjectName(QStringLiteral("editor_titel"));
    _titel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont f = _titel->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    f.setWeight(QFont::DemiBold);
    _titel->setFont(f);
    zeile->addWidget(_titel, 1);

    _leisteKnopf = leistenKnopf(_appLeiste, "seitenleiste");
    _leisteKnopf->setCheckable(true);
    connect(_leisteKnopf, &QToolButton::clicked, this, [this] { kontext()._seitenleisteUmschalten(); });
    _rueckgaengigKnopf = leistenKnopf(_appLeiste, "rueckgaengig");
    connect(_rueckgaengigKnopf, &QToolButton::clicked, this, [this] { _rueckgaengig(); });
    _wiederholenKnopf = leistenKnopf(_appLeiste, "wiederholen");
    connect(_wiederholenKnopf, &QToolButton::clicked, this, [this] { _wiederholen(); });
    _modusKnopf = leistenKnopf(_appLeiste, "modus_wechseln");
    _modusKnopf->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _modusKnopf->setIconSize(QSize(20, 20));
    connect(_modusKnopf, &QToolButton::clicked, this, [this] {
        if (_modus == EditorModus::lesen)
            _modusSetzen(EditorModus::seiten);
        else
            kontext()._zurLeseansicht();
    });
    _speichernKnopf = leistenKnopf(_appLeiste, "speichern");
    connect(_speichernKnopf, &QToolButton::clicked, this, [this] { kontext()._speichern(); });
    // The place for the buttons of the commands that follow (text
    // recognition, search, the main menu).
    _appLeisteEnde = new QWidget(_appLeiste);
    _appLeisteEnde->setObjectName(QStringLiteral("app_leiste_ende"));
    auto* ende = new QHBoxLayout(_appLeisteEnde);
    ende->setContentsMargins(0, 0, 0, 0);
    ende->setSpacing(2);
    zeile->addWidget(_leisteKnopf);
    zeile->addWidget(_rueckgaengigKnopf);
    zeile->addWidget(_wiederholenKnopf);
    zeile->addSpacing(6);
    zeile->addWidget(_modusKnopf);
    zeile->addSpacing(6);
    zeile->addWidget(_speichernKnopf);
    zeile->addWidget(_appLeisteEnde);
    _menueKnopf = leistenKnopf(_appLeiste, "menue");
    connect(_menueKnopf, &QToolButton::clicked, this, [this] { kontext()._hauptmenueOeffnen(); });
    zeile->addWidget(_menueKnopf);
    wurzel->addWidget(_appLeiste);

    // The two screens are built inside the stack that holds them.
    _koerper = new QStackedWidget(this);
    _koerper->setObjectName(QStringLiteral("editor_koerper"));
    _lesen = kontext()._leseansichtBauen();
    _organisator = _seitenBauen();
    _koerper->addWidget(_lesen);
    _koerper->addWidget(_organisator);
    wurzel->addWidget(_koerper, 1);

    // Lies over the body under the app bar, so that nothing moves when it
    // comes and goes.
    _fortschritt = new QProgressBar(this);
    _fortschritt->setObjectName(QStringLiteral("beschaeftigt"));
    _fortschritt->setRange(0, 0);
    _fortschritt->setTextVisible(false);
    _fortschritt->setFixedHeight(fortschrittHoehe);
    _fortschritt->hide();

    _texteSetzen();
    _symboleSetzen();
}

QWidget* PdfEditor::_seitenBauen() {
    auto* seite = new QWidget(_koerper);
    seite->setObjectName(QStringLiteral("seiten_organisator"));
    auto* spalte = new QVBoxLayout(seite);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    _raster = new SeitenRaster(QStringLiteral("seite_"), seite);
    _raster->setObjectName(QStringLiteral("seiten_raster"));
    connect(_raster, &SeitenRaster::angetippt, this, [this](int i) { _markierungUmschalten(i); });
    connect(_raster, &SeitenRaster::verschoben, this, [this](int von, int nach) { kontext()._seiteVerschieben(von, nach); });
    spalte->addWidget(_raster, 1);

    auto* leiste = new QWidget(seite);
    leiste->setObjectName(QStringLiteral("seiten_leiste"));
    leiste->setProperty("rolle", QStringLiteral("statusleiste"));
    leiste->setAttribute(Qt::WA_StyledBackground);
    leiste->setMinimumHeight(56);
    auto* zeile = new QHBoxLayout(leiste);
    zeile->setContentsMargins(16, 4, 8, 4);
    zeile->setSpacing(4);
    _seitenStatus = new QLabel(leiste);
    _seitenStatus->setObjectName(QStringLiteral("seiten_status"));
    _seitenStatus->setWordWrap(true);
    _seitenStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _seitenStatus->setMaximumHeight(2 * _seitenStatus->fontMetrics().lineSpacing() + 4);
    zeile->addWidget(_seitenStatus, 1);
    _alleKnopf = leistenKnopf(leiste, "alle_markieren");
    connect(_alleKnopf, &QToolButton::clicked, this, [this] { _alleMarkierenUmschalten(); });
    _linksKnopf = leistenKnopf(leiste, "links_drehen");
    connect(_linksKnopf, &QToolButton::clicked, this, [this] { kontext()._markierteDrehen(false); });
    _rechtsKnopf = leistenKnopf(leiste, "rechts_drehen");
    connect(_rechtsKnopf, &QToolButton::clicked, this, [this] { kontext()._markierteDrehen(true); });
    _extrahierenKnopf = leistenKnopf(leiste, "extrahieren");
    connect(_extrahierenKnopf, &QToolButton::clicked, this, [this] { kontext()._extrahieren(); });
    _loeschenKnopf = leistenKnopf(leiste, "loeschen");
    connect(_loeschenKnopf, &QToolButton::clicked, this, [this] { kontext()._loeschen(); });
    _mehrKnopf = leistenKnopf(leiste, "seiten_mehr");
    _mehrKnopf->setPopupMode(QToolButton::InstantPopup);
    _mehrKnopf->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    _mehrMenue = new QMenu(_mehrKnopf);
    _mehrMenue->setObjectName(QStringLiteral("seiten_mehr_menue"));
    _mehrKnopf->setMenu(_mehrMenue);
    // Built when it opens, so that its entries follow marks and level.
    connect(_mehrMenue, &QMenu::aboutToShow, this, [this] { _seitenMenueBauen(); });
    _seitenMenueBauen();
    for (QToolButton* k : {_alleKnopf, _linksKnopf, _rechtsKnopf, _extrahierenKnopf, _loeschenKnopf, _mehrKnopf})
        zeile->addWidget(k);
    spalte->addWidget(leiste);
    return seite;
}

void PdfEditor::_seitenMenueBauen() {
    struct Eintrag {
        const char* text;
        const char* schluessel;
        const char* wert;
        bool aktiv;
    };
    const int stufe = static_cast<int>(std::clamp<qint64>(Einstellungen::instanz().vorschauStufe, 0, 4));
    const bool markiert = !_seitenAuswahl.isEmpty();
    const bool mehrere = _b().seitenzahl() > 1;
    const Eintrag eintraege[] = {
        {"Seiten auswählen …", "seiten_auswaehlen", "auswaehlen", true},
        {"Auswahl umkehren", "seiten_auswahl_umkehren", "umkehren_auswahl", true},
        {"Als neues Dokument öffnen", "seiten_neues_dokument", "neues_dokument", markiert},
        {"Seiten löschen …", "seiten_bereich_loeschen", "bereich_loeschen", true},
        {"Seiten drehen …", "seiten_bereich_drehen", "bereich_drehen", true},
        {"Vorschau vergrößern", "seiten_groesser", "groesser", stufe < 4},
        {"Vorschau verkleinern", "seiten_kleiner", "kleiner", stufe > 0},
        {nullptr, nullptr, nullptr, false},
        {"Duplizieren", "duplizieren", "duplizieren", markiert},
        {_seitenAuswahl.size() < 2 ? "Reihenfolge umkehren" : "Reihenfolge der markierten umkehren", "umkehren",
         "umkehren", mehrere},
        {"Zwei markierte Seiten tauschen", "tauschen", "tauschen", _seitenAuswahl.size() == 2},
        {"Seiten aufteilen …", "seiten_aufteilen", "aufteilen", markiert},
        {"Seiten zuschneiden …", "seiten_zuschneiden", "zuschneiden", true},
        {"Seitengröße ändern …", "seiten_groesse", "groesse", true},
        {"Seitenbeschriftung …", "seiten_beschriftung", "beschriftung", true},
        {"Doppelte Seiten finden", "doppelte", "doppelte", mehrere},
        {"Leere Seite einfügen", "leere_seite", "leer", true},
    };
    _mehrMenue->clear();
    for (const Eintrag& e : eintraege) {
        if (!e.text) {
            _mehrMenue->addSeparator();
            continue;
        }
        QAction* a = _mehrMenue->addAction(sprache::tr(e.text));
        a->setObjectName(QString::fromLatin1(e.schluessel));
        a->setEnabled(e.aktiv);
        a->setData(QString::fromLatin1(e.wert));
        connect(a, &QAction::triggered, this, [this, wert = QString::fromLatin1(e.wert)] { _seitenBefehl(wert); });
    }
}

void PdfEditor::_seitenBefehl(const QString& wert) {
    if (wert == u"umkehren_auswahl") {
        const QList<int> neu = seiten_auswahl::auswahlUmkehren(QSet<int>(_seitenAuswahl.cbegin(), _seitenAuswahl.cend()),
                                                               _b().seitenzahl());
        _zustand([&] { _seitenAuswahl = neu; });
    } else if (wert == u"auswaehlen") {
        kontext()._seitenBereich(BereichsAktion::auswaehlen);
    } else if (wert == u"bereich_loeschen") {
        kontext()._seitenBereich(BereichsAktion::loeschen);
    } else if (wert == u"bereich_drehen") {
        kontext()._seitenBereich(BereichsAktion::drehen);
    } else if (wert == u"aufteilen") {
        kontext()._aufteilen();
    } else if (wert == u"zuschneiden") {
        kontext()._zuschneiden();
    } else if (wert == u"groesse") {
        kontext()._groesseAendern();
    } else if (wert == u"groesser") {
        kontext()._vorschauAendern(1);
    } else if (wert == u"kleiner") {
        kontext()._vorschauAendern(-1);
    } else {
        // The page commands behind the other entries are not part of the
        // system yet: the user learns so instead of seeing nothing happen.
        for (QAction* a : _mehrMenue->actions())
            if (a->data().toString() == wert)
                _angeboten(false, a->text());
    }
}

void PdfEditor::_texteSetzen() {
    _leisteKnopf->setToolTip(sprache::tr("Seitenleiste"));
    _rueckgaengigKnopf->setToolTip(sprache::tr("Rückgängig (Strg+Z)"));
    _wiederholenKnopf->setToolTip(sprache::tr("Wiederholen (Strg+Y)"));
    _linksKnopf->setToolTip(sprache::tr("Links drehen"));
    _rechtsKnopf->setToolTip(sprache::tr("Rechts drehen"));
    _extrahierenKnopf->setToolTip(sprache::tr("Als neues PDF extrahieren"));
    _loeschenKnopf->setToolTip(sprache::tr("Löschen"));
    _mehrKnopf->setToolTip(sprache::tr("Weitere Seitenbefehle"));
}

void PdfEditor::_symboleSetzen() {
    const QColor f = theme::aktuell().text;
    _leisteKnopf->setIcon(symbole::icon(Symbol::seitenleiste, f));
    _rueckgaengigKnopf->setIcon(symbole::icon(Symbol::rueckgaengig, f));
    _wiederholenKnopf->setIcon(symbole::icon(Symbol::wiederholen, f));
    _speichernKnopf->setIcon(symbole::icon(Symbol::speichern, f));
    _menueKnopf->setIcon(symbole::icon(Symbol::menue, f));
    _linksKnopf->setIcon(symbole::icon(Symbol::linksDrehen, f));
    _rechtsKnopf->setIcon(symbole::icon(Symbol::rechtsDrehen, f));
    _extrahierenKnopf->setIcon(symbole::icon(Symbol::extrahieren, f));
    _loeschenKnopf->setIcon(symbole::icon(Symbol::loeschen, f));
    _mehrKnopf->setIcon(symbole::icon(Symbol::menue, f));
    QPalette p = _fortschritt->palette();
    p.setColor(QPalette::Highlight, theme::aktuell().sekundaer);
    _fortschritt->setPalette(p);
}

void PdfEditor::resizeEvent(QResizeEvent* ereignis) {
    QWidget::resizeEvent(ereignis);
    _fortschritt->setGeometry(0, appLeistenHoehe, width(), fortschrittHoehe);
    _rahmenAktualisieren();
    if (kontext().werkzeugleisteGebaut())
        kontext()._werkzeugleisteAktualisieren();
}

// ---- rebuilding ---------------------------------------------------------------------

void PdfEditor::_rahmenAktualisieren() {
    const bool lesen = _modus == EditorModus::lesen;
    const bool frei = !beschaeftigt();
    const QString titel = _b().name() + (_b().ungespeichert() ? QStringLiteral(" *") : QString());
    _titel->setText(_titel->fontMetrics().elidedText(titel, Qt::ElideRight, std::max(0, _titel->width())));
    _titel->setToolTip(_b().pfad().value_or(_b().name()));
    _titel->setProperty("volltitel", titel);

    _leisteKnopf->setVisible(lesen);
    _leisteKnopf->setChecked(kontext().seitenleisteGezeigt());
    _rueckgaengigKnopf->setEnabled(_b().kannRueckgaengig());
    _wiederholenKnopf->setEnabled(_b().kannWiederholen());
    const QColor f = theme::aktuell().text;
    _modusKnopf->setText(lesen ? sprache::tr("Seiten bearbeiten") : sprache::tr("Leseansicht"));
    _modusKnopf->setToolTip(_modusKnopf->text());
    _modusKnopf->setIcon(symbole::icon(lesen ? Symbol::seitenRaster : Symbol::lesen, f));
    _modusKnopf->setEnabled(frei);
    _speichernKnopf->setToolTip(_b().pfad() ? sprache::tr("Speichern (Strg+S)") : sprache::tr("Speichern unter"));
    _speichernKnopf->setEnabled(frei);
    _menueKnopf->setToolTip(sprache::tr("Menü"));
    _menueKnopf->setEnabled(frei);
    kontext()._hauptmenue(!lesen);

    _fortschritt->setVisible(!frei);
    if (!frei)
        _fortschritt->raise();
    _koerper->setCurrentWidget(lesen ? _lesen : _organisator);
}

void PdfEditor::_seitenAktualisieren() {
    const PdfBearbeitung& b = _b();
    const int anzahl = b.seitenzahl();
    const QSet<int> markiert(_seitenAuswahl.cbegin(), _seitenAuswahl.cend());
    QList<KachelDaten> kacheln;
    kacheln.reserve(anzahl);
    for (int i = 0; i < anzahl; ++i) {
        const SeitenEintragPtr& e = b.eintraege()[i];
        kacheln << KachelDaten{e->seite, e->anmerkungen, seiten_auswahl::seitenNummerText(i, b.beschriftungVon(i)),
                               markiert.contains(i)};
    }
    _raster->setzeKacheln(std::move(kacheln));
    _raster->setzeKachelBreite(kachelBreite(static_cast<int>(Einstellungen::instanz().vorschauStufe)));

    _seitenStatus->setText(_seitenAuswahl.isEmpty()
                               ? sprache::tr("Antippen markiert, lange drücken verschiebt")
                               : sprache::tr("{0} markiert", {static_cast<int>(_seitenAuswahl.size())}));
    const bool alle = anzahl > 0 && _seitenAuswahl.size() == anzahl;
    _alleKnopf->setToolTip(alle ? sprache::tr("Auswahl aufheben") : sprache::tr("Alle markieren"));
    _alleKnopf->setIcon(symbole::icon(alle ? Symbol::keineMarkieren : Symbol::alleMarkieren, theme::aktuell().text));
    const bool aktiv = !_seitenAuswahl.isEmpty() && !beschaeftigt();
    for (QToolButton* k : {_linksKnopf, _rechtsKnopf, _extrahierenKnopf, _loeschenKnopf})
        k->setEnabled(aktiv);
    _mehrKnopf->setEnabled(!beschaeftigt());
}

// ---- actions --------------------------------------------------------------------------

void PdfEditor::_modusSetzen(EditorModus modus) {
    if (modus == _modus)
        return;
    if (modus == EditorModus::lesen) {
        kontext()._zurLeseansicht();
        return;
    }
    _zustand([&] { _modus = modus; });
}

void PdfEditor::_markierungUmschalten(int index) {
    if (index < 0 || index >= _b().seitenzahl())
        return;
    _zustand([&] {
        if (!_seitenAuswahl.removeOne(index))
            _seitenAuswahl << index;
    });
}

void PdfEditor::_alleMarkierenUmschalten() {
    const int anzahl = _b().seitenzahl();
    _zustand([&] {
        if (anzahl > 0 && _seitenAuswahl.size() == anzahl) {
            _seitenAuswahl.clear();
        } else {
            _seitenAuswahl.clear();
            for (int i = 0; i < anzahl; ++i)
                _seitenAuswahl << i;
        }
    });
}

void PdfEditor::_rueckgaengig() {
    if (_b().kannRueckgaengig())
        _aendern([this] { _b().rueckgaengig(); });
}

void PdfEditor::_wiederholen() {
    if (_b().kannWiederholen())
        _aendern([this] { _b().wiederholen(); });
}

}  // namespace velmor

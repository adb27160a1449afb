// The editor's frame: the app bar with undo, redo, the mode switch and
// saving, the busy bar, and the stack that shows the reading view or the
// page organiser.
#include "screens/pdf_editor.h"
#include "screens/pdf_editor_familien.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "theme.h"
#include "widgets/datei_dialoge.h"
#include "widgets/leisten_knopf.h"
#include "widgets/symbole.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmor {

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
    _lesen = kontext()._leseansichtBauen(_koerper);
    _koerper->addWidget(_lesen);
    _koerper->addWidget(_familien->seiten._seitenBauen(_koerper));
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

void PdfEditor::_texteSetzen() {
    _leisteKnopf->setToolTip(sprache::tr("Seitenleiste"));
    _rueckgaengigKnopf->setToolTip(sprache::tr("Rückgängig (Strg+Z)"));
    _wiederholenKnopf->setToolTip(sprache::tr("Wiederholen (Strg+Y)"));
    _familien->seiten._texteSetzen();
}

void PdfEditor::_symboleSetzen() {
    const QColor f = theme::aktuell().text;
    _leisteKnopf->setIcon(symbole::icon(Symbol::seitenleiste, f));
    _rueckgaengigKnopf->setIcon(symbole::icon(Symbol::rueckgaengig, f));
    _wiederholenKnopf->setIcon(symbole::icon(Symbol::wiederholen, f));
    _speichernKnopf->setIcon(symbole::icon(Symbol::speichern, f));
    _menueKnopf->setIcon(symbole::icon(Symbol::menue, f));
    _familien->seiten._symboleSetzen();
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
    _koerper->setCurrentWidget(lesen ? _lesen : _familien->seiten.organisator());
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

void PdfEditor::_rueckgaengig() {
    if (_b().kannRueckgaengig())
        _aendern([this] { _b().rueckgaengig(); });
}

void PdfEditor::_wiederholen() {
    if (_b().kannWiederholen())
        _aendern([this] { _b().wiederholen(); });
}

}  // namespace velmor

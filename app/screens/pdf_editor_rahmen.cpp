// The editor's frame: the app bar with undo, redo, the mode switch and
// saving, the busy bar, and the stack that shows the reading view or the
// page organiser.
#include "screens/pdf_editor.h"
#include "screens/pdf_editor_familien.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "l10n/formen.h"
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

namespace {

// The document's name in the app bar, cut to the width the bar gives it
// whenever that changes: cut once to the width it had while the bar was
// still being laid out, it stayed short with room beside it.
class KurzerTitel : public QLabel {
public:
    // The file's name or title, shown as written even when it reads as markup.
    explicit KurzerTitel(QWidget* parent = nullptr) : QLabel(parent) { setTextFormat(Qt::PlainText); }
    void setzeTitel(const QString& titel) {
        _voll = titel;
        _kuerzen();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        _kuerzen();
    }

private:
    void _kuerzen() { setText(fontMetrics().elidedText(_voll, Qt::ElideRight, std::max(0, width()))); }
    QString _voll;
};

}  // namespace

void PdfEditor::_rahmenBauen() {
    auto* wurzel = new QVBoxLayout(this);
    wurzel->setContentsMargins(0, 0, 0, 0);
    wurzel->setSpacing(0);

    _app.leiste = new QWidget(this);
    _app.leiste->setObjectName(QStringLiteral("app_leiste"));
    _app.leiste->setProperty("rolle", QStringLiteral("titelleiste"));
    _app.leiste->setAttribute(Qt::WA_StyledBackground);
    _app.leiste->setFixedHeight(appLeistenHoehe);
    auto* zeile = new QHBoxLayout(_app.leiste);
    zeile->setContentsMargins(16, 0, 8, 0);
    zeile->setSpacing(2);
    _app.titel = new KurzerTitel(_app.leiste);
    _app.titel->setObjectName(QStringLiteral("editor_titel"));
    _app.titel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont f = _app.titel->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    f.setWeight(QFont::DemiBold);
    _app.titel->setFont(f);
    zeile->addWidget(_app.titel, 1);

    _app.leisteKnopf = leistenKnopf(_app.leiste, "seitenleiste");
    _app.leisteKnopf->setCheckable(true);
    connect(_app.leisteKnopf, &QToolButton::clicked, this, [this] { kontext()._seitenleisteUmschalten(); });
    _app.rueckgaengigKnopf = leistenKnopf(_app.leiste, "rueckgaengig");
    connect(_app.rueckgaengigKnopf, &QToolButton::clicked, this, [this] { _rueckgaengig(); });
    _app.wiederholenKnopf = leistenKnopf(_app.leiste, "wiederholen");
    connect(_app.wiederholenKnopf, &QToolButton::clicked, this, [this] { _wiederholen(); });
    _app.modusKnopf = leistenKnopf(_app.leiste, "modus_wechseln");
    _app.modusKnopf->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _app.modusKnopf->setIconSize(QSize(20, 20));
    connect(_app.modusKnopf, &QToolButton::clicked, this, [this] {
        if (_modus == EditorModus::lesen)
            _modusSetzen(EditorModus::seiten);
        else
            kontext()._zurLeseansicht();
    });
    _app.speichernKnopf = leistenKnopf(_app.leiste, "speichern");
    connect(_app.speichernKnopf, &QToolButton::clicked, this, [this] { kontext()._speichern(); });
    // The place for the buttons of the commands that follow (text
    // recognition, search, the main menu).
    _app.ende = new QWidget(_app.leiste);
    _app.ende->setObjectName(QStringLiteral("app_leiste_ende"));
    auto* ende = new QHBoxLayout(_app.ende);
    ende->setContentsMargins(0, 0, 0, 0);
    ende->setSpacing(2);
    ende->addWidget(_familien->analyse._ocrKnopfBauen(_app.ende));
    zeile->addWidget(_app.leisteKnopf);
    zeile->addWidget(_app.rueckgaengigKnopf);
    zeile->addWidget(_app.wiederholenKnopf);
    zeile->addSpacing(6);
    zeile->addWidget(_app.modusKnopf);
    zeile->addSpacing(6);
    zeile->addWidget(_app.speichernKnopf);
    zeile->addWidget(_app.ende);
    _app.menueKnopf = leistenKnopf(_app.leiste, "menue");
    connect(_app.menueKnopf, &QToolButton::clicked, this, [this] { kontext()._hauptmenueOeffnen(); });
    zeile->addWidget(_app.menueKnopf);
    wurzel->addWidget(_app.leiste);

    // The two screens are built inside the stack that holds them. The page
    // organiser comes when it is first shown: an editor opened for reading
    // would build it for nothing before its first page.
    _koerper = new QStackedWidget(this);
    _koerper->setObjectName(QStringLiteral("editor_koerper"));
    // The reading view joins the stack on the first rebuild: joining shows
    // it and styles all its widgets, which can wait until its first page
    // was asked for.
    _lesen = kontext()._leseansichtBauen(_koerper);
    if (_modus != EditorModus::lesen)
        _organisatorBauen();
    wurzel->addWidget(_koerper, 1);

    // Lies over the body under the app bar, so that nothing moves when it
    // comes and goes.
    _app.fortschritt = new QProgressBar(this);
    _app.fortschritt->setObjectName(QStringLiteral("beschaeftigt"));
    _app.fortschritt->setRange(0, 0);
    _app.fortschritt->setTextVisible(false);
    _app.fortschritt->setFixedHeight(fortschrittHoehe);
    _app.fortschritt->hide();

    _texteSetzen();
    _symboleSetzen();
}

void PdfEditor::_organisatorBauen() {
    if (_familien->seiten.organisator())
        return;
    _koerper->addWidget(_familien->seiten._seitenBauen(_koerper));
    _familien->seiten._texteSetzen();
    _familien->seiten._symboleSetzen();
}

void PdfEditor::_texteSetzen() {
    _app.leisteKnopf->setToolTip(sprache::tr("Seitenleiste"));
    _app.rueckgaengigKnopf->setToolTip(sprache::tr("Rückgängig (Strg+Z)"));
    _app.wiederholenKnopf->setToolTip(sprache::tr("Wiederholen (Strg+Y)"));
    _familien->seiten._texteSetzen();
}

void PdfEditor::_symboleSetzen() {
    const QColor f = theme::aktuell().text;
    _app.leisteKnopf->setIcon(symbole::icon(Symbol::seitenleiste, f));
    _app.rueckgaengigKnopf->setIcon(symbole::icon(Symbol::rueckgaengig, f));
    _app.wiederholenKnopf->setIcon(symbole::icon(Symbol::wiederholen, f));
    _app.speichernKnopf->setIcon(symbole::icon(Symbol::speichern, f));
    _app.menueKnopf->setIcon(symbole::icon(Symbol::menue, f));
    _familien->seiten._symboleSetzen();
    _familien->analyse._ocrKnopfSymbol();
    QPalette p = _app.fortschritt->palette();
    p.setColor(QPalette::Highlight, theme::aktuell().sekundaer);
    _app.fortschritt->setPalette(p);
}

void PdfEditor::resizeEvent(QResizeEvent* ereignis) {
    QWidget::resizeEvent(ereignis);
    _app.fortschritt->setGeometry(0, appLeistenHoehe, width(), fortschrittHoehe);
    _rahmenAktualisieren();
    if (kontext().werkzeugleisteGebaut())
        kontext()._werkzeugleisteAktualisieren();
}

// ---- rebuilding ---------------------------------------------------------------------

void PdfEditor::_rahmenAktualisieren() {
    const bool lesen = _modus == EditorModus::lesen;
    const bool frei = !beschaeftigt();
    const QString titel = sprache::einzeilig(_b().name()) + (_b().ungespeichert() ? QStringLiteral(" *") : QString());
    static_cast<KurzerTitel*>(_app.titel)->setzeTitel(titel);
    _app.titel->setToolTip(sprache::einzeilig(_b().pfad().value_or(_b().name())));
    _app.titel->setProperty("volltitel", titel);

    _app.leisteKnopf->setVisible(lesen);
    _app.leisteKnopf->setChecked(kontext().seitenleisteGezeigt());
    _app.rueckgaengigKnopf->setEnabled(_b().kannRueckgaengig());
    _app.wiederholenKnopf->setEnabled(_b().kannWiederholen());
    const QColor f = theme::aktuell().text;
    _app.modusKnopf->setText(lesen ? sprache::tr("Seiten bearbeiten") : sprache::tr("Leseansicht"));
    _app.modusKnopf->setToolTip(_app.modusKnopf->text());
    _app.modusKnopf->setIcon(symbole::icon(lesen ? Symbol::seitenRaster : Symbol::lesen, f));
    _app.modusKnopf->setEnabled(frei);
    _familien->analyse._ocrKnopfAktualisieren(lesen, frei);
    _app.speichernKnopf->setToolTip(_b().pfad() ? sprache::tr("Speichern (Strg+S)") : sprache::tr("Speichern unter"));
    _app.speichernKnopf->setEnabled(frei);
    _app.menueKnopf->setToolTip(sprache::tr("Hauptmenü::Menü"));
    _app.menueKnopf->setEnabled(frei);
    kontext()._hauptmenue(!lesen);

    _app.fortschritt->setVisible(!frei);
    if (!frei)
        _app.fortschritt->raise();
    if (_koerper->indexOf(_lesen) < 0)
        _koerper->insertWidget(0, _lesen);
    if (!lesen)
        _organisatorBauen();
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

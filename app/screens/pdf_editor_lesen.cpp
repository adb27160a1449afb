// The editor's reading view: the viewer area with its side panel and drag
// handle, the magnifier, the split view, the scroll bars, the status bar,
// the go-to-page dialog, the display transform and the viewer's settings.
#include "screens/pdf_editor.h"
#include "plattform/text_sucher.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_auswahl.h"
#include "kern/einstellungen.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "l10n/sprache.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_antwort.h"
#include "theme.h"
#include "widgets/eingabe_dialoge.h"
#include "widgets/laufbalken.h"
#include "widgets/raster_maler.h"
#include "widgets/seiten_raster.h"
#include "widgets/kommentar_liste.h"
#include "widgets/seitenleiste.h"
#include "widgets/seitenleiste_inhalt.h"
#include "widgets/statusleiste.h"
#include "widgets/symbole.h"
#include "widgets/vorschau_aufloesung.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace velmor {

namespace pdf_editor_intern {

// The spinning circle shown while there is nothing to show yet.
class Ladekreis : public QWidget {
public:
    // The circle lets the mouse through to what lies below it. A step of 6 degrees each 16
    // milliseconds makes 60 steps, so one turn takes about a second.
    explicit Ladekreis(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ansicht_laden"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _uhr.setInterval(16);
        connect(&_uhr, &QTimer::timeout, this, [this] {
            _winkel = (_winkel + 6) % 360;
            update();
        });
    }

protected:
    // The timer runs only between show and hide, so a hidden circle causes no repaints.
    void showEvent(QShowEvent*) override { _uhr.start(); }
    void hideEvent(QHideEvent*) override { _uhr.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF kreis(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
        // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock. The minus
        // sign therefore turns the arc clockwise: at _winkel 90 it starts at six o'clock and spans
        // 100 degrees.
        p.setPen(QPen(theme::aktuell().sekundaer, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(kreis, -_winkel * 16, 100 * 16);
    }

private:
    QTimer _uhr;
    int _winkel = 0;
};

// The strip between side panel and viewer that sets the panel's width.
class Leistengriff : public QWidget {
public:
    static constexpr int breite = 14;

    // start is called once for each left press, ziehen with the whole distance since that press,
    // not with the step since the last move. The receiver has to remember its starting width in
    // start and add the distance to it.
    Leistengriff(std::function<void()> start, std::function<void(double)> ziehen, QWidget* parent)
        : QWidget(parent), _start(std::move(start)), _ziehen(std::move(ziehen)) {
        setObjectName(QStringLiteral("leistengriff"));
        setCursor(Qt::SplitHCursor);
        setFixedWidth(breite);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Theme& t = theme::aktuell();
        p.fillRect(rect(), t.flaecheHoeher);
        p.setPen(Qt::NoPen);
        p.setBrush(t.umriss);
        p.drawRoundedRect(QRectF((width() - 4) / 2.0, (height() - 40) / 2.0, 4, 40), 2, 2);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return e->ignore();
        // Global coordinates are needed because the handle moves along with the panel it resizes.
        // Measured in its own coordinates, the distance would shrink as the handle follows the
        // pointer.
        _startX = e->globalPosition().x();
        _start();
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        _ziehen(e->globalPosition().x() - _startX);
        e->accept();
    }

private:
    std::function<void()> _start;
    std::function<void(double)> _ziehen;
    double _startX = 0;
};

// The round magnifier: 180 pixels across, 2.5 times the area under the
// pointer, with its border and shadow. It takes no pointer input.
class Lupe : public QWidget {
public:
    // The widest shadow ring reaches 4 pixels beyond the circle and sits 3 lower, so it needs 7
    // pixels at the bottom. A smaller margin than that would cut it off.
    static constexpr int schattenRand = 12;

    explicit Lupe(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("lupe"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // For the size 180 the widget is 204 on each side, with the circle in its middle.
        const int seite = static_cast<int>(PdfEditor::lupeGroesse) + 2 * schattenRand;
        resize(seite, seite);
        hide();
    }
    void setzen(const QPixmap& bild) {
        _bild = bild;
        update();
    }
    // The magnifier's own rectangle (without the room for its shadow).
    QRect kreis() const { return geometry().adjusted(schattenRand, schattenRand, -schattenRand, -schattenRand); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF kreis(schattenRand, schattenRand, PdfEditor::lupeGroesse, PdfEditor::lupeGroesse);
        // The shadow 0x55000000, 3 down, softened over 8 pixels.
        p.setPen(Qt::NoPen);
        // Eight translucent ellipses are stacked from the largest to the smallest. Integer
        // division gives the outermost an alpha of 2 (85 * 1 / 9 / 4) and the innermost 18 (85 * 8
        // / 9 / 4), so the shadow grows darker towards the glass.
        for (int i = 8; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 0x55 * (9 - i) / 9 / 4));
            p.drawEllipse(kreis.translated(0, 3).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0));
        }
        QPainterPath pfad;
        pfad.addEllipse(kreis);
        p.save();
        // The clip makes the square picture round. It is lifted again before the border is drawn,
        // so that it does not act on the border's smoothed edge.
        p.setClipPath(pfad);
        // The same grey as the viewers' background; it shows where there is no picture or the
        // picture is transparent.
        p.fillRect(kreis, QColor(0x9E, 0x9E, 0x9E));
        if (!_bild.isNull())
            p.drawPixmap(kreis, _bild, QRectF(_bild.rect()));
        p.restore();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(0xFF1AA3D6), 3));
        // Moved in by half the pen width, so the 3 pixel border ends exactly at the circle's edge.
        p.drawEllipse(kreis.adjusted(1.5, 1.5, -1.5, -1.5));
    }

private:
    QPixmap _bild;
};

// Main viewer and, in the split view, the second one, sharing the area
// equally: side by side when the area is wider than 1.2 × its height, else
// one above the other, with a 4 pixel bar between them.
class TeilFlaeche : public QWidget {
public:
    static constexpr int trennBreite = 4;

    explicit TeilFlaeche(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ansicht_teilung"));
        _trenner = new QWidget(this);
        _trenner->setObjectName(QStringLiteral("ansicht_trenner"));
        _trenner->setAutoFillBackground(true);
        _trenner->hide();
    }
    // Does not lay anything out. The main viewer gets its place at the next resize or the next
    // call of anordnen.
    void setzeHaupt(QWidget* w) { _haupt = w; }
    // Null goes back to the single view. The pointer is only borrowed, so null has to be set
    // before the second viewer is deleted, or the next layout would reach for a deleted widget.
    void setzeZweite(QWidget* w) {
        _zweite = w;
        anordnen();
    }
    // An area of 1000 × 800 is split side by side, since 1000 is more than 960; one of 900 × 800
    // is split one above the other.
    bool nebeneinander() const { return width() > 1.2 * height(); }
    void anordnen() {
        // The colour is taken from the theme on each layout, so a changed theme reaches the bar
        // without a step of its own.
        QPalette p = _trenner->palette();
        p.setColor(QPalette::Window, theme::aktuell().umrissLeise);
        _trenner->setPalette(p);
        if (!_haupt)
            return;
        if (!_zweite) {
            _trenner->hide();
            _haupt->setGeometry(rect());
            return;
        }
        if (nebeneinander()) {
            // The second viewer takes what rounding leaves over: a width of 1001 gives 498 for the
            // first, 4 for the bar and 499 for the second, so no gap stays at the edge.
            const int a = (width() - trennBreite) / 2;
            _haupt->setGeometry(0, 0, a, height());
            _trenner->setGeometry(a, 0, trennBreite, height());
            _zweite->setGeometry(a + trennBreite, 0, width() - a - trennBreite, height());
        } else {
            const int a = (height() - trennBreite) / 2;
            _haupt->setGeometry(0, 0, width(), a);
            _trenner->setGeometry(0, a, width(), trennBreite);
            _zweite->setGeometry(0, a + trennBreite, width(), height() - a - trennBreite);
        }
        _trenner->show();
    }

protected:
    void resizeEvent(QResizeEvent*) override { anordnen(); }

private:
    QWidget* _haupt = nullptr;
    QWidget* _zweite = nullptr;
    QWidget* _trenner = nullptr;
};

// The viewer area with the side panel and its handle; it lays them out
// whenever its size changes.
class AnsichtsFlaeche : public QWidget {
public:
    AnsichtsFlaeche(PdfEditor* editor, QWidget* parent) : QWidget(parent), _editor(editor) {
        setObjectName(QStringLiteral("ansichtsflaeche"));
    }

protected:
    void resizeEvent(QResizeEvent*) override { _editor->_flaecheAnordnen(); }

private:
    PdfEditor* _editor;
};

// The area inside which the viewers, the loading circle and the magnifier
// lie on top of each other.
class ViewerBereich : public QWidget {
public:
    ViewerBereich(QWidget* parent, std::function<void()> anordnen) : QWidget(parent), _anordnen(std::move(anordnen)) {
        setObjectName(QStringLiteral("ansichtsbereich"));
    }

protected:
    void resizeEvent(QResizeEvent*) override { _anordnen(); }

private:
    std::function<void()> _anordnen;
};

}  // namespace pdf_editor_intern

using namespace pdf_editor_intern;

// ---- building ------------------------------------------------------------------------

QWidget* PdfEditor::_leseansichtBauen() {
    // Builds the widgets once and connects them. What they show and which of them are visible is
    // settled later by _leseansichtAktualisieren, which expects all of them to exist.
    auto* seite = new QWidget(_koerper);
    seite->setObjectName(QStringLiteral("leseansicht"));
    auto* spalte = new QVBoxLayout(seite);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);

    // The places of the tool bar and the search bar; empty they take no room.
    _werkzeugPlatz = new QWidget(seite);
    _werkzeugPlatz->setObjectName(QStringLiteral("werkzeugleiste_platz"));
    (new QVBoxLayout(_werkzeugPlatz))->setContentsMargins(0, 0, 0, 0);
    _werkzeugPlatz->hide();
    // A reference to the pointer held by the context, so the assignment on the next line stores
    // the new widget there as well.
    QWidget*& suchPlatz = kontext().suchPlatz();
    suchPlatz = new QWidget(seite);
    suchPlatz->setObjectName(QStringLiteral("suchleiste_platz"));
    (new QVBoxLayout(suchPlatz))->setContentsMargins(0, 0, 0, 0);
    suchPlatz->hide();
    spalte->addWidget(_werkzeugPlatz);
    spalte->addWidget(suchPlatz);

    _flaeche = new AnsichtsFlaeche(this, seite);
    spalte->addWidget(_flaeche, 1);

    // _bereich is assigned only after this constructor has returned. A resize arriving before that
    // finds it empty and is skipped; later ones give the circle and the viewers the full area and
    // move the magnifier.
    auto* bereich = new ViewerBereich(_flaeche, [this] {
        if (!_bereich)
            return;
        const QRect r = _bereich->rect();
        _laden->setGeometry(r);
        _teil->setGeometry(r);
        _lupeAktualisieren();
    });
    _bereich = bereich;
    _laden = new Ladekreis(_bereich);
    _teil = new TeilFlaeche(_bereich);
    _ansicht = new PdfAnsicht(_viewerEigen, _teil);
    _ansicht->setObjectName(QStringLiteral("hauptansicht"));
    _teil->setzeHaupt(_ansicht);
    // Created last among the children of _bereich, and so on top of the viewers and the loading
    // circle.
    _lupe = new Lupe(_bereich);

    _leiste = new QWidget(_flaeche);
    _leiste->setObjectName(QStringLiteral("seitenleiste_platz"));
    _leiste->setAutoFillBackground(true);
    auto* leistenSpalte = new QVBoxLayout(_leiste);
    leistenSpalte->setContentsMargins(0, 0, 0, 0);
    leistenSpalte->setSpacing(0);
    // The side panel itself comes when it is first filled
    // (_seitenleisteSetzen), after the first page was asked for.

    _griff = new Leistengriff(
        [this] { _griffStartBreite = leistenBreite(_flaeche->width(), _seitenleisteBreite); },
        [this](double weg) {
            // The upper limit is a share of the area's width, but never less than leisteMin. In a
            // very small area it would otherwise fall below the lower limit, and std::clamp
            // requires the lower one not to exceed the upper.
            const double groesste = std::max(leisteAnteilMax * _flaeche->width(), leisteMin);
            // Adds the whole distance to the width at the start of the drag. From 300, a pull of
            // 40 gives 340 however many moves it came in, and a pull past a limit leaves no error
            // behind when the pointer comes back.
            _zustand([&] { _seitenleisteBreite = std::clamp(_griffStartBreite + weg, leisteMin, groesste); });
        },
        _flaeche);

    _statusleiste = new Statusleiste(seite);
    spalte->addWidget(_statusleiste);

    connect(_ansicht, &PdfAnsicht::oeffnenFehlgeschlagen, this, [this] { _zustand(); });
    return seite;
}

// ---- layout of the viewer area ----------------------------------------------------------

void PdfEditor::_ansichtsGroesseVorwegnehmen(const QSize& editor, bool mitLeisten) {
    // Tells the viewer the size it is about to get, so that the first page can render before the
    // layout has run. Once the editor has been given a real size the guess is no longer wanted,
    // and outside the reading mode it would not fit.
    if (!_ansicht || testAttribute(Qt::WA_Resized) || _modus != EditorModus::lesen)
        return;
    // The rows above and below the page area, as the two columns stack them
    // (the tool bar is not built yet: only the pages below the first may
    // count as visible for a moment, and those wait behind it).
    int hoehe = editor.height();
    if (!_appLeiste->isHidden())
        hoehe -= _appLeiste->sizeHint().height();
    if (mitLeisten)
        hoehe -= _statusleiste->sizeHint().height();
    // What the ready step sets on the document, before the first render.
    if (const std::shared_ptr<AnsichtDokument> dokument = _ansicht->dokument()) {
        dokument->setzeKeepPageLoaded(true);
        // Zero is a fully transparent page background, which lets the grid painted behind the page
        // show through. _viewerBereit sets the same two values, and they have to agree, or the
        // early rendering would not match the later one.
        dokument->setzeBackgroundOverride(_anzeige.transparenzgitter ? std::optional<quint32>(0) : std::nullopt);
    }
    // The width comes from the same function that _flaecheAnordnen uses for the wide layout, so
    // guess and real layout do not drift apart.
    _ansicht->groesseVorwegnehmen(QSize(_bereichBreite(editor.width()), hoehe));
}

bool PdfEditor::seitenleisteGezeigt() const { return _seitenleisteGezeigtBei(_breit); }

// _seitenleisteOffen stays empty until the panel is opened or closed explicitly; until then a wide
// area shows it and a narrow one does not. The reading mode hides it without touching that choice.
bool PdfEditor::_seitenleisteGezeigtBei(bool breit) const { return !_anzeige.lesemodus && _seitenleisteOffen.value_or(breit); }

int PdfEditor::_bereichBreite(double w) const {
    // Beside the side panel when the area is wide; under it otherwise.
    const bool breit = w >= breitGrenze;
    // Decides by the width passed in and not by _breit, because the size may be asked for before
    // _flaecheAnordnen has brought _breit up to date.
    if (!breit || !_seitenleisteGezeigtBei(breit))
        return static_cast<int>(w);
    const int leiste = static_cast<int>(std::lround(leistenBreite(w, _seitenleisteBreite)));
    // With a wide area of 1200 and a panel of 300 this leaves 1200 - 300 - 14 = 886 for the pages.
    // The lower bound of 0 keeps a negative width out of the layout.
    return std::max(0, static_cast<int>(w) - leiste - Leistengriff::breite);
}

void PdfEditor::_flaecheAnordnen() {
    if (!_flaeche)
        return;
    // Places panel, handle and page area by hand. It runs on each resize of the area and again on
    // each update of the reading view, since the panel's width or visibility may have changed
    // without a resize.
    const double w = _flaeche->width();
    const int h = _flaeche->height();
    const bool breit = w >= breitGrenze;
    if (breit != _breit) {
        // Set at once, although the rebuild waits, because seitenleisteGezeigt below already
        // decides by the new value.
        _breit = breit;
        // Rebuilt once after this frame, never from inside the layout.
        QPointer<PdfEditor> selbst(this);
        QTimer::singleShot(0, this, [selbst] {
            if (selbst)
                selbst->_zustand();
        });
    }
    const bool zeigen = seitenleisteGezeigt();
    const int leiste = static_cast<int>(std::lround(leistenBreite(w, _seitenleisteBreite)));
    _leiste->setVisible(zeigen);
    _griff->setVisible(zeigen);
    // Without the panel the pages take the whole area; the hidden panel and handle keep their old
    // geometry until they are shown again.
    if (!zeigen) {
        _bereich->setGeometry(0, 0, static_cast<int>(w), h);
        return;
    }
    QPalette p = _leiste->palette();
    p.setColor(QPalette::Window, theme::aktuell().flaeche);
    _leiste->setPalette(p);
    _leiste->setGeometry(0, 0, leiste, h);
    _griff->setGeometry(leiste, 0, Leistengriff::breite, h);
    if (breit) {
        // Takes away the shadow a narrow layout may have left; Qt deletes the effect along with
        // it.
        _leiste->setGraphicsEffect(nullptr);
        _bereich->setGeometry(leiste + Leistengriff::breite, 0, _bereichBreite(w), h);
    } else {
        // Over the page view, raised; the pages do not shrink.
        _bereich->setGeometry(0, 0, static_cast<int>(w), h);
        // An effect that is already there is kept, so a series of resizes does not create a new
        // one each time.
        if (!_leiste->graphicsEffect()) {
            auto* schatten = new QGraphicsDropShadowEffect(_leiste);
            schatten->setBlurRadius(16);
            schatten->setOffset(2, 0);
            schatten->setColor(QColor(0, 0, 0, 90));
            _leiste->setGraphicsEffect(schatten);
        }
        // Here the page area fills the same space, so panel and handle have to be lifted above it
        // to be seen and dragged.
        _leiste->raise();
        _griff->raise();
    }
}

// ---- rebuilding ---------------------------------------------------------------------------

PdfAnsichtEinstellungen PdfEditor::_einstellungenFuer(bool zweite) {
    // Values read here directly reach a viewer only when its settings are handed over again. Each
    // one that can change therefore has to be part of the matching stamp, in
    // _leseansichtAktualisieren for the main viewer and in _zweiteAnsichtAktualisieren for the
    // second. The callbacks read the state when they are called and need no place there.
    PdfAnsichtEinstellungen e;
    e.seitenRand = seiten_layout::rand;
    e.layout = seiten_layout::layoutFunktion(_seitenLayout);
    e.hintergrund = QColor::fromRgba(0xFF9E9E9E);
    e.schattenFarbe = QColor(0, 0, 0, 138);
    e.schattenVersatz = {2, 2};
    e.schattenUnschaerfe = 4;
    e.schattenAusdehnung = 2;
    e.textAuswahl = _b().rechte().kopieren;
    e.renderSkala = &vorschau_aufloesung::vorschauSkala;
    // The callbacks below hold this guarded pointer instead of this, so a call that comes after
    // the editor is gone does nothing.
    QPointer<PdfEditor> selbst(this);
    // Both viewers carry their scroll bars in the whole-view overlay.
    e.ansichtsEbenen = [](AnsichtsEbenenKontext& k) {
        // The address of the controller is captured because the bars are made inside the two
        // functions below, which receive no argument. Either request may yield no bar, hence the
        // checks before aufbauen.
        AnsichtSteuerung* s = &k.steuerung();
        auto* senkrecht =
            k.ebene<Laufbalken>(QStringLiteral("laufbalken"), [s] { return new Laufbalken(s, false, 16); });
        auto* waagrecht =
            k.ebene<Laufbalken>(QStringLiteral("laufbalken_quer"), [s] { return new Laufbalken(s, true, 16); });
        if (senkrecht)
            senkrecht->aufbauen();
        if (waagrecht)
            waagrecht->aufbauen();
    };
    // The second viewer leaves here with its own image store and a small ready step. Night filter,
    // grid, search hits, context menu, link handling and page layers are set up below for the main
    // viewer alone, and so are the callbacks that change the editor's state.
    if (zweite) {
        e.anmerkungenZeichnen = true;
        e.bildSpeicher = zweiterBildSpeicher;
        e.bereit = [](const std::shared_ptr<AnsichtDokument>& dokument, AnsichtSteuerung&) {
            dokument->setzeKeepPageLoaded(true);
        };
        return e;
    }
    e.anmerkungenZeichnen = !_anzeige.kommentareAus;
    e.bildSpeicher = vorschau_aufloesung::seitenbildSpeicher;
    e.kontextMenue = [selbst](const KontextMenueAnfrage& anfrage) -> QWidget* {
        return selbst ? selbst->kontext()._kontextMenue(anfrage) : nullptr;
    };
    // Whether the search bar is open is asked at each painting, so opening or closing it needs no
    // new settings, only a repaint.
    e.seitenMaler << [selbst](QPainter& maler, const QRectF& rechteck, const AnsichtSeite& seite) {
        if (selbst && selbst->kontext().sucher() && selbst->kontext().suchleisteOffen())
            selbst->kontext().sucher()->trefferMalen(maler, rechteck, seite);
    };
    if (Einstellungen::instanz().nachtmodus)
        e.farbFilter = nachtFilter();
    if (_anzeige.transparenzgitter)
        e.hintergrundMaler << [](QPainter& maler, const QRectF& rechteck, const AnsichtSeite& seite) {
            raster_maler::transparenzgitterMalen(maler, rechteck, AngezeigteSeite{seite.breite, seite.hoehe, seite.drehung});
        };
    // Jumps inside the document; outside addresses wait for their
    // confirmation dialog.
    e.linkAntippen = [selbst](const PdfLink& link) {
        if (selbst)
            selbst->kontext()._linkAntippen(link);
    };
    e.bereit = [selbst](const std::shared_ptr<AnsichtDokument>& dokument, AnsichtSteuerung&) {
        if (selbst)
            selbst->_viewerBereit(dokument);
    };
    e.seiteGeaendert = [selbst](std::optional<int> seite) {
        if (selbst)
            selbst->_seiteGewechselt(seite);
    };
    e.seitenEbenen = [selbst](SeitenEbenenKontext& kontext) {
        if (selbst)
            selbst->kontext()._seitenEbenen(kontext);
    };
    return e;
}

void PdfEditor::_seitenMassstabSetzen() {
    // The tool state's page-wide scale of the current page.
    std::optional<double> massstab;
    // The page count is checked first because an empty document has no entry to index. The first
    // area without a box supplies the scale; if there is none, an older scale is replaced by an
    // empty one.
    if (_b().seitenzahl() > 0)
        for (const Messbereich& m : _b().eintraege()[_seitenIndex()]->messbereiche)
            if (!m.box) {
                massstab = m.massstab;
                break;
            }
    _steuerung->seitenMassstab = massstab;
}

std::optional<QString> PdfEditor::_beschriftungVon(std::optional<int> seite) const {
    // Takes the viewer's page number, counted from 1, while the model counts from 0: page 3 asks
    // for the label at index 2. No page, or one outside the document, has no label.
    if (!seite || *seite < 1 || *seite > _b().seitenzahl())
        return std::nullopt;
    return _b().beschriftungVon(*seite - 1);
}

void PdfEditor::_leseansichtAktualisieren() {
    // Brings the existing widgets in line with the editor's state. As it runs on each rebuild,
    // settings and document go to the main viewer only when their stamp or source name has
    // changed; the rest is simply set again.
    const PdfBearbeitung& b = _b();
    const int anzahl = b.seitenzahl();

    _seitenMassstabSetzen();

    // The viewers.
    const std::optional<QByteArray> daten = _ansichtPdf ? _anzeigeDaten(*_ansichtPdf) : std::nullopt;
    // No data means that there is no rendering yet or that _anzeigeDaten is still transforming it.
    // The circle then stands in for the viewers.
    _laden->setVisible(!daten);
    _teil->setVisible(daten.has_value());
    // The stamp joins the five changeable values that _einstellungenFuer reads directly for the
    // main viewer. A value left out here would take effect only after one of the others changed.
    const QString stand = QStringLiteral("%1|%2|%3|%4|%5")
                              .arg(Einstellungen::instanz().nachtmodus)
                              .arg(static_cast<int>(_seitenLayout))
                              .arg(_anzeige.kommentareAus)
                              .arg(b.rechte().kopieren)
                              .arg(_anzeige.transparenzgitter);
    if (stand != _einstellungsStand) {
        _einstellungsStand = stand;
        _ansicht->setzeEinstellungen(_einstellungenFuer(false));
    }
    if (daten) {
        const QString quelle = _quellName();
        // The name carries the rendering number and the display transform. From b.pdf#1 to b.pdf#2
        // the shape is the same and the exact view can return. From b.pdf#2#d90 to b.pdf#2 only
        // the page can: the empty new suffix matches any ending, and it is the count of # signs,
        // two against one, that tells them apart.
        if (quelle != _geoeffnetQuelle) {
            // The reader stays where they were: at the same view after a new
            // rendering, at the same page after a turn of the display.
            const bool gleicheForm = _geoeffnetQuelle.endsWith(_anzeigeKennung()) &&
                                     _geoeffnetQuelle.count(QLatin1Char('#')) == quelle.count(QLatin1Char('#'));
            _wiederherstellen.reset();
            _wiederherstellenSeite.reset();
            // The place has to be read now, while the old document is still shown. _viewerBereit
            // applies it when the new one is ready.
            if (_ansicht->istBereit()) {
                if (gleicheForm)
                    _wiederherstellen = _ansicht->steuerung().ansichtsMatrix();
                else
                    _wiederherstellenSeite = _ansicht->steuerung().seitenNummer();
            }
            // Set before the viewer is asked to show anything, because _viewerBereit copies this
            // name into _bereitQuelle.
            _geoeffnetQuelle = quelle;
            // The bytes the model was loaded from are shown from the model's
            // engine document, opened, measured and unlocked once already.
            if (auto geteilt = _b().ansichtsDokument(*daten))
                _ansicht->zeigen(std::move(geteilt));
            else
                _ansicht->oeffnen(*daten, quelle, _ansichtKennwoerter());
        }
    }
    _zweiteAnsichtAktualisieren(daten);
    // The first page renders while the bars and the side panel are built.
    if (const std::optional<QSize> vorweg = std::exchange(_vorwegGroesse, std::nullopt); vorweg && daten)
        _ansichtsGroesseVorwegnehmen(*vorweg, !_anzeige.lesemodus);

    // Tool bar, search bar and status bar.
    // While there is nothing to show the view is only the loading circle.
    kontext()._werkzeugleisteAktualisieren();
    // The place for the tool bar needs three things: data to show, no reading mode, and at least
    // one widget in its layout. Otherwise it is hidden and takes no room.
    _werkzeugPlatz->setVisible(daten && !_anzeige.lesemodus && _werkzeugPlatz->layout()->count() > 0);
    kontext().suchPlatz()->setVisible(daten && kontext().suchleisteOffen() && kontext().suchfeld());
    kontext()._suchleisteAktualisieren();
    _statusleiste->setVisible(daten && !_anzeige.lesemodus);
    // The complete data set is given each time; between rebuilds _seiteGewechselt replaces just
    // the page and its label in it.
    StatusleistenDaten s;
    s.raster = _anzeige.rasterAn;
    s.rasterUmschalten = [this] { _rasterUmschalten(); };
    s.lupe = _anzeige.lupeAn;
    s.lupeUmschalten = [this] { _lupeUmschalten(); };
    s.beschriftung = _beschriftungVon(_aktuelleSeite);
    s.layout = _seitenLayout;
    s.layoutSetzen = [this](SeitenLayout l) { _layoutSetzen(l); };
    s.ansicht = _viewer;
    s.seite = _aktuelleSeite;
    s.seitenzahl = anzahl;
    s.seiteWaehlen = [this] { _seiteWaehlen(); };
    _statusleiste->setzen(std::move(s));

    // The side panel.
    _flaecheAnordnen();
    // A hidden panel is not filled, which also puts off creating it until it is first shown.
    if (seitenleisteGezeigt()) {
        _seitenleisteSetzen();
    }
    // Comes after the layout, because the magnifier copies its picture from the viewers as they
    // are placed now.
    _lupeAktualisieren();
    // The page layers follow every state change (grid, guides, comments
    // shown, the document's fields and annotations).
    if (_ansicht->istBereit())
        _ansicht->neuAufbauen();
}

void PdfEditor::_seitenleisteSetzen() {
    PdfBearbeitung& b = _b();
    SeitenleistenDaten d;
    // The preview width is derived from the stored setting on each filling, so a changed step
    // shows with the next rebuild.
    d.vorschauBreite = leistenVorschauBreite(static_cast<int>(Einstellungen::instanz().vorschauStufe));
    d.drehen = [this](int index, bool imUhrzeigersinn) { kontext()._seiteDrehen(index, imUhrzeigersinn); };
    d.seitenMenue = [this](int index, const QPoint& fenster) { kontext()._seitenMenue(index, fenster); };
    d.ebenen = b.ebenen();
    d.ebeneUmschalten = [this](const std::optional<QString>& name, bool sichtbar) { kontext()._ebeneUmschalten(name, sichtbar); };
    d.seiten = b.eintraege();
    d.aktuelleSeite = _aktuelleSeite.value_or(0);
    d.zuSeite = [this](int index) { kontext()._zuSeite(index); };
    // Closing stores an explicit false, so the panel stays closed even in a wide area, where an
    // empty value would show it.
    d.schliessen = [this] { _zustand([this] { _seitenleisteOffen = false; }); };
    // Both tabs are put in on the first filling. _leistenTabsSetzen finds them by tab and type, so
    // they have to be in place before the call at the end.
    if (!_seitenleiste) {
        _seitenleiste = new Seitenleiste(_leiste);
        _seitenleiste->tabEinsetzen(Seitenleiste::Tab::inhalt, new SeitenleisteInhalt);
        _seitenleiste->tabEinsetzen(Seitenleiste::Tab::kommentare, new KommentarListe);
        _leiste->layout()->addWidget(_seitenleiste);
    }
    _seitenleiste->setzen(std::move(d));
    // Has to follow the creation above, since it reaches through _seitenleiste.
    kontext()._leistenTabsSetzen();
}

void PdfEditor::_zweiteAnsichtAktualisieren(const std::optional<QByteArray>& daten) {
    // The second viewer exists only while the view is split and the reading mode is off. The
    // reading mode deletes it but leaves the split switch alone, so the next rebuild after leaving
    // that mode creates it again.
    if (!_anzeige.geteilt || _anzeige.lesemodus) {
        if (_zweite) {
            // The shared area has to forget the viewer before it is deleted; this call also gives
            // the whole area back to the main viewer.
            _teil->setzeZweite(nullptr);
            delete _zweite;
            _zweite = nullptr;
            // A viewer created later starts without settings. With the old stamp left in place it
            // would look up to date and never receive them.
            _zweiterEinstellungsStand.clear();
        }
        return;
    }
    if (!_zweite) {
        _zweite = new PdfAnsicht(_zweiterViewer, _teil);
        _zweite->setObjectName(QStringLiteral("zweite_ansicht"));
        _zweite->show();
        _teil->setzeZweite(_zweite);
    }
    // Shorter than the main viewer's stamp, because of the changeable values only page layout and
    // copy permission enter the second viewer's settings.
    const QString stand = QStringLiteral("%1|%2").arg(static_cast<int>(_seitenLayout)).arg(_b().rechte().kopieren);
    if (stand != _zweiterEinstellungsStand) {
        _zweiterEinstellungsStand = stand;
        _zweite->setzeEinstellungen(_einstellungenFuer(true));
    }
    if (daten)
        _zweite->oeffnen(*daten, _zweiterQuellName(), _ansichtKennwoerter());
    _teil->anordnen();
}

// ---- the viewer's callbacks ------------------------------------------------------------------

void PdfEditor::_viewerBereit(const std::shared_ptr<AnsichtDokument>& dokument) {
    // Runs when the main viewer has its document: first the document's own settings, then the old
    // place, and only then the state change, so the page number taken there is that of the
    // restored place.
    if (!dokument)
        return;
    dokument->setzeKeepPageLoaded(true);
    dokument->setzeBackgroundOverride(_anzeige.transparenzgitter ? std::optional<quint32>(0) : std::nullopt);
    AnsichtSteuerung& s = _ansicht->steuerung();
    // At most one of the two is set, either the exact view or just the page. With neither, the
    // viewer stays where it opened.
    if (_wiederherstellen)
        s.setzeAnsichtsMatrix(*_wiederherstellen);
    else if (_wiederherstellenSeite)
        s.zuSeite(*_wiederherstellenSeite, SeitenAnker::Oben);
    // Used once. Left standing, they would pull the reader back the next time a document becomes
    // ready.
    _wiederherstellen.reset();
    _wiederherstellenSeite.reset();
    kontext().viewerSeiten() = _ansichtSeiten;
    kontext()._sucherErneuern();
    _zustand([&] { _aktuelleSeite = s.seitenNummer(); });
    // The first time a document is shown in this editor, form-like areas
    // may become fields by themselves (when the setting asks for it).
    kontext()._formularAutomatischErkennen();
    // Recorded before the waiting functions run, so they already see which rendering is ready.
    // Their list is emptied by the exchange before it is walked; a function that enters itself
    // again waits for the next rendering and does not change the list during the loop.
    _bereitQuelle = _geoeffnetQuelle;
    // Those waiting for this rendering check again whether it is the latest.
    for (const std::function<void()>& f : std::exchange(_nachBereit, {}))
        f();
}

void PdfEditor::_seiteGewechselt(std::optional<int> seite) {
    // Follows scrolling without a full rebuild, which would be too much work for each page passed.
    // A report of the page already known ends here.
    if (seite == _aktuelleSeite)
        return;
    _aktuelleSeite = seite;
    // What a tool on the page needs and the page display follow at once.
    _seitenMassstabSetzen();
    // Starts from the data the bar already has, so its switches and callbacks stay as the last
    // rebuild set them.
    StatusleistenDaten s = _statusleiste->daten();
    s.seite = seite;
    s.beschriftung = _beschriftungVon(seite);
    _statusleiste->setzen(std::move(s));
    // Started again with each change of page; the scale and the status bar above do not wait for
    // it.
    _seitenRuhe.start();
}

// ---- display transform and passwords ------------------------------------------------------------

QString PdfEditor::_anzeigeKennung() const {
    // Empty for the untransformed display. A turn of 90 gives #d90, with thin lines #d90l, and
    // thin lines alone give #d0l. _leseansichtAktualisieren relies on the suffix bringing exactly
    // one further # sign.
    if (_anzeige.drehung == 0 && !_anzeige.duenneLinien)
        return {};
    return QStringLiteral("#d") + QString::number(_anzeige.drehung) + (_anzeige.duenneLinien ? QStringLiteral("l") : QString());
}

QString PdfEditor::_quellName() const {
    // The third rendering of b.pdf turned by 90 is called b.pdf#3#d90. A new number or another
    // transform changes the name, and that is what makes the main viewer load again.
    return _b().name() + QLatin1Char('#') + QString::number(_ansichtNummer) + _anzeigeKennung();
}

QString PdfEditor::_zweiterQuellName() const {
    // The ending keeps this name apart from that of the main viewer, which shows the same
    // rendering.
    return _b().name() + QLatin1Char('#') + QString::number(_ansichtNummer) + QStringLiteral("#zweite");
}

std::optional<QByteArray> PdfEditor::_anzeigeDaten(const QByteArray& gezeigt) {
    // Answers at once with the given bytes, or with the kept result if it was made from these
    // bytes in this way. Otherwise it starts the transform and returns nothing; the rebuild at its
    // end asks again and then finds the result.
    if (_anzeige.drehung == 0 && !_anzeige.duenneLinien)
        return gezeigt;
    const std::pair<int, bool> art(_anzeige.drehung, _anzeige.duenneLinien);
    // The very bytes the cache was made from, not only equal ones.
    if (_umgeformtAus && _umgeformtAus->constData() == gezeigt.constData() && _umgeformtAus->size() == gezeigt.size() &&
        _umgeformtArt == art)
        return _umgeformtPdf;
    // One transform runs at a time. If 180 is chosen while 90 is being made, the result for 90 is
    // still stored, but the following rebuild sees that it does not match and starts the one for
    // 180.
    if (_umformungLaeuft)
        return std::nullopt;
    _umformungLaeuft = true;
    QPointer<PdfEditor> selbst(this);
    zukunft::wennFertig(
        this, anmerkungen_schreiben::ansichtUmformen(gezeigt, _anzeige.drehung, _anzeige.duenneLinien, _ansichtKennwoerter()),
        [selbst, gezeigt, art](QFuture<QByteArray> f) {
            if (!selbst)
                return;
            try {
                // A future that failed holds no result to read. Waiting on it throws the stored
                // exception again, which leads into the branch below.
                if (f.resultCount() == 0)
                    f.waitForFinished();
                selbst->_umgeformtPdf = f.result();
                // Keeping the source array also keeps its shared buffer alive. Its address cannot
                // be given to other bytes meanwhile, and the comparison by address above relies on
                // that.
                selbst->_umgeformtAus = gezeigt;
                selbst->_umgeformtArt = art;
            } catch (...) {
                // Back to the untransformed display. With the switches left on, the rebuild below
                // would start the same failing transform again and again.
                selbst->_anzeige.drehung = 0;
                selbst->_anzeige.duenneLinien = false;
                selbst->_meldung(sprache::tr("Die Ansicht ließ sich nicht umstellen"));
            }
            // Cleared after success and failure alike, and before the rebuild, which would
            // otherwise take the transform for still running and show the loading circle for good.
            selbst->_umformungLaeuft = false;
            selbst->_zustand();
        });
    return std::nullopt;
}

KennwortGeber PdfEditor::_ansichtKennwoerter() const {
    // Collects the document's own opening password and the one the editor was started with,
    // leaving out empty ones and a repetition. The returned function hands them out one after
    // another, then nothing, which ends the attempts.
    QStringList kandidaten;
    if (_b().schutz() && !_b().schutz()->oeffnen.isEmpty())
        kandidaten << _b().schutz()->oeffnen;
    if (_startKennwort && !_startKennwort->isEmpty() && !kandidaten.contains(*_startKennwort))
        kandidaten << *_startKennwort;
    // The position is shared between copies of the function, so a copy goes on where another
    // stopped instead of starting over. Each call of _ansichtKennwoerter begins with a fresh one.
    auto naechster = std::make_shared<int>(0);
    return [kandidaten, naechster]() -> std::optional<QString> {
        if (*naechster >= kandidaten.size())
            return std::nullopt;
        return kandidaten[(*naechster)++];
    };
}

// ---- magnifier ------------------------------------------------------------------------------

void PdfEditor::_lupeAktualisieren() {
    if (!_lupe)
        return;
    // Hidden while switched off, while the pointer is not over the area, outside the reading mode,
    // and while the loading circle replaces the viewers, as there is nothing to enlarge then.
    if (!_anzeige.lupeAn || !_lupenPosition || _modus != EditorModus::lesen || !_teil->isVisible()) {
        _lupe->hide();
        return;
    }
    const QPointF p = *_lupenPosition;
    // With the pointer at 400, 500 and a size of 180 the circle begins at 310, 300 and has its
    // centre at 400, 390. At a height of 150 its top stops at 0, so the centre is only 60 above
    // the pointer. The shadow margin is then taken off, because the widget begins that much
    // further out.
    const int seite = static_cast<int>(lupeGroesse);
    // Always the point under the pointer; the glass floats 110 above it
    // and is pushed down only near the top edge.
    _lupe->move(static_cast<int>(std::lround(p.x() - seite / 2.0)) - Lupe::schattenRand,
                static_cast<int>(std::lround(std::max(p.y() - 200, 0.0))) - Lupe::schattenRand);
    // The excerpt is 180 / 2.5 = 72 pixels wide and high; painting it into the full circle does
    // the enlarging.
    const double quelle = lupeGroesse / lupeFaktor;
    const QPoint imTeil = _teil->mapFrom(_bereich, p.toPoint());
    const QRect ausschnitt(static_cast<int>(std::lround(imTeil.x() - quelle / 2)),
                           static_cast<int>(std::lround(imTeil.y() - quelle / 2)), static_cast<int>(quelle),
                           static_cast<int>(quelle));
    // Taken from the viewers' shared area and not from _bereich, because the magnifier is a child
    // of _bereich and would end up in its own picture.
    _lupe->setzen(_teil->grab(ausschnitt));
    _lupe->show();
    _lupe->raise();
}

bool PdfEditor::eventFilter(QObject* objekt, QEvent* ereignis) {
    // Installed on the application while the magnifier is on, so events of all its widgets pass
    // through here; the cheap tests come first. Events are only watched and always passed on. The
    // widget test also makes the cast below valid.
    if (!_anzeige.lupeAn || !_bereich || !objekt->isWidgetType())
        return QWidget::eventFilter(objekt, ereignis);
    const QEvent::Type typ = ereignis->type();
    auto* widget = static_cast<QWidget*>(objekt);
    if (typ == QEvent::Leave && widget == _bereich) {
        _lupenPosition.reset();
        _lupeAktualisieren();
    } else if ((typ == QEvent::MouseMove || typ == QEvent::MouseButtonPress) &&
               (widget == _bereich || _bereich->isAncestorOf(widget)) && widget != _lupe) {
        // The events come from various widgets inside the area, each with its own coordinates, so
        // the position is worked out from the global one.
        const auto* maus = static_cast<QMouseEvent*>(ereignis);
        const QPointF p = _bereich->mapFromGlobal(maus->globalPosition());
        // With a button held, moves keep coming after the pointer has left the area. The position
        // is then dropped, which hides the magnifier.
        if (QRectF(_bereich->rect()).contains(p))
            _lupenPosition = p;
        else
            _lupenPosition.reset();
        _lupeAktualisieren();
    }
    return QWidget::eventFilter(objekt, ereignis);
}

// ---- the view switches ----------------------------------------------------------------------

void PdfEditor::_rasterUmschalten() {
    _zustand([this] { _anzeige.rasterAn = !_anzeige.rasterAn; });
}

void PdfEditor::_lupeUmschalten() {
    // The old position is dropped in either direction, so the magnifier cannot appear where the
    // pointer was last time.
    _zustand([this] {
        _anzeige.lupeAn = !_anzeige.lupeAn;
        _lupenPosition.reset();
    });
    if (_anzeige.lupeAn) {
        // The filter sees every event of the application's main thread, so it is installed only
        // for as long as the magnifier is on.
        qApp->installEventFilter(this);
        // Shown at once where the pointer already is.
        const QPoint p = _bereich->mapFromGlobal(QCursor::pos());
        // The rectangle alone would also match where something else covers the area; underMouse
        // rules that out.
        if (_bereich->rect().contains(p) && _bereich->underMouse()) {
            _lupenPosition = QPointF(p);
            _lupeAktualisieren();
        }
    } else {
        qApp->removeEventFilter(this);
    }
}

void PdfEditor::_layoutSetzen(SeitenLayout layout) {
    if (layout == _seitenLayout)
        return;
    // Read before the switch, as the new arrangement may bring another page into view. Readiness
    // is asked again afterwards, before the jump.
    const std::optional<int> seite = _viewer->istBereit() ? _viewer->seitenNummer() : std::nullopt;
    _zustand([&] { _seitenLayout = layout; });
    // The pages move to other places: the page read stays in view, whole.
    if (seite && _viewer->istBereit())
        _viewer->zuSeite(*seite, SeitenAnker::Ganz);
}

void PdfEditor::_geteiltSetzen(bool an) {
    _zustand([&] { _anzeige.geteilt = an; });
}

void PdfEditor::_duenneLinienSetzen(bool an) {
    // Changes the suffix from _anzeigeKennung, so the main viewer gets transformed bytes under a
    // new name and returns to the same page, not to the exact view.
    _zustand([&] { _anzeige.duenneLinien = an; });
}

void PdfEditor::_lesemodusSetzen(bool an) {
    // Bars, side panel and second viewer disappear through the checks in the rebuild. Their own
    // switches are left alone, so they come back when the mode ends.
    _zustand([&] { _anzeige.lesemodus = an; });
}

void PdfEditor::_kommentareAusSetzen(bool an) {
    // Part of the main viewer's stamp, so it receives new settings. The second viewer goes on
    // drawing annotations.
    _zustand([&] { _anzeige.kommentareAus = an; });
}

void PdfEditor::_seitenleisteUmschalten() {
    // With no choice made yet, the state shown counts: in a wide area the panel is open, so the
    // first switch closes it, and in a narrow one it opens it.
    _zustand([this] { _seitenleisteOffen = !_seitenleisteOffen.value_or(_breit); });
}

AnsichtSteuerung& PdfEditor::zweiterViewer() const { return *_zweiterViewer; }

// ---- prompts and go to page ----------------------------------------------------------------

QFuture<std::optional<double>> PdfEditor::_zahlErfragen(const QString& erklaerung, const QString& titel,
                                                        const QString& praefix, const QString& suffix,
                                                        const QString& vorgabe) {
    return eingabe_dialoge::zahlErfragen(
        this, {.titel = titel, .erklaerung = erklaerung, .praefix = praefix, .suffix = suffix, .vorgabe = vorgabe});
}

QFuture<std::optional<QString>> PdfEditor::_textErfragen(const QString& titel, const QString& vorgabe) {
    return eingabe_dialoge::textErfragen(this, titel, vorgabe);
}

QFuture<void> PdfEditor::_seiteWaehlen() {
    // Without a label on the first page it asks for a number, otherwise for a label. The returned
    // future finishes after the dialog's answer is handled, and also when there was none, so a
    // caller waiting for it is not left hanging.
    const int anzahl = _b().seitenzahl();
    // Shared because a QPromise cannot be copied, while both it and the callback that finishes it
    // have to outlive this call.
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    if (!_b().beschriftungVon(0)) {
        zukunft::wennFertig(
            this,
            _zahlErfragen(sprache::tr("1 bis {0}", {anzahl}), sprache::tr("Gehe zu Seite"), {}, {},
                          QString::number(_aktuelleSeite.value_or(1))),
            [this, anzahl, versprechen](QFuture<std::optional<double>> f) {
                const std::optional<double> zahl = zukunft::ergebnisOderLeer(f);
                if (zahl && _viewer->istBereit() && anzahl > 0) {
                    kontext()._ansichtMerken();
                    // Limited first, rounded afterwards: in a document of 12 pages 0 leads to page
                    // 1, 99 to page 12 and 3.6 to page 4.
                    const double begrenzt = std::clamp(*zahl, 1.0, double(anzahl));
                    _viewer->zuSeite(static_cast<int>(std::lround(begrenzt)));
                }
                versprechen->finish();
            });
    } else {
        QList<std::optional<QString>> beschriftungen;
        // Pages without a label get their number instead, so the list has one entry for each page
        // and a position in it is also the page index.
        for (int i = 0; i < anzahl; ++i)
            beschriftungen << _b().beschriftungVon(i).value_or(QString::number(i + 1));
        const QString vorgabe = anzahl > 0 ? *beschriftungen[_seitenIndex()] : QString();
        zukunft::wennFertig(this, _textErfragen(sprache::tr("Gehe zu Seite"), vorgabe),
                            [this, beschriftungen, versprechen](QFuture<std::optional<QString>> f) {
                                const std::optional<QString> antwort = zukunft::ergebnisOderLeer(f);
                                if (antwort && _viewer->istBereit()) {
                                    const auto index = seiten_auswahl::seiteZuEingabe(*antwort, beschriftungen);
                                    // An input that matches no page leaves the view alone and is
                                    // only reported. The old place is remembered just for a real
                                    // jump, and the index counted from 0 becomes the viewer's
                                    // number by adding 1.
                                    if (!index) {
                                        _meldung(sprache::tr("Seite „{0}“ gibt es nicht", {antwort->trimmed()}));
                                    } else {
                                        kontext()._ansichtMerken();
                                        _viewer->zuSeite(*index + 1);
                                    }
                                }
                                versprechen->finish();
                            });
    }
    return versprechen->future();
}

}  // namespace velmor

#include "screens/editor/leseansicht.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_auswahl.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "kern/einstellungen.h"
#include "l10n/sprache.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/text_sucher.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_antwort.h"
#include "theme.h"
#include "widgets/eingabe_dialoge.h"
#include "widgets/laufbalken.h"
#include "widgets/raster_maler.h"
#include "widgets/statusleiste.h"
#include "widgets/vorschau_aufloesung.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace pdf_editor_intern {

// The spinning circle shown while there is nothing to show yet.
class Ladekreis : public QWidget {
public:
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
    void showEvent(QShowEvent*) override { _uhr.start(); }
    void hideEvent(QHideEvent*) override { _uhr.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF kreis(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
        p.setPen(QPen(theme::aktuell().sekundaer, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(kreis, -_winkel * 16, 100 * 16);
    }

private:
    QTimer _uhr;
    int _winkel = 0;
};

// The round magnifier: 180 pixels across, 2.5 times the area under the
// pointer, with its border and shadow. It takes no pointer input.
class Lupe : public QWidget {
public:
    static constexpr int schattenRand = 12;

    // `beobachten` sees every event of the application while the
    // magnifier is installed as its filter.
    Lupe(QWidget* parent, std::function<void(QObject*, QEvent*)> beobachten)
        : QWidget(parent), _beobachten(std::move(beobachten)) {
        setObjectName(QStringLiteral("lupe"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const int seite = static_cast<int>(EditorLeseansicht::lupeGroesse) + 2 * schattenRand;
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
    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        _beobachten(objekt, ereignis);
        return QWidget::eventFilter(objekt, ereignis);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF kreis(schattenRand, schattenRand, EditorLeseansicht::lupeGroesse, EditorLeseansicht::lupeGroesse);
        // The shadow 0x55000000, 3 down, softened over 8 pixels.
        p.setPen(Qt::NoPen);
        for (int i = 8; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 0x55 * (9 - i) / 9 / 4));
            p.drawEllipse(kreis.translated(0, 3).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0));
        }
        QPainterPath pfad;
        pfad.addEllipse(kreis);
        p.save();
        p.setClipPath(pfad);
        p.fillRect(kreis, QColor(0x9E, 0x9E, 0x9E));
        if (!_bild.isNull())
            p.drawPixmap(kreis, _bild, QRectF(_bild.rect()));
        p.restore();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(0xFF1AA3D6), 3));
        p.drawEllipse(kreis.adjusted(1.5, 1.5, -1.5, -1.5));
    }

private:
    std::function<void(QObject*, QEvent*)> _beobachten;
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
    void setzeHaupt(QWidget* w) { _haupt = w; }
    void setzeZweite(QWidget* w) {
        _zweite = w;
        anordnen();
    }
    bool nebeneinander() const { return width() > 1.2 * height(); }
    void anordnen() {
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
    AnsichtsFlaeche(EditorLeseansicht* leseansicht, QWidget* parent) : QWidget(parent), _leseansicht(leseansicht) {
        setObjectName(QStringLiteral("ansichtsflaeche"));
    }

protected:
    void resizeEvent(QResizeEvent*) override { _leseansicht->_flaecheAnordnen(); }

private:
    EditorLeseansicht* _leseansicht;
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

EditorLeseansicht::EditorLeseansicht(EditorKontext& kontext) : EditorFamilie(kontext) {
    _startKennwort = _k._b().daten().schutz ? std::optional<QString>(_k._b().daten().schutz->oeffnen) : std::nullopt;
}

EditorLeseansicht::~EditorLeseansicht() {
    // The magnifier outlives this family by a moment as a child widget of
    // the editor: it must not report events back to it any more.
    if (_lupe && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(_lupe);
}

void EditorLeseansicht::_steuerungenSetzen(PdfAnsichtSteuerung* eigen, PdfAnsichtSteuerung* zweite) {
    _viewerEigen = eigen;
    _zweiterViewer = zweite;
}

FarbMatrix EditorLeseansicht::nachtFilter() {
    // Every channel becomes 255 − grey; alpha stays.
    return {-0.33, -0.66, -0.11, 0, 255,  //
            -0.33, -0.66, -0.11, 0, 255,  //
            -0.33, -0.66, -0.11, 0, 255,  //
            0,     0,     0,     1, 0};
}

QWidget* EditorLeseansicht::_leseansichtBauen(QWidget* eltern) {
    auto* seite = new QWidget(eltern);
    seite->setObjectName(QStringLiteral("leseansicht"));
    auto* spalte = new QVBoxLayout(seite);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);

    // The places of the tool bar and the search bar; empty they take no room.
    _werkzeugPlatz = new QWidget(seite);
    _werkzeugPlatz->setObjectName(QStringLiteral("werkzeugleiste_platz"));
    (new QVBoxLayout(_werkzeugPlatz))->setContentsMargins(0, 0, 0, 0);
    _werkzeugPlatz->hide();
    // The search family owns its place; it is made here, where it stands.
    QWidget*& suchPlatz = _k.suchPlatz();
    suchPlatz = new QWidget(seite);
    suchPlatz->setObjectName(QStringLiteral("suchleiste_platz"));
    (new QVBoxLayout(suchPlatz))->setContentsMargins(0, 0, 0, 0);
    suchPlatz->hide();
    spalte->addWidget(_k._vorleseLeisteBauen(seite));
    spalte->addWidget(_werkzeugPlatz);
    spalte->addWidget(suchPlatz);

    _flaeche = new AnsichtsFlaeche(this, seite);
    spalte->addWidget(_flaeche, 1);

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
    _lupe = new Lupe(_bereich, [this](QObject* objekt, QEvent* ereignis) { _lupenEreignis(objekt, ereignis); });

    _k._leisteBauen(_flaeche);
    // The status bar is built by the first rebuild, after the first page
    // was asked for: the engine draws while it is made.
    _spalte = spalte;

    QObject::connect(_ansicht, &PdfAnsicht::oeffnenFehlgeschlagen, _k.dialogEltern(), [this] {
        _k._b().anmerkungenLesen();
        _leistenAufgeschoben = false;
        _k._zustand();
    });
    QObject::connect(_ansicht, &PdfAnsicht::ersteSichtGemalt, _k.dialogEltern(), [this] { _leistenFreigeben(); });
    return seite;
}

// ---- layout of the viewer area ----------------------------------------------------------

bool EditorLeseansicht::_ansichtsGroesseVorwegnehmen(const QSize& editor, bool mitLeisten) {
    if (!_ansicht || _k.dialogEltern()->testAttribute(Qt::WA_Resized) || _k.modus() != EditorModus::lesen)
        return false;
    // The rows above and below the page area, as the two columns stack them
    // (the tool bar is not built yet: only the pages below the first may
    // count as visible for a moment, and those wait behind it). Both bars
    // have fixed heights, which is what the layout gives them, not their
    // size hints.
    int hoehe = editor.height();
    hoehe -= _k._appLeistenHoehe();
    if (mitLeisten)
        hoehe -= Statusleiste::hoehe;
    // What the ready step sets on the document, before the first render.
    if (const std::shared_ptr<AnsichtDokument> dokument = _ansicht->dokument()) {
        dokument->setzeKeepPageLoaded(true);
        dokument->setzeBackgroundOverride(_k.anzeige().transparenzgitter ? std::optional<quint32>(0) : std::nullopt);
    }
    _ansicht->groesseVorwegnehmen(QSize(_k._bereichBreite(editor.width()), hoehe));
    return true;
}

void EditorLeseansicht::_leistenFreigeben() {
    // The first view is up: the annotations the open left for later are
    // read now, the comment list and counters fill in as they come.
    _k._b().anmerkungenLesen();
    if (!_leistenAufgeschoben)
        return;
    _leistenAufgeschoben = false;
    _k._zustand();
}

void EditorLeseansicht::_flaecheAnordnen() {
    if (!_flaeche)
        return;
    const double w = _flaeche->width();
    const int h = _flaeche->height();
    // The side panel takes its part; the pages lie beside or under it.
    const int links = _k._leisteAnordnen(w, h);
    _bereich->setGeometry(links, 0, _k._bereichBreite(w), h);
}

// ---- rebuilding ---------------------------------------------------------------------------

PdfAnsichtEinstellungen EditorLeseansicht::_einstellungenFuer(bool zweite) {
    PdfAnsichtEinstellungen e;
    e.seitenRand = seiten_layout::rand;
    e.layout = seiten_layout::layoutFunktion(_k.anzeige().seitenLayout);
    e.hintergrund = QColor::fromRgba(0xFF9E9E9E);
    e.schattenFarbe = QColor(0, 0, 0, 138);
    e.schattenVersatz = {2, 2};
    e.schattenUnschaerfe = 4;
    e.schattenAusdehnung = 2;
    e.textAuswahl = _k._b().daten().rechte.kopieren;
    e.renderSkala = &vorschau_aufloesung::vorschauSkala;
    QPointer<QWidget> selbst(_k.dialogEltern());
    // Both viewers carry their scroll bars in the whole-view overlay.
    e.ansichtsEbenen = [](AnsichtsEbenenKontext& k) {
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
    if (zweite) {
        e.anmerkungenZeichnen = true;
        e.bildSpeicher = zweiterBildSpeicher;
        e.bereit = [](const std::shared_ptr<AnsichtDokument>& dokument, AnsichtSteuerung&) {
            dokument->setzeKeepPageLoaded(true);
        };
        return e;
    }
    e.anmerkungenZeichnen = !_k.anzeige().kommentareAus;
    e.bildSpeicher = vorschau_aufloesung::seitenbildSpeicher;
    e.kontextMenue = [this, selbst](const KontextMenueAnfrage& anfrage) -> QWidget* {
        return selbst ? _k._kontextMenue(anfrage) : nullptr;
    };
    e.seitenMaler << [this, selbst](QPainter& maler, const QRectF& rechteck, const AnsichtSeite& seite) {
        if (!selbst)
            return;
        if (TextSucher* sucher = _k.sucher(); sucher && _k.suchleisteOffen())
            sucher->trefferMalen(maler, rechteck, seite);
    };
    if (Einstellungen::instanz().nachtmodus)
        e.farbFilter = nachtFilter();
    if (_k.anzeige().transparenzgitter)
        e.hintergrundMaler << [](QPainter& maler, const QRectF& rechteck, const AnsichtSeite& seite) {
            raster_maler::transparenzgitterMalen(maler, rechteck, AngezeigteSeite{seite.breite, seite.hoehe, seite.drehung});
        };
    // Jumps inside the document; outside addresses wait for their
    // confirmation dialog.
    e.linkAntippen = [this, selbst](const PdfLink& link) {
        if (selbst)
            _k._linkAntippen(link);
    };
    e.bereit = [this, selbst](const std::shared_ptr<AnsichtDokument>& dokument, AnsichtSteuerung&) {
        if (selbst)
            _viewerBereit(dokument);
    };
    e.seiteGeaendert = [this, selbst](std::optional<int> seite) {
        if (selbst)
            _seiteGewechselt(seite);
    };
    e.seitenEbenen = [this, selbst](SeitenEbenenKontext& kontext) {
        if (selbst)
            _k._seitenEbenen(kontext);
    };
    return e;
}

void EditorLeseansicht::_seitenMassstabSetzen() {
    // The tool state's page-wide scale of the current page.
    std::optional<double> massstab;
    if (_k._b().seitenzahl() > 0)
        for (const Messbereich& m : _k._b().eintraege()[_k._seitenIndex()]->messbereiche)
            if (!m.box) {
                massstab = m.massstab;
                break;
            }
    _k.steuerung().seitenMassstab = massstab;
}

std::optional<QString> EditorLeseansicht::_beschriftungVon(std::optional<int> seite) const {
    if (!seite || *seite < 1 || *seite > _k._b().seitenzahl())
        return std::nullopt;
    return struktur_bearbeitung::beschriftungVon(_k._b(), *seite - 1);
}

void EditorLeseansicht::_leseansichtAktualisieren() {
    const PdfBearbeitung& b = _k._b();
    AnzeigeZustand& anzeige = _k.anzeige();
    const int anzahl = b.seitenzahl();

    _seitenMassstabSetzen();

    // The viewers.
    const std::optional<QByteArray>& gezeigt = _k.ansichtPdf();
    const std::optional<QByteArray> daten = gezeigt ? _anzeigeDaten(*gezeigt) : std::nullopt;
    _laden->setVisible(!daten);
    _teil->setVisible(daten.has_value());
    const QString stand = QStringLiteral("%1|%2|%3|%4|%5")
                              .arg(Einstellungen::instanz().nachtmodus)
                              .arg(static_cast<int>(anzeige.seitenLayout))
                              .arg(anzeige.kommentareAus)
                              .arg(b.daten().rechte.kopieren)
                              .arg(anzeige.transparenzgitter);
    if (stand != _einstellungsStand) {
        _einstellungsStand = stand;
        _ansicht->setzeEinstellungen(_einstellungenFuer(false));
    }
    if (daten) {
        const QString quelle = _quellName();
        if (quelle != _geoeffnetQuelle) {
            // The reader stays where they were: at the same view after a new
            // rendering, at the same page after a turn of the display.
            const bool gleicheForm = _geoeffnetQuelle.endsWith(_anzeigeKennung()) &&
                                     _geoeffnetQuelle.count(QLatin1Char('#')) == quelle.count(QLatin1Char('#'));
            _wiederherstellen.reset();
            _wiederherstellenSeite.reset();
            if (_ansicht->istBereit()) {
                if (gleicheForm)
                    _wiederherstellen = _ansicht->steuerung().ansichtsMatrix();
                else
                    _wiederherstellenSeite = _ansicht->steuerung().seitenNummer();
            }
            _geoeffnetQuelle = quelle;
            // The bytes the model was loaded from are shown from the model's
            // engine document, opened, measured and unlocked once already.
            if (auto geteilt = _k._b().ansichtsDokument(*daten))
                _ansicht->zeigen(std::move(geteilt));
            else
                _ansicht->oeffnen(*daten, quelle, _ansichtKennwoerter());
        }
    }
    _zweiteAnsichtAktualisieren(daten);
    // The first page renders ahead for the size the window will give; the
    // tool bar waits until that page is painted. Set before: the viewer's
    // ready step, which the size sets off, rebuilds the view from inside.
    if (const std::optional<QSize> vorweg = std::exchange(_vorwegGroesse, std::nullopt); vorweg && daten) {
        _leistenAufgeschoben = true;
        if (!_ansichtsGroesseVorwegnehmen(*vorweg, !anzeige.lesemodus))
            _leistenAufgeschoben = false;
    }

    // Tool bar, search bar and status bar.
    // While there is nothing to show the view is only the loading circle.
    if (!_leistenAufgeschoben)
        _k._werkzeugleisteAktualisieren();
    _werkzeugPlatz->setVisible(daten && !anzeige.lesemodus && _werkzeugPlatz->layout()->count() > 0);
    // The search bar is in its place once it was first opened.
    _k.suchPlatz()->setVisible(daten && _k.suchleisteOffen() && _k.suchPlatz()->layout()->count() > 0);
    _k._suchleisteAktualisieren();
    if (!_statusleiste) {
        _statusleiste = new Statusleiste(_spalte->parentWidget());
        _spalte->addWidget(_statusleiste);
    }
    _statusleiste->setVisible(daten && !anzeige.lesemodus);
    StatusleistenDaten s;
    s.raster = anzeige.rasterAn;
    s.rasterUmschalten = [this] { _k._rasterUmschalten(); };
    s.lupe = anzeige.lupeAn;
    s.lupeUmschalten = [this] { _lupeUmschalten(); };
    s.beschriftung = _beschriftungVon(_k.aktuelleSeite());
    s.layout = anzeige.seitenLayout;
    s.layoutSetzen = [this](SeitenLayout l) { _k._layoutSetzen(l); };
    s.ansicht = &_k.viewer();
    s.seite = _k.aktuelleSeite();
    s.seitenzahl = anzahl;
    s.seiteWaehlen = [this] { _seiteWaehlen(); };
    _statusleiste->setzen(std::move(s));

    // The side panel: its place is kept from the start, so the pages keep
    // their width; what it shows comes with the tool bar.
    _flaecheAnordnen();
    if (_k.seitenleisteGezeigt() && !_leistenAufgeschoben) {
        _k._seitenleisteSetzen();
    }
    _lupeAktualisieren();
    // The page layers follow every state change (grid, guides, comments
    // shown, the document's fields and annotations).
    if (_ansicht->istBereit())
        _ansicht->neuAufbauen();
}

void EditorLeseansicht::_zweiteAnsichtAktualisieren(const std::optional<QByteArray>& daten) {
    if (!_k.anzeige().geteilt || _k.anzeige().lesemodus) {
        if (_zweite) {
            _teil->setzeZweite(nullptr);
            delete _zweite;
            _zweite = nullptr;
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
    const QString stand =
        QStringLiteral("%1|%2").arg(static_cast<int>(_k.anzeige().seitenLayout)).arg(_k._b().daten().rechte.kopieren);
    if (stand != _zweiterEinstellungsStand) {
        _zweiterEinstellungsStand = stand;
        _zweite->setzeEinstellungen(_einstellungenFuer(true));
    }
    if (daten)
        _zweite->oeffnen(*daten, _zweiterQuellName(), _ansichtKennwoerter());
    _teil->anordnen();
}

// ---- the viewer's callbacks ------------------------------------------------------------------

void EditorLeseansicht::_viewerBereit(const std::shared_ptr<AnsichtDokument>& dokument) {
    if (!dokument)
        return;
    // A document without pages has no first view to paint.
    if (dokument->seiten().isEmpty())
        QTimer::singleShot(0, _k.dialogEltern(), [this] { _leistenFreigeben(); });
    dokument->setzeKeepPageLoaded(true);
    dokument->setzeBackgroundOverride(_k.anzeige().transparenzgitter ? std::optional<quint32>(0) : std::nullopt);
    AnsichtSteuerung& s = _ansicht->steuerung();
    if (_wiederherstellen)
        s.setzeAnsichtsMatrix(*_wiederherstellen);
    else if (_wiederherstellenSeite)
        s.zuSeite(*_wiederherstellenSeite, SeitenAnker::Oben);
    _wiederherstellen.reset();
    _wiederherstellenSeite.reset();
    _k._viewerSeitenUebernehmen();
    _k._sucherErneuern();
    _k._zustand([&] { _k.aktuelleSeite() = s.seitenNummer(); });
    // The first time a document is shown in this editor, form-like areas
    // may become fields by themselves (when the setting asks for it).
    _k._formularAutomatischErkennen();
    // Those waiting for this rendering check again whether it is the latest.
    _k._renderGezeigt(_geoeffnetQuelle);
}

void EditorLeseansicht::_seiteGewechselt(std::optional<int> seite) {
    if (seite == _k.aktuelleSeite())
        return;
    _k.aktuelleSeite() = seite;
    // The page in view gets its annotations next while they are still read.
    if (seite)
        _k._b().anmerkungenVorziehen(*seite - 1);
    // What a tool on the page needs and the page display follow at once.
    _seitenMassstabSetzen();
    // The page changes while the first rebuild asks for it, before the
    // status bar is built; that rebuild shows the page then.
    if (_statusleiste) {
        StatusleistenDaten s = _statusleiste->daten();
        s.seite = seite;
        s.beschriftung = _beschriftungVon(seite);
        _statusleiste->setzen(std::move(s));
    }
    _k._seitenRuheStarten();
}

// ---- display transform and passwords ------------------------------------------------------------

QString EditorLeseansicht::_anzeigeKennung() const {
    const AnzeigeZustand& a = _k.anzeige();
    if (a.drehung == 0 && !a.duenneLinien)
        return {};
    return QStringLiteral("#d") + QString::number(a.drehung) + (a.duenneLinien ? QStringLiteral("l") : QString());
}

QString EditorLeseansicht::_quellName() const {
    return _k._b().name() + QLatin1Char('#') + QString::number(_k.ansichtNummer()) + _anzeigeKennung();
}

QString EditorLeseansicht::_zweiterQuellName() const {
    return _k._b().name() + QLatin1Char('#') + QString::number(_k.ansichtNummer()) + QStringLiteral("#zweite");
}

std::optional<QByteArray> EditorLeseansicht::_anzeigeDaten(const QByteArray& gezeigt) {
    AnzeigeZustand& a = _k.anzeige();
    if (a.drehung == 0 && !a.duenneLinien)
        return gezeigt;
    const std::pair<int, bool> art(a.drehung, a.duenneLinien);
    // The very bytes the cache was made from, not only equal ones.
    if (_umgeformtAus && _umgeformtAus->constData() == gezeigt.constData() && _umgeformtAus->size() == gezeigt.size() &&
        _umgeformtArt == art)
        return _umgeformtPdf;
    if (_umformungLaeuft)
        return std::nullopt;
    _umformungLaeuft = true;
    QPointer<QWidget> selbst(_k.dialogEltern());
    zukunft::wennFertig(
        _k.dialogEltern(), anmerkungen_schreiben::ansichtUmformen(gezeigt, a.drehung, a.duenneLinien, _ansichtKennwoerter()),
        [this, selbst, gezeigt, art](QFuture<QByteArray> f) {
            if (!selbst)
                return;
            try {
                if (f.resultCount() == 0)
                    f.waitForFinished();
                _umgeformtPdf = f.result();
                _umgeformtAus = gezeigt;
                _umgeformtArt = art;
            } catch (...) {
                _k.anzeige().drehung = 0;
                _k.anzeige().duenneLinien = false;
                _k._meldung(sprache::tr("Die Ansicht ließ sich nicht umstellen"));
            }
            _umformungLaeuft = false;
            _k._zustand();
        });
    return std::nullopt;
}

KennwortGeber EditorLeseansicht::_ansichtKennwoerter() const {
    QStringList kandidaten;
    if (const auto& schutz = _k._b().daten().schutz) {
        if (!schutz->oeffnen.isEmpty())
            kandidaten << schutz->oeffnen;
        // A file opened with its permissions password, the open one unknown.
        if (schutz->eigner && !schutz->eigner->isEmpty() && !kandidaten.contains(*schutz->eigner))
            kandidaten << *schutz->eigner;
    }
    if (_startKennwort && !_startKennwort->isEmpty() && !kandidaten.contains(*_startKennwort))
        kandidaten << *_startKennwort;
    auto naechster = std::make_shared<int>(0);
    return [kandidaten, naechster]() -> std::optional<QString> {
        if (*naechster >= kandidaten.size())
            return std::nullopt;
        return kandidaten[(*naechster)++];
    };
}

// ---- magnifier ------------------------------------------------------------------------------

void EditorLeseansicht::_lupeAktualisieren() {
    if (!_lupe)
        return;
    if (!_k.anzeige().lupeAn || !_lupenPosition || _k.modus() != EditorModus::lesen || !_teil->isVisible()) {
        _lupe->hide();
        return;
    }
    const QPointF p = *_lupenPosition;
    const int seite = static_cast<int>(lupeGroesse);
    // Always the point under the pointer; the glass floats 110 above it
    // and is pushed down only near the top edge.
    _lupe->move(static_cast<int>(std::lround(p.x() - seite / 2.0)) - Lupe::schattenRand,
                static_cast<int>(std::lround(std::max(p.y() - 200, 0.0))) - Lupe::schattenRand);
    const double quelle = lupeGroesse / lupeFaktor;
    const QPoint imTeil = _teil->mapFrom(_bereich, p.toPoint());
    const QRect ausschnitt(static_cast<int>(std::lround(imTeil.x() - quelle / 2)),
                           static_cast<int>(std::lround(imTeil.y() - quelle / 2)), static_cast<int>(quelle),
                           static_cast<int>(quelle));
    _lupe->setzen(_teil->grab(ausschnitt));
    _lupe->show();
    _lupe->raise();
}

void EditorLeseansicht::_lupenEreignis(QObject* objekt, QEvent* ereignis) {
    if (!_k.anzeige().lupeAn || !_bereich || !objekt->isWidgetType())
        return;
    const QEvent::Type typ = ereignis->type();
    auto* widget = static_cast<QWidget*>(objekt);
    if (typ == QEvent::Leave && widget == _bereich) {
        _lupenPosition.reset();
        _lupeAktualisieren();
    } else if ((typ == QEvent::MouseMove || typ == QEvent::MouseButtonPress) &&
               (widget == _bereich || _bereich->isAncestorOf(widget)) && widget != _lupe) {
        const auto* maus = static_cast<QMouseEvent*>(ereignis);
        const QPointF p = _bereich->mapFromGlobal(maus->globalPosition());
        if (QRectF(_bereich->rect()).contains(p))
            _lupenPosition = p;
        else
            _lupenPosition.reset();
        _lupeAktualisieren();
    }
}

void EditorLeseansicht::_lupeUmschalten() {
    AnzeigeZustand& a = _k.anzeige();
    _k._zustand([&] {
        a.lupeAn = !a.lupeAn;
        _lupenPosition.reset();
    });
    if (a.lupeAn) {
        qApp->installEventFilter(_lupe);
        // Shown at once where the pointer already is.
        const QPoint p = _bereich->mapFromGlobal(QCursor::pos());
        if (_bereich->rect().contains(p) && _bereich->underMouse()) {
            _lupenPosition = QPointF(p);
            _lupeAktualisieren();
        }
    } else {
        qApp->removeEventFilter(_lupe);
    }
}

AnsichtSteuerung& EditorLeseansicht::zweiterViewer() const { return *_zweiterViewer; }

// ---- go to page ----------------------------------------------------------------

QFuture<void> EditorLeseansicht::_seiteWaehlen() {
    const int anzahl = _k._b().seitenzahl();
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    if (!struktur_bearbeitung::beschriftungVon(_k._b(), 0)) {
        zukunft::wennFertig(
            _k.dialogEltern(),
            _k._zahlErfragen(sprache::tr("1 bis {0}", {anzahl}), sprache::tr("Gehe zu Seite"), {}, {},
                             QString::number(_k.aktuelleSeite().value_or(1))),
            [this, anzahl, versprechen](QFuture<std::optional<double>> f) {
                const std::optional<double> zahl = zukunft::ergebnisOderLeer(f);
                if (zahl && _k.viewer().istBereit() && anzahl > 0) {
                    _k._ansichtMerken();
                    const double begrenzt = std::clamp(*zahl, 1.0, double(anzahl));
                    _k.viewer().zuSeite(static_cast<int>(std::lround(begrenzt)));
                }
                versprechen->finish();
            });
    } else {
        QList<std::optional<QString>> beschriftungen;
        for (int i = 0; i < anzahl; ++i)
            beschriftungen << struktur_bearbeitung::beschriftungVon(_k._b(), i).value_or(QString::number(i + 1));
        const QString vorgabe = anzahl > 0 ? *beschriftungen[_k._seitenIndex()] : QString();
        // A page label is one line: Return goes to the page.
        zukunft::wennFertig(_k.dialogEltern(),
                            eingabe_dialoge::zeileErfragen(_k.dialogEltern(), sprache::tr("Gehe zu Seite"), vorgabe),
                            [this, beschriftungen, versprechen](QFuture<std::optional<QString>> f) {
                                const std::optional<QString> antwort = zukunft::ergebnisOderLeer(f);
                                if (antwort && _k.viewer().istBereit()) {
                                    const auto index = seiten_auswahl::seiteZuEingabe(*antwort, beschriftungen);
                                    if (!index) {
                                        _k._meldung(sprache::tr("Seite „{0}“ gibt es nicht", {antwort->trimmed()}));
                                    } else {
                                        _k._ansichtMerken();
                                        _k.viewer().zuSeite(*index + 1);
                                    }
                                }
                                versprechen->finish();
                            });
    }
    return versprechen->future();
}

}  // namespace velmor

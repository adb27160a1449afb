#include "screens/editor/seitenleiste.h"
#include "screens/editor/dienste.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "kern/einstellungen.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_steuerung.h"
#include "theme.h"
#include "widgets/kommentar_liste.h"
#include "widgets/seitenleiste.h"
#include "widgets/seitenleiste_inhalt.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace pdf_editor_intern {

// The strip between side panel and viewer that sets the panel's width.
class Leistengriff : public QWidget {
public:
    static constexpr int breite = 14;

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

}  // namespace pdf_editor_intern

using pdf_editor_intern::Leistengriff;

// ---- sizes ---------------------------------------------------------------------------------

std::optional<double> EditorSeitenleiste::leistenVorschauBreite(int stufe) {
    switch (std::clamp(stufe, 0, 4)) {
    case 0:
        return 70.0;
    case 1:
        return 100.0;
    default:
        return std::nullopt;
    }
}

double EditorSeitenleiste::leistenBreite(double w, std::optional<double> gespeichert) {
    const double groesste = std::max(leisteAnteilMax * w, leisteMin);
    const double breite = gespeichert ? *gespeichert : (w >= breitGrenze ? leisteStandard : leisteAnteilSchmal * w);
    return std::clamp(breite, leisteMin, groesste);
}

// ---- building and layout ---------------------------------------------------------------------

void EditorSeitenleiste::_leisteBauen(QWidget* flaeche) {
    _leiste = new QWidget(flaeche);
    _leiste->setObjectName(QStringLiteral("seitenleiste_platz"));
    _leiste->setAutoFillBackground(true);
    auto* leistenSpalte = new QVBoxLayout(_leiste);
    leistenSpalte->setContentsMargins(0, 0, 0, 0);
    leistenSpalte->setSpacing(0);
    // The side panel itself comes when it is first filled
    // (_seitenleisteSetzen), after the first page was asked for.

    _griff = new Leistengriff(
        [this, flaeche] { _griffStartBreite = leistenBreite(flaeche->width(), _seitenleisteBreite); },
        [this, flaeche](double weg) {
            const double groesste = std::max(leisteAnteilMax * flaeche->width(), leisteMin);
            _k._zustand([&] { _seitenleisteBreite = std::clamp(_griffStartBreite + weg, leisteMin, groesste); });
        },
        flaeche);
}

bool EditorSeitenleiste::seitenleisteGezeigt() const { return _seitenleisteGezeigtBei(_breit); }

bool EditorSeitenleiste::_seitenleisteGezeigtBei(bool breit) const {
    return !_k.anzeige().lesemodus && _seitenleisteOffen.value_or(breit);
}

int EditorSeitenleiste::_bereichBreite(double w) const {
    // Beside the side panel when the area is wide; under it otherwise.
    const bool breit = w >= breitGrenze;
    if (!breit || !_seitenleisteGezeigtBei(breit))
        return static_cast<int>(w);
    const int leiste = static_cast<int>(std::lround(leistenBreite(w, _seitenleisteBreite)));
    return std::max(0, static_cast<int>(w) - leiste - Leistengriff::breite);
}

int EditorSeitenleiste::_leisteAnordnen(double w, int h) {
    const bool breit = w >= breitGrenze;
    if (breit != _breit) {
        _breit = breit;
        // Rebuilt once after this frame, never from inside the layout.
        QPointer<QWidget> selbst(_k.dialogEltern());
        QTimer::singleShot(0, _k.dialogEltern(), [this, selbst] {
            if (selbst)
                _k._zustand();
        });
    }
    const bool zeigen = seitenleisteGezeigt();
    const int leiste = static_cast<int>(std::lround(leistenBreite(w, _seitenleisteBreite)));
    _leiste->setVisible(zeigen);
    _griff->setVisible(zeigen);
    if (!zeigen)
        return 0;
    QPalette p = _leiste->palette();
    p.setColor(QPalette::Window, theme::aktuell().flaeche);
    _leiste->setPalette(p);
    _leiste->setGeometry(0, 0, leiste, h);
    _griff->setGeometry(leiste, 0, Leistengriff::breite, h);
    if (breit) {
        _leiste->setGraphicsEffect(nullptr);
        return leiste + Leistengriff::breite;
    }
    // Over the page view, raised; the pages do not shrink.
    if (!_leiste->graphicsEffect()) {
        auto* schatten = new QGraphicsDropShadowEffect(_leiste);
        schatten->setBlurRadius(16);
        schatten->setOffset(2, 0);
        schatten->setColor(QColor(0, 0, 0, 90));
        _leiste->setGraphicsEffect(schatten);
    }
    _leiste->raise();
    _griff->raise();
    return 0;
}

void EditorSeitenleiste::_seitenleisteUmschalten() {
    _k._zustand([this] { _seitenleisteOffen = !_seitenleisteOffen.value_or(_breit); });
}

void EditorSeitenleiste::_leisteNachSprung() {
    if (!_breit && _seitenleisteOffen.value_or(false))
        _k._zustand([this] { _seitenleisteOffen = false; });
}

// ---- filling -----------------------------------------------------------------------------------

void EditorSeitenleiste::_seitenleisteSetzen() {
    PdfBearbeitung& b = _k._b();
    SeitenleistenDaten d;
    d.vorschauBreite = leistenVorschauBreite(static_cast<int>(Einstellungen::instanz().vorschauStufe));
    // Where the file forbids changes, the thumbnails offer no rotation.
    if (b.daten().rechte.aendern)
        d.drehen = [this](int index, bool imUhrzeigersinn) { _k._seiteDrehen(index, imUhrzeigersinn); };
    d.seitenMenue = [this](int index, const QPoint& fenster) { _k._seitenMenue(index, fenster); };
    d.ebenen = b.daten().ebenen;
    d.ebeneUmschalten = [this](const std::optional<QString>& name, bool sichtbar) { _k._ebeneUmschalten(name, sichtbar); };
    d.seiten = _leistenSeiten();
    d.aktuelleSeite = _k.aktuelleSeite().value_or(0);
    d.zuSeite = [this](int index) { _k._zuSeite(index); };
    d.schliessen = [this] { _k._zustand([this] { _seitenleisteOffen = false; }); };
    if (!_seitenleiste) {
        _seitenleiste = new Seitenleiste(_leiste);
        // Built when first shown, then filled by the choice's signal below.
        _seitenleiste->tabEinsetzen(Seitenleiste::Tab::inhalt, [] { return new SeitenleisteInhalt; });
        _seitenleiste->tabEinsetzen(Seitenleiste::Tab::kommentare, [] { return new KommentarListe; });
        _leiste->layout()->addWidget(_seitenleiste);
        // The outline is read once its tab is first shown.
        QObject::connect(_seitenleiste, &Seitenleiste::gewaehltGeaendert, _seitenleiste,
                         [this] { _leistenTabsSetzen(); });
    }
    _seitenleiste->setzen(std::move(d));
    _leistenTabsSetzen();
}

QList<SeitenEintragPtr> EditorSeitenleiste::_leistenSeiten() {
    const QList<SeitenEintragPtr>& seiten = _k._b().eintraege();
    // Asked on every fill, so that the layers as the file has them are
    // known before the first switch.
    const bool ebenen = _ebenenGeaendert();
    // Headers, footers, watermarks, backgrounds, text edits and switched
    // layers are never in the source pages (a save writes them into the
    // file only), but the rendering the reading view shows has them
    // already: the thumbnails of such pages are drawn from that rendering,
    // so that they show the document as it now is. A page counts as in the
    // rendering while it was written from that very page with the same
    // changes, also when it was moved since (so a page moved in the
    // organiser keeps its look); otherwise it shows its source page until
    // the viewer's ready step fills the panel again.
    const std::shared_ptr<AnsichtDokument> ansicht = _k.viewer().istBereit() ? _k.viewer().dokument() : nullptr;
    if (!ansicht || ansicht->istGeschlossen() || ansicht->quellName() != _k._quellName())
        return seiten;
    const QList<int> orte = _k._ansichtIndizes();
    if (!_ansichtQuelle || _ansichtQuelle->handle() != ansicht->nativerHandle()) {
        QList<QuellDokument::Mass> masse;
        for (const AnsichtSeite& s : ansicht->seiten())
            masse.append({s.breite, s.hoehe, s.drehung});
        // The viewer owns that engine document; this only names its pages.
        _ansichtQuelle = QuellDokument::neu(ansicht->nativerHandle(), ansicht->quellName(), std::move(masse));
        _ansichtSeiten.clear();
    }
    QList<SeitenEintragPtr> liste = seiten;
    for (qsizetype i = 0; i < liste.size() && i < orte.size(); ++i) {
        const SeitenEintrag& e = *liste[i];
        const int ort = orte[i];
        // A switched layer may change any page.
        if (!e.seite || ort < 0 || ort >= ansicht->seitenAnzahl() ||
            (!ebenen && e.zusaetze.isEmpty() && e.texte.isEmpty() && e.seitenTexte.isEmpty()))
            continue;
        // Shown turned as the model turns it (the rendering may carry a
        // turn of the display on top); the same object while nothing
        // changed, so the thumbnail is not asked for again.
        QuellSeitePtr& seite = _ansichtSeiten[ort];
        if (!seite || seite->drehung() != e.seite->drehung() || seite->breite() != e.seite->breite() ||
            seite->hoehe() != e.seite->hoehe())
            seite = QuellSeite::neu(_ansichtQuelle, ort + 1, e.seite->breite(), e.seite->hoehe(), e.seite->drehung());
        liste[i] = e.mit({.seite = seite});
    }
    return liste;
}

bool EditorSeitenleiste::_ebenenGeaendert() {
    const PdfBearbeitung& b = _k._b();
    const QList<EbenenEintrag>& jetzt = b.daten().ebenen;
    // Until the first switch the layers are those the files were read with
    // (also when the file's own data arrive after the first fill).
    if (b.stand(AenderungsArt::ebenen) == 0) {
        _dateiEbenen = jetzt;
        return false;
    }
    if (!_dateiEbenen)
        return !jetzt.isEmpty();
    // A layer made since has no content in the files; switching one and
    // back leaves the pages as their files draw them.
    return std::any_of(jetzt.begin(), jetzt.end(), [&](const EbenenEintrag& e) {
        return std::any_of(_dateiEbenen->begin(), _dateiEbenen->end(),
                           [&](const EbenenEintrag& d) { return d.name == e.name && d.sichtbar != e.sichtbar; });
    });
}

// ---- the outline and comments tabs -----------------------------------------------------------

QFuture<Inhalt> EditorSeitenleiste::_leistenInhalt() {
    PdfBearbeitung& b = _k._b();
    const QList<SeitenEintragPtr>& seiten = b.eintraege();
    const auto& zeichen = b.daten().lesezeichen;
    // A failed request is not kept: the next build asks again.
    const bool gescheitert = _leistenInhaltStand && _leistenInhaltStand->zukunft.isFinished() &&
                             (_leistenInhaltStand->zukunft.isCanceled() || _leistenInhaltStand->zukunft.resultCount() == 0);
    if (gescheitert || !_leistenInhaltStand || _leistenInhaltStand->seiten != seiten ||
        _leistenInhaltStand->zeichen != zeichen)
        _leistenInhaltStand = LeistenInhalt{
            seiten, zeichen,
            pdfEditorDienste().inhalt ? pdfEditorDienste().inhalt(b) : lesezeichen_bearbeitung::inhalt(b)};
    return _leistenInhaltStand->zukunft;
}

void EditorSeitenleiste::_leistenTabsSetzen() {
    if (auto* inhalt = qobject_cast<SeitenleisteInhalt*>(_seitenleiste->tabInhalt(Seitenleiste::Tab::inhalt))) {
        InhaltsTabDaten d;
        // Only a tab that shows the outline asks for it: without bookmarks
        // it comes from reading the page text, which a reader who never
        // looks at it should not pay for in time and memory. An outline
        // read before (for a command) stays handed on.
        if (_seitenleiste->gewaehlt() == Seitenleiste::Tab::inhalt)
            d.inhalt = _leistenInhalt();
        else if (_leistenInhaltStand)
            d.inhalt = _leistenInhaltStand->zukunft;
        d.seiten = _k._b().eintraege();
        d.aktuelleSeite = _k.aktuelleSeite().value_or(0);
        d.zuInhalt = [this](const InhaltsEintrag& e) { _zuInhalt(e); };
        d.lesezeichenAktion = [this](const QString& aktion, const InhaltsEintrag& e) { _k._lesezeichenAktion(aktion, e); };
        d.lesezeichenNeu = [this] { _k._lesezeichenNeu(); };
        d.ueberschriftenUebernehmen = [this] { _k._ueberschriftenUebernehmen(); };
        d.lesezeichenMehr = [this](const QString& id) { _k._lesezeichenMehr(id); };
        inhalt->setzen(std::move(d));
    }
    if (auto* liste = qobject_cast<KommentarListe*>(_seitenleiste->tabInhalt(Seitenleiste::Tab::kommentare))) {
        KommentarListenDaten d;
        d.seiten = _k._b().eintraege();
        d.kommentareExportieren = [this](const QString& art) { _k._kommentareExportieren(art); };
        d.zuAnmerkung = [this](int seite, const AnmerkungPtr& a) { _zuAnmerkung(seite, a); };
        d.zuSeite = [this](int seite) { _k._zuSeite(seite); };
        d.kommentarAktion = [this](int seite, const KommentarObjekt& k, const QString& aktion) {
            _k._kommentarAktion(seite, k, aktion);
        };
        liste->setzen(std::move(d));
    }
}

void EditorSeitenleiste::_zuInhalt(const InhaltsEintrag& e) {
    AnsichtSteuerung& viewer = _k.viewer();
    if (!viewer.istBereit() || e.seite < 0 || e.seite >= _k._b().seitenzahl())
        return;
    _k._ansichtMerken();
    if (e.oben) {
        const double breite = _k._b().eintraege()[e.seite]->seite->breite();
        viewer.zuRechteck(e.seite + 1, PdfRechteck{0, *e.oben - 12, breite, *e.oben + 12});
    } else {
        viewer.zuSeite(e.seite + 1, SeitenAnker::Oben);
    }
    _leisteNachSprung();
}

void EditorSeitenleiste::_zuAnmerkung(int seite, const AnmerkungPtr& anmerkung) {
    if (seite < 0 || seite >= _k._b().seitenzahl())
        return;
    _k._zuSeite(seite);
    _k.steuerung().modusSetzen(Modus::auswahl);
    _k.steuerung().auswaehlen(Auswahl{anmerkung, seite});
}

}  // namespace velmor

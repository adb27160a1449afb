// The layers the editor lays over every page of the reading view, what the
// annotation overlay hands back to the editor, the actions of the selection
// bar, the layer switch and the calibration prompt.
//
// The overlay owns no document data: its sources read the model each time
// they are called, and every change it makes comes back here as one change
// step of the editor.

#include "screens/editor/seitenebenen.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/anmerkungen/ausrichten.h"
#include "data/anmerkungen/messung_umwandeln.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "kern/einstellungen.h"
#include "data/seitentext/text_schreibweise.h"
#include "l10n/sprache.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_antwort.h"
#include "widgets/anmerkungs_ebene.h"
#include "widgets/auswahl_leiste.h"
#include "widgets/eingabe_dialoge.h"
#include "widgets/seiten_eingabe.h"
#include "widgets/text_auf_seite.h"
#include "widgets/zwei_finger_zoom.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPromise>
#include <algorithm>

namespace velmor {

namespace {

// A layer that only paints (grid, guides): pointer input passes through.
class MalEbene : public QWidget {
public:
    using Malen = std::function<void(QPainter&, const QSizeF&)>;
    // The layer fills no background of its own, so the page below stays visible wherever the
    // painter draws nothing, and it takes no focus, so the keyboard stays with the widget in use.
    // The key doubles as object name.
    MalEbene(const QString& schluessel, Malen malen) : _malen(std::move(malen)) {
        setObjectName(schluessel);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    // Swaps the painter and schedules a repaint, so a layer already on the page can show a new
    // state without being built anew.
    void setzen(Malen malen) {
        _malen = std::move(malen);
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Painters that can skip what lies outside read the clip.
        p.setClipRect(e->rect());
        // A layer is created with an empty painter and gets its real one from setzen; calling an
        // empty std::function would throw. The painter receives the widget's current size, so it
        // draws to whatever size the page has at that moment.
        if (_malen)
            _malen(p, QSizeF(size()));
    }

private:
    Malen _malen;
};

AngezeigteSeite angezeigt(const AnsichtSeite& s) { return {s.breite, s.hoehe, s.drehung}; }

}  // namespace

// ---- the page layers ------------------------------------------------------------------

void EditorSeitenEbenen::_seitenEbenen(SeitenEbenenKontext& k) {
    // The viewer counts pages from 1, the model from 0: page 1 becomes index 0. Everything below,
    // the layer keys included, uses the index.
    const int index = k.seite().nummer - 1;
    // The viewer may still lay out a page an edit has just removed.
    if (_k.endet() || index < 0 || index >= _k._b().seitenzahl())
        return;
    // The page's size and turn and its guides are taken as copies. The painters below capture
    // these copies, so a later repaint reads neither the display switches nor the model and keeps
    // showing the state of this build.
    const AngezeigteSeite seite = angezeigt(k.seite());
    const QList<Hilfslinie> linien = _k.anzeige().hilfslinien.value(index);
    const QString nr = QString::number(index);

    if (_k.anzeige().rasterAn) {
        const QString schluessel = QStringLiteral("raster_") + nr;
        // The painter is set on the returned layer and not inside the factory, so a layer already
        // present under this key also takes up the current size and turn. The key carries the page
        // index, such as raster_0 for the first page, which keeps the layers of different pages
        // apart.
        auto* raster = k.ebene<MalEbene>(schluessel, [&] { return new MalEbene(schluessel, {}); });
        if (raster)
            raster->setzen([seite](QPainter& p, const QSizeF& g) { RasterMaler(seite).paint(p, g); });
    }
    // Guides do not depend on the grid switch: with the grid off they are still drawn, but the
    // ruler handles further down are left out. A page without an entry yields an empty list and
    // asks for no layer.
    if (!linien.isEmpty()) {
        const QString schluessel = QStringLiteral("hilfslinien_") + nr;
        auto* hl = k.ebene<MalEbene>(schluessel, [&] { return new MalEbene(schluessel, {}); });
        if (hl)
            hl->setzen([seite, linien](QPainter& p, const QSizeF& g) { HilfslinienMaler(seite, linien).paint(p, g); });
    }

    _anmerkungsEbene(k, index);

    // The on-page editor of existing page text, between the overlay and the
    // ruler handles, while it is open on this page. Each opening has its own
    // key: a closed editor is not asked for again and the viewer removes it
    // (later, so one ending from its own key handler lives on until it returns).
    if (const std::optional<int> zaehler = _k._textBearbeitungAuf(index)) {
        const QString schluessel = QStringLiteral("text_auf_seite_") + QString::number(*zaehler);
        k.ebene<TextAufSeite>(schluessel, [&] { return _k._textAufSeiteBauen(k.seite(), nullptr); });
    }

    if (_k.anzeige().rasterAn) {
        QPointer<QWidget> selbst(_k.dialogEltern());
        // The order of the checks matters: _k is reached through this family, so the weak pointer
        // has to be tested before _k is touched. The index is captured by value and ties the
        // handles to their page.
        auto aenderung = [this, selbst, familie = std::weak_ptr<const int>(_familieLebt), index](
                             const QList<Hilfslinie>& neu) {
            if (selbst && !familie.expired() && !_k.endet())
                _hilfslinienSetzen(index, neu);
        };
        const QString schluessel = QStringLiteral("griffe_") + nr;
        auto* griffe = k.ebene<LinealGriffe>(schluessel, [&] {
            auto* g = new LinealGriffe(seite, linien, aenderung);
            g->setObjectName(schluessel);
            return g;
        });
        // The factory passes the guides only to handles it creates; this call brings handles that
        // already exist up to the current list.
        if (griffe)
            griffe->setzeLinien(linien);
    }
}

// Collects everything the overlay may ask or report into one bundle and hands it over. Functions
// read the model at the time of the call, whereas the plain values (page, index, column order) are
// fixed here and change only when the layer is built again. The caller has already checked that
// the index lies inside the document.
void EditorSeitenEbenen::_anmerkungsEbene(SeitenEbenenKontext& k, int index) {
    QPointer<QWidget> selbst(_k.dialogEltern());
    // A callback runs only while the editor lives and is not ending. The
    // layers go with the editor's widgets, after its families: what they
    // call in that time must not reach this family.
    auto lebt = [this, selbst, familie = std::weak_ptr<const int>(_familieLebt)] {
        return selbst && !familie.expired() && !_k.endet();
    };
    AnmerkungsEbenenEingaben e;
    // The page count is compared again on each call, because pages can be deleted after the
    // overlay was built: an overlay for index 4 gets an empty list once only four pages remain.
    e.fremde = [this, lebt, index]() -> QList<FremdeAnmerkungPtr> {
        if (!lebt() || _k.anzeige().kommentareAus || index >= _k._b().seitenzahl())
            return {};
        return _k._b().eintraege()[index]->fremde;
    };
    e.fremdeAntippen = [this, lebt, index](const FremdeAnmerkungPtr& fremde) {
        if (lebt())
            _k._fremdeAntippen(index, fremde);
    };
    // The bar is built without a parent, so the receiver has to place it in its own widget tree.
    // An ending editor gives null, which the receiver must expect.
    e.auswahlLeiste = [this, lebt]() -> QWidget* { return lebt() ? _auswahlLeisteBauen(nullptr) : nullptr; };
    e.neuerText = [this, lebt, index](const PdfPunkt& p, const NeuerSeitenText& t) {
        if (lebt())
            _neuerText(index, p, t);
    };
    e.pdfSeite = k.seite();
    e.seitenIndex = index;
    e.anmerkungen = [this, lebt, index]() -> QList<AnmerkungPtr> {
        return lebt() ? _sichtbareAnmerkungen(index) : QList<AnmerkungPtr>{};
    };
    // Every page's overlay gets the same controller, so there is one selection and one tool state
    // for the whole document. That is why a selection carries its page index along with the
    // annotation.
    e.steuerung = &_k.steuerung();
    e.seitenzahl = [this, lebt] { return lebt() ? _k._b().seitenzahl() : 0; };
    e.beiHinzufuegen = [this, lebt, index](const AnmerkungPtr& a) {
        if (lebt() && a)
            _anmerkungHinzufuegen(index, a);
    };
    e.beiEntfernen = [this, lebt, index](const AnmerkungPtr& a) {
        if (lebt() && a)
            _k._aendern([&] { anmerkungs_bearbeitung::anmerkungEntfernen(_k._b(), index, a); });
    };
    e.beiErsetzen = [this, lebt, index](const AnmerkungPtr& alt, const AnmerkungPtr& neu) {
        if (lebt() && alt && neu)
            _k._aendern([&] { anmerkungs_bearbeitung::anmerkungErsetzen(_k._b(), index, alt, neu); });
    };
    // When the editor is ending, the prompt answers at once with a finished future holding no
    // value. Whoever waits for it can go on, and no dialog is opened; the two prompts below do the
    // same.
    e.textErfragen = [this, lebt](const QString& titel, const QString& vorgabe) {
        return lebt() ? _k._textErfragen(titel, vorgabe) : QtFuture::makeReadyFuture(std::optional<QString>());
    };
    e.zeileErfragen = [this, lebt](const QString& titel, const QString& vorgabe) {
        return lebt() ? eingabe_dialoge::zeileErfragen(_k.dialogEltern(), titel, vorgabe)
                      : QtFuture::makeReadyFuture(std::optional<QString>());
    };
    e.streckeErfragen = [this, lebt] {
        return lebt() ? _streckeErfragen() : QtFuture::makeReadyFuture(std::optional<double>());
    };
    e.zweiFingerZoom = &_k.zweiFingerZoom();
    e.felder = [this, lebt, index]() -> QList<FormFeldZeiger> {
        if (!lebt() || index >= _k._b().seitenzahl())
            return {};
        return _k._b().eintraege()[index]->felder;
    };
    // "C" is the PDF value for a tab order by columns; any other value, or none, leaves this
    // false.
    e.spaltenFolge = _k._b().daten().tabReihenfolge == QStringLiteral("C");
    e.feldTabEnde = [this, lebt, index](bool rueckwaerts) {
        if (lebt())
            _feldTabEnde(index, rueckwaerts);
    };
    e.linkAnmerkung = [this, lebt](const AnmerkungPtr& a) {
        if (lebt())
            _k._linkAnmerkung(a);
    };
    e.feldAntippen = [this, lebt, index](const FormFeldZeiger& feld) {
        if (lebt() && feld)
            _k._feldAntippen(index, feld);
    };
    e.feldWertSetzen = [this, lebt](const FormFeldZeiger& feld, const QString& wert) {
        if (lebt() && feld)
            _k._getipptenWertSetzen(feld, wert);
    };
    e.feldAnlegen = [this, lebt, index](FeldTyp typ, const PdfRechteck& rechteck) {
        if (lebt())
            _k._feldAnlegen(index, typ, rechteck);
    };
    e.textAntippen = [this, lebt, index](const PdfPunkt& p) {
        if (lebt())
            _k._textAntippen(index, p);
    };
    // Without a result, either the page gave no scale for this point or the page or the editor is
    // gone; the overlay cannot tell these cases apart.
    e.massstabBei = [this, lebt, index](const PdfPunkt& p) -> std::optional<double> {
        if (!lebt() || index >= _k._b().seitenzahl())
            return std::nullopt;
        return _k._b().eintraege()[index]->massstabBei(p);
    };
    e.massstabSpeichern = [this, lebt, index](const PdfPunkt& p, double massstab) {
        if (lebt())
            _k._aendern([&] { anmerkungs_bearbeitung::massstabSetzen(_k._b(), index, massstab, false, p); });
    };
    // The factory captures nothing of the editor and works only on the overlay passed in, so it
    // needs no check that the editor is still alive.
    e.texteingabe = [](AnmerkungsEbene& ebene) -> std::unique_ptr<EbenenTexteingabe> {
        return std::make_unique<SeitenEingabe>(ebene);
    };
    AnmerkungsEbene::bauen(k, std::move(e));
}

// An empty list removes the entry instead of storing it, so the map holds only pages that have
// guides. A non-empty list replaces the page's former one as a whole; it is not merged.
void EditorSeitenEbenen::_hilfslinienSetzen(int index, const QList<Hilfslinie>& linien) {
    // Guides are view state: no change step, no undo.
    _k._zustand([&] {
        if (linien.isEmpty())
            _k.anzeige().hilfslinien.remove(index);
        else
            _k.anzeige().hilfslinien.insert(index, linien);
    });
}

QList<AnmerkungPtr> EditorSeitenEbenen::_sichtbareAnmerkungen(int index) const {
    if (_k.anzeige().kommentareAus || index < 0 || index >= _k._b().seitenzahl())
        return {};
    QList<AnmerkungPtr> sichtbar;
    // The result keeps the model's order and its own pointers. What the overlay later hands back
    // for replacing or removing is therefore the very object the model holds, and annotations on
    // hidden layers stay in the document untouched.
    for (const AnmerkungPtr& a : _k._b().eintraege()[index]->anmerkungen)
        if (struktur_bearbeitung::ebeneSichtbar(_k._b(), a->ebene))
            sichtbar << a;
    return sichtbar;
}

// The author is filled in on a copy made before the change step, so the annotation passed in stays
// as it was. An author already present is kept, and if the settings name none either, it stays
// empty.
void EditorSeitenEbenen::_anmerkungHinzufuegen(int index, const AnmerkungPtr& anmerkung) {
    AnmerkungPtr neu = anmerkung;
    if (neu->autor.isEmpty()) {
        const QString autor = Einstellungen::instanz().autor;
        if (!autor.isEmpty())
            neu = neu->kopie({.autor = autor});
    }
    _k._aendern([&] { anmerkungs_bearbeitung::anmerkungHinzufuegen(_k._b(), index, neu); });
}

// ---- prompts --------------------------------------------------------------------------

QFuture<std::optional<double>> EditorSeitenEbenen::_streckeErfragen() {
    return _k._zahlErfragen(sprache::tr("Wie lang ist die gezogene Strecke in Wirklichkeit?"),
                            sprache::tr("Maßstab kalibrieren"), {}, QStringLiteral("m"));
}

// ---- the selection --------------------------------------------------------------------

void EditorSeitenEbenen::_stil(const AnmerkungsSteuerung::StilAenderung& s) {
    // Routed by the tool state: a colour goes to the marker colour while
    // the selection or the drawing kind is a marker.
    _k.steuerung().stil(s);
    // The tool state has taken the style by now, so without a selection the change still applies
    // to what is drawn next.
    if (!_k.steuerung().auswahl || !_k.steuerung().auswahl->anmerkung)
        return;
    // Only properties that suit the annotation's kind are put into the change; those left unset
    // keep their old value in the copy. A new width, for example, is not passed on to a text
    // marker or to a kind placed by a tap, and a new colour not to an image.
    _auswahlAendern([&](const Anmerkung& a) {
        AnmerkungsAenderung aenderung;
        if (s.farbe && a.art != AnmerkungsArt::bild)
            aenderung.farbe = s.farbe;
        if (s.breite && !a.art.istMarkierung() && !a.art.perTipp())
            aenderung.breite = s.breite;
        if (s.gefuellt && a.art.fuellbar())
            aenderung.gefuellt = s.gefuellt;
        if (s.deckkraft && a.art.hatDeckkraft())
            aenderung.deckkraft = s.deckkraft;
        return a.kopie(aenderung);
    });
}

// Annotations are replaced, not edited in place: `aendern` gets the old one and returns a new one.
// Old annotation and page are read first, then the model is changed, and only then is the new one
// selected, so the selection never points at an object the document does not hold yet.
void EditorSeitenEbenen::_auswahlAendern(const std::function<AnmerkungPtr(const Anmerkung&)>& aendern) {
    if (!_k.steuerung().auswahl || !_k.steuerung().auswahl->anmerkung)
        return;
    const AnmerkungPtr alt = _k.steuerung().auswahl->anmerkung;
    const int seite = _k.steuerung().auswahl->seite;
    const AnmerkungPtr neu = aendern(*alt);
    if (!neu)
        return;
    _k._aendern([&] { anmerkungs_bearbeitung::anmerkungErsetzen(_k._b(), seite, alt, neu); });
    // Selecting drops the further selected annotations.
    _k.steuerung().auswaehlen(Auswahl{neu, seite});
}

QFuture<void> EditorSeitenEbenen::_auswahlText() {
    if (!_k.steuerung().auswahl || !_k.steuerung().auswahl->anmerkung)
        return zukunft::fertig();
    // Annotation and page are noted before the dialog opens, because the selection may be a
    // different one by the time the answer arrives.
    const AnmerkungPtr a = _k.steuerung().auswahl->anmerkung;
    const int seite = _k.steuerung().auswahl->seite;
    // A QPromise cannot be copied, so this function and the callback share one. The callback
    // finishes it on every path, including a cancelled dialog and an unchanged text, so that
    // nobody waiting on the future is left hanging.
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    const QString titel = a->art == AnmerkungsArt::notiz ? sprache::tr("Notiz") : sprache::tr("Text ändern");
    zukunft::wennFertig(_k.dialogEltern(), _k._textErfragen(titel, a->text), [this, a, seite, versprechen](auto f) {
        const std::optional<QString> antwort = zukunft::ergebnisOderLeer(f);
        // A cancelled dialog and an answer of nothing but white space both keep the old text.
        // Otherwise only the end is trimmed: "  Abc " becomes "  Abc", so an indentation at the
        // start survives.
        if (antwort && !antwort->trimmed().isEmpty()) {
            QString text = *antwort;
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1);
            // The annotation may have gone or changed while the dialog was
            // open: only the one that was asked about is replaced.
            const QList<AnmerkungPtr>& liste =
                seite < _k._b().seitenzahl() ? _k._b().eintraege()[seite]->anmerkungen : QList<AnmerkungPtr>{};
            // A text read from the file may end in white space: OK
            // without an edit is no change.
            QString alt = a->text;
            while (!alt.isEmpty() && alt.back().isSpace())
                alt.chop(1);
            if (text != alt && liste.contains(a)) {
                const AnmerkungPtr neu = a->kopie({.text = text});
                _k._aendern([&] { anmerkungs_bearbeitung::anmerkungErsetzen(_k._b(), seite, a, neu); });
                _k.steuerung().auswaehlen(Auswahl{neu, seite});
            }
        }
        versprechen->finish();
    });
    return versprechen->future();
}

void EditorSeitenEbenen::_auswahlLoeschen() {
    if (!_k.steuerung().auswahl || !_k.steuerung().auswahl->anmerkung)
        return;
    const AnmerkungPtr a = _k.steuerung().auswahl->anmerkung;
    const int seite = _k.steuerung().auswahl->seite;
    // The further annotations are copied before the selection is cleared, since clearing drops
    // them from the controller. Clearing comes before the deletion, so the selection does not
    // refer to removed annotations while the change step runs. All of them are looked up on the
    // primary one's page.
    const QList<AnmerkungPtr> weitere = _k.steuerung().weitere;
    _k.steuerung().auswaehlen(std::nullopt);
    if (weitere.isEmpty()) {
        _k._aendern([&] { anmerkungs_bearbeitung::anmerkungEntfernen(_k._b(), seite, a); });
    } else {
        QList<AnmerkungPtr> weg{a};
        weg << weitere;
        _k._aendern([&] { anmerkungs_bearbeitung::anmerkungenEntfernen(_k._b(), seite, weg); });
    }
}

void EditorSeitenEbenen::_messungUmwandeln(const QString& ziel) {
    if (!_k.steuerung().auswahl || !_k.steuerung().auswahl->anmerkung)
        return;
    const AnmerkungPtr a = _k.steuerung().auswahl->anmerkung;
    const int seite = _k.steuerung().auswahl->seite;
    std::optional<double> massstab;
    // The scale stored on the page for the annotation's first point wins; the controller's current
    // scale serves only when the page has none there or the annotation has no points.
    if (seite < _k._b().seitenzahl() && !a->punkte.isEmpty())
        massstab = _k._b().eintraege()[seite]->massstabBei(a->punkte.first());
    const AnmerkungPtr neu = messung_umwandeln::messungUmwandeln(*a, ziel, massstab.value_or(_k.steuerung().massstab));
    if (!neu)
        return;
    // The converted annotation is already finished, so the callback ignores its argument and just
    // returns it. Replacing and selecting thus take the same path as a style change. The message
    // afterwards appears only if the result is a measurement, not when one is turned back into a
    // plain shape.
    _auswahlAendern([&](const Anmerkung&) { return neu; });
    if (neu->art.istMessung())
        _k._meldung(neu->messText());
}

void EditorSeitenEbenen::_ausrichten(Ausrichtung modus) {
    if (!_k.steuerung().auswahl || !_k.steuerung().auswahl->anmerkung)
        return;
    const int seite = _k.steuerung().auswahl->seite;
    // The primary annotation goes first because the others are aligned on it. The result is read
    // by position, so neu[i] must belong to alt[i].
    QList<AnmerkungPtr> alt{_k.steuerung().auswahl->anmerkung};
    alt << _k.steuerung().weitere;
    // The user means left and top as the page is shown.
    const QList<AnmerkungPtr> neu =
        ausrichten::ausrichten(alt, ausrichten::imSeitenraum(modus, _k._b().eintraege()[seite]->seite->drehung()));
    // Only annotations that really changed go into the change step. With three selected and just
    // the third out of line, one pair is replaced; if all were aligned already, no step is made.
    QList<QPair<AnmerkungPtr, AnmerkungPtr>> paare;
    for (qsizetype i = 0; i < alt.size(); ++i)
        if (neu[i] != alt[i])
            paare.append({alt[i], neu[i]});
    if (paare.isEmpty())
        return;
    _k._aendern([&] { anmerkungs_bearbeitung::anmerkungenErsetzen(_k._b(), seite, paare); });
    // The result stays selected, the reference first.
    _k.steuerung().auswaehlen(Auswahl{neu.first(), seite});
    // Selecting the first has emptied the list of further ones, so each toggle here adds its
    // annotation. Starting at 1 leaves out the reference, which is selected already. Unmoved
    // annotations are included, so the whole group stays selected.
    for (qsizetype i = 1; i < neu.size(); ++i)
        _k.steuerung().weitereUmschalten(neu[i]);
}

// The callbacks hold no annotation: each action reads the selection when it is triggered, not when
// the bar was built.
AuswahlLeiste* EditorSeitenEbenen::_auswahlLeisteBauen(QWidget* eltern) {
    AuswahlLeistenRueckrufe r;
    r.messungUmwandeln = [this](const QString& ziel) { _messungUmwandeln(ziel); };
    r.schreibweise = [this](const QString& art) {
        _auswahlAendern([&](const Anmerkung& a) {
            return a.kopie({.text = text_schreibweise::schreibweiseAendern(a.text, art)});
        });
    };
    r.stil = [this](const AnmerkungsSteuerung::StilAenderung& s) { _stil(s); };
    r.auswahlLoeschen = [this] { _auswahlLoeschen(); };
    r.auswahlText = [this] { _auswahlText(); };
    r.ausrichten = [this](Ausrichtung m) { _ausrichten(m); };
    return new AuswahlLeiste(&_k.steuerung(), std::move(r), eltern);
}

// ---- page text, tab order -------------------------------------------------------

QFuture<void> EditorSeitenEbenen::_neuerText(int index, const PdfPunkt& punkt, const NeuerSeitenText& text) {
    if (index < 0 || index >= _k._b().seitenzahl())
        return zukunft::fertig();
    auto neu = std::make_shared<const SeitenText>(SeitenText{.linienFarbe = 0xFF000000,
                                                             .linienBreite = 0.75,
                                                             .position = punkt,
                                                             .text = text.text,
                                                             .groesse = text.groesse,
                                                             .farbe = _k.steuerung().farbe,
                                                             .schrift = text.schrift,
                                                             // Upright as the page is seen.
                                                             .drehung = _k._b().eintraege()[index]->seite->drehung()});
    // Page text is part of what the viewer draws: the change step renders.
    return _k._aendern([&] { anmerkungs_bearbeitung::seitenTextHinzufuegen(_k._b(), index, neu); });
}

QFuture<void> EditorSeitenEbenen::_feldTabEnde(int index, bool rueckwaerts) {
    const int anzahl = _k._b().seitenzahl();
    std::optional<int> ziel;
    // The search starts beside the current page and does not wrap around. With five pages and
    // index 2, forward looks at 3 and 4, backward at 1 and 0. Pages whose text fields are all
    // read-only are passed over; if no page fits, nothing moves.
    for (int i = rueckwaerts ? index - 1 : index + 1; i >= 0 && i < anzahl; i += rueckwaerts ? -1 : 1) {
        const auto& felder = _k._b().eintraege()[i]->felder;
        if (std::any_of(felder.cbegin(), felder.cend(),
                        [](const FormFeldZeiger& f) { return f->typ == FeldTyp::text && !f->nurLesen; })) {
            ziel = i;
            break;
        }
    }
    if (!ziel)
        return zukunft::fertig();
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    const int seite = *ziel;
    // The request takes the index counted from 0 and the direction, which decides between the
    // first and the last field of that page. The promise finishes only once the request has been
    // made.
    auto anfordern = [this, seite, rueckwaerts, versprechen] {
        _k.steuerung().feldOeffnenAnfordern(seite, rueckwaerts);
        versprechen->finish();
    };
    // The page is brought into view first and the field requested afterwards. The viewer counts
    // from 1, so index 3 is shown as page 4. A viewer that is not ready cannot be waited for, so
    // the request is then made at once.
    if (_k.viewer().istBereit())
        zukunft::wennFertig(_k.dialogEltern(), _k.viewer().zuSeite(seite + 1), [anfordern](auto) { anfordern(); });
    else
        anfordern();
    return versprechen->future();
}

}  // namespace velmor

// The editor's tool bar: its place above the viewer, the collapsible bar of
// narrow windows, and the editor's operations behind the bar's controls.

#include "screens/pdf_editor.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/anmerkungen/messung_umwandeln.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/seitentext/text_schreibweise.h"
#include "l10n/sprache.h"
#include "widgets/auswahl_leiste.h"
#include "widgets/werkzeugleiste.h"

#include <QLayout>
#include <QScrollArea>

namespace velmor {

std::function<void()> PdfEditor::_nochNichtDa(const QString& titel) {
    return [this, titel] { _meldung(sprache::tr("„{0}“ ist noch nicht verfügbar", {sprache::tr(titel)})); };
}

WerkzeugleistenRueckrufe PdfEditor::_werkzeugRueckrufe() {
    WerkzeugleistenRueckrufe r;
    r.stil = [this](const AnmerkungsSteuerung::StilAenderung& s) { _stilAendern(s); };
    r.auswahlLoeschen = [this] { _auswahlLoeschen(); };
    // The commands behind these controls are not part of the system yet:
    // the user learns so instead of seeing nothing happen.
    r.sammelUnterschrift = _nochNichtDa(QStringLiteral("Auf weitere PDFs übertragen (Sammel-Unterschrift)"));
    r.kopieren = _nochNichtDa(QStringLiteral("Kopieren (Strg+C)"));
    r.ausschneiden = _nochNichtDa(QStringLiteral("Ausschneiden (Strg+X)"));
    r.auswahlText = _nochNichtDa(QStringLiteral("Text ändern"));
    r.massstabWaehlen = _nochNichtDa(QStringLiteral("Strecke messen"));
    r.unterschriftEinfuegen = _nochNichtDa(QStringLiteral("Unterschrift"));
    r.stempelEinfuegen = _nochNichtDa(QStringLiteral("Stempel"));
    r.bildEinfuegen = _nochNichtDa(QStringLiteral("Bild"));
    r.anhangKommentar = _nochNichtDa(QStringLiteral("Datei anhängen (Kommentar)"));
    r.tonKommentar = _nochNichtDa(QStringLiteral("Ton aufnehmen (Kommentar)"));
    r.auswahlSkalieren = [f = _nochNichtDa(QStringLiteral("Größer"))](double) { f(); };
    r.formularAktion = [this](FormularAktion a) { _formularAktion(a); };
    return r;
}

void PdfEditor::_werkzeugleisteAktualisieren() {
    if (!_werkzeugleiste) {
        _werkzeugleiste = new Werkzeugleiste(_steuerung.get(), _werkzeugRueckrufe(), _werkzeugPlatz);
    } else {
        _werkzeugleiste->rueckrufeSetzen(_werkzeugRueckrufe());
    }
    const bool schmal = width() < EinklappbareLeiste::schmalGrenze;
    const bool passt = schmal ? (_einklappbar && _einklappbar->aufgeklappt() == _leisteAufgeklappt)
                              : (!_einklappbar && _werkzeugleiste->parentWidget() == _werkzeugPlatz &&
                                 _werkzeugPlatz->layout()->indexOf(_werkzeugleiste) >= 0);
    if (passt)
        return;
    // Take the bar out of the old wrapper before it goes.
    QLayout* platz = _werkzeugPlatz->layout();
    _werkzeugleiste->setParent(_werkzeugPlatz);
    if (_einklappbar) {
        // The wrapper's own toggle button may be what called us, still
        // inside its click: the wrapper leaves the editor now and goes once
        // that event has ended.
        platz->removeWidget(_einklappbar);
        _einklappbar->hide();
        _einklappbar->setParent(nullptr);
        _einklappbar->deleteLater();
        _einklappbar = nullptr;
    }
    platz->removeWidget(_werkzeugleiste);
    if (schmal) {
        _einklappbar = new EinklappbareLeiste(
            _leisteAufgeklappt,
            [this] {
                _leisteAufgeklappt = !_leisteAufgeklappt;
                _werkzeugleisteAktualisieren();
            },
            _werkzeugleiste, _werkzeugPlatz);
        platz->addWidget(_einklappbar);
    } else {
        platz->addWidget(_werkzeugleiste);
    }
    _werkzeugleiste->show();
}

void PdfEditor::_stilAendern(const AnmerkungsSteuerung::StilAenderung& s) {
    if (!_steuerung->auswahl || !_steuerung->auswahl->anmerkung) {
        _steuerung->stil(s);
        return;
    }
    // The colour goes to the annotation as chosen; the tool state routes it
    // to the marker or the pen colour by itself.
    AnmerkungsAenderung a;
    a.farbe = s.farbe;
    a.breite = s.breite;
    a.gefuellt = s.gefuellt;
    a.deckkraft = s.deckkraft;
    const int seite = _steuerung->auswahl->seite;
    QList<QPair<AnmerkungPtr, AnmerkungPtr>> paare;
    paare.append({_steuerung->auswahl->anmerkung, _steuerung->auswahl->anmerkung->kopie(a)});
    for (const AnmerkungPtr& w : std::as_const(_steuerung->weitere))
        paare.append({w, w->kopie(a)});
    // The tool state first, without a notification of its own: the change
    // notifies once for both.
    if (s.breite)
        _steuerung->breite = *s.breite;
    if (s.deckkraft)
        _steuerung->deckkraft = *s.deckkraft;
    if (s.farbe)
        (_steuerung->markerPalette() ? _steuerung->markerFarbe : _steuerung->farbe) = *s.farbe;
    if (s.gefuellt)
        _steuerung->gefuellt = *s.gefuellt;
    _steuerung->auswahl->anmerkung = paare.first().second;
    for (qsizetype i = 0; i < _steuerung->weitere.size(); ++i)
        _steuerung->weitere[i] = paare[i + 1].second;
    _aendern([&] { _b().anmerkungenErsetzen(seite, paare); });
}

void PdfEditor::_auswahlLoeschen() {
    if (!_steuerung->auswahl || !_steuerung->auswahl->anmerkung)
        return;
    const int seite = _steuerung->auswahl->seite;
    QList<AnmerkungPtr> weg{_steuerung->auswahl->anmerkung};
    weg << _steuerung->weitere;
    _steuerung->auswahl.reset();
    _steuerung->weitere.clear();
    _aendern([&] { _b().anmerkungenEntfernen(seite, weg); });
}

void PdfEditor::_auswahlErsetzen(const std::function<AnmerkungPtr(const Anmerkung&)>& aendern) {
    if (!_steuerung->auswahl || !_steuerung->auswahl->anmerkung)
        return;
    const AnmerkungPtr alt = _steuerung->auswahl->anmerkung;
    AnmerkungPtr neu = aendern(*alt);
    if (!neu)
        return;
    const int seite = _steuerung->auswahl->seite;
    _steuerung->auswahl->anmerkung = neu;
    _aendern([&] { _b().anmerkungErsetzen(seite, alt, neu); });
}

AuswahlLeiste* PdfEditor::_auswahlLeisteBauen(QWidget* eltern) {
    AuswahlLeistenRueckrufe r;
    r.stil = [this](const AnmerkungsSteuerung::StilAenderung& s) { _stilAendern(s); };
    r.auswahlLoeschen = [this] { _auswahlLoeschen(); };
    r.schreibweise = [this](const QString& art) {
        _auswahlErsetzen([&](const Anmerkung& a) {
            const QString text = text_schreibweise::schreibweiseAendern(a.text, art);
            return text == a.text ? nullptr : a.kopie({.text = text});
        });
    };
    r.messungUmwandeln = [this](const QString& ziel) {
        _auswahlErsetzen([&](const Anmerkung& a) {
            return messung_umwandeln::messungUmwandeln(a, ziel, _steuerung->seitenMassstab.value_or(_steuerung->massstab));
        });
    };
    r.auswahlText = _nochNichtDa(QStringLiteral("Text ändern"));
    r.ausrichten = [f = _nochNichtDa(QStringLiteral("Ausrichten"))](Ausrichtung) { f(); };
    return new AuswahlLeiste(_steuerung.get(), std::move(r), eltern);
}

}  // namespace velmor

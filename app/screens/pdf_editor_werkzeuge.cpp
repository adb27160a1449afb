// The editor's tool bar: its place above the viewer, the collapsible bar of
// narrow windows, and the editor's operations behind the bar's controls.

#include "screens/pdf_editor.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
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
    r.stil = [this](const AnmerkungsSteuerung::StilAenderung& s) { _stil(s); };
    r.auswahlLoeschen = [this] { _auswahlLoeschen(); };
    // The commands behind these controls are not part of the system yet:
    // the user learns so instead of seeing nothing happen.
    r.sammelUnterschrift = _nochNichtDa(QStringLiteral("Auf weitere PDFs übertragen (Sammel-Unterschrift)"));
    r.kopieren = _nochNichtDa(QStringLiteral("Kopieren (Strg+C)"));
    r.ausschneiden = _nochNichtDa(QStringLiteral("Ausschneiden (Strg+X)"));
    r.auswahlText = [this] { _auswahlText(); };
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

}  // namespace velmor

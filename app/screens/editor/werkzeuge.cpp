// The editor's tool bar: its place above the viewer, the collapsible bar of
// narrow windows, and the editor's operations behind the bar's controls.

#include "screens/editor/werkzeuge.h"

#include "data/anmerkungen/anmerkungs_ablage.h"
#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "l10n/sprache.h"
#include "widgets/auswahl_leiste.h"
#include "widgets/werkzeugleiste.h"

#include <QLayout>
#include <QScrollArea>
#include <QTimer>

namespace velmor {

WerkzeugleistenRueckrufe EditorWerkzeuge::_werkzeugRueckrufe() {
    WerkzeugleistenRueckrufe r;
    r.stil = [this](const AnmerkungsSteuerung::StilAenderung& s) { _k._stil(s); };
    r.auswahlLoeschen = [this] { _k._auswahlLoeschen(); };
    r.sammelUnterschrift = [this] { _k._sammelUnterschrift(); };
    // Filling the clipboard brings the paste button; the bar is renewed
    // after the click that called, never inside it.
    r.kopieren = [this] {
        if (_k._kopieren(false))
            QTimer::singleShot(0, _k.dialogEltern(), [this] { _werkzeugleisteAktualisieren(); });
    };
    r.ausschneiden = [this] {
        if (_k._kopieren(true))
            QTimer::singleShot(0, _k.dialogEltern(), [this] { _werkzeugleisteAktualisieren(); });
    };
    if (!AnmerkungsAblage::leer())
        r.einfuegen = [this] { _k._einfuegen(); };
    r.auswahlText = [this] { _k._auswahlText(); };
    r.massstabWaehlen = [this] { _k._massstabWaehlen(); };
    r.unterschriftEinfuegen = [this] { _k._unterschriftEinfuegen(); };
    r.stempelEinfuegen = [this] { _k._stempel(); };
    r.bildEinfuegen = [this] { _k._bildEinfuegen(); };
    r.anhangKommentar = [this] { _k._anhangKommentar(); };
    r.tonKommentar = [this] { _k._tonKommentar(); };
    if (!_k._b().daten().ebenen.isEmpty())
        r.auswahlEbene = [this] { _k._auswahlEbene(); };
    if (_k._b().seitenzahl() >= 2)
        r.auswahlWiederholen = [this] { _k._auswahlWiederholen(); };
    // The command behind this control is not part of the system yet: the
    // user learns so instead of seeing nothing happen.
    r.auswahlSkalieren = [this](double) { _k._angeboten(false, sprache::tr("Größer")); };
    r.formularAktion = [this](FormularAktion a) { _k._formularAktion(a); };
    // The text tools change the page itself: a file that forbids changes
    // refuses them before anything is typed.
    r.modusErlaubt = [this](Modus m) {
        return (m != Modus::textBearbeiten && m != Modus::textHinzufuegen) || _k._aendernErlaubt();
    };
    return r;
}

void EditorWerkzeuge::_werkzeugleisteAktualisieren() {
    QWidget* werkzeugPlatz = _k.werkzeugPlatz();
    if (!_werkzeugleiste) {
        _werkzeugleiste = new Werkzeugleiste(&_k.steuerung(), _werkzeugRueckrufe(), werkzeugPlatz);
    } else {
        _werkzeugleiste->rueckrufeSetzen(_werkzeugRueckrufe());
    }
    // Until the editor has its first size it counts as wide: the wrapper of
    // a narrow bar would be built for a new widget's default size, only to
    // be thrown away again by the first layout.
    const QWidget* editor = _k.dialogEltern();
    const bool schmal = editor->testAttribute(Qt::WA_Resized) && editor->width() < EinklappbareLeiste::schmalGrenze;
    const bool passt = schmal ? (_einklappbar && _einklappbar->aufgeklappt() == _leisteAufgeklappt)
                              : (!_einklappbar && _werkzeugleiste->parentWidget() == werkzeugPlatz &&
                                 werkzeugPlatz->layout()->indexOf(_werkzeugleiste) >= 0);
    if (passt)
        return;
    // Take the bar out of the old wrapper before it goes.
    QLayout* platz = werkzeugPlatz->layout();
    _werkzeugleiste->setParent(werkzeugPlatz);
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
            _werkzeugleiste, werkzeugPlatz);
        platz->addWidget(_einklappbar);
    } else {
        platz->addWidget(_werkzeugleiste);
    }
    _werkzeugleiste->show();
}

}  // namespace velmor

// The editor's tool bar: its place above the viewer, the collapsible bar of
// narrow windows, and the editor's operations behind the bar's controls.

#include "screens/pdf_editor.h"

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

WerkzeugleistenRueckrufe PdfEditor::_werkzeugRueckrufe() {
    WerkzeugleistenRueckrufe r;
    r.stil = [this](const AnmerkungsSteuerung::StilAenderung& s) { kontext()._stil(s); };
    r.auswahlLoeschen = [this] { kontext()._auswahlLoeschen(); };
    r.sammelUnterschrift = [this] { kontext()._sammelUnterschrift(); };
    // Filling the clipboard brings the paste button; the bar is renewed
    // after the click that called, never inside it.
    r.kopieren = [this] {
        if (kontext()._kopieren(false))
            QTimer::singleShot(0, this, [this] { _werkzeugleisteAktualisieren(); });
    };
    r.ausschneiden = [this] {
        if (kontext()._kopieren(true))
            QTimer::singleShot(0, this, [this] { _werkzeugleisteAktualisieren(); });
    };
    if (!AnmerkungsAblage::leer())
        r.einfuegen = [this] { kontext()._einfuegen(); };
    r.auswahlText = [this] { kontext()._auswahlText(); };
    r.massstabWaehlen = [this] { kontext()._massstabWaehlen(); };
    r.unterschriftEinfuegen = [this] { kontext()._unterschriftEinfuegen(); };
    r.stempelEinfuegen = [this] { kontext()._stempel(); };
    r.bildEinfuegen = [this] { kontext()._bildEinfuegen(); };
    r.anhangKommentar = [this] { kontext()._anhangKommentar(); };
    r.tonKommentar = [this] { kontext()._tonKommentar(); };
    if (!_b().ebenen().isEmpty())
        r.auswahlEbene = [this] { kontext()._auswahlEbene(); };
    if (_b().seitenzahl() >= 2)
        r.auswahlWiederholen = [this] { kontext()._auswahlWiederholen(); };
    // The command behind this control is not part of the system yet: the
    // user learns so instead of seeing nothing happen.
    r.auswahlSkalieren = [this](double) { _angeboten(false, sprache::tr("Größer")); };
    r.formularAktion = [this](FormularAktion a) { kontext()._formularAktion(a); };
    return r;
}

void PdfEditor::_werkzeugleisteAktualisieren() {
    if (!_werkzeugleiste) {
        _werkzeugleiste = new Werkzeugleiste(_steuerung.get(), _werkzeugRueckrufe(), kontext().werkzeugPlatz());
    } else {
        _werkzeugleiste->rueckrufeSetzen(_werkzeugRueckrufe());
    }
    // Until the editor has its first size it counts as wide: the wrapper of
    // a narrow bar would be built for a new widget's default size, only to
    // be thrown away again by the first layout.
    const bool schmal = testAttribute(Qt::WA_Resized) && width() < EinklappbareLeiste::schmalGrenze;
    const bool passt = schmal ? (_einklappbar && _einklappbar->aufgeklappt() == _leisteAufgeklappt)
                              : (!_einklappbar && _werkzeugleiste->parentWidget() == kontext().werkzeugPlatz() &&
                                 kontext().werkzeugPlatz()->layout()->indexOf(_werkzeugleiste) >= 0);
    if (passt)
        return;
    // Take the bar out of the old wrapper before it goes.
    QLayout* platz = kontext().werkzeugPlatz()->layout();
    _werkzeugleiste->setParent(kontext().werkzeugPlatz());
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
            _werkzeugleiste, kontext().werkzeugPlatz());
        platz->addWidget(_einklappbar);
    } else {
        platz->addWidget(_werkzeugleiste);
    }
    _werkzeugleiste->show();
}

}  // namespace velmor

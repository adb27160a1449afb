// The editor's stamp command (the stamp dialog over the store of own image
// stamps, the chosen stamp handed to the tool state for placing) and the
// annotation clipboard's copy, cut and paste.

#include "screens/pdf_editor.h"

#include "data/anmerkungen/anmerkungs_ablage.h"
#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/anmerkungen/bild_laden.h"
#include "data/anmerkungen/bild_stempel.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "data/einstellungen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_antwort.h"
#include "screens/arbeitsbereich.h"
#include "widgets/stempel_dialog.h"

#include <QPointer>
#include <QPromise>

namespace velmor {

// The dialog answers in two ways: a text stamp arrives as its result, an image stamp through the
// waehlen callback. Both end in the tool state, followed by the hint to tap the page. The returned
// future ends with the dialog and does not wait for an image still loading.
QFuture<void> PdfEditor::_stempel() {
    QPointer<PdfEditor> selbst(this);
    auto hinweis = [selbst] {
        if (selbst)
            selbst->_meldung(sprache::tr("Auf die Stelle tippen, an der der Stempel stehen soll"));
    };
    // A failed removal is reported as a message and not passed on, so the dialog gets a finished
    // future either way.
    auto entfernen = [selbst](const BildStempel& s) -> QFuture<void> {
        try {
            BildStempelSpeicher::instanz().entfernen(s.name);
        } catch (...) {
            if (selbst)
                selbst->_meldung(sprache::tr("Fehler: {0}", {arbeitsbereich::fehlerText(std::current_exception())}));
        }
        return zukunft::fertig();
    };
    auto waehlen = [selbst, hinweis](const BildStempel& s) {
        // The image loads asynchronously. The stamp is captured by value because the reference is
        // only good during the call, and the error message needs its name later.
        zukunft::wennFertig(selbst.data(), bild_laden::bildLaden(s.png), [selbst, hinweis, s](QFuture<BildDatenPtr> f) {
            try {
                const BildDatenPtr bild = f.result();
                if (!selbst || !bild)
                    return;
                selbst->_steuerung->bildBereit(bild);
                hinweis();
            } catch (...) {
                if (selbst)
                    selbst->_meldung(sprache::tr("Bildstempel „{0}“ ließ sich nicht laden: {1}",
                                                 {s.name, arbeitsbereich::fehlerText(std::current_exception())}));
            }
        });
    };
    // QPromise can only be moved; the shared pointer lets the copyable callback hold it.
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    zukunft::wennFertig(nullptr,
                        stempel_dialog::stempelDialog(this, Einstellungen::instanz().autor, entfernen, waehlen,
                                                      BildStempelSpeicher::instanz().laden()),
                        [selbst, hinweis, versprechen](QFuture<std::optional<StempelErgebnis>> f) {
                            const std::optional<StempelErgebnis> e = zukunft::ergebnisOderLeer(f);
                            if (selbst && e) {
                                selbst->_steuerung->stempelBereit(e->text, e->farbe);
                                hinweis();
                            }
                            // Finished whether or not a stamp was chosen or the editor still
                            // exists, so that nobody waits for ever.
                            versprechen->finish();
                        });
    return versprechen->future();
}

// Puts the selected annotation and the further selected ones on the clipboard. A result of false
// means that nothing was copied and the previous clipboard content stays.
bool PdfEditor::_kopieren(bool ausschneiden) {
    if (!_steuerung->auswahl || !_steuerung->auswahl->anmerkung)
        return false;
    const int seite = _steuerung->auswahl->seite;
    if (seite < 0 || seite >= _b().seitenzahl() || !_b().eintraege()[seite]->seite)
        return false;
    QList<AnmerkungPtr> auswahl{_steuerung->auswahl->anmerkung};
    auswahl << _steuerung->weitere;
    // The size without the page's rotation goes along, and _einfuegen passes the target page's
    // size in the same form, so both sides measure alike.
    const auto [breite, hoehe] = seiten_werkzeuge::ungedrehteGroesse(*_b().eintraege()[seite]->seite);
    AnmerkungsAblage::setzen(auswahl, ausschneiden, breite, hoehe, &_b(), seite);
    // Only after the clipboard has been filled: deleting works on the same selection that was just
    // read.
    if (ausschneiden)
        _auswahlLoeschen();
    return true;
}

// Pastes onto the current page. An empty clipboard, a document without pages or an empty result
// gives false before the model is touched.
bool PdfEditor::_einfuegen() {
    if (AnmerkungsAblage::leer() || _b().seitenzahl() == 0)
        return false;
    const int seite = _seitenIndex();
    if (!_b().eintraege()[seite]->seite)
        return false;
    const auto [breite, hoehe] = seiten_werkzeuge::ungedrehteGroesse(*_b().eintraege()[seite]->seite);
    const QList<AnmerkungPtr> neu = AnmerkungsAblage::holen(breite, hoehe, seite, &_b());
    if (neu.isEmpty())
        return false;
    // The annotations must be in the model before they are selected below.
    _aendern([&] { _b().anmerkungenHinzufuegen({{seite, neu}}); });
    // In the select tool, so that the pasted group can be dragged at once.
    _steuerung->modusSetzen(Modus::auswahl);
    _steuerung->mehrereAuswaehlen(seite, neu);
    _meldung(sprache::tr("{0} Anmerkung(en) eingefügt", {neu.size()}));
    return true;
}

}  // namespace velmor

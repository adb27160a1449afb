#pragma once
// The layers the editor lays over every page of the reading view (grid,
// guides, the annotation overlay, the in-place text editor, ruler handles),
// what the annotation overlay hands back to the editor, and the actions of
// the selection bar. It owns no document state: the overlay's sources read
// the model each time they are called, every change it makes comes back as
// one change step of the editor, and the guides are part of the display
// switches.

#include "screens/editor/kontext.h"

#include "data/anmerkungen/ausrichtung.h"

#include <QFuture>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class AuswahlLeiste;
struct NeuerSeitenText;

class EditorSeitenEbenen : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // The layers over one page of the reading view, bottom first: the grid,
    // the page's guides, the annotation overlay, and the ruler handles.
    void _seitenEbenen(SeitenEbenenKontext& kontext);
    // The page's own annotations on shown layers; none while comments are
    // hidden or for an index outside the document.
    QList<AnmerkungPtr> _sichtbareAnmerkungen(int index) const;
    // Adds an annotation made on the page (one change step); an empty
    // author becomes the settings' author.
    void _anmerkungHinzufuegen(int index, const AnmerkungPtr& anmerkung);
    // The real length of a drawn calibration distance in metres.
    QFuture<std::optional<double>> _streckeErfragen();
    // A style change from the tool bar or the selection bar: kept for new
    // annotations, and applied to the selected annotation where its kind
    // has that property.
    void _stil(const AnmerkungsSteuerung::StilAenderung& s);
    // Replaces the selected annotation by `aendern`'s result (none keeps it)
    // in one change step and selects the result.
    void _auswahlAendern(const std::function<AnmerkungPtr(const Anmerkung&)>& aendern);
    // Asks the new text of the selected annotation.
    QFuture<void> _auswahlText();
    // Deletes the selected annotations in one change step.
    void _auswahlLoeschen();
    // Aligns the selected annotations on the primary one (one change step).
    void _ausrichten(Ausrichtung modus);
    // Converts the selected annotation into or out of a measurement.
    void _messungUmwandeln(const QString& ziel);
    // Adds text typed on the page to its content and waits until it shows.
    QFuture<void> _neuerText(int index, const PdfPunkt& punkt, const NeuerSeitenText& text);
    // Tab past the last (or before the first) text field of a page: opens
    // the first (last) writable text field of the nearest page beyond.
    QFuture<void> _feldTabEnde(int index, bool rueckwaerts);
    // Sets the guides of a page; none removes its entry.
    void _hilfslinienSetzen(int index, const QList<Hilfslinie>& linien);
    // The selection bar over the selected annotation, built anew by the page
    // overlay of the selection's page each time it builds.
    AuswahlLeiste* _auswahlLeisteBauen(QWidget* eltern);

private:
    // The annotation overlay of one page, with its inputs bound to the page.
    void _anmerkungsEbene(SeitenEbenenKontext& kontext, int index);

    // Expires with the family: the page layers' callbacks check it first.
    std::shared_ptr<const int> _familieLebt = std::make_shared<const int>(0);
};

}  // namespace velmor

// The view dialogs of the main menu: guides of a page and the split at
// them, the page transitions and the full-screen presentation. None of
// them changes what a page shows except the split; transitions only take
// effect in the saved file.
#include "screens/pdf_editor.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "screens/editor/dienste.h"
#include "widgets/hilfslinien_dialog.h"
#include "widgets/werkzeug_dialoge.h"

#include <QCoreApplication>
#include <algorithm>

namespace velmor {

namespace {

// Millimetres per point.
constexpr double mmJePunkt = 25.4 / 72;

// The cuts the page operation really makes of `anteile`: strictly inside
// the page (with its small margin), each position once.
qsizetype benutzteSchnitte(QList<double> anteile) {
    anteile.removeIf([](double f) { return !(f > 0.001 && f < 0.999); });
    std::sort(anteile.begin(), anteile.end());
    return std::unique(anteile.begin(), anteile.end()) - anteile.begin();
}

}  // namespace

QFuture<void> PdfEditor::_hilfslinienDialog() {
    const int seite = _seitenIndex();
    QPointer<PdfEditor> selbst(this);
    return hilfslinien_dialog::hilfslinienDialog(this, seite + 1, _anzeige.hilfslinien.value(seite))
        .then(this,
              [selbst, seite](std::optional<HilfslinienWahl> wahl) -> QFuture<void> {
                  if (!selbst || !wahl)
                      return zukunft::fertig();
                  selbst->_zustand([&] {
                      const auto setzen = [&](int index) {
                          if (wahl->linien.isEmpty())
                              selbst->_anzeige.hilfslinien.remove(index);
                          else
                              selbst->_anzeige.hilfslinien.insert(index, wahl->linien);
                      };
                      if (wahl->knopf == HilfslinienKnopf::alle)
                          for (int i = 0; i < selbst->_b().seitenzahl(); ++i)
                              setzen(i);
                      else
                          setzen(seite);
                      // Guides are drawn with the grid and moved on its rulers.
                      if (!wahl->linien.isEmpty())
                          selbst->_anzeige.rasterAn = true;
                  });
                  if (wahl->knopf == HilfslinienKnopf::teilen)
                      return selbst->_anHilfslinienTeilen(seite);
                  return zukunft::fertig();
              })
        .unwrap();
}

QFuture<void> PdfEditor::_anHilfslinienTeilen(int index) {
    const QList<Hilfslinie> linien = _anzeige.hilfslinien.value(index);
    if (linien.isEmpty() || index < 0 || index >= _b().seitenzahl())
        return zukunft::fertig();
    const QuellSeitePtr& seite = _b().eintraege()[index]->seite;
    // Guides are measured on the page as shown, so the cuts are fractions
    // of the shown width and height.
    const double breiteMm = seite->breite() * mmJePunkt;
    const double hoeheMm = seite->hoehe() * mmJePunkt;
    QList<double> xAnteile, yAnteile;
    for (const Hilfslinie& l : linien) {
        if (l.waagrecht)
            yAnteile.append(l.mm / hoeheMm);
        else
            xAnteile.append(l.mm / breiteMm);
    }
    const qsizetype teile = (benutzteSchnitte(xAnteile) + 1) * (benutzteSchnitte(yAnteile) + 1);

    QPointer<PdfEditor> selbst(this);
    auto bearbeitung = _bearbeitung;
    return _ausfuehren([=]() -> QFuture<void> {
               return bearbeitung->seitenAufteilen({index}, 2, 1, xAnteile, yAnteile, true)
                   .then(QCoreApplication::instance(), [selbst, bearbeitung]() -> QFuture<void> {
                       if (!selbst)
                           return zukunft::fertig();
                       // Page indices after the split no longer match the
                       // guides of any page.
                       selbst->_zustand([&] {
                           selbst->_anzeige.hilfslinien.clear();
                           selbst->_seitenAuswahl.clear();
                       });
                       selbst->_steuerung->benachrichtigen();
                       if (selbst->_modus == EditorModus::lesen)
                           return selbst->_ansichtAktualisieren();
                       return zukunft::fertig();
                   })
                   .unwrap();
           })
        .then(this, [selbst, index, teile](bool geklappt) {
            if (geklappt && selbst)
                selbst->_meldung(sprache::tr("Seite {0} in {1} Teile geteilt", {index + 1, int(teile)}));
        });
}

QFuture<void> PdfEditor::_seitenuebergaenge() {
    QPointer<PdfEditor> selbst(this);
    return werkzeug_dialoge::uebergangDialog(this, _b().seitenuebergang())
        .then(this, [selbst](std::optional<Seitenuebergang> wahl) {
            if (!selbst || !wahl)
                return;
            // The rebuild tells the workspace that the tab is unsaved now.
            selbst->_zustand([&] { selbst->_b().seitenuebergangSetzen(*wahl); });
        });
}

QFuture<void> PdfEditor::_praesentation() {
    const auto zeigen = pdfEditorDienste().praesentation;
    if (!_verfuegbar(bool(zeigen), sprache::tr("Die Präsentation ist noch nicht verfügbar")))
        return zukunft::fertig();
    QPointer<PdfEditor> selbst(this);
    auto bearbeitung = _bearbeitung;
    auto bytes = std::make_shared<QByteArray>();
    // Own annotations, fields and the transition go in; protection does
    // not, as the presentation opens the bytes itself.
    return _ausfuehren([bearbeitung, bytes]() -> QFuture<void> {
               return bearbeitung->speichern(true, false).then([bytes](const SpeicherErgebnis& e) { *bytes = e.pdf; });
           })
        .then(this,
              [selbst, bytes, zeigen](bool geklappt) -> QFuture<void> {
                  if (!geklappt || !selbst)
                      return zukunft::fertig();
                  return zeigen(selbst, *bytes, selbst->_seitenIndex() + 1);
              })
        .unwrap();
}

}  // namespace velmor

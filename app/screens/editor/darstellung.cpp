#include "screens/editor/darstellung.h"
#include "screens/editor/dienste.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/geometrie/geometrie_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/zukunft.h"
#include "widgets/hilfslinien_dialog.h"
#include "widgets/werkzeug_dialoge.h"

#include <QCoreApplication>
#include <QPointer>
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

QFuture<void> EditorDarstellung::_hilfslinienDialog() {
    const int seite = _k._seitenIndex();
    QPointer<QWidget> selbst(_k.dialogEltern());
    return hilfslinien_dialog::hilfslinienDialog(_k.dialogEltern(), seite + 1, _k.anzeige().hilfslinien.value(seite))
        .then(_k.dialogEltern(),
              [this, selbst, seite](std::optional<HilfslinienWahl> wahl) -> QFuture<void> {
                  if (!selbst || !wahl)
                      return zukunft::fertig();
                  _k._zustand([&] {
                      const auto setzen = [&](int index) {
                          if (wahl->linien.isEmpty())
                              _k.anzeige().hilfslinien.remove(index);
                          else
                              _k.anzeige().hilfslinien.insert(index, wahl->linien);
                      };
                      if (wahl->knopf == HilfslinienKnopf::alle)
                          for (int i = 0; i < _k._b().seitenzahl(); ++i)
                              setzen(i);
                      else
                          setzen(seite);
                      // Guides are drawn with the grid and moved on its rulers.
                      if (!wahl->linien.isEmpty())
                          _k.anzeige().rasterAn = true;
                  });
                  if (wahl->knopf == HilfslinienKnopf::teilen)
                      return _anHilfslinienTeilen(seite);
                  return zukunft::fertig();
              })
        .unwrap();
}

QFuture<void> EditorDarstellung::_anHilfslinienTeilen(int index) {
    const QList<Hilfslinie> linien = _k.anzeige().hilfslinien.value(index);
    if (linien.isEmpty() || index < 0 || index >= _k._b().seitenzahl())
        return zukunft::fertig();
    const QuellSeitePtr& seite = _k._b().eintraege()[index]->seite;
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

    QPointer<QWidget> selbst(_k.dialogEltern());
    auto bearbeitung = _k.bearbeitung();
    return _k._ausfuehren([=, this]() -> QFuture<void> {
               return geometrie_bearbeitung::seitenAufteilen(*bearbeitung, {index}, 2, 1, xAnteile, yAnteile, true)
                   .then(QCoreApplication::instance(), [this, selbst, bearbeitung]() -> QFuture<void> {
                       if (!selbst)
                           return zukunft::fertig();
                       // Page indices after the split no longer match the
                       // guides of any page.
                       _k._zustand([&] {
                           _k.anzeige().hilfslinien.clear();
                           _k.seitenAuswahl().clear();
                       });
                       _k.steuerung().benachrichtigen();
                       if (_k.modus() == EditorModus::lesen)
                           return _k._ansichtAktualisieren();
                       return zukunft::fertig();
                   })
                   .unwrap();
           })
        .then(_k.dialogEltern(), [this, selbst, index, teile](bool geklappt) {
            if (geklappt && selbst)
                _k._meldung(sprache::tr("Seite {0} in {1} Teile geteilt", {index + 1, int(teile)}));
        });
}

QFuture<void> EditorDarstellung::_seitenuebergaenge() {
    if (!_k._aendernErlaubt())
        return zukunft::fertig();
    QPointer<QWidget> selbst(_k.dialogEltern());
    return werkzeug_dialoge::uebergangDialog(_k.dialogEltern(), _k._b().daten().seitenuebergang)
        .then(_k.dialogEltern(), [this, selbst](std::optional<Seitenuebergang> wahl) {
            if (!selbst || !wahl)
                return;
            // The rebuild tells the workspace that the tab is unsaved now.
            _k._zustand([&] { struktur_bearbeitung::seitenuebergangSetzen(_k._b(), *wahl); });
        });
}

QFuture<void> EditorDarstellung::_praesentation() {
    const auto zeigen = pdfEditorDienste().praesentation;
    if (!_k._verfuegbar(bool(zeigen), sprache::tr("Die Präsentation ist noch nicht verfügbar")))
        return zukunft::fertig();
    QPointer<QWidget> selbst(_k.dialogEltern());
    auto bearbeitung = _k.bearbeitung();
    auto bytes = std::make_shared<QByteArray>();
    // Own annotations, fields and the transition go in; protection does
    // not, as the presentation opens the bytes itself.
    return _k._ausfuehren([bearbeitung, bytes]() -> QFuture<void> {
               return dokument_speichern::speichern(*bearbeitung, true, false).then([bytes](const SpeicherErgebnis& e) {
                   *bytes = e.pdf;
               });
           })
        .then(_k.dialogEltern(),
              [this, selbst, bytes, zeigen](bool geklappt) -> QFuture<void> {
                  if (!geklappt || !selbst)
                      return zukunft::fertig();
                  return zeigen(selbst, *bytes, _k._seitenIndex() + 1);
              })
        .unwrap();
}

// ---- the view switches ----------------------------------------------------------------------

void EditorDarstellung::_rasterUmschalten() {
    _k._zustand([this] { _k.anzeige().rasterAn = !_k.anzeige().rasterAn; });
}

void EditorDarstellung::_layoutSetzen(SeitenLayout layout) {
    if (layout == _k.anzeige().seitenLayout)
        return;
    AnsichtSteuerung& viewer = _k.viewer();
    const std::optional<int> seite = viewer.istBereit() ? viewer.seitenNummer() : std::nullopt;
    _k._zustand([&] { _k.anzeige().seitenLayout = layout; });
    // The pages move to other places: the page read stays in view, whole.
    if (seite && viewer.istBereit())
        viewer.zuSeite(*seite, SeitenAnker::Ganz);
}

void EditorDarstellung::_geteiltSetzen(bool an) {
    _k._zustand([&] { _k.anzeige().geteilt = an; });
}

void EditorDarstellung::_duenneLinienSetzen(bool an) {
    _k._zustand([&] { _k.anzeige().duenneLinien = an; });
}

void EditorDarstellung::_lesemodusSetzen(bool an) {
    _k._zustand([&] { _k.anzeige().lesemodus = an; });
}

void EditorDarstellung::_kommentareAusSetzen(bool an) {
    _k._zustand([&] { _k.anzeige().kommentareAus = an; });
}

void EditorDarstellung::_kommentareUmschalten() {
    _k._zustand([this] { _k.anzeige().kommentareAus = !_k.anzeige().kommentareAus; });
    // A hidden comment cannot stay selected.
    _k.steuerung().auswaehlen(std::nullopt);
    _k.steuerung().benachrichtigen();
}

void EditorDarstellung::_transparenzgitterUmschalten() {
    AnzeigeZustand& a = _k.anzeige();
    _k._zustand([&] { a.transparenzgitter = !a.transparenzgitter; });
    // A document the viewer opens later gets the same background when it
    // is ready.
    for (PdfAnsicht* ansicht : {_k.ansicht(), _k.zweiteAnsicht()}) {
        if (!ansicht || !ansicht->dokument())
            continue;
        ansicht->dokument()->setzeBackgroundOverride(a.transparenzgitter ? std::optional<quint32>(0) : std::nullopt);
        ansicht->alleNeuZeichnen();
    }
}

}  // namespace velmor

// Decorating pages and changing how their content looks.
#include "screens/editor/gestalten.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/anmerkungen/bild_laden.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/formular/formular.h"
#include "data/seitentext/tabelle.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/pdfium_bindungen.h"
#include "widgets/eingabe_dialoge.h"
#include "widgets/gestalten_dialoge.h"
#include "widgets/schuetzen_dialoge.h"
#include "widgets/tabellen_dialog.h"
#include "widgets/zusatz_dialoge.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <memory>

namespace velmor {

namespace {

// The model's rewrite awaited inside the busy step, its count kept, then
// the overlays and the shown pages brought up to date.
template <typename T>
zukunft::Ablauf<void> umschreibenUndZeigen(QFuture<T> arbeit, std::shared_ptr<T> ergebnis, EditorKontext* k,
                                           QPointer<QWidget> selbst) {
    *ergebnis = co_await zukunft::warten(arbeit);
    // The rewrite may outlast the editor. `k` is a raw pointer, so the widget guard is tested
    // before it is used. The count is stored by then, because `ergebnis` is shared and does not
    // depend on the editor.
    if (!selbst)
        co_return;
    // The change passed in is empty because the rewrite has already altered the model; the call is
    // made for the refresh that goes with a change. Awaiting it keeps the busy step open until the
    // pages are up to date.
    const QFuture<void> zeigen = k->_aendern([] {});
    co_await zukunft::warten(zeigen);
}

// The rewrite `arbeit` of the model as the editor's busy step; its count
// lands in `ergebnis`. True when it succeeded.
template <typename T>
QFuture<bool> imLauf(EditorKontext& k, std::function<QFuture<T>()> arbeit, std::shared_ptr<T> ergebnis) {
    // A `[=]` capture of the reference `k` would copy the context object itself, so the closure
    // takes a pointer instead.
    EditorKontext* kp = &k;
    const QPointer<QWidget> selbst(k.dialogEltern());
    // `arbeit()` is called inside the step, so the rewrite starts only when `_ausfuehren` runs the
    // closure. The coroutine takes its parameters by value and therefore does not need the closure
    // once it has started.
    return k._ausfuehren([=]() -> QFuture<void> { return umschreibenUndZeigen(arbeit(), ergebnis, kp, selbst); });
}

}  // namespace

// Marks count only in the page organiser; a selection that still exists in another mode is
// ignored.
bool EditorGestalten::_markierteAngeboten() {
    return _k.modus() == EditorModus::seiten && !_k.seitenAuswahl().isEmpty();
}

// Gives either a non-empty set or nothing, never an empty set: with pages 2 and 5 marked in the
// organiser it is {2, 5}, with no marks it is nullopt. Callers pass nullopt on to mean no
// restriction to certain pages.
std::optional<QSet<int>> EditorGestalten::_markierte() {
    if (!_markierteAngeboten())
        return std::nullopt;
    return QSet<int>(_k.seitenAuswahl().cbegin(), _k.seitenAuswahl().cend());
}

// Serves two commands with one flow: `wasserzeichen` true deals with additions placed in the
// middle, false with those placed elsewhere, backgrounds excepted. The same flag steers the
// search, the dialog and the removal.
zukunft::Ablauf<void> EditorGestalten::_zusatz(bool wasserzeichen) {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    // A background alone never counts as an addition of either kind.
    bool vorhanden = false;
    // The comparison matches position to kind. A middle addition gives true == true for the
    // watermark command, one at the edge gives false == false for the other. Without the first
    // test a background would pass as an edge addition.
    for (const SeitenEintragPtr& e : _k._b().eintraege())
        for (const SeitenZusatz& z : e->zusaetze)
            if (z.lage != ZusatzLage::hintergrund && (z.lage == ZusatzLage::mitte) == wasserzeichen)
                vorhanden = true;
    const QFuture<std::optional<ZusatzWahl>> f =
        dokument_dialoge::zusatzDialog(_k.dialogEltern(), vorhanden, wasserzeichen);
    const std::optional<ZusatzWahl> wahl = co_await zukunft::warten(f);
    // The guard comes first, since `_k` may be used only while the editor still exists. The same
    // order is kept after the other dialogs below.
    if (!selbst || _k.endet() || !wahl)
        co_return;
    if (wahl->entfernen) {
        // Removal takes the kind but no page set, so marks do not limit it.
        _k._aendern([&] { seiten_bearbeitung::zusaetzeEntfernen(_k._b(), wasserzeichen); });
        co_return;
    }
    if (!wahl->zusatz)
        co_return;
    // "Only the current page" means the viewer's page, also in the organiser.
    const std::optional<QSet<int>> ziele = wahl->nurAktuelle ? std::optional(QSet<int>{_k._seitenIndex()}) : _markierte();
    // The page set is the viewer's page when only that was chosen, even if others are marked;
    // otherwise the marks, or nullopt. The lambda refers to locals of this coroutine, which ends
    // right afterwards, so `_aendern` has to run it during the call.
    _k._aendern([&] { seiten_bearbeitung::zusatzSetzen(_k._b(), *wahl->zusatz, ziele); });
}

// The dialog's answer leads to one of three ends: neither picture nor colour removes the
// background, a colour is set at once, and a picture is first prepared on a worker and then set.
zukunft::Ablauf<void> EditorGestalten::_hintergrund() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const bool markiert = _markierteAngeboten();
    const QFuture<std::optional<HintergrundWahl>> f = schuetzen_dialoge::hintergrundDialog(_k.dialogEltern(), markiert);
    const std::optional<HintergrundWahl> wahl = co_await zukunft::warten(f);
    if (!selbst || _k.endet() || !wahl)
        co_return;
    if (!wahl->bild && !wahl->farbe) {
        // The change is not awaited, only checked for failure, so that the success message does
        // not follow a failed change.
        if (zukunft::gescheitert(_k._aendern([&] { seiten_bearbeitung::hintergrundEntfernen(_k._b()); })))
            co_return;
        _k._meldung(sprache::tr("Hintergrund entfernt"));
        co_return;
    }
    // Stays nullopt for any choice other than the two below, which leaves the background
    // unrestricted.
    std::optional<QSet<int>> ziele;
    if (wahl->seiten == u"markiert")
        ziele = QSet<int>(_k.seitenAuswahl().cbegin(), _k.seitenAuswahl().cend());
    else if (wahl->seiten == u"aktuell")
        ziele = QSet<int>{_k._seitenIndex()};
    const QString gesetzt = sprache::tr("Hintergrund gesetzt, wird beim Speichern fest eingefügt");
    // The removal case has already returned, so without a picture there must be a colour and
    // dereferencing it is valid. If both were given, the picture would win.
    if (!wahl->bild) {
        if (zukunft::gescheitert(_k._aendern([&] { seiten_bearbeitung::hintergrundSetzen(_k._b(), *wahl->farbe, ziele); })))
            co_return;
        _k._meldung(gesetzt);
        co_return;
    }
    // Decoding and scaling a large picture takes a while: the editor stays
    // usable meanwhile and is not marked busy.
    const QFuture<std::optional<JpegBild>> bildF =
        QtConcurrent::run([daten = *wahl->bild] { return bild_laden::hintergrundBildVorbereiten(daten); });
    // The worker holds its own copy of the picture bytes and touches neither the editor nor the
    // model. `ziele` was fixed before this wait, so marking other pages meanwhile does not change
    // where the picture goes.
    const std::optional<JpegBild> bild = co_await zukunft::warten(bildF);
    // A second wait needs a second check: the editor can be closed while the picture is being
    // decoded.
    if (!selbst || _k.endet())
        co_return;
    if (!bild) {
        _k._meldung(sprache::tr("Bild ließ sich nicht lesen"));
        co_return;
    }
    if (zukunft::gescheitert(_k._aendern(
            [&] { seiten_bearbeitung::hintergrundBildSetzen(_k._b(), bild->jpeg, bild->breite, bild->hoehe, ziele); })))
        co_return;
    _k._meldung(gesetzt);
}

zukunft::Ablauf<void> EditorGestalten::_ueberlagern() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<UeberlagernWahl>> f =
        schuetzen_dialoge::ueberlagernDialog(_k.dialogEltern(), _markierteAngeboten());
    const std::optional<UeberlagernWahl> wahl = co_await zukunft::warten(f);
    if (!selbst || _k.endet() || !wahl)
        co_return;
    // A file that cannot be opened is named, as the other commands that take
    // pages from a chosen file do.
    bool lesbar = true;
    // A failed future throws at the `co_await`. The handler only sets a flag, so that the check
    // for a living editor comes before the message on both paths.
    try {
        // The page count itself is not used; the call only proves that the chosen file opens,
        // before the editor goes into its busy step.
        const QFuture<int> zaehlen = AnsichtDokument::mitTemporaerem(
            wahl->datei.daten, AnsichtDokument::temporaererName(QStringLiteral("zaehlen:") + wahl->datei.name),
            [](FPDF_DOCUMENT d) { return pdfium::_pdfiumLaden().FPDF_GetPageCount(d); });
        co_await zukunft::warten(zaehlen);
    } catch (...) {
        lesbar = false;
    }
    if (!selbst || _k.endet())
        co_return;
    if (!lesbar) {
        _k._meldung(sprache::tr("{0} lässt sich nicht öffnen", {wahl->datei.name}));
        co_return;
    }
    const std::optional<QSet<int>> ziele = wahl->nurMarkierte ? _markierte() : std::nullopt;
    auto bearbeitung = _k.bearbeitung();
    // Shared between this coroutine and the busy step, so the count has a valid place to land
    // whichever of the two ends first.
    auto anzahl = std::make_shared<int>(0);
    // The type is spelled out because a lambda is not a `std::function`, and the compiler could
    // not deduce `T` through that parameter.
    const QFuture<bool> lauf = imLauf<int>(
        _k,
        [=] {
            return umschreiben::ueberlagern(*bearbeitung, wahl->datei.daten, wahl->einpassen, ziele, wahl->vorne,
                                            wahl->zuordnung);
        },
        anzahl);
    const bool ok = co_await zukunft::warten(lauf);
    if (!selbst || !ok)
        co_return;
    // The number picks the half of the text: 1 gives "1 Seite überlagert", 3 gives "3 Seiten
    // überlagert".
    _k._meldung(sprache::trn("{0} Seite überlagert|{0} Seiten überlagert", *anzahl, {*anzahl}));
}

zukunft::Ablauf<void> EditorGestalten::_graustufen() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const bool markiert = _markierteAngeboten();
    const QFuture<std::optional<bool>> f = gestalten_dialoge::graustufenDialog(_k.dialogEltern(), markiert);
    const std::optional<bool> kommentare = co_await zukunft::warten(f);
    // Only the outer optional means cancelled. A contained false is a valid answer, namely to
    // convert without the comments, so the value must not be tested here.
    if (!selbst || _k.endet() || !kommentare)
        co_return;
    // Marked pages limit the conversion without a further choice in the answer, unlike the overlay
    // command, where the user decides. They are read after the dialog has closed.
    const std::optional<QSet<int>> ziele = _markierte();
    auto bearbeitung = _k.bearbeitung();
    auto zaehlung = std::make_shared<BildZaehlung>();
    const bool mitKommentaren = *kommentare;
    const QFuture<bool> lauf = imLauf<BildZaehlung>(
        _k, [=] { return umschreiben::inGraustufen(*bearbeitung, ziele, mitKommentaren); }, zaehlung);
    const bool ok = co_await zukunft::warten(lauf);
    if (!selbst || !ok)
        co_return;
    // Skipped pictures do not make the command fail, they only change the message: 0 gives the
    // plain text, 2 gives "2 Bilder mit Transparenz bleiben farbig".
    _k._meldung(zaehlung->uebersprungen > 0
                    ? sprache::trn("In Graustufen umgewandelt, {0} Bild mit Transparenz bleibt farbig|In Graustufen umgewandelt, {0} Bilder mit Transparenz bleiben farbig", zaehlung->uebersprungen,
                                  {zaehlung->uebersprungen})
                    : sprache::tr("In Graustufen umgewandelt"));
}

zukunft::Ablauf<void> EditorGestalten::_einfaerben() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const bool markiert = _markierteAngeboten();
    const QFuture<std::optional<EinfaerbenWahl>> f = gestalten_dialoge::einfaerbenDialog(_k.dialogEltern(), markiert);
    const std::optional<EinfaerbenWahl> wahl = co_await zukunft::warten(f);
    if (!selbst || _k.endet() || !wahl)
        co_return;
    // The dialog hands back only which preset was chosen; its text and background colours are
    // looked up here and bundled with the picture option for the rewrite.
    const FarbVorgabe& vorgabe = gestalten_dialoge::farbVorgaben().value(wahl->vorgabe);
    const Einfaerbung einfaerbung{vorgabe.text, vorgabe.hintergrund, wahl->bilder};
    const std::optional<QSet<int>> ziele = _markierte();
    auto bearbeitung = _k.bearbeitung();
    auto zaehlung = std::make_shared<BildZaehlung>();
    const bool mitKommentaren = wahl->kommentare;
    const QFuture<bool> lauf = imLauf<BildZaehlung>(
        _k, [=] { return umschreiben::einfaerben(*bearbeitung, einfaerbung, ziele, mitKommentaren); }, zaehlung);
    const bool ok = co_await zukunft::warten(lauf);
    if (!selbst || !ok)
        co_return;
    _k._meldung(zaehlung->uebersprungen > 0
                    ? sprache::trn("Seiten neu eingefärbt, {0} Bild mit Transparenz unverändert|Seiten neu eingefärbt, {0} Bilder mit Transparenz unverändert", zaehlung->uebersprungen,
                                  {zaehlung->uebersprungen})
                    : sprache::tr("Seiten neu eingefärbt"));
}

// Runs two busy steps with the dialog between them: the first reads the fonts, the second replaces
// them. The editor is thus not held busy while the user chooses. No page set is passed, so marks
// play no part.
zukunft::Ablauf<void> EditorGestalten::_schriftenErsetzen() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    auto bearbeitung = _k.bearbeitung();
    // The optional tells a list that never arrived from one that arrived empty; the two cases are
    // handled differently below.
    auto schriften = std::make_shared<std::optional<QList<SchriftEintrag>>>();
    // The continuation captures only the shared holder, not the editor. If reading fails it is
    // skipped and the holder stays without a value.
    const QFuture<bool> lesen = _k._ausfuehren([=]() -> QFuture<void> {
        return umschreiben::schriftenLesen(*bearbeitung).then(
            [schriften](const QList<SchriftEintrag>& l) { *schriften = l; });
    });
    const bool gelesen = co_await zukunft::warten(lesen);
    if (!selbst || _k.endet() || !gelesen || !*schriften)
        co_return;
    if ((*schriften)->isEmpty()) {
        _k._meldung(sprache::tr("Das PDF enthält keinen Text mit Schriften"));
        co_return;
    }
    const QFuture<std::optional<QMap<QString, QString>>> f =
        gestalten_dialoge::schriftenDialog(_k.dialogEltern(), **schriften);
    const std::optional<QMap<QString, QString>> wahl = co_await zukunft::warten(f);
    // An empty map means that no font was given a replacement, so no rewrite is started.
    if (!selbst || _k.endet() || !wahl || wahl->isEmpty())
        co_return;
    auto zaehlung = std::make_shared<SchriftErsetzung>();
    const QMap<QString, QString> ziele = *wahl;
    const QFuture<bool> lauf = imLauf<SchriftErsetzung>(
        _k, [=] { return umschreiben::schriftenErsetzen(*bearbeitung, ziele); }, zaehlung);
    const bool ok = co_await zukunft::warten(lauf);
    if (!selbst || !ok)
        co_return;
    // Both counts come from the rewrite: 12 replaced and 3 skipped reads "12 Textobjekte neu
    // gesetzt, 3 übersprungen", while with nothing skipped the second part is dropped.
    _k._meldung(zaehlung->uebersprungen > 0
                    ? sprache::tr("{0} Textobjekte neu gesetzt, {1} übersprungen (Zeichen fehlen in der neuen Schrift)",
                                  {zaehlung->ersetzt, zaehlung->uebersprungen})
                    : sprache::tr("{0} Textobjekte neu gesetzt", {zaehlung->ersetzt}));
}

QString EditorGestalten::_seitenKurz(const QList<int>& seiten) { return gestalten_dialoge::seitenKurz(seiten); }

zukunft::Ablauf<void> EditorGestalten::_tabelleEinfuegen() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<TabellenVorlage>> f = tabellen_dialog::tabellenDialog(_k.dialogEltern());
    const std::optional<TabellenVorlage> vorlage = co_await zukunft::warten(f);
    if (!selbst || _k.endet() || !vorlage)
        co_return;
    // Borrows the place request of the signature fields with its own hint. Only one request can be
    // pending, so starting this one ends an older one without a result.
    const QFuture<std::optional<std::pair<int, PdfRechteck>>> platzF =
        _k._signaturPlatzAufziehen(sprache::tr("Platz für die Tabelle aufziehen (Esc bricht ab)"));
    const std::optional<std::pair<int, PdfRechteck>> platz = co_await zukunft::warten(platzF);
    if (!selbst || _k.endet() || !platz)
        co_return;
    const auto& [seite, gezogen] = *platz;
    // The document may have changed while the request was waiting, so the page number is checked
    // before it is used as an index below.
    if (seite < 0 || seite >= _k._b().seitenzahl())
        co_return;
    // A tap hands in the signature field's default size, which would pass
    // as drawn: it is told apart so that the table's own default applies.
    const bool getippt = formular::tippPunkt(gezogen).has_value();
    // On a turned page the table is laid out as the user sees the page.
    const int drehung = _k._b().eintraege()[seite]->seite->drehung();
    const PdfRechteck bereich = tabelle::tabellenBereich(gezogen, getippt, static_cast<int>(vorlage->zellen.size()),
                                                         vorlage->spalten(), drehung);
    const QList<SeitenTextPtr> texte = tabelle::tabelleAlsSeitenTexte(bereich, *vorlage, drehung);
    // All cell texts go in through one change rather than one change per text. Waiting for it
    // makes the message appear only after the page has been brought up to date.
    const QFuture<void> zeigen =
        _k._aendern([&] { anmerkungs_bearbeitung::seitenTexteHinzufuegen(_k._b(), seite, texte); });
    co_await zukunft::warten(zeigen);
    if (!selbst || _k.endet())
        co_return;
    _k._meldung(sprache::tr("Tabelle mit {0} × {1} Zellen eingefügt", {vorlage->zellen.size(), vorlage->spalten()}));
}

zukunft::Ablauf<void> EditorGestalten::_ebeneNeu() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    // The suggested name counts on from the existing layers: with two layers it is "Ebene 3".
    const QFuture<std::optional<QString>> f = eingabe_dialoge::zeileErfragen(
        _k.dialogEltern(), sprache::tr("Neue Ebene"), sprache::tr("Ebene {0}", {_k._b().daten().ebenen.size() + 1}));
    const std::optional<QString> text = co_await zukunft::warten(f);
    // A name made only of spaces is treated like a cancelled dialog.
    if (!selbst || _k.endet() || !text || text->trimmed().isEmpty())
        co_return;
    const QString name = text->trimmed();
    bool angelegt = false;
    // Layers carry their own change counter: no undo step.
    _k._zustand([&] { angelegt = struktur_bearbeitung::ebeneAnlegen(_k._b(), name); });
    // `angelegt` was set through the reference inside `_zustand`, so the callback must have run
    // before this line. False means the name was already taken and no layer was added.
    _k._meldung(angelegt ? sprache::tr("Ebene \"{0}\" angelegt. Anmerkung wählen und \"Ebene zuweisen\" antippen", {name})
                         : sprache::tr("Die Ebene \"{0}\" gibt es schon", {name}));
}

}  // namespace velmor

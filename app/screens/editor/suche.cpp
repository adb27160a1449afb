// The search bar over the main viewer, marking its matches for redaction,
// and highlighting a list of terms throughout the document.
#include "screens/editor/suche.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_werkzeuge.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/schwaerzen/treffer_marke.h"
#include "kern/einstellungen.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/text_sucher.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_antwort.h"
#include "theme.h"
#include "widgets/begriffe_dialog.h"
#include "widgets/symbole.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QToolButton>
#include <algorithm>

namespace velmor {

// ---- which page of the model a shown page is -------------------------------------------

std::optional<int> EditorSuche::_modellSeite(int gezeigt) const {
    const QList<SeitenEintragPtr>& eintraege = _k._b().eintraege();
    // Without a page list of the viewer the shown index is taken as the model's own, provided the
    // model has that many pages.
    if (!_viewerSeiten)
        return gezeigt >= 0 && gezeigt < eintraege.size() ? std::optional<int>(gezeigt) : std::nullopt;
    // The bound is the viewer's list, not the model's. With five pages shown and four left in the
    // model, index 4 still passes and is looked up by its page.
    if (gezeigt < 0 || gezeigt >= _viewerSeiten->size())
        return std::nullopt;
    // While a rendering after a page change is still on its way the viewer
    // shows the pages of before: a page is found by what it is, not by where
    // it stood. A page turned since shows the same content.
    const QuellSeitePtr& seite = (*_viewerSeiten)[gezeigt];
    // The same place is tried first, so that a page standing twice in the model keeps its own:
    // with one page at 0 and 2, shown 2 gives 2, where the search below would give 0.
    if (gezeigt < eintraege.size() && eintraege[gezeigt]->seite == seite)
        return gezeigt;
    // With the first of A, B, C removed, shown 1 is B and is found at 0.
    for (int i = 0; i < eintraege.size(); ++i)
        if (eintraege[i]->seite == seite)
            return i;
    // Second pass for a page whose object was replaced: the same source document and page number
    // count as the same page. It comes after the pass by object, so an exact match wins.
    for (int i = 0; i < eintraege.size(); ++i)
        if (eintraege[i]->seite->dokument() == seite->dokument() && eintraege[i]->seite->nummer() == seite->nummer())
            return i;
    // The page has left the model; the caller has to skip what it found there.
    return std::nullopt;
}

// Stricter than _modellSeite(): every index must hold the very same page object, so a moved,
// added, removed or replaced page makes this false. Only then may an index of the shown document
// stand for a model index.
bool EditorSuche::_viewerZeigtModell() const {
    if (!_viewerSeiten || !_k.viewer().istBereit())
        return false;
    const QList<SeitenEintragPtr>& eintraege = _k._b().eintraege();
    if (_viewerSeiten->size() != eintraege.size())
        return false;
    for (int i = 0; i < eintraege.size(); ++i)
        if ((*_viewerSeiten)[i] != eintraege[i]->seite)
            return false;
    return true;
}

// Gives one entry per model page in model order, whichever source is used, so that a position in
// the list is a model page index. The searches run over it return maps with such indices as keys.
QList<MusterSeite> EditorSuche::_textSeiten() const {
    // The viewer's pages only while they are the model's: right after a
    // page change its rendering may still be on its way.
    QList<MusterSeite> seiten;
    const std::shared_ptr<AnsichtDokument> gezeigt = _k.viewer().dokument();
    if (_k.modus() == EditorModus::lesen && gezeigt && _viewerZeigtModell()) {
        for (int i = 0; i < _k._b().seitenzahl(); ++i)
            seiten << MusterSeite{gezeigt->nativerHandle(), i};
    } else {
        // Here each page comes from its source document. Its number there counts from 1, the entry
        // from 0: page 1 becomes 0.
        for (const SeitenEintragPtr& s : _k._b().eintraege())
            seiten << MusterSeite{s->seite->dokument()->handle(), s->seite->nummer() - 1};
    }
    return seiten;
}

// ---- the search bar ----------------------------------------------------------------------

void EditorSuche::_suchleisteBauen() {
    // The editor widget is the context of the connections below, so they end with it. Texts, tool
    // tips and colours are not set here but in _suchleisteAktualisieren().
    QWidget* editor = _k.dialogEltern();
    auto* leiste = new QWidget(_suchPlatz);
    leiste->setObjectName(QStringLiteral("suchleiste"));
    leiste->setAutoFillBackground(true);
    auto* zeile = new QHBoxLayout(leiste);
    zeile->setContentsMargins(12, 4, 8, 4);
    zeile->setSpacing(6);

    _suchfeld = new QLineEdit(leiste);
    _suchfeld->setObjectName(QStringLiteral("suchfeld"));
    _suchfeld->setFrame(false);
    _suchfeld->setClearButtonEnabled(true);
    _suchfeld->addAction(symbole::icon(Symbol::lupe, theme::aktuell().text), QLineEdit::LeadingPosition);
    // textEdited reports changes made by the user, not those made by setText().
    QObject::connect(_suchfeld, &QLineEdit::textEdited, editor,
                     [this](const QString& text) { _suchtextGeaendert(text); });
    QObject::connect(_suchfeld, &QLineEdit::returnPressed, editor, [this] {
        // The searcher is read when the key is pressed, not captured: _sucherErneuern() replaces
        // it while the bar stays. The two arrow buttons do the same.
        if (_sucher)
            _sucher->naechster();
    });
    // Escape in the field closes the bar as it does over the pages.
    auto* schliessen = new QAction(_suchfeld);
    schliessen->setShortcut(QKeySequence(Qt::Key_Escape));
    // Fires only while the field itself has the focus, leaving Escape elsewhere in the editor to
    // others.
    schliessen->setShortcutContext(Qt::WidgetShortcut);
    _suchfeld->addAction(schliessen);
    QObject::connect(schliessen, &QAction::triggered, editor, [this] {
        _suchleisteSchliessen();
        _k.ansicht()->setFocus();
    });
    zeile->addWidget(_suchfeld, 1);

    _suchLaeuft = new QProgressBar(leiste);
    _suchLaeuft->setObjectName(QStringLiteral("suche_laeuft"));
    // An empty range makes the bar a busy indicator without a percentage.
    _suchLaeuft->setRange(0, 0);
    _suchLaeuft->setTextVisible(false);
    _suchLaeuft->setFixedSize(16, 16);
    zeile->addWidget(_suchLaeuft);
    _suchTreffer = new QLabel(leiste);
    _suchTreffer->setObjectName(QStringLiteral("suchtreffer"));
    zeile->addWidget(_suchTreffer);

    auto knopf = [&](const char* name, Qt::ArrowType pfeil) {
        auto* k = new QToolButton(leiste);
        k->setObjectName(QString::fromLatin1(name));
        k->setAutoRaise(true);
        if (pfeil != Qt::NoArrow)
            k->setArrowType(pfeil);
        zeile->addWidget(k);
        return k;
    };
    _suchZurueck = knopf("suche_zurueck", Qt::UpArrow);
    QObject::connect(_suchZurueck, &QToolButton::clicked, editor, [this] {
        if (_sucher)
            _sucher->vorheriger();
    });
    _suchVor = knopf("suche_vor", Qt::DownArrow);
    QObject::connect(_suchVor, &QToolButton::clicked, editor, [this] {
        if (_sucher)
            _sucher->naechster();
    });
    _schwaerzenKnopf = knopf("treffer_schwaerzen", Qt::NoArrow);
    _schwaerzenKnopf->setText(QStringLiteral("▇"));
    QObject::connect(_schwaerzenKnopf, &QToolButton::clicked, editor, [this] { _trefferSchwaerzen(); });
    // _suchPlatz must have its layout before the bar is built.
    _suchPlatz->layout()->addWidget(leiste);
}

// Brings the whole bar up to date from the searcher and the field. Texts and colours are set again
// on each call, so a changed language or theme shows with the next one. Before the bar is first
// opened there is nothing to do.
void EditorSuche::_suchleisteAktualisieren() {
    if (!_suchfeld)
        return;
    _suchfeld->setPlaceholderText(sprache::tr("Im Dokument suchen"));
    _suchZurueck->setToolTip(sprache::tr("Vorheriger Treffer"));
    _suchVor->setToolTip(sprache::tr("Nächster Treffer"));
    _schwaerzenKnopf->setToolTip(sprache::tr("Alle Treffer zum Schwärzen vormerken"));
    QPalette p = _suchfeld->parentWidget()->palette();
    p.setColor(QPalette::Window, theme::aktuell().flaecheHoch);
    _suchfeld->parentWidget()->setPalette(p);

    const bool laeuft = _sucher && _sucher->laeuft();
    // The same limit as in _suchtextGeaendert(): a single character is not searched, so "kein
    // Treffer" must not show for it.
    const bool lang = _suchfeld->text().trimmed().size() > 1;
    const int n = _sucher ? static_cast<int>(_sucher->treffer().size()) : 0;
    _suchLaeuft->setVisible(laeuft);
    _suchTreffer->setVisible(!laeuft && lang);
    // The current match counts from 0: index 2 of 12 reads "3 / 12". While none is current, the
    // first is shown, "1 / 12".
    if (n > 0)
        _suchTreffer->setText(QStringLiteral("%1 / %2").arg(_sucher->aktuellerTreffer().value_or(0) + 1).arg(n));
    else
        _suchTreffer->setText(sprache::tr("kein Treffer"));
    for (QToolButton* k : {_suchZurueck, _suchVor, _schwaerzenKnopf})
        k->setEnabled(n > 0);
}

void EditorSuche::_suchtextGeaendert(const QString& text) {
    if (!_sucher)
        return;
    // Spaces around the term do not count: " a " has length 1 and clears the matches instead of
    // searching.
    const QString t = text.trimmed();
    if (t.size() > 1)
        _sucher->suchen(t);
    else
        _sucher->zuruecksetzen();
    // Called directly, so that the bar follows the typed text without waiting for a report of the
    // searcher.
    _suchleisteAktualisieren();
}

void EditorSuche::_suchleisteOeffnen() {
    if (_k.modus() != EditorModus::lesen)
        return;
    // Built on first opening and kept; closing only clears the flag.
    if (!_suchfeld)
        _suchleisteBauen();
    _k._zustand([this] { _suchleisteOffen = true; });
    _suchfeld->setFocus();
    // The text of the last search is still in the field; selected, it is replaced by the first key
    // typed.
    _suchfeld->selectAll();
}

void EditorSuche::_suchleisteSchliessen() {
    if (!_suchleisteOffen)
        return;
    // Drops the matches but not the text in the field.
    if (_sucher)
        _sucher->zuruecksetzen();
    _k._zustand([this] { _suchleisteOffen = false; });
    _k.ansicht()->update();
}

void EditorSuche::_sucherErneuern() {
    // deleteLater() leaves the old searcher alive until the event loop runs again, so it may be
    // replaced even from within one of its own signals.
    if (_sucher)
        _sucher->deleteLater();
    _sucher = new TextSucher(_k.viewer(), _k.dialogEltern());
    // Connected before the search below starts, so that its first report already reaches the bar.
    QObject::connect(_sucher, &TextSucher::geaendert, _k.dialogEltern(), [this] { _sucheGeaendert(); });
    // The matches survive a rendering: the new document is searched again,
    // without moving the view.
    if (_suchleisteOffen && _suchfeld && _suchfeld->text().trimmed().size() > 1)
        _sucher->suchen(_suchfeld->text().trimmed(), false);
}

void EditorSuche::_sucheGeaendert() {
    _suchleisteAktualisieren();
    if (_k.ansicht())
        _k.ansicht()->update();
}

// Only marks the matches as redaction areas; the text itself stays. The marks are collected first
// and added together in one change below.
void EditorSuche::_trefferSchwaerzen() {
    if (!_sucher || _sucher->treffer().isEmpty())
        return;
    QList<std::pair<int, AnmerkungPtr>> marken;
    for (const TextBereich& t : _sucher->treffer()) {
        // A match counts its page from 1, _modellSeite() from 0. Matches on pages that have left
        // the model are skipped.
        const std::optional<int> seite = _modellSeite(t.seite - 1);
        if (!seite)
            continue;
        std::optional<PdfRechteck> box;
        // The range is cut to the boxes there are: start 3 and end 9 with 7 boxes reads boxes 3 to
        // 6.
        const int ende = std::min<int>(t.ende, static_cast<int>(t.zeichenBoxen.size()));
        for (int i = std::max(0, t.start); i < ende; ++i) {
            const PdfRechteck& b = t.zeichenBoxen[i];
            // The corners are put in order first, since a box with swapped sides would count as
            // empty below.
            const PdfRechteck r{std::min(b.links, b.rechts), std::min(b.unten, b.oben), std::max(b.links, b.rechts),
                                std::max(b.unten, b.oben)};
            // Characters without area add nothing to the mark. Written as a negated comparison,
            // the test also drops boxes with NaN coordinates.
            if (!(r.rechts - r.links > 0) || !(r.oben - r.unten > 0))
                continue;
            box = box ? box->vereint(r) : r;
        }
        // A match without one usable box gets no mark and is not counted in the message.
        if (!box)
            continue;
        const auto [obenLinks, untenRechts] = schwaerzen_muster::trefferMarke(*box).ecken();
        marken << std::pair{*seite, Anmerkung::neu({.art = AnmerkungsArt::schwaerzung,
                                                    .punkte = {obenLinks, untenRechts},
                                                    .farbe = 0xFFD32F2F,
                                                    .breite = 2})};
    }
    // Each mark is an undo step of its own.
    if (!marken.isEmpty() && zukunft::gescheitert(_k._aendern([&] {
            for (const auto& [seite, a] : marken)
                anmerkungs_bearbeitung::anmerkungHinzufuegen(_k._b(), seite, a);
        })))
        return;
    // Counts the marks, not the matches: ten matches of which two found no page or box give 8, and
    // 0 when none could be marked.
    _k._meldung(sprache::trn("{0} Treffer zum Schwärzen vorgemerkt|{0} Treffer zum Schwärzen vorgemerkt", marken.size(), {static_cast<int>(marken.size())}));
}

// ---- highlighting terms ------------------------------------------------------------------

QFuture<void> EditorSuche::_begriffeHervorheben() {
    // Asked before the dialog, so that nobody types terms the file would then refuse.
    if (!_k._kommentierenErlaubt())
        return zukunft::fertig();
    // Stands for the whole command, from the dialog to the end of the run. QPromise cannot be
    // copied, so the callbacks share one.
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    QPointer<QWidget> selbst(_k.dialogEltern());
    zukunft::wennFertig(
        _k.dialogEltern(), begriffe_dialog::begriffeErfragen(_k.dialogEltern()),
        [this, selbst, versprechen](QFuture<std::optional<begriffe_dialog::BegriffeWahl>> f) {
            const auto wahl = zukunft::ergebnisOderLeer(f);
            const QStringList begriffe = wahl ? dokument_werkzeuge::begriffeAus(wahl->text) : QStringList();
            // No choice leaves the list empty too, so past this check `wahl` holds a value.
            if (!selbst || begriffe.isEmpty()) {
                versprechen->finish();
                return;
            }
            // Pages, author, colour and word option are taken once here and handed to the job by
            // value.
            const QList<MusterSeite> seiten = _textSeiten();
            const QString autor = Einstellungen::instanz().autor;
            const quint32 farbe = _k.steuerung().markerFarbe;
            const bool ganz = wahl->ganzeWoerter;
            auto auftrag = [this, selbst, seiten, begriffe, autor, farbe, ganz]() -> QFuture<void> {
                return dokument_werkzeuge::begriffeHervorheben(seiten, begriffe, autor, farbe, ganz)
                    .then(selbst.data(), [this, selbst](const QMap<int, QList<AnmerkungPtr>>& gefunden) {
                        if (!selbst)
                            return;
                        // Matches are summed over the lists, pages are the entries of the map:
                        // lists of 3 and 2 are reported as 5 places on 2 pages.
                        int zahl = 0;
                        for (const auto& liste : gefunden)
                            zahl += static_cast<int>(liste.size());
                        if (zahl == 0) {
                            _k._meldung(sprache::tr("Keine Treffer gefunden"));
                            return;
                        }
                        if (zukunft::gescheitert(_k._aendern([&] { anmerkungs_bearbeitung::anmerkungenHinzufuegen(_k._b(), gefunden); })))
                            return;
                        _k._meldung(sprache::trn("{0} Stelle auf {1} hervorgehoben|{0} Stellen auf {1} hervorgehoben", zahl,
                                                 {zahl, sprache::trn("{0} Seite|{0} Seiten", gefunden.size(), {static_cast<int>(gefunden.size())})}));
                    });
            };
            // The command ends with the run whatever its result, which is why the bool is ignored.
            zukunft::wennFertig(selbst.data(), _k._ausfuehren(auftrag),
                                [versprechen](QFuture<bool>) { versprechen->finish(); });
        });
    return versprechen->future();
}

}  // namespace velmor

/*
 * Builds the page organiser of the editor, a tile grid above a button bar, and runs the page
 * commands that start there or in the context menu of a page. A command usually checks page range
 * or marks, then whether the needed service function is set, and only then touches the edit model
 * through the context `_k`. Marks and view state change inside `_zustand`, page changes are made
 * or announced through `_aendern`, and work that follows a dialog runs inside `_ausfuehren`. The
 * shared state is the context's list of marked pages, held as zero-based indices, which stop
 * fitting once pages move or vanish. `_seitenBauen` has to run before `_seitenAktualisieren`,
 * which uses the widgets without a check.
 */
#include "screens/editor/seiten.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_analyse.h"
#include "data/dokument/seiten_auswahl.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "kern/einstellungen.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/zukunft.h"
#include "screens/editor/dienste.h"
#include "theme.h"
#include "widgets/datei_dialoge.h"
#include "widgets/leisten_knopf.h"
#include "widgets/schuetzen_dialoge.h"
#include "widgets/seiten_bereich_dialog.h"
#include "widgets/seiten_raster.h"
#include "widgets/symbole.h"
#include "widgets/text_kontextmenue.h"
#include "widgets/werkzeug_dialoge.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace velmor {

namespace {

// The marks are a list in the order they were made, while the services take a set. The result is a
// copy, so it stays valid when the list is cleared afterwards.
QSet<int> alsMenge(const QList<int>& liste) { return QSet<int>(liste.cbegin(), liste.cend()); }

// PDF lengths are in points, 72 to the inch of 25.4 mm. Values from the millimetre dialogs are
// multiplied by this, page sizes shown in them are divided: 210 mm becomes 595.28 points.
constexpr double punkteJeMm = 72.0 / 25.4;

// Gives the indices 0 to `anzahl` - 1, so 3 yields 0, 1 and 2. A count of zero yields an empty
// set.
QSet<int> alleSeiten(int anzahl) {
    QSet<int> alle;
    for (int i = 0; i < anzahl; ++i)
        alle.insert(i);
    return alle;
}

}  // namespace

// Turns the stored preview level into a tile width. The level comes from the settings, so it is
// clamped before it indexes the table: 7 gives 320 and -1 gives 100. A new width also needs the
// bound 4 raised here and in both menus, which clamp and compare with it.
double EditorSeiten::kachelBreite(int stufe) {
    static constexpr double breiten[] = {100, 135, 170, 230, 320};
    return breiten[std::clamp(stufe, 0, 4)];
}

// ---- the page organiser -------------------------------------------------------------

QWidget* EditorSeiten::_seitenBauen(QWidget* eltern) {
    // Context object of the connections below: Qt cuts them when this widget is destroyed, so
    // their lambdas are not called after that.
    QWidget* editor = _k.dialogEltern();
    auto* seite = new QWidget(eltern);
    seite->setObjectName(QStringLiteral("seiten_organisator"));
    auto* spalte = new QVBoxLayout(seite);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    _raster = new SeitenRaster(QStringLiteral("seite_"), seite);
    _raster->setObjectName(QStringLiteral("seiten_raster"));
    QObject::connect(_raster, &SeitenRaster::angetippt, editor, [this](int i) { _markierungUmschalten(i); });
    QObject::connect(_raster, &SeitenRaster::verschoben, editor,
                     [this](int von, int nach) { _seiteVerschieben(von, nach); });
    // The stretch of 1 gives the grid all height that the bar, added later without a stretch, does
    // not need.
    spalte->addWidget(_raster, 1);

    auto* leiste = new QWidget(seite);
    leiste->setObjectName(QStringLiteral("seiten_leiste"));
    leiste->setProperty("rolle", QStringLiteral("statusleiste"));
    // Lets this plain widget paint a background that a style sheet gives it.
    leiste->setAttribute(Qt::WA_StyledBackground);
    leiste->setMinimumHeight(56);
    auto* zeile = new QHBoxLayout(leiste);
    zeile->setContentsMargins(16, 4, 8, 4);
    zeile->setSpacing(4);
    _seitenStatus = new QLabel(leiste);
    _seitenStatus->setObjectName(QStringLiteral("seiten_status"));
    _seitenStatus->setWordWrap(true);
    // With the width hint ignored, a long status text wraps instead of widening the bar or
    // squeezing the buttons beside it.
    _seitenStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Leaves room for two wrapped lines and a little air: a line spacing of 16 allows 36 pixels.
    // The value is taken from the font at build time.
    _seitenStatus->setMaximumHeight(2 * _seitenStatus->fontMetrics().lineSpacing() + 4);
    zeile->addWidget(_seitenStatus, 1);
    _alleKnopf = leistenKnopf(leiste, "alle_markieren");
    QObject::connect(_alleKnopf, &QToolButton::clicked, editor, [this] { _alleMarkierenUmschalten(); });
    _linksKnopf = leistenKnopf(leiste, "links_drehen");
    QObject::connect(_linksKnopf, &QToolButton::clicked, editor, [this] { _markierteDrehen(false); });
    _rechtsKnopf = leistenKnopf(leiste, "rechts_drehen");
    QObject::connect(_rechtsKnopf, &QToolButton::clicked, editor, [this] { _markierteDrehen(true); });
    _extrahierenKnopf = leistenKnopf(leiste, "extrahieren");
    QObject::connect(_extrahierenKnopf, &QToolButton::clicked, editor, [this] { _extrahieren(); });
    _loeschenKnopf = leistenKnopf(leiste, "loeschen");
    QObject::connect(_loeschenKnopf, &QToolButton::clicked, editor, [this] { _loeschen(); });
    _mehrKnopf = leistenKnopf(leiste, "seiten_mehr");
    _mehrKnopf->setPopupMode(QToolButton::InstantPopup);
    // A tool button with a menu draws a small arrow by default; the button shows only its icon.
    _mehrKnopf->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    _mehrMenue = new QMenu(_mehrKnopf);
    _mehrMenue->setObjectName(QStringLiteral("seiten_mehr_menue"));
    _mehrKnopf->setMenu(_mehrMenue);
    // Built when it opens, so that its entries follow marks and level.
    QObject::connect(_mehrMenue, &QMenu::aboutToShow, editor, [this] { _seitenMenueBauen(); });
    // Filled once right away as well, so the menu already has entries before it is opened for the
    // first time.
    _seitenMenueBauen();
    for (QToolButton* k : {_alleKnopf, _linksKnopf, _rechtsKnopf, _extrahierenKnopf, _loeschenKnopf, _mehrKnopf})
        zeile->addWidget(k);
    spalte->addWidget(leiste);
    // Set only after the grid and all buttons exist. `_texteSetzen` and `_symboleSetzen` take a
    // non-null value as proof that they may use the buttons, so this has to stay behind their
    // creation.
    _organisator = seite;
    return seite;
}

// Fills the "more" menu from a table. Each row carries the command word that `_seitenBefehl`
// receives when the entry is chosen, and a row without text becomes a separator.
void EditorSeiten::_seitenMenueBauen() {
    // `text` is the source string for the translation, `schluessel` the object name of the action
    // and `wert` the command word. The last two often differ, as in "seiten_groesser" and
    // "groesser", so neither can stand in for the other.
    struct Eintrag {
        const char* text;
        const char* schluessel;
        const char* wert;
        bool aktiv;
    };
    const QList<int>& auswahl = _k.seitenAuswahl();
    // Clamped while still 64 bits wide, so that a huge stored value cannot wrap in the cast to
    // int. The same bounds decide below when enlarging and shrinking are switched off.
    const int stufe = static_cast<int>(std::clamp<qint64>(Einstellungen::instanz().vorschauStufe, 0, 4));
    const bool markiert = !auswahl.isEmpty();
    const bool mehrere = _k._b().seitenzahl() > 1;
    // The conditions are worked out once per build. With 3 of 10 pages marked, duplicating is
    // enabled, the reverse entry names the marked pages, and swapping is disabled because it needs
    // exactly two marks. With one mark or none the reverse entry names the whole order.
    const Eintrag eintraege[] = {
        {"Seiten auswählen …", "seiten_auswaehlen", "auswaehlen", true},
        {"Auswahl umkehren", "seiten_auswahl_umkehren", "umkehren_auswahl", true},
        {"Als neues Dokument öffnen", "seiten_neues_dokument", "neues_dokument", markiert},
        {"Seiten löschen …", "seiten_bereich_loeschen", "bereich_loeschen", true},
        {"Seiten drehen …", "seiten_bereich_drehen", "bereich_drehen", true},
        {"Vorschau vergrößern", "seiten_groesser", "groesser", stufe < 4},
        {"Vorschau verkleinern", "seiten_kleiner", "kleiner", stufe > 0},
        {nullptr, nullptr, nullptr, false},
        {"Duplizieren", "duplizieren", "duplizieren", markiert},
        {auswahl.size() < 2 ? "Reihenfolge umkehren" : "Reihenfolge der markierten umkehren", "umkehren",
         "umkehren", mehrere},
        {"Zwei markierte Seiten tauschen", "tauschen", "tauschen", auswahl.size() == 2},
        {"Seiten aufteilen …", "seiten_aufteilen", "aufteilen", markiert},
        {"Seiten zuschneiden …", "seiten_zuschneiden", "zuschneiden", true},
        {"Seitengröße ändern …", "seiten_groesse", "groesse", true},
        {"Seitenbeschriftung …", "seiten_beschriftung", "beschriftung", true},
        {"Doppelte Seiten finden", "doppelte", "doppelte", mehrere},
        {"Leere Seite einfügen", "leere_seite", "leer", true},
    };
    // Deletes the actions the menu owns, and their connections with them, so that building it
    // again does not leave old entries behind.
    _mehrMenue->clear();
    for (const Eintrag& e : eintraege) {
        if (!e.text) {
            _mehrMenue->addSeparator();
            continue;
        }
        QAction* a = _mehrMenue->addAction(sprache::tr(e.text));
        a->setObjectName(QString::fromLatin1(e.schluessel));
        a->setEnabled(e.aktiv);
        a->setData(QString::fromLatin1(e.wert));
        // The command word is captured as its own QString, since the lambda outlives the table,
        // which is local to this method.
        QObject::connect(a, &QAction::triggered, _k.dialogEltern(),
                         [this, wert = QString::fromLatin1(e.wert)] { _seitenBefehl(wert); });
    }
}

// Maps a command word from the menu table to its method. The words are compared as text, so a word
// changed in the table must be changed here too; otherwise it ends in the last branch, which finds
// the entry by its data and passes its text to `_angeboten`.
void EditorSeiten::_seitenBefehl(const QString& wert) {
    if (wert == u"umkehren_auswahl") {
        QList<int>& auswahl = _k.seitenAuswahl();
        // The new list is complete before `_zustand` is entered. `auswahl` refers to the context's
        // own list, so the assignment there replaces the marks themselves and not a copy.
        const QList<int> neu =
            seiten_auswahl::auswahlUmkehren(QSet<int>(auswahl.cbegin(), auswahl.cend()), _k._b().seitenzahl());
        _k._zustand([&] { auswahl = neu; });
    } else if (wert == u"auswaehlen") {
        _seitenBereich(BereichsAktion::auswaehlen);
    } else if (wert == u"bereich_loeschen") {
        _seitenBereich(BereichsAktion::loeschen);
    } else if (wert == u"bereich_drehen") {
        _seitenBereich(BereichsAktion::drehen);
    } else if (wert == u"aufteilen") {
        _aufteilen();
    } else if (wert == u"zuschneiden") {
        _zuschneiden();
    } else if (wert == u"groesse") {
        _groesseAendern();
    } else if (wert == u"doppelte") {
        _doppelteFinden();
    } else if (wert == u"groesser") {
        _k._vorschauAendern(1);
    } else if (wert == u"kleiner") {
        _k._vorschauAendern(-1);
    } else if (wert == u"duplizieren") {
        _k._duplizieren();
    } else if (wert == u"umkehren") {
        _k._umkehren();
    } else if (wert == u"tauschen") {
        _k._tauschen();
    } else if (wert == u"beschriftung") {
        _k._beschriftung();
    } else if (wert == u"leer") {
        _k._leereSeite();
    } else if (wert == u"neues_dokument") {
        _k._alsNeuesDokument(alsMenge(_k.seitenAuswahl()));
    } else {
        // The page commands behind the other entries are not part of the
        // system yet: the user learns so instead of seeing nothing happen.
        for (QAction* a : _mehrMenue->actions())
            if (a->data().toString() == wert)
                _k._angeboten(false, a->text());
    }
}

// Sets the tooltips that never vary with the marks. The one of the mark-all button does, so
// `_seitenAktualisieren` sets it. Does nothing while the organiser has not been built.
void EditorSeiten::_texteSetzen() {
    if (!_organisator)
        return;  // built later with its texts
    _linksKnopf->setToolTip(sprache::tr("Links drehen"));
    _rechtsKnopf->setToolTip(sprache::tr("Rechts drehen"));
    _extrahierenKnopf->setToolTip(sprache::tr("Als neues PDF extrahieren"));
    _loeschenKnopf->setToolTip(sprache::tr("Löschen"));
    _mehrKnopf->setToolTip(sprache::tr("Weitere Seitenbefehle"));
}

// The icons are drawn in the text colour of the current theme, so they have to be set again after
// a theme change. The icon of the mark-all button comes from `_seitenAktualisieren`, as it depends
// on the marks.
void EditorSeiten::_symboleSetzen() {
    if (!_organisator)
        return;
    const QColor f = theme::aktuell().text;
    _linksKnopf->setIcon(symbole::icon(Symbol::linksDrehen, f));
    _rechtsKnopf->setIcon(symbole::icon(Symbol::rechtsDrehen, f));
    _extrahierenKnopf->setIcon(symbole::icon(Symbol::extrahieren, f));
    _loeschenKnopf->setIcon(symbole::icon(Symbol::loeschen, f));
    _mehrKnopf->setIcon(symbole::icon(Symbol::menue, f));
}

// Brings the whole organiser in line with the model, the marks, the preview level and the busy
// state. It rebuilds the complete tile list instead of patching single tiles, so it needs no
// knowledge of what changed.
void EditorSeiten::_seitenAktualisieren() {
    const PdfBearbeitung& b = _k._b();
    const QList<int>& auswahl = _k.seitenAuswahl();
    const int anzahl = b.seitenzahl();
    // A set, because every tile below asks whether its page is marked; searching the list each
    // time would grow with pages times marks.
    const QSet<int> markiert(auswahl.cbegin(), auswahl.cend());
    // The tiles show the pages as the reading view does.
    const QList<SeitenEintragPtr> seiten = _k._vorschauSeiten();
    QList<KachelDaten> kacheln;
    kacheln.reserve(anzahl);
    // Bounded by both counts: should the preview list be shorter than the document, the pages
    // beyond it get no tile and nothing is read past its end.
    for (int i = 0; i < anzahl && i < seiten.size(); ++i) {
        const SeitenEintragPtr& e = seiten[i];
        // Annotations of a hidden layer are not drawn, as in the reading view.
        QList<AnmerkungPtr> sichtbar;
        for (const AnmerkungPtr& a : e->anmerkungen)
            if (struktur_bearbeitung::ebeneSichtbar(b, a->ebene))
                sichtbar << a;
        // Tiles are appended in page order without gaps, so the position of a tile equals its page
        // index. Leaving a page out here would shift the indices of all later tiles.
        kacheln << KachelDaten{e->seite, std::move(sichtbar),
                               seiten_auswahl::seitenNummerText(i, struktur_bearbeitung::beschriftungVon(b, i)),
                               markiert.contains(i)};
    }
    _raster->setzeKacheln(std::move(kacheln));
    _raster->setzeKachelBreite(kachelBreite(static_cast<int>(Einstellungen::instanz().vorschauStufe)));

    _seitenStatus->setText(auswahl.isEmpty() ? sprache::tr("Antippen markiert, lange drücken verschiebt")
                                             : sprache::trn("{0} markiert|{0} markiert", auswahl.size(), {static_cast<int>(auswahl.size())}));
    // The test for zero keeps an empty document from counting as fully marked. Comparing counts is
    // enough because the marking methods here add a page at most once.
    const bool alle = anzahl > 0 && auswahl.size() == anzahl;
    _alleKnopf->setToolTip(alle ? sprache::tr("Auswahl aufheben") : sprache::tr("Alle markieren"));
    _alleKnopf->setIcon(symbole::icon(alle ? Symbol::keineMarkieren : Symbol::alleMarkieren, theme::aktuell().text));
    // These four buttons act on the marked pages and need at least one, besides an editor that is
    // not busy. The "more" button only needs the latter, as several of its entries work without
    // marks.
    const bool aktiv = !auswahl.isEmpty() && !_k.beschaeftigt();
    for (QToolButton* k : {_linksKnopf, _rechtsKnopf, _extrahierenKnopf, _loeschenKnopf})
        k->setEnabled(aktiv);
    _mehrKnopf->setEnabled(!_k.beschaeftigt());
}

// `removeOne` returns false when the page was not marked, and only then is it added. New marks go
// to the end, so the list keeps the order of tapping: with 2 and 0 marked, tapping page 2 twice
// leaves 0, 2.
void EditorSeiten::_markierungUmschalten(int index) {
    if (index < 0 || index >= _k._b().seitenzahl())
        return;
    QList<int>& auswahl = _k.seitenAuswahl();
    _k._zustand([&] {
        if (!auswahl.removeOne(index))
            auswahl << index;
    });
}

// Unmarks only when every page is marked, otherwise it marks all: 2 of 5 becomes 5 of 5, and the
// next call gives none.
void EditorSeiten::_alleMarkierenUmschalten() {
    const int anzahl = _k._b().seitenzahl();
    QList<int>& auswahl = _k.seitenAuswahl();
    _k._zustand([&] {
        if (anzahl > 0 && auswahl.size() == anzahl) {
            auswahl.clear();
        } else {
            // Emptied first, so pages marked before do not end up in the list twice and the result
            // is in ascending order.
            auswahl.clear();
            for (int i = 0; i < anzahl; ++i)
                auswahl << i;
        }
    });
}

// ---- page commands --------------------------------------------------------------------

void EditorSeiten::_markierteDrehen(bool imUhrzeigersinn) {
    if (_k.seitenAuswahl().isEmpty())
        return;
    const auto& drehen = pdfEditorDienste().drehen;
    // The services are function objects that may be empty, and calling an empty one would throw.
    // `_verfuegbar` receives the test together with the text for the user, and the command ends
    // here when it returns false.
    if (!_k._verfuegbar(bool(drehen), sprache::tr("Das Drehen von Seiten ist noch nicht verfügbar")))
        return;
    // The marks stay on the turned pages.
    _k._aendern([&] { drehen(_k._b(), alsMenge(_k.seitenAuswahl()), imUhrzeigersinn, false); });
}

// Turns one page whatever is marked and leaves the marks alone. `halb` is handed on beside the
// direction; the page menu passes it for the turn by 180 degrees.
void EditorSeiten::_seiteDrehen(int index, bool imUhrzeigersinn, bool halb) {
    if (index < 0 || index >= _k._b().seitenzahl())
        return;
    const auto& drehen = pdfEditorDienste().drehen;
    if (!_k._verfuegbar(bool(drehen), sprache::tr("Das Drehen von Seiten ist noch nicht verfügbar")))
        return;
    _k._aendern([&] { drehen(_k._b(), {index}, imUhrzeigersinn, halb); });
}

// Shows or hides one layer, or all of them when `name` is empty. The returned future covers the
// redraw of the reading view.
QFuture<void> EditorSeiten::_ebeneUmschalten(const std::optional<QString>& name, bool sichtbar) {
    _k._zustand([&] {
        if (name)
            struktur_bearbeitung::ebeneSetzen(_k._b(), *name, sichtbar);
        else
            struktur_bearbeitung::alleEbenenSetzen(_k._b(), sichtbar);
    });
    // Only the reading view is refreshed from here, and the caller can wait for it; in the other
    // modes the future is already finished.
    if (_k.modus() == EditorModus::lesen)
        return _k._ansichtAktualisieren();
    return zukunft::fertig();
}

// Opens the context menu for one page. `fenster` is a position in window coordinates. Which rows
// appear is decided now, but a chosen command runs later, so each row's action carries the page
// index or works on the current page or the marks.
void EditorSeiten::_seitenMenue(int index, const QPoint& fenster) {
    if (index < 0 || index >= _k._b().seitenzahl())
        return;
    // The pressed page becomes the current one: the commands below act on it.
    _k._zustand([&] { _k.aktuelleSeite() = index + 1; });
    // The current page is set in any case; the viewer is moved along only when it is ready.
    if (_k.viewer().istBereit())
        _k.viewer().zuSeite(index + 1);
    // Rows that alter the document are left out, not greyed, when the permissions forbid changes
    // or the editor is busy. Copying, extracting and printing stay.
    const bool aendern = _k._b().daten().rechte.aendern && !_k.beschaeftigt();
    // Cutting or deleting the only page would leave an empty document, so both rows need more than
    // one page.
    const bool mehrere = _k._b().seitenzahl() > 1;
    const bool gefuellt = _k.seitenAblageGefuellt();
    const int stufe = static_cast<int>(std::clamp<qint64>(Einstellungen::instanz().vorschauStufe, 0, 4));
    using Befehl = std::function<QFuture<void>(EditorKontext&)>;
    // The pressed page alone is the selection while the command runs; in
    // the reading view no mark is left behind, also when it fails.
    const auto mitSeite = [index](std::function<QFuture<void>(EditorKontext&)> befehl) -> Befehl {
        // Wraps a command that works on the marks, so that it can be used for the pressed page:
        // set the marks, run the command, tidy up when its future ends. The command is moved into
        // the lambda because it runs long after this call has returned.
        return [index, befehl = std::move(befehl)](EditorKontext& k) -> QFuture<void> {
            k._zustand([&] { k.seitenAuswahl() = {index}; });
            // The command may still be running when the editor goes away. The clean-up therefore
            // checks this pointer before it touches the context through the raw pointer beside it.
            QPointer<QWidget> selbst(k.dialogEltern());
            EditorKontext* kp = &k;
            // Clears the marks only in reading mode. In the organiser they stay, because the user
            // sees them there and can change them.
            const auto aufraeumen = [selbst, kp] {
                if (selbst && !kp->endet() && kp->modus() == EditorModus::lesen)
                    kp->_zustand([kp] { kp->seitenAuswahl().clear(); });
            };
            QFuture<void> lauf;
            // A command can fail in two ways: by throwing before it returns a future, or through
            // the future itself. This block covers the first, the `onFailed` step below the
            // second. Both clean up and then rethrow, so the error is not swallowed.
            try {
                lauf = befehl(k);
            } catch (...) {
                aufraeumen();
                throw;
            }
            // The failure itself passes on to the caller.
            return lauf.then(QCoreApplication::instance(), aufraeumen)
                .onFailed(QCoreApplication::instance(), [aufraeumen] {
                    aufraeumen();
                    throw;
                });
        };
    };
    // Gives a command without a result the form the table expects: it runs to its end at once and
    // a finished future is returned. Inside `mitSeite` the marks are thus cleared only after the
    // work is done.
    const auto fertig = [](std::function<void(EditorKontext&)> f) -> Befehl {
        return [f = std::move(f)](EditorKontext& k) {
            f(k);
            return zukunft::fertig();
        };
    };
    // One row of the menu. A row with `gezeigt` false is left out completely, and `aktion` is
    // called with the context once the menu has closed.
    struct Eintrag {
        const char* id;
        const char* text;
        bool gezeigt;
        Befehl aktion;
    };
    // A null id stands for a separator; the menu draws none first, last or
    // twice in a row.
    const QList<Eintrag> eintraege = {
        {"ausschneiden", "Ausschneiden", aendern && mehrere, [](EditorKontext& k) { return QFuture<void>(k._seitenInAblage(true)); }},
        {"kopieren", "Kopieren", true, [](EditorKontext& k) { return QFuture<void>(k._seitenInAblage(false)); }},
        {"einfuegen", "Einfügen (dahinter)", aendern && gefuellt,
         [](EditorKontext& k) { return QFuture<void>(k._seitenAusAblage()); }},
        {nullptr, nullptr, true, {}},
        {"loeschen", "Seite löschen", aendern && mehrere, mitSeite(fertig([](EditorKontext& k) { k._loeschen(); }))},
        {nullptr, nullptr, true, {}},
        {"leer", "Leere Seite dahinter einfügen", aendern,
         mitSeite([](EditorKontext& k) { return QFuture<void>(k._leereSeite()); })},
        {"datei", "Seiten aus Datei einfügen …", aendern,
         mitSeite([](EditorKontext& k) { return QFuture<void>(k._seitenAusDatei()); })},
        {"extrahieren", "Seite extrahieren …", true, mitSeite([](EditorKontext& k) { return k._extrahieren(); })},
        {"ersetzen", "Seite ersetzen …", aendern, [](EditorKontext& k) { return QFuture<void>(k._ersetzen()); }},
        {"duplizieren", "Duplizieren", aendern, mitSeite(fertig([](EditorKontext& k) { k._duplizieren(); }))},
        {nullptr, nullptr, aendern, {}},
        {"links", "Links drehen", aendern, fertig([index](EditorKontext& k) { k._seiteDrehen(index, false); })},
        {"rechts", "Rechts drehen", aendern, fertig([index](EditorKontext& k) { k._seiteDrehen(index, true); })},
        {"halb", "Um 180° drehen", aendern, fertig([this, index](EditorKontext&) { _seiteDrehen(index, true, true); })},
        {"zuschneiden", "Seite zuschneiden …", aendern, [](EditorKontext& k) { return k._zuschneiden(); }},
        {"groesse", "Seitengröße ändern …", aendern, [](EditorKontext& k) { return k._groesseAendern(); }},
        {"bild", "In Bild umwandeln …", aendern,
         mitSeite([](EditorKontext& k) { return QFuture<void>(k._seitenAlsBild()); })},
        {nullptr, nullptr, aendern, {}},
        {"bereich_loeschen", "Seiten löschen …", aendern,
         [index](EditorKontext& k) { return k._seitenBereich(BereichsAktion::loeschen, index); }},
        {"bereich_drehen", "Seiten drehen …", aendern,
         [index](EditorKontext& k) { return k._seitenBereich(BereichsAktion::drehen, index); }},
        {nullptr, nullptr, true, {}},
        {"auswaehlen", "Seiten auswählen …", true,
         [index](EditorKontext& k) { return k._seitenBereich(BereichsAktion::auswaehlen, index); }},
        {"neues_dokument", "Neues Dokument aus Seite", true,
         [index](EditorKontext& k) { return QFuture<void>(k._alsNeuesDokument({index})); }},
        {"neuer_stempel", "Neuer Stempel aus Seite …", true,
         [index](EditorKontext& k) { return QFuture<void>(k._stempelAusSeite(index)); }},
        {nullptr, nullptr, true, {}},
        {"groesser", "Vorschau vergrößern", stufe < 4, fertig([](EditorKontext& k) { k._vorschauAendern(1); })},
        {"kleiner", "Vorschau verkleinern", stufe > 0, fertig([](EditorKontext& k) { k._vorschauAendern(-1); })},
        {nullptr, nullptr, true, {}},
        {"drucken", "Drucken …", true, [](EditorKontext& k) { return k._drucken(); }},
        {"eigenschaften", "Eigenschaften …", true, [](EditorKontext& k) { return QFuture<void>(k._eigenschaften()); }},
    };
    QWidget* editor = _k.dialogEltern();
    auto* menue = new QMenu(editor);
    menue->setObjectName(QStringLiteral("seitenmenue"));
    // The editor is the parent and would otherwise keep every menu ever opened until it is
    // destroyed itself.
    menue->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> selbst(editor);
    for (const Eintrag& e : eintraege) {
        if (!e.gezeigt)
            continue;
        if (!e.id) {
            // Looks at the last entry actually added, since whole groups can be hidden. Without
            // the right to change, the separator after "Kopieren" is added, "Seite löschen" is
            // left out and the next separator is skipped, so "Seite extrahieren …" follows a
            // single line.
            if (!menue->actions().isEmpty() && !menue->actions().last()->isSeparator())
                menue->addSeparator();
            continue;
        }
        QString text = sprache::tr(e.text);
        // QMenu shows what follows a tab in the shortcut column. This only displays the keys; it
        // does not bind them.
        if (qstrcmp(e.id, "drucken") == 0)
            text += QLatin1Char('\t') + text_kontextmenue::strg(QStringLiteral("P"));
        QAction* a = menue->addAction(text);
        a->setObjectName(QStringLiteral("seitenmenue_") + QLatin1String(e.id));
        // Run once the menu has gone, so that a dialog opens over the window.
        QObject::connect(a, &QAction::triggered, editor, [this, selbst, aktion = e.aktion] {
            // A delay of 0 runs the action in the next pass of the event loop. With the editor as
            // context object the call is dropped if the editor is destroyed first, and `endet()`
            // is asked again because closing may have begun meanwhile. `aktion` is a copy, as the
            // table is gone by then.
            QTimer::singleShot(0, selbst, [this, selbst, aktion] {
                if (selbst && !_k.endet())
                    aktion(_k);
            });
        });
    }
    if (!menue->actions().isEmpty() && menue->actions().last()->isSeparator())
        menue->removeAction(menue->actions().last());
    // `popup` returns at once and does not wait for a choice. That is why the menu lives on the
    // heap and the commands arrive through signals.
    menue->popup(editor->window()->mapToGlobal(fenster));
}

// Moves one page; both positions must lie inside the document. Dropping a page on its own place
// ends here, before a change is started.
void EditorSeiten::_seiteVerschieben(int von, int nach) {
    const int anzahl = _k._b().seitenzahl();
    if (von == nach || von < 0 || von >= anzahl || nach < 0 || nach >= anzahl)
        return;
    const auto& verschieben = pdfEditorDienste().verschieben;
    if (!_k._verfuegbar(bool(verschieben), sprache::tr("Das Verschieben von Seiten ist noch nicht verfügbar")))
        return;
    _k._aendern([&] {
        verschieben(_k._b(), von, nach);
        // Marks are indices, and a move shifts the pages in between: after moving page 0 to 3, the
        // old page 1 sits at 0. Kept marks would point at other pages.
        _k.seitenAuswahl().clear();
    });
}

// Deletes the marked pages. Nothing is removed when that would take every page, and the success
// message appears only if the change did not fail.
void EditorSeiten::_loeschen() {
    QList<int>& auswahl = _k.seitenAuswahl();
    if (auswahl.isEmpty())
        return;
    const auto& loeschen = pdfEditorDienste().loeschen;
    if (!_k._verfuegbar(bool(loeschen), sprache::tr("Das Löschen von Seiten ist noch nicht verfügbar")))
        return;
    if (!_k._aendernErlaubt())
        return;
    // Counted before the change, because `auswahl` refers to the live list, which is empty by the
    // time the message is shown.
    const int zahl = static_cast<int>(auswahl.size());
    if (zahl >= _k._b().seitenzahl()) {
        _k._meldung(sprache::tr("Mindestens eine Seite muss bleiben"));
        return;
    }
    // The set for the service is built first and the marks are emptied second; in the other order
    // the service would get no pages.
    if (zukunft::gescheitert(_k._aendern([&] {
            loeschen(_k._b(), alsMenge(auswahl));
            auswahl.clear();
        })))
        return;
    _k._meldung(sprache::trn("{0} Seite gelöscht|{0} Seiten gelöscht", zahl, {zahl}));
}

// Asks for a range of pages in a dialog and hands the answer to `_bereichAnwenden`. Without
// `aktuelle` the dialog starts from the current page of the editor. A cancelled dialog or an empty
// choice changes nothing.
QFuture<void> EditorSeiten::_seitenBereich(BereichsAktion aktion, std::optional<int> aktuelle) {
    if (_k.beschaeftigt())
        return zukunft::fertig();
    // Marking pages leaves the document as it is, so only turning and deleting ask for the right
    // to change it.
    if (aktion != BereichsAktion::auswaehlen && !_k._b().daten().rechte.aendern) {
        _k._meldung(sprache::tr("Die Berechtigungen dieses PDFs erlauben keine Änderungen"));
        return zukunft::fertig();
    }
    // Marks only count where the user sees them.
    const QSet<int> markiert = _k.modus() == EditorModus::seiten ? alsMenge(_k.seitenAuswahl()) : QSet<int>{};
    EditorKontext* k = &_k;
    QWidget* editor = _k.dialogEltern();
    QPointer<QWidget> selbst(editor);
    // The dialog can ask for page sizes as long as it is open. Once the editor is gone it gets 0
    // by 0, and the context is not touched.
    const SeitenGroesse groesse = [k, selbst](int i) -> std::pair<double, double> {
        return selbst ? k->_anzeigeGroesse(i) : std::pair<double, double>{0, 0};
    };
    return seiten_bereich_dialog::seitenBereichDialog(editor, aktion, aktuelle.value_or(_k._seitenIndex()), groesse,
                                                      markiert, _k._b().seitenzahl())
        .then(editor, [this, selbst, aktion](std::optional<BereichsWahl> wahl) {
            if (selbst && wahl && !wahl->seiten.isEmpty())
                _bereichAnwenden(aktion, *wahl);
        });
}

// Carries out the answer of the range dialog. The pages come from the dialog and not from the
// marks, which can be quite different ones.
void EditorSeiten::_bereichAnwenden(BereichsAktion aktion, const BereichsWahl& wahl) {
    const int zahl = static_cast<int>(wahl.seiten.size());
    switch (aktion) {
    case BereichsAktion::auswaehlen: {
        // A set has no order of its own; sorting gives the marks in page order, whichever way the
        // set is walked.
        QList<int> neu(wahl.seiten.cbegin(), wahl.seiten.cend());
        std::sort(neu.begin(), neu.end());
        _k._zustand([&] { _k.seitenAuswahl() = neu; });
        // The marks are seen where they were made: in the organiser.
        if (_k.modus() != EditorModus::seiten)
            _k._modusSetzen(EditorModus::seiten);
        _k._meldung(sprache::trn("{0} Seite markiert|{0} Seiten markiert", zahl, {zahl}));
        return;
    }
    case BereichsAktion::drehen: {
        const auto& drehen = pdfEditorDienste().drehen;
        if (!_k._verfuegbar(bool(drehen), sprache::tr("Das Drehen von Seiten ist noch nicht verfügbar")))
            return;
        if (zukunft::gescheitert(_k._aendern([&] {
                // Turns the one direction value into two flags: `links` gives false and false,
                // `halb` gives true and true, and the remaining direction gives true and false.
                drehen(_k._b(), wahl.seiten, wahl.richtung != DrehRichtung::links, wahl.richtung == DrehRichtung::halb);
            })))
            return;
        _k._meldung(sprache::trn("{0} Seite gedreht|{0} Seiten gedreht", zahl, {zahl}));
        return;
    }
    case BereichsAktion::loeschen: {
        const auto& loeschen = pdfEditorDienste().loeschen;
        if (!_k._verfuegbar(bool(loeschen), sprache::tr("Das Löschen von Seiten ist noch nicht verfügbar")))
            return;
        // The dialog already refuses this; the document may have changed
        // while it was open.
        if (zahl >= _k._b().seitenzahl()) {
            _k._meldung(sprache::tr("Mindestens eine Seite muss bleiben"));
            return;
        }
        if (zukunft::gescheitert(_k._aendern([&] {
                loeschen(_k._b(), wahl.seiten);
                // The marks go even if none of the marked pages was deleted. After deleting page
                // 1, a mark on 4 would stand for the page that was 5 before.
                _k.seitenAuswahl().clear();
            })))
            return;
        _k._meldung(sprache::trn("{0} Seite gelöscht|{0} Seiten gelöscht", zahl, {zahl}));
        return;
    }
    }
}

// Searches for equal pages and marks the repeats; it deletes nothing. The search works on the page
// list taken at the start, and its result is used only if the model still has that list at the
// end.
QFuture<void> EditorSeiten::_doppelteFinden() {
    QWidget* editor = _k.dialogEltern();
    QPointer<QWidget> selbst(editor);
    auto bearbeitung = _k.bearbeitung();
    // The groups hold indices of this list: acted on only while the model
    // still has it.
    const Seitenliste liste = bearbeitung->seitenliste();
    // `_ausfuehren` passes on only whether the work ran, so the groups travel to the next step in
    // an object that both lambdas share.
    auto gefunden = std::make_shared<SeitenGruppen>();
    return _k
        ._ausfuehren([liste, gefunden]() -> QFuture<void> {
            return seiten_analyse::doppelteSeitenFinden(*liste)
                .then([gefunden](const SeitenGruppen& g) { *gefunden = g; });
        })
        .then(editor, [this, selbst, bearbeitung, liste, gefunden](bool gelaufen) {
            // Ends without a message when the run did not complete; otherwise the empty result
            // would be reported as if no repeats existed.
            if (!selbst || !gelaufen)
                return;
            if (gefunden->isEmpty()) {
                _k._meldung(sprache::tr("Keine doppelten Seiten gefunden"));
                return;
            }
            if (bearbeitung != _k.bearbeitung() || bearbeitung->seitenliste() != liste) {
                _k._meldung(sprache::tr("Die Seiten haben sich inzwischen geändert, bitte erneut suchen"));
                return;
            }
            // Every repeat is selected, the first page of each group is
            // not: deleting the selection leaves one of each.
            QList<int> wiederholt;
            // Index 0 of a group is skipped. The groups 0, 4, 7 and 2, 5 give 4, 7, 5, which
            // sorting turns into 4, 5, 7, while 0 and 2 stay unmarked.
            for (const QList<int>& g : *gefunden)
                for (qsizetype i = 1; i < g.size(); ++i)
                    wiederholt << g[i];
            std::sort(wiederholt.begin(), wiederholt.end());
            _k._zustand([&] { _k.seitenAuswahl() = wiederholt; });
            _k._meldung(sprache::trn(
                "{0} doppelte Seite markiert, das Original bleibt unmarkiert. Mit \"Löschen\" entfernen.|"
                "{0} doppelte Seiten markiert, das Original bleibt unmarkiert. Mit \"Löschen\" entfernen.",
                wiederholt.size(), {static_cast<int>(wiederholt.size())}));
        });
}

// Splits the target pages into a grid of pieces in three stages: checks, dialog, then the work
// inside `_ausfuehren`. Each stage returns a future, and `unwrap` flattens the nesting, so the
// caller's future ends after the work and not when the dialog closes. The methods for normalising,
// resizing and cropping are built the same way.
QFuture<void> EditorSeiten::_aufteilen() {
    if (!_k._aendernErlaubt())
        return zukunft::fertig();
    // Copied rather than referenced, since it is called only after the dialog has closed.
    const auto aufteilen = pdfEditorDienste().aufteilen;
    if (!_k._verfuegbar(bool(aufteilen), sprache::tr("Das Aufteilen von Seiten ist noch nicht verfügbar")))
        return zukunft::fertig();
    // Fixed before the dialog opens, because the dialog is given their number. Marks changed later
    // do not alter which pages are split.
    const QSet<int> seiten = alsMenge(_k._zielSeiten());
    QWidget* editor = _k.dialogEltern();
    QPointer<QWidget> selbst(editor);
    auto bearbeitung = _k.bearbeitung();
    // The content outside each piece is cut out by the redaction pass.
    return schuetzen_dialoge::aufteilenDialog(editor, static_cast<int>(seiten.size()), true)
        .then(editor,
              [this, selbst, bearbeitung, seiten, aufteilen](std::optional<AufteilWahl> wahl) -> QFuture<void> {
                  if (!selbst || !wahl)
                      return zukunft::fertig();
                  // Only needed for the message: 3 columns and 2 rows make 6 pieces per page.
                  const int teile = wahl->spalten * wahl->zeilen;
                  return _k
                      ._ausfuehren([=, this]() -> QFuture<void> {
                          // Works on the model held since before the dialog. The step after it
                          // runs in the application's thread and touches the context only if the
                          // editor still exists; there the marks are cleared, as the pieces have
                          // changed the page indices.
                          return aufteilen(bearbeitung, seiten, wahl->spalten, wahl->zeilen, wahl->entfernen)
                              .then(QCoreApplication::instance(), [this, selbst, zahl = seiten.size(), teile] {
                                  if (!selbst)
                                      return;
                                  // The pages are there already: announce them.
                                  _k._aendern([&] { _k.seitenAuswahl().clear(); });
                                  _k._meldung(sprache::trn("{0} Seite in je {1} Teile aufgeteilt|{0} Seiten in je {1} Teile aufgeteilt", zahl, {zahl, teile}));
                              });
                      })
                      .then([](bool) {});
              })
        .unwrap();
}

// Builds the choices of the normalising dialog, with sizes in points. An empty page list yields
// only the three fixed formats, because there is no first or largest page to name.
QList<NormalGroesse> EditorSeiten::normalGroessen(const QList<std::pair<double, double>>& seiten) {
    QList<NormalGroesse> liste;
    if (!seiten.isEmpty()) {
        liste.append({sprache::tr("Wie die erste Seite"), seiten.first().first, seiten.first().second});
        // The earlier page wins a tie.
        std::pair<double, double> groesste = seiten.first();
        // Size means area. For 612 × 792 (484704) and 595.28 × 841.89 (about 501160) the second
        // page is the largest, although it is narrower. A page and its landscape twin tie, so the
        // one that comes first in the document counts.
        for (const auto& g : seiten)
            if (g.first * g.second > groesste.first * groesste.second)
                groesste = g;
        liste.append({sprache::tr("Wie die größte Seite"), groesste.first, groesste.second});
    }
    // Portrait formats in points, rounded to two places: 210 mm times 72 / 25.4 is 595.28.
    liste.append({QStringLiteral("A4"), 595.28, 841.89});
    liste.append({QStringLiteral("A3"), 841.89, 1190.55});
    liste.append({QStringLiteral("Letter"), 612, 792});
    return liste;
}

// Brings pages to one common size. No page set is passed to the service: it works on the whole
// model, and the marks play no part.
QFuture<void> EditorSeiten::_normalisieren() {
    if (!_k._aendernErlaubt())
        return zukunft::fertig();
    const auto normalisieren = pdfEditorDienste().normalisieren;
    if (!_k._verfuegbar(bool(normalisieren), sprache::tr("Das Normalisieren von Seiten ist noch nicht verfügbar")))
        return zukunft::fertig();
    // Collected in document order, since `normalGroessen` takes the first entry for the first
    // page.
    QList<std::pair<double, double>> groessen;
    for (const SeitenEintragPtr& e : _k._b().eintraege())
        groessen.append({e->seite->breite(), e->seite->hoehe()});
    QWidget* editor = _k.dialogEltern();
    QPointer<QWidget> selbst(editor);
    auto bearbeitung = _k.bearbeitung();
    return schuetzen_dialoge::normalisierenDialog(editor, normalGroessen(groessen))
        .then(editor,
              [this, selbst, bearbeitung, normalisieren](std::optional<NormalWahl> wahl) -> QFuture<void> {
                  if (!selbst || !wahl)
                      return zukunft::fertig();
                  return _k
                      ._ausfuehren([=, this]() -> QFuture<void> {
                          return normalisieren(bearbeitung, wahl->breite, wahl->hoehe, wahl->lageBeibehalten)
                              .then(QCoreApplication::instance(), [this, selbst](int zahl) {
                                  if (!selbst)
                                      return;
                                  // The service has already altered the model, so the change
                                  // passed here is empty; the call only announces what happened.
                                  _k._aendern([] {});
                                  // The service reports how many pages it adapted. Zero is a
                                  // normal outcome and gets a sentence of its own.
                                  _k._meldung(zahl == 0 ? sprache::tr("Alle Seiten haben schon diese Größe")
                                                        : sprache::trn("{0} Seite angepasst|{0} Seiten angepasst", zahl, {zahl}));
                              });
                      })
                      .then([](bool) {});
              })
        .unwrap();
}

// Names the pages a dialog is about to act on. Marks count only in the organiser; in any other
// mode, or without marks, the text names the current page, counted from one: index 0 reads "Seite
// 1".
QString EditorSeiten::_umfangText() const {
    const QList<int> ziel = _k._zielSeiten();
    if (_k.modus() == EditorModus::seiten && !_k.seitenAuswahl().isEmpty())
        return sprache::trn("{0} markierte Seite|{0} markierte Seiten", ziel.size(), {static_cast<int>(ziel.size())});
    return sprache::tr("Seite {0}", {_k._seitenIndex() + 1});
}

// Sets a new size for the target pages or, if chosen in the dialog, for all of them. The dialog
// opens with the size of the current page, even when the target pages have other sizes.
QFuture<void> EditorSeiten::_groesseAendern() {
    if (!_k._aendernErlaubt())
        return zukunft::fertig();
    const auto groesseAendern = pdfEditorDienste().groesseAendern;
    // The page count is tested here because the next step reads the entry of the current page,
    // which an empty document does not have.
    if (!_k._verfuegbar(bool(groesseAendern), sprache::tr("Das Ändern der Seitengröße ist noch nicht verfügbar")) ||
        _k._b().seitenzahl() == 0)
        return zukunft::fertig();
    // Used only to fill the dialog and not captured by the later steps, so the reference need not
    // outlive a change to the pages.
    const QuellSeite& aktuell = *_k._b().eintraege()[_k._seitenIndex()]->seite;
    QWidget* editor = _k.dialogEltern();
    QPointer<QWidget> selbst(editor);
    auto bearbeitung = _k.bearbeitung();
    return werkzeug_dialoge::groesseDialog(editor, _umfangText(), aktuell.breite() / punkteJeMm,
                                           aktuell.hoehe() / punkteJeMm)
        .then(editor,
              [this, selbst, bearbeitung, groesseAendern](std::optional<GroessenWahl> wahl) -> QFuture<void> {
                  if (!selbst || !wahl)
                      return zukunft::fertig();
                  // Worked out after the dialog has closed, as the choice between all pages and
                  // the target pages is made in it. The marks count as they are at that moment.
                  const QSet<int> seiten =
                      wahl->alle ? alleSeiten(bearbeitung->seitenzahl()) : alsMenge(_k._zielSeiten());
                  return _k
                      ._ausfuehren([=, this]() -> QFuture<void> {
                          // Back from millimetres to points: an entry of 210 × 297 reaches the
                          // service as about 595.28 × 841.89.
                          return groesseAendern(bearbeitung, seiten, wahl->breiteMm * punkteJeMm,
                                                wahl->hoeheMm * punkteJeMm, wahl->skalieren, wahl->ausrichtungX,
                                                wahl->ausrichtungY)
                              .then(QCoreApplication::instance(), [this, selbst, zahl = seiten.size()] {
                                  if (!selbst)
                                      return;
                                  _k._aendern([] {});
                                  // The number is that of the pages handed to the service, so a
                                  // page that already had the size is counted too.
                                  _k._meldung(sprache::trn("Größe von {0} Seite geändert|Größe von {0} Seiten geändert", zahl, {zahl}));
                              });
                      })
                      .then([](bool) {});
              })
        .unwrap();
}

// Crops the target pages, or all if the dialog says so. Needs at least one page, like resizing,
// and also returns without a dialog when the service is not set.
QFuture<void> EditorSeiten::_zuschneiden() {
    if (!_k._aendernErlaubt())
        return zukunft::fertig();
    const auto zuschneiden = pdfEditorDienste().zuschneiden;
    if (!_k._verfuegbar(bool(zuschneiden), sprache::tr("Das Zuschneiden von Seiten ist noch nicht verfügbar")) ||
        _k._b().seitenzahl() == 0)
        return zukunft::fertig();
    QWidget* editor = _k.dialogEltern();
    QPointer<QWidget> selbst(editor);
    auto bearbeitung = _k.bearbeitung();
    return werkzeug_dialoge::zuschnittDialog(editor, _umfangText())
        .then(editor,
              [this, selbst, bearbeitung, zuschneiden](std::optional<ZuschnittWahl> wahl) -> QFuture<void> {
                  if (!selbst || !wahl)
                      return zukunft::fertig();
                  const QSet<int> seiten =
                      wahl->alle ? alleSeiten(bearbeitung->seitenzahl()) : alsMenge(_k._zielSeiten());
                  // Margins in the order left, top, right, bottom, converted to points: 10 mm
                  // become about 28.35. They are passed along with `automatisch` in either case.
                  const SeitenRand rand{wahl->links * punkteJeMm, wahl->oben * punkteJeMm,
                                        wahl->rechts * punkteJeMm, wahl->unten * punkteJeMm};
                  return _k
                      ._ausfuehren([=, this]() -> QFuture<void> {
                          return zuschneiden(bearbeitung, seiten, wahl->automatisch, rand)
                              .then(QCoreApplication::instance(), [this, selbst](int zahl) {
                                  if (!selbst)
                                      return;
                                  _k._aendern([] {});
                                  // Only the pages cropped count: one left as
                                  // it was (nothing drawn, a box too small, no
                                  // margin) is not named as changed.
                                  _k._meldung(sprache::trn("{0} Seite zugeschnitten|{0} Seiten zugeschnitten", zahl, {zahl}));
                              });
                      })
                      .then([](bool) {});
              })
        .unwrap();
}

// Saves the marked pages as a new PDF. The chain takes the bytes from the service, protects them
// like the document, asks where to save and reports the result; each step waits for the one
// before. Without marks, or while the editor is busy, it ends at once.
QFuture<void> EditorSeiten::_extrahieren() {
    if (_k.seitenAuswahl().isEmpty() || _k.beschaeftigt())
        return zukunft::fertig();
    const auto extrahieren = pdfEditorDienste().extrahieren;
    if (!_k._verfuegbar(bool(extrahieren), sprache::tr("Das Extrahieren von Seiten ist noch nicht verfügbar")))
        return zukunft::fertig();
    // A copy of the marks, so that marking other pages while the work runs does not change what is
    // extracted. The page menu relies on marks too: it sets the pressed page as the only one
    // before it calls this.
    const QSet<int> seiten = alsMenge(_k.seitenAuswahl());
    // The name suggested for the file, made from the document's name and a translated addition. It
    // is fixed now, before the work starts.
    const QString name = datei_dialoge::dateinameMitZusatz(_k._b().name(), sprache::tr("Auszug"));
    QPointer<QWidget> selbst(_k.dialogEltern());
    auto bearbeitung = _k.bearbeitung();
    return _k
        ._ausfuehren([=, this]() -> QFuture<void> {
            // The pages keep the document's passwords and permissions.
            return extrahieren(bearbeitung, seiten)
                .then(QCoreApplication::instance(),
                      [bearbeitung](QByteArray daten) { return dokument_speichern::kopieSchuetzen(*bearbeitung, daten); })
                .unwrap()
                .then(QCoreApplication::instance(),
                      [name](QByteArray daten) { return datei_dialoge::pdfSpeichern(daten, name); })
                .unwrap()
                .then(QCoreApplication::instance(), [this, selbst, zahl = seiten.size()](std::optional<QString> pfad) {
                    // Without a path there is no new file to report, so no message appears. The
                    // editor may be gone by then as well, which is checked before the context is
                    // used.
                    if (pfad && selbst)
                        _k._meldung(sprache::trn("{0} Seite als neues PDF gespeichert|{0} Seiten als neues PDF gespeichert", zahl, {zahl}));
                });
        })
        .then([](bool) {});
}

}  // namespace velmor

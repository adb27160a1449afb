/*
 * Shows a document's outline as a list of rows with bookmark commands above it, and swaps in a
 * progress bar, an error text or an empty hint when there are no rows. Data enters through
 * setzen(), which stores the callbacks and passes the future, once finished, to _ergebnis(). That
 * turns it into either _letztes or _fehler, and _aufbauen() derives the visibility of each part
 * and the row count from those two. Clicks go the other way: rows, buttons and menus look up the
 * callback in _daten when triggered, so they reach the newest data without being rebuilt.
 */
#include "widgets/seitenleiste_inhalt.h"

#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "theme.h"
#include "widgets/fluss_layout.h"
#include "widgets/nachlade_liste.h"
#include "widgets/werkzeug_symbole.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

// The ribbon ends at x = 12.5 and the plus starts at x = 13, so both fit on the 20 unit canvas
// side by side. The colour is painted in, so the icon has to be made again when the theme changes;
// _texteSetzen() does that.
QIcon lesezeichenSymbol(const QColor& farbe, bool plus) {
    return werkzeug_symbole::gemalt(20, [&](QPainter& p) {
        p.setPen(QPen(farbe, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolygon(QPolygonF({{4.5, 2.5}, {12.5, 2.5}, {12.5, 17.5}, {8.5, 13.5}, {4.5, 17.5}}));
        if (plus) {
            p.drawLine(QPointF(16, 4), QPointF(16, 10));
            p.drawLine(QPointF(13, 7), QPointF(19, 7));
        }
    });
}

// Leaves text and icon empty; _texteSetzen() fills them, so a rebuild can renew both.
QToolButton* knopf(const QString& schluessel, QWidget* parent) {
    auto* k = new QToolButton(parent);
    k->setObjectName(schluessel);
    k->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    k->setAutoRaise(true);
    return k;
}

}  // namespace

SeitenleisteInhalt::SeitenleisteInhalt(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("leiste_inhalt_tab"));
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 4, 0, 0);
    spalte->setSpacing(4);

    // Before the first outline: a progress bar centred in the whole tab.
    _laden = new QWidget(this);
    _laden->setObjectName(QStringLiteral("inhalt_laedt"));
    auto* ladeSpalte = new QVBoxLayout(_laden);
    auto* balken = new QProgressBar(_laden);
    // An empty range makes the bar run as a busy indicator, as no progress figure is known.
    balken->setRange(0, 0);
    balken->setTextVisible(false);
    balken->setFixedWidth(120);
    ladeSpalte->addWidget(balken, 0, Qt::AlignCenter);
    // This widget, the error hint, the list and the empty hint all have stretch 1. _aufbauen()
    // shows exactly one of them at a time, and hidden widgets take no room in the layout, so the
    // visible one gets the free height.
    spalte->addWidget(_laden, 1);

    _fehlerHinweis = nachlade_liste::hinweis({}, this);
    _fehlerHinweis->setObjectName(QStringLiteral("inhalt_fehler"));
    spalte->addWidget(_fehlerHinweis, 1);

    _knoepfe = new QWidget(this);
    _knoepfe->setObjectName(QStringLiteral("inhalt_knoepfe"));
    auto* fluss = new FlussLayout(_knoepfe, 4, 4);
    fluss->setContentsMargins(8, 0, 8, 0);
    _neu = knopf(QStringLiteral("lesezeichen_neu"), _knoepfe);
    connect(_neu, &QToolButton::clicked, this, [this] {
        // Called through a local copy because a setzen() from inside the call replaces _daten, and
        // with it the function being run. Without a callback the click does nothing.
        if (auto f = _daten.lesezeichenNeu)
            f();
    });
    _uebernehmen = knopf(QStringLiteral("ueberschriften_uebernehmen"), _knoepfe);
    connect(_uebernehmen, &QToolButton::clicked, this, [this] {
        if (auto f = _daten.ueberschriftenUebernehmen)
            f();
    });
    _mehr = knopf(QStringLiteral("lesezeichen_mehr"), _knoepfe);
    _mehr->setToolButtonStyle(Qt::ToolButtonIconOnly);
    _mehr->setPopupMode(QToolButton::InstantPopup);
    // With InstantPopup the button would draw a menu arrow beside the icon; the style removes it
    // and its width.
    _mehr->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menue = new QMenu(_mehr);
    menue->setObjectName(QStringLiteral("lesezeichen_mehr_menue"));
    _mehr->setMenu(menue);
    // Built when it opens, so its enabled entries follow the current data.
    connect(menue, &QMenu::aboutToShow, this, [this, menue] { _werkzeugMenueFuellen(menue); });
    fluss->addWidget(_neu);
    fluss->addWidget(_uebernehmen);
    fluss->addWidget(_mehr);
    spalte->addWidget(_knoepfe);

    _notiz = new QLabel(this);
    _notiz->setObjectName(QStringLiteral("inhalt_erkannt"));
    _notiz->setWordWrap(true);
    _notiz->setContentsMargins(12, 0, 12, 2);
    _notiz->setProperty("rolle", QStringLiteral("leise"));
    spalte->addWidget(_notiz);

    _liste = new NachladeListe(this);
    _liste->setObjectName(QStringLiteral("inhalt_liste"));
    spalte->addWidget(_liste, 1);

    _leer = nachlade_liste::hinweis({}, this);
    _leer->setObjectName(QStringLiteral("inhalt_leer"));
    spalte->addWidget(_leer, 1);

    _texteSetzen();
    // Neither a result nor an error exists yet, so this leaves only the progress bar visible and
    // the list without rows.
    _aufbauen();
}

SeitenleisteInhalt::~SeitenleisteInhalt() = default;

// Each id serves three times: in the action's object name, in werkzeugAktiv() and as the argument
// of lesezeichenMehr. A new id also needs a branch in werkzeugAktiv(), or its entry stays
// disabled. Titles are translated when the menu is filled, so the static list does not depend on
// the language.
const QList<SeitenleisteInhalt::Werkzeug>& SeitenleisteInhalt::werkzeuge() {
    static const QList<Werkzeug> liste{
        {QStringLiteral("jede_nte"), QStringLiteral("Lesezeichen für jede n-te Seite …")},
        {QStringLiteral("aus_markierungen"), QStringLiteral("Lesezeichen aus Hervorhebungen")},
        {QStringLiteral("sortieren"), QStringLiteral("Lesezeichen nach Seite sortieren")},
        {QStringLiteral("alphabetisch"), QStringLiteral("Lesezeichen alphabetisch sortieren")},
        {QStringLiteral("als_text"), QStringLiteral("Lesezeichen als Text exportieren …")},
        {QStringLiteral("als_html"), QStringLiteral("Lesezeichen als HTML exportieren …")},
        {},
        {QStringLiteral("aus_text"), QStringLiteral("Lesezeichen aus Textdatei …")},
        {QStringLiteral("titel"), QStringLiteral("Lesezeichentitel ändern …")},
        {QStringLiteral("duplikate"), QStringLiteral("Doppelte Lesezeichen zusammenfassen")},
        {QStringLiteral("pruefen"), QStringLiteral("Lesezeichen prüfen")},
        {},
        {QStringLiteral("verzeichnis"), QStringLiteral("Inhaltsverzeichnis erstellen …")},
        {QStringLiteral("seiten_sortieren"), QStringLiteral("Seiten nach Lesezeichen sortieren")},
    };
    return liste;
}

// The ids go unchanged to lesezeichenAktion, so renaming one here means renaming it in the
// receiver too.
const QList<SeitenleisteInhalt::Werkzeug>& SeitenleisteInhalt::lesezeichenAktionen() {
    static const QList<Werkzeug> liste{
        {QStringLiteral("umbenennen"), QStringLiteral("Umbenennen")},
        {QStringLiteral("hierher"), QStringLiteral("Auf aktuelle Seite setzen")},
        {},
        {QStringLiteral("einruecken"), QStringLiteral("Tiefer einordnen →")},
        {QStringLiteral("ausruecken"), QStringLiteral("← Höher einordnen")},
        {QStringLiteral("hoch"), QStringLiteral("Nach oben")},
        {QStringLiteral("runter"), QStringLiteral("Nach unten")},
        {},
        {QStringLiteral("loeschen"), QStringLiteral("Löschen")},
    };
    return liste;
}

// Depends on the number of entries and on whether they come from bookmarks. Five detected headings
// enable "verzeichnis" but not "als_text"; a single bookmark enables "als_text" but not
// "sortieren", which needs two. Unknown ids give false.
bool SeitenleisteInhalt::werkzeugAktiv(const QString& id, const Inhalt& inhalt, bool hatHervorhebungen) {
    const auto n = inhalt.eintraege.size();
    const bool b = inhalt.ausLesezeichen;
    if (id == u"jede_nte" || id == u"aus_text")
        return true;
    if (id == u"aus_markierungen")
        return hatHervorhebungen;
    if (id == u"verzeichnis")
        return n >= 1;
    if (id == u"als_text" || id == u"als_html" || id == u"titel" || id == u"pruefen")
        return b && n >= 1;
    if (id == u"sortieren" || id == u"alphabetisch" || id == u"duplikate" || id == u"seiten_sortieren")
        return b && n >= 2;
    return false;
}

// Walks the pages only up to the first highlight. Page and annotation pointers must not be null.
bool SeitenleisteInhalt::_hatHervorhebungen() const {
    for (const SeitenEintragPtr& s : _daten.seiten)
        for (const AnmerkungPtr& a : s->anmerkungen)
            if (a->art == AnmerkungsArt::hervorheben)
                return true;
    return false;
}

void SeitenleisteInhalt::setzen(InhaltsTabDaten daten) {
    const int alteSeite = _daten.aktuelleSeite;
    // The future is copied before the move, as the old page number is read before it: afterwards
    // `daten` is spent and _daten holds the new values.
    QFuture<Inhalt> f = daten.inhalt;
    _daten = std::move(daten);
    // Counted up for a finished future too, so that a result still pending from an earlier call is
    // outdated.
    const quint64 generation = ++_generation;
    // A finished future is taken over at once, without a detour through the event loop. A
    // default-constructed one also counts as finished but holds no result, so it leaves the
    // display as it is.
    if (f.isFinished()) {
        _ergebnis(f);
    } else {
        // Only the newest outline counts: a late result of an older one is
        // dropped.
        zukunft::wennFertig(this, f, [this, generation](QFuture<Inhalt> fertig) {
            if (generation == _generation)
                _ergebnis(fertig);
        });
    }
    // Rows built by _ergebnis() already have the right colour; this is for rows that stay, because
    // the outline is unchanged or still pending.
    if (alteSeite != _daten.aktuelleSeite)
        _farbenSetzen();
}

void SeitenleisteInhalt::_ergebnis(QFuture<Inhalt> f) {
    std::optional<Inhalt> neu;
    std::optional<QString> fehler;
    try {
        // Rethrows an exception stored in the future, so a failure lands in the handlers below
        // before the result count is looked at.
        f.waitForFinished();
        if (f.resultCount() > 0)
            neu = f.result();
    } catch (const Fehler& e) {
        fehler = e.text();
    } catch (const std::exception& e) {
        fehler = QString::fromUtf8(e.what());
    } catch (...) {
        // An empty text still sets the optional, so an unknown exception counts as an error and
        // not as a cancellation.
        fehler = QString();
    }
    if (!neu && !fehler)
        return;  // cancelled: the last outline stays
    if (neu && _letztes == neu && !_fehler) {
        emit ergebnisGezeigt();
        return;  // same outline: keep the rows and their scroll position
    }
    // Past the returns above exactly one of the two is set, so an error drops the old outline and
    // a new outline clears the old error.
    _letztes = std::move(neu);
    _fehler = std::move(fehler);
    _aufbauen();
    emit ergebnisGezeigt();
}

// Renews the icons along with the texts, as they are painted in the theme's text colour. The error
// text is only touched while there is an error; otherwise its label is hidden.
void SeitenleisteInhalt::_texteSetzen() {
    const Theme& t = theme::aktuell();
    _neu->setText(sprache::tr(QStringLiteral("Lesezeichen")));
    _neu->setIcon(lesezeichenSymbol(t.text, true));
    _uebernehmen->setText(sprache::tr(QStringLiteral("Als Lesezeichen übernehmen")));
    _uebernehmen->setIcon(lesezeichenSymbol(t.text, false));
    _mehr->setToolTip(sprache::tr(QStringLiteral("Weitere Lesezeichenbefehle")));
    _mehr->setIcon(nachlade_liste::punkteSymbol(t.text, 20));
    _notiz->setText(sprache::tr(QStringLiteral("Keine Lesezeichen im PDF, Überschriften aus Schriftgröße und Fettdruck erkannt.")));
    _leer->setText(sprache::tr(
        QStringLiteral("Keine Lesezeichen und keine Überschriften gefunden.\nBei Scans erst die Texterkennung laufen lassen.")));
    if (_fehler)
        _fehlerHinweis->setText(sprache::tr(QStringLiteral("Inhalt nicht lesbar: {0}"), {*_fehler}));
}

// Can be called at any time, since it reads only _letztes, _fehler and _daten. A finished outline
// with no entries, for example, shows the buttons and the empty hint, but neither the list nor the
// button for taking over headings.
void SeitenleisteInhalt::_aufbauen() {
    const bool fertig = _letztes.has_value();
    const bool mitEintraegen = fertig && !_letztes->eintraege.isEmpty();
    _laden->setVisible(!fertig && !_fehler);
    _fehlerHinweis->setVisible(_fehler.has_value());
    _knoepfe->setVisible(fertig && !_fehler);
    _uebernehmen->setVisible(mitEintraegen && !_letztes->ausLesezeichen);
    _notiz->setVisible(mitEintraegen && !_letztes->ausLesezeichen && !_fehler);
    _liste->setVisible(mitEintraegen && !_fehler);
    _leer->setVisible(fertig && !mitEintraegen && !_fehler);
    _texteSetzen();
    // Zero rows without an outline or after an error, so _zeile() is not asked for an entry that
    // does not exist.
    const int anzahl = mitEintraegen && !_fehler ? static_cast<int>(_letztes->eintraege.size()) : 0;
    _liste->setzen(anzahl, [this](int i) { return _zeile(i); });
}

// Needs _letztes to be set and `i` to be within its entries.
QWidget* SeitenleisteInhalt::_zeile(int i) {
    const InhaltsEintrag& e = _letztes->eintraege[i];
    QList<QWidget*> ende;
    if (e.lesezeichen)
        ende << _lesezeichenMenue(i);
    ListenZeile::Aufbau a;
    a.titel = e.titel;
    a.titelZeilen = 3;
    a.titelKlein = e.ebene > 0;
    a.titelGewicht = e.ebene == 0 ? 600 : 400;
    // Entry pages count from 0 and the viewer's page from 1: an entry with page 4 is highlighted
    // while the viewer shows page 5.
    if (e.seite + 1 == _daten.aktuelleSeite)
        a.titelFarbe = theme::aktuell().primaer;
    // Widened before adding 1, so the largest 32-bit index cannot overflow.
    a.rechts = QString::number(static_cast<qint64>(e.seite) + 1);
    // Level 2 gives 12 + 14 * 2 = 40 pixels; a negative level is treated as 0 and gives 12.
    a.raender = QMargins(einzug(std::max(e.ebene, 0)), 7, 10, 7);
    auto* zeile = new ListenZeile(std::move(a), ende);
    zeile->setObjectName(QStringLiteral("inhalt_%1").arg(i));
    zeile->beiTipp = [this, i] {
        // Copies of the callback and the entry: the editor hands the tab new
        // data from inside the call.
        if (auto f = _daten.zuInhalt; f && _letztes && i < _letztes->eintraege.size())
            f(InhaltsEintrag(_letztes->eintraege[i]));
    };
    return zeile;
}

QToolButton* SeitenleisteInhalt::_lesezeichenMenue(int i) {
    if (_punkte.isNull())
        _punkte = nachlade_liste::punkteSymbol(theme::aktuell().textLeise, 18);
    auto* k = nachlade_liste::menueKnopf(QStringLiteral("lesezeichen_menue_%1").arg(i),
                                         sprache::tr(QStringLiteral("Lesezeichen bearbeiten")), _punkte);
    k->setFixedSize(28, 22);
    QMenu* menue = k->menu();
    // Filled on opening, so a long outline does not create actions for menus nobody opens.
    // Clearing first keeps a second opening from doubling the entries.
    connect(menue, &QMenu::aboutToShow, this, [this, menue, i] {
        menue->clear();
        for (const Werkzeug& w : lesezeichenAktionen()) {
            if (w.id.isEmpty()) {
                menue->addSeparator();
                continue;
            }
            QAction* a = menue->addAction(sprache::tr(w.titel));
            a->setObjectName(QStringLiteral("lesezeichen_aktion_") + w.id);
            connect(a, &QAction::triggered, this, [this, id = w.id, i] {
                // The row is known only by its index, so the index is checked against the outline
                // held at the moment of the choice.
                if (auto f = _daten.lesezeichenAktion; f && _letztes && i < _letztes->eintraege.size())
                    f(id, InhaltsEintrag(_letztes->eintraege[i]));
            });
        }
    });
    return k;
}

void SeitenleisteInhalt::_werkzeugMenueFuellen(QMenu* menue) {
    menue->clear();
    const Inhalt leer;
    // Without an outline an empty one stands in, which leaves only the tools enabled that need no
    // entries.
    const Inhalt& inhalt = _letztes ? *_letztes : leer;
    const bool hervorhebungen = _hatHervorhebungen();
    for (const Werkzeug& w : werkzeuge()) {
        if (w.id.isEmpty()) {
            menue->addSeparator();
            continue;
        }
        QAction* a = menue->addAction(sprache::tr(w.titel));
        a->setObjectName(QStringLiteral("lesezeichen_") + w.id);
        a->setEnabled(werkzeugAktiv(w.id, inhalt, hervorhebungen));
        connect(a, &QAction::triggered, this, [this, id = w.id] {
            if (auto f = _daten.lesezeichenMehr)
                f(id);
        });
    }
}

// Recolours the existing rows instead of rebuilding them, which keeps the scroll position when the
// reader turns pages.
void SeitenleisteInhalt::_farbenSetzen() {
    if (!_letztes)
        return;
    const QColor primaer = theme::aktuell().primaer;
    const auto& zeilen = _liste->gebauteZeilen();
    // Bounded by both lists, since fewer rows may be built than there are entries; the cast skips
    // anything that is not a ListenZeile.
    for (int i = 0; i < zeilen.size() && i < _letztes->eintraege.size(); ++i)
        if (auto* z = qobject_cast<ListenZeile*>(zeilen[i]))
            z->titelFarbeSetzen(_letztes->eintraege[i].seite + 1 == _daten.aktuelleSeite ? std::optional(primaer)
                                                                                         : std::nullopt);
}

void SeitenleisteInhalt::changeEvent(QEvent* ereignis) {
    QWidget::changeEvent(ereignis);
    if (theme::neuAufbauen(ereignis)) {
        // Must come before the rebuild: _lesezeichenMenue() paints the dots only when the icon is
        // null, and would otherwise give the new rows the old theme's colour.
        _punkte = {};
        _aufbauen();
    }
}

}  // namespace velmor

/*
 * Shows the open documents as a strip of tabs above a stack that holds one editor per document,
 * plus a start choice built on demand. The shared Arbeitsbereich instance owns the state: clicks,
 * menus and keys change it there, its geaendert signal comes back, and _aktualisieren then matches
 * editors, tabs and texts to it. Editors are kept by document id and survive such a rebuild, while
 * the tabs are thrown away and built anew. Closing goes through _verwerfenErlaubt, which may
 * answer later, so the code that continues afterwards checks again that the page is still there
 * and on screen.
 */
#include "screens/arbeitsbereich_seite.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/system.h"
#include "screens/arbeitsbereich_intern.h"
#include "screens/arbeitsbereich_tasten.h"
#include "screens/pdf_editor.h"
#include "screens/startseite.h"
#include "theme.h"
#include "widgets/frage_dialog.h"
#include "widgets/navigator.h"
#include "widgets/symbole.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace velmor {

namespace {

// Three places depend on this height: the strip itself, the tabs (40 - 6 = 34) and _editorGroesse,
// which takes it off the height left for an editor.
constexpr int leistenHoehe = 40;
// Upper limit in pixels for the drawn title; a longer one is cut with an ellipsis in TabReiter.
constexpr int titelBreite = 240;
constexpr int langDrueckenMs = 500;

// The tab's title: the name without a final ".pdf" (any case), with " *"
// while the document is unsaved.
QString tabTitel(const QString& name, bool ungespeichert) {
    QString t = sprache::einzeilig(name);
    // The ending has to go before the star is added, since afterwards the text no longer ends in
    // ".pdf". An unsaved "Vertrag.PDF" becomes "Vertrag" and then "Vertrag *".
    if (t.size() >= 4 && t.right(4).compare(QStringLiteral(".pdf"), Qt::CaseInsensitive) == 0)
        t.chop(4);
    if (ungespeichert)
        t += QStringLiteral(" *");
    return t;
}

// The document editor of a tab.
QWidget* dokumentEditor(const OffenesDokumentPtr& tab, const EditorAnschluss& anschluss) {
    // A tab without a document object still gets a widget, so that _editoren has an entry for its
    // id and the stack has something to show.
    if (!tab->bearbeitung)
        return new QWidget;
    PdfEditorAnschluss a;
    a.bearbeitung = tab->bearbeitung;
    a.geaendert = anschluss.geaendert;
    a.aktionenMelden = anschluss.registrieren;
    a.ansicht = tab->ansicht;
    a.groesse = anschluss.groesse;
    return new PdfEditor(std::move(a), anschluss.eltern);
}

// Holds the one function that builds editors for all pages. It is a static inside a function, so
// it is initialised on first use and does not depend on the order of start-up.
ArbeitsbereichSeite::EditorBauer& editorBauer() {
    static ArbeitsbereichSeite::EditorBauer bauer = dokumentEditor;
    return bauer;
}

// One tab of the strip: icon, title and close button. A click selects it;
// the right button or a long press opens its menu.
class TabReiter : public QFrame {
public:
    TabReiter(const OffenesDokumentPtr& tab, bool aktiv, std::function<void()> waehlen,
              std::function<void()> schliessen, std::function<void(QPoint)> menue, QWidget* parent)
        : QFrame(parent), _waehlen(std::move(waehlen)), _menue(std::move(menue)) {
        // The name carries the document id because the style sheet below selects by it. Without
        // the name in the selector the border and background would also reach the labels inside,
        // as QLabel is a QFrame too.
        setObjectName(QStringLiteral("tab_%1").arg(tab->id));
        setProperty("aktiv", aktiv);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // The 34 pixels and the 6 pixel top margin of _tabZeile add up to the strip's 40, so a tab
        // stands on the lower edge of the strip and an active one, having no bottom border, joins
        // the page below.
        setFixedHeight(leistenHoehe - 6);
        const Theme& t = theme::aktuell();
        setStyleSheet(aktiv ? QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-bottom: none; "
                                             "border-top-left-radius: 8px; border-top-right-radius: 8px; }")
                                  .arg(objectName(), t.flaecheHoch.name(), t.umrissLeise.name())
                            : QStringLiteral("QFrame#%1 { background: transparent; border-radius: 8px; } "
                                             "QFrame#%1:hover { background: %2; }")
                                  .arg(objectName(), t.umrissLeise.name()));
        auto* zeile = new QHBoxLayout(this);
        zeile->setContentsMargins(10, 0, 4, 0);
        zeile->setSpacing(6);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(symbole::icon(Symbol::pdfDatei, aktiv ? t.primaer : t.textLeise).pixmap(18, 18));
        zeile->addWidget(symbol);
        _titel = new QLabel(this);
        _titel->setTextFormat(Qt::PlainText);
        _titel->setObjectName(QStringLiteral("tab_titel_%1").arg(tab->id));
        const QString name = tab->bearbeitung ? tab->bearbeitung->name() : QString();
        const bool ungespeichert = tab->bearbeitung && tab->bearbeitung->ungespeichert();
        const QString titel = tabTitel(name, ungespeichert);
        QFont f = _titel->font();
        f.setWeight(aktiv ? QFont::DemiBold : QFont::Normal);
        _titel->setFont(f);
        // The width is measured with the font just set, since the active tab's heavier weight
        // needs more room for the same text. The uncut title stays readable in the property
        // "volltitel".
        _titel->setText(QFontMetrics(f).elidedText(titel, Qt::ElideRight, titelBreite));
        // The tooltip shows the full path when the document has one and its name otherwise.
        _titel->setToolTip(
            sprache::einzeilig(tab->bearbeitung && tab->bearbeitung->pfad() ? *tab->bearbeitung->pfad() : name));
        _titel->setProperty("volltitel", titel);
        zeile->addWidget(_titel);
        auto* zu = new QToolButton(this);
        zu->setObjectName(QStringLiteral("tab_zu_%1").arg(tab->id));
        zu->setAutoRaise(true);
        zu->setIcon(symbole::icon(Symbol::schliessen, t.textLeise));
        zu->setIconSize(QSize(14, 14));
        zu->setFixedSize(24, 24);
        zu->setToolTip(sprache::tr("Tab schließen"));
        // The button handles its own left click, so closing a tab does not select it first through
        // the frame's mouse handlers.
        connect(zu, &QToolButton::clicked, this, [s = std::move(schliessen)] { s(); });
        zeile->addWidget(zu);
        _lang.setSingleShot(true);
        _lang.setInterval(langDrueckenMs);
        connect(&_lang, &QTimer::timeout, this, [this] {
            // Set before the menu opens, so that the release ending this long press does not also
            // select the tab.
            _langGedrueckt = true;
            _menue(mapToGlobal(rect().bottomLeft()));
        });
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Each press starts afresh; otherwise the flag of an earlier long press would swallow the
        // next click.
        _langGedrueckt = false;
        if (e->button() == Qt::LeftButton)
            _lang.start();
        else if (e->button() == Qt::RightButton)
            _menue(e->globalPosition().toPoint());
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Stopping the timer on release is what tells a click from a long press: let go before 500
        // ms and the menu does not open.
        _lang.stop();
        // Releasing outside the tab cancels the click, as with a button.
        if (e->button() == Qt::LeftButton && !_langGedrueckt && rect().contains(e->position().toPoint())) {
            // Selecting makes the page rebuild its strip, this tab included. The local copy keeps
            // the function alive while it runs, whatever happens to the member.
            const auto waehlen = _waehlen;
            waehlen();
        }
        e->accept();
    }

private:
    std::function<void()> _waehlen;
    std::function<void(QPoint)> _menue;
    QLabel* _titel = nullptr;
    QTimer _lang;
    bool _langGedrueckt = false;
};

}  // namespace

// ---- set-up --------------------------------------------------------------------

ArbeitsbereichSeite::EditorBauer ArbeitsbereichSeite::dokumentEditorBauer() { return dokumentEditor; }

// Only editors built after this call are affected; those already in a page stay as they are. An
// empty function brings back the default builder.
void ArbeitsbereichSeite::setzeEditorBauer(EditorBauer bauer) {
    editorBauer() = bauer ? std::move(bauer) : EditorBauer(dokumentEditor);
}

void ArbeitsbereichSeite::registrieren() {
    Arbeitsbereich::setzeSeitenBauer([](QWidget* eltern) { return new ArbeitsbereichSeite(eltern); });
}

ArbeitsbereichSeite::ArbeitsbereichSeite(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("arbeitsbereich_seite"));
    // The page must be able to take the focus itself, because showEvent gives it the focus.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _leiste = new QWidget(this);
    _leiste->setProperty("rolle", QStringLiteral("tabs"));
    _leiste->setAttribute(Qt::WA_StyledBackground);
    _leiste->setFixedHeight(leistenHoehe);
    auto* leiste = new QHBoxLayout(_leiste);
    leiste->setContentsMargins(6, 0, 6, 0);
    leiste->setSpacing(4);
    _start = new QToolButton(_leiste);
    _start->setObjectName(QStringLiteral("zur_startseite"));
    _start->setAutoRaise(true);
    _start->setCheckable(true);
    _start->setIconSize(QSize(20, 20));
    _start->setFixedSize(34, 34);
    connect(_start, &QToolButton::clicked, this, [this] {
        Arbeitsbereich::instanz().startZeigen(true);
    });
    leiste->addWidget(_start);

    _tabRolle = new QScrollArea(_leiste);
    _tabRolle->setFrameShape(QFrame::NoFrame);
    _tabRolle->setWidgetResizable(true);
    _tabRolle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tabRolle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tabRolle->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _tabFlaeche = new QWidget(_tabRolle);
    _tabZeile = new QHBoxLayout(_tabFlaeche);
    _tabZeile->setContentsMargins(0, 6, 0, 0);
    _tabZeile->setSpacing(2);
    // This stretch is the last item of the row for good and pushes the tabs to the left.
    // _tabsBauen relies on it: it inserts tabs before it and clears the row only down to this one
    // item.
    _tabZeile->addStretch(1);
    _tabRolle->setWidget(_tabFlaeche);
    _tabRolle->viewport()->installEventFilter(this);
    // The strip's width changes once new tabs are laid out (or the window
    // is resized): the active tab is brought into view then, when its place
    // is known.
    connect(_tabRolle->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { _aktivenTabZeigen(); });
    leiste->addWidget(_tabRolle, 1);

    _neuKnopf = new QToolButton(_leiste);
    _neuKnopf->setObjectName(QStringLiteral("tab_neu"));
    _neuKnopf->setAutoRaise(true);
    _neuKnopf->setIconSize(QSize(20, 20));
    _neuKnopf->setFixedSize(34, 34);
    _neuKnopf->setPopupMode(QToolButton::InstantPopup);
    _neuMenue = new QMenu(_neuKnopf);
    _neuMenue->setObjectName(QStringLiteral("tab_neu_menue"));
    // The order here has to match the list of texts and symbols in _texte, which are assigned by
    // position. The data string is what _neu receives, so it stays the same in every language.
    for (const char* wert : {"oeffnen", "scannen", "zusammenfuehren", "bilder", "leer"}) {
        QAction* a = _neuMenue->addAction(QString());
        a->setObjectName(QStringLiteral("neu_") + QString::fromLatin1(wert));
        a->setData(QString::fromLatin1(wert));
    }
    connect(_neuMenue, &QMenu::triggered, this, [this](QAction* a) { _neu(a->data().toString()); });
    _neuKnopf->setMenu(_neuMenue);
    leiste->addWidget(_neuKnopf);
    layout->addWidget(_leiste);

    _koerper = new QStackedWidget(this);
    layout->addWidget(_koerper, 1);

    // The start choice comes when it is first shown (_startAuswahlHolen):
    // a page opened for a document would build it for nothing.

    Arbeitsbereich& a = Arbeitsbereich::instanz();
    // The page connects to geaendert only after this call, so a signal sent during it would go
    // unheard. The _aktualisieren at the end of the constructor reads the whole state and makes up
    // for that.
    a.seiteBegonnen();
    connect(&a, &Arbeitsbereich::geaendert, this, &ArbeitsbereichSeite::_geaendert);
    // The filter sits on the application because key events go to whichever widget has the focus,
    // often one deep inside an editor. _beenden takes it off again.
    qApp->installEventFilter(this);
    _aktualisieren();
}

ArbeitsbereichSeite::~ArbeitsbereichSeite() {
    // Comes first so that nothing the editors report while they are being deleted can start a
    // rebuild of a page that is half gone.
    _beenden();
    // The editors end with the page and dispose their documents.
    for (const QPointer<QWidget>& e : std::as_const(_editoren))
        delete e.data();
    _editoren.clear();
}

void ArbeitsbereichSeite::_beenden() {
    // Runs once, although both _schliessenSeite and the destructor call it.
    if (_beendet)
        return;
    _beendet = true;
    // From here on _geaendert and the callbacks still waiting for an answer do nothing. This and
    // the disconnect must come before seiteBeendet, or a change signal about the emptied list
    // would lead back into closing the page.
    _aufSchirm = false;
    qApp->removeEventFilter(this);
    Arbeitsbereich& a = Arbeitsbereich::instanz();
    disconnect(&a, nullptr, this, nullptr);
    // The workspace forgets its tabs at once, so that a document opened
    // right after brings up a new page; the tabs' paths stay in the
    // settings for the next start.
    a.seiteBeendet();
}

void ArbeitsbereichSeite::changeEvent(QEvent* ereignis) {
    // Tabs, icons and texts take colours and language at the moment they are built, so they are
    // built again. The editors stay, because the set of document ids has not changed.
    if (theme::neuAufbauen(ereignis))
        _aktualisieren();
    QWidget::changeEvent(ereignis);
}

void ArbeitsbereichSeite::showEvent(QShowEvent* ereignis) {
    QWidget::showEvent(ereignis);
    setFocus(Qt::OtherFocusReason);
    Navigator* n = Navigator::von(this);
    // The page can be shown many times, but guard and connection are set once per navigator; a
    // second connection would handle each refusal twice.
    if (!n || n == _navigator)
        return;
    _navigator = n;
    // Leaving the page would drop the tabs' unsaved changes: the page
    // refuses, and the editor in front asks about its document.
    n->setzeWaechter(this, [] {
        // A value still being typed is a change like any other.
        Arbeitsbereich::instanz().eingabenUebernehmen();
        return !Arbeitsbereich::instanz().ungespeichert();
    });
    connect(n, &Navigator::verlassenAbgelehnt, this, [this, n](QWidget* seite) {
        Arbeitsbereich& a = Arbeitsbereich::instanz();
        // This check also ends the repetition: the signal sent again below arrives here too, but
        // by then the start choice is no longer shown and the handler returns.
        if (seite != this || !_aufSchirm || !a.startGezeigt())
            return;
        // Behind the start choice no editor is in front: show the tab first.
        a.startZeigen(false);
        emit n->verlassenAbgelehnt(this);
    });
}

// ---- rebuilding ----------------------------------------------------------------

void ArbeitsbereichSeite::_geaendert() {
    if (!_aufSchirm)
        return;
    // With the last tab gone there is nothing left to show, and the page closes itself.
    // _aktualisieren would merely leave the body as it was.
    if (Arbeitsbereich::instanz().dokumente().isEmpty()) {
        _schliessenSeite();
        return;
    }
    _aktualisieren();
}

StartAuswahl* ArbeitsbereichSeite::_startAuswahlHolen() {
    if (_startAuswahl)
        return _startAuswahl;
    // The start choice with the way back to the tabs.
    auto* zusatz = new QWidget;
    auto* zusatzZeile = new QHBoxLayout(zusatz);
    zusatzZeile->setContentsMargins(0, 0, 0, 0);
    zusatzZeile->setSpacing(12);
    _zurueck = new QPushButton(zusatz);
    _zurueck->setObjectName(QStringLiteral("zurueck_zu_tabs"));
    _zurueck->setProperty("betonung", QStringLiteral("gefuellt"));
    _alleZu = new QPushButton(zusatz);
    _alleZu->setObjectName(QStringLiteral("alle_schliessen"));
    _alleZu->setProperty("betonung", QStringLiteral("text"));
    zusatzZeile->addWidget(_zurueck);
    zusatzZeile->addWidget(_alleZu);
    connect(_zurueck, &QPushButton::clicked, this, [] { Arbeitsbereich::instanz().startZeigen(false); });
    connect(_alleZu, &QPushButton::clicked, this, [this] { _alleSchliessen(); });
    _startAuswahl = new StartAuswahl(zusatz, _koerper);
    _koerper->addWidget(_startAuswahl);
    // _aktualisieren sets the texts before it asks for the start choice, so on the first showing
    // the two buttons did not exist yet and would stay without a label.
    _texte();
    return _startAuswahl;
}

void ArbeitsbereichSeite::_aktualisieren() {
    const Arbeitsbereich& a = Arbeitsbereich::instanz();
    // Editors come first, since the widget chosen at the end has to be in the stack already.
    _editorenAbgleichen();
    _tabsBauen();
    _texte();
    const int n = static_cast<int>(a.dokumente().size());
    // An empty list has no active document, and the index access below would fail.
    if (n == 0)
        return;
    // A checkable button flips by itself when clicked; the workspace's state has the last word.
    _start->setChecked(a.startGezeigt());
    if (a.startGezeigt()) {
        _koerper->setCurrentWidget(_startAuswahlHolen());
    } else if (QWidget* e = _editoren.value(a.dokumente()[a.aktiverIndex()]->id)) {
        _koerper->setCurrentWidget(e);
    }
}

void ArbeitsbereichSeite::_texte() {
    const Theme& t = theme::aktuell();
    // The count decides the wording of the way back: one document gives the singular text, three
    // give the plural text with the number 3.
    const int n = static_cast<int>(Arbeitsbereich::instanz().dokumente().size());
    _start->setToolTip(sprache::tr("Startseite (Tabs bleiben offen)"));
    _start->setIcon(symbole::icon(Symbol::start, t.primaer));
    _neuKnopf->setToolTip(sprache::tr("Weiteres PDF"));
    _neuKnopf->setIcon(symbole::icon(Symbol::hinzufuegen, t.primaer));
    const QList<QAction*> aktionen = _neuMenue->actions();
    const QList<std::pair<QString, Symbol>> eintraege = {
        {sprache::tr("PDF öffnen"), Symbol::oeffnen},
        {sprache::tr("Scannen"), Symbol::scannen},
        {sprache::tr("PDFs zusammenführen"), Symbol::zusammenfuehren},
        {sprache::tr("PDF aus Bildern"), Symbol::bilder},
        {sprache::tr("Leeres PDF"), Symbol::leer},
    };
    // Pairs by position, so the action "neu_scannen" at index 1 gets "Scannen". The menu itself
    // stays, and a new language only replaces its texts.
    for (int i = 0; i < aktionen.size() && i < eintraege.size(); ++i) {
        aktionen[i]->setText(eintraege[i].first);
        aktionen[i]->setIcon(symbole::icon(eintraege[i].second, t.text));
    }
    // Both buttons are missing until the start choice has been built for the first time.
    if (_zurueck)
        _zurueck->setText(n == 1 ? sprache::tr("Zurück zum offenen PDF")
                                 : sprache::tr("Zurück zu den {0} offenen PDFs", {n}));
    if (_alleZu)
        _alleZu->setText(sprache::tr("Alle schließen"));
}

// Compares the editors with the open documents by id and touches only the difference, so an editor
// keeps its state when other tabs come, go or change.
void ArbeitsbereichSeite::_editorenAbgleichen() {
    Arbeitsbereich& a = Arbeitsbereich::instanz();
    QHash<qint64, OffenesDokumentPtr> offen;
    for (const OffenesDokumentPtr& d : a.dokumente())
        offen.insert(d->id, d);
    // Editors of closed tabs end (and dispose their documents).
    for (auto it = _editoren.begin(); it != _editoren.end();) {
        if (!offen.contains(it.key())) {
            if (QWidget* e = it.value()) {
                // Removing a widget from the stack does not delete it; it stays a child of the
                // stack until deleteLater takes effect. Its name is cleared so that a search by
                // name does not find it in the meantime.
                _koerper->removeWidget(e);
                e->setObjectName(QString());
                e->hide();
                // Deleted only when the event loop runs again, so code of this editor that is
                // still on the call stack can finish.
                e->deleteLater();
            }
            it = _editoren.erase(it);
        } else {
            ++it;
        }
    }
    // Every new tab gets its editor, kept alive while hidden.
    for (const OffenesDokumentPtr& d : a.dokumente()) {
        if (_editoren.contains(d->id))
            continue;
        // The callback below keeps just the number. Holding the document instead would keep it
        // alive for as long as the editor's callbacks exist.
        const qint64 id = d->id;
        EditorAnschluss anschluss;
        anschluss.eltern = _koerper;
        // Only the editor about to be shown renders ahead.
        if (d == a.aktivesDokument())
            anschluss.groesse = _editorGroesse();
        anschluss.geaendert = [] { Arbeitsbereich::instanz().aenderungMelden(); };
        anschluss.registrieren = [id](std::optional<EditorAktionen> aktionen) {
            Arbeitsbereich::instanz().aktionenSetzen(id, std::move(aktionen));
        };
        QWidget* e = editorBauer()(d, anschluss);
        e->setObjectName(QStringLiteral("editor_%1").arg(id));
        // In an empty stack the index is -1, which Qt takes as "append"; otherwise the editor goes
        // in front of the last widget. The place has no effect, as the page to show is chosen by
        // widget and not by index.
        _koerper->insertWidget(_koerper->count() - 1, e);
        _editoren.insert(id, e);
    }
}

// Gives the size an editor will have, even before the page has been laid out. The body's own size
// counts once it was really set; before that it would be Qt's placeholder size. The next source is
// the stack around the page: 1200 x 800 there gives 1200 x 760 here. With neither, the result is
// empty.
std::optional<QSize> ArbeitsbereichSeite::_editorGroesse() const {
    if (_koerper->testAttribute(Qt::WA_Resized))
        return _koerper->size();
    const auto* stapel = qobject_cast<const QStackedWidget*>(parentWidget());
    if (!stapel || !stapel->testAttribute(Qt::WA_Resized))
        return std::nullopt;
    return QSize(stapel->width(), stapel->height() - leistenHoehe);
}

void ArbeitsbereichSeite::_tabsBauen() {
    // Item 0 is taken again and again until only the stretch at the end is left.
    while (_tabZeile->count() > 1) {
        QLayoutItem* item = _tabZeile->takeAt(0);
        if (QWidget* w = item->widget()) {
            // The old tabs live on until the event loop runs, next to new ones with the same
            // names. Clearing the names, also those of title and close button, makes a search by
            // name find only the new tabs.
            w->setObjectName(QString());
            for (QWidget* kind : w->findChildren<QWidget*>())
                kind->setObjectName(QString());
            w->hide();
            // A rebuild can start inside a tab's own mouse handler, so the tab must not be deleted
            // on the spot.
            w->deleteLater();
        }
        delete item;
    }
    const Arbeitsbereich& a = Arbeitsbereich::instanz();
    const int aktiv = a.aktiverIndex();
    for (int i = 0; i < a.dokumente().size(); ++i) {
        const OffenesDokumentPtr d = a.dokumente()[i];
        QPointer<ArbeitsbereichSeite> seite(this);
        // Selecting and the menu use the index, which fits because each change of the list
        // rebuilds the tabs. Closing holds the document itself, as an answer may come after the
        // positions have shifted.
        auto* reiter = new TabReiter(
            d, !a.startGezeigt() && i == aktiv, [i] { Arbeitsbereich::instanz().waehlen(i); },
            [seite, d] {
                if (seite)
                    seite->_schliessen(d);
            },
            [seite, i](QPoint p) {
                if (seite)
                    seite->_tabMenue(i, p);
            },
            _tabFlaeche);
        _tabZeile->insertWidget(i, reiter);
        // Shown now, not when the layout gets round to it: the strip is
        // laid out with every tab in it.
        reiter->show();
    }
    // Needed besides rangeChanged, which stays silent when the new strip is as wide as the old
    // one, for example when another tab becomes active. The delay lets the layout place the tabs
    // first.
    QTimer::singleShot(0, this, [this] { _aktivenTabZeigen(); });
}

void ArbeitsbereichSeite::_aktivenTabZeigen() {
    // Tabs sit in the layout at the index of their document. Without a valid index this yields no
    // item, or the stretch, which has no widget; both cases end without scrolling.
    const QLayoutItem* item = _tabZeile->itemAt(Arbeitsbereich::instanz().aktiverIndex());
    QWidget* reiter = item ? item->widget() : nullptr;
    if (reiter && reiter->testAttribute(Qt::WA_WState_Visible))
        _tabRolle->ensureWidgetVisible(reiter, 8, 0);
}

void ArbeitsbereichSeite::_schliessenSeite() {
    if (_beendet)
        return;
    // Must come before the pop: the workspace gives up its tabs here, so the guard set in
    // showEvent finds no unsaved document left to hold the page for.
    _beenden();
    if (Navigator* n = Navigator::von(this))
        n->pop(this);
    else
        deleteLater();
}

// ---- closing and reopening -------------------------------------------------------

QFuture<bool> ArbeitsbereichSeite::_verwerfenErlaubt(const QList<OffenesDokumentPtr>& tabs) {
    // What is still being typed counts: it becomes a change first.
    QFuture<void> eingaben = Arbeitsbereich::instanz().eingabenUebernehmen();
    // Typed values may take time to be taken over. The check then starts again from the top, as
    // only now it is known which documents have changed; if the page has gone meanwhile, the
    // answer is no.
    if (!eingaben.isFinished()) {
        QPointer<ArbeitsbereichSeite> seite(this);
        return arbeitsbereich::intern::dann<bool>(eingaben.then([] { return true; }), [seite, tabs](bool) {
            return seite ? seite->_verwerfenErlaubt(tabs) : QtFuture::makeReadyFuture(false);
        });
    }
    QList<OffenesDokumentPtr> ungespeichert;
    for (const OffenesDokumentPtr& d : tabs)
        if (d->zuVerlieren())
            ungespeichert << d;
    // Nothing would be lost, so the answer is yes without a question.
    if (ungespeichert.isEmpty())
        return QtFuture::makeReadyFuture(true);
    // A single document is called by its name, several only by their number: three changed ones
    // give "3 Dokumente".
    const QString text = ungespeichert.size() == 1
                             ? sprache::tr("{0} wurde geändert und noch nicht gespeichert.",
                                           {ungespeichert.first()->bearbeitung->name()})
                             : sprache::tr("{0} Dokumente wurden geändert und noch nicht gespeichert.",
                                           {static_cast<int>(ungespeichert.size())});
    return frage_dialog::fragen(this, {.titel = sprache::tr("Änderungen verwerfen?"),
                                       .text = text,
                                       .bestaetigen = sprache::tr("Verwerfen"),
                                       .schluessel = QStringLiteral("verwerfen"),
                                       .name = QStringLiteral("verwerfen_frage")});
}

QFuture<void> ArbeitsbereichSeite::_schliessen(const OffenesDokumentPtr& tab) {
    return _mehrereSchliessen({tab});
}

QFuture<void> ArbeitsbereichSeite::_mehrereSchliessen(const QList<OffenesDokumentPtr>& tabs) {
    // Nothing to close also means nothing to ask.
    if (tabs.isEmpty())
        return QtFuture::makeReadyFuture();
    QPointer<ArbeitsbereichSeite> seite(this);
    // The list is captured by value, so the documents stay alive while the question is open. They
    // are removed by document and not by index, since each removal shifts the ones behind it.
    return arbeitsbereich::intern::dann<void>(_verwerfenErlaubt(tabs), [seite, tabs](bool erlaubt) {
        if (erlaubt && seite && seite->aufSchirm())
            for (const OffenesDokumentPtr& d : tabs)
                Arbeitsbereich::instanz().entfernen(d);
        return QtFuture::makeReadyFuture();
    });
}

QFuture<void> ArbeitsbereichSeite::_alleSchliessen() {
    // A copy of the list, so the same documents that were asked about are the ones marked below,
    // even if the list changes in between.
    const QList<OffenesDokumentPtr> alle = Arbeitsbereich::instanz().dokumente();
    QPointer<ArbeitsbereichSeite> seite(this);
    return arbeitsbereich::intern::dann<void>(_verwerfenErlaubt(alle), [seite, alle](bool erlaubt) {
        // The user has agreed to lose the changes, so the documents are marked as saved before the
        // page closes; otherwise they would still count as unsaved while it does.
        if (erlaubt && seite && seite->aufSchirm()) {
            // The tabs are not removed one by one: their paths stay in the
            // settings, so that the start page can reopen them.
            for (const OffenesDokumentPtr& d : alle)
                if (d->bearbeitung)
                    d->bearbeitung->alsGespeichertMerken();
            seite->_schliessenSeite();
        }
        return QtFuture::makeReadyFuture();
    });
}

QFuture<void> ArbeitsbereichSeite::_wiederOeffnen() {
    // Shared by all steps, since each one may end the search from a later callback. The future
    // only says that the search is over, not that a file was opened.
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    QPointer<ArbeitsbereichSeite> seite(this);
    // Tries the closed paths from the newest; a file that is gone or no
    // longer a PDF or UDF file leaves the list silently.
    auto schritt = std::make_shared<std::function<void()>>();
    *schritt = [seite, versprechen, schritt] {
        // Taking a path also removes it from the list, so each step has a new one and the search
        // ends at the latest when the list is empty.
        const std::optional<QString> pfad = Arbeitsbereich::instanz().geschlossenNehmen();
        if (!pfad) {
            versprechen->finish();
            *schritt = nullptr;
            return;
        }
        arbeitsbereich::intern::wennFertig(System::pdfVonPfad(*pfad), [seite, versprechen, schritt](
                                                                           QFuture<std::optional<DateiDaten>> f) {
            std::optional<DateiDaten> datei;
            try {
                // A read that throws counts like a file that is gone: datei stays empty and the
                // next path is tried.
                datei = f.result();
            } catch (...) {
            }
            if (!seite || !seite->aufSchirm()) {
                versprechen->finish();
                *schritt = nullptr;
                return;
            }
            if (datei) {
                // The first readable file ends the search, so one call reopens at most one tab. If
                // the newest two of three paths are gone, the third is opened.
                arbeitsbereich::dateiOeffnen(seite, *datei);
                versprechen->finish();
                *schritt = nullptr;
                return;
            }
            (*schritt)();
        });
    };
    (*schritt)();
    return versprechen->future();
}

// ---- menus ---------------------------------------------------------------------

void ArbeitsbereichSeite::_tabMenue(int index, const QPoint& global) {
    // The menu works on the list as it was when it opened. Its index belongs to that list and
    // might point to another document in the current one.
    const QList<OffenesDokumentPtr> kopie = Arbeitsbereich::instanz().dokumente();
    if (index < 0 || index >= kopie.size())
        return;
    const OffenesDokumentPtr tab = kopie[index];
    auto* menue = new QMenu(this);
    menue->setObjectName(QStringLiteral("tab_menue"));
    menue->setAttribute(Qt::WA_DeleteOnClose);
    auto eintrag = [&](const QString& text, const char* schluessel, bool an) {
        QAction* a = menue->addAction(text);
        a->setObjectName(QString::fromLatin1(schluessel));
        a->setEnabled(an);
        return a;
    };
    QAction* schliessen = eintrag(sprache::tr("Tab schließen"), "tab_schliessen", true);
    QAction* andere = eintrag(sprache::tr("Andere Tabs schließen"), "tab_andere", kopie.size() >= 2);
    // Of four tabs, the one at index 1 has the entry enabled (1 < 3) and mid(2) closes those at 2
    // and 3; for the last tab it is disabled.
    QAction* rechts = eintrag(sprache::tr("Tabs rechts davon schließen"), "tab_rechts", index < kopie.size() - 1);
    QAction* wieder = eintrag(sprache::tr("Geschlossenen Tab wieder öffnen"), "tab_wieder",
                              !Arbeitsbereich::instanz().geschlossen().isEmpty());
    // Stays null for a document without a path, and the entry is then left out instead of being
    // disabled.
    QAction* pfad = nullptr;
    if (tab->bearbeitung && tab->bearbeitung->pfad())
        pfad = eintrag(sprache::tr("Dateipfad kopieren"), "tab_pfad", true);
    for (QAction* a : menue->actions())
        a->setIconVisibleInMenu(false);
    QPointer<ArbeitsbereichSeite> seite(this);
    // popup returns at once, so the choice arrives here later. The copied list and tab keep their
    // documents alive until then.
    connect(menue, &QMenu::triggered, this, [=](QAction* gewaehlt) {
        if (!seite || !seite->aufSchirm())
            return;
        if (gewaehlt == schliessen) {
            seite->_schliessen(tab);
        } else if (gewaehlt == andere) {
            QList<OffenesDokumentPtr> uebrige = kopie;
            uebrige.removeAll(tab);
            arbeitsbereich::intern::wennFertig(seite->_mehrereSchliessen(uebrige), [tab](QFuture<void>) {
                Arbeitsbereich& a = Arbeitsbereich::instanz();
                // Looked up anew, because closing the others has moved this tab; -1 means it was
                // closed itself in the meantime. If the user declined, the tab is still selected.
                const qsizetype i = a.dokumente().indexOf(tab);
                if (i >= 0)
                    a.waehlen(i);
            });
        } else if (gewaehlt == rechts) {
            seite->_mehrereSchliessen(kopie.mid(index + 1));
        } else if (gewaehlt == wieder) {
            seite->_wiederOeffnen();
        } else if (pfad && gewaehlt == pfad) {
            QApplication::clipboard()->setText(*tab->bearbeitung->pfad());
        }
    });
    menue->popup(global);
}

void ArbeitsbereichSeite::_neu(const QString& wert) {
    // Any value without a branch of its own, "oeffnen" among them, opens the file choice.
    if (wert == u"scannen")
        arbeitsbereich::scannen(this);
    else if (wert == u"zusammenfuehren")
        arbeitsbereich::pdfsZusammenfuehren(this);
    else if (wert == u"bilder")
        arbeitsbereich::bilderOeffnen(this);
    else if (wert == u"leer")
        arbeitsbereich::leeresOeffnen(this);
    else
        arbeitsbereich::pdfOeffnen(this);
}

// ---- the keyboard table ----------------------------------------------------------

bool ArbeitsbereichSeite::eventFilter(QObject* objekt, QEvent* ereignis) {
    const QEvent::Type typ = ereignis->type();
    // The wheel moves the tab strip sideways.
    if (typ == QEvent::Wheel && _tabRolle && objekt == _tabRolle->viewport()) {
        auto* rad = static_cast<QWheelEvent*>(ereignis);
        const QPoint d = rad->angleDelta();
        QScrollBar* leiste = _tabRolle->horizontalScrollBar();
        // A usual wheel notch of 120 moves the strip by 60 pixels; turning down gives -120, hence
        // +60 and a move to the right. The sideways angle counts only when there is no vertical
        // one, and the scroll bar keeps the value within its range.
        leiste->setValue(leiste->value() - (d.y() != 0 ? d.y() : d.x()) / 2);
        return true;
    }
    // The application filter also sees key events sent to objects that are not widgets, such as
    // the native window; handling those too would cover the same key twice.
    if ((typ != QEvent::KeyPress && typ != QEvent::ShortcutOverride) || !objekt->isWidgetType())
        return QWidget::eventFilter(objekt, ereignis);
    auto* taste = static_cast<QKeyEvent*>(ereignis);
    // Dialogs and other top-level windows keep their keys.
    if (static_cast<QWidget*>(objekt)->window() != window())
        return false;
    if (typ == QEvent::ShortcutOverride) {
        // Keys of the table go to the table, not to shortcuts of widgets;
        // copy, cut and paste only when the editor takes them.
        const auto t = _treffer(*taste);
        // Accepting a ShortcutOverride tells Qt to deliver the key as a normal key press instead
        // of firing a shortcut. Whether the editor takes copy, cut or paste is known only after
        // calling it, so those three are not claimed here.
        if (t && t->befehl != tastatur::Befehl::kopieren && t->befehl != tastatur::Befehl::ausschneiden &&
            t->befehl != tastatur::Befehl::einfuegen)
            ereignis->accept();
        return false;
    }
    // A key that travels up the parents reaches the filter once per widget;
    // it counts once. The same event object is handed on, so it is known by
    // its address, key, modifiers and time; the memory lasts until the
    // event loop runs again.
    const Tastendruck druck{ereignis, taste->key(), taste->modifiers(), taste->timestamp()};
    // Returning false lets the event travel on to the parents without running the command again.
    if (_letzteTaste && *_letzteTaste == druck)
        return false;
    // Remembered before the command runs, so the key is already known should the same event come
    // by during it. The address alone would not do, as a later event can lie at the same place in
    // memory.
    _letzteTaste = druck;
    QTimer::singleShot(0, this, [this] { _letzteTaste.reset(); });
    // True swallows the key; false hands it to the widget it was meant for.
    return _tastatur(taste);
}

std::optional<tastatur::Treffer> ArbeitsbereichSeite::_treffer(const QKeyEvent& ereignis) const {
    if (!_aufSchirm || !isVisible())
        return std::nullopt;
    // Only while the page is the top page and no dialog or menu is above it.
    Navigator* n = Navigator::von(this);
    // A page that is not inside a navigator counts as the top page.
    if ((n && n->currentWidget() != this) || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return std::nullopt;
    const Arbeitsbereich& a = Arbeitsbereich::instanz();
    // The table gets a plain snapshot of the situation and decides from that alone. Both the
    // override and the key press come through here, so they are judged by the same rules.
    tastatur::Lage lage;
    lage.textFokus = tastatur::istTextFokus(QApplication::focusWidget());
    const auto aktionen = a.aktiveAktionen();
    lage.aktionen = aktionen.has_value();
    lage.zoomVorgabe = aktionen && aktionen->zoomAuf;
    lage.verlauf = aktionen && aktionen->verlaufGehen;
    lage.startGezeigt = a.startGezeigt();
    lage.tabs = static_cast<int>(a.dokumente().size());
    lage.aktiverTab = a.aktiverIndex();
    lage.geschlossenDa = !a.geschlossen().isEmpty();
    return tastatur::befehl(ereignis, lage);
}

bool ArbeitsbereichSeite::_tastatur(QKeyEvent* ereignis) {
    const auto t = _treffer(*ereignis);
    return t && _ausfuehren(*t);
}

// Runs the command and reports whether the key is used up. Without an active editor, or when it
// does not offer the action, the answer is false and the key goes on its way.
bool ArbeitsbereichSeite::_ausfuehren(const tastatur::Treffer& t) {
    using tastatur::Befehl;
    Arbeitsbereich& a = Arbeitsbereich::instanz();
    // A copy, so the functions stay valid even if the command makes the editor withdraw or replace
    // its actions while it runs.
    const std::optional<EditorAktionen> e = a.aktiveAktionen();
    auto rufen = [&](const std::function<void()>& f) {
        if (!f)
            return false;
        f();
        return true;
    };
    // Copy, cut and paste answer for themselves: false means the editor had no use for the key,
    // and the focused widget may still handle it.
    auto rufenMitAntwort = [&](const std::function<bool()>& f) { return f && f(); };
    switch (t.befehl) {
    case Befehl::oeffnen:
        arbeitsbereich::pdfOeffnen(this);
        return true;
    case Befehl::speichernUnter:
        return e && rufen(e->speichernUnter);
    case Befehl::speichern:
        return e && rufen(e->speichern);
    case Befehl::drucken:
        return e && rufen(e->drucken);
    case Befehl::suchen:
        return e && rufen(e->suchen);
    case Befehl::befehlsSuche:
        return e && rufen(e->befehlSuchen);
    case Befehl::kopieren:
        return e && rufenMitAntwort(e->kopieren);
    case Befehl::ausschneiden:
        return e && rufenMitAntwort(e->ausschneiden);
    case Befehl::einfuegen:
        return e && rufenMitAntwort(e->einfuegen);
    case Befehl::tabSchliessen:
        _schliessen(a.dokumente()[a.aktiverIndex()]);
        return true;
    case Befehl::tabWiederOeffnen:
        _wiederOeffnen();
        return true;
    case Befehl::tabWaehlen:
        a.waehlen(t.zahl);
        return true;
    case Befehl::wiederholen:
        return e && rufen(e->wiederholen);
    case Befehl::rueckgaengig:
        return e && rufen(e->rueckgaengig);
    case Befehl::zoomSchritt:
        // The zoom function gives no answer of its own, so the comma expression calls it and then
        // yields true.
        return e && e->zoom && (e->zoom(t.zahl), true);
    case Befehl::zoomVorgabe:
        return e && e->zoomAuf && (e->zoomAuf(t.text), true);
    case Befehl::verlauf:
        return e && e->verlaufGehen && (e->verlaufGehen(t.zahl), true);
    case Befehl::loeschen:
        return e && rufen(e->loeschen);
    case Befehl::escape:
        return e && rufen(e->abbrechen);
    }
    // Reached only for a command without a case above; the key then counts as unused.
    return false;
}

}  // namespace velmor

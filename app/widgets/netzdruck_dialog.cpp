/*
 * Lets the user choose a network printer, the pages, the number of copies and grey printing, and
 * hands the result back as one print job in a future. netzDruckDialog creates the dialog and a
 * Zustand as its child, builds the widgets and then starts the search. That order matters, because
 * suchen redraws widgets that bauen creates. Finds, printer answers, clicks and typing change the
 * fields of Zustand and then go through zeigen, which turns the state into rows, messages and the
 * enabled state of the start button. A memory shared by all openings is read while building and
 * written when a job is started.
 */
#include "widgets/netzdruck_dialog.h"

#include "data/drucken/seiten_bereich.h"
#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "widgets/dialog_bau.h"
#include "widgets/symbole.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

namespace velmor::netzdruck_dialog {

namespace {

// The values double as button ids in _umfang, so the switches on checkedId() depend on them.
// Whatever is neither `alle` nor `aktuelle` is treated as a typed range.
enum Umfang { alle, aktuelle, bereich };

// What outlives one opening: the printers printed to in this run (the
// latest last, one per address), the printer and the grey choice of the
// last job. Nothing of it is stored on disk.
struct Gedaechtnis {
    QList<NetzDrucker> bekannt;
    // Empty until a job has been started in this run; the dialog then opens with no printer
    // chosen.
    std::optional<QUrl> letzteUri;
    // Only what the user ticked: grey forced by a printer is left out when this is written.
    bool grau = false;
};

Gedaechtnis& gedaechtnis() {
    static Gedaechtnis g;
    return g;
}

// An empty format list means the formats are not known yet, not that there are none, so such a
// printer still counts as suitable.
bool geeignet(const NetzDrucker& d) { return d.formate.isEmpty() || d.pdf() || d.jpeg(); }

QString formatText(const NetzDrucker& d) {
    // The service name tells two printers of one host apart; a name that
    // holds it already ("Example Velmor Farbdrucker" of the service
    // "Farbdrucker") tells them apart itself.
    QString host = d.uri.host();
    if (!d.dienst.isEmpty() && !d.name.contains(d.dienst, Qt::CaseInsensitive))
        host += QStringLiteral(" · ") + d.dienst;
    if (d.formate.isEmpty())
        return host;
    // PDF is asked first, so a printer that takes both formats is described as printing PDF
    // directly.
    if (d.pdf())
        return sprache::tr("{0} · druckt PDF direkt", {host});
    if (d.jpeg())
        return sprache::tr("{0} · druckt seitenweise als Bild", {host});
    return sprache::tr("{0} · kein passendes Format", {host});
}

QProgressBar* kreisel(QWidget* eltern) {
    auto* k = new QProgressBar(eltern);
    // A range from 0 to 0 puts the bar into its busy state, moving without a percentage.
    k->setRange(0, 0);
    k->setMaximumWidth(40);
    k->setMaximumHeight(10);
    k->setTextVisible(false);
    return k;
}

// A click anywhere on a printer's row chooses it.
class ZeilenKlick : public QObject {
public:
    ZeilenKlick(std::function<void()> wahl, QObject* eltern) : QObject(eltern), _wahl(std::move(wahl)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        // The choice ends in zeigen, which throws away the very row being filtered, and this
        // filter is a child of that row. Both survive until control is back in the event loop,
        // because the row is removed with deleteLater; a direct delete would leave the call below
        // working on a dead object.
        if (e->type() == QEvent::MouseButtonRelease)
            _wahl();
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> _wahl;
};

// Delivers the text as typed, without checking it; adresseEingeben parses it and treats a missing
// or blank text as a cancelled request.
QFuture<std::optional<QString>> adresseErfragen(QWidget* eltern) {
    QDialog* dialog = dialog_bau::neuerDialog(eltern, QStringLiteral("netzdruck_adresse_dialog"),
                                              sprache::tr("Drucker per IP-Adresse"), QString(), 360);
    auto* feld = new QLineEdit(dialog);
    feld->setObjectName(QStringLiteral("netzdruck_adresse"));
    feld->setPlaceholderText(sprache::tr("z. B. 192.168.1.20"));
    feld->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    // The cast is not checked at run time: it relies on neuerDialog giving the dialog a
    // QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    layout->addWidget(feld);
    layout->addWidget(dialog_bau::kleinerText(sprache::tr("Steht im Netzwerkbericht oder Menü des Druckers"), dialog));
    dialog_bau::knoepfe(dialog, QStringLiteral("netzdruck_adresse_ok"), sprache::tr("Verbinden"));
    feld->setFocus();
    QObject::connect(feld, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    // The function reads the field directly, so it has to run while the dialog still exists.
    return dialog_bau::oeffnen<QString>(dialog, [feld] { return feld->text(); });
}

// The state of one opening; a child of the dialog, gone with it.
class Zustand : public QObject {
public:
    // Only stores its arguments. The widget pointers stay null until bauen has run, so nothing
    // that leads to zeigen may be called before it. `seite` counts from zero.
    Zustand(QDialog* dialog, int seite, int anzahl, DruckerSuche suche)
        : QObject(dialog), _dialog(dialog), _seite(seite), _anzahl(anzahl), _sucheStarten(std::move(suche)) {}
    // The search ends before the connection is closed. Left to the members alone it would be the
    // other way round, since _klient is declared after _suche and is destroyed first. _klient is
    // null when no printer was asked in this opening.
    ~Zustand() override {
        _suche.reset();
        if (_klient)
            _klient->schliessen();
    }

    void bauen();
    void suchen();
    // Needs a chosen printer; the start button is enabled only when there is one. Grey is taken
    // from the box as it stands, so grey forced by the printer goes into the job although it is
    // not remembered.
    NetzDruckAuftrag auftrag() const {
        return {*_gewaehlt, auswahl().second, _kopienLesen(_kopien->text()), _grau->isChecked()};
    }

private:
    std::pair<QString, QList<int>> auswahl() const;
    // What is wrong with the chosen pages, or nothing, and whether there
    // is a page to print, without listing them: a range pasted many times
    // over is checked on every keystroke.
    std::pair<QString, bool> auswahlPruefen() const;
    void hinzu(const NetzDrucker& d);
    void waehlen(const NetzDrucker& d);
    void adresseEingeben();
    void zeigen();
    // A printer without colour prints grey whatever is asked: the box says
    // so. Grey ticked that way goes with the printer; grey the user ticked
    // stays.
    void grauNachDrucker(const NetzDrucker& d);
    // The user's grey choice, without what a printer forced.
    bool grauGewaehlt() const { return _grau->isChecked() && !_grauVomDrucker; }

    QDialog* _dialog;
    const int _seite;
    const int _anzahl;
    // Kept for the whole opening, since each repeated search calls it again.
    DruckerSuche _sucheStarten;
    std::unique_ptr<netzgeraete::Suche> _suche;
    std::unique_ptr<IppKlient> _klient;
    QList<NetzDrucker> _liste;
    // A copy, matched to its row by address, so it stays valid when entries of _liste are added or
    // replaced.
    std::optional<NetzDrucker> _gewaehlt;
    bool _suchend = false;
    // True from a choice until the answer for the printer still chosen arrives; printing cannot be
    // started meanwhile.
    bool _laedt = false;
    // While this is set, printing cannot be started. Choosing a printer clears it.
    std::optional<QString> _fehler;

    QLabel* _status = nullptr;
    QProgressBar* _suchKreisel = nullptr;
    QToolButton* _neuSuchen = nullptr;
    QLabel* _hinweis = nullptr;
    QWidget* _zeilen = nullptr;
    QLabel* _fehlerZeile = nullptr;
    QLabel* _ungeeignet = nullptr;
    QButtonGroup* _umfang = nullptr;
    QLineEdit* _bereich = nullptr;
    QLabel* _bereichFehler = nullptr;
    QLineEdit* _kopien = nullptr;
    QCheckBox* _grau = nullptr;
    // True while the tick in the grey box was set by grauNachDrucker and not by the user.
    bool _grauVomDrucker = false;
    QPushButton* _starten = nullptr;
};

// Gives an error text and the pages; the text is empty on success. Page indices count from zero:
// with _anzahl 3, `alle` gives 0, 1, 2.
std::pair<QString, QList<int>> Zustand::auswahl() const {
    switch (_umfang->checkedId()) {
    case alle: {
        QList<int> jede;
        for (int i = 0; i < _anzahl; ++i)
            jede.append(i);
        return {QString(), jede};
    }
    case aktuelle: return {QString(), {_seite}};
    default:
        try {
            return {QString(), drucken::druckSeitenLesen(_bereich->text(), _anzahl)};
        } catch (const FormatFehler& e) {
            return {e.text(), {}};
        }
    }
}

// Has to judge as auswahl does: zeigen enables the start button by this result, while auftrag
// takes only the page list from auswahl and drops its error text.
std::pair<QString, bool> Zustand::auswahlPruefen() const {
    switch (_umfang->checkedId()) {
    case alle: return {QString(), _anzahl > 0};
    case aktuelle: return {QString(), true};
    default:
        try {
            // A range that can be read but holds no page gives no message, yet still counts as
            // nothing to print.
            return {QString(), drucken::druckSeitenZaehlen(_bereich->text(), _anzahl) > 0};
        } catch (const FormatFehler& e) {
            return {e.text(), false};
        }
    }
}

// Creates all widgets before connecting the signals that call zeigen, because zeigen uses nearly
// every one of them, down to the start button made near the end.
void Zustand::bauen() {
    auto* aussen = dialog_bau::ueberschrift(_dialog, sprache::tr("Drucker im Netzwerk"));
    auto* flaeche = new QScrollArea(_dialog);
    flaeche->setWidgetResizable(true);
    flaeche->setFrameShape(QFrame::NoFrame);
    auto* inhalt = new QWidget(flaeche);
    inhalt->setMinimumWidth(440);
    auto* layout = new QVBoxLayout(inhalt);
    layout->setContentsMargins(0, 0, 0, 0);
    flaeche->setWidget(inhalt);
    aussen->addWidget(flaeche, 1);

    auto* statusZeile = new QHBoxLayout;
    _status = new QLabel(inhalt);
    _status->setObjectName(QStringLiteral("netzdruck_status"));
    _suchKreisel = kreisel(inhalt);
    _neuSuchen = new QToolButton(inhalt);
    _neuSuchen->setObjectName(QStringLiteral("netzdruck_suchen"));
    // A circling arrow: search again.
    _neuSuchen->setIcon(symbole::gitterIcon(
        [](QPainter& p, const QColor&) {
            // Angles are in sixteenths of a degree, counterclockwise from three o'clock: the arc
            // starts at 60 degrees and runs 300, which leaves a gap at the upper right. The
            // polyline puts the arrow head at the start of the arc, near x 15.5.
            p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
            p.drawPolyline(QPolygonF({QPointF(15.5, 2.5), QPointF(15.5, 6.9), QPointF(19.8, 6.9)}));
        },
        _dialog->palette().color(QPalette::WindowText)));
    _neuSuchen->setToolTip(sprache::tr("Erneut suchen"));
    QObject::connect(_neuSuchen, &QToolButton::clicked, this, &Zustand::suchen);
    statusZeile->addWidget(_status);
    statusZeile->addWidget(_suchKreisel);
    statusZeile->addStretch(1);
    statusZeile->addWidget(_neuSuchen);
    layout->addLayout(statusZeile);

    _hinweis = dialog_bau::kleinerText(sprache::tr("Kein Drucker gefunden. Drucker und Gerät müssen im selben "
                                                   "Netzwerk sein; sonst die IP-Adresse des Druckers eingeben."),
                                       inhalt);
    _hinweis->setObjectName(QStringLiteral("netzdruck_hinweis"));
    layout->addWidget(_hinweis);

    _zeilen = new QWidget(inhalt);
    auto* zeilenLayout = new QVBoxLayout(_zeilen);
    zeilenLayout->setContentsMargins(0, 0, 0, 0);
    zeilenLayout->setSpacing(2);
    layout->addWidget(_zeilen);

    auto* ip = new QPushButton(symbole::icon(Symbol::hinzufuegen, _dialog->palette().color(QPalette::WindowText)),
                               sprache::tr("Drucker per IP-Adresse"), inhalt);
    ip->setObjectName(QStringLiteral("netzdruck_ip"));
    ip->setProperty("betonung", QStringLiteral("text"));
    // Push buttons in a dialog are auto-default, so without this the Return key in a text field
    // could open the address dialog.
    ip->setAutoDefault(false);
    QObject::connect(ip, &QPushButton::clicked, this, &Zustand::adresseEingeben);
    auto* ipZeile = new QHBoxLayout;
    ipZeile->addWidget(ip);
    ipZeile->addStretch(1);
    layout->addLayout(ipZeile);

    _fehlerZeile = dialog_bau::fehlerZeile(QStringLiteral("netzdruck_fehler"), inhalt);
    layout->addWidget(_fehlerZeile);
    _ungeeignet = dialog_bau::fehlerZeile(QStringLiteral("netzdruck_ungeeignet"), inhalt);
    _ungeeignet->setText(sprache::tr("Der Drucker nimmt weder PDF noch JPEG an. Bitte im System einrichten."));
    layout->addWidget(_ungeeignet);

    auto* linie = new QFrame(inhalt);
    linie->setFrameShape(QFrame::HLine);
    linie->setFrameShadow(QFrame::Sunken);
    layout->addWidget(linie);
    layout->addWidget(new QLabel(sprache::tr("Seiten"), inhalt));

    _umfang = new QButtonGroup(inhalt);
    const auto wahl = [&](Umfang u, const QString& name, const QString& text) {
        auto* knopf = new QRadioButton(text, inhalt);
        knopf->setObjectName(name);
        // The Umfang value becomes the id that checkedId() returns later.
        _umfang->addButton(knopf, u);
        return knopf;
    };
    layout->addWidget(wahl(alle, QStringLiteral("netzdruck_alle"), sprache::tr("Alle Seiten ({0})", {_anzahl})));
    // The index counts from zero, the label from one: _seite 4 is shown as page 5.
    layout->addWidget(
        wahl(aktuelle, QStringLiteral("netzdruck_aktuelle"), sprache::tr("Aktuelle Seite ({0})", {_seite + 1})));
    auto* bereichZeile = new QHBoxLayout;
    bereichZeile->addWidget(wahl(bereich, QStringLiteral("netzdruck_bereich_wahl"), QString()));
    _bereich = new QLineEdit(inhalt);
    _bereich->setObjectName(QStringLiteral("netzdruck_bereich"));
    _bereich->setPlaceholderText(sprache::tr("z. B. 1-3, 5"));
    bereichZeile->addWidget(_bereich, 1);
    layout->addLayout(bereichZeile);
    _bereichFehler = dialog_bau::fehlerZeile(QStringLiteral("netzdruck_bereich_fehler"), inhalt);
    layout->addWidget(_bereichFehler);
    // Checked before idToggled is connected below. The other way round this would call zeigen
    // while _kopien, _grau and _starten are still null.
    _umfang->button(alle)->setChecked(true);

    auto* unten = new QHBoxLayout;
    auto* kopienText = new QLabel(sprache::tr("Exemplare"), inhalt);
    _kopien = new QLineEdit(QStringLiteral("1"), inhalt);
    _kopien->setObjectName(QStringLiteral("netzdruck_kopien"));
    // The hint guides an input method but validates nothing, so _kopienLesen has to cope with any
    // text.
    _kopien->setInputMethodHints(Qt::ImhDigitsOnly);
    _kopien->setMaximumWidth(120);
    kopienText->setBuddy(_kopien);
    _grau = new QCheckBox(sprache::tr("Graustufen"), inhalt);
    _grau->setObjectName(QStringLiteral("netzdruck_grau"));
    _grau->setChecked(gedaechtnis().grau);
    // clicked comes from the user, not from setChecked. With toggled, the tick set by
    // grauNachDrucker would clear the flag it had just set.
    QObject::connect(_grau, &QCheckBox::clicked, this, [this] { _grauVomDrucker = false; });
    unten->addWidget(kopienText);
    unten->addWidget(_kopien);
    unten->addSpacing(16);
    unten->addWidget(_grau);
    unten->addStretch(1);
    layout->addLayout(unten);
    layout->addStretch(1);

    _starten = dialog_bau::betonteKnoepfe(_dialog, aussen, QStringLiteral("netzdruck"), sprache::tr("Drucken"));
    _starten->setObjectName(QStringLiteral("netzdruck_starten"));
    // A click must not accept the dialog directly: the handler below stores the choice first and
    // then accepts.
    QObject::disconnect(_starten, &QPushButton::clicked, _dialog, &QDialog::accept);
    QObject::connect(_starten, &QPushButton::clicked, this, [this] {
        // Remembered for the next opening in this run.
        Gedaechtnis& g = gedaechtnis();
        g.letzteUri = _gewaehlt->uri;
        // Not the bare state of the box: after a job on a printer without colour, the next opening
        // would otherwise start with grey as if the user had asked for it.
        g.grau = grauGewaehlt();
        // Removing and appending moves the printer to the end with its newest attributes: A, B
        // becomes B, A after a job on A.
        g.bekannt.removeIf([&](const NetzDrucker& d) { return d.uri == _gewaehlt->uri; });
        g.bekannt.append(*_gewaehlt);
        _dialog->accept();
    });

    // The signal comes for the button that goes off as well as for the one that goes on; reacting
    // to one of them avoids a second redraw.
    QObject::connect(_umfang, &QButtonGroup::idToggled, this, [this](int, bool an) {
        if (an)
            zeigen();
    });
    // Typing into the range, or stepping into it, chooses it.
    QObject::connect(_bereich, &QLineEdit::textEdited, this, [this] {
        _umfang->button(bereich)->setChecked(true);
        // Needed besides the signal above: once the range is already checked, setChecked changes
        // nothing and emits nothing, but each keystroke has to be checked again.
        zeigen();
    });
    // Reacts to focus gained by mouse or keyboard, before anything is typed. It gets the group as
    // a member because a local class cannot reach `this` of the surrounding method.
    struct FokusWaehlt : QObject {
        QButtonGroup* gruppe;
        FokusWaehlt(QButtonGroup* g, QObject* eltern) : QObject(eltern), gruppe(g) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::FocusIn)
                gruppe->button(bereich)->setChecked(true);
            return QObject::eventFilter(o, e);
        }
    };
    _bereich->installEventFilter(new FokusWaehlt(_umfang, _bereich));

    // Printers of earlier jobs first; the last one chosen again with the
    // attributes it had, without asking anew.
    _liste = gedaechtnis().bekannt;
    // An empty letzteUri equals no address, so nothing is chosen then.
    for (const NetzDrucker& d : _liste)
        if (gedaechtnis().letzteUri == d.uri)
            _gewaehlt = d;
    // This path skips waehlen, so _laedt stays false and the start button can be enabled at once.
    if (_gewaehlt)
        grauNachDrucker(*_gewaehlt);
    zeigen();
}

// Ends a running search before starting the next. The list and the choice are kept, so searching
// again only adds or completes entries.
void Zustand::suchen() {
    _suche.reset();
    // Set before the start: if the end were reported during the call below, setting it afterwards
    // would leave the dialog searching for good.
    _suchend = true;
    zeigen();
    // The callbacks may outlive the dialog; the QPointer turns null with this object, and they
    // then do nothing.
    const QPointer<Zustand> selbst(this);
    _suche = _sucheStarten(
        [selbst](const NetzDrucker& d) {
            if (selbst)
                selbst->hinzu(d);
        },
        [selbst] {
            if (!selbst)
                return;
            selbst->_suchend = false;
            selbst->zeigen();
        });
}

void Zustand::hinzu(const NetzDrucker& d) {
    const auto gleich = std::find_if(_liste.begin(), _liste.end(),
                                     [&](const NetzDrucker& x) { return netzgeraete::dasselbeGeraet(d, x); });
    // A new device is appended. A known one is replaced only when its formats were unknown and the
    // new report has some, so a poorer later report does not wipe out details.
    if (gleich == _liste.end())
        _liste.append(d);
    else if (gleich->formate.isEmpty() && !d.formate.isEmpty())
        *gleich = d;
    // The first find is chosen without a click when nothing is chosen yet; later finds leave that
    // choice alone. waehlen redraws by itself, hence the else.
    if (!_gewaehlt && _liste.size() == 1)
        waehlen(_liste.first());
    else
        zeigen();
}

// Takes the printer as chosen at once with what is known of it, then asks it for its attributes.
// The answer replaces both the choice and the list entry.
void Zustand::waehlen(const NetzDrucker& d) {
    _gewaehlt = d;
    _laedt = true;
    _fehler.reset();
    // What the search said of its colour, until the printer answers.
    grauNachDrucker(d);
    // `d` may belong to the click handler of a row that this call discards. The delayed deletion
    // of the rows keeps it valid for the lines below.
    zeigen();
    if (!_klient)
        _klient = std::make_unique<IppKlient>();
    const QPointer<Zustand> selbst(this);
    zukunft::wennFertig(this, _klient->eigenschaften(d), [selbst, d](QFuture<NetzDrucker> f) {
        // An answer for a printer no longer chosen changes nothing: a
        // quick second choice wins.
        if (!selbst || !selbst->_gewaehlt || selbst->_gewaehlt->uri != d.uri)
            return;
        try {
            // result() throws the error the request ended with, which is why it stands inside the
            // try.
            const NetzDrucker antwort = f.result();
            // The list and _gewaehlt hold separate copies, so the answer goes into both. If the
            // list has no equal entry, only the choice is updated.
            const qsizetype i = selbst->_liste.indexOf(antwort);
            if (i >= 0)
                selbst->_liste[i] = antwort;
            selbst->_gewaehlt = antwort;
            selbst->grauNachDrucker(antwort);
        } catch (const Fehler& e) {
            // The printer stays chosen; the error alone blocks printing. A click on the same row
            // clears it and asks again.
            selbst->_fehler = sprache::tr("{0} nicht erreichbar: {1}", {d.name, e.text()});
        } catch (const std::exception& e) {
            selbst->_fehler = sprache::tr("{0} nicht erreichbar: {1}", {d.name, QString::fromLocal8Bit(e.what())});
        }
        // Reached after success and failure alike. An answer for a printer no longer chosen has
        // returned above, so the busy mark stays for the newer request.
        selbst->_laedt = false;
        selbst->zeigen();
    });
}

// With the box empty, a printer without colour ticks it and sets the flag; changing to a colour
// printer then unticks it. If the user had ticked it, the flag stays false and the tick survives
// both changes.
void Zustand::grauNachDrucker(const NetzDrucker& d) {
    if (d.farbe == false) {
        // On a second printer without colour in a row the box is already ticked, so the flag keeps
        // its earlier value and still tells who ticked it.
        if (!_grau->isChecked())
            _grauVomDrucker = true;
        _grau->setChecked(true);
    } else if (_grauVomDrucker) {
        _grau->setChecked(false);
        _grauVomDrucker = false;
    }
}

void Zustand::adresseEingeben() {
    const QPointer<Zustand> selbst(this);
    zukunft::wennFertig(this, adresseErfragen(_dialog), [selbst](QFuture<std::optional<QString>> f) {
        const std::optional<QString> text = f.result();
        if (!selbst || !text || text->trimmed().isEmpty())
            return;
        NetzDrucker d;
        try {
            d = NetzDrucker::ausAdresse(*text);
        } catch (const FormatFehler&) {
            selbst->_fehler = sprache::tr("Ungültige Adresse");
            // The earlier choice stays, but the error blocks printing until a printer is chosen
            // again.
            selbst->zeigen();
            return;
        }
        // An address already listed gets no second row; it is chosen and asked all the same.
        if (!selbst->_liste.contains(d))
            selbst->_liste.append(d);
        selbst->waehlen(d);
    });
}

// Brings every changing widget in line with the fields and changes none of those fields, so it can
// be called after any change, as often as needed.
void Zustand::zeigen() {
    _status->setText(_suchend ? sprache::tr("Suche im Netzwerk …")
                              : sprache::trn("{0} Drucker gefunden|{0} Drucker gefunden", _liste.size(), {int(_liste.size())}));
    _suchKreisel->setVisible(_suchend);
    _neuSuchen->setVisible(!_suchend);
    _hinweis->setVisible(_liste.isEmpty() && !_suchend);

    // The rows are made anew: there are a handful, and each shows the
    // chosen mark, the formats and the busy mark of its printer.
    // A row may be the one whose click brought us here: it leaves the list
    // now and is deleted once that event is over.
    for (QWidget* alt : _zeilen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        alt->hide();
        // Without a parent the old row is no longer found by the next call, and its object name is
        // free for the new row, although it is deleted only later.
        alt->setParent(nullptr);
        alt->deleteLater();
    }
    for (qsizetype i = 0; i < _liste.size(); ++i) {
        // The handlers below capture this copy, because the list entry may be replaced or moved
        // before a click comes.
        const NetzDrucker d = _liste[i];
        const bool gewaehlt = _gewaehlt && _gewaehlt->uri == d.uri;
        auto* zeile = new QFrame(_zeilen);
        zeile->setObjectName(QStringLiteral("netzdrucker_%1").arg(i));
        zeile->setCursor(Qt::PointingHandCursor);
        zeile->setAutoFillBackground(gewaehlt);
        zeile->setBackgroundRole(QPalette::AlternateBase);
        zeile->setProperty("gewaehlt", gewaehlt);
        auto* h = new QHBoxLayout(zeile);
        h->setContentsMargins(4, 4, 4, 4);
        auto* marke = new QRadioButton(zeile);
        marke->setObjectName(QStringLiteral("netzdrucker_%1_wahl").arg(i));
        // The mark follows _gewaehlt alone. Clicking a ticked button unticks it for a moment, but
        // the handler chooses the printer again and zeigen makes a fresh, ticked row.
        marke->setAutoExclusive(false);
        marke->setChecked(gewaehlt);
        // The button consumes its own mouse release, so the filter on the row does not see it; it
        // also covers choosing by keyboard.
        QObject::connect(marke, &QRadioButton::clicked, this, [this, d] { waehlen(d); });
        h->addWidget(marke);
        auto* texte = new QVBoxLayout;
        texte->setSpacing(0);
        auto* name = new QLabel(zeile);
        // The name is whatever the printer announces on the network.
        name->setTextFormat(Qt::PlainText);
        // A name wider than 360 pixels is cut at the right and ends in an ellipsis.
        name->setText(name->fontMetrics().elidedText(d.name, Qt::ElideRight, 360));
        name->setToolTip(d.name);
        texte->addWidget(name);
        texte->addWidget(dialog_bau::kleinerText(formatText(d), zeile));
        h->addLayout(texte, 1);
        if (gewaehlt && _laedt) {
            QProgressBar* k = kreisel(zeile);
            k->setObjectName(QStringLiteral("netzdrucker_%1_laedt").arg(i));
            h->addWidget(k);
        }
        zeile->installEventFilter(new ZeilenKlick([this, d] { waehlen(d); }, zeile));
        _zeilen->layout()->addWidget(zeile);
    }

    _fehlerZeile->setText(_fehler.value_or(QString()));
    _fehlerZeile->setVisible(_fehler.has_value());
    _ungeeignet->setVisible(_gewaehlt && !geeignet(*_gewaehlt));
    const auto [bereichsFehler, hatSeiten] = auswahlPruefen();
    const bool imBereich = _umfang->checkedId() == bereich;
    _bereichFehler->setText(bereichsFehler);
    _bereichFehler->setVisible(imBereich && !bereichsFehler.isEmpty());
    // _gewaehlt is tested first, which guards the dereference after it. The click handler and
    // auftrag dereference it without a test and rely on this condition.
    _starten->setEnabled(_gewaehlt && !_laedt && !_fehler && geeignet(*_gewaehlt) && hatSeiten);
}

}  // namespace

// Reads any text as a number from 1 to 999. An optional sign and a 0x prefix are accepted: "12"
// gives 12, "0x10" gives 16, "5000" gives 999; "0", "-3", "0x" and "abc" give 1.
int _kopienLesen(const QString& text) {
    QString t = text.trimmed();
    bool negativ = false;
    // One sign is taken off; a second one, as in "--5", fails the digit check and gives 1.
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        negativ = t.startsWith(u'-');
        t.remove(0, 1);
    }
    const bool hex = t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive);
    if (hex)
        t.remove(0, 2);
    if (t.isEmpty())
        return 1;
    for (const QChar c : t)
        if (!(hex ? isxdigit(c.unicode()) && c.unicode() < 0x80 : c.isDigit() && c.unicode() < 0x80))
            return 1;
    // A number too long for 64 bits is still a number: far above 999.
    bool ok = false;
    const qlonglong wert = t.toLongLong(&ok, hex ? 16 : 10);
    // Only digits get this far, so a failure means overflow: twenty nines give 999, or 1 with a
    // minus in front.
    if (!ok)
        return negativ ? 1 : 999;
    // The sign was removed before parsing, so wert is not negative and negating it cannot
    // overflow.
    return int(std::clamp<qlonglong>(negativ ? -wert : wert, 1, 999));
}

// Affects later openings; a dialog already open works on its own copy of the list.
void _vergessen() { gedaechtnis() = Gedaechtnis{}; }

// `kontext` may be null, and the dialog then has no parent. `seite` is the zero-based current
// page, `anzahl` the number of pages.
QFuture<std::optional<NetzDruckAuftrag>> netzDruckDialog(QWidget* kontext, int seite, int anzahl,
                                                         DruckerSuche suche) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("netzdruck_dialog"));
    // Closing deletes the dialog and its child Zustand, whose destructor ends the search and
    // closes the connection.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr("Drucker im Netzwerk"));
    auto* zustand = new Zustand(dialog, seite, anzahl, std::move(suche));
    zustand->bauen();
    zustand->suchen();
    dialog->resize(520, 620);
    // The job is read from the widgets through zustand, so this function must run before the
    // dialog is deleted.
    return dialog_bau::oeffnen<NetzDruckAuftrag>(dialog, [zustand] { return zustand->auftrag(); });
}

}  // namespace velmor::netzdruck_dialog

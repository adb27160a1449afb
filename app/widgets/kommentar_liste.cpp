/*
 * Shows a document's annotations as one flat list of rows under page headings, with export
 * buttons, filter choosers and a menu per comment. New pages come in through setzen() and a new
 * filter through filterSetzen(); both lead to _aufbauen(), which describes the rows as plain
 * values and leaves their widgets to _bauen(). Taps, comment menus and export buttons change
 * nothing here but call the callbacks in _daten. Painted icons are cached until the theme changes,
 * and hiding the tab drops the filter and puts off the rebuild until it shows again.
 */
#include "widgets/kommentar_liste.h"

#include "l10n/sprache.h"
#include "theme.h"
#include "widgets/fluss_layout.h"
#include "widgets/nachlade_liste.h"
#include "widgets/werkzeug_symbole.h"
#include "widgets/werkzeugleiste.h"

#include <QEvent>
#include <QHideEvent>
#include <QSet>
#include <QShowEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// A reply longer than this shows cut: the list is an overview, the full
// text is one tap away.
constexpr int antwortGrenze = 2000;

QIcon kommentarSymbol(const QColor& farbe, int kante, bool umrandet) {
    return werkzeug_symbole::gemalt(kante, [&](QPainter& p) {
        // The shape is designed on a grid of 24 units and scaled to the edge: for kante 48, s is 2
        // and the bubble starts at x = 6.
        const double s = kante / 24.0;
        QPainterPath blase;
        blase.addRoundedRect(QRectF(3 * s, 4 * s, 18 * s, 12 * s), 3 * s, 3 * s);
        QPainterPath spitze;
        spitze.moveTo(8 * s, 15 * s);
        spitze.lineTo(8 * s, 20.5 * s);
        spitze.lineTo(13 * s, 15 * s);
        spitze.closeSubpath();
        // The tip begins at 15, one unit inside the bubble that ends at 16, so the union has a
        // single outline. Drawn one after the other, the outlined form would show a line between
        // the two.
        blase = blase.united(spitze);
        if (umrandet) {
            p.setPen(QPen(farbe, 1.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(farbe);
        }
        p.drawPath(blase);
    });
}

// Drawn for 16 pixels only, the icon size the filter choosers set.
QIcon filterSymbol(const QColor& farbe) {
    return werkzeug_symbole::gemalt(16, [&](QPainter& p) {
        p.setPen(QPen(farbe, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolygon(QPolygonF({{2.5, 3}, {13.5, 3}, {9.5, 8.5}, {9.5, 13}, {6.5, 11.5}, {6.5, 8.5}}));
    });
}

QString ersteZeile(const QString& text) {
    const qsizetype ende = text.indexOf(QLatin1Char('\n'));
    QString z = ende < 0 ? text : text.left(ende);
    // Text with "\r\n" breaks keeps the "\r" after the cut: "Riss\r\nsiehe Plan" becomes "Riss\r"
    // and then "Riss".
    if (z.endsWith(QLatin1Char('\r')))
        z.chop(1);
    return z;
}

QString statusTeil(KommentarStatus status) {
    return sprache::tr(QStringLiteral("Status: {0}"), {sprache::tr(status.bezeichnung())});
}

// For display only. The filter keeps the empty string as its value, so comments without an author
// can be chosen like those of a named one.
QString autorText(const QString& autor) {
    return autor.isEmpty() ? sprache::tr(QStringLiteral("ohne Autor")) : autor;
}

}  // namespace

// ---- KommentarFilter ---------------------------------------------------------

bool KommentarFilter::passt(const QString& art, const QString& autor, KommentarStatus status) const {
    // A criterion that is not set lets everything pass, and those that are set must match
    // together. An author set to the empty string is a set criterion: it finds only comments
    // without an author.
    return (!_art || *_art == art) && (!_autor || *_autor == autor) && (!_status || *_status == status);
}

// The fields of aenderung are functions, which separates two cases: a missing function keeps the
// current value, while one that returns none clears it. With only autor given and returning none,
// the author is dropped and kind and status stay.
KommentarFilter KommentarFilter::mit(const Aenderung& aenderung) const {
    return KommentarFilter(aenderung.art ? aenderung.art() : _art, aenderung.autor ? aenderung.autor() : _autor,
                           aenderung.status ? aenderung.status() : _status);
}

// ---- KommentarListe ----------------------------------------------------------

KommentarListe::KommentarListe(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("leiste_kommentare_tab"));
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    _liste = new NachladeListe(this);
    _liste->setObjectName(QStringLiteral("kommentar_liste"));
    spalte->addWidget(_liste, 1);
    // Created without text, which _aufbauen() fills in.
    _leer = nachlade_liste::hinweis({}, this);
    _leer->setObjectName(QStringLiteral("kommentare_leer"));
    spalte->addWidget(_leer, 1);
    // Without pages this hides the list and shows the hint, so the two widgets in the column do
    // not appear together.
    _aufbauen();
}

KommentarListe::~KommentarListe() = default;

// This title is also the filter's value for own comments: _filterWerteLesen() offers it and
// passend() compares with it, so both must take it from here.
QString KommentarListe::artText(const Anmerkung& a) { return Werkzeugleiste::beschreibung(a.art).titel; }

// Hits keep their index in the page's full list, not their place among the hits, because _bauen()
// looks the annotation up by it. If only the third of three annotations matches, its k is 2.
PassendeKommentare KommentarListe::passend(const SeitenEintrag& seite, const KommentarFilter& filter) {
    PassendeKommentare p;
    for (int k = 0; k < seite.anmerkungen.size(); ++k) {
        const AnmerkungPtr& a = seite.anmerkungen[k];
        // The kind's name is a translated text, looked up only to compare.
        if (filter.passt(filter.art() ? artText(*a) : QString(), a->autor, a->status))
            p.eigene.append({k, a});
    }
    for (int k = 0; k < seite.fremde.size(); ++k) {
        const FremdeAnmerkungPtr& f = seite.fremde[k];
        // A foreign annotation marked as removed is left out but still takes up its index, so the
        // ones after it keep theirs.
        if (!f->entfernt && filter.passt(filter.art() ? f->typName() : QString(), f->autor, f->status))
            p.fremde.append({k, f});
    }
    return p;
}

QString KommentarListe::untertitel(const Anmerkung& a) {
    QStringList teile;
    switch (a.art) {
    case AnmerkungsArt::text:
    case AnmerkungsArt::notiz:
        teile << ersteZeile(a.text);
        break;
    case AnmerkungsArt::winkel:
    case AnmerkungsArt::zaehlen:
        teile << a.messText();
        break;
    case AnmerkungsArt::messung:
    case AnmerkungsArt::flaeche:
    case AnmerkungsArt::polylinie:
    case AnmerkungsArt::umfang: {
        // std::llround rounds halves away from zero; a scale past the range
        // of a whole number shows as it is.
        const double m = a.massstab;
        // The limit keeps std::llround within the range of long long, and infinite or NaN scales
        // do not reach it. 49.6 shows as "(1:50)" and 1e20 as "(1:1e+20)".
        const QString n = std::isfinite(m) && std::abs(m) < 1e15 ? QString::number(std::llround(m)) : QString::number(m);
        teile << a.messText() + QStringLiteral(" (1:") + n + QLatin1Char(')');
        break;
    }
    default:
        break;
    }
    // Drops an empty text or measurement, so the subtitle does not begin with a separator: a note
    // without text shows just its author and status.
    teile.removeAll(QString());
    if (!a.autor.isEmpty())
        teile << a.autor;
    if (a.status != KommentarStatus::keiner)
        teile << statusTeil(a.status);
    return teile.join(QStringLiteral(" · "));
}

QString KommentarListe::untertitel(const FremdeAnmerkung& f) {
    QStringList teile;
    // Trimmed before the cut, since a text that begins with a line break would otherwise give an
    // empty first line.
    const QString text = f.text.trimmed();
    if (!text.isEmpty())
        teile << ersteZeile(text);
    const QString autor = f.autor.trimmed();
    if (!autor.isEmpty())
        teile << autor;
    if (f.status != KommentarStatus::keiner)
        teile << statusTeil(f.status);
    return teile.join(QStringLiteral(" · "));
}

void KommentarListe::setzen(KommentarListenDaten daten) {
    // Has to be compared before the move below replaces the old pages.
    const bool gleich = _gebaut && daten.seiten == _daten.seiten;
    _daten = std::move(daten);
    // The callbacks are read when used; the rows only need rebuilding when
    // the pages changed, so the scroll position stays otherwise. A change
    // keeps the rows that still show the same: the annotations a file's
    // late read adds come in parts, each after the rows in view.
    if (!gleich)
        _aufbauen(false);
}

void KommentarListe::filterSetzen(const KommentarFilter& filter) {
    if (filter == _filter)
        return;
    // Set before the signal: a receiver that hands the same filter back ends at the check above
    // instead of starting another round.
    _filter = filter;
    emit filterGeaendert(_filter);
    _aufbauen();
}

// Works in three steps: it finds the pages with comments, describes their rows as Zeile values,
// and hands the list the number of rows together with how many leading ones may stay. With ganz
// set, none stay.
void KommentarListe::_aufbauen(bool ganz) {
    _gebaut = true;
    _veraltet = false;
    QList<int> mitKommentar;
    for (int i = 0; i < _daten.seiten.size(); ++i)
        if (_daten.seiten[i]->kommentare() > 0)
            mitKommentar << i;

    if (mitKommentar.isEmpty()) {
        // The old rows go and the list is set to zero rows, so nothing is left that refers to
        // pages no longer there. The hint is translated here, anew at each rebuild.
        _zeilen.clear();
        static_cast<QLabel*>(_leer)->setText(
            sprache::tr(QStringLiteral("Noch keine Kommentare.\nAnmerkungen erscheinen hier nach Seiten sortiert.")));
        _leer->show();
        _liste->hide();
        _liste->setzen(0, {});
        return;
    }
    _leer->hide();
    _liste->show();
    // Looks at own annotations on all pages regardless of the filter, since it decides about an
    // export button and not about a visible comment.
    bool messung = false;
    for (const SeitenEintragPtr& s : std::as_const(_daten.seiten))
        for (const AnmerkungPtr& a : s->anmerkungen)
            messung = messung || a->art.istMessung();
    QList<Zeile> zeilen;
    // These two rows stand at 0 and 1 whenever the list is not empty; the partial rebuild below
    // relies on those numbers. The buttons' row carries the measurement flag in its count, so
    // comparing the rows reveals when that button has to come or go.
    zeilen << Zeile{Zeile::Typ::knoepfe, 0, 0, messung ? 1 : 0} << Zeile{Zeile::Typ::filter};
    bool treffer = false;
    for (int s : std::as_const(mitKommentar)) {
        const PassendeKommentare p = passend(*_daten.seiten[s], _filter);
        // A page whose comments are all filtered out gets no heading either.
        if (p.anzahl() == 0)
            continue;
        treffer = true;
        // The count is that of the hits, so it shrinks when a filter is set.
        zeilen << Zeile{Zeile::Typ::kopf, s, 0, p.anzahl()};
        for (const auto& [k, a] : p.eigene) {
            zeilen << Zeile{Zeile::Typ::eigen, s, k, 0, {}, a};
            // Replies are not filtered themselves. They follow their comment and carry its index
            // k.
            for (const Antwort& r : a->antworten)
                zeilen << Zeile{Zeile::Typ::antwort, s, k, 0, r};
        }
        for (const auto& [k, f] : p.fremde) {
            zeilen << Zeile{Zeile::Typ::fremd, s, k, 0, {}, f};
            for (const Antwort& r : f->alleAntworten())
                zeilen << Zeile{Zeile::Typ::antwort, s, k, 0, r};
        }
    }
    // The two rows at the top remain, so the user can still take the filter back.
    if (!treffer && _filter.aktiv())
        zeilen << Zeile{Zeile::Typ::keinTreffer};

    FilterWerte werte = _filterWerteLesen();
    // The export buttons and the filter bar stand first and show what the
    // whole list holds: made anew on their own when that changed.
    qsizetype behalten = 0;
    // Only rows that exist in the old and the new list and are already built can stay. With 40 old
    // rows, 45 new ones and 12 built, at most 12 are compared.
    const qsizetype n = std::min({_zeilen.size(), zeilen.size(), _liste->gebauteZeilen().size()});
    if (!ganz && n >= 2) {
        // Rows 0 and 1 stay without a comparison, as they are renewed singly below. From row 2 on,
        // the first difference ends the run: a change in row 7 keeps rows 0 to 6.
        behalten = 2;
        while (behalten < n && _zeilen[behalten].gleich(zeilen[behalten]))
            ++behalten;
    }
    // A count above 0 means that both top rows are kept; otherwise they are made anew anyway. Both
    // comparisons must precede the moves below, which overwrite the old values.
    const bool knoepfeNeu = behalten > 0 && !_zeilen[0].gleich(zeilen[0]);
    const bool filterNeu = behalten > 0 && werte != _filterWerte;
    _zeilen = std::move(zeilen);
    _filterWerte = std::move(werte);
    // The members are replaced first, because _bauen() reads _zeilen and _filterWerte when the
    // list asks for a row.
    _liste->setzen(static_cast<int>(_zeilen.size()), [this](int i) { return _bauen(i); }, static_cast<int>(behalten));
    if (knoepfeNeu)
        _liste->zeileNeuBauen(0);
    if (filterNeu)
        _liste->zeileNeuBauen(1);
}

KommentarListe::FilterWerte KommentarListe::_filterWerteLesen() const {
    FilterWerte werte;
    // A file may carry as many authors as comments: membership by hash
    // keeps the collection linear. Each kind is named once: its name is a
    // translated text.
    QSet<int> artGesehen;
    QSet<QString> artNamen, autorenGesehen;
    // artName is passed as a function so that a translation is looked up only for a kind not met
    // before.
    const auto aufnehmen = [&](int art, const auto& artName, const QString& autor, KommentarStatus s) {
        if (!artGesehen.contains(art)) {
            artGesehen.insert(art);
            const QString name = artName();
            // Different kinds can share a name. It is offered once, and since the filter compares
            // names, choosing it finds the comments of each such kind.
            if (!artNamen.contains(name)) {
                artNamen.insert(name);
                werte.arten << name;
            }
        }
        if (!autorenGesehen.contains(autor)) {
            autorenGesehen.insert(autor);
            werte.autoren << autor;
        }
        if (!werte.status.contains(s))
            werte.status << s;
    };
    // Reads the whole document and not the current hits; otherwise choosing one author would leave
    // no other to switch to.
    for (const SeitenEintragPtr& s : std::as_const(_daten.seiten)) {
        for (const AnmerkungPtr& a : s->anmerkungen)
            aufnehmen(a->art.index(), [&] { return artText(*a); }, a->autor, a->status);
        // Foreign kinds are keyed past the own ones.
        for (const FremdeAnmerkungPtr& f : s->fremde)
            if (!f->entfernt)
                aufnehmen(AnmerkungsArt::anzahl + f->typ, [&] { return f->typName(); }, f->autor, f->status);
    }
    return werte;
}

// Builds the widget for row i from its Zeile and the current pages. The stored page and annotation
// indexes are valid only for the pages the rows were made from, which is why setzen() rebuilds
// whenever the pages differ.
QWidget* KommentarListe::_bauen(int i) {
    const Zeile& z = _zeilen[i];
    const Theme& t = theme::aktuell();
    switch (z.typ) {
    case Zeile::Typ::knoepfe:
        return _exportKnoepfe(z.anzahl > 0);
    case Zeile::Typ::filter:
        return _filterLeiste();
    case Zeile::Typ::kopf: {
        // Pages count from 0 inside and from 1 on screen.
        auto* kopf = new QLabel(sprache::tr(QStringLiteral("Seite {0}  ·  {1}"), {z.seite + 1, z.anzahl}));
        kopf->setObjectName(QStringLiteral("kommentar_kopf_%1").arg(z.seite));
        QFont f = kopf->font();
        f.setWeight(QFont::Medium);
        // pointSizeF() is -1 for a font sized in pixels; scaling that would pass an invalid size,
        // so such a font keeps its size. The same holds for the smaller fonts below.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * 1.08);
        kopf->setFont(f);
        kopf->setContentsMargins(16, 12, 16, 4);
        return kopf;
    }
    case Zeile::Typ::eigen: {
        const AnmerkungPtr a = _daten.seiten[z.seite]->anmerkungen[z.index];
        // A fully transparent colour would make the icon invisible, so the quiet text colour takes
        // its place.
        QColor farbe = QColor::fromRgba(a->farbe);
        if (farbe.alpha() == 0)
            farbe = t.textLeise;
        ListenZeile::Aufbau aufbau;
        const WerkzeugBeschreibung b = Werkzeugleiste::beschreibung(a->art);
        aufbau.symbol = werkzeug_symbole::icon(b.symbol, farbe);
        aufbau.titel = b.titel;
        aufbau.untertitel = untertitel(*a);
        aufbau.mindestHoehe = 48;
        // Own and foreign annotations are indexed separately on a page, hence the different
        // prefixes: kommentar_2_0 and fremd_2_0 can both exist on the third page.
        const QString schluessel = QStringLiteral("kommentar_%1_%2").arg(z.seite).arg(z.index);
        auto* zeile = new ListenZeile(std::move(aufbau), {_menue(z.seite, a, false, schluessel + QStringLiteral("_menue"))});
        zeile->setObjectName(schluessel);
        // Page and annotation are fixed when the row is built, but the callback is read from
        // _daten at the tap, so a row kept through setzen() uses the latest one.
        zeile->beiTipp = [this, s = z.seite, a] {
            // A copy: the editor hands the list new data from inside the call.
            if (auto f = _daten.zuAnmerkung)
                f(s, a);
        };
        return zeile;
    }
    case Zeile::Typ::fremd: {
        const FremdeAnmerkungPtr f = _daten.seiten[z.seite]->fremde[z.index];
        ListenZeile::Aufbau aufbau;
        const QColor farbe = f->farbe ? QColor::fromRgba(*f->farbe) : t.textLeise;
        // One icon per colour: the reference points into the cache, so an icon painted for the
        // first row of a colour serves the later ones.
        QIcon& symbol = _symbole[farbe.rgba()];
        if (symbol.isNull())
            symbol = kommentarSymbol(farbe, 24, true);
        aufbau.symbol = symbol;
        aufbau.titel = f->typName();
        aufbau.untertitel = untertitel(*f);
        aufbau.mindestHoehe = 48;
        const QString schluessel = QStringLiteral("fremd_%1_%2").arg(z.seite).arg(z.index);
        auto* extern_ = new QLabel(sprache::tr(QStringLiteral("extern")));
        extern_->setObjectName(schluessel + QStringLiteral("_extern"));
        extern_->setToolTip(sprache::tr(QStringLiteral("Aus einem anderen Programm")));
        extern_->setProperty("rolle", QStringLiteral("leise"));
        QFont klein = extern_->font();
        if (klein.pointSizeF() > 0)
            klein.setPointSizeF(klein.pointSizeF() * 0.8);
        extern_->setFont(klein);
        auto* zeile = new ListenZeile(std::move(aufbau),
                                       {extern_, _menue(z.seite, f, true, schluessel + QStringLiteral("_menue"))});
        zeile->setObjectName(schluessel);
        // A foreign row hands out only its page, while an own row passes its annotation as well.
        zeile->beiTipp = [this, s = z.seite] {
            if (auto f = _daten.zuSeite)
                f(s);
        };
        return zeile;
    }
    case Zeile::Typ::antwort: {
        const QString wer = z.antwort.autor.isEmpty() ? sprache::tr(QStringLiteral("Antwort: "))
                                                      : z.antwort.autor + QStringLiteral(": ");
        QString text = z.antwort.text;
        // Cut before escaping, so the limit counts characters as written and no entity such as
        // "&lt;" is torn apart.
        if (text.size() > antwortGrenze)
            text = text.left(antwortGrenze) + QChar(0x2026);
        // Escaping comes before the line breaks are replaced, or the inserted "<br>" would be
        // escaped too. Both texts go in with a single arg() call: with chained calls, a "%2" in an
        // author's name would be taken for the second place.
        auto* l = new QLabel(QStringLiteral("<span style=\"font-weight:600\">%1</span>%2")
                                 .arg(wer.toHtmlEscaped(), text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
        l->setTextFormat(Qt::RichText);
        l->setWordWrap(true);
        l->setContentsMargins(56, 0, 12, 6);
        QFont f = l->font();
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * 0.88);
        l->setFont(f);
        // The index is that of the comment answered, so several replies to one comment share this
        // name.
        l->setObjectName(QStringLiteral("antwort_%1_%2").arg(z.seite).arg(z.index));
        return l;
    }
    case Zeile::Typ::keinTreffer: {
        auto* l = nachlade_liste::hinweis(sprache::tr(QStringLiteral("Kein Kommentar passt zum Filter.")));
        l->setObjectName(QStringLiteral("kommentare_kein_treffer"));
        return l;
    }
    }
    return new QWidget;
}

QWidget* KommentarListe::_exportKnoepfe(bool messung) {
    auto* zeile = new QWidget;
    zeile->setObjectName(QStringLiteral("kommentare_export"));
    auto* fluss = new FlussLayout(zeile, 4, 4);
    fluss->setContentsMargins(8, 6, 8, 6);
    // art is the word the export callback receives; schluessel only names the button. They can
    // differ, as with "messwerte" and "messwerte_csv".
    struct Knopf {
        QString titel, schluessel, art;
    };
    QList<Knopf> knoepfe{
        // untranslated: format names
        {QStringLiteral("CSV"), QStringLiteral("kommentare_csv"), QStringLiteral("csv")},
        {QStringLiteral("PDF"), QStringLiteral("kommentare_pdf"), QStringLiteral("pdf")},
        {sprache::tr(QStringLiteral("Übersicht")), QStringLiteral("kommentare_zusammenfassung"), QStringLiteral("zusammenfassung")},
        {QStringLiteral("XFDF"), QStringLiteral("kommentare_xfdf"), QStringLiteral("xfdf")},
    };
    if (messung)
        knoepfe.append({sprache::tr(QStringLiteral("Messwerte")), QStringLiteral("messwerte_csv"), QStringLiteral("messwerte")});
    for (const Knopf& k : std::as_const(knoepfe)) {
        auto* b = new QToolButton(zeile);
        b->setObjectName(k.schluessel);
        b->setText(k.titel);
        b->setIcon(werkzeug_symbole::icon(QStringLiteral("herunterladen"), theme::aktuell().text));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        // The word is copied into the handler, since the button list ends with this function.
        connect(b, &QToolButton::clicked, this, [this, art = k.art] {
            if (auto f = _daten.kommentareExportieren)
                f(art);
        });
        fluss->addWidget(b);
    }
    return zeile;
}

QWidget* KommentarListe::_filterLeiste() {
    const FilterWerte& werte = _filterWerte;
    auto* leiste = new QWidget;
    leiste->setObjectName(QStringLiteral("kommentar_filter"));
    // With fewer than two values per criterion there is nothing to choose. A widget of no height
    // is returned all the same, because row 1 is reserved for this bar.
    if (werte.arten.size() < 2 && werte.autoren.size() < 2 && werte.status.size() < 2) {
        leiste->setFixedHeight(0);
        return leiste;
    }
    auto* fluss = new FlussLayout(leiste, 6, 4);
    fluss->setContentsMargins(10, 2, 10, 6);
    const Theme& t = theme::aktuell();

    // One chooser: the values with their shown texts, the current value and
    // how a choice (none = all) changes the filter.
    const auto auswahl = [&](const QString& id, const QString& alleText, QList<std::pair<QString, QString>> werteTexte,
                             std::optional<QString> gezeigt,
                             std::function<KommentarFilter(const std::optional<QString>&)> waehlen) {
        auto* chip = new QToolButton(leiste);
        chip->setObjectName(QStringLiteral("filter_") + id);
        chip->setToolTip(alleText);
        // Shows the chosen value, or the text for "all" when the criterion is not set.
        chip->setText(gezeigt.value_or(alleText));
        chip->setIcon(filterSymbol(t.text));
        chip->setIconSize(QSize(16, 16));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setPopupMode(QToolButton::InstantPopup);
        chip->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; padding: 3px 8px; "
                                           "background: %2; color: %3; } QToolButton::menu-indicator { image: none; width: 0; }")
                                .arg(t.umriss.name(), gezeigt ? t.tonal.name() : QStringLiteral("transparent"),
                                     (gezeigt ? t.aufTonal : t.text).name()));
        chip->setProperty("gesetzt", gezeigt.has_value());
        auto* menue = new QMenu(chip);
        // Filled when it opens: a long list of authors costs nothing until
        // the user asks for it.
        connect(menue, &QMenu::aboutToShow, this, [this, menue, id, alleText, werteTexte, waehlen]() mutable {
            // aboutToShow comes at each opening; without clearing, the entries would pile up.
            menue->clear();
            // Sorts by the shown text, the second of each pair, in place, which is why the lambda
            // is mutable. The comparison goes by character code, so capitals come first: "Zoll"
            // stands before "ohne Autor".
            std::stable_sort(werteTexte.begin(), werteTexte.end(), [](const auto& a, const auto& b) {
                return QString::compare(a.second, b.second, Qt::CaseSensitive) < 0;
            });
            QAction* alle = menue->addAction(alleText);
            alle->setObjectName(QStringLiteral("filter_%1_0").arg(id));
            connect(alle, &QAction::triggered, this, [this, waehlen] { filterSetzen(waehlen(std::nullopt)); });
            // Numbered after sorting and from 1 on, because 0 belongs to the entry for "all".
            for (int k = 0; k < werteTexte.size(); ++k) {
                QAction* a = menue->addAction(werteTexte[k].second);
                a->setObjectName(QStringLiteral("filter_%1_%2").arg(id).arg(k + 1));
                connect(a, &QAction::triggered, this,
                        [this, waehlen, wert = werteTexte[k].first] { filterSetzen(waehlen(wert)); });
            }
        });
        chip->setMenu(menue);
        fluss->addWidget(chip);
    };

    if (werte.arten.size() >= 2) {
        QList<std::pair<QString, QString>> w;
        for (const QString& a : std::as_const(werte.arten))
            w.append({a, a});
        auswahl(QStringLiteral("art"), sprache::tr(QStringLiteral("Alle Arten")), w, _filter.art(),
                [this](const std::optional<QString>& v) { return _filter.mit({.art = [v] { return v; }}); });
    }
    if (werte.autoren.size() >= 2) {
        QList<std::pair<QString, QString>> w;
        for (const QString& a : std::as_const(werte.autoren))
            w.append({a, autorText(a)});
        // Value and text differ for the empty author only: choosing "ohne Autor" sets the filter
        // to the empty string, whereas "Alle Autoren" sets it to none.
        auswahl(QStringLiteral("autor"), sprache::tr(QStringLiteral("Alle Autoren")), w,
                _filter.autor() ? std::optional(autorText(*_filter.autor())) : std::nullopt,
                [this](const std::optional<QString>& v) { return _filter.mit({.autor = [v] { return v; }}); });
    }
    if (werte.status.size() >= 2) {
        QList<std::pair<QString, QString>> w;
        for (KommentarStatus s : std::as_const(werte.status))
            w.append({s.name(), sprache::tr(s.bezeichnung())});
        auswahl(QStringLiteral("status"), sprache::tr(QStringLiteral("Jeder Status")), w,
                _filter.status() ? std::optional(sprache::tr(_filter.status()->bezeichnung())) : std::nullopt,
                [this](const std::optional<QString>& v) {
                    // The chooser deals in strings, so the name is turned back into a status here.
                    // Without a choice, status stays empty, and returning that clears the
                    // criterion.
                    std::optional<KommentarStatus> status;
                    for (KommentarStatus s : KommentarStatus::alle())
                        if (v && s.name() == *v)
                            status = s;
                    return _filter.mit({.status = [status] { return status; }});
                });
    }
    return leiste;
}

QToolButton* KommentarListe::_menue(int seite, KommentarObjekt objekt, bool fremd, const QString& schluessel) {
    // Painted for the first menu and shared by the later ones, until a theme change resets it.
    if (_punkte.isNull())
        _punkte = nachlade_liste::punkteSymbol(theme::aktuell().textLeise, 18);
    auto* k = nachlade_liste::menueKnopf(schluessel, sprache::tr(QStringLiteral("Kommentar bearbeiten")), _punkte);
    QMenu* menue = k->menu();
    // Entries are made when the menu opens, so a long list does not carry a full set for each row.
    // The captured page and comment are what the callback gets later.
    connect(menue, &QMenu::aboutToShow, this, [this, menue, seite, objekt, fremd] {
        menue->clear();
        // The id serves twice, as part of the action's name and as the command given to the
        // callback. The outer lambda works by reference during this call; the connected one keeps
        // copies.
        const auto eintrag = [&](const QString& titel, const QString& id) {
            QAction* a = menue->addAction(titel);
            a->setObjectName(QStringLiteral("kommentar_aktion_") + id);
            connect(a, &QAction::triggered, this, [this, seite, objekt, id] {
                if (auto f = _daten.kommentarAktion)
                    f(seite, objekt, id);
            });
        };
        eintrag(sprache::tr(QStringLiteral("Antworten …")), QStringLiteral("antworten"));
        for (KommentarStatus s : KommentarStatus::alle())
            eintrag(statusTeil(s), QStringLiteral("status:") + s.pdfName());
        // Changing the text and deleting are offered here for foreign annotations only; own ones
        // get the reply and status entries.
        if (fremd) {
            menue->addSeparator();
            eintrag(sprache::tr(QStringLiteral("Text ändern …")), QStringLiteral("text"));
            eintrag(sprache::tr(QStringLiteral("Löschen")), QStringLiteral("loeschen"));
        }
    });
    return k;
}

void KommentarListe::changeEvent(QEvent* ereignis) {
    QWidget::changeEvent(ereignis);
    if (theme::neuAufbauen(ereignis)) {
        // Both caches hold icons in the old theme's colours and must be emptied before the
        // rebuild, which would otherwise use them again.
        _symbole.clear();
        _punkte = {};
        _aufbauen();
    }
}

void KommentarListe::hideEvent(QHideEvent* ereignis) {
    QWidget::hideEvent(ereignis);
    // Leaving the tab ends the filter; a minimised window keeps it. The
    // rows follow when the tab shows again: a hide may come while the
    // window is being torn down.
    if (!ereignis->spontaneous() && _filter.aktiv()) {
        _filter = {};
        // Marks that the rows still follow the dropped filter. If different pages arrive while the
        // tab is hidden, _aufbauen() renews the rows and clears the mark, and showing the tab has
        // nothing left to do.
        _veraltet = true;
        emit filterGeaendert(_filter);
    }
}

void KommentarListe::showEvent(QShowEvent* ereignis) {
    QWidget::showEvent(ereignis);
    if (_veraltet)
        _aufbauen();
}

}  // namespace velmor

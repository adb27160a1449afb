#include "data/struktur/umriss.h"

#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_querverweise.h"
#include "data/struktur/inhalt.h"

#include <QHash>
#include <QPointF>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::umriss {

namespace {

// Levels of a page tree or a name tree followed at most.
constexpr int maxBaumTiefe = 64;
// Entries of the named destinations taken at most.
constexpr qsizetype maxNamen = 100'000;
// Values of one action resolved at most, and their depth; and values and
// string bytes of all actions of one outline, so that many items sharing
// one large action cannot make the read quadratic.
constexpr int maxAktionWerte = 4'096;
constexpr int maxAktionTiefe = 16;
constexpr qint64 maxAktionWerteGesamt = 1'000'000;
constexpr qint64 maxAktionBytesGesamt = 16 * 1024 * 1024;

// Whether a node given by reference was met before; marks it as met. A
// node written directly cannot be met twice.
bool schonBesucht(const PdfWert& knoten, QSet<qint64>& besucht) {
    const std::optional<PdfVerweis> v = knoten.verweis();
    if (!v)
        return false;
    if (besucht.contains(v->nummer))
        return true;
    besucht.insert(v->nummer);
    return false;
}

template <typename Quelle>
class Leser {
public:
    // `wieGelesen`, when given, collects each item's target as written.
    explicit Leser(const Quelle& quelle, QList<std::optional<ZielWieGelesen>>* wieGelesen = nullptr)
        : _q(quelle), _wieGelesen(wieGelesen) {}

    std::optional<QList<LesezeichenEintrag>> lesen(int seitenzahl) {
        const std::optional<PdfVerweis> wurzel = _q.wurzel();
        _katalog = wurzel ? _q.dict(PdfWert(*wurzel)) : nullptr;
        if (!_katalog || !_seitenLesen(seitenzahl) || _unten.size() != seitenzahl)
            return std::nullopt;
        QList<LesezeichenEintrag> eintraege;
        const PdfWert* umriss = _katalog->wert("/Outlines");
        const std::shared_ptr<const PdfDict> wurzelKnoten = umriss ? _q.dict(*umriss) : nullptr;
        if (!wurzelKnoten)
            return eintraege;
        // Depth first without recursion: the next node at each depth. A
        // node met a second time (a loop in the file) ends its branch.
        QSet<qint64> gesehen;
        int knoten = 0;
        std::vector<const PdfWert*> weg{wurzelKnoten->wert("/First")};
        std::vector<std::shared_ptr<const PdfDict>> halter{wurzelKnoten};
        while (!weg.empty()) {
            const PdfWert* wert = weg.back();
            const std::shared_ptr<const PdfDict> d =
                wert && knoten < inhalt::maxKnoten && !schonBesucht(*wert, gesehen) ? _q.dict(*wert) : nullptr;
            if (!d) {
                weg.pop_back();
                halter.pop_back();
                continue;
            }
            ++knoten;
            const int tiefe = static_cast<int>(weg.size()) - 1;
            if (std::optional<LesezeichenEintrag> e = _eintrag(*d, tiefe)) {
                eintraege.append(std::move(*e));
                if (_wieGelesen)
                    _wieGelesen->append(_zielWieGelesen);
            }
            // `d` stays alive in `halter` while its /Next and /First are on the way.
            weg.back() = d->wert("/Next");
            halter.back() = d;
            if (tiefe + 1 < inhalt::maxTiefe) {
                weg.push_back(d->wert("/First"));
                halter.push_back(d);
            }
        }
        return eintraege;
    }

private:
    // ---- pages ----

    // Page objects in page order, each with the lower edge of its own crop
    // box (else media box), as the outline writer adds it. The walk visits
    // each node once and stops far beyond what `seitenzahl` pages need.
    bool _seitenLesen(int seitenzahl) {
        const PdfWert* seiten = _katalog->wert("/Pages");
        if (!seiten)
            return false;
        qint64 besuche = 4 * qint64(seitenzahl) + 1024;
        QSet<qint64> besucht;
        std::vector<std::pair<PdfWert, int>> stapel{{*seiten, 0}};
        while (!stapel.empty()) {
            auto [knoten, tiefe] = std::move(stapel.back());
            stapel.pop_back();
            if (--besuche < 0 || _unten.size() > seitenzahl)
                return false;
            if (schonBesucht(knoten, besucht))
                continue;
            const std::shared_ptr<const PdfDict> d = _q.dict(knoten);
            if (!d)
                return false;  // a slot the engine may count otherwise
            const PdfWert* kinder = d->wert("/Kids");
            const std::shared_ptr<const PdfListe> liste = kinder ? _q.array(*kinder) : nullptr;
            const PdfWert* typ = d->wert("/Type");
            if (!liste || (typ && typ->istName("/Page"))) {
                if (const std::optional<PdfVerweis> v = knoten.verweis())
                    _seitenIndex.insert(v->nummer, static_cast<int>(_unten.size()));
                const QPointF ecke = _untereLinkeEcke(*d);
                _unten.append(ecke.y());
                _links.append(ecke.x());
                continue;
            }
            if (tiefe >= maxBaumTiefe)
                return false;
            for (auto it = liste->crbegin(); it != liste->crend(); ++it)
                stapel.emplace_back(*it, tiefe + 1);
        }
        return true;
    }

    QPointF _untereLinkeEcke(const PdfDict& seite) const {
        for (const char* schluessel : {"/CropBox", "/MediaBox"}) {
            const PdfWert* w = seite.wert(schluessel);
            const std::shared_ptr<const PdfListe> kasten = w ? _q.array(*w) : nullptr;
            if (!kasten)
                continue;
            if (kasten->size() != 4)
                return {};
            const auto zahl = [&](int i) { return _q.zahl((*kasten)[i]).value_or(0); };
            return {std::min(zahl(0), zahl(2)), std::min(zahl(1), zahl(3))};
        }
        return {};
    }

    // ---- items ----

    std::optional<LesezeichenEintrag> _eintrag(const PdfDict& d, int tiefe) {
        const PdfWert* t = d.wert("/Title");
        // An item without a title is kept: it still leads somewhere, and
        // its children hang from it.
        const QString titel = t ? _titel(*t) : QString();
        LesezeichenEintrag e{tiefe, std::nullopt, 0, titel};
        if (const PdfWert* anzahl = d.wert("/Count"))
            e.geschlossen = _q.zahl(*anzahl).value_or(0) < 0 && d.enthaelt("/First");
        e.aussehen = _aussehen(d);
        // As the engine: the destination, else the one of a go-to action.
        const PdfWert* ziel = d.wert("/Dest");
        const PdfWert* aktion = d.wert("/A");
        const std::shared_ptr<const PdfDict> aktionsDict = aktion ? _q.dict(*aktion) : nullptr;
        const PdfWert* art = aktionsDict ? aktionsDict->wert("/S") : nullptr;
        const PdfWert* gehZu = art && _q.aufloesen(*art).value_or(PdfWert()).istName("/GoTo")
                                   ? aktionsDict->wert("/D")
                                   : nullptr;
        _zielWieGelesen.reset();
        for (const PdfWert* z : {ziel, gehZu}) {
            if (!z)
                continue;
            if (const std::optional<Ziel> s = _seiteVon(*z)) {
                e.seite = s->index + 1;
                e.oben = s->oben;
                e.sicht = s->sicht;
                if (_wieGelesen)
                    _zielWieGelesen = _alsGeschrieben(*z, z == ziel ? nullptr : aktion);
                return e;
            }
        }
        QByteArray eintraege;
        for (const auto& [schluessel, wert] : {std::pair{"/Dest", ziel}, std::pair{"/A", aktion}}) {
            if (!wert)
                continue;
            const std::optional<QByteArray> text = _alsText(*wert);
            if (!text || eintraege.size() + text->size() > maxAktionText)
                continue;
            eintraege += (eintraege.isEmpty() ? "" : " ") + QByteArray(schluessel) + ' ' + *text;
        }
        e.aktion = eintraege;
        return e;
    }

    // Colour and style as stored: a colour of three numbers from 0 to 1, a
    // style that is a whole number; anything else as if absent.
    LesezeichenAussehen _aussehen(const PdfDict& d) const {
        LesezeichenAussehen a;
        if (const PdfWert* c = d.wert("/C"))
            if (const std::shared_ptr<const PdfListe> teile = _q.array(*c); teile && teile->size() == 3) {
                std::array<double, 3> farbe{};
                bool gut = true;
                for (int i = 0; i < 3; ++i) {
                    const std::optional<double> z = _q.zahl((*teile)[i]);
                    gut = gut && z && *z >= 0 && *z <= 1;
                    farbe[static_cast<size_t>(i)] = z.value_or(0);
                }
                if (gut)
                    a.farbe = farbe;
            }
        if (const PdfWert* f = d.wert("/F"))
            if (const std::optional<PdfWert> w = _q.aufloesen(*f))
                if (const std::optional<qint64> stil = w->ganzzahl(); stil && *stil >= 0 && *stil <= 0xFFFF)
                    a.stil = static_cast<int>(*stil);
        return a;
    }

    // A title given by reference is decoded once: items that share one
    // long title would otherwise decode it for each of them.
    QString _titel(const PdfWert& wert) {
        const std::optional<PdfVerweis> v = wert.verweis();
        if (v)
            if (const auto it = _titelNach.constFind(v->nummer); it != _titelNach.constEnd())
                return *it;
        const std::optional<PdfWert> w = _q.aufloesen(wert);
        const QString titel = w && w->zeichenkette() ? w->zeichenkette()->text() : QString();
        if (v)
            _titelNach.insert(v->nummer, titel);
        return titel;
    }

    struct Ziel {
        int index = 0;
        std::optional<double> oben;
        LesezeichenSicht sicht;
    };

    // The 0-based page, the top and the view with its numbers of a
    // destination (an array, a name or string of a named destination, or a
    // dictionary with /D).
    std::optional<Ziel> _seiteVon(const PdfWert& ziel) {
        std::optional<PdfWert> w = _q.aufloesen(ziel);
        if (w && (w->name() || w->zeichenkette()))
            w = _benannt(*w);
        if (w && w->dict()) {
            const PdfWert* d = w->dict()->wert("/D");
            w = d ? _q.aufloesen(*d) : std::nullopt;
        }
        const std::shared_ptr<const PdfListe> liste = w ? w->liste() : nullptr;
        if (!liste || liste->isEmpty())
            return std::nullopt;
        int index = -1;
        const PdfWert& seite = liste->first();
        if (const std::optional<PdfVerweis> v = seite.verweis())
            index = _seitenIndex.value(v->nummer, -1);
        else if (const std::optional<qint64> n = seite.ganzzahl(); n && *n >= 0 && *n < _unten.size())
            index = static_cast<int>(*n);
        if (index < 0)
            return std::nullopt;
        const auto zahlBei = [&](qsizetype i) {
            return i < liste->size() ? _q.zahl((*liste)[i]) : std::nullopt;
        };
        const PdfWert* ansicht = liste->size() > 1 ? &(*liste)[1] : nullptr;
        const auto endlich = [&](qsizetype i) {
            const std::optional<double> z = zahlBei(i);
            return z && std::isfinite(*z) ? z : std::nullopt;
        };
        const auto waagrecht = [&](qsizetype i) {
            const std::optional<double> x = endlich(i);
            return x ? std::optional<double>(*x - _links[index]) : std::nullopt;
        };
        const auto senkrecht = [&](qsizetype i) {
            const std::optional<double> y = endlich(i);
            return y ? std::optional<double>(*y - _unten[index]) : std::nullopt;
        };
        const auto ist = [&](std::initializer_list<const char*> namen) {
            return ansicht && std::any_of(namen.begin(), namen.end(), [&](const char* n) { return ansicht->istName(n); });
        };
        std::optional<double> oben;
        LesezeichenSicht sicht;
        if (ist({"/XYZ"})) {
            oben = senkrecht(3);
            sicht.links = waagrecht(2);
            // A zoom of 0 keeps the viewer's zoom; it is written back as 0.
            if (const std::optional<double> zoom = endlich(4); zoom && *zoom >= 0)
                sicht.zoom = zoom;
        }
        else if (ist({"/FitH", "/FitBH"}))
            oben = senkrecht(2);
        else if (ist({"/FitV", "/FitBV"}))
            sicht.links = waagrecht(2);
        else if (ist({"/FitR"})) {
            const std::optional<double> x1 = waagrecht(2), y1 = senkrecht(3), x2 = waagrecht(4), y2 = senkrecht(5);
            if (!x1 || !y1 || !x2 || !y2)
                return Ziel{index, std::nullopt, {}};
            oben = std::max(*y1, *y2);
            sicht.links = std::min(*x1, *x2);
            sicht.rechts = std::max(*x1, *x2);
            sicht.unten = std::min(*y1, *y2);
        }
        else if (!ist({"/Fit", "/FitB"}))
            // A view of no known kind shows the whole page.
            return Ziel{index, std::nullopt, {}};
        sicht.art = ansicht->name()->name;
        return Ziel{index, oben, sicht};
    }

    // A named destination: the name tree /Names /Dests, then the catalog's
    // /Dests dictionary, as the engine looks them up.
    std::optional<PdfWert> _benannt(const PdfWert& name) {
        if (!_namenGelesen)
            _namenLesen();
        const QByteArray schluessel = name.name() ? name.name()->name.mid(1) : name.zeichenkette()->bytes;
        if (const auto it = _namen.constFind(schluessel); it != _namen.constEnd())
            return _q.aufloesen(*it);
        const PdfWert* dests = _katalog->wert("/Dests");
        const std::shared_ptr<const PdfDict> d = dests ? _q.dict(*dests) : nullptr;
        const PdfWert* w = d ? d->wert("/" + schluessel) : nullptr;
        return w ? _q.aufloesen(*w) : std::nullopt;
    }

    // The whole name tree once, each node once, bounded: a lookup per item
    // would cost the tree's size for every item.
    void _namenLesen() {
        _namenGelesen = true;
        const PdfWert* namen = _katalog->wert("/Names");
        const std::shared_ptr<const PdfDict> n = namen ? _q.dict(*namen) : nullptr;
        const PdfWert* dests = n ? n->wert("/Dests") : nullptr;
        if (!dests)
            return;
        QSet<qint64> besucht;
        std::vector<std::pair<PdfWert, int>> stapel{{*dests, 0}};
        qint64 besuche = maxNamen;
        while (!stapel.empty() && --besuche >= 0 && _namen.size() < maxNamen) {
            auto [knoten, tiefe] = std::move(stapel.back());
            stapel.pop_back();
            if (schonBesucht(knoten, besucht))
                continue;
            const std::shared_ptr<const PdfDict> d = _q.dict(knoten);
            if (!d)
                continue;
            if (const PdfWert* paare = d->wert("/Names"))
                if (const std::shared_ptr<const PdfListe> l = _q.array(*paare))
                    for (qsizetype i = 0; i + 1 < l->size(); i += 2) {
                        const std::optional<PdfWert> k = _q.aufloesen((*l)[i]);
                        if (k && k->zeichenkette() && !_namen.contains(k->zeichenkette()->bytes))
                            _namen.insert(k->zeichenkette()->bytes, (*l)[i + 1]);
                    }
            if (const PdfWert* kinder = d->wert("/Kids"); kinder && tiefe < maxBaumTiefe)
                if (const std::shared_ptr<const PdfListe> l = _q.array(*kinder))
                    for (auto it = l->crbegin(); it != l->crend(); ++it)
                        stapel.emplace_back(*it, tiefe + 1);
        }
    }

    // ---- target entries written back ----

    // A page target as the item writes it: a name (in /Dest, or in the go-to
    // action `aktion`, which is then written whole), or an explicit array
    // whose entries after the page are kept. None for a target that cannot
    // be carried so.
    std::optional<ZielWieGelesen> _alsGeschrieben(const PdfWert& ziel, const PdfWert* aktion) {
        const std::optional<PdfWert> w = _q.aufloesen(ziel);
        if (!w)
            return std::nullopt;
        if (w->name() || w->zeichenkette()) {
            const std::optional<QByteArray> text = aktion ? _alsText(*aktion) : _alsText(*w);
            if (!text)
                return std::nullopt;
            return ZielWieGelesen{QByteArray(aktion ? "/A " : "/Dest ") + *text, false, {}, true};
        }
        const std::shared_ptr<const PdfListe> liste = w->liste();
        if (!liste || liste->size() < 2 || liste->size() > 6)
            return std::nullopt;
        QByteArray ansicht;
        for (qsizetype i = 1; i < liste->size(); ++i) {
            const std::optional<PdfWert> teil = _q.aufloesen((*liste)[i]);
            if (!teil || !(teil->name() || teil->zahl() || teil->art() == PdfWert::Art::null))
                return std::nullopt;
            ansicht += ' ' + pdf_objekte::pdfWertText(*teil);
        }
        if (aktion)
            return ZielWieGelesen{"/A << /S /GoTo /D [", true, ansicht + "] >>", false};
        return ZielWieGelesen{"/Dest [", true, ansicht + ']', false};
    }

    // The value as PDF text without references (_direkt); one given by
    // reference is made once, however many items share it.
    std::optional<QByteArray> _alsText(const PdfWert& wert) {
        const std::optional<PdfVerweis> v = wert.verweis();
        if (v)
            if (const auto it = _textNach.constFind(v->nummer); it != _textNach.constEnd())
                return *it;
        int rest = maxAktionWerte;
        qint64 bytes = maxAktionText;
        QSet<qint64> pfad;
        const std::optional<PdfWert> direkt = _direkt(wert, 0, rest, bytes, pfad);
        const std::optional<QByteArray> text =
            direkt ? std::optional<QByteArray>(pdf_objekte::pdfWertText(*direkt)) : std::nullopt;
        if (v)
            _textNach.insert(v->nummer, text);
        return text;
    }

    // The value with every reference replaced by what it names, so that it
    // can stand in another file. None for what cannot be carried that way:
    // a stream (its data stays behind), a page or another node of a tree
    // (a copy would be a second page), a missing object, a loop, or more
    // than the bounds allow.
    std::optional<PdfWert> _direkt(const PdfWert& wert, int tiefe, int& rest, qint64& bytes, QSet<qint64>& pfad) {
        if (tiefe > maxAktionTiefe || --rest < 0 || --_restWerte < 0)
            return std::nullopt;
        const qsizetype laenge = wert.zeichenkette() ? wert.zeichenkette()->bytes.size()
                                 : wert.name()        ? wert.name()->name.size()
                                                      : 0;
        bytes -= laenge;
        _restBytes -= laenge;
        if (bytes < 0 || _restBytes < 0)
            return std::nullopt;
        if (const std::optional<PdfVerweis> v = wert.verweis()) {
            if (pfad.contains(v->nummer))
                return std::nullopt;
            const std::optional<PdfWert> ziel = _q.objekt(v->nummer);
            if (!ziel)
                return std::nullopt;
            pfad.insert(v->nummer);
            std::optional<PdfWert> ergebnis = _direkt(*ziel, tiefe + 1, rest, bytes, pfad);
            pfad.remove(v->nummer);
            return ergebnis;
        }
        if (const std::shared_ptr<const PdfListe> liste = wert.liste()) {
            PdfListe neu;
            neu.reserve(liste->size());
            for (const PdfWert& w : *liste) {
                std::optional<PdfWert> d = _direkt(w, tiefe + 1, rest, bytes, pfad);
                if (!d)
                    return std::nullopt;
                neu.append(std::move(*d));
            }
            return PdfWert(std::move(neu));
        }
        if (const std::shared_ptr<const PdfDict> dict = wert.dict()) {
            for (const char* fremd : {"/Length", "/Filter", "/Parent", "/Kids", "/First"})
                if (dict->enthaelt(fremd))
                    return std::nullopt;
            if (const PdfWert* typ = dict->wert("/Type"); typ && (typ->istName("/Page") || typ->istName("/Pages")))
                return std::nullopt;
            PdfDict neu;
            for (const auto& [schluessel, w] : *dict) {
                std::optional<PdfWert> d = _direkt(w, tiefe + 1, rest, bytes, pfad);
                if (!d)
                    return std::nullopt;
                neu.setzen(schluessel, std::move(*d));
            }
            return PdfWert(std::move(neu));
        }
        return wert;
    }

    const Quelle& _q;
    std::shared_ptr<const PdfDict> _katalog;
    QHash<qint64, int> _seitenIndex;
    QList<double> _unten;
    QList<double> _links;
    qint64 _restWerte = maxAktionWerteGesamt;
    qint64 _restBytes = maxAktionBytesGesamt;
    QHash<qint64, QString> _titelNach;
    QHash<qint64, std::optional<QByteArray>> _textNach;
    bool _namenGelesen = false;
    QHash<QByteArray, PdfWert> _namen;
    QList<std::optional<ZielWieGelesen>>* _wieGelesen = nullptr;
    std::optional<ZielWieGelesen> _zielWieGelesen;
};

}  // namespace

namespace {

std::optional<QList<LesezeichenEintrag>> lesenMit(const QByteArray& pdf, int seitenzahl,
                                                  QList<std::optional<ZielWieGelesen>>* wieGelesen) {
    try {
        if (const std::optional<PdfQuerverweise> verweise = PdfQuerverweise::lesen(pdf)) {
            Leser<PdfQuerverweise> leser(*verweise, wieGelesen);
            std::optional<QList<LesezeichenEintrag>> eintraege = leser.lesen(seitenzahl);
            // What the tables led to is trusted only when every object they
            // named was where they said.
            if (eintraege && !verweise->fehlerhaft())
                return eintraege;
            if (wieGelesen)
                wieGelesen->clear();
        }
        const PdfObjekte objekte = PdfObjekte::text(pdf);
        Leser<PdfObjekte> leser(objekte, wieGelesen);
        return leser.lesen(seitenzahl);
    } catch (...) {
        // Left to the engine's walk.
        return std::nullopt;
    }
}

}  // namespace

std::optional<QList<LesezeichenEintrag>> lesen(const QByteArray& pdf, int seitenzahl) {
    return lesenMit(pdf, seitenzahl, nullptr);
}

std::optional<QList<QPair<LesezeichenEintrag, std::optional<ZielWieGelesen>>>> zieleLesen(const QByteArray& pdf,
                                                                                        int seitenzahl) {
    QList<std::optional<ZielWieGelesen>> wieGelesen;
    const std::optional<QList<LesezeichenEintrag>> eintraege = lesenMit(pdf, seitenzahl, &wieGelesen);
    if (!eintraege || eintraege->size() != wieGelesen.size())
        return std::nullopt;
    QList<QPair<LesezeichenEintrag, std::optional<ZielWieGelesen>>> ergebnis;
    ergebnis.reserve(eintraege->size());
    for (qsizetype i = 0; i < eintraege->size(); ++i)
        ergebnis.append({(*eintraege)[i], wieGelesen[i]});
    return ergebnis;
}

}  // namespace velmor::umriss

// Objects of a file the engine wrote anew, given back what their sources
// have.
#include "data/dokument/speichern/wie_gelesen.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"
#include "kern/fehler.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace velmor::wie_gelesen {

namespace {

using namespace pdf_objekte::zeichen;

// One value of an object's text, with where it stands there.
struct Knoten {
    enum class Art : quint8 { dict, liste, zahl, verweis, zeichenkette, sonst };
    Art art = Art::sonst;
    qsizetype start = 0;
    qsizetype ende = 0;
    qint64 nummer = 0;
    // A dictionary's entries: key (with its slash) → value.
    std::vector<std::pair<QByteArrayView, Knoten>> eintraege;
    std::vector<Knoten> elemente;

    const Knoten* wert(QByteArrayView schluessel) const {
        for (const auto& [k, v] : eintraege)
            if (k == schluessel)
                return &v;
        return nullptr;
    }
};

FormatFehler unlesbar() { return FormatFehler(QStringLiteral("Objekt nicht lesbar")); }

// A dictionary's entries by key, for walking the entries of another: a
// dictionary of many entries is looked up through a table, so that a walk
// costs as much as the entries, not their square. The first of a key
// counts, as in Knoten::wert.
class Eintraege {
public:
    explicit Eintraege(const Knoten& dict) : _dict(dict) {
        if (dict.eintraege.size() <= 16)
            return;
        _tabelle.reserve(qsizetype(dict.eintraege.size()));
        for (const auto& [schluessel, wert] : dict.eintraege)
            if (!_tabelle.contains(schluessel))
                _tabelle.insert(schluessel, &wert);
    }
    const Knoten* wert(QByteArrayView schluessel) const {
        return _tabelle.isEmpty() ? _dict.wert(schluessel) : _tabelle.value(schluessel);
    }

private:
    const Knoten& _dict;
    QHash<QByteArrayView, const Knoten*> _tabelle;
};

// Reads one value of PDF syntax with the places of its parts.
class Leser {
public:
    explicit Leser(QByteArrayView text) : _t(text) {}

    Knoten wert(qsizetype& i, int tiefe) {
        if (tiefe > maxTiefe)
            throw unlesbar();
        i = leer(i);
        if (i >= _t.size())
            throw unlesbar();
        Knoten k;
        k.start = i;
        const char c = _t[i];
        if (c == '<' && i + 1 < _t.size() && _t[i + 1] == '<') {
            k.art = Knoten::Art::dict;
            i += 2;
            for (;;) {
                i = leer(i);
                if (i + 1 < _t.size() && _t[i] == '>' && _t[i + 1] == '>') {
                    i += 2;
                    break;
                }
                if (i >= _t.size() || _t[i] != '/')
                    throw unlesbar();
                const qsizetype s = i;
                i = wortEnde(i + 1);
                const QByteArrayView schluessel = _t.sliced(s, i - s);
                k.eintraege.emplace_back(schluessel, wert(i, tiefe + 1));
            }
        } else if (c == '[') {
            k.art = Knoten::Art::liste;
            ++i;
            for (;;) {
                i = leer(i);
                if (i >= _t.size())
                    throw unlesbar();
                if (_t[i] == ']') {
                    ++i;
                    break;
                }
                k.elemente.push_back(wert(i, tiefe + 1));
            }
        } else if (c == '(' || c == '<') {
            k.art = Knoten::Art::zeichenkette;
            i = pdf_nachtrag::stringTokenEnde(_t, i);
        } else if (c == '/') {
            i = wortEnde(i + 1);
        } else if (istZiffer(c) || c == '+' || c == '-' || c == '.') {
            if (const std::optional<VerweisTreffer> v = verweisAb(_t, i, _t.size()); v && wortEnde(v->ende) == v->ende) {
                k.art = Knoten::Art::verweis;
                k.nummer = v->nummer;
                i = v->ende;
            } else {
                k.art = Knoten::Art::zahl;
                i = wortEnde(i);
            }
        } else if (istPdfTrenner(c)) {
            throw unlesbar();
        } else {
            i = wortEnde(i);
        }
        k.ende = i;
        return k;
    }

private:
    qsizetype leer(qsizetype i) const { return leerUndKommentareEnde(_t, i); }
    qsizetype wortEnde(qsizetype i) const {
        while (i < _t.size() && !istPdfLeer(_t[i]) && !istPdfTrenner(_t[i]))
            ++i;
        return i;
    }

    QByteArrayView _t;
};

// One object read: its value, with places counted in `text`; for an object
// of the output, `text` is the whole file, the value starts after its
// header and what follows it (a stream's data, "endobj") ends at `ende`.
struct Gelesen {
    QByteArray besitz;
    QByteArrayView text;
    Knoten wert;
    qsizetype wertEnde = 0;
    qsizetype ende = 0;

    QByteArrayView wort(const Knoten& k) const { return text.sliced(k.start, k.ende - k.start); }
};

std::optional<double> zahlLesen(QByteArrayView wort) {
    if (wort.startsWith('+'))
        wort = wort.sliced(1);
    double x = 0;
    const auto [ende, fehler] = std::from_chars(wort.data(), wort.data() + wort.size(), x);
    if (fehler != std::errc() || ende != wort.data() + wort.size() || !std::isfinite(x))
        return std::nullopt;
    return x;
}

// The engine's number for the source's: the same value at single
// precision, written otherwise.
bool gerundet(QByteArrayView aus, QByteArrayView quelle) {
    if (aus == quelle || quelle.size() > 32)
        return false;
    const std::optional<double> a = zahlLesen(aus), q = zahlLesen(quelle);
    return a && q && float(*a) == float(*q);
}

bool istSeitenbaum(const Gelesen& g) {
    const Knoten* typ = g.wert.wert("/Type");
    if (!typ)
        return false;
    const QByteArrayView name = g.wort(*typ);
    return name == "/Page" || name == "/Pages";
}

// Entries a page takes from its ancestors when it has none of its own.
bool geerbt(QByteArrayView schluessel) {
    return schluessel == "/Resources" || schluessel == "/MediaBox" || schluessel == "/CropBox" ||
           schluessel == "/Rotate";
}

// Replacements of parts of an object's text: start → (end, new text).
using Aenderungen = QMap<qsizetype, std::pair<qsizetype, QByteArray>>;

struct Quelle {
    std::optional<PdfObjekte> objekte;
    QList<qint64> seiten;
    QHash<qint64, std::shared_ptr<const Gelesen>> cache;
};

// Where an object of the output comes from: the source and its object.
using Ursprung = std::pair<int, qint64>;

class Abgleich {
public:
    // `bereiche`: each object of the output from its header to where the
    // next begins.
    Abgleich(QByteArrayView aus, const QHash<qint64, std::pair<qsizetype, qsizetype>>& bereiche,
             QMap<int, Quelle>& quellen)
        : _aus(aus), _bereiche(bereiche), _quellen(quellen) {}

    // Matches an output page with its source page.
    void seite(qint64 ausSeite, int quelle, qint64 quellSeite) {
        const Gelesen* o = ausObjekt(ausSeite);
        const Gelesen* q = quellObjekt(quelle, quellSeite);
        if (!o || !q || _herkunft.contains(ausSeite))
            return;
        _herkunft.insert(ausSeite, {quelle, quellSeite});
        const Eintraege quellSeitenEintraege(q->wert);
        for (const auto& [schluessel, wert] : o->wert.eintraege) {
            if (schluessel == "/Parent")
                continue;
            if (schluessel == "/Annots") {
                if (const Knoten* k = quellSeitenEintraege.wert(schluessel))
                    anmerkungenPaaren(ausSeite, *o, wert, *q, *k, quelle);
                continue;
            }
            const Gelesen* g = q;
            const Knoten* k = quellSeitenEintraege.wert(schluessel);
            // Inherited in the source, the page's own in the output.
            for (int tiefe = 0; !k && geerbt(schluessel) && tiefe < maxTiefe; ++tiefe) {
                const Knoten* eltern = g->wert.wert("/Parent");
                g = eltern && eltern->art == Knoten::Art::verweis ? quellObjekt(quelle, eltern->nummer) : nullptr;
                if (!g)
                    break;
                k = g->wert.wert(schluessel);
            }
            if (k)
                vergleichen(ausSeite, *o, wert, *g, *k, quelle, schluessel == "/Resources", 1);
        }
    }

    // The annotations of a written page with those of its source page, each
    // with the first of the same kind and rectangle not yet taken: a page
    // may have lost annotations under a redaction or gained the system's
    // own. What the engine made up for an annotation while it held the
    // page (an appearance the file does not have, its private key) goes;
    // the rest is compared as any value.
    void anmerkungenPaaren(qint64 ausSeite, const Gelesen& og, const Knoten& o, const Gelesen& qg, const Knoten& q,
                           int quelle) {
        const auto liste = [](const Knoten& k, const Gelesen& g, const auto& lesen) -> std::pair<const Gelesen*, const Knoten*> {
            if (k.art == Knoten::Art::liste)
                return {&g, &k};
            if (k.art != Knoten::Art::verweis)
                return {nullptr, nullptr};
            const Gelesen* z = lesen(k.nummer);
            if (!z || z->wert.art != Knoten::Art::liste)
                return {nullptr, nullptr};
            return {z, &z->wert};
        };
        const auto [ol, oListe] = liste(o, og, [&](qint64 n) { return ausObjekt(n); });
        const auto [ql, qListe] = liste(q, qg, [&](qint64 n) { return quellObjekt(quelle, n); });
        if (!oListe || !qListe)
            return;
        // An element's dictionary: where it is written, and in which object.
        struct Element {
            const Gelesen* g = nullptr;
            const Knoten* k = nullptr;
            qint64 nummer = 0;
        };
        const auto element = [](const Knoten& e, const Gelesen& g, qint64 nummer, const auto& lesen) -> Element {
            if (e.art == Knoten::Art::dict)
                return {&g, &e, nummer};
            if (e.art != Knoten::Art::verweis)
                return {};
            const Gelesen* z = lesen(e.nummer);
            return z && z->wert.art == Knoten::Art::dict ? Element{z, &z->wert, e.nummer} : Element{};
        };
        // Kind and rectangle as the key: the engine writes the rectangle's
        // numbers at single precision.
        const auto schluessel = [](const Element& e) {
            QByteArray s;
            if (const Knoten* art = e.k->wert("/Subtype"))
                s += e.g->wort(*art);
            if (const Knoten* r = e.k->wert("/Rect"); r && r->art == Knoten::Art::liste)
                for (const Knoten& z : r->elemente) {
                    const std::optional<double> x = zahlLesen(e.g->wort(z));
                    s += ' ' + (x ? QByteArray::number(double(float(*x)), 'g', 9) : QByteArray("?"));
                }
            return s;
        };
        const qint64 ausNummer = ol == &og ? ausSeite : o.nummer;
        QMultiHash<QByteArray, Element> frei;
        for (const Knoten& e : qListe->elemente)
            if (const Element x = element(e, *ql, 0, [&](qint64 n) { return quellObjekt(quelle, n); }); x.k)
                frei.insert(schluessel(x), x);
        for (const Knoten& e : oListe->elemente) {
            const Element x = element(e, *ol, ausNummer, [&](qint64 n) { return ausObjekt(n); });
            if (!x.k)
                continue;
            const auto it = frei.find(schluessel(x));
            if (it == frei.end())
                continue;
            const Element quellElement = *it;
            frei.erase(it);
            if (_herkunft.contains(x.nummer) && e.art == Knoten::Art::verweis)
                continue;
            erfundenesEntfernen(x.nummer, *x.g, *x.k, *quellElement.g, *quellElement.k, quelle);
            if (e.art == Knoten::Art::verweis && quellElement.nummer != 0)
                _offen.push_back({x.nummer, quelle, quellElement.nummer, false});
            else
                vergleichen(x.nummer, *x.g, *x.k, *quellElement.g, *quellElement.k, quelle, false, 1);
        }
    }

    // Follows the pairs the pages led to, each output object once.
    void abarbeiten() {
        while (!_offen.empty()) {
            const Offen p = _offen.front();
            _offen.pop_front();
            const auto schon = _herkunft.constFind(p.nummer);
            if (schon != _herkunft.constEnd()) {
                if (*schon != Ursprung{p.quelle, p.quellNummer})
                    _zweifach.insert(p.nummer);
                continue;
            }
            if (++_gesehen > maxObjekte)
                throw FormatFehler(QStringLiteral("Zu viele Objekte"));
            const Gelesen* o = ausObjekt(p.nummer);
            const Gelesen* q = quellObjekt(p.quelle, p.quellNummer);
            if (!o || !q || istSeitenbaum(*o) || istSeitenbaum(*q))
                continue;
            _herkunft.insert(p.nummer, {p.quelle, p.quellNummer});
            if (p.teilbar)
                _teilbar.insert(p.nummer);
            vergleichen(p.nummer, *o, o->wert, *q, q->wert, p.quelle, p.teilbar, 0);
        }
    }

    // Copies of one source object that read alike become the first of
    // them, from the leaves up: a font's copies are alike once their
    // descriptors and programs became one. Output object → the one it
    // becomes.
    QHash<qint64, qint64> zusammenlegen() const {
        QHash<Ursprung, QList<qint64>> kopien;
        QList<qint64> reihe(_teilbar.cbegin(), _teilbar.cend());
        std::sort(reihe.begin(), reihe.end());
        for (const qint64 n : std::as_const(reihe))
            if (!_zweifach.contains(n))
                kopien[_herkunft.value(n)].append(n);
        QHash<qint64, qint64> zu;
        // A copy merged into one that is merged later follows it there.
        const auto vertreter = [&zu](qint64 n) {
            for (auto it = zu.constFind(n); it != zu.constEnd(); it = zu.constFind(n))
                n = *it;
            return n;
        };
        for (int runde = 0; runde < maxTiefe; ++runde) {
            bool weiter = false;
            for (const QList<qint64>& gruppe : std::as_const(kopien)) {
                if (gruppe.size() < 2)
                    continue;
                QHash<QByteArray, qint64> erste;
                for (const qint64 n : gruppe) {
                    if (zu.contains(n))
                        continue;
                    const Gelesen& g = *_ausCache.value(n);
                    QByteArray schluessel;
                    kanonisch(n, g, g.wert, vertreter, schluessel);
                    schluessel += QCryptographicHash::hash(g.text.sliced(g.wertEnde, g.ende - g.wertEnde),
                                                           QCryptographicHash::Sha256);
                    const auto gleich = erste.constFind(schluessel);
                    if (gleich == erste.constEnd()) {
                        erste.insert(schluessel, n);
                    } else {
                        zu.insert(n, *gleich);
                        weiter = true;
                    }
                }
            }
            if (!weiter)
                break;
        }
        QHash<qint64, qint64> endgueltig;
        for (auto it = zu.cbegin(); it != zu.cend(); ++it)
            endgueltig.insert(it.key(), vertreter(it.key()));
        return endgueltig;
    }

    // The output object, read once; null when it cannot be read.
    const Gelesen* ausObjekt(qint64 nummer) {
        auto it = _ausCache.find(nummer);
        if (it == _ausCache.end()) {
            std::shared_ptr<const Gelesen> g;
            if (const auto b = _bereiche.constFind(nummer); b != _bereiche.constEnd()) {
                const qsizetype obj = _aus.sliced(0, b->second).indexOf("obj", b->first);
                if (obj >= 0) {
                    auto neu = std::make_shared<Gelesen>();
                    neu->text = _aus;
                    neu->ende = b->second;
                    qsizetype i = obj + 3;
                    try {
                        neu->wert = Leser(_aus.first(b->second)).wert(i, 0);
                        neu->wertEnde = i;
                        g = std::move(neu);
                    } catch (const Fehler&) {
                    }
                }
            }
            it = _ausCache.insert(nummer, std::move(g));
        }
        return it->get();
    }

    // Per output object, the numbers to write with the source's digits.
    const QHash<qint64, Aenderungen>& flicken() const { return _flicken; }

private:
    const Gelesen* quellObjekt(int quelle, qint64 nummer) {
        Quelle& q = _quellen[quelle];
        auto it = q.cache.find(nummer);
        if (it == q.cache.end()) {
            std::shared_ptr<const Gelesen> g;
            if (const std::optional<QByteArray> text = q.objekte->objektText(nummer)) {
                auto neu = std::make_shared<Gelesen>();
                neu->besitz = *text;
                neu->text = neu->besitz;
                qsizetype i = 0;
                try {
                    neu->wert = Leser(neu->text).wert(i, 0);
                    neu->wertEnde = neu->ende = i;
                    g = std::move(neu);
                } catch (const Fehler&) {
                }
            }
            it = q.cache.insert(nummer, std::move(g));
        }
        return it->get();
    }

    // What replaces the number at `start` of the output object; null when
    // it stays.
    const QByteArray* geflickt(qint64 nummer, qsizetype start) const {
        const auto f = _flicken.constFind(nummer);
        if (f == _flicken.constEnd())
            return nullptr;
        const auto g = f->constFind(start);
        return g == f->constEnd() ? nullptr : &g->second;
    }

    // An entry of a field's widget, read up its parents (a value held by
    // the field above the widget): where it is written and its node.
    template <typename Lesen>
    std::pair<const Gelesen*, const Knoten*> feldEintrag(const Gelesen& g, const Knoten& k, QByteArrayView name,
                                                         const Lesen& lesen) {
        const Gelesen* gg = &g;
        const Knoten* kk = &k;
        for (int tiefe = 0; tiefe < 32 && kk; ++tiefe) {
            if (const Knoten* w = kk->wert(name))
                return {gg, w};
            const Knoten* eltern = kk->wert("/Parent");
            if (!eltern || eltern->art != Knoten::Art::verweis)
                break;
            gg = lesen(eltern->nummer);
            kk = gg && gg->wert.art == Knoten::Art::dict ? &gg->wert : nullptr;
        }
        return {nullptr, nullptr};
    }

    // A value as its bytes: a string decoded, anything else as written.
    static QByteArray wertBytes(const Gelesen& g, const Knoten& k) {
        const QByteArray text = g.wort(k).toByteArray();
        if (k.art == Knoten::Art::zeichenkette)
            try {
                const PdfWert wert = PdfParser(text).wert();
                if (const PdfZeichenkette* z = wert.zeichenkette())
                    return z->bytes;
            } catch (const Fehler&) {
            }
        return text;
    }

    // Takes from an annotation what the engine made up while it held it:
    // an appearance the source's annotation does not have (other readers
    // draw their own for such a one) and the engine's private key. The
    // appearance of a field comes from drawing it too (the engine makes
    // one for every field it shows, without a mark): it goes where the
    // source's field has none and the field's value is the source's, but
    // for a button, whose states only its appearances name (a ticked box
    // without them reads as not ticked). A field filled in keeps the
    // appearance of its new value.
    void erfundenesEntfernen(qint64 nummer, const Gelesen& og, const Knoten& o, const Gelesen& qg, const Knoten& q,
                             int quelle) {
        const auto feldUnveraendert = [&] {
            const Knoten* art = q.wert("/Subtype");
            if (!art || qg.wort(*art) != "/Widget")
                return false;
            const auto quellLesen = [&](qint64 n) { return quellObjekt(quelle, n); };
            const auto ausLesen = [&](qint64 n) { return ausObjekt(n); };
            const auto [ftg, ft] = feldEintrag(qg, q, "/FT", quellLesen);
            if (!ft || ftg->wort(*ft) == "/Btn")
                return false;
            const auto [qvg, qv] = feldEintrag(qg, q, "/V", quellLesen);
            const auto [ovg, ov] = feldEintrag(og, o, "/V", ausLesen);
            if (!qv || !ov)
                return !qv && !ov;
            return wertBytes(*qvg, *qv) == wertBytes(*ovg, *ov);
        };
        if (!o.wert("/PDFIUM_HasGeneratedAP") && !feldUnveraendert())
            return;
        for (const char* name : {"/AP", "/PDFIUM_HasGeneratedAP"}) {
            if (q.wert(name))
                continue;
            for (const auto& [schluessel, wert] : o.eintraege)
                if (schluessel == name)
                    _flicken[nummer].insert(schluessel.data() - og.text.data(), {wert.ende, QByteArray()});
        }
    }

    // Walks an output value and the source value at the same place.
    void vergleichen(qint64 nummer, const Gelesen& og, const Knoten& o, const Gelesen& qg, const Knoten& q, int quelle,
                     bool teilbar, int tiefe) {
        if (tiefe > maxTiefe)
            return;
        if (q.art == Knoten::Art::verweis) {
            if (o.art == Knoten::Art::verweis) {
                _offen.push_back({o.nummer, quelle, q.nummer, teilbar});
                return;
            }
            // Inline in the output where the source refers to it.
            const Gelesen* z = quellObjekt(quelle, q.nummer);
            if (z && !istSeitenbaum(*z))
                vergleichen(nummer, og, o, *z, z->wert, quelle, teilbar, tiefe + 1);
            return;
        }
        if (o.art != q.art)
            return;
        switch (o.art) {
        case Knoten::Art::dict: {
            const Eintraege quellEintraege(q);
            for (const auto& [schluessel, wert] : o.eintraege)
                if (const Knoten* k = quellEintraege.wert(schluessel))
                    vergleichen(nummer, og, wert, qg, *k, quelle, teilbar || schluessel == "/Resources", tiefe + 1);
            return;
        }
        case Knoten::Art::liste:
            if (o.elemente.size() == q.elemente.size())
                for (size_t i = 0; i < o.elemente.size(); ++i)
                    vergleichen(nummer, og, o.elemente[i], qg, q.elemente[i], quelle, teilbar, tiefe + 1);
            return;
        case Knoten::Art::zahl:
            if (const QByteArrayView quellZahl = qg.wort(q); gerundet(og.wort(o), quellZahl))
                _flicken[nummer].insert(o.start, {o.ende, quellZahl.toByteArray()});
            return;
        default:
            return;
        }
    }

    // The value as a key that copies alike share: entries in key order,
    // numbers as they will be written, strings by their bytes, references
    // by the object they end up as.
    template <typename Vertreter>
    void kanonisch(qint64 nummer, const Gelesen& g, const Knoten& k, const Vertreter& vertreter,
                   QByteArray& aus) const {
        switch (k.art) {
        case Knoten::Art::dict: {
            std::vector<const std::pair<QByteArrayView, Knoten>*> eintraege;
            eintraege.reserve(k.eintraege.size());
            for (const auto& e : k.eintraege)
                eintraege.push_back(&e);
            std::sort(eintraege.begin(), eintraege.end(),
                      [](const auto* a, const auto* b) { return a->first.compare(b->first) < 0; });
            aus += "<<";
            for (const auto* e : eintraege) {
                aus += e->first;
                aus += ' ';
                kanonisch(nummer, g, e->second, vertreter, aus);
            }
            aus += ">>";
            break;
        }
        case Knoten::Art::liste:
            aus += '[';
            for (const Knoten& e : k.elemente)
                kanonisch(nummer, g, e, vertreter, aus);
            aus += ']';
            break;
        case Knoten::Art::zahl: {
            const QByteArray* anders = geflickt(nummer, k.start);
            aus += anders ? QByteArrayView(*anders) : g.wort(k);
            break;
        }
        case Knoten::Art::verweis:
            aus += QByteArray::number(vertreter(k.nummer)) + " R";
            break;
        case Knoten::Art::zeichenkette:
            aus += '<' + pdf_nachtrag::pdfStringBytes(g.wort(k)).toHex() + '>';
            break;
        case Knoten::Art::sonst:
            aus += g.wort(k);
            break;
        }
        aus += ' ';
    }

    struct Offen {
        qint64 nummer;
        int quelle;
        qint64 quellNummer;
        bool teilbar;
    };

    QByteArrayView _aus;
    const QHash<qint64, std::pair<qsizetype, qsizetype>>& _bereiche;
    QMap<int, Quelle>& _quellen;
    QHash<qint64, std::shared_ptr<const Gelesen>> _ausCache;
    QHash<qint64, Ursprung> _herkunft;
    // Objects met for two source objects: they keep what they are.
    QSet<qint64> _zweifach;
    // Objects first met among a page's resources, which pages share.
    QSet<qint64> _teilbar;
    std::deque<Offen> _offen;
    qint64 _gesehen = 0;
    QHash<qint64, Aenderungen> _flicken;
};

// The references of the value that lead to merged objects, as changes of
// its text.
void verweiseUmlenken(const Knoten& k, const QHash<qint64, qint64>& zu, Aenderungen& aenderungen) {
    if (k.art == Knoten::Art::verweis) {
        if (const auto it = zu.constFind(k.nummer); it != zu.constEnd())
            aenderungen.insert(k.start, {k.ende, QByteArray::number(*it) + " 0 R"});
        return;
    }
    for (const auto& [schluessel, wert] : k.eintraege)
        verweiseUmlenken(wert, zu, aenderungen);
    for (const Knoten& e : k.elemente)
        verweiseUmlenken(e, zu, aenderungen);
}

}  // namespace

QByteArray wieGelesen(const QByteArray& neu, const QList<std::optional<SeitenHerkunft>>& herkunft,
                      const QMap<int, QByteArray>& quellen) {
    if (std::none_of(herkunft.begin(), herkunft.end(), [](const auto& h) { return h.has_value(); }))
        return neu;
    const PdfRoh aus(neu);
    // The engine writes one section of plain objects, one after the other
    // up to the table; anything else is left as it is.
    if (!aus.imStrom().isEmpty() || aus.trailer().contains("/Prev") || aus.trailer().contains("/Encrypt"))
        return neu;
    const QList<qint64> ausSeiten = pdf_nachtrag::seitenObjekte(aus);
    if (ausSeiten.size() != herkunft.size())
        return neu;
    std::vector<std::pair<qsizetype, qint64>> lagen;  // offset, number
    lagen.reserve(size_t(aus.versaetze().size()));
    for (auto it = aus.versaetze().cbegin(); it != aus.versaetze().cend(); ++it)
        lagen.emplace_back(qsizetype(it.value()), it.key());
    std::sort(lagen.begin(), lagen.end());
    const qsizetype tabelle = qsizetype(aus.startxref());
    if (lagen.empty() || lagen.back().first >= tabelle || tabelle > neu.size())
        return neu;
    QHash<qint64, std::pair<qsizetype, qsizetype>> bereiche;
    bereiche.reserve(qsizetype(lagen.size()));
    for (size_t i = 0; i < lagen.size(); ++i)
        bereiche.insert(lagen[i].second, {lagen[i].first, i + 1 < lagen.size() ? lagen[i + 1].first : tabelle});

    QMap<int, Quelle> gelesen;
    for (const std::optional<SeitenHerkunft>& h : herkunft) {
        if (!h || gelesen.contains(h->quelle) || !quellen.contains(h->quelle))
            continue;
        Quelle q;
        q.objekte.emplace(PdfObjekte::text(quellen.value(h->quelle)));
        q.seiten = q.objekte->seitenNummern();
        gelesen.insert(h->quelle, std::move(q));
    }
    Abgleich abgleich(neu, bereiche, gelesen);
    for (qsizetype i = 0; i < herkunft.size(); ++i) {
        const std::optional<SeitenHerkunft>& h = herkunft[i];
        if (!h || !gelesen.contains(h->quelle))
            continue;
        const QList<qint64>& seiten = gelesen[h->quelle].seiten;
        if (h->seite >= 1 && h->seite <= seiten.size())
            abgleich.seite(ausSeiten[i], h->quelle, seiten[h->seite - 1]);
    }
    abgleich.abarbeiten();
    const QHash<qint64, qint64> zu = abgleich.zusammenlegen();
    QHash<qint64, Aenderungen> aenderungen = abgleich.flicken();
    if (aenderungen.isEmpty() && zu.isEmpty())
        return neu;
    if (!zu.isEmpty())
        for (const auto& [lage, n] : lagen)
            if (!zu.contains(n))
                if (const Gelesen* g = abgleich.ausObjekt(n))
                    verweiseUmlenken(g->wert, zu, aenderungen[n]);

    // The engine's header, then its objects in their order, each from its
    // header on, with its changes; the merged copies left out.
    QByteArray datei = neu.left(lagen.front().first);
    datei.reserve(neu.size() + 1024);
    const qint64 groesse = std::max(aus.groesse(), bereiche.isEmpty() ? qint64(1) : lagen.back().second + 1);
    std::vector<qint64> neueLagen(size_t(std::max<qint64>(groesse, 1)), -1);
    for (const auto& [lage, n] : lagen) {
        if (zu.contains(n) || n >= groesse)
            continue;
        neueLagen[size_t(n)] = datei.size();
        qsizetype von = lage;
        const qsizetype bis = bereiche.value(n).second;
        if (const auto a = aenderungen.constFind(n); a != aenderungen.constEnd())
            for (auto it = a->cbegin(); it != a->cend(); ++it) {
                if (it.key() < von || it->first > bis)
                    continue;
                datei.append(QByteArrayView(neu).sliced(von, it.key() - von)).append(it->second);
                von = it->first;
            }
        datei.append(QByteArrayView(neu).sliced(von, bis - von));
    }
    const qsizetype neueTabelle = datei.size();
    datei.append("xref\n0 " + QByteArray::number(groesse) + "\n");
    for (qint64 n = 0; n < groesse; ++n) {
        const qint64 lage = neueLagen[size_t(n)];
        if (lage < 0)
            datei.append(n == 0 ? "0000000000 65535 f \n" : "0000000000 00000 f \n");
        else
            datei.append(QByteArray::number(lage).rightJustified(10, '0') + ' ' +
                         QByteArray::number(aus.generation(n)).rightJustified(5, '0') + " n \n");
    }
    PdfParser parser(aus.trailer());
    const std::shared_ptr<const PdfDict> alt = parser.wert().dict();
    if (!alt)
        throw FormatFehler(QStringLiteral("Kein Trailer"));
    PdfDict trailer;
    trailer.setzen("/Size", PdfWert(groesse));
    for (const auto& [schluessel, wert] : *alt)
        if (schluessel != "/Size" && schluessel != "/Prev" && schluessel != "/XRefStm")
            trailer.setzen(schluessel, wert);
    datei.append("trailer\n" + pdf_objekte::pdfWertText(PdfWert(std::move(trailer))) + "\nstartxref\n" +
                 QByteArray::number(neueTabelle) + "\n%%EOF\n");
    return datei;
}

}  // namespace velmor::wie_gelesen

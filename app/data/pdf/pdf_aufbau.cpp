#include "data/pdf/pdf_aufbau.h"

#include "kern/nebenlaeufig.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace velmor {
namespace pdf_aufbau {

namespace {

// The engine's limits for the page tree: levels of /Kids, and pages.
constexpr int maxSeitenEbenen = 1024;
constexpr qsizetype maxSeiten = 1 << 20;
// /Parent steps when looking for an inherited key: far beyond any real
// tree, short enough that a crafted one costs little.
constexpr int maxErbSchritte = 64;

// The engine keeps page geometry in single precision; so do we, so that
// our numbers and the engine's agree to the last bit.
double einfach(double x) { return double(float(x)); }

struct Kasten {
    double links = 0, unten = 0, rechts = 0, oben = 0;
    bool leer() const { return links >= rechts || unten >= oben; }
};

template <typename Quelle>
class Leser {
public:
    // `besuche`: how many nodes and pages the page tree walk may visit. A
    // tree lists each node once, so a few per object of the file is plenty;
    // a crafted tree whose nodes list the same kid twice on every level
    // would otherwise double the walk with every level.
    Leser(const Quelle& quelle, qint64 besuche, const QSet<qint64>& versetzt = {})
        : _q(quelle), _besuche(besuche), _versetzt(versetzt) {}

    DateiAufbau lesen() {
        DateiAufbau aufbau;
        const std::optional<PdfVerweis> wurzel = _q.wurzel();
        const std::shared_ptr<const PdfDict> katalog = wurzel ? _q.dict(PdfWert(*wurzel)) : nullptr;
        if (!katalog) {
            aufbau.formular = FormularBefund::fehlerhaft;  // unknown; the caller decides with the engine
            return aufbau;
        }
        aufbau.formular = _formular(*katalog);
        aufbau.maxLaengen = std::move(_maxLaengen);
        const auto hat = [&](QByteArrayView schluessel, QByteArrayView eintrag) {
            const PdfWert* w = katalog->wert(schluessel);
            const std::shared_ptr<const PdfDict> unter = w ? _q.dict(*w) : nullptr;
            return unter && unter->enthaelt(eintrag);
        };
        aufbau.katalogMitRohdaten = katalog->enthaelt("/OCProperties") || katalog->enthaelt("/StructTreeRoot") ||
                                    hat("/AcroForm", "/CO") || hat("/Names", "/JavaScript") ||
                                    katalog->enthaelt("/Lang") || katalog->enthaelt("/ViewerPreferences");
        if (const PdfWert* seiten = katalog->wert("/Pages")) {
            if (const std::shared_ptr<const PdfDict> wurzelKnoten = _q.dict(*seiten)) {
                aufbau.seitenGelesen = _seitenbaum(wurzelKnoten, seiten->verweis(), aufbau.seiten);
                if (!aufbau.seitenGelesen)
                    aufbau.seiten.clear();
            }
        }
        if (const PdfWert* beschriftungen = katalog->wert("/PageLabels"))
            aufbau.beschaedigteBeschriftungen = _beschriftungen(*beschriftungen);
        // The scanning reader repairs what the engine may read otherwise.
        if constexpr (std::is_same_v<Quelle, PdfQuerverweise>)
            aufbau.eindeutig = aufbau.seitenGelesen && _eindeutig && !_q.fehlerhaft();
        return aufbau;
    }

private:
    // ---- page labels ----

    // The entries of the page labels' number tree when it is damaged; none
    // for a sound one. Each node is read once and no deeper than a tree of
    // any size needs; what lies beyond counts as damage and is skipped.
    std::optional<QList<BeschriftungsEintrag>> _beschriftungen(const PdfWert& wurzel) {
        static constexpr int maxTiefe = 32;
        static constexpr qsizetype maxEintraege = 1'000'000;
        QList<BeschriftungsEintrag> eintraege;
        bool beschaedigt = false;
        QSet<qint64> gesehen;
        std::vector<std::pair<PdfWert, int>> stapel{{wurzel, 0}};
        while (!stapel.empty()) {
            const auto [knotenWert, tiefe] = stapel.back();
            stapel.pop_back();
            if (const std::optional<PdfVerweis> v = knotenWert.verweis()) {
                if (gesehen.contains(v->nummer)) {
                    beschaedigt = true;  // a node listed twice or below itself
                    continue;
                }
                gesehen.insert(v->nummer);
            }
            const std::shared_ptr<const PdfDict> knoten = _q.dict(knotenWert);
            if (!knoten || tiefe > maxTiefe || --_besuche < 0) {
                beschaedigt = true;
                continue;
            }
            if (const PdfWert* nums = knoten->wert("/Nums")) {
                const std::shared_ptr<const PdfListe> liste = _q.array(*nums);
                if (!liste || liste->size() % 2 != 0)
                    beschaedigt = true;
                for (qsizetype i = 0; liste && i + 1 < liste->size() && eintraege.size() < maxEintraege; i += 2) {
                    const std::optional<double> schluessel = _q.zahl((*liste)[i]);
                    const std::shared_ptr<const PdfDict> wert = _q.dict((*liste)[i + 1]);
                    if (!schluessel || *schluessel < 0 || *schluessel > std::numeric_limits<int>::max() ||
                        *schluessel != std::floor(*schluessel) || !wert) {
                        beschaedigt = true;
                        continue;
                    }
                    BeschriftungsEintrag e;
                    e.start = int(*schluessel);
                    if (const PdfWert* stil = wert->wert("/S"); stil && stil->name())
                        e.stil = stil->name()->name;
                    if (const PdfWert* praefix = wert->wert("/P"))
                        if (const std::optional<PdfWert> p = _q.aufloesen(*praefix); p && p->zeichenkette())
                            e.praefix = p->zeichenkette()->text();
                    if (const PdfWert* erste = wert->wert("/St"))
                        e.erste = int(std::clamp(_q.zahl(*erste).value_or(1), 1.0, double(std::numeric_limits<int>::max())));
                    if (!eintraege.isEmpty() && eintraege.last().start >= e.start)
                        beschaedigt = true;
                    eintraege.append(std::move(e));
                }
            }
            if (const PdfWert* kids = knoten->wert("/Kids")) {
                const std::shared_ptr<const PdfListe> liste = _q.array(*kids);
                if (!liste) {
                    beschaedigt = true;
                    continue;
                }
                // Reversed onto the stack, so kids are read in their order.
                for (auto it = liste->crbegin(); it != liste->crend(); ++it)
                    stapel.emplace_back(*it, tiefe + 1);
            }
        }
        if (!beschaedigt)
            return std::nullopt;
        // Later entries for a page replace earlier ones.
        std::stable_sort(eintraege.begin(), eintraege.end(),
                         [](const BeschriftungsEintrag& a, const BeschriftungsEintrag& b) { return a.start < b.start; });
        QList<BeschriftungsEintrag> eindeutig;
        for (BeschriftungsEintrag& e : eintraege) {
            if (!eindeutig.isEmpty() && eindeutig.last().start == e.start)
                eindeutig.removeLast();
            eindeutig.append(std::move(e));
        }
        return eindeutig;
    }

    // ---- pages ----

    bool _seitenbaum(const std::shared_ptr<const PdfDict>& wurzel, std::optional<PdfVerweis> nummer,
                     QList<SeitenAufbau>& seiten) {
        struct Stufe {
            std::shared_ptr<const PdfDict> knoten;
            std::shared_ptr<const PdfListe> kinder;
            qsizetype naechstes = 0;
            qsizetype seitenVorher = 0;  // pages found before this node
        };
        // The nodes on the way down, by number: a kid that is its own
        // ancestor is skipped rather than followed round and round.
        QSet<qint64> vorfahren;
        std::vector<std::optional<qint64>> nummern;
        std::vector<Stufe> stapel;
        const auto hinab = [&](const std::shared_ptr<const PdfDict>& knoten, std::optional<PdfVerweis> v) {
            const PdfWert* kinder = knoten->wert("/Kids");
            stapel.push_back({knoten, kinder ? _q.array(*kinder) : nullptr, 0, seiten.size()});
            if (!stapel.back().kinder)
                _eindeutig = false;  // the engine may take such a node for a page
            nummern.push_back(v ? std::optional<qint64>(v->nummer) : std::nullopt);
            if (v)
                vorfahren.insert(v->nummer);
        };
        if (!wurzel->enthaelt("/Kids")) {
            seiten.append(_seite(*wurzel));
            return true;
        }
        hinab(wurzel, nummer);
        while (!stapel.empty()) {
            Stufe& stufe = stapel.back();
            if (!stufe.kinder || stufe.naechstes >= stufe.kinder->size()) {
                // The engine may walk by the counts; a count that is not
                // what lies below lets it find other pages at an index.
                const PdfWert* anzahl = stufe.knoten->wert("/Count");
                const std::optional<double> gezaehlt = anzahl ? _q.zahl(*anzahl) : std::nullopt;
                if (!gezaehlt || *gezaehlt != double(seiten.size() - stufe.seitenVorher))
                    _eindeutig = false;
                if (nummern.back())
                    vorfahren.remove(*nummern.back());
                stapel.pop_back();
                nummern.pop_back();
                continue;
            }
            const PdfWert& kind = (*stufe.kinder)[stufe.naechstes++];
            if (--_besuche < 0)
                return false;
            const std::optional<PdfVerweis> v = kind.verweis();
            if (v && vorfahren.contains(v->nummer)) {
                _eindeutig = false;
                continue;
            }
            const std::shared_ptr<const PdfDict> d = _q.dict(kind);
            if (!d) {
                _eindeutig = false;
                seiten.append(SeitenAufbau{});  // a slot the engine counts, but cannot load
            } else if (!d->enthaelt("/Kids")) {
                _offen.push_back({seiten.size(), d});
                seiten.append(SeitenAufbau{});
                if (qsizetype(_offen.size()) >= offenMax)
                    _offeneLesen(seiten);
            } else if (stapel.size() >= maxSeitenEbenen) {
                return false;
            } else {
                hinab(d, v);
            }
            if (seiten.size() > maxSeiten)
                return false;
        }
        _offeneLesen(seiten);
        return true;
    }

    // The pages met on the walk and not read yet: where the reader can
    // branch, on several threads at once, each part through its own
    // branch (a long document's pages with their annotations take most of
    // the read).
    void _offeneLesen(QList<SeitenAufbau>& seiten) {
        const std::vector<OffeneSeite> offen = std::exchange(_offen, {});
        const qsizetype anzahl = qsizetype(offen.size());
        // Small parts, taken by whichever thread is free: a few pages (a
        // table of contents) may hold most of the annotations.
        const qsizetype teile = (anzahl + seitenJeTeil - 1) / seitenJeTeil;
        if constexpr (requires { _q.zweig(); }) {
            const int threads = nebenlaeufig::threadAnzahl(teile);
            if (teile >= 4 && threads >= 2) {
                // A branch per thread, not per part: what the pages share (a
                // crafted file may give them all one huge box) is read once
                // per thread, not once per part.
                struct Zweig {
                    std::optional<Quelle> quelle;
                    std::optional<Leser> leser;
                };
                std::vector<Zweig> zweige(static_cast<size_t>(threads));
                for (Zweig& z : zweige) {
                    z.quelle = _q.zweig();
                    z.leser.emplace(*z.quelle, 0);
                }
                std::vector<SeitenAufbau> gelesen(static_cast<size_t>(anzahl));
                nebenlaeufig::fuerAlleAuf(threads, teile, [&](qsizetype teil, int t) {
                    Leser& leser = *zweige[size_t(t)].leser;
                    for (qsizetype i = teil * seitenJeTeil; i < std::min(anzahl, (teil + 1) * seitenJeTeil); ++i)
                        gelesen[size_t(i)] = leser._seite(*offen[size_t(i)].dict);
                });
                for (const Zweig& z : zweige) {
                    _q.zweigUebernehmen(*z.quelle);
                    _eindeutig = _eindeutig && z.leser->_eindeutig;
                }
                for (qsizetype i = 0; i < anzahl; ++i)
                    seiten[offen[size_t(i)].index] = std::move(gelesen[size_t(i)]);
                return;
            }
        }
        for (const OffeneSeite& o : offen)
            seiten[o.index] = _seite(*o.dict);
    }

    // The value of a key of the page or of the nearest ancestor (through
    // /Parent) that has it, resolved.
    std::optional<PdfWert> _geerbt(const PdfDict& seite, QByteArrayView schluessel) {
        const PdfDict* d = &seite;
        std::shared_ptr<const PdfDict> halter;
        QSet<qint64> gesehen;
        for (int schritt = 0; d; ++schritt) {
            if (schritt == maxErbSchritte) {
                _eindeutig = false;  // the engine looks further
                break;
            }
            // A reference to an object the file does not have counts as
            // no entry, as for the engine: the search goes on upwards.
            if (const PdfWert* w = d->wert(schluessel))
                if (std::optional<PdfWert> wert = _q.aufloesen(*w))
                    return wert;
            const PdfWert* eltern = d->wert("/Parent");
            if (!eltern)
                break;
            if (const std::optional<PdfVerweis> v = eltern->verweis()) {
                if (gesehen.contains(v->nummer))
                    break;
                gesehen.insert(v->nummer);
            }
            halter = _q.dict(*eltern);
            d = halter.get();
        }
        return std::nullopt;
    }

    double _zahl(const PdfListe& liste, qsizetype i) {
        if (i >= liste.size())
            return 0;
        return einfach(_q.zahl(liste[i]).value_or(0));
    }

    // A box as the engine's page reads it: exactly four numbers, normalised.
    std::optional<Kasten> _kasten(const PdfDict& seite, QByteArrayView schluessel) {
        const std::optional<PdfWert> w = _geerbt(seite, schluessel);
        const std::shared_ptr<const PdfListe> l = w ? w->liste() : nullptr;
        if (!l)
            return std::nullopt;
        if (l->size() != 4)
            return Kasten{};
        const double a = _zahl(*l, 0), b = _zahl(*l, 1), c = _zahl(*l, 2), d = _zahl(*l, 3);
        return Kasten{std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d)};
    }

    // The corner the engine's box getters give: any array of the page's
    // own dictionary (they do not look at the ancestors), its missing or
    // non-numeric entries 0.
    std::optional<PdfPunkt> _ecke(const PdfDict& seite, QByteArrayView schluessel) {
        const PdfWert* eigen = seite.wert(schluessel);
        const std::optional<PdfWert> w = eigen ? _q.aufloesen(*eigen) : std::nullopt;
        const std::shared_ptr<const PdfListe> l = w ? w->liste() : nullptr;
        if (!l)
            return std::nullopt;
        return PdfPunkt{std::min(_zahl(*l, 0), _zahl(*l, 2)), std::min(_zahl(*l, 1), _zahl(*l, 3))};
    }

    SeitenAufbau _seite(const PdfDict& seite) {
        SeitenAufbau s;
        s.gelesen = true;
        s.messbereiche = _geerbt(seite, "/VP").has_value();
        if (const std::optional<PdfWert> drehung = _geerbt(seite, "/Rotate")) {
            // An integer, or a real number cut to one, in quarter turns.
            const std::optional<double> z = drehung->zahl();
            const int grad = z && std::isfinite(*z) && std::abs(*z) < 1e9 ? int(*z) : 0;
            const int viertel = (grad / 90) % 4;
            s.drehung = viertel < 0 ? viertel + 4 : viertel;
        }
        Kasten medien = _kasten(seite, "/MediaBox").value_or(Kasten{});
        if (medien.leer())
            medien = Kasten{0, 0, 612, 792};
        Kasten sicht = _kasten(seite, "/CropBox").value_or(Kasten{});
        if (sicht.leer()) {
            sicht = medien;
        } else {
            sicht = Kasten{std::max(sicht.links, medien.links), std::max(sicht.unten, medien.unten),
                           std::min(sicht.rechts, medien.rechts), std::min(sicht.oben, medien.oben)};
            if (sicht.leer())
                sicht = Kasten{};
        }
        const double breite = einfach(sicht.rechts - sicht.links), hoehe = einfach(sicht.oben - sicht.unten);
        s.breite = s.drehung % 2 ? hoehe : breite;
        s.hoehe = s.drehung % 2 ? breite : hoehe;
        s.ursprung = _ecke(seite, "/CropBox").value_or(_ecke(seite, "/MediaBox").value_or(PdfPunkt{0, 0}));

        if (const PdfWert* inhalte = seite.wert("/Contents")) {
            const std::shared_ptr<const PdfListe> liste = _q.array(*inhalte);
            // Each stream is looked through once, however many pages share
            // it: the look reaches as far as its /Length.
            const auto befund = [&](const PdfWert& strom) -> StromBefund {
                const std::optional<PdfVerweis> v = strom.verweis();
                if (!v)
                    return {};
                if (const auto it = _stroeme.constFind(v->nummer); it != _stroeme.constEnd())
                    return *it;
                const StromBefund b{_q.endobjImStrom(v->nummer), _q.ueberStromEnde(v->nummer)};
                _stroeme.insert(v->nummer, b);
                return b;
            };
            const auto abgeschnitten = [&](const PdfWert& strom) { return befund(strom).abgeschnitten; };
            s.inhaltAbgeschnitten =
                liste ? std::any_of(liste->cbegin(), liste->cend(), abgeschnitten) : abgeschnitten(*inhalte);
            const auto gekuerzt = [&](const PdfWert& strom) { return befund(strom).gekuerzt; };
            s.inhaltGekuerzt = liste ? std::any_of(liste->cbegin(), liste->cend(), gekuerzt) : gekuerzt(*inhalte);
            const auto versetzt = [&](const PdfWert& strom) {
                const std::optional<PdfVerweis> v = strom.verweis();
                return v && _versetzt.contains(v->nummer);
            };
            s.inhaltVersetzt = !_versetzt.isEmpty() && (liste ? std::any_of(liste->cbegin(), liste->cend(), versetzt)
                                                              : versetzt(*inhalte));
        }
        if (const PdfWert* annots = seite.wert("/Annots")) {
            if (const std::shared_ptr<const PdfListe> liste = _q.array(*annots)) {
                for (const PdfWert& eintrag : *liste) {
                    const std::shared_ptr<const PdfDict> a = _annotation(eintrag);
                    if (!a) {
                        ++s.anmerkungen;
                        continue;
                    }
                    const PdfWert* art = a->wert("/Subtype");
                    const std::optional<PdfWert> artWert = art ? _q.aufloesen(*art) : std::nullopt;
                    const bool eigenerLink = artWert && artWert->istName("/Link") && !a->enthaelt("/VelmorDaten");
                    if (!eigenerLink)
                        ++s.anmerkungen;
                }
            }
        }
        return s;
    }

    // An entry of /Annots as far as its count needs it: where the reader
    // can, the annotation's top level only (its action, border and
    // appearance are what a long document's links cost to read).
    std::shared_ptr<const PdfDict> _annotation(const PdfWert& eintrag) {
        if constexpr (requires { _q.objektOben(qint64{}); }) {
            if (const std::optional<PdfVerweis> v = eintrag.verweis()) {
                const std::optional<PdfWert> w = _q.objektOben(v->nummer);
                if (!w)
                    return nullptr;
                return w->verweis() ? _q.dict(*w) : w->dict();
            }
        }
        return _q.dict(eintrag);
    }

    // ---- form fields ----

    FormularBefund _formular(const PdfDict& katalog) {
        const PdfWert* acroForm = katalog.wert("/AcroForm");
        if (!acroForm)
            return FormularBefund::keins;
        const std::shared_ptr<const PdfDict> form = _q.dict(*acroForm);
        if (!form)
            return FormularBefund::keins;
        const PdfWert* felder = form->wert("/Fields");
        const std::shared_ptr<const PdfListe> wurzeln = felder ? _q.array(*felder) : nullptr;
        if (!wurzeln)
            return FormularBefund::gesund;

        // Every node once, on the way down from /Fields: a kid listed twice,
        // shared by two fields or leading back up is cut where it comes
        // again, and the fields beside it still count. On the way down each
        // node takes its full name (the /T of the nodes above joined by ".")
        // and the length limit it inherits.
        struct Knoten {
            PdfWert wert;
            int tiefe = 1;
            QString name;
            int grenze = 0;
        };
        QSet<qint64> gesehen;
        std::vector<Knoten> stapel;
        for (auto it = wurzeln->crbegin(); it != wurzeln->crend(); ++it)
            stapel.push_back({*it});
        qint64 knoten = 0;
        while (!stapel.empty()) {
            auto [wert, tiefe, name, grenze] = std::move(stapel.back());
            stapel.pop_back();
            if (++knoten > maxFeldKnoten || tiefe > maxFeldTiefe)
                return FormularBefund::fehlerhaft;
            if (const std::optional<PdfVerweis> v = wert.verweis()) {
                if (gesehen.contains(v->nummer))
                    continue;
                gesehen.insert(v->nummer);
            }
            const std::shared_ptr<const PdfDict> d = _q.dict(wert);
            if (!d)
                continue;
            if (const PdfWert* t = d->wert("/T")) {
                if (const std::optional<PdfWert> text = _q.aufloesen(*t); text && text->zeichenkette())
                    name = name.isEmpty() ? text->zeichenkette()->text()
                                          : name + u'.' + text->zeichenkette()->text();
            }
            if (const PdfWert* m = d->wert("/MaxLen")) {
                const std::optional<double> zahl = _q.zahl(*m);
                grenze = zahl && *zahl >= 1 && *zahl < 1e9 ? int(*zahl) : 0;
            }
            const PdfWert* kinder = d->wert("/Kids");
            const std::shared_ptr<const PdfListe> liste = kinder ? _q.array(*kinder) : nullptr;
            if (!liste) {
                // A widget: its field's limit, the smallest where two
                // fields share one name.
                if (grenze > 0 && !name.isEmpty()) {
                    const auto bisher = _maxLaengen.constFind(name);
                    if (bisher == _maxLaengen.constEnd() || *bisher > grenze)
                        _maxLaengen.insert(name, grenze);
                }
                continue;
            }
            if (knoten + qint64(stapel.size()) + liste->size() > maxFeldKnoten)
                return FormularBefund::fehlerhaft;
            for (auto it = liste->crbegin(); it != liste->crend(); ++it)
                stapel.push_back({*it, tiefe + 1, name, grenze});
        }

        // The engine's form load takes every path down from /Fields, a kid
        // as often as it is listed, to its depth limit, and walks /Parent
        // chains within bounds of its own: a loop costs it no more than the
        // depth, but kids repeated level after level multiply. Only a tree
        // whose paths outnumber what a form may hold is kept from it.
        QHash<std::pair<qint64, int>, qint64> gemerkt;
        qint64 wege = 0;
        for (const PdfWert& w : *wurzeln) {
            wege += _engineWege(w, 0, gemerkt);
            if (wege > maxFeldKnoten)
                return FormularBefund::fehlerhaft;
        }
        return FormularBefund::gesund;
    }

    // The nodes the engine's walk visits from a node at a level down,
    // counted no further than the most a form may hold (more stands as
    // one above it). Each referenced node is counted once per level, so
    // the count stays linear in the tree times its depth.
    qint64 _engineWege(const PdfWert& wert, int ebene, QHash<std::pair<qint64, int>, qint64>& gemerkt) {
        if (ebene > maxFeldTiefe)
            return 0;
        const std::optional<PdfVerweis> v = wert.verweis();
        if (v)
            if (const auto it = gemerkt.constFind({v->nummer, ebene}); it != gemerkt.constEnd())
                return *it;
        qint64 zahl = 1;
        const std::shared_ptr<const PdfDict> d = _q.dict(wert);
        const PdfWert* kinder = d ? d->wert("/Kids") : nullptr;
        if (const std::shared_ptr<const PdfListe> liste = kinder ? _q.array(*kinder) : nullptr)
            for (qsizetype i = 0; i < liste->size() && zahl <= maxFeldKnoten; ++i)
                zahl += _engineWege((*liste)[i], ebene + 1, gemerkt);
        zahl = std::min<qint64>(zahl, maxFeldKnoten + 1);
        if (v)
            gemerkt.insert({v->nummer, ebene}, zahl);
        return zahl;
    }

    struct OffeneSeite {
        qsizetype index = 0;
        std::shared_ptr<const PdfDict> dict;
    };
    // What the look at a content stream found (SeitenAufbau).
    struct StromBefund {
        bool abgeschnitten = false;
        bool gekuerzt = false;
    };
    // Pages read together, at most (their dictionaries are held meanwhile),
    // and the pages of one part.
    static constexpr qsizetype offenMax = 4096;
    static constexpr qsizetype seitenJeTeil = 8;

    const Quelle& _q;
    qint64 _besuche;
    std::vector<OffeneSeite> _offen;
    bool _eindeutig = true;
    QHash<QString, int> _maxLaengen;
    QSet<qint64> _versetzt;
    QHash<qint64, StromBefund> _stroeme;
};

qint64 besucheFuer(qsizetype objekte) { return 4 * qint64(objekte) + 1024; }

// The misplaced objects the correction could not find: only their pages
// may read empty to the engine for that reason. A page whose stream was
// found reads as the file has it, an empty one too.
QSet<qint64> unauffindbar(const PdfQuerverweise::Berichtigung& b) { return b.versetzt - b.gefunden; }

}  // namespace

DateiAufbau lesen(const PdfQuerverweise& quelle) {
    return Leser<PdfQuerverweise>(quelle, besucheFuer(quelle.eintraege())).lesen();
}

DateiAufbau lesen(const PdfObjekte& quelle) { return Leser<PdfObjekte>(quelle, besucheFuer(quelle.anzahl())).lesen(); }

DateiAufbau lesen(const QByteArray& datei) {
    PdfQuerverweise::Berichtigung berichtigung;
    if (const std::optional<PdfQuerverweise> verweise = PdfQuerverweise::lesen(datei)) {
        // Pages and their annotations lie spread over the object streams.
        verweise->stroemeVorab();
        DateiAufbau aufbau = lesen(*verweise);
        if (aufbau.seitenGelesen && !verweise->fehlerhaft())
            return aufbau;
        // Entries that put objects beside their headers are set right, so
        // that the engine reads what the scanning reader reads; the file
        // is read again with the corrected section.
        if (verweise->fehlerhaft())
            berichtigung = verweise->berichtigung();
        if (!berichtigung.nachtrag.isEmpty()) {
            if (const std::optional<PdfQuerverweise> berichtigt =
                    PdfQuerverweise::lesen(datei + berichtigung.nachtrag)) {
                berichtigt->stroemeVorab();
                aufbau = Leser<PdfQuerverweise>(*berichtigt, besucheFuer(berichtigt->eintraege()),
                                                unauffindbar(berichtigung))
                             .lesen();
                aufbau.berichtigung = berichtigung.nachtrag;
                if (aufbau.seitenGelesen && !berichtigt->fehlerhaft())
                    return aufbau;
            }
        }
    }
    try {
        const PdfObjekte objekte = PdfObjekte::text(datei);
        DateiAufbau aufbau =
            Leser<PdfObjekte>(objekte, besucheFuer(objekte.anzahl()), unauffindbar(berichtigung)).lesen();
        aufbau.ohneQuerverweise = !datei.contains("startxref");
        aufbau.berichtigung = berichtigung.nachtrag;
        return aufbau;
    } catch (...) {
        DateiAufbau nichts;
        nichts.formular = FormularBefund::fehlerhaft;
        return nichts;
    }
}

}  // namespace pdf_aufbau

bool DateiAufbau::nichtsFuerRohdaten() const {
    return seitenGelesen && !katalogMitRohdaten &&
           std::none_of(seiten.cbegin(), seiten.cend(), [](const SeitenAufbau& s) { return s.messbereiche; });
}

}  // namespace velmor

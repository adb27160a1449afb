// The tag structure of the sources, carried into an assembled output.
#include "data/struktur/tag_struktur.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace velmor::tag_struktur {

namespace {

PdfWert verweis(qint64 nummer) { return PdfVerweis{nummer}; }

bool istTyp(const PdfDict& d, QByteArrayView typ) {
    const PdfWert* t = d.wert("/Type");
    return t && t->istName(typ);
}

// A page's origin that passes the tests of the page map: its source is
// readable and its page exists there.
struct Ursprung {
    // Key into the map of sources, not a position in a list.
    int quelle = 0;
    qint64 seite = 0;  // the source's page object
};

// One source whose structure tree is carried.
struct Quelle {
    std::shared_ptr<const PdfObjekte> objekte;
    std::shared_ptr<const PdfDict> wurzel;
    // Page object numbers in page order, so the 1-based page n of a SeitenHerkunft is seiten[n -
    // 1].
    QList<qint64> seiten;
    // The source's parent tree flattened: /StructParents key to its value as written, which may
    // still be a reference into the source.
    QHash<qint64, PdfWert> elternBaum;

    // Per source page taken: its first output page, and how that page was
    // resized on the way (with the corner of its old visible box).
    struct Ziel {
        qint64 ausgabe = 0;
        std::optional<SeitenSkalierung> groesse;
        std::pair<double, double> ecke;
    };
    // Filled by schreiben before any element is looked at. A source page counts as taken exactly
    // when it has an entry here.
    QHash<qint64, Ziel> seitenMap;
    // Source element to its output object number. Numbers are handed out before the first element
    // is built, so a reference to an element written later can already be translated.
    QHash<qint64, qint64> getragen;
    // Other source objects reached through attribute values, to the number of their copy, so that
    // an object shared by several elements is copied once.
    QHash<qint64, qint64> kopiert;
    // Results of _behaelt by element object; an element being visited stands here as false until
    // its kids are done.
    QHash<qint64, bool> entscheidung;
    // The elements of `entscheidung` in the order they were first met. Numbers are given along
    // this list, because the order of a QHash is not fixed and would make the output vary.
    QList<qint64> entscheidungsFolge;
};

// Whether a source is encrypted, so that its strings cannot be carried as
// they are. Its newest trailer says so: the dictionary of the cross-
// reference stream its last startxref points to, else the trailer before
// that startxref. Other objects may name an /Encrypt: the copy the engine
// writes of a protected file without its security keeps the old cross-
// reference stream's dictionary as an object of its own. Without a
// startxref, the last MiB decides.
bool verschluesselt(const QByteArray& daten) {
    // The lookahead keeps longer names apart: /EncryptMetadata does not count, while "/Encrypt 12
    // 0 R" and "/Encrypt<<" do.
    static const QRegularExpression muster(QStringLiteral("/Encrypt(?![A-Za-z0-9#_.-])"));
    const auto nennt = [&](qsizetype von, qsizetype bis) {
        return muster.match(QString::fromLatin1(QByteArrayView(daten).sliced(von, bis - von))).hasMatch();
    };
    const qsizetype ende = daten.lastIndexOf("startxref");
    if (ende >= 0) {
        bool zahl = false;
        // Skips the nine letters of the keyword and reads the first line after it: "\n1234\n%%EOF"
        // gives 1234.
        const qint64 versatz = daten.mid(ende + 9, 32).trimmed().split('\n').value(0).trimmed().toLongLong(&zahl);
        // An offset that leads to "xref" means a classic table, whose dictionary follows the word
        // trailer instead. Anything else at the offset is taken as a cross-reference stream
        // object.
        if (zahl && versatz >= 0 && versatz < ende && !daten.mid(versatz, 64).trimmed().startsWith("xref")) {
            const qsizetype strom = daten.indexOf("stream", versatz);
            // The dictionary has to end at "stream" within 64 KiB. A greater distance suggests
            // that the offset does not lead to such an object, and the search goes on with the
            // trailer.
            if (strom > versatz && strom - versatz <= 65'536)
                return nennt(versatz, strom);
        }
        const qsizetype trailer = daten.lastIndexOf("trailer", ende);
        if (trailer >= 0)
            return nennt(trailer, ende);
    }
    // Reached too when there is a startxref but neither a stream dictionary nor a trailer was
    // found for it.
    const qsizetype n = std::min<qsizetype>(daten.size(), 1'048'576);
    return nennt(daten.size() - n, daten.size());
}

// /K (or any list-valued entry) as a list: an array, a reference to an array,
// or a single value.
PdfListe liste(const PdfObjekte& objekte, const PdfWert* wert) {
    if (!wert)
        return {};
    if (const auto l = wert->liste())
        return *l;
    // Only a reference to an array is opened. One to a single element is returned as the reference
    // itself, because _behaelt and _bauen need its object number to recognise the element again.
    if (wert->verweis())
        if (const auto l = objekte.array(*wert))
            return *l;
    if (wert->istNull())
        return {};
    return {*wert};
}

// Builds one structure tree for the output in two passes over each source. _behaelt first decides
// which elements have content on a taken page; schreiben then reserves numbers for them, and
// _bauen writes them with their references translated by _wert. The new texts gather in
// _neuObjekte and are appended together at the end. The maps fill up along the way, so an instance
// serves for one call of schreiben.
class Aufbau {
public:
    // New objects are numbered from roh.groesse() upwards. `roh` and `herkunft` are held by
    // reference and must outlive this object; the sources are taken over because their maps are
    // filled here.
    Aufbau(const PdfRoh& roh, const QList<std::optional<SeitenHerkunft>>& herkunft, QMap<int, Quelle> quellen)
        : _roh(roh), _herkunft(herkunft), _quellen(std::move(quellen)), _naechste(roh.groesse()) {}

    QByteArray schreiben();

private:
    std::optional<Ursprung> _ursprung(qsizetype i) const;
    bool _abgebildet(const Quelle& q, const std::optional<qint64>& seite) const {
        return seite && q.seitenMap.contains(*seite);
    }
    bool _behaelt(Quelle& q, const PdfWert& knoten, std::optional<qint64> seite, int tiefe);
    std::optional<PdfWert> _bauen(Quelle& q, const PdfWert& knoten, qint64 eltern, std::optional<qint64> seite,
                                  int tiefe);
    std::optional<PdfWert> _wert(Quelle& q, const PdfWert& wert, int tiefe);
    std::optional<qint64> _annotZiel(const Quelle& q, const PdfDict& objr, const std::optional<qint64>& seite);
    struct Annot {
        qint64 nummer;
        QByteArray art;
        std::array<double, 4> rechteck;
    };
    const QList<Annot>& _annotsDerSeite(qint64 seite);
    void _setzen(qint64 nummer, const QByteArray& schluessel, qint64 zahl);
    qint64 _neu();

    const PdfRoh& _roh;
    const QList<std::optional<SeitenHerkunft>>& _herkunft;
    QMap<int, Quelle> _quellen;
    QList<qint64> _ausgabeSeiten;
    // Object number to its new text. An empty text marks an element that has been begun but not
    // finished, and "null" one that was not placed.
    QMap<qint64, QByteArray> _neuObjekte;
    qint64 _naechste;
    // Output annotations that already belong to an element. An annotation has a single
    // /StructParent, so a second element must not get it.
    QSet<qint64> _beansprucht;
    // Pairs of output annotation and owning element, kept until schreiben knows which parent-tree
    // keys are left after the pages.
    QList<std::pair<qint64, qint64>> _annotEltern;
    QHash<qint64, QList<Annot>> _annotCache;
    // A sorted map, because the /Names array made from it has to list its keys in ascending order.
    QMap<QByteArray, qint64> _ids;
};

// Gives nothing for a page without origin, from a source that is not carried, or with a page
// number outside 1 to the source's page count. Callers may therefore index _quellen with the
// result without creating an empty entry.
std::optional<Ursprung> Aufbau::_ursprung(qsizetype i) const {
    const std::optional<SeitenHerkunft>& h = _herkunft[i];
    if (!h)
        return std::nullopt;
    const auto it = _quellen.constFind(h->quelle);
    if (it == _quellen.constEnd() || h->seite < 1 || h->seite > it->seiten.size())
        return std::nullopt;
    return Ursprung{h->quelle, it->seiten[h->seite - 1]};
}

// The bound stops a huge or hostile tree from growing the output without end; the exception leaves
// schreiben, so no half-built tree is returned.
qint64 Aufbau::_neu() {
    if (_naechste - _roh.groesse() > maxNeueObjekte)
        throw FormatFehler(QStringLiteral("Strukturbaum zu groß"));
    return _naechste++;
}

// Says whether a node has anything to show on a taken page. `seite` is the page inherited from the
// parents, which a node's own /Pg replaces for itself and its kids. Decisions are stored only for
// nodes reached by reference; direct ones are worked out again in _bauen.
bool Aufbau::_behaelt(Quelle& q, const PdfWert& knoten, std::optional<qint64> seite, int tiefe) {
    if (tiefe > maxStrukturTiefe)
        return false;
    // A bare integer is a marked-content number on the inherited page, so it stands or falls with
    // that page.
    if (knoten.ganzzahl())
        return _abgebildet(q, seite);
    const std::optional<PdfVerweis> v = knoten.verweis();
    if (v) {
        const auto it = q.entscheidung.constFind(v->nummer);
        if (it != q.entscheidung.constEnd())
            return *it;
    }
    const std::shared_ptr<const PdfDict> d = q.objekte->dict(knoten);
    if (!d)
        return false;
    if (const PdfWert* pg = d->wert("/Pg"); pg && pg->verweis())
        seite = pg->verweis()->nummer;
    // Content with /Stm lies in a stream of its own rather than in the page's content, and is not
    // carried.
    if (istTyp(*d, "/MCR"))
        return !d->enthaelt("/Stm") && _abgebildet(q, seite);
    // Only asks whether a matching annotation is free. Claiming it is left to _bauen, since this
    // pass may visit the same node again.
    if (istTyp(*d, "/OBJR"))
        return _annotZiel(q, *d, seite).has_value();
    if (!d->enthaelt("/S"))
        return false;
    if (v) {
        // Recorded as not carried first: a cycle back to it stops here.
        q.entscheidung.insert(v->nummer, false);
        q.entscheidungsFolge.append(v->nummer);
    }
    const PdfListe kinder = liste(*q.objekte, d->wert("/K"));
    bool getragen = false;
    // An element without kids has no content to judge by: it stays when its page is taken or when
    // no page is known for it.
    if (kinder.isEmpty())
        getragen = !seite || _abgebildet(q, seite);
    // The call stands left of the || so that it runs for every kid, even after one was kept.
    // Swapped, the later kids would get no decision and no number, and _bauen would drop them.
    for (const PdfWert& kind : kinder)
        getragen = _behaelt(q, kind, seite, tiefe + 1) || getragen;
    if (v)
        q.entscheidung.insert(v->nummer, getragen);
    return getragen;
}

// Writes the element and its kept kids as new objects and returns what belongs into the parent's
// /K: an integer, an /MCR or /OBJR dictionary, or a reference. Nothing comes back for a node that
// is not carried. `eltern` is the output number of the parent.
std::optional<PdfWert> Aufbau::_bauen(Quelle& q, const PdfWert& knoten, qint64 eltern, std::optional<qint64> seite,
                                      int tiefe) {
    if (tiefe > maxStrukturTiefe)
        return std::nullopt;
    if (knoten.ganzzahl())
        return _abgebildet(q, seite) ? std::optional(knoten) : std::nullopt;
    const std::shared_ptr<const PdfDict> d = q.objekte->dict(knoten);
    if (!d)
        return std::nullopt;
    // _behaelt applies the node's own /Pg itself, so it is handed the page as it was inherited.
    const std::optional<qint64> erbe = seite;
    if (const PdfWert* pg = d->wert("/Pg"); pg && pg->verweis())
        seite = pg->verweis()->nummer;
    if (istTyp(*d, "/MCR")) {
        if (d->enthaelt("/Stm") || !_abgebildet(q, seite))
            return std::nullopt;
        const PdfWert* mcid = d->wert("/MCID");
        // Resolved first, as a reference would name an object number of the source.
        const std::optional<PdfWert> id = mcid ? q.objekte->aufloesen(*mcid) : std::nullopt;
        return PdfWert(PdfDict{{"/Type", PdfNameWert{"/MCR"}},
                               {"/Pg", verweis(q.seitenMap.value(*seite).ausgabe)},
                               {"/MCID", id.value_or(PdfWert())}});
    }
    if (istTyp(*d, "/OBJR")) {
        const std::optional<qint64> annot = _annotZiel(q, *d, seite);
        if (!annot || _beansprucht.contains(*annot))
            return std::nullopt;
        // Claimed at once, so that equal annotations are shared out in turn: with two links 40 and
        // 41 on the same rectangle, the first /OBJR takes 40 and the next one finds 41.
        _beansprucht.insert(*annot);
        _annotEltern.append({*annot, eltern});
        return PdfWert(PdfDict{{"/Type", PdfNameWert{"/OBJR"}},
                               {"/Obj", verweis(*annot)},
                               {"/Pg", verweis(q.seitenMap.value(*seite).ausgabe)}});
    }
    if (!d->enthaelt("/S"))
        return std::nullopt;
    qint64 nummer = 0;
    if (const std::optional<PdfVerweis> v = knoten.verweis()) {
        // An element reached from a second parent stays under the first.
        const auto it = q.getragen.constFind(v->nummer);
        // No number means that _behaelt decided against the element. An entry in _neuObjekte, even
        // an empty one, means it is already placed or being built, which also ends a cycle.
        if (it == q.getragen.constEnd() || _neuObjekte.contains(*it))
            return std::nullopt;
        nummer = *it;
    } else {
        // An element written directly inside its parent has no object number to look a decision up
        // by, so it is decided here and becomes an object of its own.
        if (!_behaelt(q, knoten, erbe, tiefe))
            return std::nullopt;
        nummer = _neu();
    }
    // Must come before the kids are built: the test above relies on it when a kid leads back to
    // this element.
    _neuObjekte.insert(nummer, QByteArray());  // begun
    PdfListe kinder;
    for (const PdfWert& kind : liste(*q.objekte, d->wert("/K")))
        if (std::optional<PdfWert> k = _bauen(q, kind, nummer, seite, tiefe + 1))
            kinder.append(std::move(*k));

    PdfDict element{{"/Type", PdfNameWert{"/StructElem"}}};
    // /K, /P and /Pg point into the source and are set anew below. An entry whose value cannot be
    // carried is left out as a whole.
    for (const auto& [schluessel, wert] : *d) {
        if (schluessel == "/Type" || schluessel == "/K" || schluessel == "/P" || schluessel == "/Pg")
            continue;
        if (std::optional<PdfWert> w = _wert(q, wert, 0))
            element.setzen(schluessel, std::move(*w));
    }
    element.setzen("/P", verweis(eltern));
    // Written even where the source only inherited the page, so that integer kids still say which
    // page they count on.
    if (_abgebildet(q, seite))
        element.setzen("/Pg", verweis(q.seitenMap.value(*seite).ausgabe));
    if (kinder.size() == 1)
        element.setzen("/K", kinder.front());
    else if (!kinder.isEmpty())
        element.setzen("/K", PdfWert(std::move(kinder)));
    // The first element with an /ID keeps it in the index, also across sources. A later one with
    // the same /ID is carried but not found through the index.
    if (const PdfWert* id = element.wert("/ID"); id && id->zeichenkette() && !_ids.contains(id->zeichenkette()->bytes))
        _ids.insert(id->zeichenkette()->bytes, nummer);
    _neuObjekte.insert(nummer, pdf_objekte::pdfWertText(PdfWert(std::move(element))));
    return verweis(nummer);
}

// Translates an attribute value of the source into the output's numbering. A reference becomes the
// output page, the carried element or a copy of the object it names; streams and whatever lies too
// deep give nothing.
std::optional<PdfWert> Aufbau::_wert(Quelle& q, const PdfWert& wert, int tiefe) {
    if (tiefe > maxWertTiefe)
        return std::nullopt;
    if (const std::optional<PdfVerweis> v = wert.verweis()) {
        if (const auto it = q.seitenMap.constFind(v->nummer); it != q.seitenMap.constEnd())
            return verweis(it->ausgabe);
        if (const auto it = q.getragen.constFind(v->nummer); it != q.getragen.constEnd())
            return verweis(*it);
        if (const auto it = q.kopiert.constFind(v->nummer); it != q.kopiert.constEnd())
            return verweis(*it);
        if (q.objekte->istStrom(v->nummer))
            return std::nullopt;
        const std::optional<PdfWert> objekt = q.objekte->objekt(v->nummer);
        if (!objekt)
            return std::nullopt;
        // A page not taken, or an element not carried. Copying it would follow its /Parent or /P
        // and pull further parts of the source into the output.
        if (const auto d = objekt->dict(); d && (istTyp(*d, "/Page") || (d->enthaelt("/S") && d->enthaelt("/P"))))
            return std::nullopt;
        const qint64 nummer = _neu();
        // Entered before the value is copied, so that an object that refers back to itself finds
        // this number instead of recursing.
        q.kopiert.insert(v->nummer, nummer);
        const std::optional<PdfWert> kopie = _wert(q, *objekt, tiefe + 1);
        _neuObjekte.insert(nummer, kopie ? pdf_objekte::pdfWertText(*kopie) : QByteArray("null"));
        return verweis(nummer);
    }
    if (const auto l = wert.liste()) {
        PdfListe neu;
        neu.reserve(l->size());
        // A lost entry becomes null rather than being removed, as the place in an array can carry
        // meaning. In a dictionary, below, the key is simply left out.
        for (const PdfWert& e : *l)
            neu.append(_wert(q, e, tiefe + 1).value_or(PdfWert()));
        return PdfWert(std::move(neu));
    }
    if (const auto d = wert.dict()) {
        PdfDict neu;
        for (const auto& [schluessel, w] : *d)
            if (std::optional<PdfWert> k = _wert(q, w, tiefe + 1))
                neu.setzen(schluessel, std::move(*k));
        return PdfWert(std::move(neu));
    }
    return wert;
}

// Finds the output annotation that stands for the one an /OBJR names. Object numbers of the source
// mean nothing in the output, so it compares kind and position instead: the same /Subtype, and a
// rectangle that agrees once the page's resizing is applied. The first unclaimed match in the
// order of /Annots wins.
std::optional<qint64> Aufbau::_annotZiel(const Quelle& q, const PdfDict& objr, const std::optional<qint64>& seite) {
    if (!_abgebildet(q, seite))
        return std::nullopt;
    const PdfWert* obj = objr.wert("/Obj");
    const std::shared_ptr<const PdfDict> annot = obj ? q.objekte->dict(*obj) : nullptr;
    if (!annot || istTyp(*annot, "/XObject"))
        return std::nullopt;
    const PdfWert* art = annot->wert("/Subtype");
    const PdfWert* rect = annot->wert("/Rect");
    if (!art || !art->name() || !rect)
        return std::nullopt;
    std::optional<std::array<double, 4>> r = _rechteck(*rect, q.objekte.get());
    if (!r)
        return std::nullopt;
    const Quelle::Ziel& ziel = q.seitenMap.value(*seite);
    // Qualified because the member function _abgebildet hides the free one of the same name.
    if (ziel.groesse)
        r = tag_struktur::_abgebildet(*r, *ziel.groesse, ziel.ecke);
    for (const Annot& a : _annotsDerSeite(ziel.ausgabe))
        if (a.art == art->name()->name && !_beansprucht.contains(a.nummer) && _gleich(a.rechteck, *r))
            return a.nummer;
    return std::nullopt;
}

// Annotations of an output page that have a readable kind and rectangle, read from the file once
// per page. The result refers into the cache, so it is good only until the next page is looked up.
const QList<Aufbau::Annot>& Aufbau::_annotsDerSeite(qint64 seite) {
    auto it = _annotCache.find(seite);
    if (it != _annotCache.end())
        return *it;
    QList<Annot> annots;
    const std::shared_ptr<const PdfDict> d = _lesbar(_roh, seite).dict();
    const PdfWert* liste = d ? d->wert("/Annots") : nullptr;
    std::shared_ptr<const PdfListe> elemente = liste ? liste->liste() : nullptr;
    if (liste && liste->verweis())
        elemente = _lesbar(_roh, liste->verweis()->nummer).liste();
    if (elemente) {
        for (const PdfWert& e : *elemente) {
            // An annotation written directly in the array has no object number that /Obj or a new
            // /StructParent could use.
            const std::optional<PdfVerweis> v = e.verweis();
            if (!v)
                continue;
            const std::shared_ptr<const PdfDict> a = _lesbar(_roh, v->nummer).dict();
            const PdfWert* art = a ? a->wert("/Subtype") : nullptr;
            const PdfWert* rect = a ? a->wert("/Rect") : nullptr;
            const std::optional<std::array<double, 4>> r = rect ? _rechteck(*rect, nullptr) : std::nullopt;
            if (art && art->name() && r)
                annots.append({v->nummer, art->name()->name, *r});
        }
    }
    return *_annotCache.insert(seite, annots);
}

// Sets one integer entry and queues the whole dictionary again, since an update replaces complete
// objects. It starts from the queued text where there is one, so that an earlier change to the
// same object is not lost. An object that is not a dictionary stays as it is.
void Aufbau::_setzen(qint64 nummer, const QByteArray& schluessel, qint64 zahl) {
    const std::shared_ptr<const PdfDict> d =
        (_neuObjekte.contains(nummer) ? _parse(_neuObjekte.value(nummer)) : _lesbar(_roh, nummer)).dict();
    if (!d)
        return;
    PdfDict neu = *d;
    neu.setzen(schluessel, zahl);
    _neuObjekte.insert(nummer, pdf_objekte::pdfWertText(PdfWert(std::move(neu))));
}

// Runs the steps in the order they depend on each other: page map, decisions, numbers, elements,
// parent tree, root, catalog. It returns the file's bytes unchanged when the catalog cannot be
// read or already names a structure tree, and when no element is carried.
QByteArray Aufbau::schreiben() {
    _ausgabeSeiten = pdf_nachtrag::seitenObjekte(_roh);
    // Output pages and origins are matched by position, so differing counts would attach elements
    // to the wrong pages.
    if (_ausgabeSeiten.size() != _herkunft.size())
        throw FormatFehler(QStringLiteral("Seitenzahl passt nicht"));
    const std::optional<qint64> katalogNummer = PdfRoh::verweis(_roh.trailer(), "/Root");
    const std::optional<QByteArray> katalogText = katalogNummer ? _roh.dict(*katalogNummer) : std::nullopt;
    const std::shared_ptr<const PdfDict> katalog = katalogText ? _parse(*katalogText).dict() : nullptr;
    if (!katalog || katalog->enthaelt("/StructTreeRoot"))
        return _roh.daten();

    for (qsizetype i = 0; i < _herkunft.size(); ++i) {
        const std::optional<Ursprung> u = _ursprung(i);
        if (!u)
            continue;
        Quelle& q = _quellen[u->quelle];
        // A source page used twice gives its structure to the first copy only, as an element is
        // written once and names one /Pg. With source page 3 as output pages 2 and 5, page 5 gets
        // no tags from it.
        if (q.seitenMap.contains(u->seite))
            continue;
        Quelle::Ziel ziel{_ausgabeSeiten[i], _herkunft[i]->groesse, {0, 0}};
        // The corner matters only for converting annotation rectangles, and these are converted
        // only on resized pages.
        if (ziel.groesse)
            ziel.ecke = _boxEcke(*q.objekte, u->seite);
        q.seitenMap.insert(u->seite, ziel);
    }

    // Reserved before any element is built, because the top elements name the root as their /P.
    // Its text follows once all its parts are known.
    const qint64 wurzelNummer = _neu();
    PdfListe wurzelKinder;
    PdfDict rollen, klassen;
    for (Quelle& q : _quellen) {
        if (q.seitenMap.isEmpty())
            continue;
        const PdfListe kinder = liste(*q.objekte, q.wurzel->wert("/K"));
        for (const PdfWert& kind : kinder)
            _behaelt(q, kind, std::nullopt, 0);
        // Has to lie between the two passes: all decisions of this source must be final, and
        // _bauen and _wert need the numbers even for elements that come later.
        for (const qint64 element : std::as_const(q.entscheidungsFolge))
            if (q.entscheidung.value(element) && !q.getragen.contains(element))
                q.getragen.insert(element, _neu());
        for (const PdfWert& kind : kinder)
            if (std::optional<PdfWert> k = _bauen(q, kind, wurzelNummer, std::nullopt, 0))
                wurzelKinder.append(std::move(*k));
        for (const auto& [schluessel, ziel] : {std::pair{"/RoleMap", &rollen}, std::pair{"/ClassMap", &klassen}}) {
            const PdfWert* w = q.wurzel->wert(schluessel);
            const std::shared_ptr<const PdfDict> karte = w ? q.objekte->dict(*w) : nullptr;
            if (!karte)
                continue;
            // On a name both sources define, the one from the source with the lower key stays.
            // Elements of the later source then go by that definition.
            for (const auto& [k, v] : *karte)
                if (!ziel->enthaelt(k))
                    if (std::optional<PdfWert> kopie = _wert(q, v, 0))
                        ziel->setzen(k, std::move(*kopie));
        }
    }
    if (wurzelKinder.isEmpty())
        return _roh.daten();

    // Elements numbered but not placed (reached only past a bound) are
    // written as null, so no reference leads out of the file.
    for (qint64 n = _roh.groesse(); n < _naechste; ++n)
        if (_neuObjekte.value(n).isEmpty() && n != wurzelNummer)
            _neuObjekte.insert(n, "null");
    const auto platziert = [this](qint64 nummer) {
        const auto it = _neuObjekte.constFind(nummer);
        return it != _neuObjekte.constEnd() && *it != "null";
    };

    // Keys rise as pairs are added, as a number tree requires. Two tagged pages and one link give
    // keys 0 and 1 with arrays, key 2 with a single element, and 3 as /ParentTreeNextKey.
    PdfListe nums;
    qint64 schluessel = 0;
    for (qsizetype i = 0; i < _herkunft.size(); ++i) {
        const std::optional<Ursprung> u = _ursprung(i);
        if (!u)
            continue;
        const Quelle& q = _quellen[u->quelle];
        // Skips a repeated copy of a source page, because the map names the first copy.
        if (q.seitenMap.value(u->seite).ausgabe != _ausgabeSeiten[i])
            continue;
        const std::shared_ptr<const PdfDict> seite = q.objekte->dict(verweis(u->seite));
        const PdfWert* sp = seite ? seite->wert("/StructParents") : nullptr;
        const std::optional<PdfWert> spWert = sp ? q.objekte->aufloesen(*sp) : std::nullopt;
        const std::optional<qint64> alt = spWert ? spWert->ganzzahl() : std::nullopt;
        if (!alt || !q.elternBaum.contains(*alt))
            continue;
        const std::shared_ptr<const PdfListe> eltern = q.objekte->array(q.elternBaum.value(*alt));
        if (!eltern)
            continue;
        PdfListe neu;
        neu.reserve(eltern->size());
        // The position in this array is the marked-content number used in the page's content.
        // Elements that were dropped therefore leave a null: of three parents with the middle one
        // gone, the third still has to be found at index 2.
        for (const PdfWert& e : *eltern) {
            const std::optional<PdfVerweis> v = e.verweis();
            const auto it = v ? q.getragen.constFind(v->nummer) : q.getragen.constEnd();
            neu.append(it != q.getragen.constEnd() && platziert(*it) ? verweis(*it) : PdfWert());
        }
        nums.append(schluessel);
        nums.append(PdfWert(std::move(neu)));
        // Replaces the key the page had in its source, which could collide with that of a page
        // from another source.
        _setzen(_ausgabeSeiten[i], "/StructParents", schluessel);
        ++schluessel;
    }
    // For an annotation the parent tree holds the element itself, not an array as for a page.
    for (const auto& [annot, element] : std::as_const(_annotEltern)) {
        nums.append(schluessel);
        nums.append(verweis(element));
        _setzen(annot, "/StructParent", schluessel);
        ++schluessel;
    }
    const qint64 baumNummer = _neu();
    _neuObjekte.insert(baumNummer, pdf_objekte::pdfWertText(PdfWert(PdfDict{{"/Nums", PdfWert(std::move(nums))}})));

    PdfDict wurzel{{"/Type", PdfNameWert{"/StructTreeRoot"}}};
    wurzel.setzen("/K", wurzelKinder.size() == 1 ? wurzelKinder.front() : PdfWert(std::move(wurzelKinder)));
    wurzel.setzen("/ParentTree", verweis(baumNummer));
    wurzel.setzen("/ParentTreeNextKey", schluessel);
    if (!rollen.isEmpty())
        wurzel.setzen("/RoleMap", PdfWert(std::move(rollen)));
    if (!klassen.isEmpty())
        wurzel.setzen("/ClassMap", PdfWert(std::move(klassen)));
    if (!_ids.isEmpty()) {
        PdfListe namen;
        for (auto it = _ids.cbegin(); it != _ids.cend(); ++it) {
            namen.append(PdfZeichenkette{it.key()});
            namen.append(verweis(it.value()));
        }
        wurzel.setzen("/IDTree", PdfWert(PdfDict{{"/Names", PdfWert(std::move(namen))}}));
    }
    _neuObjekte.insert(wurzelNummer, pdf_objekte::pdfWertText(PdfWert(std::move(wurzel))));

    PdfDict neuerKatalog = *katalog;
    neuerKatalog.setzen("/StructTreeRoot", verweis(wurzelNummer));
    PdfDict markInfo;
    // Other entries of an existing /MarkInfo are kept; only /Marked is set. The dictionary is
    // written directly into the catalog even if it was an object of its own.
    if (const PdfWert* alt = katalog->wert("/MarkInfo")) {
        std::shared_ptr<const PdfDict> d = alt->dict();
        if (const std::optional<PdfVerweis> v = alt->verweis())
            d = _lesbar(_roh, v->nummer).dict();
        if (d)
            markInfo = *d;
    }
    markInfo.setzen("/Marked", true);
    neuerKatalog.setzen("/MarkInfo", PdfWert(std::move(markInfo)));
    // Queued under its old number, so the trailer's /Root still leads to it.
    _neuObjekte.insert(*katalogNummer, pdf_objekte::pdfWertText(PdfWert(std::move(neuerKatalog))));
    return _roh.nachtragen(_neuObjekte);
}

}  // namespace

// The sizes only decide where `job` runs; it has to bring its own data, and that must stay valid
// on another thread. Below the bound it runs before this function returns, and an exception from
// it then comes out of the call itself instead of the future.
QFuture<QByteArray> imHintergrund(const QByteArray& pdf, const QMap<int, QByteArray>& quellen,
                                  std::function<QByteArray()> job) {
    qsizetype summe = pdf.size();
    for (const QByteArray& q : quellen)
        summe += q.size();
    if (summe >= hintergrundAb)
        return QtConcurrent::run(std::move(job));
    return QtFuture::makeReadyFuture(job());
}

// Parses each source once, however many pages come from it, and leaves out sources that no page
// names or whose bytes are not there. The bytes stay beside the objects because verschluesselt
// searches the raw file.
QMap<int, GeleseneQuelle> quellenLesen(const QList<std::optional<SeitenHerkunft>>& herkunft,
                                       const QMap<int, QByteArray>& quellen) {
    QMap<int, GeleseneQuelle> gelesen;
    for (const std::optional<SeitenHerkunft>& h : herkunft) {
        if (!h || gelesen.contains(h->quelle))
            continue;
        const auto it = quellen.constFind(h->quelle);
        if (it == quellen.constEnd())
            continue;
        gelesen.insert(h->quelle, {*it, std::make_shared<const PdfObjekte>(PdfObjekte::text(*it))});
    }
    return gelesen;
}

QByteArray tagStrukturAusGelesenen(const QByteArray& pdf, const QList<std::optional<SeitenHerkunft>>& herkunft,
                                   const QMap<int, GeleseneQuelle>& quellen) {
    // Without a single origin there is nothing to carry, so neither the sources nor the output are
    // read any further.
    if (std::none_of(herkunft.begin(), herkunft.end(), [](const auto& h) { return h.has_value(); }))
        return pdf;
    // Only the parent-tree keys of the pages taken are needed.
    QMap<int, Quelle> lesbar;
    for (auto it = quellen.cbegin(); it != quellen.cend(); ++it) {
        const PdfObjekte& objekte = *it->objekte;
        const std::optional<PdfVerweis> w = objekte.wurzel();
        const std::shared_ptr<const PdfDict> katalog = w ? objekte.dict(*w) : nullptr;
        const PdfWert* baum = katalog ? katalog->wert("/StructTreeRoot") : nullptr;
        const std::shared_ptr<const PdfDict> wurzel = baum ? objekte.dict(*baum) : nullptr;
        // Such a source is left out as a whole: its pages count as having no origin, while the
        // other sources are still carried.
        if (!wurzel || verschluesselt(it->daten))
            continue;
        Quelle q{it->objekte, wurzel, objekte.seitenNummern(), {}};
        if (const PdfWert* eltern = wurzel->wert("/ParentTree"))
            q.elternBaum = _zahlBaum(objekte, *eltern);
        lesbar.insert(it.key(), std::move(q));
    }
    if (lesbar.isEmpty())
        return pdf;
    const PdfRoh roh(pdf);
    return Aufbau(roh, herkunft, std::move(lesbar)).schreiben();
}

// Tells whether a source with pages taken has a structure tree that tagStrukturAusGelesenen would
// pass over, being encrypted or not a dictionary. The tests here and there have to stay in step.
// Origins marked nurZiel do not count as pages taken.
bool baumUnlesbar(const QList<std::optional<SeitenHerkunft>>& herkunft, const QMap<int, GeleseneQuelle>& quellen) {
    QSet<int> genommen;
    for (const std::optional<SeitenHerkunft>& h : herkunft)
        if (h && !h->nurZiel)
            genommen.insert(h->quelle);
    for (auto it = quellen.cbegin(); it != quellen.cend(); ++it) {
        if (!genommen.contains(it.key()))
            continue;
        const PdfObjekte& objekte = *it->objekte;
        const std::optional<PdfVerweis> w = objekte.wurzel();
        const std::shared_ptr<const PdfDict> katalog = w ? objekte.dict(*w) : nullptr;
        const PdfWert* baum = katalog ? katalog->wert("/StructTreeRoot") : nullptr;
        // A missing or null entry means an untagged source and is no reason to report anything.
        if (baum && !baum->istNull() && (!objekte.dict(*baum) || verschluesselt(it->daten)))
            return true;
    }
    return false;
}

// Walks a name or number tree and hands each key and value to `paar` in tree order, unresolved. It
// uses its own stack instead of recursion, and the visited set together with the depth bound ends
// it on trees whose /Kids lead back upwards.
void _baumPaare(const PdfObjekte& objekte, const PdfWert& wurzel, QByteArrayView paare,
                const std::function<void(const PdfWert&, const PdfWert&)>& paar) {
    QSet<qint64> besucht;
    std::vector<std::pair<PdfWert, int>> stapel{{wurzel, 0}};
    while (!stapel.empty()) {
        auto [knoten, tiefe] = std::move(stapel.back());
        stapel.pop_back();
        if (tiefe >= maxBaumTiefe)
            continue;
        if (const std::optional<PdfVerweis> v = knoten.verweis()) {
            if (besucht.contains(v->nummer))
                continue;
            besucht.insert(v->nummer);
        }
        const std::shared_ptr<const PdfDict> d = objekte.dict(knoten);
        if (!d)
            continue;
        // A last key without a value is ignored: five entries give the pairs (0, 1) and (2, 3).
        if (const PdfWert* liste = d->wert(paare))
            if (const std::shared_ptr<const PdfListe> l = objekte.array(*liste))
                for (qsizetype i = 0; i + 1 < l->size(); i += 2)
                    paar((*l)[i], (*l)[i + 1]);
        if (const PdfWert* kids = d->wert("/Kids"))
            if (const std::shared_ptr<const PdfListe> l = objekte.array(*kids))
                // Reversed onto the stack, so kids are read in their order.
                for (auto it = l->crbegin(); it != l->crend(); ++it)
                    stapel.emplace_back(*it, tiefe + 1);
    }
}

QHash<qint64, PdfWert> _zahlBaum(const PdfObjekte& objekte, const PdfWert& wurzel) {
    QHash<qint64, PdfWert> werte;
    // A later pair with the same key replaces an earlier one.
    _baumPaare(objekte, wurzel, "/Nums", [&](const PdfWert& k, const PdfWert& v) {
        if (const std::optional<qint64> zahl = k.ganzzahl())
            werte.insert(*zahl, v);
    });
    return werte;
}

// Returns left, bottom, right, top whichever corners were written: [300 700 100 650] becomes {100,
// 650, 300, 700}. With `objekte` null, only direct numbers in a direct array are accepted.
std::optional<std::array<double, 4>> _rechteck(const PdfWert& wert, const PdfObjekte* objekte) {
    std::shared_ptr<const PdfListe> l = objekte ? objekte->array(wert) : wert.liste();
    if (!l || l->size() != 4)
        return std::nullopt;
    double z[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> x = objekte ? objekte->zahl((*l)[i]) : (*l)[i].zahl();
        if (!x)
            return std::nullopt;
        z[i] = *x;
    }
    return std::array<double, 4>{std::min(z[0], z[2]), std::min(z[1], z[3]), std::max(z[0], z[2]),
                                 std::max(z[1], z[3])};
}

// Scales about the old box corner, which lands on (dx, dy). With factor 0.5, corner (10, 20), dx
// 30 and dy 40 the offsets are 25 and 30, and {10, 20, 110, 220} becomes {30, 40, 80, 140}.
std::array<double, 4> _abgebildet(const std::array<double, 4>& r, const SeitenSkalierung& g,
                                  std::pair<double, double> box) {
    const double ex = g.dx - g.faktor * box.first;
    const double ey = g.dy - g.faktor * box.second;
    return {r[0] * g.faktor + ex, r[1] * g.faktor + ey, r[2] * g.faktor + ex, r[3] * g.faktor + ey};
}

// Lower left corner of the page's visible box. Both boxes can be inherited, so the /Parent chain
// is climbed for each. The crop box is sought along the entire chain first, so an inherited one
// goes before the page's own media box.
std::pair<double, double> _boxEcke(const PdfObjekte& objekte, qint64 seite) {
    for (const char* schluessel : {"/CropBox", "/MediaBox"}) {
        PdfWert knoten = PdfVerweis{seite};
        QSet<qint64> besucht;
        for (int tiefe = 0; tiefe < 64; ++tiefe) {
            if (const std::optional<PdfVerweis> v = knoten.verweis()) {
                if (besucht.contains(v->nummer))
                    break;
                besucht.insert(v->nummer);
            }
            const std::shared_ptr<const PdfDict> d = objekte.dict(knoten);
            if (!d)
                break;
            if (const PdfWert* box = d->wert(schluessel))
                if (const std::optional<std::array<double, 4>> r = _rechteck(*box, &objekte))
                    return {(*r)[0], (*r)[1]};
            const PdfWert* eltern = d->wert("/Parent");
            if (!eltern)
                break;
            knoten = *eltern;
        }
    }
    // Neither box could be read; the corner is then taken as the origin.
    return {0, 0};
}

bool _gleich(const std::array<double, 4>& a, const std::array<double, 4>& b) {
    // One unit of tolerance per side absorbs rounding: 100 and 100.9 agree, 100 and 101.5 do not.
    // Written as a negated <= so that a NaN counts as different.
    for (int i = 0; i < 4; ++i)
        if (!(std::abs(a[i] - b[i]) <= 1.0))
            return false;
    return true;
}

PdfWert _parse(const QByteArray& text) { return PdfParser(text).wert(); }

// Reads an output object without failing: a missing or unreadable one gives a null value, which
// the callers see as neither dictionary nor array. For an object that begins with a dictionary
// only that part is parsed, so the data of a stream behind it does not get in the way.
PdfWert _lesbar(const PdfRoh& roh, qint64 nummer) {
    try {
        const std::optional<QByteArray> text = roh.objekt(nummer);
        return text ? _parse(text->startsWith("<<") ? text->left(pdf_nachtrag::dictEnde(*text, 0)) : *text)
                    : PdfWert();
    } catch (const Fehler&) {
        return PdfWert();
    }
}

}  // namespace velmor::tag_struktur

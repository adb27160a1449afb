// What the updates after a signed revision change of it, judged by what
// each changed object is in that revision, and the certification the
// signature carries.
#include "data/signieren/signaturen_finden.h"

#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"
#include "data/pdf/pdf_querverweise.h"
#include "kern/fehler.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

bool GefundeneSignatur::zertifizierungVerletzt() const {
    return zertifizierung && !ganzeDatei && danach > signatur::zertifizierungErlaubt(*zertifizierung);
}

namespace signatur {

NachSignatur zertifizierungErlaubt(int p) {
    switch (p) {
    case 2:
        return NachSignatur::nurFormular;
    case 3:
        return NachSignatur::nurAnmerkungen;
    default:
        // Validation data and document time stamps keep the signatures
        // verifiable; no certification forbids them.
        return NachSignatur::nurValidierung;
    }
}

namespace {

// What a hostile file may make the comparison cost, relative to its size:
// the object text parsed by each reader, the object streams inflated, and
// the stream data compared.
constexpr qint64 sockel = 32LL << 20;
qint64 grenze(qint64 groesse, qint64 jeByte) { return sockel + jeByte * groesse; }
constexpr qint64 maxStromVergleich = 64LL << 20;
// Field trees deeper than this are not walked (the engine does not either).
constexpr int maxFeldTiefe = 32;
constexpr int maxSeitenTiefe = 64;

// One revision of the file as a reader sees it: through its cross-
// reference data, or, where those cannot be trusted, by scanning its text.
class Fassung {
public:
    virtual ~Fassung() = default;
    virtual std::optional<PdfWert> objekt(qint64 nummer) const = 0;
    virtual std::optional<PdfVerweis> wurzel() const = 0;
    virtual std::optional<PdfVerweis> info() const = 0;
    virtual bool istStrom(qint64 nummer) const = 0;
    // Decoded, or with `roh` as stored; none when it cannot be.
    virtual std::optional<QByteArray> stromDaten(qint64 nummer, qint64 max, bool roh) const = 0;
    // The revision names the object (in use), whether or not it reads.
    virtual bool vorhanden(qint64 nummer) const = 0;
    // The newest trailer's /Encrypt.
    virtual std::optional<PdfWert> verschluesselung() const { return std::nullopt; }

    // References followed, at most a few steps (a reference to a reference
    // is rare and a chain of them no real file's).
    std::optional<PdfWert> aufgeloest(const PdfWert& wert) const {
        std::optional<PdfWert> w = wert;
        for (int i = 0; i < 8 && w; ++i) {
            const std::optional<PdfVerweis> v = w->verweis();
            if (!v)
                return w;
            w = objekt(v->nummer);
        }
        return std::nullopt;
    }
    std::shared_ptr<const PdfDict> dict(const PdfWert* wert) const {
        if (!wert)
            return nullptr;
        const std::optional<PdfWert> w = aufgeloest(*wert);
        return w ? w->dict() : nullptr;
    }
    std::shared_ptr<const PdfListe> liste(const PdfWert* wert) const {
        if (!wert)
            return nullptr;
        const std::optional<PdfWert> w = aufgeloest(*wert);
        return w ? w->liste() : nullptr;
    }
};

class QuerverweisFassung : public Fassung {
public:
    explicit QuerverweisFassung(PdfQuerverweise q) : _q(std::move(q)) {}
    std::optional<PdfWert> objekt(qint64 nummer) const override { return _q.objekt(nummer); }
    std::optional<PdfVerweis> wurzel() const override { return _q.wurzel(); }
    std::optional<PdfVerweis> info() const override { return _q.info(); }
    bool istStrom(qint64 nummer) const override { return _q.istStrom(nummer); }
    std::optional<QByteArray> stromDaten(qint64 nummer, qint64 max, bool roh) const override {
        return _q.stromDaten(nummer, max, roh);
    }
    bool vorhanden(qint64 nummer) const override { return _q.lage(nummer).has_value(); }
    std::optional<PdfWert> verschluesselung() const override { return _q.verschluesselung(); }
    const PdfQuerverweise& q() const { return _q; }

private:
    PdfQuerverweise _q;
};

class ScanFassung : public Fassung {
public:
    // `info`: the /Info of the trailer a reader that rebuilds the tables
    // takes.
    ScanFassung(PdfObjekte o, std::optional<PdfVerweis> info) : _o(std::move(o)), _info(info) {}
    std::optional<PdfWert> objekt(qint64 nummer) const override { return _o.objekt(nummer); }
    std::optional<PdfVerweis> wurzel() const override { return _o.wurzel(); }
    std::optional<PdfVerweis> info() const override { return _info; }
    bool istStrom(qint64 nummer) const override { return _o.istStrom(nummer); }
    std::optional<QByteArray> stromDaten(qint64 nummer, qint64 max, bool roh) const override {
        if (!roh)
            return _o.stromDaten(nummer, max);
        const auto bereich = _o.stromBereich(nummer);
        if (!bereich || bereich->second - bereich->first > max)
            return std::nullopt;
        return _o.text().mid(bereich->first, bereich->second - bereich->first);
    }
    bool vorhanden(qint64 nummer) const override { return _o.objektText(nummer).has_value(); }
    const PdfObjekte& o() const { return _o; }

private:
    PdfObjekte _o;
    std::optional<PdfVerweis> _info;
};

QByteArray nameVon(const PdfDict& d, QByteArrayView schluessel) {
    const PdfWert* w = d.wert(schluessel);
    return w && w->name() ? w->name()->name : QByteArray();
}

// The dictionary without the given keys.
PdfWert ohne(const PdfWert& wert, std::initializer_list<const char*> schluessel) {
    const auto d = wert.dict();
    if (!d)
        return wert;
    PdfDict rest;
    for (const PdfDict::Eintrag& e : *d)
        if (std::none_of(schluessel.begin(), schluessel.end(), [&](const char* s) { return e.first == s; }))
            rest.setzen(e.first, e.second);
    return PdfWert(std::move(rest));
}

// A field's type, its own or inherited through /Parent; empty for none.
QByteArray feldTyp(const Fassung& f, std::shared_ptr<const PdfDict> d) {
    for (int i = 0; d && i <= maxFeldTiefe; ++i) {
        if (const PdfWert* typ = d->wert("/FT"))
            return typ->name() ? typ->name()->name : QByteArray();
        d = f.dict(d->wert("/Parent"));
    }
    return {};
}

// What an object of the signed revision is, as bits: an object may be
// reached in several ways.
enum Rolle : quint16 {
    // Drawn on a page: its content, resources, boxes, and everything they
    // reach.
    gezeichnet = 1 << 0,
    // The document's structure beyond the pages (outline, names, actions,
    // tags, layers, permissions) and the signature dictionaries already
    // signed.
    dokument = 1 << 1,
    seitenknoten = 1 << 2,
    katalog = 1 << 3,
    seite = 1 << 4,
    anmerkung = 1 << 5,
    feld = 1 << 6,  // a form field or a widget
    formular = 1 << 7,  // the AcroForm dictionary
    annotsListe = 1 << 8,
    felderListe = 1 << 9,  // /Fields or a field's /Kids
    // Reached from an annotation (its appearance, popup, action), from a
    // field's value or the appearance streams it may be given anew, from
    // the validation data, or from the document information and metadata.
    anmerkungsTeil = 1 << 10,
    feldWert = 1 << 11,
    validierung = 1 << 12,
    metadaten = 1 << 13,
};
constexpr quint16 inhaltsRollen = gezeichnet | dokument | seitenknoten;
constexpr quint16 geruest =
    seitenknoten | katalog | seite | anmerkung | feld | formular | annotsListe | felderListe;

NachSignatur hoeher(NachSignatur a, NachSignatur b) { return std::max(a, b); }

// Whether every update after the signed revision that writes the document
// information (or names another one) also adds validation data or a
// document time stamp, and at least one writes it.
using NebenValidierung = std::function<bool()>;

class Pruefung {
public:
    Pruefung(const Fassung& alt, const Fassung& neu, const std::array<qint64, 4>& bereich, qint64 groesse,
             NebenValidierung nebenValidierung = {})
        : _alt(alt), _neu(neu), _bereich(bereich), _datenBudget(grenze(groesse, 4)),
          _nebenValidierung(std::move(nebenValidierung)) {}

    // The objects the update changed, and the level of each; stops at the
    // first that changes content.
    NachSignatur danach(const QList<qint64>& beruehrt) {
        if (_alt.wurzel() != _neu.wurzel() || !_alt.wurzel())
            return NachSignatur::inhalt;
        QList<qint64> geaendert;
        for (const qint64 n : beruehrt)
            if (!gleich(n))
                geaendert.append(n);
        // The signed revision is read whole, even when no object changed:
        // an object it holds but cannot read (a string its revision leaves
        // open) may read as something else once bytes follow.
        rollenLesen();
        if (_unvollstaendig)
            return NachSignatur::inhalt;
        // The document information the trailer names: its object, or the
        // trailer's reference to it, changed (a new /Info is no object of
        // the signed revision).
        const std::optional<PdfVerweis> infoAlt = _alt.info(), infoNeu = _neu.info();
        bool infoGeaendert = infoAlt != infoNeu;
        NachSignatur stufe = NachSignatur::nichts;
        for (const qint64 n : std::as_const(geaendert)) {
            if (infoAlt && n == infoAlt->nummer && _rollen.value(n) == metadaten) {
                infoGeaendert = true;
                continue;
            }
            stufe = hoeher(stufe, aenderung(n));
            if (stufe == NachSignatur::inhalt)
                return stufe;
        }
        if (infoGeaendert)
            stufe = hoeher(stufe, infoAenderung(infoAlt, infoNeu));
        return stufe;
    }

    // The certification the signature carries, looked for in the signed
    // revision: the catalog's /Perms /DocMDP, and every signed field.
    std::optional<int> zertifizierung() {
        const std::optional<PdfVerweis> wurzel = _alt.wurzel();
        const PdfWert katalogVerweis = wurzel ? PdfWert(*wurzel) : PdfWert();
        const std::shared_ptr<const PdfDict> kat = _alt.dict(&katalogVerweis);
        if (!kat)
            return std::nullopt;
        if (const auto perms = _alt.dict(kat->wert("/Perms")))
            if (const std::optional<int> p = docMdp(perms->wert("/DocMDP"), true))
                return p;
        const auto form = _alt.dict(kat->wert("/AcroForm"));
        if (!form)
            return std::nullopt;
        // Every field once, however the tree is shared.
        QSet<qint64> gesehen;
        std::vector<std::pair<PdfWert, int>> offen;
        if (const auto felder = _alt.liste(form->wert("/Fields")))
            for (const PdfWert& f : *felder)
                offen.push_back({f, 0});
        while (!offen.empty()) {
            const auto [f, tiefe] = offen.back();
            offen.pop_back();
            if (const std::optional<PdfVerweis> v = f.verweis()) {
                if (gesehen.contains(v->nummer))
                    continue;
                gesehen.insert(v->nummer);
            }
            const auto d = _alt.dict(&f);
            if (!d || tiefe > maxFeldTiefe)
                continue;
            if (const std::optional<int> p = docMdp(d->wert("/V"), false))
                return p;
            if (const auto kinder = _alt.liste(d->wert("/Kids")))
                for (const PdfWert& k : *kinder)
                    offen.push_back({k, tiefe + 1});
        }
        return std::nullopt;
    }

private:
    // The permission of a signature dictionary that is this signature's
    // and certifies: its DocMDP reference, or its place under /Perms.
    std::optional<int> docMdp(const PdfWert* wert, bool unterPerms) const {
        const auto sig = _alt.dict(wert);
        if (!sig)
            return std::nullopt;
        const auto bereich = _alt.liste(sig->wert("/ByteRange"));
        if (!bereich || bereich->size() != 4)
            return std::nullopt;
        for (int i = 0; i < 4; ++i)
            if ((*bereich)[i].ganzzahl() != _bereich[size_t(i)])
                return std::nullopt;
        if (const auto referenzen = _alt.liste(sig->wert("/Reference")))
            for (const PdfWert& r : *referenzen) {
                const auto ref = _alt.dict(&r);
                if (!ref || nameVon(*ref, "/TransformMethod") != "/DocMDP")
                    continue;
                const auto parameter = _alt.dict(ref->wert("/TransformParams"));
                const PdfWert* p = parameter ? parameter->wert("/P") : nullptr;
                if (!p)
                    return 2;
                const std::optional<qint64> wert = p->ganzzahl();
                // A value the format does not know allows nothing.
                return wert && *wert >= 1 && *wert <= 3 ? int(*wert) : 1;
            }
        return unterPerms ? std::optional<int>(2) : std::nullopt;
    }

    // Writers that add validation data or a document time stamp note the
    // date and themselves in the document information as they do on every
    // update (/ModDate, /Producer): beside those, that bookkeeping changes
    // nothing the signer vouched for. Any other change of it, or one made
    // by an update that adds no validation data, is a change of the
    // document's properties.
    NachSignatur infoAenderung(const std::optional<PdfVerweis>& alt, const std::optional<PdfVerweis>& neu) {
        const PdfWert a = alt ? PdfWert(*alt) : PdfWert(), b = neu ? PdfWert(*neu) : PdfWert();
        const std::shared_ptr<const PdfDict> x = alt ? _alt.dict(&a) : nullptr;
        const std::shared_ptr<const PdfDict> y = neu ? _neu.dict(&b) : nullptr;
        static const PdfDict leer;
        const QList<QByteArray> schluessel = andereSchluessel(x ? *x : leer, y ? *y : leer);
        if (schluessel.isEmpty())
            return NachSignatur::nichts;
        const bool buchfuehrung = std::all_of(schluessel.begin(), schluessel.end(), [](const QByteArray& k) {
            return k == "/ModDate" || k == "/Producer";
        });
        if (buchfuehrung && neu && _nebenValidierung && _nebenValidierung())
            return NachSignatur::nurValidierung;
        return NachSignatur::nurMetadaten;
    }

    // ---- Whether an object reads the same in both revisions ----

    bool gleich(qint64 n) {
        const std::optional<PdfWert> a = _alt.objekt(n), b = _neu.objekt(n);
        if (!a || !b)
            return !a && !b && !_alt.vorhanden(n) && !_neu.vorhanden(n);
        const bool strom = _alt.istStrom(n);
        if (strom != _neu.istStrom(n))
            return false;
        if (!strom)
            return pdf_objekte::gleicherWert(*a, *b);
        // Written anew unchanged: the same dictionary, and the same data
        // however it is compressed. White space around the data of a
        // content stream (a page's, whose dictionary holds nothing but its
        // length and filters, or a form's) is no content: a writer may end
        // one with a line break or not. In a picture, a font program, a
        // colour profile or a function every byte counts.
        if (!pdf_objekte::gleicherWert(ohne(*a, {"/Length", "/Filter", "/DecodeParms"}),
                                       ohne(*b, {"/Length", "/Filter", "/DecodeParms"})))
            return false;
        const std::optional<QByteArray> x = daten(_alt, n, false), y = daten(_neu, n, false);
        if (x && y) {
            const auto d = a->dict();
            bool inhalt = d && nameVon(*d, "/Subtype") == "/Form";
            if (d && !inhalt)
                inhalt = std::all_of(d->begin(), d->end(), [](const PdfDict::Eintrag& e) {
                    return e.first == "/Length" || e.first == "/Filter" || e.first == "/DecodeParms";
                });
            return inhalt ? x->trimmed() == y->trimmed() : *x == *y;
        }
        // Data neither reader decodes (an image's own filter): as stored.
        if (!pdf_objekte::gleicherWert(ohne(*a, {"/Length"}), ohne(*b, {"/Length"})))
            return false;
        const std::optional<QByteArray> r = daten(_alt, n, true), s = daten(_neu, n, true);
        return r && s && *r == *s;
    }

    std::optional<QByteArray> daten(const Fassung& f, qint64 n, bool roh) {
        if (_datenBudget <= 0)
            return std::nullopt;
        std::optional<QByteArray> d = f.stromDaten(n, std::min(_datenBudget, maxStromVergleich), roh);
        if (d)
            _datenBudget -= d->size();
        return d;
    }

    // ---- What each object is in the signed revision ----

    // Marks the object a reference names; the value to look into when it
    // was not marked so before (none for a value met again, or one that
    // does not read).
    std::optional<PdfWert> betreten(const PdfWert& wert, quint16 rolle) {
        const std::optional<PdfVerweis> v = wert.verweis();
        if (!v)
            return wert;
        quint16& bits = _rollen[v->nummer];
        if (bits & rolle)
            return std::nullopt;
        bits |= rolle;
        std::optional<PdfWert> w = _alt.objekt(v->nummer);
        if (!w && _alt.vorhanden(v->nummer))
            _unvollstaendig = true;
        return w;
    }

    void rollenLesen() {
        const std::optional<PdfVerweis> wurzel = _alt.wurzel();
        if (const std::optional<PdfVerweis> info = _alt.info())
            _auftraege.push_back({PdfWert(*info), metadaten});
        // How every string and stream is decrypted.
        if (const std::optional<PdfWert> verschluesselung = _alt.verschluesselung())
            _auftraege.push_back({*verschluesselung, dokument});
        const std::optional<PdfWert> k = betreten(PdfWert(*wurzel), katalog);
        const std::shared_ptr<const PdfDict> kat = k ? k->dict() : nullptr;
        if (!kat) {
            _unvollstaendig = true;
            return;
        }
        for (const auto& [schluessel, wert] : *kat) {
            if (schluessel == "/Pages")
                seitenbaum(wert, 0);
            else if (schluessel == "/AcroForm")
                formularLesen(wert);
            else if (schluessel == "/Metadata")
                _auftraege.push_back({wert, metadaten});
            else if (schluessel == "/DSS" || schluessel == "/Extensions")
                _auftraege.push_back({wert, validierung});
            else if (schluessel != "/Type")
                _auftraege.push_back({wert, dokument});
        }
        // The structure is known; now what hangs below it, each object
        // once for each way it is reached.
        while (!_auftraege.empty()) {
            const auto [wert, rolle] = _auftraege.back();
            _auftraege.pop_back();
            tiefLesen(wert, rolle, 0);
        }
    }

    // Every reference inside the value, in the given role. Only what is
    // drawn passes into the structure (a page's content may draw an
    // annotation's appearance); the other roles stop there: an outline
    // entry that leads to a page does not make the page part of the outline.
    void tiefLesen(const PdfWert& wert, quint16 rolle, int tiefe) {
        if (tiefe > 64)
            return;
        if (const std::optional<PdfVerweis> v = wert.verweis()) {
            if (rolle != gezeichnet && (_rollen.value(v->nummer) & geruest))
                return;
            // Kept for later rather than followed at once: a chain of a
            // million references must not become as deep a recursion.
            if (std::optional<PdfWert> w = betreten(wert, rolle))
                _auftraege.push_back({std::move(*w), rolle});
            return;
        }
        if (const auto l = wert.liste()) {
            for (const PdfWert& e : *l)
                tiefLesen(e, rolle, tiefe + 1);
        } else if (const auto d = wert.dict()) {
            for (const auto& [schluessel, w] : *d)
                tiefLesen(w, rolle, tiefe + 1);
        }
    }

    // An array that holds structure: the array object itself is marked,
    // its entries go to `kind`.
    void listeLesen(const PdfWert& wert, quint16 rolle, const std::function<void(const PdfWert&)>& kind) {
        const std::optional<PdfWert> w = betreten(wert, rolle);
        const std::shared_ptr<const PdfListe> l = w ? w->liste() : nullptr;
        if (!l)
            return;
        for (const PdfWert& e : *l)
            kind(e);
    }

    void seitenbaum(const PdfWert& wert, int tiefe) {
        if (tiefe > maxSeitenTiefe) {
            _unvollstaendig = true;
            return;
        }
        const std::optional<PdfVerweis> v = wert.verweis();
        // A page or a node by what it is in the signed revision: a node has
        // /Kids and is no /Page.
        std::optional<PdfWert> w = v ? _alt.objekt(v->nummer) : std::optional<PdfWert>(wert);
        const std::shared_ptr<const PdfDict> d = w ? w->dict() : nullptr;
        if (!d) {
            if (v)
                _rollen[v->nummer] |= seitenknoten;
            if (!v || _alt.vorhanden(v->nummer))
                _unvollstaendig = true;
            return;
        }
        const bool knoten = d->wert("/Kids") && nameVon(*d, "/Type") != "/Page";
        if (v) {
            quint16& bits = _rollen[v->nummer];
            const quint16 rolle = knoten ? seitenknoten : seite;
            if (bits & rolle)
                return;
            bits |= rolle;
        }
        for (const auto& [schluessel, e] : *d) {
            if (schluessel == "/Parent" || schluessel == "/Type" || schluessel == "/Count")
                continue;
            if (knoten) {
                if (schluessel == "/Kids")
                    listeLesen(e, dokument, [&](const PdfWert& k) { seitenbaum(k, tiefe + 1); });
                else
                    // Inherited by the pages: resources, boxes, rotation.
                    _auftraege.push_back({e, gezeichnet});
            } else if (schluessel == "/Annots") {
                listeLesen(e, annotsListe, [&](const PdfWert& a) { anmerkungLesen(a); });
            } else if (schluessel == "/B" || schluessel == "/AA" || schluessel == "/Trans" ||
                       schluessel == "/PresSteps") {
                _auftraege.push_back({e, dokument});
            } else {
                _auftraege.push_back({e, gezeichnet});
            }
        }
    }

    void anmerkungLesen(const PdfWert& wert) {
        const std::optional<PdfVerweis> v = wert.verweis();
        const std::optional<PdfWert> w = v ? _alt.objekt(v->nummer) : std::optional<PdfWert>(wert);
        const std::shared_ptr<const PdfDict> d = w ? w->dict() : nullptr;
        if (d && nameVon(*d, "/Subtype") == "/Widget") {
            feldLesen(wert, 0, {});
            return;
        }
        if (!betreten(wert, anmerkung) || !d)
            return;
        for (const auto& [schluessel, e] : *d)
            if (schluessel == "/A" || schluessel == "/AA")
                // What it does when used is the document's behaviour.
                _auftraege.push_back({e, dokument});
            else if (schluessel != "/P" && schluessel != "/Parent")
                _auftraege.push_back({e, anmerkungsTeil});
    }

    void formularLesen(const PdfWert& wert) {
        const std::optional<PdfWert> w = betreten(wert, formular);
        const std::shared_ptr<const PdfDict> d = w ? w->dict() : nullptr;
        if (!d)
            return;
        for (const auto& [schluessel, e] : *d) {
            if (schluessel == "/Fields")
                listeLesen(e, felderListe, [&](const PdfWert& f) { feldLesen(f, 0, {}); });
            else if (schluessel == "/DR")
                mittelLesen(e);
            else if (schluessel == "/DA" || schluessel == "/NeedAppearances" || schluessel == "/Q")
                _auftraege.push_back({e, feldWert});
            else if (schluessel != "/SigFlags")
                _auftraege.push_back({e, dokument});
        }
    }

    void feldLesen(const PdfWert& wert, int tiefe, const QByteArray& geerbterTyp) {
        if (tiefe > maxFeldTiefe) {
            _unvollstaendig = true;
            return;
        }
        const std::optional<PdfWert> w = betreten(wert, feld);
        const std::shared_ptr<const PdfDict> d = w ? w->dict() : nullptr;
        if (!d)
            return;
        const QByteArray typ = d->wert("/FT") || geerbterTyp.isEmpty() ? feldTyp(_alt, d) : geerbterTyp;
        // A signature made locks its field and widget: their appearance
        // shows the signature on the page, and nothing of it may change.
        const bool gesperrt = typ == "/Sig" && signiertesFeld(d);
        for (const auto& [schluessel, e] : *d) {
            if (schluessel == "/Kids") {
                listeLesen(e, felderListe, [&](const PdfWert& k) { feldLesen(k, tiefe + 1, typ); });
            } else if (schluessel == "/Parent") {
                // What a widget inherits: the parent is a field even when
                // the tree does not list it.
                feldLesen(e, tiefe + 1, {});
            } else if ((schluessel == "/V" && typ == "/Sig") || (gesperrt && schluessel != "/P")) {
                // A signature already made: nothing of it may change.
                _auftraege.push_back({e, dokument});
            } else if (schluessel == "/A" || schluessel == "/AA") {
                // What the field does when used or when the document
                // computes it is the document's behaviour, not its value.
                _auftraege.push_back({e, dokument});
            } else if (schluessel == "/AP") {
                erscheinungLesen(e);
            } else if (schluessel == "/V" || schluessel == "/AS" || schluessel == "/I" || schluessel == "/RV") {
                _auftraege.push_back({e, feldWert});
            } else if (schluessel != "/P") {
                _auftraege.push_back({e, anmerkungsTeil});
            }
        }
    }

    // A field's appearances are given anew when it is filled in: the /AP
    // dictionary, its states and their streams. What those streams draw
    // with is another matter: a font or a picture they share with other
    // appearances (or the page) redrawn changes values already signed,
    // which no filling in does.
    void erscheinungLesen(const PdfWert& wert) {
        const std::optional<PdfWert> w = betreten(wert, feldWert);
        const std::shared_ptr<const PdfDict> d = w ? w->dict() : nullptr;
        if (!d)
            return;
        for (const auto& [art, e] : *d)
            erscheinungsStrom(e, true);
    }

    // A stream of an appearance, or (with `zustaende`) the dictionary of
    // the streams for each state.
    void erscheinungsStrom(const PdfWert& wert, bool zustaende) {
        const std::optional<PdfVerweis> v = wert.verweis();
        const std::optional<PdfWert> w = betreten(wert, feldWert);
        const std::shared_ptr<const PdfDict> d = w ? w->dict() : nullptr;
        if (!d)
            return;
        if (!v || !_alt.istStrom(v->nummer)) {
            if (zustaende)
                for (const auto& [zustand, e] : *d)
                    erscheinungsStrom(e, false);
            return;
        }
        for (const auto& [schluessel, e] : *d) {
            if (schluessel == "/Resources")
                mittelLesen(e);
            else
                _auftraege.push_back({e, feldWert});
        }
    }

    // Resources of field appearances (the form's /DR among them): the
    // dictionaries that list them may gain an entry when a field is
    // filled in; what they list is drawn.
    void mittelLesen(const PdfWert& wert) {
        const std::optional<PdfWert> w = betreten(wert, feldWert);
        const std::shared_ptr<const PdfDict> d = w ? w->dict() : nullptr;
        if (!d)
            return;
        for (const auto& [art, e] : *d) {
            const std::optional<PdfWert> liste = betreten(e, feldWert);
            const std::shared_ptr<const PdfDict> l = liste ? liste->dict() : nullptr;
            if (!l)
                continue;
            for (const auto& [name, mittel] : *l)
                _auftraege.push_back({mittel, gezeichnet});
        }
    }

    // ---- What a change of one object amounts to ----

    NachSignatur aenderung(qint64 n) {
        const quint16 bits = _rollen.value(n);
        if (bits & inhaltsRollen)
            return NachSignatur::inhalt;
        const std::optional<PdfWert> a = _alt.objekt(n), b = _neu.objekt(n);
        NachSignatur stufe = NachSignatur::nichts;
        if (bits & geruest) {
            if (bits & katalog)
                stufe = hoeher(stufe, katalogAenderung(a, b));
            if (bits & seite)
                stufe = hoeher(stufe, seitenAenderung(a, b));
            if (bits & formular)
                stufe = hoeher(stufe, formularAenderung(a, b));
            if (bits & feld)
                stufe = hoeher(stufe, feldAenderung(a, b));
            if (bits & anmerkung)
                stufe = hoeher(stufe, a ? anmerkungAenderung(a, b) : neuesElement(PdfWert(PdfVerweis{n})));
            if (bits & (annotsListe | felderListe))
                stufe = hoeher(stufe, listenWerte(a, b));
            return stufe;
        }
        if (bits & anmerkungsTeil)
            stufe = hoeher(stufe, NachSignatur::nurAnmerkungen);
        if (bits & feldWert)
            stufe = hoeher(stufe, NachSignatur::nurFormular);
        if (bits & metadaten)
            stufe = hoeher(stufe, NachSignatur::nurMetadaten);
        if (bits & validierung)
            stufe = hoeher(stufe, NachSignatur::nurValidierung);
        // Nothing of the signed revision reaches it: what changes it can
        // only show through another object that now refers to it, and
        // that one is judged itself.
        return stufe;
    }

    // Two values of the same key, each resolved in its own revision when
    // the reference changed; equal references are judged as objects.
    // Two referenced values are compared once however many objects name
    // them: pages that share one array of annotations, all pointed to
    // another.
    using Vergleich = NachSignatur (Pruefung::*)(const std::optional<PdfWert>&, const std::optional<PdfWert>&);
    NachSignatur eintrag(const PdfWert* a, const PdfWert* b, Vergleich vergleich) {
        const auto nummer = [](const PdfWert* w) {
            const std::optional<PdfVerweis> v = w ? w->verweis() : std::nullopt;
            return v ? v->nummer : qint64(-1);
        };
        const std::pair<qint64, qint64> paar{nummer(a), nummer(b)};
        if (paar.first >= 0 && paar.first == paar.second)
            return NachSignatur::nichts;
        const bool verweise = paar.first >= 0 && paar.second >= 0;
        if (verweise)
            if (const auto it = _verglichen.constFind(paar); it != _verglichen.constEnd())
                return *it;
        const NachSignatur stufe =
            (this->*vergleich)(a ? _alt.aufgeloest(*a) : std::nullopt, b ? _neu.aufgeloest(*b) : std::nullopt);
        if (verweise)
            _verglichen.insert(paar, stufe);
        return stufe;
    }

    // Keys whose values differ, each once.
    static QList<QByteArray> andereSchluessel(const PdfDict& a, const PdfDict& b) {
        QList<QByteArray> r;
        for (const auto& [k, w] : a) {
            const PdfWert* x = b.wert(k);
            if (!x || !pdf_objekte::gleicherWert(w, *x))
                r.append(k);
        }
        for (const auto& [k, w] : b)
            if (!a.wert(k))
                r.append(k);
        return r;
    }

    NachSignatur katalogAenderung(const std::optional<PdfWert>& a, const std::optional<PdfWert>& b) {
        const auto x = a ? a->dict() : nullptr, y = b ? b->dict() : nullptr;
        if (!x || !y)
            return NachSignatur::inhalt;
        NachSignatur stufe = NachSignatur::nichts;
        for (const QByteArray& k : andereSchluessel(*x, *y)) {
            if (k == "/AcroForm")
                stufe = hoeher(stufe, eintrag(x->wert(k), y->wert(k), &Pruefung::formularAenderung));
            else if (k == "/Metadata")
                stufe = hoeher(stufe, NachSignatur::nurMetadaten);
            else if (k == "/DSS" || k == "/Extensions")
                stufe = hoeher(stufe, NachSignatur::nurValidierung);
            else
                return NachSignatur::inhalt;
        }
        return stufe;
    }

    NachSignatur seitenAenderung(const std::optional<PdfWert>& a, const std::optional<PdfWert>& b) {
        const auto x = a ? a->dict() : nullptr, y = b ? b->dict() : nullptr;
        if (!x || !y)
            return NachSignatur::inhalt;
        NachSignatur stufe = NachSignatur::nichts;
        for (const QByteArray& k : andereSchluessel(*x, *y)) {
            if (k != "/Annots")
                return NachSignatur::inhalt;
            stufe = hoeher(stufe, eintrag(x->wert(k), y->wert(k), &Pruefung::listenWerte));
        }
        return stufe;
    }

    // An annotation of the signed revision changed is an annotation
    // changed, unless its actions changed: those are the document's
    // behaviour, as a field's are.
    static NachSignatur anmerkungAenderung(const std::optional<PdfWert>& a, const std::optional<PdfWert>& b) {
        const auto x = a ? a->dict() : nullptr, y = b ? b->dict() : nullptr;
        if (x && y)
            for (const QByteArray& k : andereSchluessel(*x, *y))
                if (k == "/A" || k == "/AA")
                    return NachSignatur::inhalt;
        return NachSignatur::nurAnmerkungen;
    }

    NachSignatur formularAenderung(const std::optional<PdfWert>& a, const std::optional<PdfWert>& b) {
        const auto x = a ? a->dict() : nullptr, y = b ? b->dict() : nullptr;
        if (!y)
            return NachSignatur::nurAnmerkungen;
        static const PdfDict leer;
        NachSignatur stufe = NachSignatur::nichts;
        for (const QByteArray& k : andereSchluessel(x ? *x : leer, *y)) {
            if (k == "/Fields")
                stufe = hoeher(stufe, eintrag(x ? x->wert(k) : nullptr, y->wert(k), &Pruefung::listenWerte));
            else if (k == "/SigFlags")
                // Set by a document time stamp as by any signature.
                stufe = hoeher(stufe, NachSignatur::nurValidierung);
            else if (k == "/DR" || k == "/DA" || k == "/NeedAppearances" || k == "/Q")
                stufe = hoeher(stufe, NachSignatur::nurFormular);
            else
                return NachSignatur::inhalt;
        }
        return stufe;
    }

    NachSignatur feldAenderung(const std::optional<PdfWert>& a, const std::optional<PdfWert>& b) {
        const auto x = a ? a->dict() : nullptr, y = b ? b->dict() : nullptr;
        if (!x)
            return b ? neuesElement(*b) : NachSignatur::nurAnmerkungen;
        if (!y)
            return signiertesFeld(x) ? NachSignatur::inhalt : NachSignatur::nurAnmerkungen;
        const bool signatur = feldTyp(_alt, x) == "/Sig";
        const bool gesperrt = signatur && signiertesFeld(x);
        NachSignatur stufe = NachSignatur::nichts;
        for (const QByteArray& k : andereSchluessel(*x, *y)) {
            if (k == "/VelmorWidget")
                // The mark this program's save leaves on every widget it
                // writes: no reader shows anything of it.
                continue;
            if (gesperrt || k == "/A" || k == "/AA")
                // A signed field and its widget are part of what the
                // signature vouches for; an action is the document's
                // behaviour, whichever field carries it.
                return NachSignatur::inhalt;
            if (k == "/V" && signatur)
                // An empty signature field signed; a signature replaced is
                // no form filling, and one that names a signature already
                // there makes no new one.
                stufe = hoeher(stufe, x->wert(k)                   ? NachSignatur::inhalt
                                      : ausAlterFassung(y->wert(k)) ? NachSignatur::nurAnmerkungen
                                                                    : neueSignatur(*y, *y, false));
            else if (k == "/V" || k == "/AP" || k == "/AS" || k == "/I" || k == "/RV" || k == "/M")
                stufe = hoeher(stufe, NachSignatur::nurFormular);
            else if (k == "/Kids")
                stufe = hoeher(stufe, eintrag(x->wert(k), y->wert(k), &Pruefung::listenWerte));
            else
                stufe = hoeher(stufe, NachSignatur::nurAnmerkungen);
        }
        return stufe;
    }

    // An array of annotations or fields: entries removed, moved or added.
    // An added signature field (or its widget) is a further signature;
    // anything else added is an annotation or a field.
    NachSignatur listenAenderung(const std::shared_ptr<const PdfListe>& a, const std::shared_ptr<const PdfListe>& b) {
        static const PdfListe leer;
        const PdfListe& x = a ? *a : leer;
        const PdfListe& y = b ? *b : leer;
        const auto schluessel = [](const PdfWert& w) {
            const std::optional<PdfVerweis> v = w.verweis();
            return v ? QByteArray::number(v->nummer) : pdf_objekte::pdfWertText(w);
        };
        QList<QByteArray> vorher, nachher;
        for (const PdfWert& w : x)
            vorher.append(schluessel(w));
        for (const PdfWert& w : y)
            nachher.append(schluessel(w));
        const QSet<QByteArray> alte(vorher.cbegin(), vorher.cend());
        const QSet<QByteArray> neue(nachher.cbegin(), nachher.cend());
        NachSignatur stufe = NachSignatur::nichts;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!neue.contains(vorher[i])) {
                stufe = NachSignatur::nurAnmerkungen;
                if (signiertesFeld(_alt.dict(&x[i])))
                    return NachSignatur::inhalt;
            }
        QList<QByteArray> gebliebene;
        for (qsizetype i = 0; i < y.size(); ++i) {
            if (alte.contains(nachher[i]))
                gebliebene.append(nachher[i]);
            else
                stufe = hoeher(stufe, neuesElement(y[i]));
        }
        QList<QByteArray> alteGeblieben;
        for (const QByteArray& k : std::as_const(vorher))
            if (neue.contains(k))
                alteGeblieben.append(k);
        if (alteGeblieben != gebliebene)
            stufe = hoeher(stufe, NachSignatur::nurAnmerkungen);
        return stufe;
    }

    NachSignatur listenWerte(const std::optional<PdfWert>& a, const std::optional<PdfWert>& b) {
        return listenAenderung(a ? a->liste() : nullptr, b ? b->liste() : nullptr);
    }

    // An entry added to /Annots, /Fields or a field's /Kids. A further
    // signature only when the update makes it whole: a signature field of
    // its own, unsigned or signed with a signature dictionary it writes.
    // An object of the signed revision listed again, a widget added to a
    // field that revision has, or a field whose value is a signature
    // already there shows on the page as any annotation does.
    // A signature field of the signed revision that is signed there (or
    // one of its widgets): taken away, readers that list signatures by
    // their fields no longer show the signature.
    bool signiertesFeld(std::shared_ptr<const PdfDict> d) const {
        bool wert = false;
        for (int i = 0; d && i <= maxFeldTiefe; ++i) {
            wert = wert || d->wert("/V");
            if (const PdfWert* typ = d->wert("/FT"))
                return wert && typ->name() && typ->name()->name == "/Sig";
            d = _alt.dict(d->wert("/Parent"));
        }
        return false;
    }

    // A reference to an object the signed revision holds.
    bool ausAlterFassung(const PdfWert* w) const {
        const std::optional<PdfVerweis> v = w ? w->verweis() : std::nullopt;
        return v && _alt.vorhanden(v->nummer);
    }

    NachSignatur neuesElement(const PdfWert& eintrag) {
        const auto alt = [this](const PdfWert* w) { return ausAlterFassung(w); };
        const std::shared_ptr<const PdfDict> widget = _neu.dict(&eintrag);
        // What the entry is now counts, not the number it carries: a number
        // the signed revision used (its document information, an
        // appearance) may hold anything by now. A script that comes with it,
        // on the entry, its parents or any of its kids (which need stand in
        // no /Annots to run), runs in the signed document and may paint over
        // or rewrite what the pages show: no permission covers it.
        if (widget && skriptImFeldbaum(eintrag))
            return NachSignatur::inhalt;
        if (alt(&eintrag) && gleich(eintrag.verweis()->nummer))
            // Listed again as the signed revision has it.
            return NachSignatur::nurAnmerkungen;
        std::shared_ptr<const PdfDict> d = widget;
        for (int i = 0; d && i <= maxFeldTiefe; ++i) {
            if (const PdfWert* typ = d->wert("/FT")) {
                if (!typ->name() || typ->name()->name != "/Sig" || alt(d->wert("/V")))
                    return NachSignatur::nurAnmerkungen;
                return neueSignatur(*d, *widget, true);
            }
            const PdfWert* eltern = d->wert("/Parent");
            if (alt(eltern))
                return NachSignatur::nurAnmerkungen;
            d = _neu.dict(eltern);
        }
        return NachSignatur::nurAnmerkungen;
    }

    // Whether the entry, its parents or any field or widget below it
    // carries an action that runs code. What the signed revision holds
    // unchanged was signed with it and is not looked into. Each dictionary
    // once, at most as deep as field trees are walked.
    bool skriptImFeldbaum(const PdfWert& eintrag) {
        const auto unveraendert = [this](const PdfWert& w) {
            const std::optional<PdfVerweis> v = w.verweis();
            return v && _alt.vorhanden(v->nummer) && gleich(v->nummer);
        };
        QSet<qint64> gesehen;
        std::vector<std::pair<PdfWert, int>> offen{{eintrag, 0}};
        std::shared_ptr<const PdfDict> eltern = _neu.dict(&eintrag);
        for (int i = 0; eltern && i <= maxFeldTiefe; ++i) {
            const PdfWert* p = eltern->wert("/Parent");
            if (!p || unveraendert(*p))
                break;
            offen.push_back({*p, maxFeldTiefe});
            eltern = _neu.dict(p);
        }
        for (int schritte = 0; !offen.empty(); ++schritte) {
            if (schritte > 4096)
                // A tree larger than any form: not vouched for.
                return true;
            const auto [w, tiefe] = offen.back();
            offen.pop_back();
            if (const std::optional<PdfVerweis> v = w.verweis()) {
                if (gesehen.contains(v->nummer))
                    continue;
                gesehen.insert(v->nummer);
            }
            if (unveraendert(w))
                continue;
            const std::shared_ptr<const PdfDict> d = _neu.dict(&w);
            if (!d)
                continue;
            if (mitSkript(*d))
                return true;
            if (tiefe < maxFeldTiefe)
                if (const auto kinder = _neu.liste(d->wert("/Kids")))
                    for (const PdfWert& k : *kinder)
                        offen.push_back({k, tiefe + 1});
        }
        return false;
    }

    // Whether the actions of the dictionary (/A, and those of /AA) run code
    // or start a program: JavaScript, a launch, a rendition that carries a
    // script, a rich-media command, also further down a chain of /Next
    // actions, and whether the action's type is written directly or
    // through a reference. Bounded: a shared or endless chain is followed
    // once.
    bool mitSkript(const PdfDict& d) const {
        std::vector<PdfWert> offen;
        if (const PdfWert* a = d.wert("/A"))
            offen.push_back(*a);
        if (const auto aa = _neu.dict(d.wert("/AA")))
            for (const auto& [ausloeser, aktion] : *aa)
                offen.push_back(aktion);
        QSet<qint64> gesehen;
        for (int schritte = 0; !offen.empty() && schritte < 256; ++schritte) {
            const PdfWert w = offen.back();
            offen.pop_back();
            if (const std::optional<PdfVerweis> v = w.verweis()) {
                if (gesehen.contains(v->nummer))
                    continue;
                gesehen.insert(v->nummer);
            }
            if (const auto liste = _neu.liste(&w)) {
                for (const PdfWert& e : *liste)
                    offen.push_back(e);
                continue;
            }
            const auto aktion = _neu.dict(&w);
            if (!aktion)
                continue;
            const std::optional<PdfWert> s = aktion->wert("/S") ? _neu.aufgeloest(*aktion->wert("/S")) : std::nullopt;
            const QByteArray art = s && s->name() ? s->name()->name : QByteArray();
            if (art == "/JavaScript" || art == "/Launch" || art == "/RichMediaExecute" ||
                (art == "/Rendition" && aktion->wert("/JS")))
                return true;
            if (const PdfWert* weiter = aktion->wert("/Next"))
                offen.push_back(*weiter);
        }
        // A chain longer than any writer makes is not vouched for.
        return !offen.empty();
    }

    // A signature the update makes, in a field of the signed revision or
    // in one it adds (`neuesFeld`): a document time stamp that shows
    // nothing on the page is validation data; a new field that shows on
    // the page adds an annotation as well; any other is a further
    // signature.
    NachSignatur neueSignatur(const PdfDict& feld, const PdfDict& widget, bool neuesFeld) const {
        const auto wert = _neu.dict(feld.wert("/V"));
        const bool zeitstempel = wert && nameVon(*wert, "/Type") == "/DocTimeStamp";
        const bool zuSehen = sichtbar(feld) || sichtbar(widget);
        if (neuesFeld && zuSehen)
            return NachSignatur::sichtbareSignaturen;
        return zeitstempel && !zuSehen ? NachSignatur::nurValidierung : NachSignatur::nurSignaturen;
    }

    // A widget with an appearance and a rectangle of some area.
    bool sichtbar(const PdfDict& d) const {
        if (!d.wert("/AP"))
            return false;
        const auto rechteck = _neu.liste(d.wert("/Rect"));
        if (!rechteck || rechteck->size() != 4)
            return false;
        const auto zahl = [&](int i) { return (*rechteck)[i].zahl().value_or(0); };
        return std::abs(zahl(2) - zahl(0)) > 0 && std::abs(zahl(3) - zahl(1)) > 0;
    }

    const Fassung& _alt;
    const Fassung& _neu;
    const std::array<qint64, 4> _bereich;
    qint64 _datenBudget;
    NebenValidierung _nebenValidierung;
    QHash<qint64, quint16> _rollen;
    QHash<std::pair<qint64, qint64>, NachSignatur> _verglichen;
    std::vector<std::pair<PdfWert, quint16>> _auftraege;
    bool _unvollstaendig = false;
};

// The objects whose entry differs between the revisions: another place in
// the file, another object stream or another place in it, or an object
// stream that itself was written anew.
QList<qint64> beruehrt(const PdfQuerverweise& alt, const PdfQuerverweise& neu) {
    QSet<qint64> nummern;
    for (const qint64 n : alt.nummern())
        nummern.insert(n);
    for (const qint64 n : neu.nummern())
        nummern.insert(n);
    QList<qint64> r;
    for (const qint64 n : std::as_const(nummern)) {
        const auto a = alt.lage(n), b = neu.lage(n);
        if (a != b || (b && b->index >= 0 && alt.lage(b->ort) != neu.lage(b->ort)))
            r.append(n);
    }
    std::sort(r.begin(), r.end());
    return r;
}

// Whether the newest trailers decrypt the file alike: the same /Encrypt,
// and for an encrypted file the same first /ID string, part of its key. An
// update that adds, removes or replaces them changes every string and
// stream the signed revision holds.
struct Schluessel {
    std::optional<PdfWert> verschluesselung, kennung;
    // Not part of the key: the trailer's /Info, for a scan.
    std::optional<PdfVerweis> info;
};

bool schluesselGleich(const Schluessel& alt, const Schluessel& neu) {
    const auto gleich = [](const std::optional<PdfWert>& x, const std::optional<PdfWert>& y) {
        return x.has_value() == y.has_value() && (!x || pdf_objekte::gleicherWert(*x, *y));
    };
    if (!gleich(alt.verschluesselung, neu.verschluesselung))
        return false;
    if (!alt.verschluesselung)
        return true;
    const auto erste = [](const std::optional<PdfWert>& id) -> std::optional<PdfWert> {
        const auto l = id ? id->liste() : nullptr;
        return l && !l->isEmpty() ? std::optional<PdfWert>(l->first()) : std::nullopt;
    };
    return gleich(erste(alt.kennung), erste(neu.kennung));
}

bool schluesselGleich(const PdfQuerverweise& alt, const PdfQuerverweise& neu) {
    return schluesselGleich({alt.verschluesselung(), alt.kennung()}, {neu.verschluesselung(), neu.kennung()});
}

// Of a file whose tables cannot be followed: the last classic trailer, as
// readers that rebuild the tables take it.
Schluessel letzterTrailer(const QByteArray& text) {
    const qsizetype ort = text.lastIndexOf("trailer");
    if (ort < 0)
        return {};
    try {
        const qsizetype start = ort + 7;
        PdfParser parser(QByteArray::fromRawData(text.constData() + start,
                                                 std::min<qsizetype>(PdfQuerverweise::maxObjektText, text.size() - start)));
        const std::shared_ptr<const PdfDict> d = parser.wert().dict();
        if (!d)
            return {};
        const auto wert = [&](QByteArrayView k) {
            const PdfWert* w = d->wert(k);
            return w ? std::optional<PdfWert>(*w) : std::nullopt;
        };
        const std::optional<PdfWert> info = wert("/Info");
        return {wert("/Encrypt"), wert("/ID"), info ? info->verweis() : std::nullopt};
    } catch (const Fehler&) {
        return {};
    }
}

// The same for two scans: every object whose text or stream differs.
QList<qint64> beruehrt(const PdfObjekte& alt, const PdfObjekte& neu) {
    QSet<qint64> nummern;
    for (const qint64 n : alt.objektNummern())
        nummern.insert(n);
    for (const qint64 n : neu.objektNummern())
        nummern.insert(n);
    QList<qint64> r;
    for (const qint64 n : std::as_const(nummern)) {
        if (alt.objektText(n) != neu.objektText(n) || alt.istStrom(n) != neu.istStrom(n)) {
            r.append(n);
            continue;
        }
        const auto x = alt.stromBereich(n), y = neu.stromBereich(n);
        if (x != y && (!x || !y ||
                       QByteArrayView(alt.text()).sliced(x->first, x->second - x->first) !=
                           QByteArrayView(neu.text()).sliced(y->first, y->second - y->first)))
            r.append(n);
    }
    std::sort(r.begin(), r.end());
    return r;
}

}  // namespace

// What the signatures of one file share: the updates of the file as its
// cross-reference data names them (which objects each writes, and which of
// them add validation data or a document time stamp), and the objects
// parsed so far. Read once for all signatures.
class Nachtragsbuch {
public:
    explicit Nachtragsbuch(QByteArrayView datei) : _t(datei) {}

    // The objects parsed so far by the readers of this file's revisions.
    const std::shared_ptr<PdfQuerverweise::GeteilteObjekte>& objekte() const { return _objekte; }

    // What the comparisons of all signatures together may cost: the
    // objects their revisions name (each comparison walks them), and the
    // bytes of the revisions that have to be scanned. False once spent:
    // a hostile file of thousands of revisions of a hundred thousand
    // objects each would otherwise keep the check busy for hours.
    bool verbrauchen(qint64 eintraege, qint64 gescannt) {
        _eintraege -= eintraege;
        _gescannt -= gescannt;
        return !erschoepft();
    }
    bool erschoepft() const { return _eintraege < 0 || _gescannt < 0; }

    // Every update whose section stands after `ab` and writes the document
    // information (the object its trailer names, or another one than the
    // update before named) adds validation data, and one of them writes
    // it. Decided by the objects each update's section names: an object
    // the catalog's /DSS reaches (the store itself, its VRI entries,
    // certificates, OCSP answers and revocation lists), or the signature
    // dictionary of a document time stamp in a field of the form. A file
    // whose tables cannot be followed vouches for none.
    bool nebenValidierung(qint64 ab) {
        aufbauLesen();
        const std::vector<PdfQuerverweise::Abschnitt>& abschnitte = _abschnitte;
        bool geschrieben = false;
        for (size_t i = 0; i < abschnitte.size(); ++i) {
            const PdfQuerverweise::Abschnitt& a = abschnitte[i];
            if (a.ort < ab)
                continue;
            const std::optional<PdfVerweis> davor = i + 1 < abschnitte.size() ? abschnitte[i + 1].info : std::nullopt;
            const bool info = a.info && (a.info != davor || a.nummern.contains(a.info->nummer));
            if (!info)
                continue;
            geschrieben = true;
            if (std::none_of(a.nummern.begin(), a.nummern.end(), [&](qint64 n) { return _validierung.contains(n); }))
                return false;
        }
        return geschrieben;
    }

private:
    void aufbauLesen() {
        if (_aufbauGelesen)
            return;
        _aufbauGelesen = true;
        const QByteArray ganz = QByteArray::fromRawData(_t.data(), _t.size());
        std::optional<PdfQuerverweise> q = PdfQuerverweise::lesen(ganz);
        if (!q)
            return;
        q->begrenzen(grenze(_t.size(), 4), grenze(_t.size(), 16));
        q->teilen(_objekte);
        const std::optional<PdfVerweis> wurzel = q->wurzel();
        const std::shared_ptr<const PdfDict> kat = wurzel ? q->dict(PdfWert(*wurzel)) : nullptr;
        if (!kat)
            return;
        // The validation data: everything the store reaches, a few levels
        // deep (store, VRI, entry, array, stream).
        std::vector<std::pair<PdfWert, int>> offen;
        if (const PdfWert* dss = kat->wert("/DSS"))
            offen.push_back({*dss, 0});
        for (qint64 schritte = 0; !offen.empty() && schritte < maxValidierungsSchritte; ++schritte) {
            const auto [w, tiefe] = offen.back();
            offen.pop_back();
            std::optional<PdfWert> wert = w;
            if (const std::optional<PdfVerweis> v = w.verweis()) {
                if (_validierung.contains(v->nummer))
                    continue;
                _validierung.insert(v->nummer);
                wert = q->objekt(v->nummer);
            }
            if (!wert || tiefe >= 8)
                continue;
            if (const auto l = wert->liste())
                for (const PdfWert& e : *l)
                    offen.push_back({e, tiefe + 1});
            else if (const auto d = wert->dict())
                for (const auto& [k, e] : *d)
                    offen.push_back({e, tiefe + 1});
        }
        // The signature dictionaries of document time stamps in the form.
        const std::shared_ptr<const PdfDict> form = kat->wert("/AcroForm") ? q->dict(*kat->wert("/AcroForm")) : nullptr;
        const std::shared_ptr<const PdfListe> felder =
            form && form->wert("/Fields") ? q->array(*form->wert("/Fields")) : nullptr;
        if (felder) {
            qint64 schritte = 0;
            for (const PdfWert& f : *felder) {
                if (++schritte > maxValidierungsSchritte)
                    break;
                const std::shared_ptr<const PdfDict> feld = q->dict(f);
                const PdfWert* wert = feld ? feld->wert("/V") : nullptr;
                const std::optional<PdfVerweis> v = wert ? wert->verweis() : std::nullopt;
                const std::shared_ptr<const PdfDict> sig = v ? q->dict(*wert) : nullptr;
                if (sig && nameVon(*sig, "/Type") == "/DocTimeStamp" && sig->wert("/ByteRange"))
                    _validierung.insert(v->nummer);
            }
        }
        if (!q->fehlerhaft())
            _abschnitte = q->abschnitte();
    }

    static constexpr qint64 maxValidierungsSchritte = 1'000'000;

    QByteArrayView _t;
    bool _aufbauGelesen = false;
    std::vector<PdfQuerverweise::Abschnitt> _abschnitte;
    QSet<qint64> _validierung;
    std::shared_ptr<PdfQuerverweise::GeteilteObjekte> _objekte = std::make_shared<PdfQuerverweise::GeteilteObjekte>();
    qint64 _eintraege = 16'000'000;
    qint64 _gescannt = 16 * qint64(_t.size()) + (256LL << 20);
};

namespace {

// None when the bounds for all signatures of the file are spent.
std::optional<Revisionsbefund> pruefen(QByteArrayView datei, const GefundeneSignatur& signatur, Nachtragsbuch& buch) {
    Revisionsbefund befund;
    const qint64 ende = signatur.bytebereich[2] + signatur.bytebereich[3];
    const bool nachtrag = ende < datei.size();
    if (ende > datei.size() || ende <= 0)
        return Revisionsbefund{NachSignatur::inhalt, std::nullopt};
    if (buch.erschoepft())
        return std::nullopt;
    // Views of the caller's bytes, which outlive this check: a file of a
    // thousand revisions is not copied once for each.
    const QByteArray signiert = QByteArray::fromRawData(datei.data(), ende);
    const QByteArray ganz = nachtrag ? QByteArray::fromRawData(datei.data(), datei.size()) : signiert;
    const qint64 groesse = datei.size();
    const NebenValidierung nebenValidierung = [&buch, ende] { return buch.nebenValidierung(ende); };

    // Through the cross-reference data first, as every reader of a sound
    // file reads it.
    std::optional<PdfQuerverweise> alt = PdfQuerverweise::lesen(signiert);
    std::optional<PdfQuerverweise> neu = nachtrag ? PdfQuerverweise::lesen(ganz) : alt;
    // Where an object cannot be read through them (or the bounds are
    // spent), the comparison assumes the worst of it: a reader that
    // follows the tables sees what they say, whatever a scan would find.
    bool reparieren = !alt || !neu;
    if (!reparieren) {
        if (!buch.verbrauchen(alt->eintraege() + (nachtrag ? neu->eintraege() : 0), 0))
            return std::nullopt;
        alt->begrenzen(grenze(groesse, 4), grenze(groesse, 16));
        neu->begrenzen(grenze(groesse, 4), grenze(groesse, 16));
        alt->teilen(buch.objekte());
        neu->teilen(buch.objekte());
        const QuerverweisFassung a(std::move(*alt)), n(std::move(*neu));
        Pruefung p(a, n, signatur.bytebereich, groesse, nebenValidierung);
        befund.zertifizierung = p.zertifizierung();
        if (nachtrag)
            befund.danach = schluesselGleich(a.q(), n.q()) && a.q().zweideutig().contains(n.q().zweideutig())
                                ? p.danach(beruehrt(a.q(), n.q()))
                                : NachSignatur::inhalt;
        // An entry that leads to another object than it names (every
        // object the update names was read above): a reader that meets it
        // rebuilds the tables by scanning, and then the last object of
        // each number in the file counts, one the tables hid included.
        // What the file shows then is judged as well.
        reparieren = nachtrag && befund.danach != NachSignatur::inhalt && (a.q().fehlerhaft() || n.q().fehlerhaft());
        if (!reparieren)
            return befund;
    }
    // No tables that can be followed: readers repair the file by scanning
    // for its objects, and so does the comparison.
    if (!buch.verbrauchen(0, ende + (nachtrag ? groesse : 0)))
        return std::nullopt;
    const Schluessel trailerAlt = letzterTrailer(signiert);
    const Schluessel trailerNeu = nachtrag ? letzterTrailer(ganz) : trailerAlt;
    const ScanFassung a(PdfObjekte::text(signiert, grenze(groesse, 4)), trailerAlt.info);
    const ScanFassung n(nachtrag ? PdfObjekte::text(ganz, grenze(groesse, 4)) : a.o(), trailerNeu.info);
    Pruefung p(a, n, signatur.bytebereich, groesse, nebenValidierung);
    if (!befund.zertifizierung)
        befund.zertifizierung = p.zertifizierung();
    if (nachtrag)
        befund.danach = std::max(befund.danach, schluesselGleich(trailerAlt, trailerNeu)
                                                    ? p.danach(beruehrt(a.o(), n.o()))
                                                    : NachSignatur::inhalt);
    return befund;
}

}  // namespace

namespace {

// Whether the file's first signature certifies and what follows it goes
// beyond what it allows; its permission then.
std::optional<int> verletzt(QByteArrayView datei) {
    // Only the first signature may certify.
    std::optional<GefundeneSignatur> erste;
    for (const GefundeneSignatur& s : signaturenFinden(datei))
        if (s.luckeIstContents && (!erste || s.bytebereich[2] + s.bytebereich[3] <
                                                 erste->bytebereich[2] + erste->bytebereich[3]))
            erste = s;
    if (!erste || erste->ganzeDatei)
        return std::nullopt;
    const Revisionsbefund befund = revisionPruefen(datei, *erste);
    erste->danach = befund.danach;
    erste->zertifizierung = befund.zertifizierung;
    return erste->zertifizierungVerletzt() ? befund.zertifizierung : std::nullopt;
}

}  // namespace

std::optional<int> zertifizierungGebrochen(QByteArrayView neu, QByteArrayView vorher) {
    const std::optional<int> p = verletzt(neu);
    if (!p || (!vorher.isEmpty() && verletzt(vorher)))
        return std::nullopt;
    return p;
}

Revisionspruefer::Revisionspruefer(QByteArrayView datei) : _datei(datei), _buch(std::make_unique<Nachtragsbuch>(datei)) {}

Revisionspruefer::~Revisionspruefer() = default;

std::optional<Revisionsbefund> Revisionspruefer::pruefen(const GefundeneSignatur& signatur) {
    try {
        return signatur::pruefen(_datei, signatur, *_buch);
    } catch (...) {
        // Memory or a reader's failure: nothing can be vouched for.
        return Revisionsbefund{NachSignatur::inhalt, std::nullopt};
    }
}

Revisionsbefund revisionPruefen(QByteArrayView datei, const GefundeneSignatur& signatur) {
    // Past the bounds on its own: nothing can be vouched for.
    return Revisionspruefer(datei).pruefen(signatur).value_or(Revisionsbefund{NachSignatur::inhalt, std::nullopt});
}

}  // namespace signatur
}  // namespace velmor

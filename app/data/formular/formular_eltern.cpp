// Field trees of copied pages. The engine copies a page with its annotations
// into the document being written, but it neither copies the parent field
// of a widget nor renumbers the widget's /Parent: the reference keeps the
// number the parent had in the source file, where the new file holds some
// other object or none. The parent fields come over from the source here,
// up to the root, with /Kids naming the copied widgets.
#include "data/formular/formular_nachtrag.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_aufbau.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <map>

namespace velmor::formular_nachtrag {

namespace {

// An object of one source file: the source's number and the object number.
using QuellObjekt = std::pair<int, qint64>;

// Deeper field trees are not followed: no real form nests that far.
constexpr int maxTiefe = 64;

std::optional<PdfDict> dictAus(const std::optional<QByteArray>& text) {
    if (!text)
        return std::nullopt;
    try {
        if (const std::shared_ptr<const PdfDict> d = PdfParser(*text).wert().dict())
            return *d;
    } catch (const FormatFehler&) {
    }
    return std::nullopt;
}

bool hatName(const PdfDict& d, QByteArrayView schluessel, QByteArrayView name) {
    const PdfWert* w = d.wert(schluessel);
    return w && w->istName(name);
}

// Whether a dictionary may be a field above others: no annotation, or a
// root field merged with its widget that lists kids of its own (some files
// mark their top field so, drawn on no page). A widget below a field that
// lists kids is no parent: those are leftovers, and its field is the
// parent.
bool annotationAlsEltern(const PdfDict& d) {
    return !d.enthaelt("/Subtype") ||
           (hatName(d, "/Subtype", "/Widget") && d.enthaelt("/Kids") && !d.enthaelt("/Parent"));
}

// The object numbers an array value names, the array written inline or
// named by a reference.
QList<qint64> verweiseIn(const PdfRoh& roh, const PdfWert* wert) {
    QList<qint64> nummern;
    if (!wert)
        return nummern;
    std::shared_ptr<const PdfListe> liste = wert->liste();
    if (const std::optional<PdfVerweis> v = wert->verweis()) {
        try {
            if (const std::optional<QByteArray> text = roh.objekt(v->nummer); text && text->startsWith('['))
                liste = PdfParser(*text).wert().liste();
        } catch (const Fehler&) {
        }
    }
    if (liste)
        for (const PdfWert& w : *liste)
            if (const std::optional<PdfVerweis> v = w.verweis())
                nummern.append(v->nummer);
    return nummern;
}

QList<qint64> verweiseIn(const PdfObjekte& quelle, const PdfWert* wert) {
    QList<qint64> nummern;
    if (!wert)
        return nummern;
    if (const std::shared_ptr<const PdfListe> liste = quelle.array(*wert))
        for (const PdfWert& w : *liste)
            if (const std::optional<PdfVerweis> v = w.verweis())
                nummern.append(v->nummer);
    return nummern;
}

// Whether the object is a field of the new file that lists the widget among
// its kids: then the widget's /Parent is right already (a file that was not
// copied page by page).
bool listetKind(const PdfRoh& roh, qint64 eltern, qint64 kind, KinderListen& kinder) {
    auto it = kinder.kinder.constFind(eltern);
    if (it == kinder.kinder.constEnd()) {
        QSet<qint64> liste;
        if (!pdf_nachtrag::istStrom(roh, eltern))
            if (const std::optional<PdfDict> d = dictAus(roh.dict(eltern)))
                for (const qint64 n : verweiseIn(roh, d->wert("/Kids")))
                    liste.insert(n);
        it = kinder.kinder.insert(eltern, liste);
    }
    return it->contains(kind);
}

// The rectangle of an annotation, its corners ordered; none without four
// numbers.
template <typename Zahl, typename Liste>
std::optional<PdfRechteck> rechteckVon(const PdfDict& d, const Zahl& zahl, const Liste& liste) {
    const PdfWert* r = d.wert("/Rect");
    const std::shared_ptr<const PdfListe> l = r ? liste(*r) : nullptr;
    if (!l || l->size() != 4)
        return std::nullopt;
    double z[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> w = zahl((*l)[i]);
        if (!w || !std::isfinite(*w))
            return std::nullopt;
        z[i] = *w;
    }
    return PdfRechteck{std::min(z[0], z[2]), std::min(z[1], z[3]), std::max(z[0], z[2]), std::max(z[1], z[3])};
}

std::optional<qint64> elternNummer(const PdfDict& d) {
    const PdfWert* p = d.wert("/Parent");
    const std::optional<PdfVerweis> v = p ? p->verweis() : std::nullopt;
    return v ? std::optional<qint64>(v->nummer) : std::nullopt;
}

// The widgets written on a page paired with the source page's widgets
// (index here, index there) as a subsequence of them: each one the next
// there with the same parent number and the same rectangle. None when one
// finds no such widget.
template <typename Zahl, typename Liste>
std::optional<QList<std::pair<qsizetype, qsizetype>>> inFolgeGepaart(
    const QList<std::pair<qint64, PdfDict>>& neue, const QList<std::pair<qint64, std::shared_ptr<const PdfDict>>>& alte,
    const Zahl& quellZahl, const Liste& quellListe) {
    // The engine writes reals at single precision.
    constexpr double toleranz = 0.01;
    const auto ausZahl = [](const PdfWert& w) { return w.zahl(); };
    const auto ausListe = [](const PdfWert& w) { return w.liste(); };
    QList<std::pair<qsizetype, qsizetype>> paare;
    qsizetype i = 0;
    for (qsizetype k = 0; k < neue.size(); ++k) {
        const PdfDict& d = neue[k].second;
        const std::optional<PdfRechteck> hier = rechteckVon(d, ausZahl, ausListe);
        if (!hier)
            return std::nullopt;
        const std::optional<qint64> eltern = elternNummer(d);
        for (; i < alte.size(); ++i) {
            const std::optional<PdfRechteck> dort = rechteckVon(*alte[i].second, quellZahl, quellListe);
            if (dort && elternNummer(*alte[i].second) == eltern && std::abs(dort->links - hier->links) < toleranz &&
                std::abs(dort->unten - hier->unten) < toleranz && std::abs(dort->rechts - hier->rechts) < toleranz &&
                std::abs(dort->oben - hier->oben) < toleranz)
                break;
        }
        if (i == alte.size())
            return std::nullopt;
        paare.append({k, i++});
    }
    return paare;
}

}  // namespace

QList<qint64> _verweisListe(const PdfRoh& roh, QByteArrayView wert) {
    try {
        const PdfWert w = PdfParser(wert.toByteArray()).wert();
        return verweiseIn(roh, &w);
    } catch (const FormatFehler&) {
        return {};
    }
}

QList<qint64> annotationenDerSeite(const PdfRoh& roh, qint64 seite) {
    const std::optional<PdfDict> d = dictAus(roh.dict(seite));
    return d ? verweiseIn(roh, d->wert("/Annots")) : QList<qint64>();
}

std::optional<qint64> _elternFeld(const PdfRoh& roh, qint64 kind, QByteArrayView dict, KinderListen& kinder) {
    const std::optional<qint64> eltern = PdfRoh::verweis(dict, "/Parent");
    if (eltern && listetKind(roh, *eltern, kind, kinder))
        return eltern;
    return std::nullopt;
}

std::optional<qint64> _feldDarueber(const PdfRoh& roh, qint64 kind, QByteArrayView dict, KinderListen& kinder) {
    const std::optional<qint64> eltern = PdfRoh::verweis(dict, "/Parent");
    if (!eltern || eltern == kind)
        return std::nullopt;
    // A stream lists no kids.
    if (listetKind(roh, *eltern, kind, kinder))
        return eltern;
    // Read once per parent: the many kids of one field name the same one.
    auto it = kinder.feldArtig.constFind(*eltern);
    if (it == kinder.feldArtig.cend()) {
        const std::optional<PdfDict> d =
            pdf_nachtrag::istStrom(roh, *eltern) ? std::nullopt : dictAus(roh.dict(*eltern));
        it = kinder.feldArtig.insert(
            *eltern, d && annotationAlsEltern(*d) && !hatName(*d, "/Type", "/Pages") &&
                         !hatName(*d, "/Type", "/Page") && !hatName(*d, "/Type", "/Catalog") &&
                         (d->enthaelt("/T") || d->enthaelt("/FT") || d->enthaelt("/Kids")));
    }
    return *it ? eltern : std::nullopt;
}

namespace {

// A widget of a written page whose field is not in this file: its copy,
// its source, the field above it there, whether its copy has a /Parent to
// set, and whether the source's /Parent names that field (else the field
// only lists it, and the copy's /Parent, a number that means nothing here,
// goes).
struct Verwaist {
    qint64 nummer;
    int quelle;
    std::optional<qint64> eltern;
    bool mitParent = true;
    bool nenntEltern = true;
};

// The copy of the parent fields of one file.
class Uebernahme {
public:
    Uebernahme(PdfAenderungen& aenderungen, const QMap<int, QByteArray>& quellen)
        : _aenderungen(aenderungen), _quellen(quellen) {}

    // The source as read objects; none when it cannot be read as plain
    // objects (an encrypted file keeps its strings encrypted).
    const PdfObjekte* quelle(int q) {
        auto it = _gelesen.find(q);
        if (it == _gelesen.end()) {
            const QByteArray& bytes = _quellen.value(q);
            std::unique_ptr<PdfObjekte> objekte;
            if (!bytes.isEmpty()) {
                objekte = std::make_unique<PdfObjekte>(PdfObjekte::text(bytes));
                const std::optional<PdfVerweis> wurzel = objekte->wurzel();
                if (!wurzel || verschluesselt(bytes))
                    objekte.reset();
            }
            it = _gelesen.emplace(q, std::move(objekte)).first;
        }
        return it->second.get();
    }

    // The source's page objects in page order, read once.
    QList<qint64> seitenVon(int q) {
        auto it = _seitenListen.find(q);
        if (it == _seitenListen.end())
            it = _seitenListen.insert(q, quelle(q) ? quelle(q)->seitenNummern() : QList<qint64>());
        return *it;
    }

    // The entries of the source's /Fields, in order.
    QList<qint64> wurzelnVon(int q) {
        const PdfObjekte* objekte = quelle(q);
        const std::optional<PdfVerweis> wurzel = objekte ? objekte->wurzel() : std::nullopt;
        const std::shared_ptr<const PdfDict> katalog = wurzel ? objekte->dict(PdfWert(*wurzel)) : nullptr;
        const PdfWert* form = katalog ? katalog->wert("/AcroForm") : nullptr;
        const std::shared_ptr<const PdfDict> formDict = form ? objekte->dict(*form) : nullptr;
        return formDict ? verweiseIn(*objekte, formDict->wert("/Fields")) : QList<qint64>();
    }

    // The source's field tree as /Fields and /Kids lay it out: the field
    // that lists each node, the first one for a node listed twice. Walked
    // once per source, no further than a form may reach.
    const QHash<qint64, qint64>& aufgelistet(int q) {
        auto it = _aufgelistet.find(q);
        if (it != _aufgelistet.end())
            return *it;
        QHash<qint64, qint64> eltern;
        if (const PdfObjekte* objekte = quelle(q)) {
            QList<qint64> stapel = wurzelnVon(q);
            QSet<qint64> besucht(stapel.cbegin(), stapel.cend());
            for (qint64 knoten = 0; !stapel.isEmpty() && ++knoten <= pdf_aufbau::maxFeldKnoten;) {
                const qint64 n = stapel.takeLast();
                const std::shared_ptr<const PdfDict> d = objekte->istStrom(n) ? nullptr : objekte->dict(PdfVerweis{n});
                for (const qint64 kind : verweiseIn(*objekte, d ? d->wert("/Kids") : nullptr)) {
                    if (!eltern.contains(kind))
                        eltern.insert(kind, n);
                    if (!besucht.contains(kind)) {
                        besucht.insert(kind);
                        stapel.append(kind);
                    }
                }
            }
        }
        return *_aufgelistet.insert(q, eltern);
    }

    // The field above a source node: its /Parent when that is a field, else
    // the field that lists it.
    std::optional<qint64> darueber(int q, qint64 nummer, const PdfDict& dict) {
        const PdfObjekte& objekte = *quelle(q);
        if (const PdfWert* p = dict.wert("/Parent"))
            if (const std::optional<PdfVerweis> v = p->verweis())
                if (const std::optional<PdfWert> w = objekte.objekt(v->nummer); w && istEltern(objekte, v->nummer, *w))
                    return v->nummer;
        const auto liste = aufgelistet(q).constFind(nummer);
        if (liste == aufgelistet(q).cend())
            return std::nullopt;
        const std::optional<PdfWert> w = objekte.objekt(*liste);
        return w && istEltern(objekte, *liste, *w) ? std::optional(*liste) : std::nullopt;
    }

    // Pages: source page object → the written page, for references to
    // pages inside copied objects.
    void seiteMerken(int q, qint64 quellSeite, qint64 neueSeite) { _seiten.insert({q, quellSeite}, neueSeite); }
    // A source widget and its copy on a written page.
    void widgetMerken(int q, qint64 quellWidget, qint64 neuesWidget) {
        QList<qint64>& kopien = _widgets[{q, quellWidget}];
        if (!kopien.contains(neuesWidget))
            kopien.append(neuesWidget);
    }

    // The copy of a parent field and of its ancestors; none when the source
    // object is no field dictionary.
    std::optional<qint64> feld(int q, qint64 nummer) {
        if (const auto it = _kopien.constFind({q, nummer}); it != _kopien.constEnd())
            return _felder.contains({q, nummer}) ? std::optional(*it) : std::nullopt;
        const PdfObjekte* objekte = quelle(q);
        if (!objekte)
            return std::nullopt;
        const std::optional<PdfWert> wert = objekte->objekt(nummer);
        if (!wert || !istEltern(*objekte, nummer, *wert))
            return std::nullopt;
        // Up to the root: each ancestor is a field too.
        qint64 n = nummer;
        for (int tiefe = 0; tiefe < maxTiefe && !_kopien.contains({q, n}); ++tiefe) {
            const std::optional<PdfWert> w = objekte->objekt(n);
            if (!w || !istEltern(*objekte, n, *w))
                break;
            _felder.insert({q, n});
            _felderFolge.append({q, n});
            neueKopie({q, n});
            const std::optional<qint64> weiter = darueber(q, n, *w->dict());
            if (!weiter)
                break;
            n = *weiter;
        }
        return _kopien.value({q, nummer});
    }

    // Copies of one field from sources of one stamm (a file and a copy of
    // some of its pages written anew) become the first of them, which
    // lists the kids of all: otherwise the form would hold two fields of
    // one full name, each with the widgets of its own pages.
    void zusammenfuehren(const QHash<int, int>& staemme) {
        QHash<QByteArray, QuellObjekt> erste;
        for (const QuellObjekt& o : std::as_const(_felderFolge)) {
            const int stamm = staemme.value(o.first, -1);
            if (stamm < 0)
                continue;
            QByteArray schluessel = QByteArray::number(stamm);
            QuellObjekt k = o;
            for (int tiefe = 0; tiefe < maxTiefe; ++tiefe) {
                const std::optional<PdfWert> w = quelle(k.first)->objekt(k.second);
                const PdfWert* t = w && w->dict() ? w->dict()->wert("/T") : nullptr;
                schluessel += '\0' + (t && t->zeichenkette() ? t->zeichenkette()->bytes : QByteArray("\x01"));
                const std::optional<qint64> oben = w && w->dict() ? darueber(k.first, k.second, *w->dict()) : std::nullopt;
                if (!oben || !_felder.contains({k.first, *oben}))
                    break;
                k.second = *oben;
            }
            const auto it = erste.constFind(schluessel);
            if (it == erste.constEnd()) {
                erste.insert(schluessel, o);
                continue;
            }
            if (it->first == o.first)
                continue;
            // The copy made for it goes; references to it lead to the first.
            _aenderungen.entfernen(_kopien.value(o));
            _offen.removeAll(o);
            _kopien.insert(o, _kopien.value(*it));
            _mitglieder[*it].append(o);
        }
    }

    // What the form of the written pages lists at its top, source by source
    // in the order of their /Fields: each copied field that no other copied
    // field lists, and each written widget that was a root there.
    QList<qint64> wurzeln(const QList<int>& quellen) {
        QList<qint64> liste;
        QSet<qint64> drin;
        const auto nehmen = [&](qint64 n) {
            if (!drin.contains(n)) {
                drin.insert(n);
                liste.append(n);
            }
        };
        // Listed by a field that was copied: not a root of the new form.
        const auto untergeordnet = [&](int q, qint64 n) {
            const auto liste = aufgelistet(q).constFind(n);
            return liste != aufgelistet(q).cend() && _felder.contains({q, *liste});
        };
        for (const int q : quellen) {
            for (const qint64 n : wurzelnVon(q)) {
                if (_felder.contains({q, n}) && !untergeordnet(q, n))
                    nehmen(_kopien.value({q, n}));
                else if (const auto w = _widgets.constFind({q, n}); w != _widgets.constEnd() && !untergeordnet(q, n))
                    for (const qint64 kopie : *w)
                        nehmen(kopie);
            }
        }
        // Fields reached only through /Parent, which /Fields did not list.
        for (const auto& [q, n] : std::as_const(_felderFolge)) {
            const std::optional<PdfWert> w = quelle(q)->objekt(n);
            const std::optional<qint64> oben = w && w->dict() ? darueber(q, n, *w->dict()) : std::nullopt;
            if (!oben || !_felder.contains({q, *oben}))
                nehmen(_kopien.value({q, n}));
        }
        return liste;
    }

    // The form's defaults the new form lacks, from the sources in turn: the
    // default appearance, whether readers draw the fields anew, the quadding,
    // the signature flags, and the default resources by name. Fields without
    // an appearance string of their own are drawn with these.
    void vorgabenErgaenzen(PdfDict& form, const QList<int>& quellen) {
        for (const int q : quellen) {
            const PdfObjekte* objekte = quelle(q);
            const std::optional<PdfVerweis> wurzel = objekte ? objekte->wurzel() : std::nullopt;
            const std::shared_ptr<const PdfDict> katalog = wurzel ? objekte->dict(PdfWert(*wurzel)) : nullptr;
            const PdfWert* formWert = katalog ? katalog->wert("/AcroForm") : nullptr;
            const std::shared_ptr<const PdfDict> alt = formWert ? objekte->dict(*formWert) : nullptr;
            if (!alt)
                continue;
            for (const char* schluessel : {"/DA", "/NeedAppearances", "/Q", "/SigFlags"})
                if (const PdfWert* w = alt->wert(schluessel); w && !form.enthaelt(schluessel))
                    form.setzen(schluessel, uebertragen(q, *w));
            const std::shared_ptr<const PdfDict> altDr = alt->wert("/DR") ? objekte->dict(*alt->wert("/DR")) : nullptr;
            // Resources named by a reference here are left as they are.
            if (!altDr || (form.wert("/DR") && !form.wert("/DR")->dict()))
                continue;
            PdfDict dr = form.wert("/DR") ? *form.wert("/DR")->dict() : PdfDict();
            for (const auto& [art, werte] : *altDr) {
                const std::shared_ptr<const PdfDict> namen = objekte->dict(werte);
                const PdfWert* bisher = dr.wert(art);
                if (!namen || !bisher) {
                    if (!bisher)
                        dr.setzen(art, uebertragen(q, werte));
                    continue;
                }
                if (!bisher->dict())
                    continue;
                PdfDict vereint = *bisher->dict();
                for (const auto& [name, wert] : *namen)
                    if (!vereint.enthaelt(name))
                        vereint.setzen(name, uebertragen(q, wert));
                dr.setzen(art, PdfWert(std::move(vereint)));
            }
            form.setzen("/DR", PdfWert(std::move(dr)));
        }
    }

// Writes every copy made so far, and what they reference.
    void schreiben() {
        for (qsizetype i = 0; i < _offen.size(); ++i) {
            const auto [q, nummer] = _offen[i];
            const PdfObjekte& objekte = *quelle(q);
            const qint64 ziel = _kopien.value({q, nummer});
            const std::optional<PdfWert> wert = objekte.objekt(nummer);
            if (!wert) {
                _aenderungen.setzen(ziel, "null");
                continue;
            }
            if (_felder.contains({q, nummer})) {
                _aenderungen.setzen(ziel, pdf_objekte::pdfWertText(feldKopie(q, nummer, *wert->dict())));
                continue;
            }
            const PdfWert kopie = uebertragen(q, *wert);
            const auto bereich = objekte.istStrom(nummer) ? objekte.stromBereich(nummer) : std::nullopt;
            if (!bereich || !kopie.dict()) {
                _aenderungen.setzen(ziel, pdf_objekte::pdfWertText(kopie));
                continue;
            }
            // A stream keeps its data as it is encoded: its /Length bytes
            // when that fits the data found, else the data without the
            // end of line before "endstream".
            QByteArrayView daten = QByteArrayView(objekte.text()).sliced(bereich->first, bereich->second - bereich->first);
            const PdfWert* laenge = wert->dict() ? wert->dict()->wert("/Length") : nullptr;
            const std::optional<double> l = laenge ? objekte.zahl(*laenge) : std::nullopt;
            if (l && *l >= 0 && *l <= double(daten.size()))
                daten = daten.first(qsizetype(*l));
            else if (daten.endsWith("\r\n"))
                daten.chop(2);
            else if (daten.endsWith('\n') || daten.endsWith('\r'))
                daten.chop(1);
            PdfDict dict = *kopie.dict();
            dict.setzen("/Length", PdfWert(daten.size()));
            _aenderungen.setzen(ziel, pdf_objekte::pdfWertText(PdfWert(std::move(dict))) + "\nstream\n" +
                                          daten.toByteArray() + "\nendstream");
        }
    }

private:
    // A field above others: a dictionary (no stream, no annotation but a
    // widget with kids, no part of the page tree) with /Kids, or one
    // without kids that names a kind or a name: widgets may name it as
    // their /Parent without its listing them.
    static bool istEltern(const PdfObjekte& objekte, qint64 nummer, const PdfWert& wert) {
        const std::shared_ptr<const PdfDict> d = wert.dict();
        if (!d || objekte.istStrom(nummer) || !annotationAlsEltern(*d) || hatName(*d, "/Type", "/Pages") ||
            hatName(*d, "/Type", "/Page"))
            return false;
        return d->enthaelt("/Kids") || d->enthaelt("/T") || d->enthaelt("/FT");
    }

    static bool verschluesselt(const QByteArray& bytes) {
        // The newest trailer or cross-reference stream decides; a key in a
        // trailer further back only makes the check cautious.
        const qsizetype ende = bytes.lastIndexOf("startxref");
        const qsizetype trailer = bytes.lastIndexOf("trailer", ende);
        const qsizetype ab = trailer >= 0 ? trailer : std::max<qsizetype>(0, ende - 4096);
        return ende >= 0 && QByteArrayView(bytes).sliced(ab, ende - ab).contains("/Encrypt");
    }

    qint64 neueKopie(const QuellObjekt& o) {
        if (const auto it = _kopien.constFind(o); it != _kopien.constEnd())
            return *it;
        const qint64 n = _aenderungen.neu("null");
        _kopien.insert(o, n);
        _offen.append(o);
        return n;
    }

    // A parent field: its own parent and its kids renumbered; kids that
    // were not written (a deleted page's widgets, fields with none of their
    // widgets left) leave the list.
    PdfDict feldKopie(int q, qint64 nummer, const PdfDict& quelle) {
        PdfDict kopie;
        for (const auto& [schluessel, wert] : quelle) {
            if (schluessel == "/Parent") {
                const std::optional<PdfVerweis> v = wert.verweis();
                if (v && _felder.contains({q, v->nummer}))
                    kopie.setzen(schluessel, PdfVerweis{_kopien.value({q, v->nummer})});
            } else if (schluessel == "/Kids") {
                PdfListe kinder;
                QSet<qint64> drin;
                const auto kind = [&](qint64 n) {
                    if (!drin.contains(n)) {
                        drin.insert(n);
                        kinder.append(PdfVerweis{n});
                    }
                };
                QList<QuellObjekt> alle{{q, nummer}};
                alle += _mitglieder.value({q, nummer});
                for (const auto& [mq, mn] : std::as_const(alle)) {
                    const std::optional<PdfWert> m = mq == q ? std::optional<PdfWert>(wert) : std::nullopt;
                    const std::shared_ptr<const PdfDict> md = m ? nullptr : this->quelle(mq)->dict(PdfVerweis{mn});
                    const PdfWert* kids = m ? &*m : (md ? md->wert("/Kids") : nullptr);
                    for (const qint64 k : verweiseIn(*this->quelle(mq), kids)) {
                        if (const auto w = _widgets.constFind({mq, k}); w != _widgets.constEnd())
                            for (const qint64 n : *w)
                                kind(n);
                        else if (_felder.contains({mq, k}))
                            kind(_kopien.value({mq, k}));
                    }
                }
                kopie.setzen(schluessel, PdfWert(std::move(kinder)));
            } else {
                kopie.setzen(schluessel, uebertragen(q, wert));
            }
        }
        return kopie;
    }

    // A value with every reference led to the copy of its object. Pages are
    // never copied: a reference to a written page names it, one to any
    // other page becomes null, and so does one to an annotation that was
    // not written or to the document's own structure.
    PdfWert uebertragen(int q, const PdfWert& wert) {
        switch (wert.art()) {
        case PdfWert::Art::verweis: {
            const QuellObjekt o{q, wert.verweis()->nummer};
            if (const auto w = _widgets.constFind(o); w != _widgets.constEnd())
                return PdfVerweis{w->first()};
            if (const auto s = _seiten.constFind(o); s != _seiten.constEnd())
                return PdfVerweis{*s};
            if (const auto k = _kopien.constFind(o); k != _kopien.constEnd())
                return PdfVerweis{*k};
            const std::optional<PdfWert> ziel = quelle(q)->objekt(o.second);
            if (!ziel)
                return PdfWert();
            if (const std::shared_ptr<const PdfDict> d = ziel->dict()) {
                const PdfWert* typ = d->wert("/Type");
                if (typ && (typ->istName("/Page") || typ->istName("/Pages") || typ->istName("/Catalog") ||
                            typ->istName("/Annot")))
                    return PdfWert();
                if (hatName(*d, "/Subtype", "/Widget"))
                    return PdfWert();
            }
            return PdfVerweis{neueKopie(o)};
        }
        case PdfWert::Art::liste: {
            PdfListe liste;
            for (const PdfWert& w : *wert.liste())
                liste.append(uebertragen(q, w));
            return PdfWert(std::move(liste));
        }
        case PdfWert::Art::dict: {
            PdfDict dict;
            for (const auto& [schluessel, w] : *wert.dict())
                dict.setzen(schluessel, uebertragen(q, w));
            return PdfWert(std::move(dict));
        }
        default:
            return wert;
        }
    }

    PdfAenderungen& _aenderungen;
    const QMap<int, QByteArray>& _quellen;
    std::map<int, std::unique_ptr<PdfObjekte>> _gelesen;
    QHash<int, QList<qint64>> _seitenListen;
    QHash<QuellObjekt, qint64> _seiten;
    QHash<QuellObjekt, QList<qint64>> _widgets;
    QHash<QuellObjekt, qint64> _kopien;
    QSet<QuellObjekt> _felder;
    QList<QuellObjekt> _felderFolge;
    // The copies of a field that became one with it.
    QHash<QuellObjekt, QList<QuellObjekt>> _mitglieder;
    QList<QuellObjekt> _offen;
    QHash<int, QHash<qint64, qint64>> _aufgelistet;
};

// The widget's dictionary with its /Parent naming `eltern`, or without a
// /Parent when there is none.
std::optional<QByteArray> elternSetzen(const QByteArray& dict, std::optional<qint64> eltern) {
    const std::optional<QByteArray> ohne = pdf_nachtrag::ohneEintrag(dict, "/Parent");
    if (!ohne || !eltern)
        return ohne;
    return pdf_nachtrag::mitEintraegen(*ohne, "/Parent " + QByteArray::number(*eltern) + " 0 R");
}

}  // namespace

PdfNachtrag feldElternUebernehmen(const QByteArray& pdf, const QList<std::optional<SeitenUrsprung>>& herkunft,
                                  const QMap<int, QByteArray>& quellen) {
    if (!pdf.contains("/Widget") || quellen.isEmpty())
        return {};
    const PdfRoh roh(pdf);
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    PdfAenderungen aenderungen(roh);
    Uebernahme uebernahme(aenderungen, quellen);

    // The widgets of each written page whose field is not in this file.
    QList<Verwaist> verwaist;
    QList<int> beteiligt;  // the sources of written widgets, in page order
    QHash<int, int> staemme;
    KinderListen kinder;
    for (qsizetype j = 0; j < seiten.size() && j < herkunft.size(); ++j) {
        const std::optional<SeitenUrsprung>& ursprung = herkunft[j];
        if (!ursprung || !quellen.contains(ursprung->quelle))
            continue;
        const int q = ursprung->quelle;
        if (ursprung->stamm >= 0)
            staemme.insert(q, ursprung->stamm);
        // This page's widgets in /Annots order, with their dictionaries.
        QList<std::pair<qint64, PdfDict>> neue;
        for (const qint64 a : annotationenDerSeite(roh, seiten[j]))
            if (const std::optional<PdfDict> d = dictAus(roh.dict(a)); d && hatName(*d, "/Subtype", "/Widget"))
                neue.append({a, *d});
        if (neue.isEmpty())
            continue;
        const auto ohneQuelle = [&] {
            // A parent that cannot be had from the source goes, rather than
            // keep a number that names something else here.
            for (const auto& [a, d] : std::as_const(neue)) {
                const PdfWert* p = d.wert("/Parent");
                const std::optional<PdfVerweis> v = p ? p->verweis() : std::nullopt;
                if (v && !listetKind(roh, v->nummer, a, kinder))
                    verwaist.append({a, q, std::nullopt});
            }
        };
        const PdfObjekte* quelle = uebernahme.quelle(q);
        const QList<qint64> quellSeiten = quelle ? uebernahme.seitenVon(q) : QList<qint64>();
        const std::optional<PdfWert> quellDict = ursprung->seite >= 1 && ursprung->seite <= quellSeiten.size()
                                                     ? quelle->objekt(quellSeiten[ursprung->seite - 1])
                                                     : std::nullopt;
        if (!quellDict || !quellDict->dict()) {
            ohneQuelle();
            continue;
        }
        uebernahme.seiteMerken(q, quellSeiten[ursprung->seite - 1], seiten[j]);
        if (!beteiligt.contains(q))
            beteiligt.append(q);
        QList<std::pair<qint64, std::shared_ptr<const PdfDict>>> alte;
        for (const qint64 a : verweiseIn(*quelle, quellDict->dict()->wert("/Annots")))
            if (const std::shared_ptr<const PdfDict> d = quelle->dict(PdfVerweis{a}); d && hatName(*d, "/Subtype", "/Widget"))
                alte.append({a, d});
        // The engine copies /Annots in order and leaves widgets where they
        // are, so the k-th widget here is the k-th widget there. Where some
        // were taken away (a redaction, the widgets of another copy of the
        // page), each one here is the next one there with its parent and its
        // place; should that not pair them all (the page was moved or
        // scaled), the k-th widget of a parent is its k-th there.
        QList<std::pair<qsizetype, qsizetype>> paare;
        if (alte.size() == neue.size()) {
            for (qsizetype k = 0; k < neue.size(); ++k)
                paare.append({k, k});
        } else if (const std::optional<QList<std::pair<qsizetype, qsizetype>>> folge = inFolgeGepaart(
                       neue, alte, [&](const PdfWert& w) { return quelle->zahl(w); },
                       [&](const PdfWert& w) { return quelle->array(w); })) {
            paare = *folge;
        } else {
            QHash<qint64, QList<qsizetype>> nachEltern;
            for (qsizetype k = 0; k < neue.size(); ++k)
                if (const PdfWert* p = neue[k].second.wert("/Parent"); p && p->verweis())
                    nachEltern[p->verweis()->nummer].append(k);
            QHash<qint64, int> gezaehlt;
            for (qsizetype k = 0; k < alte.size(); ++k)
                if (const PdfWert* p = alte[k].second->wert("/Parent"); p && p->verweis()) {
                    const QList<qsizetype> kopien = nachEltern.value(p->verweis()->nummer);
                    if (const int i = gezaehlt[p->verweis()->nummer]++; i < kopien.size())
                        paare.append({kopien[i], k});
                }
        }
        QSet<qsizetype> gepaart;
        for (const auto& [k, i] : std::as_const(paare)) {
            const auto& [a, d] = neue[k];
            const auto& [s, sd] = alte[i];
            gepaart.insert(k);
            uebernahme.widgetMerken(q, s, a);
            const PdfWert* p = d.wert("/Parent");
            const std::optional<PdfVerweis> v = p ? p->verweis() : std::nullopt;
            // A field of this file that lists it: not copied page by page.
            if (v && listetKind(roh, v->nummer, a, kinder))
                continue;
            const std::optional<qint64> eltern = uebernahme.darueber(q, s, *sd);
            if (!v) {
                if (!eltern || (s == a && listetKind(roh, *eltern, a, kinder)))
                    continue;
                verwaist.append({a, q, eltern, false});
            } else {
                const PdfWert* quellParent = sd->wert("/Parent");
                const std::optional<PdfVerweis> genannt = quellParent ? quellParent->verweis() : std::nullopt;
                verwaist.append({a, q, eltern, true, eltern && genannt && genannt->nummer == *eltern});
            }
        }
        for (qsizetype k = 0; k < neue.size(); ++k) {
            const PdfWert* p = neue[k].second.wert("/Parent");
            const std::optional<PdfVerweis> v = p ? p->verweis() : std::nullopt;
            if (!gepaart.contains(k) && v && !listetKind(roh, v->nummer, neue[k].first, kinder))
                verwaist.append({neue[k].first, q, std::nullopt});
        }
    }
    if (verwaist.isEmpty())
        return {};

    // Each widget names the copy of its parent; one whose parent cannot be
    // had from the source loses the reference rather than keep a number
    // that names something else here. A widget its field only lists stays
    // without /Parent, as the source has it, and so does one whose /Parent
    // there named no field: readers name it as they named it there.
    for (const Verwaist& w : verwaist)
        if (w.eltern)
            uebernahme.feld(w.quelle, *w.eltern);
    uebernahme.zusammenfuehren(staemme);
    for (const Verwaist& w : verwaist) {
        const std::optional<qint64> eltern = w.eltern ? uebernahme.feld(w.quelle, *w.eltern) : std::nullopt;
        if (!w.mitParent)
            continue;
        const std::optional<QByteArray> dict = aenderungen.dict(w.nummer);
        if (!dict)
            continue;
        if (const std::optional<QByteArray> neu = elternSetzen(*dict, w.nenntEltern ? eltern : std::nullopt))
            aenderungen.setzen(w.nummer, *neu);
    }

    // The form of this file lists the copied fields: a reader reaches a
    // widget its field lists without /Parent only from there. The form's
    // defaults come along, which the fields' appearances draw with.
    const QList<qint64> wurzeln = uebernahme.wurzeln(beteiligt);
    const std::optional<qint64> katalogNummer = PdfRoh::verweis(roh.trailer(), "/Root");
    const std::optional<PdfDict> katalog = katalogNummer ? dictAus(roh.dict(*katalogNummer)) : std::nullopt;
    if (katalog && !wurzeln.isEmpty()) {
        const PdfWert* formWert = katalog->wert("/AcroForm");
        std::optional<qint64> formNummer;
        std::optional<PdfDict> form;
        if (formWert && formWert->verweis()) {
            formNummer = formWert->verweis()->nummer;
            form = dictAus(roh.dict(*formNummer));
        } else if (formWert && formWert->dict()) {
            form = *formWert->dict();
        }
        if (!form)
            form.emplace();
        QList<qint64> felder = verweiseIn(roh, form->wert("/Fields"));
        QSet<qint64> gelistet(felder.cbegin(), felder.cend());
        for (const qint64 n : wurzeln)
            if (!gelistet.contains(n)) {
                gelistet.insert(n);
                felder.append(n);
            }
        PdfListe liste;
        for (const qint64 n : std::as_const(felder))
            liste.append(PdfVerweis{n});
        form->setzen("/Fields", PdfWert(std::move(liste)));
        uebernahme.vorgabenErgaenzen(*form, beteiligt);
        if (formNummer) {
            aenderungen.setzen(*formNummer, pdf_objekte::pdfWertText(PdfWert(std::move(*form))));
        } else {
            PdfDict neuerKatalog = *katalog;
            neuerKatalog.setzen("/AcroForm", PdfWert(std::move(*form)));
            aenderungen.setzen(*katalogNummer, pdf_objekte::pdfWertText(PdfWert(std::move(neuerKatalog))));
        }
    }
    uebernahme.schreiben();
    return aenderungen.nachtrag();
}

}  // namespace velmor::formular_nachtrag

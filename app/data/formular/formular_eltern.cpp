// Field trees of copied pages. The engine copies a page with its annotations
// into the document being written, but it neither copies the parent field
// of a widget nor renumbers the widget's /Parent: the reference keeps the
// number the parent had in the source file, where the new file holds some
// other object or none. The parent fields come over from the source here,
// up to the root, with /Kids naming the copied widgets.
#include "data/formular/formular_nachtrag.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte.h"

#include <QHash>
#include <QSet>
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
    auto it = kinder.constFind(eltern);
    if (it == kinder.constEnd()) {
        QSet<qint64> liste;
        if (!pdf_nachtrag::istStrom(roh, eltern))
            if (const std::optional<PdfDict> d = dictAus(roh.dict(eltern)))
                for (const qint64 n : verweiseIn(roh, d->wert("/Kids")))
                    liste.insert(n);
        it = kinder.insert(eltern, liste);
    }
    return it->contains(kind);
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

namespace {

// A widget of a written page whose /Parent still holds a source number.
struct Verwaist {
    qint64 nummer;
    int quelle;
    qint64 eltern;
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

    // Pages: source page object → the written page, for references to
    // pages inside copied objects.
    void seiteMerken(int q, qint64 quellSeite, qint64 neueSeite) { _seiten.insert({q, quellSeite}, neueSeite); }
    // A source widget and its copy on a written page.
    void widgetMerken(int q, qint64 quellWidget, qint64 neuesWidget) {
        _widgets[{q, quellWidget}].append(neuesWidget);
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
            neueKopie({q, n});
            const PdfWert* eltern = w->dict()->wert("/Parent");
            const std::optional<PdfVerweis> v = eltern ? eltern->verweis() : std::nullopt;
            if (!v)
                break;
            n = v->nummer;
        }
        return _kopien.value({q, nummer});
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
                _aenderungen.setzen(ziel, pdf_objekte::pdfWertText(feldKopie(q, *wert->dict())));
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
    // A field with kids: a dictionary (no stream) with /Kids that is no part
    // of the page tree.
    static bool istEltern(const PdfObjekte& objekte, qint64 nummer, const PdfWert& wert) {
        const std::shared_ptr<const PdfDict> d = wert.dict();
        return d && !objekte.istStrom(nummer) && d->enthaelt("/Kids") && !hatName(*d, "/Type", "/Pages") &&
               !hatName(*d, "/Type", "/Page");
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
    PdfDict feldKopie(int q, const PdfDict& quelle) {
        PdfDict kopie;
        for (const auto& [schluessel, wert] : quelle) {
            if (schluessel == "/Parent") {
                const std::optional<PdfVerweis> v = wert.verweis();
                if (v && _felder.contains({q, v->nummer}))
                    kopie.setzen(schluessel, PdfVerweis{_kopien.value({q, v->nummer})});
            } else if (schluessel == "/Kids") {
                PdfListe kinder;
                for (const qint64 kind : verweiseIn(*this->quelle(q), &wert)) {
                    if (const auto w = _widgets.constFind({q, kind}); w != _widgets.constEnd())
                        for (const qint64 n : *w)
                            kinder.append(PdfVerweis{n});
                    else if (_felder.contains({q, kind}))
                        kinder.append(PdfVerweis{_kopien.value({q, kind})});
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
    QList<QuellObjekt> _offen;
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
    if (!pdf.contains("/Parent") || quellen.isEmpty())
        return {};
    const PdfRoh roh(pdf);
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    PdfAenderungen aenderungen(roh);
    Uebernahme uebernahme(aenderungen, quellen);

    // The widgets of each written page whose parent is not in this file.
    QList<Verwaist> verwaist;
    KinderListen kinder;
    for (qsizetype j = 0; j < seiten.size() && j < herkunft.size(); ++j) {
        const std::optional<SeitenUrsprung>& ursprung = herkunft[j];
        if (!ursprung || !quellen.contains(ursprung->quelle))
            continue;
        // Per parent number, this page's widgets in /Annots order.
        QHash<qint64, QList<qint64>> neue;
        for (const qint64 a : annotationenDerSeite(roh, seiten[j])) {
            const std::optional<PdfDict> d = dictAus(roh.dict(a));
            const PdfWert* eltern = d ? d->wert("/Parent") : nullptr;
            const std::optional<PdfVerweis> v = eltern ? eltern->verweis() : std::nullopt;
            if (!v || !hatName(*d, "/Subtype", "/Widget") || listetKind(roh, v->nummer, a, kinder))
                continue;
            verwaist.append({a, ursprung->quelle, v->nummer});
            neue[v->nummer].append(a);
        }
        const PdfObjekte* quelle = neue.isEmpty() ? nullptr : uebernahme.quelle(ursprung->quelle);
        if (!quelle)
            continue;
        const QList<qint64> quellSeiten = uebernahme.seitenVon(ursprung->quelle);
        if (ursprung->seite < 1 || ursprung->seite > quellSeiten.size())
            continue;
        const qint64 quellSeite = quellSeiten[ursprung->seite - 1];
        uebernahme.seiteMerken(ursprung->quelle, quellSeite, seiten[j]);
        // The engine copies /Annots in order and leaves widgets where they
        // are, so the k-th widget of a parent here is its k-th widget there.
        const std::optional<PdfWert> quellDict = quelle->objekt(quellSeite);
        if (!quellDict || !quellDict->dict())
            continue;
        QHash<qint64, int> gezaehlt;
        for (const qint64 a : verweiseIn(*quelle, quellDict->dict()->wert("/Annots"))) {
            const std::shared_ptr<const PdfDict> d = quelle->dict(PdfVerweis{a});
            const PdfWert* eltern = d ? d->wert("/Parent") : nullptr;
            const std::optional<PdfVerweis> v = eltern ? eltern->verweis() : std::nullopt;
            if (!v || !hatName(*d, "/Subtype", "/Widget"))
                continue;
            const QList<qint64> kopien = neue.value(v->nummer);
            const int k = gezaehlt[v->nummer]++;
            if (k < kopien.size())
                uebernahme.widgetMerken(ursprung->quelle, a, kopien[k]);
        }
    }
    if (verwaist.isEmpty())
        return {};

    // Each widget names the copy of its parent; one whose parent cannot be
    // had from the source loses the reference rather than keep a number
    // that names something else here.
    for (const Verwaist& w : verwaist) {
        const std::optional<qint64> eltern = uebernahme.feld(w.quelle, w.eltern);
        const std::optional<QByteArray> dict = aenderungen.dict(w.nummer);
        if (!dict)
            continue;
        if (const std::optional<QByteArray> neu = elternSetzen(*dict, eltern))
            aenderungen.setzen(w.nummer, *neu);
    }
    uebernahme.schreiben();
    return aenderungen.nachtrag();
}

}  // namespace velmor::formular_nachtrag

// Pages taken out as files of their own and put back.
#include "data/schwaerzen/einzelseiten.h"

#include "data/pdf/pdf_nachtrag.h"
#include "kern/fehler.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <functional>

namespace velmor {

namespace {

// Bounds both walks of the page tree, down the /Kids in the constructor and up the /Parent chain
// in herausloesen(), so a chain of parents that loops still ends.
constexpr int maxBaumTiefe = 64;
// Entries a page takes over from its ancestors.
const char* const geerbteSchluessel[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};

// The value with every reference replaced by `neu` of its number.
PdfWert umnummeriert(const PdfWert& w, const std::function<qint64(qint64)>& neu) {
    // References come first, then lists and dictionaries by recursion; any other value is returned
    // as it is. In herausloesen() `neu` also hands out numbers and queues objects, so it has to
    // run for every reference, repeated ones included.
    if (const std::optional<PdfVerweis> v = w.verweis())
        return PdfVerweis{neu(v->nummer)};
    if (const std::shared_ptr<const PdfListe> l = w.liste()) {
        PdfListe aus;
        aus.reserve(l->size());
        for (const PdfWert& x : *l)
            aus.append(umnummeriert(x, neu));
        return aus;
    }
    if (const std::shared_ptr<const PdfDict> d = w.dict()) {
        PdfDict aus;
        for (const auto& [schluessel, x] : *d)
            aus.setzen(schluessel, umnummeriert(x, neu));
        return aus;
    }
    return w;
}

// Descends into direct lists and dictionaries but does not follow a reference. A number that
// occurs twice is appended twice.
void verweiseSammeln(const PdfWert& w, QList<qint64>& aus) {
    if (const std::optional<PdfVerweis> v = w.verweis())
        aus.append(v->nummer);
    else if (const std::shared_ptr<const PdfListe> l = w.liste())
        for (const PdfWert& x : *l)
            verweiseSammeln(x, aus);
    else if (const std::shared_ptr<const PdfDict> d = w.dict())
        for (const auto& [schluessel, x] : *d)
            verweiseSammeln(x, aus);
}

// The same value as the engine writes it back: dictionaries in any order,
// numbers within the engine's single precision.
bool gleich(const PdfWert& a, const PdfWert& b) {
    // Numbers are compared before the kinds are, so two numbers written in different kinds can
    // still be equal. The tolerance is relative with a floor at 1: 1000 and 1000.0005 are equal
    // (allowed 0.001), 1 and 1.0005 are not.
    if (const std::optional<double> x = a.zahl(), y = b.zahl(); x && y)
        return std::abs(*x - *y) <= 1e-6 * std::max({1.0, std::abs(*x), std::abs(*y)});
    if (a.art() != b.art())
        return false;
    if (const auto la = a.liste()) {
        const auto lb = b.liste();
        if (la->size() != lb->size())
            return false;
        for (qsizetype i = 0; i < la->size(); ++i)
            if (!gleich((*la)[i], (*lb)[i]))
                return false;
        return true;
    }
    if (const auto da = a.dict()) {
        const auto db = b.dict();
        // With equal sizes, finding every key of `a` in `b` is enough to show that both hold the
        // same keys.
        if (da->size() != db->size())
            return false;
        for (const auto& [schluessel, x] : *da) {
            const PdfWert* y = db->wert(schluessel);
            if (!y || !gleich(x, *y))
                return false;
        }
        return true;
    }
    // References end up here too. Comparing their numbers directly works because both sides use
    // the numbering of the page's own file.
    return a == b;
}

// A stream's data as its dictionary counts them; without a usable
// /Length, up to the line end before "endstream".
std::optional<QByteArray> stromDaten(const PdfObjekte& o, qint64 nummer, const PdfDict& dict) {
    const std::optional<std::pair<qsizetype, qsizetype>> bereich = o.stromBereich(nummer);
    if (!bereich)
        return std::nullopt;
    qsizetype laenge = bereich->second - bereich->first;
    const PdfWert* angabe = dict.wert("/Length");
    const std::optional<double> l = angabe ? o.zahl(*angabe) : std::nullopt;
    // /Length counts only when it fits the range: in a range of 52 bytes a length of 50 is taken,
    // while 60 or a negative one leads to the line-end rule below.
    if (l && *l >= 0 && *l <= double(laenge)) {
        laenge = qsizetype(*l);
    } else {
        // At most one line end is cut, since further ones may belong to the data. The pair "\r\n"
        // is tested first; otherwise its "\r" would stay behind as a data byte.
        const QByteArrayView d = QByteArrayView(o.text()).sliced(bereich->first, laenge);
        if (d.endsWith("\r\n"))
            laenge -= 2;
        else if (d.endsWith('\n') || d.endsWith('\r'))
            laenge -= 1;
    }
    return o.text().mid(bereich->first, laenge);
}

QByteArray objektText(const PdfWert& wert, const std::optional<QByteArray>& daten) {
    if (!daten)
        return pdf_objekte::pdfWertText(wert);
    // /Length is set to the bytes actually written, because stromDaten() may have settled on
    // another count than the dictionary gave. This also turns a /Length held as a reference into a
    // plain number.
    PdfDict d = wert.dict() ? *wert.dict() : PdfDict{};
    d.setzen("/Length", PdfWert(daten->size()));
    return pdf_objekte::pdfWertText(PdfWert(std::move(d))) + "\nstream\n" + *daten + "\nendstream";
}

}  // namespace

EinzelSeiten::EinzelSeiten(const QByteArray& pdf) : _roh(pdf), _o(PdfObjekte::text(pdf)) {
    _seiten = _o.seitenNummern();
    _seitenMenge = QSet<qint64>(_seiten.begin(), _seiten.end());
    _wurzel = _o.wurzel();
    // New objects take numbers no entry of the file's tables uses.
    const QList<qint64> alle = _o.objektNummern();
    // The larger of the two bounds wins: with a size of 40 and a highest object number of 41, the
    // first new object is 42.
    _naechste = std::max(_roh.groesse(), alle.isEmpty() ? qint64(1) : alle.back() + 1);
    // The catalog and the nodes of the page tree.
    if (!_wurzel)
        return;
    // Entered before the walk, so a /Pages or /Kids entry that points back at the catalog is
    // skipped.
    _baum.insert(_wurzel->nummer);
    const std::shared_ptr<const PdfDict> katalog = _o.dict(PdfWert(*_wurzel));
    QList<std::pair<PdfWert, int>> offen;
    if (katalog && katalog->wert("/Pages"))
        offen.append({*katalog->wert("/Pages"), 0});
    while (!offen.isEmpty()) {
        const auto [knoten, tiefe] = offen.takeLast();
        const std::optional<PdfVerweis> v = knoten.verweis();
        // Only references to nodes not seen yet go on. Pages are the leaves and stay out of _baum,
        // or herausloesen() would refuse them; the test against _baum ends loops among /Kids.
        if (!v || _seitenMenge.contains(v->nummer) || _baum.contains(v->nummer) || tiefe > maxBaumTiefe)
            continue;
        _baum.insert(v->nummer);
        const std::shared_ptr<const PdfDict> d = _o.dict(knoten);
        const std::shared_ptr<const PdfListe> kinder = d && d->wert("/Kids") ? _o.array(*d->wert("/Kids")) : nullptr;
        if (kinder)
            for (const PdfWert& k : *kinder)
                offen.append({k, tiefe + 1});
    }
}

std::optional<QByteArray> EinzelSeiten::herausloesen(int index) {
    if (index < 0 || index >= _seiten.size())
        return std::nullopt;
    const qint64 seite = _seiten[index];
    const std::shared_ptr<const PdfDict> seitenDict = _o.dict(PdfWert(PdfVerweis{seite}));
    if (!seitenDict)
        return std::nullopt;

    // Filled locally and stored in _auszuege only at the end, so a page that could not be taken
    // out leaves nothing for einsetzen() to work with.
    Auszug a;
    QHash<qint64, qint64> neuNummer;
    QList<qint64> offen;
    // Gives an old number its new one at first sight. The three lists grow together, so entry n -
    // 1 of each belongs to new number n.
    const auto nummer = [&](qint64 alt) -> qint64 {
        if (const auto it = neuNummer.constFind(alt); it != neuNummer.constEnd())
            return *it;
        a.herkunft.append(alt);
        a.werte.append(std::nullopt);
        a.daten.append(std::nullopt);
        const qint64 n = a.herkunft.size();
        neuNummer.insert(alt, n);
        // Other pages, tree nodes and numbers without an object get a new number but are not
        // queued. Their entry in `werte` stays empty, which is how einsetzen() recognises them
        // later.
        const bool fremd = (alt != seite && _seitenMenge.contains(alt)) || _baum.contains(alt);
        if (!fremd && _o.objektText(alt))
            offen.append(alt);
        return n;
    };
    // The page must be numbered first: /Kids [1 0 R] below and einsetzen() both take object 1 for
    // the page.
    nummer(seite);

    // The page with what it inherits, without its place in the tree.
    PdfDict eigen;
    for (const auto& [schluessel, wert] : *seitenDict)
        if (schluessel != "/Parent")
            eigen.setzen(schluessel, wert);
    // Kept with its old number and not passed through `nummer`, so that einsetzen() can put it
    // back unchanged.
    if (const PdfWert* eltern = seitenDict->wert("/Parent"))
        a.eltern = *eltern;
    for (const char* schluessel : geerbteSchluessel) {
        std::shared_ptr<const PdfDict> knoten = seitenDict;
        // The climb starts at the page itself and stops at the first node with the entry, so the
        // nearest ancestor wins: a /Rotate on the direct parent hides one on the root.
        for (int tiefe = 0; knoten && !eigen.enthaelt(schluessel) && tiefe < maxBaumTiefe; ++tiefe) {
            if (const PdfWert* w = knoten->wert(schluessel)) {
                eigen.setzen(schluessel, *w);
                break;
            }
            const PdfWert* hoeher = knoten->wert("/Parent");
            knoten = hoeher ? _o.dict(*hoeher) : nullptr;
        }
    }

    while (!offen.isEmpty()) {
        const qint64 alt = offen.takeFirst();
        const qint64 n = neuNummer.value(alt);
        // The page comes from `eigen` with its inherited entries, since its ancestors are not
        // taken along.
        const std::optional<PdfWert> wert = alt == seite ? PdfWert(eigen) : _o.objekt(alt);
        // An object that is there but cannot be read would be missing
        // from the page.
        if (!wert)
            return std::nullopt;
        std::optional<QByteArray> daten;
        if (_o.istStrom(alt)) {
            daten = stromDaten(_o, alt, wert->dict() ? *wert->dict() : PdfDict{});
            if (!daten)
                return std::nullopt;
        }
        // Renumbering can append to a.werte through `nummer`. The right side of an assignment is
        // evaluated first (since C++17), so the element is looked up only after the list has
        // grown; a reference taken before the call could dangle.
        a.werte[n - 1] = umnummeriert(*wert, nummer);
        a.daten[n - 1] = std::move(daten);
    }

    // Counted only now that the queue is empty and no more numbers are given out. With 12 numbers
    // the catalog becomes 13 and the page tree 14.
    const qint64 anzahl = a.herkunft.size();
    const qint64 katalog = anzahl + 1, baum = anzahl + 2;
    // A page that is also a node of the tree (a hostile file) was not read
    // as a page: there is nothing to hand out.
    if (!a.werte[0] || !a.werte[0]->dict())
        return std::nullopt;
    {
        PdfDict d = *a.werte[0]->dict();
        d.setzen("/Parent", PdfVerweis{baum});
        a.werte[0] = PdfWert(std::move(d));
    }
    QByteArray aus = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    // -1 marks a number without an object: 0 and the references kept without their target. They
    // become free entries in the table.
    QList<qint64> versatz(baum + 1, -1);
    const auto schreiben = [&](qint64 n, const QByteArray& text) {
        versatz[n] = aus.size();
        aus += QByteArray::number(n) + " 0 obj\n" + text + "\nendobj\n";
    };
    for (qint64 n = 1; n <= anzahl; ++n)
        if (a.werte[n - 1])
            schreiben(n, objektText(*a.werte[n - 1], a.daten[n - 1]));
    schreiben(katalog, "<< /Type /Catalog /Pages " + QByteArray::number(baum) + " 0 R >>");
    schreiben(baum, "<< /Type /Pages /Kids [1 0 R] /Count 1 >>");
    // Taken before the table is appended, because startxref must give the offset of the word
    // "xref".
    const qsizetype xref = aus.size();
    aus += "xref\n0 " + QByteArray::number(baum + 1) + "\n";
    // Each entry has to be exactly 20 bytes, as readers find entries by multiplication. The page
    // starts after 15 header bytes, so its entry reads "0000000015 00000 n" and the line end.
    for (qint64 n = 0; n <= baum; ++n)
        aus += versatz[n] < 0 ? QByteArray("0000000000 65535 f\r\n")
                              : QByteArray::number(versatz[n]).rightJustified(10, '0') + " 00000 n\r\n";
    aus += "trailer\n<< /Size " + QByteArray::number(baum + 1) + " /Root " + QByteArray::number(katalog) +
           " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    _auszuege.insert(index, std::move(a));
    return aus;
}

void EinzelSeiten::einsetzen(int index, const QByteArray& bearbeitet) {
    const auto it = _auszuege.constFind(index);
    if (it == _auszuege.constEnd())
        throw ZustandsFehler(QStringLiteral("Seite {0} ließ sich nicht zurückschreiben"), {QString::number(index + 1)});
    const Auszug& a = *it;
    const qint64 anzahl = a.herkunft.size();
    const qint64 katalog = anzahl + 1, baum = anzahl + 2;
    const PdfObjekte b = PdfObjekte::text(bearbeitet);
    // The engine keeps the numbers of the objects it writes.
    if (b.seitenNummern() != QList<qint64>{1})
        throw ZustandsFehler(QStringLiteral("Seite {0} ließ sich nicht zurückschreiben"), {QString::number(index + 1)});
    // Numbers that stand for an object of the file: kept without one in the
    // page's file (another page, the tree), or the page file's own tree.
    const auto aussen = [&](qint64 n) {
        // With 12 numbers, of which 7 is another page, 7, 13 and 14 lie outside, while 15 is an
        // object the engine made.
        return n == katalog || n == baum || (n >= 1 && n <= anzahl && !a.werte[n - 1]);
    };

    // What the page reaches in the engine's file, and who references whom.
    QHash<qint64, PdfWert> werte;
    QHash<qint64, QList<qint64>> verwiesenVon;
    QList<qint64> offen{1};
    QSet<qint64> erreicht{1};
    while (!offen.isEmpty()) {
        const qint64 n = offen.takeLast();
        const std::optional<PdfWert> w = b.objekt(n);
        // Every throw written in this method comes before _naechste and _nachtrag are touched, so
        // a refused page leaves the pending update as it was.
        if (!w || (n == 1 && !w->dict()))
            throw ZustandsFehler(QStringLiteral("Seite {0} ließ sich nicht zurückschreiben"), {QString::number(index + 1)});
        werte.insert(n, *w);
        QList<qint64> ziele;
        if (n == 1 && w->dict()) {
            for (const auto& [schluessel, x] : *w->dict())
                if (schluessel != "/Parent")
                    verweiseSammeln(x, ziele);
        } else {
            verweiseSammeln(*w, ziele);
        }
        for (qint64 z : ziele) {
            if (aussen(z) || z == 1)
                continue;
            // Recorded even when the target was reached before: each object that references it
            // must be found when a change spreads.
            verwiesenVon[z].append(n);
            if (!erreicht.contains(z) && b.objektText(z)) {
                erreicht.insert(z);
                offen.append(z);
            }
        }
    }

    // Changed: made by the engine, written otherwise than taken out, or
    // referencing a changed object.
    QSet<qint64> geaendert;
    QHash<qint64, std::optional<QByteArray>> daten;
    for (auto w = werte.cbegin(); w != werte.cend(); ++w) {
        const qint64 n = w.key();
        if (b.istStrom(n)) {
            std::optional<QByteArray> d = stromDaten(b, n, w->dict() ? *w->dict() : PdfDict{});
            if (!d)
                throw ZustandsFehler(QStringLiteral("Seite {0} ließ sich nicht zurückschreiben"),
                                     {QString::number(index + 1)});
            daten.insert(n, std::move(d));
        }
        // The page is written anew in any case and keeps its number, so it needs no comparison.
        if (n == 1)
            continue;
        const bool neu = n > anzahl || !a.werte[n - 1];
        // An object that is no stream has no data on either side, so one that became a stream, or
        // stopped being one, counts as changed as well.
        if (neu || !gleich(*w, *a.werte[n - 1]) || daten.value(n) != a.daten[n - 1])
            geaendert.insert(n);
    }
    // A changed object gets a new number, so whatever references it must be rewritten too. If the
    // page leads to 4, 4 to 5 and 5 to a changed 6, then 5 and 4 are added; the page ends the
    // chain. Adding each object once ends loops.
    for (QList<qint64> reihe(geaendert.begin(), geaendert.end()); !reihe.isEmpty();) {
        const qint64 n = reihe.takeLast();
        for (qint64 v : verwiesenVon.value(n))
            if (v != 1 && !geaendert.contains(v)) {
                geaendert.insert(v);
                reihe.append(v);
            }
    }

    QList<qint64> neu(geaendert.begin(), geaendert.end());
    // A QSet has no fixed order; sorting makes the new numbers follow those in the engine's file.
    std::sort(neu.begin(), neu.end());
    QHash<qint64, qint64> nummern;
    // All numbers are given before any text is written, since changed objects can reference each
    // other in either direction.
    for (qint64 n : neu)
        nummern.insert(n, _naechste++);
    const qint64 seite = a.herkunft[0];
    const auto alt = [&](qint64 n) -> qint64 {
        if (n == 1)
            return seite;
        // Looked up before `herkunft`: a changed object 6 that was 57 in the file leads to its new
        // number, an unchanged one back to 57.
        if (const auto x = nummern.constFind(n); x != nummern.constEnd())
            return *x;
        if (n >= 1 && n <= anzahl)
            return a.herkunft[n - 1];
        if (n == katalog && _wurzel)
            return _wurzel->nummer;
        if (n == baum && a.eltern.verweis())
            return a.eltern.verweis()->nummer;
        // A reference to nothing stays one.
        const qint64 frei = _naechste++;
        // The number from the page's file could name an unrelated object in the whole file, so an
        // unused one is taken. It is remembered, so that later references to the same target
        // agree.
        nummern.insert(n, frei);
        return frei;
    };
    for (qint64 n : neu)
        _nachtrag.insert(nummern.value(n), objektText(umnummeriert(werte.value(n), alt), daten.value(n)));
    PdfDict d = *umnummeriert(werte.value(1), alt).dict();
    // The original value replaces the renumbered one, which keeps the page at its place in the
    // tree.
    if (!a.eltern.istNull())
        d.setzen("/Parent", a.eltern);
    _nachtrag.insert(seite, pdf_objekte::pdfWertText(PdfWert(std::move(d))));
}

QByteArray EinzelSeiten::zusammengesetzt() const {
    if (_nachtrag.isEmpty())
        return _roh.daten();
    // Builds on the original bytes each time, so it can be called again after further pages were
    // put back.
    return _roh.nachtragen(_nachtrag);
}

}  // namespace velmor

#include "data/dokument/katalog_uebernahme.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"

#include <QHash>
#include <QMap>
#include <QQueue>
#include <QSet>

namespace velmor::katalog_uebernahme {

namespace {

FormatFehler zuWeit() { return FormatFehler(QStringLiteral("Katalog reicht zu weit")); }

// Whether an object header "n g obj" starts at `lage` (after white space).
bool kopfBei(QByteArrayView text, qsizetype lage, qint64 nummer) {
    if (lage < 0 || lage >= text.size())
        return false;
    while (lage < text.size() && QByteArrayView(" \t\r\n\f").contains(text[lage]))
        ++lage;
    const QByteArray zahl = QByteArray::number(nummer);
    if (!text.sliced(lage).startsWith(zahl))
        return false;
    lage += zahl.size();
    return lage < text.size() && QByteArrayView(" \t\r\n\f").contains(text[lage]);
}

// The opened file as the carry-over reads it: through its cross-reference
// data where that holds, else by scanning it for its objects, as the engine
// reads a file whose trailer, table or object ends are damaged (and shows
// its pages, so that its catalog must come along as well).
class Quelle {
public:
    explicit Quelle(const QByteArray& daten) {
        try {
            PdfRoh roh(daten);
            // A table whose offsets do not lead to the objects it names
            // would hand over whatever stands there.
            const QByteArrayView text(roh.daten());
            for (auto it = roh.versaetze().cbegin(); it != roh.versaetze().cend(); ++it)
                if (!kopfBei(text, it.value(), it.key()))
                    throw Fehler(QStringLiteral("Querverweis trifft kein Objekt"));
            if (!PdfRoh::verweis(roh.trailer(), "/Root"))
                throw Fehler(QStringLiteral("Kein Katalog"));
            _roh.emplace(std::move(roh));
        } catch (const Fehler&) {
            _objekte.emplace(PdfObjekte::text(daten));
        }
    }

    std::optional<qint64> wurzel() const {
        if (_roh)
            return PdfRoh::verweis(_roh->trailer(), "/Root");
        const std::optional<PdfVerweis> w = _objekte->wurzel();
        return w ? std::optional<qint64>(w->nummer) : std::nullopt;
    }

    // The object's dictionary, "<<" to ">>"; none for any other object.
    std::optional<QByteArray> dict(qint64 nummer) const {
        if (_roh)
            return _roh->dict(nummer);
        const std::optional<QByteArray> text = _objekte->objektText(nummer);
        if (!text || !text->startsWith("<<"))
            return std::nullopt;
        return text->left(pdf_nachtrag::dictEnde(*text, 0));
    }

    // The object's whole text, a stream with its data and a /Length that
    // counts it.
    std::optional<QByteArray> roh(qint64 nummer) const {
        if (_roh)
            return _roh->objektRoh(nummer);
        std::optional<QByteArray> text = _objekte->objektText(nummer);
        const auto bereich = _objekte->stromBereich(nummer);
        if (!text || !bereich || !text->startsWith("<<"))
            return text;
        const std::shared_ptr<const PdfDict> d = PdfParser(*text).wert().dict();
        if (!d)
            return text;
        PdfDict mitLaenge = *d;
        const qsizetype laenge = bereich->second - bereich->first;
        mitLaenge.setzen("/Length", PdfWert(laenge));
        return pdf_objekte::pdfWertText(PdfWert(std::move(mitLaenge))) + "\nstream\n" +
               _objekte->text().mid(bereich->first, laenge) + "\nendstream";
    }

    QList<qint64> seiten() const { return _roh ? pdf_nachtrag::seitenObjekte(*_roh) : _objekte->seitenNummern(); }

    // The objects whose text holds `schluessel` (candidates, as
    // PdfRoh::mitSchluessel gives them).
    QList<qint64> mitSchluessel(QByteArrayView schluessel) const {
        if (_roh)
            return _roh->mitSchluessel(schluessel);
        QList<qint64> nummern;
        for (const qint64 n : _objekte->objektNummern())
            if (const std::optional<QByteArray> text = _objekte->objektText(n); text && text->contains(schluessel))
                nummern.append(n);
        return nummern;
    }

private:
    std::optional<PdfRoh> _roh;
    std::optional<PdfObjekte> _objekte;
};

// Copies objects of the source into the new file under new numbers: every
// object reached once, iteratively (a chain of objects costs no stack),
// page references turned to the written pages and the page tree left out.
class Kopierer {
public:
    Kopierer(const Quelle& quelle, QHash<qint64, std::optional<qint64>> seiten, qint64 erste)
        : _quelle(quelle), _seiten(std::move(seiten)), _naechste(erste) {}

    // The value with its references mapped; whether it named a page that
    // was not written goes into `ohneSeite`.
    PdfWert abbilden(const PdfWert& wert, bool& ohneSeite) {
        if (const std::optional<PdfVerweis> v = wert.verweis())
            return verweis(v->nummer, ohneSeite);
        if (const std::shared_ptr<const PdfListe> liste = wert.liste()) {
            PdfListe neu;
            neu.reserve(liste->size());
            for (const PdfWert& w : *liste)
                neu.append(abbilden(w, ohneSeite));
            return PdfWert(std::move(neu));
        }
        if (const std::shared_ptr<const PdfDict> dict = wert.dict()) {
            PdfDict neu;
            for (const auto& [schluessel, w] : *dict)
                neu.setzen(schluessel, abbilden(w, ohneSeite));
            return PdfWert(std::move(neu));
        }
        return wert;
    }

    // Copies what the mapped values reached, until nothing is left.
    void abarbeiten(QMap<qint64, QByteArray>& objekte) {
        while (!_offen.isEmpty()) {
            const auto [alt, neu] = _offen.dequeue();
            // An object that does not read stays behind, null in its place:
            // the others it is listed with come along all the same.
            std::optional<QByteArray> text;
            std::optional<PdfWert> wert;
            qsizetype dictEnde = -1;
            try {
                text = _quelle.roh(alt);
                if (text && text->startsWith("<<")) {
                    // A stream keeps its data byte for byte behind its new
                    // dictionary.
                    dictEnde = pdf_nachtrag::dictEnde(*text, 0);
                    wert = PdfParser(text->left(dictEnde)).wert();
                } else if (text) {
                    wert = PdfParser(*text).wert();
                }
            } catch (const FormatFehler&) {
                _unlesbar.append(alt);
            }
            if (!wert) {
                objekte.insert(neu, "null");
                continue;
            }
            _bytes += text->size();
            if (_bytes > maxBytes)
                throw zuWeit();
            bool ohneSeite = false;
            objekte.insert(neu, pdf_objekte::pdfWertText(abbilden(*wert, ohneSeite)) +
                                    (dictEnde >= 0 ? text->mid(dictEnde) : QByteArray()));
        }
    }

    // The objects of the opened file left behind because they do not read.
    const QList<qint64>& unlesbar() const { return _unlesbar; }

private:
    PdfWert verweis(qint64 nummer, bool& ohneSeite) {
        if (const auto seite = _seiten.constFind(nummer); seite != _seiten.constEnd()) {
            if (*seite)
                return PdfVerweis{**seite};
            ohneSeite = true;
            return PdfWert();
        }
        if (const auto schon = _kopiert.constFind(nummer); schon != _kopiert.constEnd())
            return PdfVerweis{*schon};
        // Nodes of the page tree are not copied: they would bring every
        // page of the source along.
        if (const std::optional<QByteArray> dict = _quelle.dict(nummer)) {
            try {
                PdfParser parser(*dict);
                const std::shared_ptr<const PdfDict> d = parser.wert().dict();
                const PdfWert* typ = d ? d->wert("/Type") : nullptr;
                if (typ && (typ->istName("/Pages") || typ->istName("/Page"))) {
                    ohneSeite = true;
                    return PdfWert();
                }
            } catch (const Fehler&) {
            }
        }
        if (_kopiert.size() >= maxObjekte)
            throw zuWeit();
        const qint64 neu = _naechste++;
        _kopiert.insert(nummer, neu);
        _offen.enqueue({nummer, neu});
        return PdfVerweis{neu};
    }

    const Quelle& _quelle;
    QHash<qint64, std::optional<qint64>> _seiten;
    qint64 _naechste;
    QHash<qint64, qint64> _kopiert;
    QQueue<std::pair<qint64, qint64>> _offen;
    qint64 _bytes = 0;
    QList<qint64> _unlesbar;
};

// The dictionary a value is or refers to. With `unlesbar`, one that does not
// read counts as none and its number is noted there; without, it fails.
template <typename Leser>
std::shared_ptr<const PdfDict> dictVon(const Leser& roh, const PdfWert* wert, QList<qint64>* unlesbar = nullptr) {
    if (!wert)
        return nullptr;
    if (const std::optional<PdfVerweis> v = wert->verweis()) {
        try {
            const std::optional<QByteArray> text = roh.dict(v->nummer);
            if (!text)
                return nullptr;
            PdfParser parser(*text);
            return parser.wert().dict();
        } catch (const FormatFehler&) {
            if (!unlesbar)
                throw;
            unlesbar->append(v->nummer);
            return nullptr;
        }
    }
    return wert->dict();
}

// The new file's form was built from the engine's, which knows nothing of
// the opened file's: its default resources (the fonts the fields' own
// appearance strings name), its default appearance, which fields without
// one of their own inherit, and whether readers are to draw the fields
// anew. What the new form lacks of them comes along; what it has stays.
bool formularErgaenzen(const PdfRoh& ziel, const Quelle& alt, const PdfDict& zielKatalog, const PdfDict& altKatalog,
                       Kopierer& kopierer, PdfDict& katalog, QMap<qint64, QByteArray>& objekte,
                       QList<qint64>& unlesbar) {
    const PdfWert* zielFormWert = zielKatalog.wert("/AcroForm");
    const std::shared_ptr<const PdfDict> zielForm = dictVon(ziel, zielFormWert);
    const std::shared_ptr<const PdfDict> altForm = dictVon(alt, altKatalog.wert("/AcroForm"), &unlesbar);
    if (!zielForm && altForm) {
        // A form without fields (its default appearance and resources
        // only): the engine writes none for it, and it names nothing the
        // written pages could have lost.
        const PdfWert* felder = altForm->wert("/Fields");
        const std::shared_ptr<const PdfListe> liste = felder ? felder->liste() : nullptr;
        if (felder && (!liste || !liste->isEmpty()))
            return false;
        bool ohneSeite = false;
        katalog.setzen("/AcroForm", kopierer.abbilden(PdfWert(*altForm), ohneSeite));
        return true;
    }
    if (!zielForm || !altForm)
        return false;
    PdfDict form = *zielForm;
    bool etwas = false;
    bool ohneSeite = false;
    if (const PdfWert* da = altForm->wert("/DA"); da && da->zeichenkette()) {
        const PdfWert* bisher = form.wert("/DA");
        if (!bisher || !bisher->zeichenkette() || bisher->zeichenkette()->bytes != da->zeichenkette()->bytes) {
            form.setzen("/DA", *da);
            etwas = true;
        }
    }
    for (const char* schluessel : {"/NeedAppearances", "/Q"})
        if (const PdfWert* w = altForm->wert(schluessel); w && !form.enthaelt(schluessel)) {
            form.setzen(schluessel, kopierer.abbilden(*w, ohneSeite));
            etwas = true;
        }
    if (const std::shared_ptr<const PdfDict> altDr = dictVon(alt, altForm->wert("/DR"), &unlesbar)) {
        const std::shared_ptr<const PdfDict> zielDr = dictVon(ziel, form.wert("/DR"));
        PdfDict dr = zielDr ? *zielDr : PdfDict();
        bool drNeu = false;
        for (const auto& [art, werte] : *altDr) {
            const PdfWert* bisher = dr.wert(art);
            if (!bisher) {
                dr.setzen(art, kopierer.abbilden(werte, ohneSeite));
                drNeu = true;
                continue;
            }
            // One kind of resource (fonts …) in both: the names the new
            // form lacks join it.
            const std::shared_ptr<const PdfDict> zielArt = dictVon(ziel, bisher);
            const std::shared_ptr<const PdfDict> altArt = dictVon(alt, &werte, &unlesbar);
            if (!zielArt || !altArt)
                continue;
            PdfDict vereint = *zielArt;
            bool artNeu = false;
            for (const auto& [name, wert] : *altArt)
                if (!vereint.enthaelt(name)) {
                    vereint.setzen(name, kopierer.abbilden(wert, ohneSeite));
                    artNeu = true;
                }
            if (artNeu) {
                dr.setzen(art, PdfWert(std::move(vereint)));
                drNeu = true;
            }
        }
        if (drNeu) {
            form.setzen("/DR", PdfWert(std::move(dr)));
            etwas = true;
        }
    }
    if (!etwas)
        return false;
    if (const std::optional<PdfVerweis> indirekt = zielFormWert->verweis())
        objekte.insert(indirekt->nummer, pdf_objekte::pdfWertText(PdfWert(std::move(form))));
    else
        katalog.setzen("/AcroForm", PdfWert(std::move(form)));
    return true;
}

}  // namespace

bool _eigenerSchluessel(const QByteArray& schluessel) {
    static const QSet<QByteArray> eigene{"/Type",           "/Pages",      "/Outlines",     "/AcroForm",
                                         "/PageLabels",     "/OCProperties", "/StructTreeRoot", "/MarkInfo",
                                         "/Threads",    "/Names"};
    return eigene.contains(schluessel);
}

namespace {

// The signature dictionaries of a file by their /Contents: the signatures
// the rewrite took along with the form are the same objects the catalog's
// /Perms names, so they are not copied a second time.
template <typename Leser>
QHash<QByteArray, qint64> signaturenNachInhalt(const Leser& roh) {
    QHash<QByteArray, qint64> ergebnis;
    for (const qint64 n : roh.mitSchluessel("/ByteRange")) {
        try {
            const std::optional<QByteArray> text = roh.dict(n);
            const std::shared_ptr<const PdfDict> d = text ? PdfParser(*text).wert().dict() : nullptr;
            const PdfWert* inhalt = d ? d->wert("/Contents") : nullptr;
            if (inhalt && inhalt->zeichenkette() && !inhalt->zeichenkette()->bytes.isEmpty())
                ergebnis.insert(inhalt->zeichenkette()->bytes, n);
        } catch (const Fehler&) {
        }
    }
    return ergebnis;
}

}  // namespace

Uebernahme katalogUebernehmen(const QByteArray& neu, const QByteArray& quelle,
                              const QList<std::optional<int>>& herkunft, const QSet<QByteArray>& eigeneBaeume) {
    const PdfRoh ziel(neu);
    const Quelle alt(quelle);
    const std::optional<qint64> zielWurzel = PdfRoh::verweis(ziel.trailer(), "/Root");
    const std::optional<qint64> altWurzel = alt.wurzel();
    if (!zielWurzel || !altWurzel)
        throw FormatFehler(QStringLiteral("Kein Katalog"));
    const std::optional<QByteArray> zielText = ziel.dict(*zielWurzel);
    const std::optional<QByteArray> altText = alt.dict(*altWurzel);
    if (!zielText || !altText)
        throw FormatFehler(QStringLiteral("Kein Katalog"));
    PdfParser zielParser(*zielText), altParser(*altText);
    const std::shared_ptr<const PdfDict> zielKatalog = zielParser.wert().dict();
    const std::shared_ptr<const PdfDict> altKatalog = altParser.wert().dict();
    if (!zielKatalog || !altKatalog)
        throw FormatFehler(QStringLiteral("Kein Katalog"));

    // Source page → the first written page that came from it.
    const QList<qint64> altSeiten = alt.seiten();
    const QList<qint64> neueSeiten = pdf_nachtrag::seitenObjekte(ziel);
    QHash<qint64, std::optional<qint64>> seiten;
    for (const qint64 s : altSeiten)
        seiten.insert(s, std::nullopt);
    for (qsizetype j = 0; j < herkunft.size() && j < neueSeiten.size(); ++j) {
        const std::optional<int> k = herkunft[j];
        if (!k || *k < 1 || *k > altSeiten.size())
            continue;
        std::optional<qint64>& eintrag = seiten[altSeiten[*k - 1]];
        if (!eintrag)
            eintrag = neueSeiten[j];
    }

    // The catalog's signature permissions (/Perms) name signature
    // dictionaries the new file already holds.
    if (altKatalog->enthaelt("/Perms")) {
        const QHash<QByteArray, qint64> neueSignaturen = signaturenNachInhalt(ziel);
        const QHash<QByteArray, qint64> alteSignaturen = signaturenNachInhalt(alt);
        for (auto it = alteSignaturen.cbegin(); it != alteSignaturen.cend(); ++it)
            if (const auto gleich = neueSignaturen.constFind(it.key()); gleich != neueSignaturen.constEnd())
                seiten.insert(it.value(), *gleich);
    }
    Kopierer kopierer(alt, std::move(seiten), ziel.groesse());
    Uebernahme ergebnis{neu};
    QList<qint64> unlesbar;
    PdfDict katalog = *zielKatalog;
    bool etwas = false;
    for (const auto& [schluessel, wert] : *altKatalog) {
        if (_eigenerSchluessel(schluessel) || zielKatalog->enthaelt(schluessel))
            continue;
        bool ohneSeite = false;
        PdfWert neuerWert = kopierer.abbilden(wert, ohneSeite);
        // An open action that showed a page no longer written goes, and the
        // caller says so.
        if (ohneSeite && schluessel == "/OpenAction") {
            ergebnis.oeffnenEntfallen = true;
            continue;
        }
        katalog.setzen(schluessel, std::move(neuerWert));
        etwas = true;
    }

    // A structure that names no page (a tree without elements, or the
    // marked flag alone): the carry-over of the tags, which follows the
    // pages, writes none of it, and no page left out can make it stale.
    if (!zielKatalog->enthaelt("/StructTreeRoot") && !zielKatalog->enthaelt("/MarkInfo")) {
        const PdfWert* baum = altKatalog->wert("/StructTreeRoot");
        const std::shared_ptr<const PdfDict> wurzel = dictVon(alt, baum, &unlesbar);
        const PdfWert* elemente = wurzel ? wurzel->wert("/K") : nullptr;
        if (!baum || (wurzel && (!elemente || (elemente->liste() && elemente->liste()->isEmpty()))))
            for (const char* schluessel : {"/StructTreeRoot", "/MarkInfo"})
                if (const PdfWert* w = altKatalog->wert(schluessel)) {
                    bool ohneSeite = false;
                    katalog.setzen(schluessel, kopierer.abbilden(*w, ohneSeite));
                    etwas = true;
                }
    }

    // /Names: the trees the new file lacks and the save did not write from
    // the model.
    QMap<qint64, QByteArray> objekte;
    if (const std::shared_ptr<const PdfDict> altNamen = dictVon(alt, altKatalog->wert("/Names"), &unlesbar)) {
        const PdfWert* zielNamenWert = zielKatalog->wert("/Names");
        const std::shared_ptr<const PdfDict> zielNamen = dictVon(ziel, zielNamenWert);
        PdfDict namen = zielNamen ? *zielNamen : PdfDict();
        bool neueNamen = false;
        for (const auto& [schluessel, wert] : *altNamen) {
            if (eigeneBaeume.contains(schluessel) || namen.enthaelt(schluessel))
                continue;
            bool ohneSeite = false;
            namen.setzen(schluessel, kopierer.abbilden(wert, ohneSeite));
            neueNamen = true;
        }
        if (neueNamen) {
            etwas = true;
            const std::optional<PdfVerweis> indirekt = zielNamenWert ? zielNamenWert->verweis() : std::nullopt;
            if (indirekt && zielNamen)
                objekte.insert(indirekt->nummer, pdf_objekte::pdfWertText(PdfWert(std::move(namen))));
            else
                katalog.setzen("/Names", PdfWert(std::move(namen)));
        }
    }
    etwas = formularErgaenzen(ziel, alt, *zielKatalog, *altKatalog, kopierer, katalog, objekte, unlesbar) || etwas;
    ergebnis.unlesbar = unlesbar;
    if (!etwas)
        return ergebnis;
    kopierer.abarbeiten(objekte);
    objekte.insert(*zielWurzel, pdf_objekte::pdfWertText(PdfWert(std::move(katalog))));
    ergebnis.pdf = ziel.nachtragen(objekte);
    ergebnis.unlesbar += kopierer.unlesbar();
    return ergebnis;
}

}  // namespace velmor::katalog_uebernahme

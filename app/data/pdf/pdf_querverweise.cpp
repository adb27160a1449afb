#include "data/pdf/pdf_querverweise.h"

#include "kern/fehler.h"
#include "kern/nebenlaeufig.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte_zeichen.h"

#include <algorithm>
#include <atomic>

namespace velmor {

using namespace pdf_objekte::zeichen;

namespace {

// A page or an annotation: see PdfQuerverweise::objekt.
bool einmalGelesen(const std::optional<PdfWert>& wert) {
    const std::shared_ptr<const PdfDict> dict = wert ? wert->dict() : nullptr;
    if (!dict)
        return false;
    const PdfWert* art = dict->wert("/Type");
    if (art && (art->istName("/Page") || art->istName("/Annot")))
        return true;
    return !art && dict->enthaelt("/Subtype") && dict->enthaelt("/Rect");
}

// Where "startxref" is looked for: the end of the file, where it belongs,
// with room for what some writers append after %%EOF.
constexpr qsizetype endeSuche = 65'536;
// Updates followed through /Prev at most (a chain longer than this is no
// real file's).
constexpr int maxAbschnitte = 4096;
constexpr qint64 maxObjektStrom = 67'108'864;

// Digits at `i`, with the index after them; none without digits.
std::optional<std::pair<qint64, qsizetype>> zahlBei(QByteArrayView text, qsizetype i) {
    const qsizetype ende = ziffernEnde(text, i, text.size());
    if (ende == i)
        return std::nullopt;
    const std::optional<qint64> wert = ziffernWert(text.sliced(i, ende - i));
    if (!wert)
        return std::nullopt;
    return std::pair{*wert, ende};
}

qsizetype leerUeberspringen(QByteArrayView text, qsizetype i) {
    while (i < text.size() && istPdfLeer(text[i]))
        ++i;
    return i;
}

// Whitespace and comments before a header at an offset are skipped up to
// this many bytes: a writer counts a line end or a few spaces into the
// offset now and then, and a longer run, read again for every entry that
// points into it, would make the read of a crafted table quadratic.
constexpr qsizetype maxVorDemKopf = 256;

qsizetype vorDemKopfUeberspringen(QByteArrayView text, qsizetype i) {
    return leerUndKommentareEnde(text.first(std::min(text.size(), i + maxVorDemKopf)), i);
}

std::optional<qint64> ganzzahl(const PdfDict& dict, QByteArrayView schluessel) {
    const PdfWert* w = dict.wert(schluessel);
    return w ? w->ganzzahl() : std::nullopt;
}

// The first dictionary of a value that is a dictionary or an array of them
// (filters and their parameters may come one or as a list).
std::shared_ptr<const PdfDict> ersterDict(const PdfWert* w) {
    if (!w)
        return nullptr;
    if (auto d = w->dict())
        return d;
    if (auto l = w->liste(); l && l->size() == 1)
        return l->front().dict();
    return nullptr;
}

// Undoes the PNG predictors (each row starts with its filter byte).
std::optional<QByteArray> pngRueckgaengig(const QByteArray& daten, qint64 spalten, qint64 farben, qint64 bits) {
    if (spalten <= 0 || farben <= 0 || bits <= 0 || spalten > 1'000'000 || farben > 32 || bits > 16)
        return std::nullopt;
    const qsizetype zeile = qsizetype((spalten * farben * bits + 7) / 8);
    const qsizetype bpp = qsizetype(std::max<qint64>(1, (farben * bits + 7) / 8));
    const qsizetype zeilen = daten.size() / (zeile + 1);
    QByteArray aus(zeilen * zeile, '\0');
    QByteArray vorher(zeile, '\0');
    auto* z = reinterpret_cast<unsigned char*>(aus.data());
    const auto* q = reinterpret_cast<const unsigned char*>(daten.constData());
    const auto* oben = reinterpret_cast<const unsigned char*>(vorher.constData());
    for (qsizetype r = 0; r < zeilen; ++r) {
        const unsigned char art = q[r * (zeile + 1)];
        const unsigned char* ein = q + r * (zeile + 1) + 1;
        unsigned char* ziel = z + r * zeile;
        for (qsizetype i = 0; i < zeile; ++i) {
            const int a = i >= bpp ? ziel[i - bpp] : 0;
            const int b = oben[i];
            const int c = i >= bpp ? oben[i - bpp] : 0;
            int wert = ein[i];
            switch (art) {
            case 0: break;
            case 1: wert += a; break;
            case 2: wert += b; break;
            case 3: wert += (a + b) / 2; break;
            case 4: {
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                wert += (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default: return std::nullopt;
            }
            ziel[i] = static_cast<unsigned char>(wert);
        }
        oben = ziel;
    }
    return aus;
}

// Undoes the TIFF predictor (2) for a byte per component: each byte is
// stored as its difference to the same component of the pixel before it in
// its row; a short last row is undone as far as it goes.
std::optional<QByteArray> tiffRueckgaengig(QByteArray daten, qint64 spalten, qint64 farben, qint64 bits) {
    if (spalten <= 0 || farben <= 0 || bits != 8 || spalten > 1'000'000 || farben > 32)
        return std::nullopt;
    const qsizetype bpp = qsizetype(farben);
    const qsizetype zeile = qsizetype(spalten * farben);
    auto* z = reinterpret_cast<unsigned char*>(daten.data());
    for (qsizetype anfang = 0; anfang < daten.size(); anfang += zeile) {
        const qsizetype ende = std::min(daten.size(), anfang + zeile);
        for (qsizetype i = anfang + bpp; i < ende; ++i)
            z[i] = static_cast<unsigned char>(z[i] + z[i - bpp]);
    }
    return daten;
}

}  // namespace

std::optional<PdfQuerverweise> PdfQuerverweise::lesen(const QByteArray& text) {
    const QByteArrayView t(text);
    const qsizetype von = std::max<qsizetype>(0, t.size() - endeSuche);
    const qsizetype marke = t.sliced(von).lastIndexOf(QByteArrayView("startxref"));
    if (marke < 0)
        return std::nullopt;
    const auto ort = zahlBei(t, leerUeberspringen(t, von + marke + 9));
    if (!ort || ort->first <= 0 || ort->first >= t.size())
        return std::nullopt;
    PdfQuerverweise q(text);
    q._startxref = ort->first;
    QHash<qint64, bool> besucht;
    if (!q._abschnittLesen(ort->first, besucht, 0) || !q._wurzel)
        return std::nullopt;
    return q;
}

bool PdfQuerverweise::_abschnittLesen(qint64 ort, QHash<qint64, bool>& besucht, int tiefe) {
    if (besucht.contains(ort) || tiefe > maxAbschnitte)
        return true;  // a loop of /Prev: what was read stands
    besucht.insert(ort, true);
    if (ort <= 0 || ort >= _text.size())
        return false;
    const QByteArrayView t(_text);
    const qsizetype i = leerUeberspringen(t, qsizetype(ort));
    _abschnitte.push_back({ort, {}, std::nullopt});
    if (t.sliced(i).startsWith("xref"))
        return _tabelleLesen(i + 4, besucht, tiefe);
    qsizetype nachDict = 0;
    const std::optional<PdfWert> wert = _objektBei(qsizetype(ort), -1, &nachDict);
    const std::shared_ptr<const PdfDict> dict = wert ? wert->dict() : nullptr;
    if (!dict || !_stromAbschnittLesen(qsizetype(ort)))
        return false;
    _trailerMerken(*dict);
    if (const std::optional<qint64> frueher = ganzzahl(*dict, "/Prev"))
        return _abschnittLesen(*frueher, besucht, tiefe + 1);
    return true;
}

bool PdfQuerverweise::_tabelleLesen(qsizetype i, QHash<qint64, bool>& besucht, int tiefe) {
    const QByteArrayView t(_text);
    // The entries of this table go in after those of a stream it names
    // (/XRefStm), which are newer for this update.
    QList<std::pair<qint64, Eintrag>> tabelle;
    for (;;) {
        i = leerUeberspringen(t, i);
        if (t.sliced(i).startsWith("trailer"))
            break;
        const auto start = zahlBei(t, i);
        if (!start)
            return false;
        const auto anzahl = zahlBei(t, leerUeberspringen(t, start->second));
        if (!anzahl || anzahl->first < 0 || anzahl->first > (t.size() - anzahl->second) / 10)
            return false;
        i = anzahl->second;
        // Grown as entries come, not reserved per subsection: a table of
        // one subsection per object would copy all entries read so far
        // once for each of them.
        for (qint64 k = 0; k < anzahl->first; ++k) {
            const auto ort = zahlBei(t, leerUeberspringen(t, i));
            if (!ort)
                return false;
            const auto generation = zahlBei(t, leerUeberspringen(t, ort->second));
            if (!generation)
                return false;
            i = leerUeberspringen(t, generation->second);
            if (i >= t.size() || (t[i] != 'n' && t[i] != 'f'))
                return false;
            const bool belegt = t[i] == 'n';
            tabelle.append({start->first + k, Eintrag{belegt ? ort->first : -1, -1,
                                                      belegt && generation->first <= 65535
                                                          ? qint32(generation->first)
                                                          : 0}});
            ++i;
        }
    }
    PdfWert trailerWert;
    try {
        const qsizetype start = i + 7;
        PdfParser parser(QByteArray::fromRawData(_text.constData() + start,
                                                 std::min<qsizetype>(maxObjektText, _text.size() - start)));
        trailerWert = parser.wert();
    } catch (const Fehler&) {
        return false;
    }
    const std::shared_ptr<const PdfDict> trailer = trailerWert.dict();
    if (!trailer)
        return false;
    if (const std::optional<qint64> strom = ganzzahl(*trailer, "/XRefStm")) {
        // Objects in use in the table that no newer section names: where
        // the stream puts them elsewhere, readers that take the table
        // first see another object than those that take the stream.
        QHash<qint64, Eintrag> belegt;
        for (const auto& [nummer, eintrag] : tabelle)
            if (eintrag.ort >= 0 && !_eintraege.contains(nummer))
                belegt.insert(nummer, eintrag);
        if (*strom <= 0 || *strom >= _text.size() || !_stromAbschnittLesen(qsizetype(*strom)))
            return false;
        for (auto it = belegt.cbegin(); it != belegt.cend(); ++it) {
            const auto neu = _eintraege.constFind(it.key());
            if (neu != _eintraege.cend() && (neu->ort != it->ort || neu->index != it->index))
                _zweideutig.insert(it.key());
        }
    }
    _eintraege.reserve(_eintraege.size() + tabelle.size());
    for (const auto& [nummer, eintrag] : tabelle) {
        if (!_eintraege.contains(nummer))
            _eintraege.insert(nummer, eintrag);
        if (!_abschnitte.empty()) {
            _abschnitte.back().nummern.append(nummer);
            if (eintrag.ort >= 0)
                _abschnitte.back().textOrte.append(eintrag.ort);
        }
    }
    _trailerMerken(*trailer);
    if (const std::optional<qint64> frueher = ganzzahl(*trailer, "/Prev"))
        return _abschnittLesen(*frueher, besucht, tiefe + 1);
    return true;
}

std::optional<PdfQuerverweise::StromAbschnitt> PdfQuerverweise::stromAbschnitt(const QByteArray& text,
                                                                               qsizetype ort) {
    if (ort < 0 || ort >= text.size())
        return std::nullopt;
    PdfQuerverweise q(text);
    if (!q._stromAbschnittLesen(ort))
        return std::nullopt;
    const QByteArrayView t(text);
    const qsizetype obj = t.indexOf(QByteArrayView("obj"), ort);
    const qsizetype dictStart = obj < 0 ? -1 : t.indexOf(QByteArrayView("<<"), obj);
    if (dictStart < 0 || dictStart - ort > 64)
        return std::nullopt;
    StromAbschnitt a;
    a.dictStart = dictStart;
    try {
        a.dictEnde = pdf_nachtrag::dictEnde(t, dictStart);
    } catch (const Fehler&) {
        return std::nullopt;
    }
    for (auto it = q._eintraege.cbegin(); it != q._eintraege.cend(); ++it) {
        if (it->ort < 0)
            continue;
        if (it->index >= 0) {
            a.imStrom.insert(it.key());
        } else {
            a.imText.insert(it.key(), it->ort);
            if (it->generation)
                a.generationen.insert(it.key(), it->generation);
        }
    }
    return a;
}

bool PdfQuerverweise::_stromAbschnittLesen(qsizetype ort) {
    qsizetype nachDict = 0;
    const std::optional<PdfWert> wert = _objektBei(ort, -1, &nachDict);
    const std::shared_ptr<const PdfDict> dict = wert ? wert->dict() : nullptr;
    if (!dict)
        return false;
    const std::shared_ptr<const PdfListe> breiten = dict->wert("/W") ? dict->wert("/W")->liste() : nullptr;
    if (!breiten || breiten->size() != 3)
        return false;
    int w[3];
    for (int k = 0; k < 3; ++k) {
        const std::optional<qint64> b = (*breiten)[k].ganzzahl();
        if (!b || *b < 0 || *b > 8)
            return false;
        w[k] = int(*b);
    }
    const qsizetype zeile = w[0] + w[1] + w[2];
    if (zeile == 0)
        return false;
    QList<std::pair<qint64, qint64>> bereiche;
    if (const PdfWert* index = dict->wert("/Index")) {
        const std::shared_ptr<const PdfListe> l = index->liste();
        if (!l || l->size() % 2)
            return false;
        for (qsizetype k = 0; k < l->size(); k += 2) {
            const auto start = (*l)[k].ganzzahl(), anzahl = (*l)[k + 1].ganzzahl();
            if (!start || !anzahl || *start < 0 || *anzahl < 0)
                return false;
            bereiche.append({*start, *anzahl});
        }
    } else {
        const std::optional<qint64> groesse = ganzzahl(*dict, "/Size");
        if (!groesse || *groesse < 0)
            return false;
        bereiche.append({0, *groesse});
    }
    const std::optional<QByteArray> daten = _stromDaten(*dict, nachDict, maxObjektStrom);
    if (!daten)
        return false;
    // Room for the entries the data can hold, not for what /Size claims.
    const qint64 platz = daten->size() / zeile;
    qint64 zeilen = 0;
    for (const auto& bereich : std::as_const(bereiche))
        zeilen = std::min(platz, zeilen + std::min(platz, bereich.second));
    _eintraege.reserve(_eintraege.size() + qsizetype(zeilen));
    const auto* d = reinterpret_cast<const unsigned char*>(daten->constData());
    const auto feld = [&](qsizetype& pos, int breite) {
        qint64 wert = 0;
        for (int b = 0; b < breite; ++b)
            wert = (wert << 8) | d[pos++];
        return wert;
    };
    qsizetype pos = 0;
    for (const auto& [start, anzahl] : bereiche) {
        for (qint64 k = 0; k < anzahl; ++k) {
            if (pos + zeile > daten->size())
                return false;
            const qint64 art = w[0] ? feld(pos, w[0]) : 1;
            const qint64 zwei = feld(pos, w[1]);
            const qint64 drei = feld(pos, w[2]);
            const qint64 nummer = start + k;
            if (!_abschnitte.empty()) {
                _abschnitte.back().nummern.append(nummer);
                if (art == 1)
                    _abschnitte.back().textOrte.append(zwei);
            }
            if (_eintraege.contains(nummer))
                continue;
            if (art == 0)
                _eintraege.insert(nummer, Eintrag{-1, -1});
            else if (art == 1)
                _eintraege.insert(nummer, Eintrag{zwei, -1, drei >= 0 && drei <= 65535 ? qint32(drei) : 0});
            else if (art == 2 && drei >= 0 && drei < (qint64(1) << 31))
                _eintraege.insert(nummer, Eintrag{zwei, qint32(drei)});
            // Other types are reserved: such objects stay unknown.
        }
    }
    return true;
}

void PdfQuerverweise::_trailerMerken(const PdfDict& trailer) {
    if (!_abschnitte.empty())
        if (const PdfWert* info = trailer.wert("/Info"))
            _abschnitte.back().info = info->verweis();
    if (!_trailerGelesen) {
        _trailerGelesen = true;
        if (const PdfWert* w = trailer.wert("/Encrypt"))
            _verschluesselung = *w;
        if (const PdfWert* w = trailer.wert("/ID"))
            _kennung = *w;
    }
    if (_wurzel)
        return;
    if (const PdfWert* wurzel = trailer.wert("/Root"))
        _wurzel = wurzel->verweis();
    if (const PdfWert* info = trailer.wert("/Info"); info && _wurzel)
        _info = info->verweis();
}

std::optional<PdfWert> PdfQuerverweise::_objektBei(qsizetype ort, qint64 nummer, qsizetype* danach,
                                                   bool nurOben) const {
    const QByteArrayView t(_text);
    const std::optional<Kopf> kopf = kopfBei(t, ort);
    if (!kopf || (nummer >= 0 && kopf->nummer != nummer))
        return std::nullopt;
    const qsizetype start = kopf->ende;
    if (_geteilt && !nurOben) {
        qsizetype ende = 0;
        if (std::optional<PdfWert> wert = _geteilt->finden(start, t.size(), ende)) {
            if (danach)
                *danach = ende;
            return wert;
        }
    }
    if (_arbeit && _arbeit->load() <= 0)
        return std::nullopt;
    PdfParser parser(
        QByteArray::fromRawData(_text.constData() + start, std::min<qsizetype>(maxObjektText, t.size() - start)));
    try {
        PdfWert wert = nurOben ? parser.wertOben() : parser.wert();
        if (_arbeit)
            _arbeit->fetch_sub(parser.pos());
        if (danach)
            *danach = start + parser.pos();
        if (_geteilt && !nurOben)
            _geteilt->ablegen(start, wert, start + parser.pos(), t.size());
        return wert;
    } catch (const Fehler&) {
        if (_arbeit)
            _arbeit->fetch_sub(parser.pos());
        return std::nullopt;
    }
}

namespace {
// What a parse may look at past the end of its value: the tokens of a
// reference ("12 0 R") after a number, whitespace between them.
constexpr qsizetype nachlaufGeteilt = 64;
}  // namespace

std::optional<PdfWert> PdfQuerverweise::GeteilteObjekte::finden(qsizetype start, qsizetype textLaenge,
                                                               qsizetype& ende) const {
    const std::lock_guard<std::mutex> sperre(_sperre);
    const auto it = _werte.constFind(start);
    if (it == _werte.constEnd() || it->second + nachlaufGeteilt > textLaenge)
        return std::nullopt;
    ende = it->second;
    return it->first;
}

void PdfQuerverweise::GeteilteObjekte::ablegen(qsizetype start, const PdfWert& wert, qsizetype ende,
                                               qsizetype textLaenge) {
    // A value that ends close to the end of the reader's bytes may read
    // otherwise where more bytes follow.
    if (ende + nachlaufGeteilt > textLaenge)
        return;
    const std::lock_guard<std::mutex> sperre(_sperre);
    _werte.insert(start, {wert, ende});
}

std::optional<PdfQuerverweise::Kopf> PdfQuerverweise::kopfBei(QByteArrayView t, qsizetype ort) {
    if (ort < 0 || ort >= t.size())
        return std::nullopt;
    // The engine, like every reader, takes the header after whitespace and
    // comments at the offset.
    ort = vorDemKopfUeberspringen(t, ort);
    const auto n = zahlBei(t, ort);
    if (!n)
        return std::nullopt;
    const qsizetype g = leerUeberspringen(t, n->second);
    if (g == n->second)
        return std::nullopt;
    const auto generation = zahlBei(t, g);
    if (!generation || generation->first > 65535)
        return std::nullopt;
    const qsizetype o = leerUeberspringen(t, generation->second);
    if (o == generation->second || !t.sliced(o).startsWith("obj"))
        return std::nullopt;
    return Kopf{n->first, ort, int(generation->first), o + 3};
}

qsizetype PdfQuerverweise::_naechstesStromEnde(qsizetype ab) const {
    StromEnden& enden = *_stromEnden;
    std::call_once(enden.einmal, [&] {
        const QByteArrayView t(_text);
        constexpr QByteArrayView wort("endstream");
        for (qsizetype i = t.indexOf(wort); i >= 0; i = t.indexOf(wort, i + wort.size()))
            enden.orte.push_back(i);
    });
    const auto it = std::lower_bound(enden.orte.cbegin(), enden.orte.cend(), ab);
    return it == enden.orte.cend() ? -1 : *it;
}

std::optional<qsizetype> PdfQuerverweise::_datenAnfang(qsizetype nachDict) const {
    const QByteArrayView t(_text);
    qsizetype i = leerUeberspringen(t, nachDict);
    if (!t.sliced(i).startsWith("stream"))
        return std::nullopt;
    i += 6;
    if (i < t.size() && t[i] == '\r')
        ++i;
    if (i < t.size() && t[i] == '\n')
        ++i;
    return i;
}

std::optional<QByteArrayView> PdfQuerverweise::_stromRoh(const PdfDict& dict, qsizetype nachDict) const {
    const QByteArrayView t(_text);
    const std::optional<qsizetype> anfang = _datenAnfang(nachDict);
    if (!anfang)
        return std::nullopt;
    const qsizetype i = *anfang;
    qsizetype laenge = -1;
    if (const std::optional<qint64> l = ganzzahl(dict, "/Length"); l && *l >= 0 && *l <= t.size() - i)
        laenge = qsizetype(*l);
    if (laenge < 0) {
        // An indirect or wrong /Length: up to "endstream", without the line
        // end before it.
        const qsizetype ende = _naechstesStromEnde(i);
        if (ende < 0)
            return std::nullopt;
        laenge = ende - i;
        while (laenge > 0 && (t[i + laenge - 1] == '\n' || t[i + laenge - 1] == '\r'))
            --laenge;
    }
    return t.sliced(i, laenge);
}

std::optional<QByteArray> PdfQuerverweise::_stromDaten(const PdfDict& dict, qsizetype nachDict, qint64 max) const {
    const std::optional<QByteArrayView> gespeichert = _stromRoh(dict, nachDict);
    if (!gespeichert)
        return std::nullopt;
    const QByteArrayView roh = *gespeichert;

    QByteArray daten;
    const PdfWert* filter = dict.wert("/Filter");
    const std::shared_ptr<const PdfListe> filterListe = filter ? filter->liste() : nullptr;
    const bool flate = filter && (filter->istName("/FlateDecode") ||
                                  (filterListe && filterListe->size() == 1 && filterListe->front().istName("/FlateDecode")));
    if (filter && !flate && !(filterListe && filterListe->isEmpty()))
        return std::nullopt;
    if (flate) {
        try {
            daten = pdf_objekte::entpacken(roh, max);
        } catch (const Fehler&) {
            return std::nullopt;
        }
    } else {
        if (roh.size() > max)
            return std::nullopt;
        daten = roh.toByteArray();
    }
    const std::shared_ptr<const PdfDict> parameter = ersterDict(dict.wert("/DecodeParms"));
    const qint64 praediktor = parameter ? ganzzahl(*parameter, "/Predictor").value_or(1) : 1;
    if (praediktor <= 1)
        return daten;
    if (praediktor == 2)
        return tiffRueckgaengig(std::move(daten), ganzzahl(*parameter, "/Columns").value_or(1),
                                ganzzahl(*parameter, "/Colors").value_or(1),
                                ganzzahl(*parameter, "/BitsPerComponent").value_or(8));
    if (praediktor < 10)
        return std::nullopt;
    return pngRueckgaengig(daten, ganzzahl(*parameter, "/Columns").value_or(1),
                           ganzzahl(*parameter, "/Colors").value_or(1),
                           ganzzahl(*parameter, "/BitsPerComponent").value_or(8));
}

std::shared_ptr<PdfQuerverweise::Strom> PdfQuerverweise::_stromBauen(qint64 nummer,
                                                                      std::atomic<qint64>& budget) const {
    auto strom = std::make_shared<Strom>();
    const auto eintrag = _eintraege.constFind(nummer);
    if (eintrag == _eintraege.constEnd() || eintrag->index >= 0 || eintrag->ort < 0)
        return strom;
    qsizetype nachDict = 0;
    const std::optional<PdfWert> wert = _objektBei(qsizetype(eintrag->ort), nummer, &nachDict);
    const std::shared_ptr<const PdfDict> dict = wert ? wert->dict() : nullptr;
    if (!dict)
        return strom;
    const std::optional<qint64> n = ganzzahl(*dict, "/N");
    const std::optional<qint64> erstes = ganzzahl(*dict, "/First");
    const qint64 rest = budget.load();
    std::optional<QByteArray> daten = n && erstes && *n >= 0 && *erstes >= 0 && rest > 0
                                          ? _stromDaten(*dict, nachDict, std::min<qint64>(maxObjektStrom, rest))
                                          : std::nullopt;
    if (!daten || *erstes > daten->size() || *n > daten->size())
        return strom;
    // Streams read side by side share the budget: one that finds it spent
    // by the others counts as unreadable, as it would read one after the other.
    if (budget.fetch_sub(daten->size()) < daten->size()) {
        budget.fetch_add(daten->size());
        return strom;
    }
    const QByteArrayView kopf = QByteArrayView(*daten).first(qsizetype(*erstes));
    strom->lage.reserve(qsizetype(std::min<qint64>(*n, kopf.size() / 4 + 1)));
    qsizetype i = 0;
    for (qint64 k = 0; k < *n; ++k) {
        const auto objekt = zahlBei(kopf, leerUeberspringen(kopf, i));
        if (!objekt)
            break;
        const auto versatz = zahlBei(kopf, leerUeberspringen(kopf, objekt->second));
        if (!versatz)
            break;
        i = versatz->second;
        if (*erstes + versatz->first < daten->size())
            strom->lage.insert(objekt->first, qsizetype(*erstes + versatz->first));
    }
    strom->anfaenge.assign(strom->lage.cbegin(), strom->lage.cend());
    std::sort(strom->anfaenge.begin(), strom->anfaenge.end());
    strom->daten = std::move(*daten);
    strom->lesbar = true;
    return strom;
}

const PdfQuerverweise::Strom& PdfQuerverweise::_objektStrom(qint64 nummer) const {
    if (auto it = _stroeme.constFind(nummer); it != _stroeme.constEnd())
        return **it;
    std::shared_ptr<Strom> strom = _stromBauen(nummer, *_budget);
    _stroeme.insert(nummer, strom);
    return *strom;
}

void PdfQuerverweise::stroemeVorab() const {
    QList<qint64> nummern;
    {
        QSet<qint64> gesehen;
        for (const Eintrag& e : _eintraege)
            if (e.index >= 0 && !_stroeme.contains(e.ort) && !gesehen.contains(e.ort)) {
                gesehen.insert(e.ort);
                nummern << e.ort;
            }
    }
    if (nummern.size() < vorabAb)
        return;
    std::sort(nummern.begin(), nummern.end());
    // What is read ahead stays within a part of the budget; the streams
    // beyond it are read when asked for.
    std::atomic<qint64> vorab = std::min<qint64>(_budget->load(), maxVorab);
    const qint64 anfang = vorab.load();
    QList<std::shared_ptr<Strom>> gelesen(nummern.size());
    nebenlaeufig::fuerAlle(nummern.size(), [&](qsizetype k) {
        std::shared_ptr<Strom> strom = _stromBauen(nummern[k], vorab);
        if (strom->lesbar)
            gelesen[k] = std::move(strom);
    });
    for (qsizetype k = 0; k < nummern.size(); ++k)
        if (gelesen[k])
            _stroeme.insert(nummern[k], gelesen[k]);
    _budget->fetch_sub(anfang - vorab.load());
}

PdfQuerverweise PdfQuerverweise::zweig() const { return *this; }

void PdfQuerverweise::zweigUebernehmen(const PdfQuerverweise& zweig) const {
    _fehlerhaft = _fehlerhaft || zweig._fehlerhaft;
    for (auto it = zweig._stroeme.cbegin(); it != zweig._stroeme.cend(); ++it)
        _stroeme.insert(it.key(), it.value());
}

void PdfQuerverweise::eintraegeAufteilen(QHash<qint64, qint64>& imText, QSet<qint64>& imStrom,
                                         QHash<qint64, int>& generationen) const {
    for (auto it = _eintraege.cbegin(); it != _eintraege.cend(); ++it) {
        if (it->ort < 0)
            continue;
        if (it->index >= 0) {
            imStrom.insert(it.key());
            continue;
        }
        imText.insert(it.key(), it->ort);
        if (it->generation > 0)
            generationen.insert(it.key(), it->generation);
    }
}

std::optional<PdfQuerverweise::Lage> PdfQuerverweise::lage(qint64 nummer) const {
    const auto eintrag = _eintraege.constFind(nummer);
    if (eintrag == _eintraege.constEnd() || eintrag->ort < 0)
        return std::nullopt;
    return Lage{eintrag->ort, eintrag->index};
}

QList<qint64> PdfQuerverweise::nummern() const { return _eintraege.keys(); }

bool PdfQuerverweise::istStrom(qint64 nummer) const {
    const auto eintrag = _eintraege.constFind(nummer);
    if (eintrag == _eintraege.constEnd() || eintrag->ort < 0 || eintrag->index >= 0)
        return false;
    qsizetype nachDict = 0;
    const std::optional<PdfWert> wert = _objektBei(qsizetype(eintrag->ort), nummer, &nachDict, true);
    if (!wert || !wert->dict())
        return false;
    return QByteArrayView(_text).sliced(leerUeberspringen(_text, nachDict)).startsWith("stream");
}

bool PdfQuerverweise::endobjImStrom(qint64 nummer) const {
    const auto eintrag = _eintraege.constFind(nummer);
    if (eintrag == _eintraege.constEnd() || eintrag->ort < 0 || eintrag->index >= 0)
        return false;
    qsizetype nachDict = 0;
    const std::optional<PdfWert> wert = _objektBei(qsizetype(eintrag->ort), nummer, &nachDict, true);
    // Not where the tables say: as for every object read (_lesen), they do
    // not describe this file.
    if (!wert)
        _fehlerhaft = true;
    const std::shared_ptr<const PdfDict> dict = wert ? wert->dict() : nullptr;
    if (!dict)
        return false;
    const std::optional<qsizetype> anfang = _datenAnfang(nachDict);
    if (!anfang)
        return false;
    const QByteArrayView t(_text);
    const qsizetype i = *anfang;
    const PdfWert* laenge = dict->wert("/Length");
    const std::optional<PdfWert> zahl = laenge ? aufloesen(*laenge) : std::nullopt;
    // A sound file ends here, having read a few bytes past the dictionary.
    if (pdf_objekte::laengeEndetAmStromEnde(t, i, zahl ? zahl->ganzzahl() : std::nullopt))
        return false;
    qsizetype ende = _naechstesStromEnde(i);
    if (ende < 0)
        ende = t.size();
    return t.sliced(i, ende - i).contains("endobj");
}

bool PdfQuerverweise::ueberStromEnde(qint64 nummer) const {
    const auto eintrag = _eintraege.constFind(nummer);
    if (eintrag == _eintraege.constEnd() || eintrag->ort < 0 || eintrag->index >= 0)
        return false;
    qsizetype nachDict = 0;
    const std::optional<PdfWert> wert = _objektBei(qsizetype(eintrag->ort), nummer, &nachDict, true);
    const std::shared_ptr<const PdfDict> dict = wert ? wert->dict() : nullptr;
    const std::optional<qsizetype> anfang = dict ? _datenAnfang(nachDict) : std::nullopt;
    if (!anfang)
        return false;
    const PdfWert* laenge = dict->wert("/Length");
    const std::optional<PdfWert> zahl = laenge ? aufloesen(*laenge) : std::nullopt;
    return pdf_objekte::laengeUeberStromEnde(_text, *anfang, zahl ? zahl->ganzzahl() : std::nullopt);
}

std::optional<QByteArray> PdfQuerverweise::stromDaten(qint64 nummer, qint64 max, bool roh) const {
    const auto eintrag = _eintraege.constFind(nummer);
    if (eintrag == _eintraege.constEnd() || eintrag->ort < 0 || eintrag->index >= 0)
        return std::nullopt;
    qsizetype nachDict = 0;
    const std::optional<PdfWert> wert = _objektBei(qsizetype(eintrag->ort), nummer, &nachDict);
    const std::shared_ptr<const PdfDict> dict = wert ? wert->dict() : nullptr;
    if (!dict)
        return std::nullopt;
    if (!roh)
        return _stromDaten(*dict, nachDict, max);
    const std::optional<QByteArrayView> daten = _stromRoh(*dict, nachDict);
    if (!daten || daten->size() > max)
        return std::nullopt;
    return daten->toByteArray();
}

void PdfQuerverweise::begrenzen(qint64 stroeme, qint64 arbeit) {
    _budget = std::make_shared<std::atomic<qint64>>(std::min(stroeme, maxStroemeGesamt));
    _arbeit = std::make_shared<std::atomic<qint64>>(arbeit);
}

std::optional<QByteArray> PdfQuerverweise::stromObjektText(qint64 nummer) const {
    const auto eintrag = _eintraege.constFind(nummer);
    if (eintrag == _eintraege.constEnd() || eintrag->ort < 0 || eintrag->index < 0)
        return std::nullopt;
    const Strom& strom = _objektStrom(eintrag->ort);
    const auto lage = strom.lage.constFind(nummer);
    if (!strom.lesbar || lage == strom.lage.constEnd())
        return std::nullopt;
    // The next object's start ends this one's text; found by halving, so
    // reading every object of a stream stays linear in its size.
    const auto naechster = std::upper_bound(strom.anfaenge.cbegin(), strom.anfaenge.cend(), *lage);
    const qsizetype ende = naechster == strom.anfaenge.cend() ? strom.daten.size() : *naechster;
    return strom.daten.mid(*lage, ende - *lage).trimmed();
}

std::optional<PdfWert> PdfQuerverweise::_lesen(qint64 nummer, bool nurOben) const {
    std::optional<PdfWert> wert;
    const auto eintrag = _eintraege.constFind(nummer);
    if (eintrag == _eintraege.constEnd() || eintrag->ort < 0)
        return wert;
    if (eintrag->index < 0) {
        wert = _objektBei(qsizetype(eintrag->ort), nummer, nullptr, nurOben);
    } else {
        const Strom& strom = _objektStrom(eintrag->ort);
        const auto lage = strom.lage.constFind(nummer);
        if (strom.lesbar && lage != strom.lage.constEnd() && (!_arbeit || _arbeit->load() > 0)) {
            PdfParser parser(QByteArray::fromRawData(strom.daten.constData() + *lage, strom.daten.size() - *lage));
            try {
                wert = nurOben ? parser.wertOben() : parser.wert();
            } catch (const Fehler&) {
            }
            if (_arbeit)
                _arbeit->fetch_sub(parser.pos());
        }
    }
    if (!wert)
        _fehlerhaft = true;
    return wert;
}

std::optional<PdfWert> PdfQuerverweise::objektOben(qint64 nummer) const {
    if (auto it = _objekte.constFind(nummer); it != _objekte.constEnd())
        return *it;
    // A second look, and an object that is no page or annotation, is read
    // whole and kept as objekt() keeps it: a crafted file that lists one
    // object on every page has it read once, not once per page.
    if (_nurEinmal.contains(nummer))
        return objekt(nummer);
    std::optional<PdfWert> wert = _lesen(nummer, true);
    if (!einmalGelesen(wert))
        return objekt(nummer);
    _nurEinmal.insert(nummer);
    return wert;
}

std::optional<PdfWert> PdfQuerverweise::objekt(qint64 nummer) const {
    if (auto it = _objekte.constFind(nummer); it != _objekte.constEnd())
        return *it;
    const std::optional<PdfWert> wert = _lesen(nummer, false);
    // Pages and annotations are read once each on the way through the page
    // tree; keeping them would hold every page of a long document for as
    // long as the reader lives. One asked for a second time is kept (a
    // crafted file may list one annotation on every page), as are tree
    // nodes, shared boxes and the rest.
    if (!einmalGelesen(wert) || _nurEinmal.contains(nummer))
        _objekte.insert(nummer, wert);
    else
        _nurEinmal.insert(nummer);
    return wert;
}

}  // namespace velmor

#include "data/signieren/signaturen_finden.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"
#include "data/pdf/pdf_querverweise.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace velmor {

namespace {

namespace zeichen = pdf_objekte::zeichen;

bool hexOderLeer(char c) {
    return zeichen::hexWert(c) >= 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Hexadecimal pairs, whitespace left out; a pair that is not hexadecimal
// gives 0 and an odd last digit is dropped.
QByteArray hexLesen(QByteArrayView t) {
    QByteArray bytes;
    bytes.reserve(t.size() / 2);
    int hoch = -2;
    for (const char c : t) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            continue;
        if (hoch == -2) {
            hoch = zeichen::hexWert(c);
            continue;
        }
        const int tief = zeichen::hexWert(c);
        bytes.append(hoch < 0 || tief < 0 ? '\0' : char(hoch * 16 + tief));
        hoch = -2;
    }
    return bytes;
}

// A placeholder is padded with zeros behind the DER; its own length says
// where it ends.
QByteArray derZuschneiden(QByteArray bytes) {
    const auto b = [&](int i) { return qint64(uchar(bytes[i])); };
    qint64 laenge = -1;
    if (bytes.size() >= 5 && b(0) == 0x30 && b(1) == 0x82)
        laenge = (b(2) * 256 + b(3)) + 4;
    else if (bytes.size() >= 6 && b(0) == 0x30 && b(1) == 0x83)
        laenge = (b(2) * 65536 + b(3) * 256 + b(4)) + 5;
    if (laenge >= 0 && laenge <= bytes.size())
        bytes.truncate(laenge);
    return bytes;
}

// What of a value's text is shown: more than any reason or name that is
// meant to be read; a longer one is its beginning and "…".
constexpr qsizetype maxWertText = 1024;

QString wertText(const PdfDict& d, QByteArrayView schluessel) {
    const PdfWert* w = d.wert(schluessel);
    const PdfZeichenkette* z = w ? w->zeichenkette() : nullptr;
    if (!z)
        return {};
    // Only the beginning of a long value is decoded: a UTF-16 text cut
    // between the two bytes of a character loses that character only.
    const QByteArrayView bytes(z->bytes);
    const bool lang = bytes.size() > 4 * maxWertText;
    const QString text = pdf_objekte::pdfTextAusBytes(lang ? bytes.first(4 * maxWertText) : bytes);
    if (lang || text.size() > maxWertText)
        return text.left(maxWertText) + QStringLiteral("…");
    return text;
}

// Whether the tables lead to the document: its catalog, and the value of
// every field of its form that has one. Tables that name neither (an
// update without /Prev that lists only its own objects) leave readers to
// rebuild them by scanning, and then the signatures the tables hid count.
bool tabellenTragen(const PdfQuerverweise& q) {
    const std::optional<PdfVerweis> wurzel = q.wurzel();
    const std::shared_ptr<const PdfDict> kat = wurzel ? q.dict(PdfWert(*wurzel)) : nullptr;
    if (!kat)
        return false;
    const PdfWert* form = kat->wert("/AcroForm");
    const std::shared_ptr<const PdfDict> f = form ? q.dict(*form) : nullptr;
    const PdfWert* felder = f ? f->wert("/Fields") : nullptr;
    std::vector<std::pair<PdfWert, int>> offen;
    if (const std::shared_ptr<const PdfListe> l = felder ? q.array(*felder) : nullptr)
        for (const PdfWert& e : *l)
            offen.push_back({e, 0});
    QSet<qint64> gesehen;
    for (int schritte = 0; !offen.empty() && schritte < 100000; ++schritte) {
        const auto [wert, tiefe] = offen.back();
        offen.pop_back();
        if (const std::optional<PdfVerweis> v = wert.verweis()) {
            if (gesehen.contains(v->nummer))
                continue;
            gesehen.insert(v->nummer);
        }
        const std::shared_ptr<const PdfDict> feld = q.dict(wert);
        if (!feld)
            continue;
        if (const PdfWert* v = feld->wert("/V"); v && v->verweis() && !q.objekt(v->verweis()->nummer))
            return false;
        if (tiefe < 32)
            if (const std::shared_ptr<const PdfListe> kinder = feld->wert("/Kids") ? q.array(*feld->wert("/Kids")) : nullptr)
                for (const PdfWert& k : *kinder)
                    offen.push_back({k, tiefe + 1});
    }
    return true;
}

}  // namespace

QByteArray GefundeneSignatur::signierteBytes(QByteArrayView datei) const {
    const auto& [a, b, c, d] = bytebereich;
    QByteArray r;
    if (a != 0 || b < 0 || c < b || d < 0 || c + d > datei.size())
        return r;
    r.reserve(b + d);
    r.append(datei.first(b));
    r.append(datei.sliced(c, d));
    return r;
}

namespace signatur {

namespace {

// The end of the run of hexadecimal digits and whitespace from `von` on.
qint64 hexLaufEnde(QByteArrayView text, qint64 von) {
    while (von < text.size() && hexOderLeer(text[von]))
        ++von;
    return von;
}

// _luckeIstContents with the end of the run after b given.
bool lueckeMitLauf(QByteArrayView text, qint64 b, qint64 c, const std::function<qint64()>& laufEnde) {
    if (b < 9 || c > text.size() || c - b < 2 || text[b] != '<' || text[c - 1] != '>')
        return false;
    if (laufEnde() < c - 1)
        return false;
    // The key alone, then only whitespace, within the 40 bytes before.
    const qint64 fensterStart = std::max<qint64>(0, b - 40);
    qint64 i = b;
    while (i > fensterStart && zeichen::istLeer(text[i - 1]))
        --i;
    static constexpr QByteArrayView schluessel("/Contents");
    return i - schluessel.size() >= fensterStart && text.sliced(i - schluessel.size(), schluessel.size()) == schluessel;
}

}  // namespace

bool _luckeIstContents(QByteArrayView text, qint64 b, qint64 c) {
    return lueckeMitLauf(text, b, c, [&] { return hexLaufEnde(text, b + 1); });
}

QList<GefundeneSignatur> signaturenFinden(QByteArrayView t) {
    // The signature dictionaries (those with a /ByteRange) among the
    // objects the file's cross-reference data names, every version of each
    // that a section names included, and the objects of its object
    // streams; in a file whose tables cannot be followed, among the
    // objects a scan finds, as readers that rebuild the tables find them.
    // What stands outside any object (a comment, bytes after the last
    // update) is no signature. Each with where it stands, for file order.
    const QByteArray ganz = QByteArray::fromRawData(t.data(), t.size());
    std::vector<std::pair<qint64, PdfWert>> dicts;
    const auto signaturDict = [](const std::optional<PdfWert>& w) {
        const std::shared_ptr<const PdfDict> d = w ? w->dict() : nullptr;
        return d && d->enthaelt("/ByteRange");
    };
    bool gelesen = false;
    if (std::optional<PdfQuerverweise> q = PdfQuerverweise::lesen(ganz)) {
        q->begrenzen(PdfObjekte::budgetSockel + 4 * qint64(t.size()), PdfObjekte::budgetSockel + 16 * qint64(t.size()));
        std::vector<qint64> orte;
        for (const PdfQuerverweise::Abschnitt& a : q->abschnitte())
            orte.insert(orte.end(), a.textOrte.begin(), a.textOrte.end());
        std::sort(orte.begin(), orte.end());
        orte.erase(std::unique(orte.begin(), orte.end()), orte.end());
        for (const qint64 ort : orte)
            if (signaturDict(q->objektBeiOrt(ort, true)))
                if (std::optional<PdfWert> w = q->objektBeiOrt(ort))
                    dicts.emplace_back(ort, std::move(*w));
        QHash<qint64, qint64> imText;
        QSet<qint64> imStrom;
        QHash<qint64, int> generationen;
        q->eintraegeAufteilen(imText, imStrom, generationen);
        for (const qint64 n : std::as_const(imStrom)) {
            if (!signaturDict(q->objektOben(n)))
                continue;
            const std::optional<PdfQuerverweise::Lage> lage = q->lage(n);
            const std::optional<PdfQuerverweise::Lage> strom = lage ? q->lage(lage->ort) : std::nullopt;
            if (std::optional<PdfWert> w = q->objekt(n))
                dicts.emplace_back(strom ? strom->ort : t.size(), std::move(*w));
        }
        const bool tragen = tabellenTragen(*q);
        gelesen = tragen && !q->fehlerhaft();
    }
    if (!gelesen) {
        dicts.clear();
        const PdfObjekte objekte = PdfObjekte::text(ganz);
        for (const qint64 n : objekte.objektNummern()) {
            std::optional<PdfWert> w = objekte.objekt(n);
            if (!signaturDict(w))
                continue;
            // In file order by the gap each names; one that names none
            // after them.
            const auto bereich = w->dict()->wert("/ByteRange")->liste();
            const std::optional<qint64> b = bereich && bereich->size() == 4 ? (*bereich)[1].ganzzahl() : std::nullopt;
            dicts.emplace_back(b.value_or(t.size()), std::move(*w));
        }
    }
    std::stable_sort(dicts.begin(), dicts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });

    // A gap named by many dictionaries is read once.
    QHash<qint64, qint64> laufEnden;
    QHash<qint64, QByteArray> luecken;
    QList<GefundeneSignatur> liste;
    liste.reserve(qsizetype(dicts.size()));
    for (const auto& [ort, wert] : dicts) {
        const PdfDict& d = *wert.dict();
        GefundeneSignatur s;
        // Numbers as they stand; what is no number stays −1. A range that
        // cannot be what was signed (not four numbers, not from 0, ranges
        // that overlap or run past the end of the file) lists the
        // signature as present and broken.
        s.bytebereich = {-1, -1, -1, -1};
        const std::shared_ptr<const PdfListe> bereich = d.wert("/ByteRange")->liste();
        bool brauchbar = bereich && bereich->size() == 4;
        for (int i = 0; bereich && i < std::min<qsizetype>(4, bereich->size()); ++i) {
            const std::optional<qint64> z = (*bereich)[i].ganzzahl();
            brauchbar = brauchbar && z.has_value();
            if (z)
                s.bytebereich[size_t(i)] = *z;
        }
        const auto [a, b, c, l] = s.bytebereich;
        brauchbar = brauchbar && a == 0 && b >= 0 && c - b >= 2 && l >= 0 && c <= t.size() && l <= t.size() - c;
        const PdfWert* contents = d.wert("/Contents");
        const PdfZeichenkette* wertCms = contents ? contents->zeichenkette() : nullptr;
        if (wertCms)
            s.cms = derZuschneiden(wertCms->bytes);
        // The gap is this dictionary's own /Contents string: the string
        // after the key there holds the value the dictionary has.
        if (brauchbar && wertCms) {
            s.luckeIstContents = lueckeMitLauf(t, b, c, [&, b = b] {
                auto it = laufEnden.find(b);
                if (it == laufEnden.end())
                    it = laufEnden.insert(b, hexLaufEnde(t, b + 1));
                return *it;
            });
            if (s.luckeIstContents) {
                auto it = luecken.find(b);
                if (it == luecken.end())
                    it = luecken.insert(b, hexLesen(t.sliced(b + 1, c - b - 2)));
                s.luckeIstContents = *it == wertCms->bytes;
            }
        }
        s.name = wertText(d, "/Name");
        s.zeit = wertText(d, "/M");
        s.grund = wertText(d, "/Reason");
        s.ort = wertText(d, "/Location");
        s.ganzeDatei = brauchbar && c + l == t.size();
        liste.append(std::move(s));
    }
    return liste;
}

std::optional<QDateTime> zeitLesen(const QString& pdfDatum) { return pdf_nachtrag::pdfDatumLesen(pdfDatum); }

}  // namespace signatur
}  // namespace velmor

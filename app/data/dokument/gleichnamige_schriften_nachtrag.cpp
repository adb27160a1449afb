#include "data/dokument/gleichnamige_schriften_nachtrag.h"

#include "data/dokument/inhalt_bewahren_nachtrag.h"

#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte.h"
#include "data/schwaerzen/bild_proben.h"
#include "data/seitentext/gleichnamige_schriften.h"
#include "kern/fehler.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>

namespace velmor {

namespace gleichnamige_schriften {

namespace {

// A value of the file, a reference followed (at most a few steps).
std::optional<PdfWert> aufgeloest(const PdfRoh& roh, PdfWert wert) {
    for (int schritt = 0; schritt < 8; ++schritt) {
        const std::optional<PdfVerweis> v = wert.verweis();
        if (!v)
            return wert;
        const std::optional<QByteArray> text = roh.objekt(v->nummer);
        if (!text)
            return std::nullopt;
        try {
            wert = PdfParser(*text).wert();
        } catch (const FormatFehler&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::shared_ptr<const PdfDict> dictVon(const PdfRoh& roh, const PdfWert* wert) {
    if (!wert)
        return nullptr;
    const std::optional<PdfWert> w = aufgeloest(roh, *wert);
    return w ? w->dict() : nullptr;
}

// The name of a code in the standard encoding, for the glyphs of the set.
QByteArray standardName(int code) {
    static const QHash<int, QByteArray> namen = [] {
        QHash<int, QByteArray> n;
        const char* const ascii[] = {
            "exclam",     "quotedbl",  "numbersign", "dollar",     "percent",      "ampersand",   "quoteright",
            "parenleft",  "parenright", "asterisk",  "plus",       "comma",        "hyphen",      "period",
            "slash",      "zero",      "one",        "two",        "three",        "four",        "five",
            "six",        "seven",     "eight",      "nine",       "colon",        "semicolon",   "less",
            "equal",      "greater",   "question",   "at"};
        for (int i = 0; i < int(std::size(ascii)); ++i)
            n.insert(33 + i, ascii[i]);
        for (int c = 'A'; c <= 'Z'; ++c)
            n.insert(c, QByteArray(1, char(c)));
        for (int c = 'a'; c <= 'z'; ++c)
            n.insert(c, QByteArray(1, char(c)));
        const std::pair<int, const char*> weitere[] = {
            {91, "bracketleft"},   {92, "backslash"},  {93, "bracketright"}, {94, "asciicircum"},
            {95, "underscore"},    {96, "quoteleft"},  {123, "braceleft"},   {124, "bar"},
            {125, "braceright"},   {126, "asciitilde"}, {170, "quotedblleft"}, {177, "endash"},
            {174, "fi"},           {175, "fl"},        {184, "quotesinglbase"}, {185, "quotedblbase"},
            {186, "quotedblright"}, {208, "emdash"},   {245, "dotlessi"}};
        for (const auto& [c, name] : weitere)
            n.insert(c, name);
        return n;
    }();
    return namen.value(code);
}

std::optional<QByteArray> stromDaten(const PdfRoh& roh, qint64 nummer);

// The encoding a Type 1 font program names in its clear text ("dup 65
// /A put"); none for a program without one (the standard encoding) or
// one that cannot be read.
// What font programs and Unicode maps gave, by stream object: many font
// dictionaries may share one stream, which is then inflated once.
struct StromErgebnisse {
    QHash<qint64, std::optional<QHash<int, QByteArray>>> programme;
    QHash<qint64, QHash<char32_t, int>> karten;
};

std::optional<QHash<int, QByteArray>> programmKodierungAus(const QByteArray& programm);

std::optional<QHash<int, QByteArray>> programmKodierung(const PdfRoh& roh, const PdfDict& schrift,
                                                        StromErgebnisse& ergebnisse) {
    const std::shared_ptr<const PdfDict> beschreibung = dictVon(roh, schrift.wert("/FontDescriptor"));
    const PdfWert* datei = beschreibung ? beschreibung->wert("/FontFile") : nullptr;
    const std::optional<PdfVerweis> v = datei ? datei->verweis() : std::nullopt;
    if (!v)
        return std::nullopt;
    if (const auto it = ergebnisse.programme.constFind(v->nummer); it != ergebnisse.programme.cend())
        return *it;
    const std::optional<QByteArray> programm = stromDaten(roh, v->nummer);
    const std::optional<QHash<int, QByteArray>> kodierung =
        programm ? programmKodierungAus(*programm) : std::nullopt;
    ergebnisse.programme.insert(v->nummer, kodierung);
    return kodierung;
}

std::optional<QHash<int, QByteArray>> programmKodierungAus(const QByteArray& programm) {
    qsizetype ende = programm.indexOf("eexec");
    if (ende < 0)
        ende = programm.size();
    const QByteArrayView klar = QByteArrayView(programm).first(ende);
    const qsizetype start = klar.indexOf("/Encoding");
    if (start < 0 || klar.sliced(start).startsWith("/Encoding StandardEncoding"))
        return std::nullopt;
    QHash<int, QByteArray> namen;
    static const QRegularExpression eintrag(QStringLiteral("dup\\s+(\\d+)\\s*/([^\\s/\\[\\]{}()<>]+)\\s+put"));
    auto it = eintrag.globalMatch(QString::fromLatin1(klar.sliced(start)));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int code = m.captured(1).toInt();
        if (code >= 0 && code < 256)
            namen.insert(code, m.captured(2).toLatin1());
    }
    return namen;
}

// The single characters of a /ToUnicode map, each with its lowest code
// other than 0.
QHash<char32_t, int> unicodeKarte(const QByteArray& cmap) {
    QHash<char32_t, int> karte;
    auto eintragen = [&](qint64 code, qint64 zeichen) {
        if (code <= 0 || code > 255 || zeichen <= 0 || zeichen > 0xFFFF)
            return;
        const auto it = karte.constFind(char32_t(zeichen));
        if (it == karte.cend() || it.value() > code)
            karte.insert(char32_t(zeichen), int(code));
    };
    auto hex = [](const QString& t) { return t.toLongLong(nullptr, 16); };
    static const QRegularExpression zeichen(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    static const QRegularExpression bereich(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(<[0-9A-Fa-f]+>|\\[[^\\]]{0,4096}\\])"));
    static const QRegularExpression element(QStringLiteral("<([0-9A-Fa-f]+)>"));
    // The blocks found by plain search, each from its end on: a block left
    // open ends the map (a lazy pattern would scan to the end from every
    // opening, the square of a hostile map's size).
    const QString text = QString::fromLatin1(cmap);
    for (qsizetype p = 0; (p = text.indexOf(QLatin1String("beginbf"), p)) >= 0;) {
        const QStringView rest = QStringView(text).sliced(p + 7);
        const bool zeichenBlock = rest.startsWith(QLatin1String("char"));
        if (!zeichenBlock && !rest.startsWith(QLatin1String("range"))) {
            p += 7;
            continue;
        }
        const qsizetype anfang = p + (zeichenBlock ? 11 : 12);
        const qsizetype ende =
            text.indexOf(zeichenBlock ? QLatin1String("endbfchar") : QLatin1String("endbfrange"), anfang);
        if (ende < 0)
            break;
        const QString inhalt = text.mid(anfang, ende - anfang);
        p = ende;
        if (zeichenBlock) {
            auto it = zeichen.globalMatch(inhalt);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                if (m.captured(2).size() == 4)
                    eintragen(hex(m.captured(1)), hex(m.captured(2)));
            }
            continue;
        }
        auto it = bereich.globalMatch(inhalt);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qint64 von = hex(m.captured(1)), bis = std::min<qint64>(hex(m.captured(2)), 255);
            const QString ziel = m.captured(3);
            if (ziel.startsWith(u'<')) {
                if (ziel.size() != 6)
                    continue;
                const qint64 start = hex(ziel.mid(1, 4));
                for (qint64 c = von; c <= bis; ++c)
                    eintragen(c, start + (c - von));
                continue;
            }
            auto e = element.globalMatch(ziel);
            for (qint64 c = von; c <= bis && e.hasNext(); ++c) {
                const QString t = e.next().captured(1);
                if (t.size() == 4)
                    eintragen(c, hex(t));
            }
        }
    }
    return karte;
}

// The key of a font dictionary as the engine would give it for the font:
// a glyph counts where the encoding names it (the lowest code with that
// name, a letter or digit also at its ASCII code when the differences
// leave that code alone) and its width there is above 0.
QByteArray dictKennung(const PdfRoh& roh, const PdfDict& schrift, StromErgebnisse& ergebnisse) {
    QHash<int, QByteArray> namen;
    if (const std::shared_ptr<const PdfDict> kodierung = dictVon(roh, schrift.wert("/Encoding")))
        if (const PdfWert* d = kodierung->wert("/Differences"))
            if (const std::optional<PdfWert> liste = aufgeloest(roh, *d); liste && liste->liste()) {
                int code = 0;
                for (const PdfWert& w : *liste->liste()) {
                    if (const std::optional<qint64> n = w.ganzzahl())
                        code = int(*n);
                    else if (const PdfNameWert* name = w.name()) {
                        if (code >= 0 && code < 256)
                            namen.insert(code, name->name.mid(1));
                        ++code;
                    }
                }
            }
    // A code the differences leave alone keeps its name in the font
    // program's own encoding, as the engine reads it: a subset program
    // names only the glyphs it holds.
    const std::optional<QHash<int, QByteArray>> eigene = programmKodierung(roh, schrift, ergebnisse);
    for (int c = 0; c < 256; ++c)
        if (!namen.contains(c)) {
            const QByteArray name = eigene ? eigene->value(c) : standardName(c);
            if (!name.isEmpty())
                namen.insert(c, name);
        }

    const qint64 erster = schrift.wert("/FirstChar") ? aufgeloest(roh, *schrift.wert("/FirstChar"))
                                                            .value_or(PdfWert())
                                                            .ganzzahl()
                                                            .value_or(0)
                                                      : 0;
    std::shared_ptr<const PdfListe> breiten;
    if (const PdfWert* w = schrift.wert("/Widths"))
        if (const std::optional<PdfWert> liste = aufgeloest(roh, *w))
            breiten = liste->liste();
    auto breite = [&](int code) {
        const qint64 i = code - erster;
        if (!breiten || i < 0 || i >= breiten->size())
            return 0.0;
        return aufgeloest(roh, (*breiten)[i]).value_or(PdfWert()).zahl().value_or(0);
    };
    // A name with a suffix ("quotedblbase.ts1") reads as the name before it.
    QHash<QByteArray, int> ersterCode;
    for (int c = 0; c < 256; ++c) {
        QByteArray name = namen.value(c);
        if (const qsizetype punkt = name.indexOf('.'); punkt > 0)
            name.truncate(punkt);
        if (!name.isEmpty() && !ersterCode.contains(name))
            ersterCode.insert(name, c);
    }
    // The engine looks a character up in the font's /ToUnicode map first
    // (its lowest code other than 0), then in the encoding.
    QHash<char32_t, int> ausKarte;
    if (const PdfWert* karte = schrift.wert("/ToUnicode"))
        if (const std::optional<PdfVerweis> v = karte->verweis())
            if (const auto it = ergebnisse.karten.constFind(v->nummer); it != ergebnisse.karten.cend()) {
                ausKarte = *it;
            } else {
                if (const std::optional<QByteArray> text = stromDaten(roh, v->nummer))
                    ausKarte = unicodeKarte(*text);
                ergebnisse.karten.insert(v->nummer, ausKarte);
            }
    const double ersatz = breite(0);
    QList<bool> vorhanden;
    for (const SchriftGlyphe& g : schrift_kennung::glyphen()) {
        const int c = ausKarte.value(g.zeichen, ersterCode.value(g.name, -1));
        const double b = c >= 0 ? breite(c) : 0;
        vorhanden.append(b > 0 && std::abs(b - ersatz) > 0.01);
    }
    return schrift_kennung::kennung(vorhanden);
}

// The font dictionaries of the file by base name (with the leading slash),
// read once per pass when a page first needs them.
class SchriftVerzeichnis {
public:
    explicit SchriftVerzeichnis(const PdfRoh& roh) : _roh(roh) {}

    // The font of that base name and key; among several, the one of
    // `bevorzugt` (the fonts the page's anchors keep, or its resources
    // name); none when there is no such font or no single one.
    std::optional<qint64> finden(const QByteArray& basis, const QByteArray& schluessel, const QSet<qint64>& bevorzugt) {
        if (!_gelesen)
            _lesen();
        QList<qint64> treffer;
        for (const auto& [nummer, dict] : _nachName.value(basis)) {
            auto it = _kennungen.find(nummer);
            if (it == _kennungen.end())
                it = _kennungen.insert(nummer, dictKennung(_roh, *dict, _stroeme));
            if (it.value() == schluessel)
                treffer.append(nummer);
        }
        if (treffer.size() > 1)
            treffer.removeIf([&](qint64 n) { return !bevorzugt.contains(n); });
        return treffer.size() == 1 ? std::optional(treffer.first()) : std::nullopt;
    }

private:
    void _lesen() {
        _gelesen = true;
        for (auto it = _roh.versaetze().cbegin(); it != _roh.versaetze().cend(); ++it) {
            const std::optional<QByteArray> text = _roh.dict(it.key());
            if (!text || !text->contains("/BaseFont"))
                continue;
            try {
                const std::shared_ptr<const PdfDict> d = PdfParser(*text).wert().dict();
                if (!d || !d->wert("/Type") || !d->wert("/Type")->istName("/Font"))
                    continue;
                if (const PdfWert* b = d->wert("/BaseFont"); b && b->name())
                    _nachName[b->name()->name].append({it.key(), d});
            } catch (const FormatFehler&) {
            }
        }
    }

    const PdfRoh& _roh;
    bool _gelesen = false;
    QHash<QByteArray, QList<std::pair<qint64, std::shared_ptr<const PdfDict>>>> _nachName;
    QHash<qint64, QByteArray> _kennungen;
    StromErgebnisse _stroeme;
};

// Where a page's font resources stand: the object whose dictionary holds
// them and their text.
struct SchriftRessourcen {
    qint64 seite = 0;
    // The object that holds the /Resources dictionary (the page, or its own
    // object) and the one that holds the /Font dictionary.
    qint64 ressourcenObjekt = 0;
    qint64 schriftObjekt = 0;
    QByteArray schriftText;
    // Name (with slash) to font object.
    QHash<QByteArray, qint64> namen;
};

std::optional<QByteArray> wertText(PdfAenderungen& a, qint64 objekt, QByteArrayView schluessel) {
    const std::optional<QByteArray> dict = a.dict(objekt);
    return dict ? pdf_nachtrag::eintragWert(*dict, schluessel) : std::nullopt;
}

std::optional<qint64> verweisNummer(const QByteArray& text) {
    const QByteArray t = text.trimmed();
    if (!t.endsWith('R'))
        return std::nullopt;
    bool ok = false;
    const qint64 n = t.left(t.indexOf(' ')).toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

std::optional<SchriftRessourcen> ressourcenLesen(PdfAenderungen& a, qint64 seite) {
    SchriftRessourcen r{seite, seite, seite, {}, {}};
    const std::optional<QByteArray> res = wertText(a, seite, "/Resources");
    if (!res)
        return std::nullopt;
    if (const std::optional<qint64> n = verweisNummer(*res))
        r.ressourcenObjekt = r.schriftObjekt = *n;
    const std::optional<QByteArray> resText = r.ressourcenObjekt == seite ? res : a.dict(r.ressourcenObjekt);
    if (!resText)
        return std::nullopt;
    const std::optional<QByteArray> schrift = pdf_nachtrag::eintragWert(*resText, "/Font");
    if (!schrift)
        return std::nullopt;
    if (const std::optional<qint64> n = verweisNummer(*schrift)) {
        r.schriftObjekt = *n;
        const std::optional<QByteArray> t = a.dict(*n);
        if (!t)
            return std::nullopt;
        r.schriftText = *t;
    } else {
        r.schriftText = *schrift;
    }
    const std::optional<QList<pdf_nachtrag::DictEintrag>> eintraege = pdf_nachtrag::dictEintraege(r.schriftText);
    if (!eintraege)
        return std::nullopt;
    for (const pdf_nachtrag::DictEintrag& e : *eintraege)
        if (const std::optional<PdfVerweis> v = e.wert.verweis())
            r.namen.insert(e.schluessel, v->nummer);
    return r;
}

// Replaces the value of a top-level entry in a dictionary text.
std::optional<QByteArray> wertErsetzt(const QByteArray& dict, QByteArrayView schluessel, const QByteArray& wert) {
    const std::optional<QList<pdf_nachtrag::DictEintrag>> eintraege = pdf_nachtrag::dictEintraege(dict);
    if (!eintraege)
        return std::nullopt;
    for (const pdf_nachtrag::DictEintrag& e : *eintraege)
        if (e.schluessel == schluessel) {
            QByteArray neu = dict;
            neu.replace(e.wertStart, e.ende - e.wertStart, wert);
            return neu;
        }
    return std::nullopt;
}

// Stores the page's font dictionary with new entries where it stands.
void ressourcenSchreiben(PdfAenderungen& a, const SchriftRessourcen& r, const QByteArray& eintraege) {
    const QByteArray schrift = pdf_nachtrag::mitEintraegen(r.schriftText, eintraege);
    if (r.schriftObjekt != r.ressourcenObjekt) {
        a.setzen(r.schriftObjekt, schrift);
        return;
    }
    const std::optional<QByteArray> resText =
        r.ressourcenObjekt == r.seite ? wertText(a, r.seite, "/Resources") : a.dict(r.ressourcenObjekt);
    const std::optional<QByteArray> neueRes = resText ? wertErsetzt(*resText, "/Font", schrift) : std::nullopt;
    if (!neueRes)
        throw FormatFehler(QStringLiteral("Seitenressourcen nicht lesbar"));
    if (r.ressourcenObjekt != r.seite) {
        a.setzen(r.ressourcenObjekt, *neueRes);
        return;
    }
    const std::optional<QByteArray> seite = a.dict(r.seite);
    const std::optional<QByteArray> neueSeite = seite ? wertErsetzt(*seite, "/Resources", *neueRes) : std::nullopt;
    if (!neueSeite)
        throw FormatFehler(QStringLiteral("Seitenressourcen nicht lesbar"));
    a.setzen(r.seite, *neueSeite);
}

// The data of a content stream through its filters (as producers write
// them: Flate, LZW, ASCII hex and base-85, run length, one after the
// other); none for another filter or a stream that cannot be read.
std::optional<QByteArray> stromDaten(const PdfRoh& roh, qint64 nummer) {
    const std::optional<QByteArray> roh_ = roh.objektRoh(nummer);
    if (!roh_)
        return std::nullopt;
    const qsizetype dictStart = roh_->indexOf("<<");
    if (dictStart < 0)
        return std::nullopt;
    qsizetype ende = 0;
    try {
        ende = pdf_nachtrag::dictEnde(*roh_, dictStart);
    } catch (const Fehler&) {
        return std::nullopt;
    }
    const QByteArray dict = roh_->mid(dictStart, ende - dictStart);
    qsizetype start = roh_->indexOf("stream", ende);
    if (start < 0)
        return std::nullopt;
    start += 6;
    if (start < roh_->size() && roh_->at(start) == '\r')
        ++start;
    if (start < roh_->size() && roh_->at(start) == '\n')
        ++start;
    std::optional<qint64> laenge;
    if (const std::optional<QByteArray> l = pdf_nachtrag::eintragWert(dict, "/Length")) {
        if (const std::optional<qint64> n = verweisNummer(*l)) {
            if (const std::optional<QByteArray> t = roh.objekt(*n))
                laenge = t->trimmed().toLongLong();
        } else {
            laenge = l->trimmed().toLongLong();
        }
    }
    qsizetype stop = roh_->lastIndexOf("endstream");
    if (laenge && *laenge >= 0 && start + *laenge <= roh_->size())
        stop = start + qsizetype(*laenge);
    if (stop < start)
        return std::nullopt;
    const QByteArray daten = roh_->mid(start, stop - start);
    std::shared_ptr<const PdfDict> d;
    try {
        d = PdfParser(dict).wert().dict();
    } catch (const FormatFehler&) {
    }
    if (!d)
        return std::nullopt;
    try {
        QByteArray aus = daten;
        for (const bild_proben::StromFilter& f : bild_proben::filterVon(*d)) {
            std::optional<QByteArray> weiter = bild_proben::filterAnwenden(f, aus, qint64(256) << 20);
            if (!weiter)
                return std::nullopt;
            aus = std::move(*weiter);
        }
        return aus;
    } catch (const Fehler&) {
        return std::nullopt;
    }
}

// Whether an entry of /Annots is an anchor (written inline or as its own
// object).
std::shared_ptr<const PdfDict> alsAnker(const PdfRoh& roh, const PdfWert& w) {
    const std::shared_ptr<const PdfDict> d = dictVon(roh, &w);
    return d && d->wert("/" + QByteArray(schrift_kennung::k_anker)) ? d : nullptr;
}

// Whether an entry of /Annots carries the plan of a page whose own streams
// were kept, or is an anchor: the pass takes both off the page.
std::shared_ptr<const PdfDict> alsHilfe(const PdfRoh& roh, const PdfWert& w) {
    const std::shared_ptr<const PdfDict> d = dictVon(roh, &w);
    return d && (d->wert("/" + QByteArray(schrift_kennung::k_anker)) ||
                 d->wert("/" + QByteArray(inhalt_bewahren::k_plan)))
               ? d
               : nullptr;
}

std::shared_ptr<const PdfListe> annotListe(const PdfRoh& roh, PdfAenderungen& a, qint64 seite) {
    const std::optional<QByteArray> annots = wertText(a, seite, "/Annots");
    if (!annots)
        return nullptr;
    try {
        const std::optional<PdfWert> w = aufgeloest(roh, PdfParser(*annots).wert());
        return w ? w->liste() : nullptr;
    } catch (const FormatFehler&) {
        return nullptr;
    }
}

// The fonts the appearances of the page's anchors name, and the font of
// each key an anchor carries (a key two anchors of different fonts carry
// stands for neither).
struct Anker {
    QSet<qint64> schriften;
    QHash<QByteArray, qint64> nachKennung;
};

Anker ankerSchriften(const PdfRoh& roh, PdfAenderungen& a, qint64 seite) {
    Anker anker;
    const std::shared_ptr<const PdfListe> liste = annotListe(roh, a, seite);
    if (!liste)
        return anker;
    QSet<QByteArray> doppelt;
    for (const PdfWert& w : *liste) {
        const std::shared_ptr<const PdfDict> annot = alsAnker(roh, w);
        if (!annot)
            continue;
        try {
            const std::shared_ptr<const PdfDict> ap = dictVon(roh, annot->wert("/AP"));
            const PdfWert* normal = ap ? ap->wert("/N") : nullptr;
            const std::optional<PdfVerweis> strom = normal ? normal->verweis() : std::nullopt;
            const std::optional<QByteArray> stromDict = strom ? roh.dict(strom->nummer) : std::nullopt;
            const std::shared_ptr<const PdfDict> form = stromDict ? PdfParser(*stromDict).wert().dict() : nullptr;
            const std::shared_ptr<const PdfDict> res = form ? dictVon(roh, form->wert("/Resources")) : nullptr;
            const std::shared_ptr<const PdfDict> fonts = res ? dictVon(roh, res->wert("/Font")) : nullptr;
            if (!fonts)
                continue;
            QSet<qint64> eigene;
            for (const auto& [name, wert] : *fonts)
                if (const std::optional<PdfVerweis> v = wert.verweis())
                    eigene.insert(v->nummer);
            anker.schriften.unite(eigene);
            const std::optional<PdfWert> wert =
                aufgeloest(roh, *annot->wert("/" + QByteArray(schrift_kennung::k_anker)));
            const QByteArray kennung = wert && wert->zeichenkette() ? wert->zeichenkette()->bytes : QByteArray();
            if (kennung.isEmpty() || eigene.size() != 1)
                continue;
            const qint64 schrift = *eigene.cbegin();
            if (const auto it = anker.nachKennung.constFind(kennung); it != anker.nachKennung.cend() && *it != schrift)
                doppelt.insert(kennung);
            anker.nachKennung.insert(kennung, schrift);
        } catch (const FormatFehler&) {
        }
    }
    for (const QByteArray& k : std::as_const(doppelt))
        anker.nachKennung.remove(k);
    return anker;
}

// Takes the anchors of the fonts out of the page's annotations.
void ankerEntfernen(PdfAenderungen& a, qint64 seite) {
    const PdfRoh& roh = a.roh();
    const std::optional<QByteArray> annots = wertText(a, seite, "/Annots");
    const std::shared_ptr<const PdfListe> liste = annotListe(roh, a, seite);
    if (!annots || !liste)
        return;
    QByteArray neu = "[";
    bool weg = false;
    for (const PdfWert& w : *liste) {
        if (alsHilfe(roh, w)) {
            weg = true;
            continue;
        }
        neu += pdf_objekte::pdfWertText(w) + ' ';
    }
    if (!weg)
        return;
    neu = neu.trimmed() + ']';
    if (const std::optional<qint64> eigenes = verweisNummer(*annots)) {
        a.setzen(*eigenes, neu);
        return;
    }
    const std::optional<QByteArray> dict = a.dict(seite);
    if (const std::optional<QByteArray> ohne = dict ? wertErsetzt(*dict, "/Annots", neu) : std::nullopt)
        a.setzen(seite, *ohne);
}

// The plan of the page's annotation, if it has one.
std::optional<inhalt_bewahren::Plan> seitenPlan(const PdfRoh& roh, PdfAenderungen& a, qint64 seite) {
    const std::shared_ptr<const PdfListe> liste = annotListe(roh, a, seite);
    if (!liste)
        return std::nullopt;
    for (const PdfWert& w : *liste) {
        const std::shared_ptr<const PdfDict> d = dictVon(roh, &w);
        const PdfWert* plan = d ? d->wert("/" + QByteArray(inhalt_bewahren::k_plan)) : nullptr;
        if (!plan)
            continue;
        const std::optional<PdfWert> text = aufgeloest(roh, *plan);
        const std::optional<inhalt_bewahren::Plan> p =
            text && text->zeichenkette() ? inhalt_bewahren::Plan::aus(text->zeichenkette()->bytes) : std::nullopt;
        if (!p)
            throw FormatFehler(QStringLiteral("Seiteninhalt nicht lesbar"));
        return p;
    }
    return std::nullopt;
}

double zahlVon(const PdfRoh& roh, const PdfWert* w, double sonst) {
    if (!w)
        return sonst;
    const std::optional<PdfWert> z = aufgeloest(roh, *w);
    return z ? z->zahl().value_or(sonst) : sonst;
}

std::shared_ptr<const PdfListe> listeVon(const PdfRoh& roh, const PdfWert* w) {
    if (!w)
        return nullptr;
    const std::optional<PdfWert> l = aufgeloest(roh, *w);
    return l ? l->liste() : nullptr;
}

// The widths of a font dictionary by code (per unit of font size) and how
// many bytes make a code; none for a font whose widths are not written.
struct SchriftBreiten {
    QHash<int, double> breite;
    double sonst = 0;
    int bytes = 1;
    bool schneidbar = true;

    inhalt_bewahren::Vorschub messen(QByteArrayView codes) const {
        inhalt_bewahren::Vorschub v;
        v.schneidbar = schneidbar;
        for (qsizetype i = 0; i + bytes <= codes.size(); i += bytes) {
            int code = 0;
            for (int k = 0; k < bytes; ++k)
                code = code * 256 + quint8(codes.at(i + k));
            v.breite += breite.value(code, sonst);
            ++v.zeichen;
            if (bytes == 1 && code == 32)
                ++v.leerzeichen;
        }
        return v;
    }
};

std::optional<SchriftBreiten> schriftBreiten(const PdfRoh& roh, const PdfDict& schrift) {
    SchriftBreiten b;
    const PdfWert* art = schrift.wert("/Subtype");
    if (art && art->istName("/Type0")) {
        const PdfWert* kodierung = schrift.wert("/Encoding");
        if (!kodierung || !(kodierung->istName("/Identity-H") || kodierung->istName("/Identity-V")))
            return std::nullopt;
        const std::shared_ptr<const PdfListe> nachfahren = listeVon(roh, schrift.wert("/DescendantFonts"));
        const std::shared_ptr<const PdfDict> cid =
            nachfahren && !nachfahren->isEmpty() ? dictVon(roh, &nachfahren->first()) : nullptr;
        if (!cid)
            return std::nullopt;
        b.bytes = 2;
        b.schneidbar = kodierung->istName("/Identity-H");
        b.sonst = zahlVon(roh, cid->wert("/DW"), 1000) / 1000;
        if (const std::shared_ptr<const PdfListe> w = listeVon(roh, cid->wert("/W"))) {
            // "c [w1 w2 …]" or "c1 c2 w"; bounded by the codes of two bytes.
            for (qsizetype i = 0; i + 1 < w->size();) {
                const qint64 c = aufgeloest(roh, (*w)[i]).value_or(PdfWert()).ganzzahl().value_or(-1);
                if (c < 0 || c > 0xFFFF)
                    return std::nullopt;
                if (const std::shared_ptr<const PdfListe> folge = listeVon(roh, &(*w)[i + 1])) {
                    for (qsizetype k = 0; k < folge->size() && c + k <= 0xFFFF; ++k)
                        b.breite.insert(int(c + k), zahlVon(roh, &(*folge)[k], 0) / 1000);
                    i += 2;
                    continue;
                }
                if (i + 2 >= w->size())
                    return std::nullopt;
                const qint64 bis = std::min<qint64>(
                    aufgeloest(roh, (*w)[i + 1]).value_or(PdfWert()).ganzzahl().value_or(-1), 0xFFFF);
                const double breite = zahlVon(roh, &(*w)[i + 2], 0) / 1000;
                for (qint64 k = c; k <= bis; ++k)
                    b.breite.insert(int(k), breite);
                i += 3;
            }
        }
        return b;
    }
    const std::shared_ptr<const PdfListe> breiten = listeVon(roh, schrift.wert("/Widths"));
    if (!breiten)
        return std::nullopt;
    // Type 3 glyphs are measured in their own space.
    double faktor = 0.001;
    if (art && art->istName("/Type3")) {
        const std::shared_ptr<const PdfListe> matrix = listeVon(roh, schrift.wert("/FontMatrix"));
        if (!matrix || matrix->isEmpty())
            return std::nullopt;
        faktor = zahlVon(roh, &matrix->first(), 0);
        b.schneidbar = false;
    }
    const qint64 erster = qint64(zahlVon(roh, schrift.wert("/FirstChar"), 0));
    for (qsizetype i = 0; i < breiten->size() && erster + i < 256; ++i)
        if (erster + i >= 0)
            b.breite.insert(int(erster + i), zahlVon(roh, &(*breiten)[i], 0) * faktor);
    const std::shared_ptr<const PdfDict> beschreibung = dictVon(roh, schrift.wert("/FontDescriptor"));
    b.sonst = beschreibung ? zahlVon(roh, beschreibung->wert("/MissingWidth"), 0) * faktor : 0;
    return b;
}

// Takes the plan's text objects out of the page's own streams; the new
// data of each stream it changed.
QHash<qint64, QByteArray> planAusfuehren(const PdfRoh& roh, PdfAenderungen& a, qint64 seite,
                                         const QList<qint64>& stroeme, const inhalt_bewahren::Plan& plan) {
    QList<QByteArray> daten;
    for (const qint64 strom : stroeme) {
        std::optional<QByteArray> d = stromDaten(roh, strom);
        if (!d)
            throw FormatFehler(QStringLiteral("Seiteninhalt nicht lesbar"));
        daten.append(std::move(*d));
    }
    std::optional<SchriftRessourcen> ressourcen;
    QHash<QByteArray, std::optional<SchriftBreiten>> gemessen;
    const auto messen = [&](const QByteArray& name, QByteArrayView codes) -> std::optional<inhalt_bewahren::Vorschub> {
        auto it = gemessen.find(name);
        if (it == gemessen.end()) {
            if (!ressourcen)
                ressourcen = ressourcenLesen(a, seite);
            const qint64 nummer = ressourcen ? ressourcen->namen.value(name, -1) : -1;
            std::optional<SchriftBreiten> b;
            if (nummer >= 0)
                if (const std::optional<QByteArray> text = roh.dict(nummer))
                    try {
                        if (const std::shared_ptr<const PdfDict> d = PdfParser(*text).wert().dict())
                            b = schriftBreiten(roh, *d);
                    } catch (const FormatFehler&) {
                    }
            it = gemessen.insert(name, b);
        }
        return it.value() ? std::optional(it.value()->messen(codes)) : std::nullopt;
    };
    const QList<QByteArray> neu = inhalt_bewahren::ohneTexte(daten, plan, messen);
    QHash<qint64, QByteArray> geaendert;
    for (qsizetype i = 0; i < stroeme.size(); ++i)
        if (neu[i] != daten[i])
            geaendert.insert(stroeme[i], neu[i]);
    return geaendert;
}

// The engine holds a page's boxes in single precision and writes them
// back with digits the file never had (841.89 as 841.89001), which moves
// the whole page by a hair. Each number of a box written in the page goes
// back to the shortest decimal of the same single-precision value.
void boxenRunden(PdfAenderungen& a, qint64 seite) {
    std::optional<QByteArray> dict = a.dict(seite);
    if (!dict)
        return;
    bool geaendert = false;
    for (const char* schluessel : {"/MediaBox", "/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) {
        const std::optional<QByteArray> wert = pdf_nachtrag::eintragWert(*dict, schluessel);
        if (!wert || !wert->trimmed().startsWith('['))
            continue;
        std::shared_ptr<const PdfListe> liste;
        try {
            liste = PdfParser(*wert).wert().liste();
        } catch (const FormatFehler&) {
        }
        if (!liste)
            continue;
        QByteArray neu = "[";
        bool zahlen = true;
        for (const PdfWert& w : *liste) {
            const std::optional<double> z = w.zahl();
            if (!z || w.verweis()) {
                zahlen = false;
                break;
            }
            char puffer[32];
            const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, float(*z));
            if (fehler != std::errc()) {
                zahlen = false;
                break;
            }
            neu += (neu.size() > 1 ? " " : "") + QByteArray(puffer, ende - puffer);
        }
        neu += ']';
        if (!zahlen || neu == wert->trimmed())
            continue;
        if (const std::optional<QByteArray> ersetzt = wertErsetzt(*dict, schluessel, neu)) {
            dict = ersetzt;
            geaendert = true;
        }
    }
    if (geaendert)
        a.setzen(seite, *dict);
}

void stromSetzen(PdfAenderungen& a, qint64 strom, const QByteArray& daten) {
    const QByteArray gepackt = qCompress(daten, 6).mid(4);
    a.setzen(strom, "<< /Filter /FlateDecode /Length " + QByteArray::number(gepackt.size()) + " >>\nstream\n" +
                        gepackt + "\nendstream");
}

bool trenner(char c) { return inhalt_bewahren::inhaltTrenner(c); }

using Wort = inhalt_bewahren::InhaltWort;

// The content with every marked text's font named by `nameFuer` (base
// font of the name it has now, key) and the marks taken out.
QByteArray umschreiben(const QByteArray& inhalt,
                       const std::function<QByteArray(const QByteArray& name, const QByteArray& kennung)>& nameFuer) {
    QByteArray aus;
    aus.reserve(inhalt.size());
    qsizetype kopiertBis = 0;
    // One entry per open marked-content section: whether it is one of
    // ours, and the key of the innermost of ours open there (empty for
    // none), so that an operator finds it without walking the stack.
    QList<std::pair<bool, QByteArray>> offen;
    const auto innerste = [&] { return offen.isEmpty() ? QByteArray() : offen.last().second; };
    Wort vor2, vor1;
    const qsizetype n = inhalt.size();
    qsizetype i = 0;
    auto weglassen = [&](qsizetype von, qsizetype bis) {
        // Sections and operators of a well-formed stream never overlap
        // what was already copied; a stream where they do is not rewritten.
        if (von < kopiertBis)
            throw FormatFehler(QStringLiteral("Seiten nicht lesbar"));
        aus += QByteArrayView(inhalt).sliced(kopiertBis, von - kopiertBis);
        kopiertBis = bis;
    };
    auto ersetzen = [&](const Wort& w, const QByteArray& text) {
        weglassen(w.start, w.ende);
        aus += text;
    };
    while (i < n) {
        const std::optional<Wort> gelesen = inhalt_bewahren::naechstesWort(inhalt, i);
        if (!gelesen)
            break;
        Wort w = *gelesen;
        i = w.start;
        const char c = inhalt.at(i);
        if (c != '(' && c != '<' && c != '/' && c != '[' && c != ']' && c != '{' && c != '}' && c != '>' &&
            c != ')') {
            const QByteArrayView op = QByteArrayView(inhalt).sliced(w.start, w.ende - w.start);
            if (op == "BDC") {
                QByteArray kennung;
                if (QByteArrayView(inhalt).sliced(vor2.start, vor2.ende - vor2.start) == "/" + QByteArray(schrift_kennung::k_marke)) {
                    try {
                        const PdfWert param = PdfParser(inhalt.mid(vor1.start, vor1.ende - vor1.start)).wert();
                        const std::shared_ptr<const PdfDict> d = param.dict();
                        const PdfWert* k = d ? d->wert("/K") : nullptr;
                        if (k && k->zeichenkette())
                            kennung = k->zeichenkette()->bytes;
                    } catch (const FormatFehler&) {
                    }
                    if (!kennung.isEmpty())
                        weglassen(vor2.start, w.ende);
                }
                const bool eigen = !kennung.isEmpty();
                offen.append({eigen, eigen ? kennung : innerste()});
            } else if (op == "BMC") {
                offen.append({false, innerste()});
            } else if (op == "EMC") {
                if (!offen.isEmpty() && offen.takeLast().first)
                    weglassen(w.start, w.ende);
            } else if (op == "Tf") {
                const QByteArray eigene = innerste();
                if (!eigene.isEmpty() && inhalt.at(vor2.start) == '/')
                    ersetzen(vor2, nameFuer(inhalt.mid(vor2.start, vor2.ende - vor2.start), eigene));
            } else if (op == "BI") {
                // Inline image data runs to the first "EI" standing alone.
                qsizetype ei = inhalt.indexOf("EI", w.ende);
                while (ei > 0 && (ei + 2 < n && !trenner(inhalt.at(ei + 2))))
                    ei = inhalt.indexOf("EI", ei + 2);
                w.ende = ei < 0 ? n : ei + 2;
            }
        }
        vor2 = vor1;
        vor1 = w;
        i = std::max(w.ende, i + 1);
    }
    aus += QByteArrayView(inhalt).sliced(kopiertBis);
    return aus;
}

}  // namespace

PdfNachtrag trennen(const PdfRoh& roh, const QList<int>& seiten) {
    const QList<qint64> alle = pdf_nachtrag::seitenObjekte(roh);
    PdfAenderungen aenderungen(roh);
    SchriftVerzeichnis verzeichnis(roh);
    for (const int index : seiten) {
        if (index < 0 || index >= alle.size())
            continue;
        const qint64 seite = alle[index];
        const std::optional<QByteArray> inhalte = wertText(aenderungen, seite, "/Contents");
        if (!inhalte)
            continue;
        // One stream, or an array of them (written inline or as an object
        // of its own).
        QList<qint64> stroeme;
        try {
            const PdfWert wert = PdfParser(*inhalte).wert();
            std::shared_ptr<const PdfListe> liste = wert.liste();
            if (!liste && wert.verweis() && !pdf_nachtrag::istStrom(roh, wert.verweis()->nummer))
                if (const std::optional<PdfWert> w = aufgeloest(roh, wert))
                    liste = w->liste();
            if (liste) {
                for (const PdfWert& w : *liste)
                    if (const std::optional<PdfVerweis> v = w.verweis())
                        stroeme.append(v->nummer);
            } else if (const std::optional<PdfVerweis> v = wert.verweis()) {
                stroeme.append(v->nummer);
            }
        } catch (const FormatFehler&) {
            continue;
        }
        // A page whose own streams were kept loses the text its changes
        // replaced there.
        QHash<qint64, QByteArray> geaendert;
        if (const std::optional<inhalt_bewahren::Plan> plan = seitenPlan(roh, aenderungen, seite)) {
            geaendert = planAusfuehren(roh, aenderungen, seite, stroeme, *plan);
            for (auto it = geaendert.cbegin(); it != geaendert.cend(); ++it)
                stromSetzen(aenderungen, it.key(), it.value());
        }
        boxenRunden(aenderungen, seite);
        std::optional<SchriftRessourcen> ressourcen;
        QByteArray neueEintraege;
        // A page that kept its own streams needs no anchors: they still
        // name every font of the page, and its resources say which fonts
        // those are.
        const Anker anker = ankerSchriften(roh, aenderungen, seite);
        QSet<qint64> bevorzugt = anker.schriften;
        if (bevorzugt.isEmpty())
            if (const std::optional<SchriftRessourcen> r = ressourcenLesen(aenderungen, seite))
                for (const qint64 n : r->namen)
                    bevorzugt.insert(n);
        for (const qint64 strom : std::as_const(stroeme)) {
            const std::optional<QByteArray> daten =
                geaendert.contains(strom) ? std::optional(geaendert.value(strom)) : stromDaten(roh, strom);
            if (!daten || !daten->contains(schrift_kennung::k_marke))
                continue;
            if (!ressourcen)
                ressourcen = ressourcenLesen(aenderungen, seite);
            if (!ressourcen)
                throw FormatFehler(QStringLiteral("Seitenressourcen nicht lesbar"));
            auto nameFuer = [&](const QByteArray& name, const QByteArray& kennung) -> QByteArray {
                const qint64 jetzt = ressourcen->namen.value(name, -1);
                QByteArray basis;
                if (jetzt >= 0)
                    if (const std::optional<QByteArray> d = roh.dict(jetzt))
                        if (const std::optional<QByteArray> b = pdf_nachtrag::eintragWert(*d, "/BaseFont"))
                            basis = b->trimmed();
                // The anchor of the key names the font itself; without one
                // the key is looked for among the dictionaries of the name.
                std::optional<qint64> schrift;
                if (const auto it = anker.nachKennung.constFind(kennung); it != anker.nachKennung.cend())
                    schrift = *it;
                else if (!basis.isEmpty())
                    schrift = verzeichnis.finden(basis, kennung, bevorzugt);
                if (!schrift)
                    throw Fehler(QStringLiteral("Die Schrift {0} ließ sich auf Seite {1} nicht zuordnen"),
                                 {QString::fromLatin1(basis.mid(1)), QString::number(index + 1)});
                for (auto it = ressourcen->namen.cbegin(); it != ressourcen->namen.cend(); ++it)
                    if (it.value() == *schrift)
                        return it.key();
                QByteArray neu;
                for (int k = 1;; ++k) {
                    neu = "/VF" + QByteArray::number(k);
                    if (!ressourcen->namen.contains(neu))
                        break;
                }
                ressourcen->namen.insert(neu, *schrift);
                neueEintraege += neu + ' ' + QByteArray::number(*schrift) + " 0 R ";
                return neu;
            };
            stromSetzen(aenderungen, strom, umschreiben(*daten, nameFuer));
        }
        if (ressourcen && !neueEintraege.isEmpty())
            ressourcenSchreiben(aenderungen, *ressourcen, neueEintraege.trimmed());
        ankerEntfernen(aenderungen, seite);
    }
    return aenderungen.nachtrag();
}

QByteArray getrennt(const QByteArray& pdf, const QList<int>& seiten) {
    const PdfRoh roh(pdf);
    return trennen(roh, seiten).angehaengt(pdf);
}

}  // namespace gleichnamige_schriften
}  // namespace velmor

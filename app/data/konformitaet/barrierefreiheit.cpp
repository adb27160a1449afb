/*
 * Examines a PDF for what screen readers need and writes some of the missing entries into it.
 * _befund reads the catalog and the objects through PdfRoh; when the structure cannot be read, it
 * searches the bytes and the inflated streams as plain text instead. Either way a _Befund results,
 * which barrierefreiheitPruefen turns into the list of findings for display. lesehilfeSchreiben
 * changes the language, the title display and the field descriptions; it needs a readable
 * structure and has no text search to fall back on. lesehilfeAus reads the present settings
 * through the separate PdfObjekte model.
 */
#include "data/konformitaet/barrierefreiheit.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte_zeichen.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <zlib.h>

namespace velmor::barrierefreiheit {

namespace {

// 4 MiB of inflated data for one stream and 64 MiB for one run of the text search, so that memory
// and time stay bounded whatever the file holds.
constexpr qint64 maxJeStrom = 4'194'304;
constexpr qint64 maxGesamt = 67'108'864;

// Each byte becomes the character of the same code. Positions in the string and in the bytes
// therefore agree, and toLatin1 gives the same bytes back.
QString latin1(QByteArrayView b) { return QString::fromLatin1(b.data(), b.size()); }

// The key is the address of the pattern, not its text, so callers pass the constants below. One
// map per thread makes a lock unnecessary.
const QRegularExpression& muster(const char* text) {
    // Each pattern is made once; the map only grows during the first calls.
    static thread_local QMap<const char*, QRegularExpression> alle;
    auto it = alle.find(text);
    if (it == alle.end())
        it = alle.insert(text, QRegularExpression(QString::fromLatin1(text)));
    return *it;
}

// The lookahead keeps /FontDescriptor from passing as /Font.
const char* const schriftMuster = R"(/Type\s*/Font(?![A-Za-z0-9_]))";
// Type0 fonts have their font program in the descendant font and Type3 fonts draw their glyphs
// with content streams, so neither has a font file of its own to look for.
const char* const ohneEigeneDatei = R"(/Subtype\s*/Type[03](?![A-Za-z0-9_]))";
const char* const basisSchrift = R"(/BaseFont\s*/([^\s/<>\[\]()]+))";
const char* const feldMuster = R"(/FT\s*/(Tx|Btn|Ch|Sig)(?![A-Za-z0-9_]))";
const char* const anzeigeMuster = R"(/DisplayDocTitle\s+true)";
// Strings bounded in length: an opening that never closes must not send
// the search to the end of the text from every occurrence.
const char* const langMuster = R"(/Lang\s*(\((?:\\.|[^\\)]){0,1024}\)|<[0-9A-Fa-f\s]{0,1024}>))";
const char* const markiert = R"(/Marked\s+true)";
// Matches /FontFile, /FontFile2 and /FontFile3 when a number follows, which is the start of a
// reference.
const char* const dateiMuster = R"(/FontFile[23]?\s+\d)";
// The string must follow at once, so /TU and /Type do not match.
const char* const nameMuster = R"(/T\s*[(<])";
const char* const beschreibungMuster = R"(/TU\s*[(<])";
// Captures the string with its brackets, so that it can be written elsewhere without being encoded
// again.
const char* const nameToken = R"(/T\s*(\((?:\\.|[^\\)]){0,1024}\)|<[0-9A-Fa-f\s]{0,1024}>))";

bool passt(const char* m, QByteArrayView text) { return muster(m).match(latin1(text)).hasMatch(); }

// An absent language and an empty one both give an empty string; callers do not tell them apart.
QString spracheIn(QByteArrayView text) {
    const QRegularExpressionMatch m = muster(langMuster).match(latin1(text));
    return m.hasMatch() ? pdf_nachtrag::pdfTextLesen(m.captured(1).toLatin1()).trimmed() : QString();
}

// A dictionary that is absent counts as a setting that is not made.
bool anzeigeOderMarkiert(const std::optional<QByteArray>& text, const char* m) { return text && passt(m, *text); }

// The FormatFehler is what makes _befund change over to the text search.
QByteArray katalog(const PdfRoh& roh) {
    const std::optional<qint64> wurzel = PdfRoh::verweis(roh.trailer(), "/Root");
    const std::optional<QByteArray> dict = wurzel ? roh.dict(*wurzel) : std::nullopt;
    if (!dict)
        throw FormatFehler(QStringLiteral("Kein Katalog"));
    return *dict;
}

// Where the key stands as a whole name in the text; -1 when it does not.
qsizetype schluesselStelle(QByteArrayView text, QByteArrayView schluessel) {
    // A hit followed by a letter or digit is the beginning of a longer name: /Lang inside
    // /Language is passed over and the search goes on one byte later.
    for (qsizetype i = text.indexOf(schluessel); i >= 0; i = text.indexOf(schluessel, i + 1)) {
        const qsizetype nach = i + schluessel.size();
        if (nach >= text.size() || !std::isalnum(static_cast<unsigned char>(text[nach])))
            return i;
    }
    return -1;
}

// The dictionary a key holds: through a reference, or inline.
std::optional<QByteArray> unterDict(const PdfRoh& roh, QByteArrayView text, QByteArrayView schluessel) {
    const qsizetype s = schluesselStelle(text, schluessel);
    if (s < 0)
        return std::nullopt;
    const QByteArrayView rest = text.sliced(s);
    // Just the first 64 bytes are looked at, enough for a key with its reference: "/MarkInfo 12 0
    // R" gives object 12.
    static const QRegularExpression verweis(QStringLiteral(R"(^/\w+\s+(\d+)\s+\d+\s+R)"));
    const QRegularExpressionMatch m = verweis.match(latin1(rest.first(std::min<qsizetype>(rest.size(), 64))));
    if (m.hasMatch())
        return roh.dict(m.captured(1).toLongLong());
    qsizetype k = s + schluessel.size();
    while (k < text.size() && pdf_objekte::zeichen::istPdfLeer(text[k]))
        ++k;
    if (!text.sliced(k).startsWith("<<"))
        return std::nullopt;
    // dictEnde returns the place behind the closing brackets, so the difference is the length of
    // the dictionary with both pairs.
    return text.sliced(k, pdf_nachtrag::dictEnde(text, k) - k).toByteArray();
}

// Objects with an offset of their own and those inside object streams, each number once. The
// sorting makes the order of the missing font names and of the fields the same on each run.
QList<qint64> alleObjekte(const PdfRoh& roh) {
    QList<qint64> n = roh.versaetze().keys();
    for (const qint64 s : roh.imStrom())
        if (!roh.versaetze().contains(s))
            n.append(s);
    std::sort(n.begin(), n.end());
    return n;
}

_Befund befundRoh(const PdfRoh& roh) {
    _Befund b;
    const QByteArray kat = katalog(roh);
    // Both are required: the mark that the document is tagged, and a structure tree in the
    // catalog.
    b.getaggt = anzeigeOderMarkiert(unterDict(roh, kat, "/MarkInfo"), markiert) && kat.contains("/StructTreeRoot");
    b.sprache = spracheIn(kat);
    b.titelAnzeige = anzeigeOderMarkiert(unterDict(roh, kat, "/ViewerPreferences"), anzeigeMuster);
    for (const qint64 n : alleObjekte(roh)) {
        std::optional<QByteArray> body;
        // A FormatFehler leaves the function so that _befund can turn to the text search; another
        // Fehler costs no more than this one object.
        try {
            body = roh.objekt(n);
        } catch (const FormatFehler&) {
            throw;
        } catch (const Fehler&) {
            continue;
        }
        // Streams pass as well, since they begin with their dictionary.
        if (!body || !body->startsWith("<<"))
            continue;
        // Cuts off whatever follows the dictionary: stream data could contain bytes that happen to
        // match a pattern. A dictionary that does not close is skipped.
        qsizetype ende = 0;
        try {
            ende = pdf_nachtrag::dictEnde(*body, 0);
        } catch (const FormatFehler&) {
            continue;
        }
        const QByteArrayView dict = QByteArrayView(*body).first(ende);
        const QString text = latin1(dict);
        if (muster(schriftMuster).match(text).hasMatch() && !muster(ohneEigeneDatei).match(text).hasMatch()) {
            ++b.schriften;
            const std::optional<qint64> beschreibung = PdfRoh::verweis(dict, "/FontDescriptor");
            std::optional<QByteArray> d;
            // A descriptor that cannot be read leaves d empty, and the font then counts as not
            // embedded.
            try {
                d = beschreibung ? roh.dict(*beschreibung) : std::nullopt;
            } catch (const Fehler&) {
            }
            if (!d || !passt(dateiMuster, *d)) {
                // The count is of fonts, the list of distinct names: two fonts with the same base
                // name count as 2 and are listed once.
                ++b.nichtEingebettet;
                const QRegularExpressionMatch name = muster(basisSchrift).match(text);
                if (name.hasMatch() && !b.fehlendeNamen.contains(name.captured(1)))
                    b.fehlendeNamen.append(name.captured(1));
            }
        }
        // Counts a dictionary that itself carries a field type and a name. A part that takes its
        // type from a parent is therefore not counted separately.
        if (muster(feldMuster).match(text).hasMatch() && muster(nameMuster).match(text).hasMatch()) {
            ++b.felder;
            if (!muster(beschreibungMuster).match(text).hasMatch())
                b.felderOhneBeschreibung.append(n);
        }
    }
    return b;
}

// Inflates at most `max` octets. `zuGross` when the data holds more;
// no data when it is no zlib stream.
struct Entpackt {
    std::optional<QByteArray> daten;
    bool zuGross = false;
};
// Works in pieces of 64 KiB and checks the limit after each one, so the size a stream claims for
// itself plays no part.
Entpackt begrenztEntpacken(QByteArrayView daten, qint64 max) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    QByteArray aus;
    char puffer[65536];
    // zlib only reads its input; the cast serves the non-const pointer type of its interface.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(daten.data()));
    // zlib counts input in an unsigned int, which may be narrower than qsizetype, so the length is
    // capped rather than wrapped.
    z.avail_in = static_cast<uInt>(std::min<qsizetype>(daten.size(), std::numeric_limits<uInt>::max()));
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(puffer);
        z.avail_out = sizeof puffer;
        rc = inflate(&z, Z_NO_FLUSH);
        // On damaged data the current piece is dropped, while the pieces before it are kept.
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        aus.append(puffer, qsizetype(sizeof puffer - z.avail_out));
        if (aus.size() > max) {
            inflateEnd(&z);
            return {std::nullopt, true};
        }
        // The input is used up and the output buffer was not filled, so nothing more can come: the
        // stream is cut short. A full buffer could still have output waiting, and the loop goes
        // on.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)
            break;
    }
    inflateEnd(&z);
    // A broken stream still delivers what came out before the break. One that ends properly with
    // no content gives an empty array, not the absence of data.
    if (rc != Z_STREAM_END && aus.isEmpty())
        return {};
    return {aus, false};
}

}  // namespace

_Befund _befundVolltext(const QByteArray& pdf) {
    _Befund b;
    b.getaggt = false;
    // Starts as the raw bytes, and each inflated stream is appended. The patterns thus also reach
    // dictionaries packed into object streams.
    QByteArray text = pdf;
    qint64 gesamt = 0;
    qsizetype letztesEnde = 0;
    for (qsizetype i = pdf.indexOf("stream"); i >= 0; i = pdf.indexOf("stream", i + 6)) {
        // Passes over the "stream" inside "endstream".
        if (i >= 3 && QByteArrayView(pdf).sliced(i - 3, 3) == "end")
            continue;
        // The keyword counts when a line break follows it, which is not part of the data: two
        // bytes for CR LF, one for LF or CR alone. Anything else is just the word in some text.
        qsizetype daten = i + 6;
        if (QByteArrayView(pdf).sliced(daten).startsWith("\r\n"))
            daten += 2;
        else if (daten < pdf.size() && (pdf[daten] == '\n' || pdf[daten] == '\r'))
            daten += 1;
        else
            continue;
        // This keyword lies inside the data of a stream that has already been handled.
        if (i < letztesEnde)
            continue;
        const qsizetype ende = pdf.indexOf("endstream", daten);
        if (ende < 0)
            break;
        letztesEnde = ende;
        // The stream's dictionary is looked for in the 400 bytes before the keyword, from the last
        // "obj" on, so that the filter of a preceding object is not taken for this one's.
        const qsizetype vorStart = std::max<qsizetype>(0, i - 400);
        QByteArrayView vor = QByteArrayView(pdf).sliced(vorStart, i - vorStart);
        if (const qsizetype obj = vor.lastIndexOf("obj"); obj >= 0)
            vor = vor.sliced(obj);
        if (!vor.contains("Flate"))
            continue;
        // Once the total is used up, further compressed streams are counted as unread without
        // being inflated. Sixteen streams that each reach the limit of 4 MiB are enough for that.
        if (gesamt >= maxGesamt) {
            ++b.ungelesen;
            continue;
        }
        // Data that does not inflate is passed over; data that inflates
        // beyond the limit is counted as unread.
        const Entpackt inhalt =
            begrenztEntpacken(QByteArrayView(pdf).sliced(daten, ende - daten), std::min(maxJeStrom, maxGesamt - gesamt));
        // Inflating up to the limit costs as much as data kept: it counts
        // against the total, so many small bombs cannot each cost the limit.
        if (inhalt.zuGross) {
            ++b.ungelesen;
            gesamt += std::min(maxJeStrom, maxGesamt - gesamt);
        }
        // Covers streams that were too large, already counted above, as well as data that zlib
        // cannot read.
        if (!inhalt.daten)
            continue;
        gesamt += inhalt.daten->size();
        text.append(*inhalt.daten);
    }
    const QString t = latin1(text);
    // The two may come from any place in the text here, since the search does not know which
    // dictionary is the catalog.
    b.getaggt = muster(markiert).match(t).hasMatch() && t.contains(QLatin1String("/StructTreeRoot"));
    b.sprache = spracheIn(text);
    b.titelAnzeige = muster(anzeigeMuster).match(t).hasMatch();
    // Counts font descriptors, not fonts, because the text search cannot follow a font to its
    // descriptor.
    b.schriften = int(std::min<qsizetype>(9999, t.count(QRegularExpression(QStringLiteral(R"(/Type\s*/FontDescriptor)")))));
    const int dateien = int(t.count(muster(dateiMuster)));
    // Five descriptors and three font files give 2 fonts that are not embedded; more files than
    // descriptors give 0 rather than a negative number.
    b.nichtEingebettet = std::clamp(b.schriften - dateien, 0, 9999);
    return b;
}

// The constructor is inside the try as well, so a file whose structure fails at the very start
// also goes to the text search. Exceptions of other kinds reach the caller.
_Befund _befund(const QByteArray& pdf) {
    try {
        const PdfRoh roh(pdf);
        return befundRoh(roh);
    } catch (const FormatFehler&) {
        return _befundVolltext(pdf);
    }
}

// The findings come in a fixed order. Their first value is true for a missing language, title,
// title display or field description, and false for what is in order and for missing tags, fonts
// and text.
QList<PruefBefund> barrierefreiheitPruefen(const QByteArray& pdf, const QList<int>& seitenOhneText, int seitenzahl,
                                           const QString& titel) {
    const _Befund b = _befund(pdf);
    QList<PruefBefund> aus;
    aus.append(b.getaggt
                   ? PruefBefund{false, sprache::tr("Vorhanden. Velmor übernimmt die Tags beim Speichern; neu hinzugefügte "
                                           "Kommentare, Texte und Stempel sind nicht getaggt"),
                                 "tags", PruefStand::ok, sprache::tr("Getaggtes PDF (Strukturbaum)")}
                   : PruefBefund{false, sprache::tr("Fehlt. Tags lassen sich nicht nachträglich erzeugen: im Quellprogramm mit "
                                           "Dokumentstruktur-Tags neu als PDF ausgeben (Word: Optionen beim Speichern "
                                           "als PDF)"),
                                 "tags", PruefStand::fehler, sprache::tr("Getaggtes PDF (Strukturbaum)")});
    aus.append(!b.sprache.isEmpty()
                   ? PruefBefund{false, b.sprache, "sprache", PruefStand::ok, sprache::tr("Dokumentsprache")}
                   : PruefBefund{true, sprache::tr("Fehlt. Vorleseprogramme brauchen sie für die Aussprache"), "sprache",
                                 PruefStand::fehler, sprache::tr("Dokumentsprache")});
    const QString t = titel.trimmed();
    aus.append(!t.isEmpty() ? PruefBefund{false, t, "titel", PruefStand::ok, sprache::tr("Dokumenttitel")}
                            : PruefBefund{true, sprache::tr("Fehlt"), "titel", PruefStand::fehler, sprache::tr("Dokumenttitel")});
    aus.append(b.titelAnzeige
                   ? PruefBefund{false, sprache::tr("Eingestellt"), "titelanzeige", PruefStand::ok,
                                 sprache::tr("Titel statt Dateiname anzeigen")}
                   : PruefBefund{true, sprache::tr("Nicht eingestellt, Programme zeigen den Dateinamen"), "titelanzeige",
                                 PruefStand::warnung, sprache::tr("Titel statt Dateiname anzeigen")});
    const QString schriftTitel = sprache::tr("Schriften eingebettet");
    // Asked first, because no fonts also means none missing, and the text for zero should not read
    // as if fonts had been embedded.
    if (b.schriften == 0)
        aus.append({false, sprache::tr("Keine Schriften im Dokument"), "schriften", PruefStand::ok, schriftTitel});
    else if (b.nichtEingebettet == 0)
        aus.append({false, sprache::tr("Alle {0} eingebettet", {b.schriften}), "schriften", PruefStand::ok, schriftTitel});
    else
        aus.append({false,
                    sprache::tr("{0} von {1} nicht eingebettet: {2}",
                       {b.nichtEingebettet, b.schriften, QStringList(b.fehlendeNamen.mid(0, 5)).join(", ")}),
                    "schriften", PruefStand::warnung, schriftTitel});
    const QString textTitel = sprache::tr("Text lesbar (kein reines Bild)");
    if (seitenOhneText.isEmpty()) {
        aus.append({false, sprache::tr("Auf allen Seiten"), "text", PruefStand::ok, textTitel});
    } else {
        QStringList nummern;
        // Page indexes start at 0, the numbers shown at 1. Ten are listed at most, so that the
        // message stays readable for long scans.
        for (const int s : seitenOhneText.mid(0, 10))
            nummern << QString::number(s + 1);
        // An error when no page has text, a warning when some do.
        aus.append({false, sprache::tr("Ohne Text: Seite {0}. Abhilfe: Texterkennung (OCR)", {nummern.join(", ")}), "text",
                    seitenOhneText.size() == seitenzahl ? PruefStand::fehler : PruefStand::warnung, textTitel});
    }
    // A document without fields gets no entry at all, as there is nothing to describe.
    if (b.felder > 0) {
        const QString feldTitel = sprache::tr("Beschreibung der Formularfelder");
        const int ohne = int(b.felderOhneBeschreibung.size());
        if (ohne == 0)
            aus.append({false, sprache::tr("Alle {0} Felder beschrieben", {b.felder}), "felder", PruefStand::ok, feldTitel});
        else
            aus.append({true, sprache::tr("{0} von {1} Feldern ohne Kurzbeschreibung", {ohne, b.felder}), "felder",
                        PruefStand::warnung, feldTitel});
    }
    return aus;
}

QString spracheVorschlag() {
    static const QMap<QString, QString> vorschlag{{"en", "en-GB"}, {"es", "es-ES"}, {"fr", "fr-FR"},
                                                  {"it", "it-IT"}, {"pt", "pt-PT"}, {"tr", "tr-TR"}};
    // The program's language is the best available guess; one that is not in the table, German
    // included, gives de-DE.
    return vorschlag.value(Sprache::aktiv(), QStringLiteral("de-DE"));
}

// Whatever goes wrong while reading ends in an empty Lesehilfe, so a caller sees a damaged
// document like one without settings.
Lesehilfe lesehilfeAus(const PdfObjekte& objekte) {
    try {
        const std::optional<PdfVerweis> wurzel = objekte.wurzel();
        if (!wurzel)
            return {};
        const std::shared_ptr<const PdfDict> kat = objekte.dict(PdfWert(*wurzel));
        if (!kat)
            return {};
        Lesehilfe l;
        if (const PdfWert* lang = kat->wert("/Lang")) {
            // The value may be a reference, so it is resolved first; anything other than a string
            // leaves the language empty.
            const std::optional<PdfWert> w = objekte.aufloesen(*lang);
            if (w && w->zeichenkette())
                l.sprache = w->zeichenkette()->text().trimmed();
        }
        if (const PdfWert* vp = kat->wert("/ViewerPreferences")) {
            const std::shared_ptr<const PdfDict> d = objekte.dict(*vp);
            const PdfWert* anzeige = d ? d->wert("/DisplayDocTitle") : nullptr;
            const std::optional<PdfWert> w = anzeige ? objekte.aufloesen(*anzeige) : std::nullopt;
            // Comparing with a filled optional makes just the boolean true count: a missing value,
            // false or another type gives false.
            l.titelAnzeigen = w && w->wahrheitswert() == std::optional<bool>(true);
        }
        return l;
    } catch (...) {
        return {};
    }
}

// Collects the changed objects by number and writes them together at the end. The steps build on
// one another: kat carries the new language into the step for the title display, and the field
// step looks into geaendert first.
QByteArray lesehilfeSchreiben(const QByteArray& pdf, bool feldTitel, const QString& spracheNeu, bool titelAnzeigen) {
    const PdfRoh roh(pdf);
    const std::optional<qint64> wurzel = PdfRoh::verweis(roh.trailer(), "/Root");
    if (!wurzel)
        throw Fehler(QStringLiteral("Trailer ohne /Root"));
    QByteArray kat = katalog(roh);
    QMap<qint64, QByteArray> geaendert;
    // The last closing brackets belong to the outer dictionary, since nested ones close earlier.
    // Adding " /B 2" to "<< /A 1 >>" puts the entry behind /A 1, at the outer level.
    const auto schlussErsetzen = [](QByteArray& dict, const QByteArray& zusatz) {
        const qsizetype s = dict.lastIndexOf(">>");
        dict.replace(s, 2, zusatz + " >>");
    };

    const QString lang = spracheNeu.trimmed();
    // An empty wish or the language already set leaves the catalog alone.
    if (!lang.isEmpty() && lang != spracheIn(kat)) {
        // Only the catalog's own entry, in whatever form (a reference too);
        // dictionaries nested in it keep theirs.
        if (std::optional<QByteArray> ohne = pdf_nachtrag::ohneSchluessel(kat, "/Lang")) {
            kat = *ohne;
        } else {
            QString text = latin1(kat);
            text.remove(muster(langMuster));
            kat = text.toLatin1();
        }
        // Added after the old entry is taken out, because a dictionary must not hold the same key
        // twice.
        schlussErsetzen(kat, " /Lang " + pdf_nachtrag::pdfText(lang));
        geaendert.insert(*wurzel, kat);
    }
    // Looks at kat as it stands after the language step, and writes nothing when the display is
    // already on.
    if (titelAnzeigen && !anzeigeOderMarkiert(unterDict(roh, kat, "/ViewerPreferences"), anzeigeMuster)) {
        static const QRegularExpression alt(QStringLiteral(R"(/DisplayDocTitle\s+\w+)"));
        // Removes an existing entry whatever its value, then adds the new one: "/DisplayDocTitle
        // false" is replaced, and the other preferences stay.
        const auto setzen = [](QByteArray dict) {
            QString t = latin1(dict);
            t.remove(alt);
            dict = t.toLatin1();
            const qsizetype s = dict.lastIndexOf(">>");
            dict.replace(s, 2, " /DisplayDocTitle true >>");
            return dict;
        };
        const qsizetype s = schluesselStelle(kat, "/ViewerPreferences");
        static const QRegularExpression verweisMuster(QStringLiteral(R"(^/ViewerPreferences\s+(\d+)\s+\d+\s+R)"));
        const QRegularExpressionMatch verweis =
            s >= 0 ? verweisMuster.match(latin1(QByteArrayView(kat).sliced(s, std::min<qsizetype>(kat.size() - s, 64))))
                   : QRegularExpressionMatch();
        // 18 is the length of "/ViewerPreferences", so k starts behind the key. Without the key s
        // is -1 and k is not used.
        qsizetype k = s + 18;
        while (s >= 0 && k < kat.size() && pdf_objekte::zeichen::istPdfLeer(kat[k]))
            ++k;
        if (verweis.hasMatch()) {
            const qint64 n = verweis.captured(1).toLongLong();
            // The preferences are an object of their own, so that object changes and the catalog
            // keeps its reference. If it yields no dictionary, an empty one is the starting point.
            geaendert.insert(n, setzen(roh.dict(n).value_or("<< >>")));
        } else if (s >= 0 && QByteArrayView(kat).sliced(k).startsWith("<<")) {
            const qsizetype ende = pdf_nachtrag::dictEnde(kat, k);
            // The preferences are written inside the catalog, so exactly their range is exchanged
            // and the catalog itself is the changed object.
            kat.replace(k, ende - k, setzen(kat.mid(k, ende - k)));
            geaendert.insert(*wurzel, kat);
        } else {
            schlussErsetzen(kat, " /ViewerPreferences << /DisplayDocTitle true >>");
            geaendert.insert(*wurzel, kat);
        }
    }
    if (feldTitel) {
        // The check runs again on the document as read, which gives the numbers of the fields
        // without a description.
        for (const qint64 n : befundRoh(roh).felderOhneBeschreibung) {
            QByteArray dict;
            // An object changed by an earlier step must be taken from there; starting from the
            // document's state would lose that change.
            if (geaendert.contains(n)) {
                dict = geaendert.value(n);
            } else {
                const std::optional<QByteArray> d = roh.dict(n);
                if (!d)
                    throw Fehler(QStringLiteral("Objekt {0} ohne endobj"), {QString::number(n)});
                dict = *d;
            }
            const QRegularExpressionMatch name = muster(nameToken).match(latin1(dict));
            // A name that is not closed or is longer than the pattern's bound cannot be copied,
            // and the field stays as it is.
            if (!name.hasMatch())
                continue;
            // The field's name becomes its description, token for token: "/T (Ort)" leads to "/TU
            // (Ort)", with escapes and hexadecimal form kept.
            schlussErsetzen(dict, " /TU " + name.captured(1).toLatin1());
            geaendert.insert(n, dict);
        }
    }
    // Without a change the same bytes go back, so the caller's document does not grow.
    return geaendert.isEmpty() ? pdf : roh.nachtragen(geaendert);
}

}  // namespace velmor::barrierefreiheit

// Writing the system's own annotations into a document being saved: one
// standard PDF annotation per model annotation, with its appearance, its
// JSON form under /VelmorDaten, and the private placeholders that the
// incremental save passes turn into corrections, reply links, link
// targets, sound annotations and layers. Replies and review states become
// note annotations.

#include "data/engine/anmerkungen_schreiben.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_nachtrag.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"

#include <QDateTime>
#include <vector>

namespace velmor::anmerkungen_schreiben {

namespace {

// A main annotation carries PRINT and so appears on paper as well as on screen. A reply has NOVIEW
// without PRINT, which keeps it off both; a status note is HIDDEN on top of that.
constexpr int flagsDrucken = FPDF_ANNOT_FLAG_PRINT;
constexpr int flagsAntwort = FPDF_ANNOT_FLAG_NOVIEW;
constexpr int flagsStatus = FPDF_ANNOT_FLAG_HIDDEN | FPDF_ANNOT_FLAG_NOVIEW;

// The font bytes of this engine thread (see _schriftBytesSetzen).
thread_local std::optional<QByteArray> t_schriftBytes;

// Lines, arrows and signatures become ink annotations because their geometry is written as
// strokes. A replacement shares the strike-out type; its insertion sign is a second annotation
// from _ersatzZeichenSchreiben. Kinds not listed become squares.
int grafikTyp(AnmerkungsArt art) {
    switch (art) {
    case AnmerkungsArt::freihand:
    case AnmerkungsArt::linie:
    case AnmerkungsArt::pfeil:
    case AnmerkungsArt::unterschrift:
        return FPDF_ANNOT_INK;
    case AnmerkungsArt::ellipse:
        return FPDF_ANNOT_CIRCLE;
    case AnmerkungsArt::hervorheben:
        return FPDF_ANNOT_HIGHLIGHT;
    case AnmerkungsArt::unterstreichen:
        return FPDF_ANNOT_UNDERLINE;
    case AnmerkungsArt::durchstreichen:
    case AnmerkungsArt::ersetzen:
        return FPDF_ANNOT_STRIKEOUT;
    default:
        return FPDF_ANNOT_SQUARE;
    }
}

// The alpha of /C: the opacity for the kinds that have one, else the
// colour's own alpha byte.
int alphaVon(const Anmerkung& a) {
    // For example, a farbe of 0x80FF0000 without a separate opacity gives 0x80, so 128 of 255.
    return a.art.hatDeckkraft() ? _alphaAus(a.deckkraft) : int((a.farbe >> 24) & 0xFF);
}

// Each call adds one separate stroke, so a drawing of several lines needs one call per line. An
// empty list adds nothing.
void tintenStrichSetzen(FPDF_ANNOTATION anmerkung, const QList<PdfPunkt>& punkte) {
    if (punkte.isEmpty())
        return;
    std::vector<FS_POINTF> fs;
    fs.reserve(size_t(punkte.size()));
    for (const PdfPunkt& p : punkte)
        fs.push_back({float(p.x), float(p.y)});
    _pdfiumLaden().FPDFAnnot_AddInkStroke(anmerkung, fs.data(), fs.size());
}

// One reply or status note.
void notizSchreiben(FPDF_PAGE seite, const PdfRechteck& eltern, const QString& id, const QString& text,
                    const QString& autor, const QDateTime& zeit, std::optional<KommentarStatus> status) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    // A note that can't be created is dropped silently, unlike in _anlegen, which throws: the save
    // goes on without this reply or status.
    EngineAnmerkung notiz(pd.FPDFPage_CreateAnnot(seite, FPDF_ANNOT_TEXT));
    if (!notiz)
        return;
    // The note is a 20 by 20 square inside the parent's upper left corner: with links 100 and oben
    // 700 it spans x 100 to 120 and y 680 to 700.
    _rechteckSetzen(notiz.get(), {eltern.links, eltern.oben - 20, eltern.links + 20, eltern.oben});
    pd.FPDFAnnot_SetFlags(notiz.get(), status ? flagsStatus : flagsAntwort);
    _textSetzen(notiz.get(), "Contents", text);
    if (!autor.isEmpty())
        _textSetzen(notiz.get(), "T", autor);
    _textSetzen(notiz.get(), "M", pdf_nachtrag::pdfDatum(zeit));
    _textSetzen(notiz.get(), "VelmorAntwort", QStringLiteral("1"));
    // Holds the same id as the parent's VelmorID. It is plain text because the engine call used
    // here writes strings only, while a real reply link needs an object reference, which a later
    // save pass puts in.
    _textSetzen(notiz.get(), "VelmorIRT", id);
    if (status) {
        _textSetzen(notiz.get(), "State", status->pdfName());
        _textSetzen(notiz.get(), "StateModel", QStringLiteral("Review"));
    }
}

// The annotation of one model annotation, by its kind's writer.
EngineAnmerkung artSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, _Schrift& schrift, EngineArena& arena,
                             const Anmerkung& a, const QString& tonId) {
    // Has to come before the switch: a measuring kind the switch doesn't name would fall to the
    // default and be written as a plain graphic without its label.
    if (a.art.istMessung())
        return _messungSchreiben(dokument, seite, schrift, a);
    switch (a.art) {
    case AnmerkungsArt::text:
        return _textSchreiben(dokument, seite, schrift, a);
    case AnmerkungsArt::bild:
        return _bildSchreiben(dokument, seite, a, arena);
    case AnmerkungsArt::notiz:
    case AnmerkungsArt::einfuegen:
        return _notizSchreiben(seite, a);
    case AnmerkungsArt::link:
        return _linkSchreiben(seite, a);
    case AnmerkungsArt::anhang:
        return _anhangSchreiben(dokument, seite, a);
    case AnmerkungsArt::ton:
        return _tonPlatzhalter(seite, a, tonId);
    case AnmerkungsArt::textkasten:
    case AnmerkungsArt::legende:
        return _legendeSchreiben(dokument, seite, schrift, a);
    case AnmerkungsArt::stempel:
        return _stempelSchreiben(dokument, seite, schrift, a);
    // Everything left is drawn shapes, strokes and text markups, including the replacement, whose
    // second part the caller adds.
    default:
        return _grafikSchreiben(seite, a);
    }
}

// Builds ids such as "k2x5" for letter k, page index 2, list position 5. The x keeps page 1,
// position 23 ("1x23") apart from page 12, position 3 ("12x3"), and the letter separates sounds
// (t), replacements (k) and reply parents (n). Position counts skipped entries too, so ids stay
// unique within one call of the writer.
QString platzhalterId(char art, int seite, qsizetype position) {
    return QLatin1Char(art) + QString::number(seite) + QLatin1Char('x') + QString::number(position);
}

}  // namespace

// Takes the zero-based index and reports the page number a reader expects: index 0 gives "Seite
// 1".
ZustandsFehler seiteNichtGeladen(int seitenIndex) {
    return ZustandsFehler(QStringLiteral("Seite {0} ließ sich nicht laden"), {QString::number(seitenIndex + 1)});
}

// ---- User-interface side --------------------------------------------------------

QFuture<QList<TextErgebnis>> anmerkungenInDokument(qint64 handle, const QMap<int, QList<AnmerkungPtr>>& anmerkungen,
                                                   const std::optional<QByteArray>& schrift) {
    // The lambda captures copies, since it runs on the engine's worker and the caller's references
    // may be gone by then.
    return EngineArbeiter::instanz().mitDokument(handle, [anmerkungen, schrift](FPDF_DOCUMENT d) {
        return _schreibenImHintergrund(d, anmerkungen, schrift);
    });
}

// ---- Worker side ------------------------------------------------------------------

QList<TextErgebnis> _schreibenImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<AnmerkungPtr>>& anmerkungen,
                                            const std::optional<QByteArray>& schrift) {
    QList<TextErgebnis> ohne;
    _pdfiumLaden();
    // The labels of measurements are built here, in the chosen language;
    // the font bytes stay for the page additions that follow in the save.
    _schriftBytesSetzen(schrift);
    // Declared before schriften and so destroyed after it: the font bytes that schriften loads
    // from are copied into this arena.
    EngineArena arena;
    _Schrift schriften(dokument, arena);
    // The text of all pages is gathered before the first one is written, because the subset of the
    // fallback fonts is set just once, when _Schrift::fuer first needs them. Upper-case forms are
    // added as they can bring in new characters: "ß" becomes "SS".
    QString zeichen;
    for (const QList<AnmerkungPtr>& liste : anmerkungen)
        for (const AnmerkungPtr& a : liste)
            if (a)
                zeichen += a->text + a->text.toUpper();
    schriften.zeichenVorsehen(zeichen);

    for (auto it = anmerkungen.cbegin(); it != anmerkungen.cend(); ++it) {
        const int k = it.key();
        const QList<AnmerkungPtr>& liste = it.value();
        // Skipping here also avoids loading a page that gets nothing.
        if (liste.isEmpty())
            continue;
        EngineSeite seite(dokument, k);
        if (!seite)
            throw seiteNichtGeladen(k);
        // Model positions don't include the page's origin. With an origin of (10, 20) a point at
        // (100, 200) has to be written at (110, 220).
        const PdfPunkt ursprung = _seitenUrsprung(seite.get());
        for (qsizetype i = 0; i < liste.size(); ++i) {
            const AnmerkungPtr& eigen = liste[i];
            // Redactions are applied to the page content, never written.
            if (!eigen || eigen->art == AnmerkungsArt::schwaerzung)
                continue;
            // From here on a is the shifted copy in page coordinates, and eigen stays the
            // untouched model annotation. bewegt must stay alive as long as a is used.
            const AnmerkungPtr bewegt = eigen->verschoben(ursprung.x, ursprung.y);
            const Anmerkung& a = *bewegt;
            EngineAnmerkung pdf = artSchreiben(dokument, seite.get(), schriften, arena, a, platzhalterId('t', k, i));
            _pdfiumLaden().FPDFAnnot_SetFlags(pdf.get(), flagsDrucken);
            // Taken from eigen, not from a: the stored JSON keeps the model's coordinates. Writing
            // the shifted copy would add the origin again on every round of loading and saving.
            _textSetzen(pdf.get(), "VelmorDaten", QString::fromUtf8(eigen->jsonText()));
            if (!a.ebene.isEmpty())
                _textSetzen(pdf.get(), "VelmorEbene", a.ebene);
            if (!a.autor.isEmpty())
                _textSetzen(pdf.get(), "T", a.autor);
            // An insertion is a single annotation and needs just the marker. A replacement
            // consists of two, the strike-out here and the insertion sign, so both get the same
            // id: VelmorErsetzen on this one, VelmorTeil on the other.
            if (a.art == AnmerkungsArt::einfuegen) {
                _textSetzen(pdf.get(), "VelmorCaret", QStringLiteral("einfuegen"));
            } else if (a.art == AnmerkungsArt::ersetzen) {
                const QString paar = platzhalterId('k', k, i);
                _textSetzen(pdf.get(), "VelmorErsetzen", paar);
                _ersatzZeichenSchreiben(seite.get(), a, paar);
            }
            // The id is written only if some note will refer to it. A status of keiner is passed
            // on as nullopt, so no status note is made for it.
            if (!a.antworten.isEmpty() || a.status != KommentarStatus::keiner) {
                const QString id = platzhalterId('n', k, i);
                _textSetzen(pdf.get(), "VelmorID", id);
                _antwortenSchreiben(seite.get(), a.umriss(), id, a.antworten,
                                    a.status == KommentarStatus::keiner ? std::nullopt
                                                                        : std::optional<KommentarStatus>(a.status),
                                    a.autor);
            }
        }
        // Taking the list also empties it, so each page reports the characters missing in its own
        // texts, and a page without gaps adds no entry.
        if (const QList<char32_t> fehlend = schriften.fehlendNehmen(); !fehlend.isEmpty())
            ohne.append({k, _schriftName(schriften.helvetica()), fehlend});
    }
    schriften.schliessen();
    return ohne;
}

// Affects the calling thread alone and stays in force until the next call there. With nullopt, the
// fonts loaded afterwards are the standard Helvetica faces.
void _schriftBytesSetzen(std::optional<QByteArray> bytes) { t_schriftBytes = std::move(bytes); }

EngineSchrift _annotSchrift(FPDF_DOCUMENT dokument, EngineArena& arena, bool fett) {
    return _schriftLaden(dokument, arena, fett, t_schriftBytes);
}

// Tries the given bytes first and falls back to a standard font if there are none or the engine
// rejects them. The weight matters for the standard font only; given bytes are used as they are,
// whatever fett says.
EngineSchrift _schriftLaden(FPDF_DOCUMENT dokument, EngineArena& arena, bool fett,
                            const std::optional<QByteArray>& bytes) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (bytes && !bytes->isEmpty()) {
        // The copy goes into the caller's arena, not a local buffer, so that it outlives this
        // function along with the font made from it. The last argument of the load call asks for a
        // CID font, which isn't limited to 256 character codes.
        const unsigned char* kopie = arena.kopie(*bytes);
        EngineSchrift geladen(pd.FPDFText_LoadFont(dokument, kopie, uint32_t(bytes->size()),
                                                   FPDF_FONT_TRUETYPE, 1));
        if (geladen)
            return geladen;
    }
    return EngineSchrift(pd.FPDFText_LoadStandardFont(dokument, fett ? "Helvetica-Bold" : "Helvetica"));
}

_Schrift::_Schrift(FPDF_DOCUMENT dokument, EngineArena& arena) : _dokument(dokument), _arena(arena) {}

_Schrift::~_Schrift() = default;

// Chooses the font for one text. Most work is avoided by the early return: the fallback fonts are
// opened only once a text has characters outside WinAnsi. If the own font didn't load, its null
// handle is returned and the callers have to cope with it.
SchriftWahl _Schrift::fuer(const QString& text, bool fett) {
    FPDF_FONT eigene = fett ? helveticaFett() : helvetica();
    // Both faces write all of WinAnsi.
    if (!eigene || text_aenderung::winAnsiReicht(text))
        return {eigene, QString(), {}};
    if (!_weitere) {
        // Created once and kept until schliessen. The subset is what zeichenVorsehen announced
        // plus this first text; later texts don't extend it, so they have to be announced
        // beforehand.
        _weitere = std::make_unique<SchriftCache>(SchriftDateien::system());
        _weitere->teilmengeSetzen(_vorgesehen + text);
    }
    SchriftWahl wahl = _schriftFuerText(_dokument, eigene, _schriftName(eigene), text, fett, *_weitere, _arena);
    // Collects each missing character once, in order of first appearance, across texts until
    // fehlendNehmen is called.
    for (char32_t c : wahl.fehlend)
        if (!_fehlend.contains(c))
            _fehlend.append(c);
    return wahl;
}

QList<char32_t> _Schrift::fehlendNehmen() { return std::exchange(_fehlend, {}); }

// Loads on first use and keeps ownership; the returned handle is valid until schliessen.
FPDF_FONT _Schrift::helvetica() {
    if (!_normal)
        _normal = _annotSchrift(_dokument, _arena);
    return _normal.get();
}

// Loads the bold face on first use, or settles on the normal one. _fettIstNormal remembers that
// decision, so later calls don't look at the thread's bytes again.
FPDF_FONT _Schrift::helveticaFett() {
    if (_fettIstNormal)
        return helvetica();
    if (!_fett) {
        // Embedded text uses one face for both, so that one font file goes
        // into the document.
        if (t_schriftBytes && !t_schriftBytes->isEmpty()) {
            _fettIstNormal = true;
            return helvetica();
        }
        _fett = _annotSchrift(_dokument, _arena, true);
    }
    return _fett.get();
}

// Ends the use of all handles handed out by fuer, helvetica and helveticaFett. Resetting the flag
// lets the choice between one face and two be made anew.
void _Schrift::schliessen() {
    _weitere.reset();
    _fett.schliessen();
    _normal.schliessen();
    _fettIstNormal = false;
}

// Throws instead of returning an empty handle, so the writers below can use the result without
// checking it.
EngineAnmerkung _anlegen(FPDF_PAGE seite, int subtyp) {
    EngineAnmerkung anmerkung(_pdfiumLaden().FPDFPage_CreateAnnot(seite, subtyp));
    if (!anmerkung)
        throw ZustandsFehler(QStringLiteral("Annotation Typ {0} nicht angelegt"), {QString::number(subtyp)});
    return anmerkung;
}

// The arena holds the wide-character form of the text just for the duration of the call; the
// engine keeps its own copy.
void _textSetzen(FPDF_ANNOTATION anmerkung, const char* schluessel, const QString& text) {
    EngineArena arena;
    _pdfiumLaden().FPDFAnnot_SetStringValue(anmerkung, schluessel, _breitText(text, arena));
}

void _rechteckSetzen(FPDF_ANNOTATION anmerkung, const PdfRechteck& r) {
    // The engine's struct is ordered left, top, right, bottom, so the top edge comes second.
    const FS_RECTF rechteck{float(r.links), float(r.oben), float(r.rechts), float(r.unten)};
    _pdfiumLaden().FPDFAnnot_SetRect(anmerkung, &rechteck);
}

// Without an alpha the colour's own alpha byte is used. Call this before _erscheinungsbildSetzen:
// the engine refuses to set a colour on an annotation that already has an appearance stream.
void _farbeSetzen(FPDF_ANNOTATION anmerkung, quint32 farbe, std::optional<int> alpha, FPDFANNOT_COLORTYPE typ) {
    const FarbKanaele k = _kanaele(farbe);
    _pdfiumLaden().FPDFAnnot_SetColor(anmerkung, typ, unsigned(k.rot), unsigned(k.gruen), unsigned(k.blau),
                                      unsigned(alpha.value_or(k.alpha)));
}

void _erscheinungsbildSetzen(FPDF_ANNOTATION anmerkung, const QString& text) {
    EngineArena arena;
    _pdfiumLaden().FPDFAnnot_SetAP(anmerkung, FPDF_ANNOT_APPEARANCEMODE_NORMAL, _breitText(text, arena));
}

void _antwortenSchreiben(FPDF_PAGE seite, const PdfRechteck& rechteck, const QString& id,
                         const QList<Antwort>& antworten, std::optional<KommentarStatus> status,
                         const QString& autor) {
    // The notes follow in list order, with the status last. All of them name the same parent id,
    // so replies don't nest. Replies keep their own time, while the status note gets the time of
    // saving.
    for (const Antwort& antwort : antworten)
        notizSchreiben(seite, rechteck, id, antwort.text, antwort.autor, antwort.zeit, std::nullopt);
    if (status) {
        // untranslated: the note's text stays German; it is part of the
        // file, read by other programs, not shown by this one.
        const QString text = (autor.isEmpty() ? QStringLiteral("Status") : autor) +
                             QStringLiteral(" hat den Status auf \"") + status->bezeichnung() +
                             QStringLiteral("\" gesetzt");
        notizSchreiben(seite, rechteck, id, text, autor, QDateTime::currentDateTime(), status);
    }
}

// Writes the second half of a replacement, the insertion sign. As a is already in page
// coordinates, the sign derived from it needs no further shift. Without a sign nothing is written,
// and the strike-out stands alone.
void _ersatzZeichenSchreiben(FPDF_PAGE seite, const Anmerkung& a, const QString& id) {
    const AnmerkungPtr zeichen = a.ersatzZeichen();
    if (!zeichen)
        return;
    EngineAnmerkung teil = _anlegen(seite, FPDF_ANNOT_TEXT);
    _rechteckSetzen(teil.get(), zeichen->umriss());
    _farbeSetzen(teil.get(), zeichen->farbe);
    _textSetzen(teil.get(), "Contents", a.text);
    _erscheinungsbildSetzen(teil.get(), erscheinungsbild(*zeichen));
    _pdfiumLaden().FPDFAnnot_SetFlags(teil.get(), flagsDrucken);
    if (!a.autor.isEmpty())
        _textSetzen(teil.get(), "T", a.autor);
    _textSetzen(teil.get(), "VelmorCaret", QStringLiteral("ersetzen"));
    _textSetzen(teil.get(), "VelmorTeil", id);
}

// Writes shapes, strokes and text markups. The markups leave early with their quads and no
// appearance stream of their own; the others get border, strokes and appearance.
EngineAnmerkung _grafikSchreiben(FPDF_PAGE seite, const Anmerkung& a) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineAnmerkung pdf = _anlegen(seite, grafikTyp(a.art));
    _rechteckSetzen(pdf.get(), a.umriss());
    const int alpha = alphaVon(a);
    _farbeSetzen(pdf.get(), a.farbe, alpha);
    if (a.art.fuellbar() && a.gefuellt)
        _farbeSetzen(pdf.get(), a.farbe, alpha, FPDFANNOT_COLORTYPE_InteriorColor);

    if (a.art.istMarkierung()) {
        for (const PdfRechteck& r : a.markierungsRechtecke()) {
            // The corners run upper left, upper right, lower left, lower right, so in a Z and not
            // around the edge. Viewers expect this order; going round would twist the marked area.
            const FS_QUADPOINTSF quad{float(r.links),  float(r.oben),  float(r.rechts), float(r.oben),
                                      float(r.links),  float(r.unten), float(r.rechts), float(r.unten)};
            pd.FPDFAnnot_AppendAttachmentPoints(pdf.get(), &quad);
        }
        if (!a.text.isEmpty())
            _textSetzen(pdf.get(), "Contents", a.text);
        return pdf;
    }
    // The two zeros are the corner radii, the third value is the line width.
    pd.FPDFAnnot_SetBorder(pdf.get(), 0, 0, float(a.breite));
    switch (a.art) {
    case AnmerkungsArt::freihand:
    case AnmerkungsArt::linie:
        tintenStrichSetzen(pdf.get(), a.punkte);
        break;
    case AnmerkungsArt::pfeil:
        // The shaft and each leg of the head are strokes of their own, so programs that redraw
        // from the ink list still show an arrow.
        tintenStrichSetzen(pdf.get(), a.punkte);
        for (const Linienzug& schenkel : a.pfeilSpitze())
            tintenStrichSetzen(pdf.get(), schenkel);
        break;
    case AnmerkungsArt::unterschrift:
        for (const Linienzug& zug : a.pdfStriche())
            tintenStrichSetzen(pdf.get(), zug);
        break;
    // Squares and circles get their shape from the rectangle alone and have no strokes.
    default:
        break;
    }
    // Comes after the colours, which can't be set once an appearance exists.
    _erscheinungsbildSetzen(pdf.get(), erscheinungsbild(a));
    return pdf;
}

EngineAnmerkung _notizSchreiben(FPDF_PAGE seite, const Anmerkung& a) {
    EngineAnmerkung pdf = _anlegen(seite, FPDF_ANNOT_TEXT);
    _rechteckSetzen(pdf.get(), a.umriss());
    _farbeSetzen(pdf.get(), a.farbe);
    _textSetzen(pdf.get(), "Contents", a.text);
    // The engine writes text entries only, where /Name wants a name: the
    // correction pass turns the marker into one.
    _textSetzen(pdf.get(), "VelmorSymbol",
                a.art == AnmerkungsArt::einfuegen ? QStringLiteral("Insert") : QStringLiteral("Comment"));
    _erscheinungsbildSetzen(pdf.get(), erscheinungsbild(a));
    return pdf;
}

// The name falls back to "Anhang" and serves as both file name and Contents. If the engine gives
// no attachment handle, the annotation is still written, with its icon but without a file.
EngineAnmerkung _anhangSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const Anmerkung& a) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineAnmerkung pdf = _anlegen(seite, FPDF_ANNOT_FILEATTACHMENT);
    _rechteckSetzen(pdf.get(), a.umriss());
    _farbeSetzen(pdf.get(), a.farbe);
    const QString name = a.text.isEmpty() ? QStringLiteral("Anhang") : a.text;
    EngineArena arena;
    if (FPDF_ATTACHMENT anhang = pd.FPDFAnnot_AddFileAttachment(pdf.get(), _breitText(name, arena))) {
        // The engine copies the bytes; an empty file still passes a buffer.
        const QByteArray datei = a.datei.value_or(QByteArray());
        const unsigned char* kopie = arena.kopie(datei);
        pd.FPDFAttachment_SetFile(anhang, dokument, kopie, static_cast<unsigned long>(datei.size()));
    }
    _textSetzen(pdf.get(), "Contents", name);
    _textSetzen(pdf.get(), "VelmorSymbol", QStringLiteral("Paperclip"));
    _erscheinungsbildSetzen(pdf.get(), erscheinungsbild(a));
    return pdf;
}

// A stamp stands in for the sound because the engine's create call doesn't support sound
// annotations. The id, such as "t0x3" for the fourth entry on the first page, lets the later pass
// find it.
EngineAnmerkung _tonPlatzhalter(FPDF_PAGE seite, const Anmerkung& a, const QString& id) {
    EngineAnmerkung pdf = _anlegen(seite, FPDF_ANNOT_STAMP);
    _rechteckSetzen(pdf.get(), a.umriss());
    _farbeSetzen(pdf.get(), a.farbe);
    _textSetzen(pdf.get(), "Contents", a.text.isEmpty() ? QStringLiteral("Ton") : a.text);
    _textSetzen(pdf.get(), "VelmorTon", id);
    _erscheinungsbildSetzen(pdf.get(), erscheinungsbild(a));
    return pdf;
}

EngineAnmerkung _linkSchreiben(FPDF_PAGE seite, const Anmerkung& a) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineAnmerkung pdf = _anlegen(seite, FPDF_ANNOT_LINK);
    _rechteckSetzen(pdf.get(), PdfRechteck::ausPunkten(a.punkte));
    // Width 0 has to be set explicitly: without a border entry, viewers assume a line one unit
    // wide around the link.
    pd.FPDFAnnot_SetBorder(pdf.get(), 0, 0, 0);
    const QString ziel = a.text.trimmed();
    // "seite:12" leaves "12" after the six characters of the prefix, stored as text for the later
    // pass that makes the link target. Other text is written as a URI, and empty text leaves a
    // link without a target.
    if (ziel.startsWith(QLatin1String("seite:")))
        _textSetzen(pdf.get(), "VelmorLinkSeite", ziel.mid(6));
    else if (!ziel.isEmpty())
        pd.FPDFAnnot_SetURI(pdf.get(), ziel.toUtf8().constData());
    return pdf;
}

}  // namespace velmor::anmerkungen_schreiben

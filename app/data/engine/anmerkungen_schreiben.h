#pragma once
// Engine access for the system's annotations and document data. Every
// operation of this library runs in two halves: the user-interface half
// builds a plain input (a document handle as an integer, page indices,
// bytes, model values) and hands a closure over it to the engine thread
// (EngineArbeiter::mitDokument / ausfuehren); the worker half below runs
// there, takes its native memory from an EngineArena, holds every engine
// object in an owner of plattform/engine_objekte.h, and returns a plain
// result. A failure reaches the caller as EngineFehler with the worker-side
// German message.
//
// The functions starting with an underscore are the worker half's shared
// helpers; they run on the engine thread only (ZustandsFehler elsewhere).
// All page geometry exchanged with the engine is relative to the page
// origin of _seitenUrsprung.

#include "data/anmerkungen/anmerkung.h"
#include "kern/fehler.h"
#include "data/engine/anmerkungen_schreiben_erscheinung.h"
#include "data/engine/anmerkungen_schreiben_erkennung.h"
#include "data/formular/formular.h"
#include "data/seitentext/text_aendern_pdfium.h"
#include "kern/pdf_geometrie.h"
#include "plattform/engine_objekte.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

// The four 8-bit channels of a 32-bit ARGB colour.
struct FarbKanaele {
    int rot = 0;
    int gruen = 0;
    int blau = 0;
    int alpha = 0;
    bool operator==(const FarbKanaele&) const = default;
};

// The bytes and their length behind the JPEG read callback.
struct JpegQuelle {
    const unsigned char* daten = nullptr;
    unsigned long laenge = 0;
};

// A file attached to a PDF: one of the document's embedded files, or the
// file of a file-attachment annotation. Immutable; told apart by identity,
// like the other model values, so it travels as AnhangPtr.
struct Anhang {
    // The file name the document gives; "Anhang" when it gives none.
    const QString name{};
    const QByteArray daten{};
    // The attachment's description; empty without one.
    const QString beschreibung{};
    // 0-based page of the file-attachment annotation that carries the file;
    // none for an embedded file of the document itself.
    const std::optional<int> seite{};
    // The file's size in bytes; -1 when not known.
    const qint64 groesse{-1};
    // The file is larger than reading at open allows itself: `daten` stays
    // empty, anhangInhalt tells the user so, and writing it into another
    // document reads it from `quelle` then.
    const bool zuGross{};
    // Where an embedded file was read: the engine document's handle and the
    // file's index among its embedded files.
    const std::optional<std::pair<qint64, int>> quelle{};

    bool operator==(const Anhang&) const = delete;
};
using AnhangPtr = std::shared_ptr<const Anhang>;

// The document information: of the keys "Title", "Author", "Subject",
// "Keywords", "Creator", "Producer", "CreationDate", "ModDate" those the
// document fills with more than white space, in this order, with the value
// as the engine gives it (dates stay in their PDF form).
using Metadaten = QList<QPair<QString, QString>>;

// A document of the viewer as the reading operations need it: its native
// handle, the number of pages in its page list, and the pages that carry
// relevant annotations (none: not known, read every page).
struct LeseQuelle {
    qint64 handle = 0;
    int seitenzahl = 0;
    std::optional<QSet<int>> annotierteSeiten{};
};

// One page of a viewer document: the document's native handle and the
// 0-based page index.
struct SeitenVerweis {
    qint64 handle = 0;
    int index = 0;
};

// Asks the viewer to reload pages (1-based numbers) after annotations were
// removed from them on the engine side, so that its page data and its set
// of pages with annotations follow. Called on the caller's thread.
using SeitenNeuLaden = std::function<void(const QList<int>& seitenNummern)>;

// One own annotation as the reading worker hands it over: its JSON form
// (compact UTF-8) and what the JSON form never carries.
struct VelmorEintrag {
    QByteArray json;
    BildDatenPtr bild;
    std::optional<QByteArray> datei;
};

// The worker's result of reading annotations. A page without entries of a
// kind has no key in that map.
struct AnmerkungenRoh {
    // Pages on which a file-attachment annotation remains.
    QSet<int> anhangSeiten;
    QMap<int, QList<FormFeldZeiger>> felder;
    QMap<int, QList<FremdeAnmerkungPtr>> fremde;
    QMap<int, QList<VelmorEintrag>> velmor;
    // Pages from which the read removed annotations that the edit model
    // takes over.
    QSet<int> bereinigt;
};

// What a document holds of annotations and fields when it is read in.
struct EingeleseneAnmerkungen {
    // Pages on which a file-attachment annotation of another program
    // remains, whose files anhaengeLesen reads.
    QSet<int> anhangSeiten;
    // The system's own annotations, in the order of each page's /Annots.
    QMap<int, QList<AnmerkungPtr>> anmerkungen;
    // One field per widget of a named field, in annotation order.
    QMap<int, QList<FormFeldZeiger>> felder;
    // Annotations of other programs. Their replies and review states are
    // folded into them (tied by /IRT); the reply annotations are not listed
    // on their own.
    QMap<int, QList<FremdeAnmerkungPtr>> fremde;
    // Pages from which annotations were removed because the model holds
    // them now: a save that starts from the file's own bytes removes them
    // there again before it writes the model's.
    QSet<int> bereinigt;
};

// A value the form filling sets: the field's type and the value.
struct FeldWert {
    FeldTyp typ = FeldTyp::text;
    QString wert;
};

// A flattened copy of a document and the base names of the fonts that its
// visible text uses without embedding them ("(ohne Namen)" for a font
// without one), in the order first met.
struct FlachErgebnis {
    QByteArray daten;
    QStringList nichtEingebettet;
};

namespace anmerkungen_schreiben {

// "PDF ließ sich nicht speichern"
QString speichernMeldung();

// The engine bindings; the first step of every worker function.
const PdfiumBindungen& _pdfiumLaden();

// A document loaded from bytes, without a password. ZustandsFehler
// "PDF ließ sich nicht laden" when the engine refuses them or they need a
// password. The bytes are not copied: the document keeps a reference.
EngineDokument _dokumentLaden(const QByteArray& daten);

// The whole document written by the engine (FPDF_SaveAsCopy, flags 0: a
// complete file, not an incremental update, security kept). ZustandsFehler
// "PDF ließ sich nicht speichern" when the engine refuses or a block cannot
// be taken; no partial bytes are returned. The byte builder exists only
// while this runs, on every path.
QByteArray _speichern(FPDF_DOCUMENT dokument, int flags = 0);

// Write callback of _speichern: appends the block to the running save's
// builder and gives 1; without a running save (or when the block cannot be
// kept) 0, which makes the engine's save fail. Never throws.
int _blockSchreiben(FPDF_FILEWRITE* block, const void* daten, unsigned long groesse);

// Read callback for JPEG bytes; `param` is a JpegQuelle. Copies `groesse`
// bytes from `position` and gives 1 (nothing for a size of 0). A range
// beyond the source's length gives 0 instead of reading outside it,
// whatever the engine asks. Never throws.
int _blockLesen(void* param, unsigned long position, unsigned char* puffer, unsigned long groesse);

// A file-access block over a copy of `jpeg` in the arena, for
// FPDFImageObj_LoadJpegFileInline(nullptr, 0, bild, block).
FPDF_FILEACCESS* _jpegZugriff(const QByteArray& jpeg, EngineArena& arena);

// Puts the JPEG bytes unchanged into the image object through _jpegZugriff.
// False when the engine did not take them (not a JPEG, or a read refused):
// the engine then leaves the object without image data, and drawing such an
// object crashes the engine, so the caller must not insert it.
bool _jpegLaden(FPDF_PAGEOBJECT bild, const QByteArray& jpeg, EngineArena& arena);
// The same for a file-access block the caller built.
bool _jpegLaden(FPDF_PAGEOBJECT bild, FPDF_FILEACCESS* zugriff);

// A form-fill environment for reading or changing fields (version 1, no
// callbacks); empty when the engine gives none. Pages taking part in form
// filling are opened as EngineFormularSeite.
EngineFormular _formularOeffnen(FPDF_DOCUMENT dokument);

// The annotation's colour (/C), always opaque; none when the engine gives
// none (e.g. for an annotation with an appearance stream).
std::optional<quint32> _farbeLesen(FPDF_ANNOTATION anmerkung);

// The annotation's /Rect, normalised and relative to `ursprung`; (0, 0, 0,
// 0), not shifted, when the engine gives no rectangle.
PdfRechteck _rechteckLesen(FPDF_ANNOTATION anmerkung, const PdfPunkt& ursprung);

// The string value of a key of the annotation's dictionary (UTF-8 name
// without slash, "Contents"); none when the key is missing or the value is
// empty.
std::optional<QString> _textLesen(FPDF_ANNOTATION anmerkung, const char* schluessel);

// PDFium's two-call pattern for UTF-16LE getters: `lesen` (buffer, buffer
// length in bytes) gives the needed length in bytes, terminator included.
// Called first without a buffer; 2 bytes or fewer give "".
QString _breitLesen(const std::function<unsigned long(void* puffer, unsigned long laenge)>& lesen);

// The lower-left corner of the crop box, else of the media box, else (0, 0).
PdfPunkt _seitenUrsprung(FPDF_PAGE seite);

// A zero-terminated UTF-16 copy of `text` in the arena, for PDFium's
// wide-string setters.
FPDF_WIDESTRING _breitText(const QString& text, EngineArena& arena);

FarbKanaele _kanaele(quint32 farbe);

// ---- Reading (anmerkungen_lesen.cpp, dokument_lesen.cpp) ----------------------

// Reads the system's own annotations (from /VelmorDaten), the annotations of
// other programs with their replies and review states, and the form fields
// of the pages with relevant annotations. The own annotations, the reply
// and status notes written by the system, and replies of other programs to
// own annotations are then removed from the engine document (in memory
// only): from now on the edit model carries them. When any page lost an
// own annotation, `seitenNeuLaden` is called with those pages before the
// result is built. Fails with "Dokument ist geschlossen" at once when the
// handle is closed.
QFuture<EingeleseneAnmerkungen> anmerkungenEinlesen(const LeseQuelle& dokument,
                                                    SeitenNeuLaden seitenNeuLaden = {});

// The document information.
QFuture<Metadaten> metadatenLesen(const LeseQuelle& dokument);

// The embedded files of the document, then the files of the file-attachment
// annotations on `seiten` (indices outside the page list are left out), by
// page and annotation order. With `roh`, the bytes of the file (for a
// protected file: without its security), the own object reader adds what
// the engine does not give: the description of the file specification, the
// file of a specification without a file name (listed as "Anhang"), and
// each file's size before it is unpacked. A file larger than
// PdfObjekte::maxObjektStrom, or than what the files before it left of
// PdfObjekte::maxObjektStroemeGesamt, is listed without its bytes
// (Anhang::zuGross). Files that cannot be had are left out.
QFuture<QList<AnhangPtr>> anhaengeLesen(const LeseQuelle& dokument, const QSet<int>& seiten,
                                        std::optional<QByteArray> roh = std::nullopt);

// The attachment's bytes, for opening it or saving it elsewhere. Fails with
// a FormatFehler that names its size when it was too large to be read.
QByteArray anhangInhalt(const Anhang& anhang);
// Worker side: the bytes to write into a document, read from the document
// the file came from when it was too large to be read at open; none when
// that document cannot give them.
std::optional<QByteArray> _anhangInhaltImHintergrund(const Anhang& anhang);

// One label per page of the page list; none for a page without one, an
// empty text for a page whose label is empty.
QFuture<QList<std::optional<QString>>> seitenBeschriftungenLesen(const LeseQuelle& dokument);

// The origin (_seitenUrsprung) of each page, each read from its own
// document, in the order given; (0, 0) for a page that does not load.
// Fails at the first page whose document is closed.
QFuture<QList<PdfPunkt>> seitenUrsprunge(const QList<SeitenVerweis>& seiten);

// Worker halves of the reading operations (engine thread only).
// Without `mitFormular` no form environment is made: fields stay unread.
AnmerkungenRoh _lesenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten, bool mitFormular = true);
Metadaten _metadatenImHintergrund(FPDF_DOCUMENT dokument);
// What the own object reader found out about the attached files
// (dokument_lesen.cpp); none: the engine reads alone.
struct AnhangPlan;
QList<AnhangPtr> _anhaengeLesenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten,
                                             const AnhangPlan* plan = nullptr, qint64 handle = 0);
QList<std::optional<QString>> _beschriftungenImHintergrund(FPDF_DOCUMENT dokument, int anzahl);
PdfPunkt _ursprungImHintergrund(FPDF_DOCUMENT dokument, int index);

// The field of a Widget annotation; null when the widget belongs to no
// named field. Rectangle relative to `ursprung`.
FormFeldZeiger _feldLesen(FPDF_FORMHANDLE formular, FPDF_ANNOTATION widget, const PdfPunkt& ursprung);
// The comment that the annotation at `index` replies to, following `bezuege`
// (annotation index -> the index its /IRT leads to on the same page)
// through replies to replies up to an annotation that replies to nothing;
// none when `index` replies to nothing or the chain runs in a circle.
std::optional<int> _kommentarVon(const QHash<int, int>& bezuege, int index);
// The annotations on `seite` that belong to the comment at `index`: its
// replies and status notes, directly or through other replies (/IRT; a
// grouped annotation, /RT /Group, and an own annotation are no reply), and
// their pop-ups; ascending. The reader folds exactly these into the
// comment, so a pass that deletes a comment removes these with it.
QList<int> _antwortenVon(FPDF_PAGE seite, int index);
// The reply notes the system wrote on `seite` (/VelmorAntwort, no /State),
// with their pop-ups, by the index of the comment they belong to (through
// /IRT, as the reader folds them); each list ascending. The reader takes
// these into the comment's own replies, so a save replaces them by that list.
QHash<int, QList<int>> _eigeneAntwortenAuf(FPDF_PAGE seite);
// Whether a /VelmorDaten text is an own annotation that can be read back
// (Anmerkung::ausVelmorDaten). Never throws.
bool _gueltigeDaten(const QString& text);
// The image of an own image annotation: the first image object of its
// appearance as straight RGBA, with its JPEG file when it is stored as one.
// With the document (and the page) the alpha of an image's soft mask is
// kept as well.
BildDatenPtr _bildLesen(FPDF_ANNOTATION anmerkung, FPDF_DOCUMENT dokument = nullptr, FPDF_PAGE seite = nullptr);
// The raw stream of an image object whose only filter is DCTDecode.
std::optional<QByteArray> _jpegLesen(FPDF_PAGEOBJECT bild);
// The file of a file-attachment annotation, or of an attachment: none when
// the engine cannot give it.
std::optional<QByteArray> _anhangDateiLesen(FPDF_ANNOTATION anmerkung);
std::optional<QByteArray> _anhangDateiLesen(FPDF_ATTACHMENT anhang);
// Whether the checksum stored with the attachment is that of an empty file.
bool _leereDatei(FPDF_ATTACHMENT anhang);


// ---- Writing the system's annotations (anmerkungen_schreiben_anmerkungen.cpp,
// anmerkungen_schreiben_objekte.cpp; geometry in anmerkungen_schreiben_erscheinung.h)

// Writes the own annotations of each page (page index in the document
// being written → the page's annotations without redactions, in model
// order) as standard PDF annotations with appearances, each carrying its
// JSON form under /VelmorDaten and the placeholders that the save passes
// resolve later (replies, corrections, link targets, sound, layers).
// `schrift` is a TrueType file to embed for the text of appearances; none
// uses standard Helvetica. Runs in the chosen language, so measurement
// labels read as the user sees them. A page that does not load fails with
// "Seite N ließ sich nicht laden"; an annotation the engine does not
// create, an image without data or one that cannot be taken over fail the
// whole run. What was written stays in the document: the caller discards it.
// A text of an appearance its font cannot set is set in an installed file
// that has its characters; what no font has is left out and given back,
// per page ("schrift" the font the rest was set in).
QFuture<QList<TextErgebnis>> anmerkungenInDokument(qint64 handle, const QMap<int, QList<AnmerkungPtr>>& anmerkungen,
                                                   const std::optional<QByteArray>& schrift = std::nullopt);
QList<TextErgebnis> _schreibenImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<AnmerkungPtr>>& anmerkungen,
                                            const std::optional<QByteArray>& schrift);

// The failure "Seite N ließ sich nicht laden" for the 0-based page index.
ZustandsFehler seiteNichtGeladen(int seitenIndex);

// The font bytes the annotation text of this engine thread uses; each run
// of the annotation pass sets them (none: standard Helvetica). The page
// additions and the invisible text layer take their fonts from here too.
void _schriftBytesSetzen(std::optional<QByteArray> bytes);
// A font for annotation text: the set bytes as an embedded TrueType font
// (CID encoding), else, or when the engine refuses them, standard
// Helvetica (Helvetica-Bold with `fett`).
EngineSchrift _annotSchrift(FPDF_DOCUMENT dokument, EngineArena& arena, bool fett = false);
// The same with the font bytes given by the caller instead of those of the
// engine thread.
EngineSchrift _schriftLaden(FPDF_DOCUMENT dokument, EngineArena& arena, bool fett,
                            const std::optional<QByteArray>& bytes);

// The two faces of one run, loaded on first use and closed together. With
// font bytes both faces are the one embedded font.
class _Schrift {
public:
    _Schrift(FPDF_DOCUMENT dokument, EngineArena& arena);
    ~_Schrift();
    FPDF_FONT helvetica();
    FPDF_FONT helveticaFett();
    // The font for `text` meant for one of the two faces: that face when it
    // has every character (a text in WinAnsi always), else an installed
    // file that has them all; without one, the face with the characters it
    // lacks in `fehlend`, which are also noted until fehlendNehmen.
    SchriftWahl fuer(const QString& text, bool fett);
    QList<char32_t> fehlendNehmen();
    // Every character the run may set: an installed file then goes into
    // the document as the part these need, not whole.
    void zeichenVorsehen(const QString& zeichen) { _vorgesehen = zeichen; }
    void schliessen();

private:
    FPDF_DOCUMENT _dokument;
    EngineArena& _arena;
    EngineSchrift _normal;
    EngineSchrift _fett;
    bool _fettIstNormal = false;
    // The installed files, read when a text first needs one.
    std::unique_ptr<SchriftCache> _weitere;
    QList<char32_t> _fehlend;
    QString _vorgesehen;
};

// A new annotation of the PDFium subtype; ZustandsFehler
// "Annotation Typ N nicht angelegt" when the engine creates none.
EngineAnmerkung _anlegen(FPDF_PAGE seite, int subtyp);
// A text-string entry (key without slash).
void _textSetzen(FPDF_ANNOTATION anmerkung, const char* schluessel, const QString& text);
void _rechteckSetzen(FPDF_ANNOTATION anmerkung, const PdfRechteck& rechteck);
// /C (or /IC) and with it the constant opacity /CA: `alpha`, else the
// colour's own alpha byte. Must come before the appearance: the engine
// refuses colours on an annotation that has one.
void _farbeSetzen(FPDF_ANNOTATION anmerkung, quint32 farbe, std::optional<int> alpha = std::nullopt,
                  FPDFANNOT_COLORTYPE typ = FPDFANNOT_COLORTYPE_Color);
// The normal appearance from content-stream text.
void _erscheinungsbildSetzen(FPDF_ANNOTATION anmerkung, const QString& text);

// Reply notes (flags NoView) and an optional status note (Hidden and
// NoView, /State, /StateModel Review) at the top-left corner of `rechteck`
// (page space), each with /VelmorAntwort "1" and /VelmorIRT = `id`. A note
// the engine does not create is left out.
void _antwortenSchreiben(FPDF_PAGE seite, const PdfRechteck& rechteck, const QString& id,
                         const QList<Antwort>& antworten, std::optional<KommentarStatus> status,
                         const QString& autor);
// The caret part of a replacement mark (already moved to page space),
// carrying /VelmorCaret "ersetzen" and /VelmorTeil = `id`; nothing without
// a marked rectangle.
void _ersatzZeichenSchreiben(FPDF_PAGE seite, const Anmerkung& anmerkung, const QString& id);

// The kind writers, each given the annotation moved to page space.
EngineAnmerkung _grafikSchreiben(FPDF_PAGE seite, const Anmerkung& anmerkung);
EngineAnmerkung _notizSchreiben(FPDF_PAGE seite, const Anmerkung& anmerkung);
EngineAnmerkung _anhangSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const Anmerkung& anmerkung);
EngineAnmerkung _tonPlatzhalter(FPDF_PAGE seite, const Anmerkung& anmerkung, const QString& id);
EngineAnmerkung _linkSchreiben(FPDF_PAGE seite, const Anmerkung& anmerkung);
EngineAnmerkung _textSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, _Schrift& schrift, const Anmerkung& anmerkung);
EngineAnmerkung _legendeSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, _Schrift& schrift, const Anmerkung& anmerkung);
EngineAnmerkung _stempelSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, _Schrift& schrift, const Anmerkung& anmerkung);
EngineAnmerkung _messungSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, _Schrift& schrift, const Anmerkung& anmerkung);
// ZustandsFehler "Bild ohne Bilddaten" before anything is created, and
// "Bild ließ sich nicht ins PDF übernehmen" when neither the JPEG file nor
// the pixels go in.
EngineAnmerkung _bildSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const Anmerkung& anmerkung, EngineArena& arena);

// Sets /Rect to the union of the objects' bounds grown by 1 pt ((0, 0, 1,
// 1) when none has bounds), then hands the objects to the annotation in
// order; the annotation owns them afterwards. More than 64 objects go in
// as one form made by _alsForm.
void _objekteAnhaengen(FPDF_DOCUMENT dokument, FPDF_ANNOTATION anmerkung, std::vector<EngineSeitenObjekt>& objekte);
// The objects as one form object whose box is `box`: drawn on a page added
// for the purpose, whose content the engine writes once, then removed. The
// form object belongs to the caller; ZustandsFehler with the save message
// when the engine refuses a step.
EngineSeitenObjekt _alsForm(FPDF_DOCUMENT dokument, std::vector<EngineSeitenObjekt>& objekte, const PdfRechteck& box);
// The page object of one drawn element of erscheinungsObjekte.
EngineSeitenObjekt _seitenObjekt(FPDF_DOCUMENT dokument, _Schrift& schrift, const ErscheinungsObjekt& objekt);

// ---- Foreign annotations and attachments (anmerkungen_schreiben_fremde.cpp) ----

// Carries the user's changes to annotations of other programs into the
// document being written: for each page (page index → the page's whole
// list of foreign annotations) removed ones go together with their pop-up
// and every reply and status note that belongs to them, changed texts are
// set, and with `mitAntworten` the own replies and a changed review state
// become reply notes pointing at them (/VelmorID "f" k "x" j, which the
// reply-link pass takes off again). The reply notes an earlier save wrote
// and the page still holds give way to the list of own replies whenever
// these are written, or when the list changed (also to empty). Each is found
// by subtype and /NM, or by its rectangle when it has no /NM. A page that
// does not load and an annotation that is not found are passed over.
QFuture<void> fremdeInDokument(qint64 handle, const QMap<int, QList<FremdeAnmerkungPtr>>& fremde,
                               bool mitAntworten);
void _fremdeImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<FremdeAnmerkungPtr>>& fremde,
                          bool mitAntworten);

// Embeds the document's own files (those without a page index; files of
// file-attachment annotations travel with their annotations), each with
// its description; a name already used (ignoring case) gets " (2)", " (3)"
// … before its extension. No engine call when nothing is left. A file too
// large to be read at open is read from the document it came from; when
// that is closed, the pass fails ("Der Anhang {0} ließ sich nicht
// übernehmen") instead of writing it empty.
QFuture<void> anhaengeInDokument(qint64 handle, const QList<AnhangPtr>& anhaenge);
void _anhaengeSchreibenImHintergrund(FPDF_DOCUMENT dokument, const QList<AnhangPtr>& anhaenge);
// The first free form of `name` among `belegt` (lower-cased names), which
// it joins.
QString _freierName(const QString& name, QSet<QString>& belegt);

// ---- Forms (anmerkungen_schreiben_formular.cpp) ---------------------------------

// Adds, for each new field (page index → (placeholder id, field) in the
// page's field order), a bare Square at the field's rectangle carrying
// /VelmorFeld = the id, which the form-field pass turns into the field; the
// existing widgets are left as they are (that pass finds them on the
// pages). True when a page holds a widget or a placeholder was added. A page that does not load but has new fields fails with
// "Seite N ließ sich nicht laden", so that no field is silently lost.
QFuture<bool> formularVorbereiten(qint64 handle, const QMap<int, QList<QPair<QString, FormFeldZeiger>>>& neue);
bool _vorbereitenImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<QPair<QString, PdfRechteck>>>& neue);

// Sets field values (full field name → type and value) through the
// engine's form filling and writes the whole document anew. An empty map
// gives the very bytes passed in. A value that no widget of its field takes
// (the widget refuses the focus, a combo box without entries of its own
// refuses the typed text, or the page that may carry the field does not
// load) fails with "Feld „N“ ließ sich nicht ausfüllen", so that the save
// does not report success without it.
// With `anhaengen` the filled values follow the bytes as an update, which
// leave them as they are.
QFuture<QByteArray> formularAusfuellen(const QByteArray& daten, const QMap<QString, FeldWert>& werte,
                                       bool anhaengen = false);
QByteArray _ausfuellenImHintergrund(const QByteArray& daten, const QMap<QString, FeldWert>& werte,
                                    bool anhaengen = false);

// ---- Flattening (anmerkungen_schreiben_flach.cpp) -------------------------------

// A copy with the annotations and fields of every page made page content
// for print (annotations left over become printable), and the fonts of
// visible text that are not embedded.
QFuture<FlachErgebnis> flachUndPruefen(const QByteArray& daten);
FlachErgebnis _flachImHintergrund(const QByteArray& daten);

// ---- View copy (anmerkungen_schreiben_ansicht.cpp) -------------------------------

// The bytes the editor shows for a display that turns every page by
// `drehung` quarter turns (modulo 4, so −1 turns by three) and, with
// `duenn`, draws every path of the pages' own content as a hairline (the
// engine writes a page's content anew but never the stream of a form
// object, so paths inside forms keep their width): the input itself when neither
// applies; else a copy made on the engine thread from a temporary document
// (opened with the passwords of `kennwoerter`), written without its
// security. The temporary document is closed on every path; a failure is
// passed on. The document model is never touched.
QFuture<QByteArray> ansichtUmformen(const QByteArray& daten, int drehung, bool duenn,
                                    std::function<std::optional<QString>()> kennwoerter = {});
// The worker half on an open document: turns the pages and thins the
// paths; pages that do not load stay as they are.
void _ansichtImHintergrund(FPDF_DOCUMENT dokument, int drehung, bool duenn);
// Thins a path object; true when it changed.
bool _linienDuenn(FPDF_PAGEOBJECT objekt);

// ---- Sheets and pages as pictures (anmerkungen_schreiben_blatt.cpp) -------------

// "Blätter ließen sich nicht anlegen"
QString blaetterMeldung();

// A new PDF whose sheets of `breite` × `hoehe` points each hold `spalten`
// pages across and `zeilen` down, in page order, made by the engine from
// the bytes (loaded without a password). Fails with "PDF ließ sich nicht
// laden" when the bytes do not load and with blaetterMeldung() when the
// engine makes no sheets; a failed save is passed on. Both documents are
// closed on every path.
QFuture<QByteArray> mehrereSeitenProBlatt(const QByteArray& daten, int spalten, int zeilen, double breite,
                                          double hoehe);
QByteArray _blattImHintergrund(const QByteArray& daten, int spalten, int zeilen, double breite, double hoehe);

// Replaces the content of each page of `seiten` (0-based; others are
// passed over) by one JPEG picture of it at `dpi`, rendered unturned on
// white without annotations and fields, which stay as they are; the page
// keeps its rotation. A rendering larger than about 40 million pixels is
// made smaller to fit. The picture is loaded into its image object before
// any object of the page goes: a page that does not load, cannot be drawn
// or whose picture the engine does not take stays as it was. Gives the
// number of pages replaced; a failing encoder ends the pass.
QFuture<int> seitenAlsBildInDokument(qint64 handle, const QList<int>& seiten, int dpi);
// The encoder of the pictures: the rendered page in, JPEG bytes out.
using JpegKodierer = std::function<QByteArray(const QImage&)>;
int _alsBildImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten, int dpi,
                          const JpegKodierer& kodieren = {});
// The picture's pixel size for a box of `breite` × `hoehe` points.
QSize _bildGroesse(double breite, double hoehe, int dpi);
// JPEG at quality 88; ZustandsFehler when the codec writes nothing.
QByteArray _jpegKodieren(const QImage& bild);

// ---- Form detection (anmerkungen_schreiben_erkennung.cpp; the pure steps in
// anmerkungen_schreiben_erkennung.h and anmerkungen_schreiben_auswerten.cpp)

// The fields to propose on one page of a viewer document: new text fields
// with an empty value and check boxes "Off", export value "Ja", named after
// a nearby label or "Textfeld" / "Kontrollkästchen", in proposal order. A
// page that does not load gives none; one beyond the evaluation's limits
// gives none and says so.
QFuture<ErkannteFelder> formularErkennen(const SeitenVerweis& seite);
// The worker half: collects the page's geometry and evaluates it.
ErkennungsErgebnis _erkennenImHintergrund(FPDF_DOCUMENT dokument, int index);
// Width and height of the crop box, else of the media box, else the
// engine's page size.
QPair<double, double> _seitenGroesse(FPDF_PAGE seite);

}  // namespace anmerkungen_schreiben
}  // namespace velmor

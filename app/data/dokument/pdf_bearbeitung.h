#pragma once
// The edit model of one open document: its pages as immutable page entries
// (SeitenEintrag) in one page list, the engine documents those pages come
// from, the document-level data read from the file, undo and redo of whole
// page lists, and one change counter with a saved copy for each kind of
// document-level change.
//
// Two kinds of change: a change of page content builds a new page list and
// records exactly one undo step (_setzen); document-level data (layers,
// protection, reading aid, tab order, page transition, attachments, scripts
// and the stored calculation order) stays outside undo and raises its
// counter instead. Recognised text is stored into every page list on both
// stacks without a step.
//
// The model lives on the user-interface thread and announces every change
// through geaendert(). Engine work runs on the engine thread
// (plattform/engine_arbeiter.h); the model owns every engine document of
// `quellen` and closes them in dispose().
//
// Part files: pdf_bearbeitung_laden.cpp (loading a file),
// pdf_bearbeitung_inhalt.cpp (annotation, field and text edits),
// pdf_bearbeitung_einstellungen.cpp (document-level settings),
// pdf_bearbeitung_felder.cpp (field values and calculation order),
// pdf_bearbeitung_lesezeichen.cpp (bookmarks and table of contents),
// pdf_bearbeitung_speichern.cpp (the save pipeline),
// pdf_bearbeitung_neu_schreiben.cpp (rewriting pages through the engine),
// pdf_bearbeitung_seiten.cpp (inserting, rotating, deleting, reordering,
// duplicating and replacing pages, merging files, extracting pages).

#include "data/anmerkungen/anmerkung.h"
#include "kern/datei_daten.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/dokument/dokument_werkzeuge.h"
#include "data/formular/formular.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/formular/formular_rechnen.h"
#include "data/formular/formular_skripte.h"
#include "data/anmerkungen/messbereich.h"
#include "data/erkennung/ocr.h"
#include "data/dokument/quell_dokument.h"
#include "data/dokument/rohdaten_auszieher.h"
#include "data/dokument/rohdaten_lesen.h"
#include "data/seitentext/seiten_text.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "data/dokument/seiten_zusatz.h"
#include "data/dokument/gerade_richten.h"
#include "data/dokument/speicher_dienste.h"
#include "data/struktur/inhalt.h"
#include "data/struktur/lesezeichen.h"
#include "data/struktur/seitenbeschriftung.h"
#include "data/seitentext/text_aenderung.h"
#include "data/pdf/verschluesselung.h"
#include "plattform/zukunft_ablauf.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class SeitenEintrag;
using SeitenEintragPtr = std::shared_ptr<const SeitenEintrag>;

// The ten fields of a page entry, in their order.
struct SeitenEintragsFelder {
    // The engine page this entry shows, with the rotation the user gave it.
    QuellSeitePtr seite;
    // Page label; none = no label.
    std::optional<QString> beschriftung;
    // The system's own annotations, redaction marks not yet applied included.
    QList<AnmerkungPtr> anmerkungen;
    // Annotations of other programs.
    QList<FremdeAnmerkungPtr> fremde;
    // Recognised lines; none until recognition ran for the page.
    std::optional<QList<OcrZeile>> ocr;
    QList<FormFeldZeiger> felder;
    // Pending edits of existing page text.
    QList<TextAenderungPtr> texte;
    // Headers, footers, watermarks and backgrounds to stamp on save.
    QList<SeitenZusatz> zusaetze;
    QList<Messbereich> messbereiche;
    // New text blocks placed on the page.
    QList<SeitenTextPtr> seitenTexte;
};

// What SeitenEintrag::_mit replaces; an absent field keeps the entry's own.
struct SeitenEintragsAenderung {
    QuellSeitePtr seite{};
    std::optional<QList<AnmerkungPtr>> anmerkungen{};
    std::optional<QList<OcrZeile>> ocr{};
    std::optional<QList<FormFeldZeiger>> felder{};
    std::optional<QList<TextAenderungPtr>> texte{};
    std::optional<QList<SeitenZusatz>> zusaetze{};
    std::optional<QList<Messbereich>> messbereiche{};
    std::optional<QList<SeitenTextPtr>> seitenTexte{};
};

// One page of the document. Never changed in place: an edit builds a new
// entry and a new page list, and entries are shared between the current
// list and the lists on the undo and redo stacks.
class SeitenEintrag : public SeitenEintragsFelder {
    struct Zugang {
        explicit Zugang() = default;
    };

public:
    static SeitenEintragPtr neu(SeitenEintragsFelder felder);
    SeitenEintrag(Zugang, SeitenEintragsFelder felder);
    SeitenEintrag(const SeitenEintrag&) = delete;
    SeitenEintrag& operator=(const SeitenEintrag&) = delete;

    // A copy with the given fields replaced; `beschriftung` and `fremde`
    // are always kept.
    SeitenEintragPtr _mit(const SeitenEintragsAenderung& aenderung) const;
    // A copy with other foreign annotations.
    SeitenEintragPtr mitFremden(QList<FremdeAnmerkungPtr> fremde) const;
    // A copy with another page label (none removes it).
    SeitenEintragPtr mitBeschriftung(std::optional<QString> beschriftung) const;

    // Own annotations plus foreign ones not marked removed.
    int kommentare() const;
    // The scale of the measuring area that applies at the point, or none.
    std::optional<double> massstabBei(const PdfPunkt& punkt) const;
};

// A page list; compared by identity (the saved state is a list object).
using Seitenliste = std::shared_ptr<const QList<SeitenEintragPtr>>;

// What the load step hands the model for one PDF; every operation that
// brings pages of another PDF into a model takes the engine document and
// the page entries from it.
struct LadeErgebnis {
    QList<AnhangPtr> anhaenge;
    QuellDokumentPtr dokument;
    QList<EbenenEintrag> ebenen;
    // One per page.
    QList<SeitenEintragPtr> eintraege;
    // The password that opened the file, when one was asked for.
    std::optional<QString> kennwort;
    Lesehilfe lesehilfe;
    Metadaten metadaten;
    PdfRechte rechte;
    FormularSkripte skripte;
    // The engine asked for a password while opening.
    bool verschluesselt = false;
    // The file's form has a field tree the engine's form filling cannot be
    // trusted with: its fields are not read, and the form cannot be filled.
    bool formularGesperrt = false;
    // The file is unprotected and was read through cross-reference data
    // that held: a save that keeps its pages may append to its bytes.
    bool anhaengbar = false;
    // Pages whose annotations the model took over and removed from the
    // engine document (EingeleseneAnmerkungen::bereinigt).
    QSet<int> bereinigteSeiten;
    // The raw read still under way: the model takes its layers, reading
    // aid, scripts and scales when it ends (the fields above are empty).
    std::optional<QFuture<RohdatenAuszug>> rohdatenSpaeter;
    // Recordings of sound comments left unread because the file's
    // recordings together were too large.
    qsizetype toeneUeberBudget = 0;
};

// The own annotations with their recordings attached, and how many
// recordings were left unread for the load's budget.
struct EingeleseneToene {
    QMap<int, QList<AnmerkungPtr>> anmerkungen;
    qsizetype ueberBudget = 0;
};

// Asked for a password when a file needs one; the answer, or none when the
// user gives up. Called again after every wrong password.
using PasswortAbfrage = std::function<QFuture<std::optional<QString>>()>;

// A form field with the index of its page.
struct SeitenFeld {
    int seite = 0;
    FormFeldZeiger feld;
};

// The options of the save pipeline. A position is the index of an entry in
// the list being written, from 0; each callback receives the result of its
// pass.
struct SchreibOptionen {
    // The save may append an update to the bytes of the opened file when
    // the page list stands as it was opened and nothing rewrites page
    // content: what the user did not change then stays byte for byte.
    bool anhaengen = false;
    // Receives the number of pages turned into images.
    std::function<void(int)> alsBild{};
    // Every written page becomes an image-only page at this resolution.
    std::optional<int> alsBildDpi{};
    // Recolouring for reading; its background also becomes the paper colour.
    std::optional<Einfaerbung> einfaerben{};
    // Receives the results of the greyscale and recolouring passes.
    std::function<void(const BildZaehlung&)> grau{};
    bool graustufen = false;
    std::optional<QMap<int, GroessenAnpassung>> groesse{};
    bool mitAnhaengen = false;
    // The system's own annotations and fields, and the passes that depend
    // on them.
    bool mitAnmerkungen = true;
    QMap<int, QList<SeitenObjektAenderung>> objekte{};
    std::optional<BildOptimierung> optimieren{};
    std::function<void(const OptimierungsErgebnis&)> optimiert{};
    // TrueType font for the texts of own annotations and page additions.
    std::optional<QByteArray> schrift{};
    // The font replacement runs only when this is given.
    std::function<void(const SchriftErsetzung&)> schriftErgebnis{};
    // Font name → target key.
    QMap<QString, QString> schriften{};
    // Areas whose content is cut out of the pages (page positions); the
    // pages of a redacted document are taken over into a fresh one, so
    // that nothing cut loose stays in the bytes, and the carry-over of
    // links and structure leaves them out.
    std::optional<QMap<int, QList<PdfRechteck>>> schwaerzung{};
    // Receives the number of items the redaction could not cut and left
    // under its covers.
    std::function<void(int)> schwaerzRest{};
    // Receives the pages (positions) the redaction turned into pictures,
    // since the engine could not write their content back without loss.
    std::function<void(const QList<int>&)> schwaerzBild{};
    std::optional<Ueberlagerung> ueberlagerung{};
    std::optional<QMap<int, PdfRechteck>> zuschnitt{};
};

// The bytes of a save and the passes that could not write their part (their
// names as shown to the user): the file is complete and readable without
// them, but the user must be told what it lacks.
struct SpeicherErgebnis {
    QByteArray pdf;
    QStringList uebersprungen;
    // The bytes are the opened file's with an update appended.
    bool angehaengt = false;
    // The protection rewrote a signed file: its signatures no longer match.
    bool signaturenUngueltig = false;
};

// Pages of the list that the engine cannot read from their file: the
// file's page tree counts more pages than it holds. Per file, what it
// counts, how many of those it holds and the positions (0-based, in the
// current list) of its pages that are missing.
struct UnlesbareSeiten {
    struct Quelle {
        QString name;
        int gezaehlt = 0;
        int vorhanden = 0;
        QList<int> positionen;
    };
    QList<Quelle> quellen;
    // All positions, ascending.
    QList<int> positionen() const;
};

// A PDF/A copy and the notes for the user.
struct PdfAErgebnis {
    QStringList hinweise;
    QByteArray pdf;
};

// The options of a page rewrite, keyed by page index of the current list.
struct NeuSchreibOptionen {
    std::optional<QMap<int, PdfRechteck>> zuschnitt{};
    std::optional<QMap<int, GroessenAnpassung>> groesse{};
    std::optional<QMap<int, QList<PdfRechteck>>> schwaerzung{};
    std::function<void(int)> schwaerzRest{};
    std::function<void(const QList<int>&)> schwaerzBild{};
    QMap<int, QList<SeitenObjektAenderung>> objekte{};
    // Its page map is keyed by page index.
    std::optional<Ueberlagerung> ueberlagerung{};
    std::function<void(int)> alsBild{};
    std::optional<int> alsBildDpi{};
    std::optional<Einfaerbung> einfaerben{};
    std::function<void(const BildZaehlung&)> grau{};
    bool graustufen = false;
    std::optional<BildOptimierung> optimieren{};
    std::function<void(const OptimierungsErgebnis&)> optimiert{};
    QMap<QString, QString> schriften{};
    std::function<void(const SchriftErsetzung&)> schriftErgebnis{};
    // Own annotations under redaction areas stay (the marks still go).
    bool anmerkungenBehalten = false;
    // Unapplied redaction marks stay too, moved with the crop: the areas
    // are no redaction of the user's (content outside a split tile).
    bool markenBehalten = false;
};

// What applying the redaction marks did: the 0-based indices of the
// redacted pages, ascending, and the number of items that met an area but
// could not be cut out of the page content and stay under the black cover
// (always 0 when the pages became pictures), and the pages (indices,
// ascending) that became pictures of themselves although vector redaction
// was asked for, since their content could not be written back unchanged.
struct SchwaerzErgebnis {
    QList<int> seiten;
    int verblieben = 0;
    QList<int> alsBild{};
    bool operator==(const SchwaerzErgebnis&) const = default;
};

// What a clean-up removed, per part.
struct BereinigenErgebnis {
    int anhaenge = 0;
    int kommentare = 0;
    int lesezeichen = 0;
    int metadaten = 0;
    int skripte = 0;
    bool operator==(const BereinigenErgebnis&) const = default;
};

class PdfBearbeitung : public QObject {
    Q_OBJECT

public:
    // ---- Opening (pdf_bearbeitung_laden.cpp) ---------------------------------

    // Loads the bytes into a new model. Fails with the engine's error when
    // the file cannot be opened (not a PDF, damaged, password missing or
    // wrong) or read; nothing is left open then.
    static QFuture<std::shared_ptr<PdfBearbeitung>> oeffnen(QByteArray daten, QString name,
                                                            PasswortAbfrage passwort = {},
                                                            std::optional<QString> pfad = std::nullopt);

    // The same for a document about to be shown: completes as soon as the
    // pages, annotations, fields, labels, attachments and metadata are
    // read; the own reader's layers, reading aid, scripts and scales follow
    // (the whole-file read takes longest) and are announced through
    // geaendert(), without an undo step and without counting as a change.
    // rohdatenGelesen() completes when they are in.
    static QFuture<std::shared_ptr<PdfBearbeitung>> oeffnenZumZeigen(QByteArray daten, QString name,
                                                                     PasswortAbfrage passwort = {},
                                                                     std::optional<QString> pfad = std::nullopt);

    // The load step: opens an engine document under a unique name (asking
    // `passwort` after every refused attempt), measures its pages, reads
    // annotations, fields, labels, attachments, metadata, permissions and,
    // with the own object reader, layers, reading aid, scales, scripts and
    // sound recordings. A protected file is read through a copy without its
    // security, so that nothing of it is lost. On failure the engine
    // document is closed before the error is passed on.
    // With `rohSpaeter` the result does not wait for the raw read (see
    // LadeErgebnis::rohdatenSpaeter).
    static QFuture<LadeErgebnis> _laden(QByteArray daten, QString name, PasswortAbfrage passwort = {},
                                        bool rohSpaeter = false);

    // The own annotations with the recordings of their sound annotations
    // attached, read from `daten` (on a background worker from 4 MiB on).
    // The map itself when no page has a sound annotation; unchanged when
    // the recordings cannot be read.
    static QFuture<EingeleseneToene> _toeneEinlesen(QMap<int, QList<AnmerkungPtr>> anmerkungen, QByteArray daten);

    // The model over a load result; not unsaved. Deleted on its own thread.
    static std::shared_ptr<PdfBearbeitung> _erstellen(QString name, const LadeErgebnis& ergebnis,
                                                      std::optional<QString> pfad = std::nullopt);

    // The next value of the process-wide counter that makes engine document
    // names unique ("7:Bericht.pdf", "neu:8", …).
    static qint64 namensZaehler();
    // The bytes an engine document was loaded from (for a protected file
    // the copy without its security); none for documents no file stands
    // behind.
    static std::optional<QByteArray> _rohdaten(const QuellDokument& dokument);

    ~PdfBearbeitung() override;

    // ---- Document edit model (pdf_bearbeitung.cpp) -----------------------------

    const QString& name() const { return _name; }
    const std::optional<QString>& pfad() const { return _pfad; }
    // Save as gives the document its new name and path.
    void dateiSetzen(const QString& name, const std::optional<QString>& pfad);

    // The current pages in order.
    const QList<SeitenEintragPtr>& eintraege() const { return *_eintraege; }
    // The current page list object (for identity comparisons).
    const Seitenliste& seitenliste() const { return _eintraege; }
    // The engine page of every entry, in order.
    QList<QuellSeitePtr> seiten() const;
    int seitenzahl() const { return static_cast<int>(_eintraege->size()); }

    // Replaces the page list as one undoable step: the current list goes
    // onto the undo stack, the redo stack is cleared.
    void _setzen(const QList<SeitenEintragPtr>& eintraege);
    // Undo and redo one step; nothing on an empty stack, nor while an
    // asynchronous page operation waits.
    void rueckgaengig();
    void wiederholen();
    bool kannRueckgaengig() const { return !_seitenVorgang && !_rueckgaengig.isEmpty(); }
    bool kannWiederholen() const { return !_seitenVorgang && !_wiederholen.isEmpty(); }
    // Last element = top.
    const QList<Seitenliste>& rueckgaengigStapel() const { return _rueckgaengig; }
    const QList<Seitenliste>& wiederholenStapel() const { return _wiederholen; }

    // The document differs from its last saved state: another page list
    // object, other metadata, or a counter away from its saved copy.
    bool ungespeichert() const;
    // Records the current state as saved.
    void alsGespeichertMerken();
    // Same size and, for every entry of a, an equal value under its key in b.
    static bool _gleich(const Metadaten& a, const Metadaten& b);

    // Closes every engine document of `quellen`, one after the other, and
    // empties the list. The model is not used afterwards.
    QFuture<void> dispose();

    // Every engine document whose pages an entry may show: the loaded file
    // first, then one for each inserted file and rewrite.
    const QList<QuellDokumentPtr>& quellen() const { return _quellen; }
    // The viewer's document over the loaded file's engine document, when
    // `gezeigt` are the bytes that file was loaded from: a viewer showing
    // them shares the engine document (opened, measured and unlocked once)
    // instead of opening its own. Null otherwise.
    std::shared_ptr<AnsichtDokument> ansichtsDokument(const QByteArray& gezeigt) const;
    // The loaded file's form was found unsound and is kept from the
    // engine's form filling (see LadeErgebnis).
    bool formularGesperrt() const { return _formularGesperrt; }
    // Sound recordings of the loaded file left without data because all
    // of them together were too large (see LadeErgebnis).
    qsizetype toeneUeberBudget() const { return _toeneUeberBudget; }
    // Completes once the own reader's data of the loaded file are in the
    // model (at once unless it was opened with oeffnenZumZeigen). Whatever
    // writes the file waits for it.
    QFuture<void> rohdatenGelesen() const { return _rohdatenGelesen; }
    // Takes the own reader's data that arrived after the model was made:
    // layers, reading aid, scripts and calculation order, and the scales of
    // the loaded file's pages in every page list (current, undo, redo,
    // saved), so that nothing counts as changed.
    void _rohdatenUebernehmen(const RohdatenAuszug& auszug);
    void _quelleHinzufuegen(QuellDokumentPtr dokument);

    // Document information (Title, Author, …) as read; no counter, the
    // unsaved test compares it by value.
    const Metadaten& metadaten() const { return _metadaten; }
    void metadatenSetzen(Metadaten metadaten);

    // Document-level scripts by name, kept and written back, never run.
    const QMap<QString, QString>& skripte() const { return _skripte; }
    // The stored calculation order (field names) as read from the file.
    const QStringList& feldRechenfolge() const { return _feldRechenfolge; }
    const PdfRechte& rechte() const { return _rechte; }
    // Makes the reading-aid save pass give every field without a
    // description its name as description. Not a counted change.
    bool feldBeschreibungenErgaenzen() const { return _feldBeschreibungenErgaenzen; }
    void feldBeschreibungenErgaenzenSetzen(bool an);

    // Change counters and their values at the last save.
    int ebenenStand() const { return _ebenenStand; }
    int ebenenStandGespeichert() const { return _ebenenStandGespeichert; }
    int anhaengeStand() const { return _anhaengeStand; }
    int anhaengeStandGespeichert() const { return _anhaengeStandGespeichert; }
    int schutzStand() const { return _schutzStand; }
    int schutzStandGespeichert() const { return _schutzStandGespeichert; }
    int lesezeichenStand() const { return _lesezeichenStand; }
    int lesezeichenStandGespeichert() const { return _lesezeichenStandGespeichert; }
    int lesehilfeStand() const { return _lesehilfeStand; }
    int lesehilfeStandGespeichert() const { return _lesehilfeStandGespeichert; }
    int tabReihenfolgeStand() const { return _tabReihenfolgeStand; }
    int tabReihenfolgeStandGespeichert() const { return _tabReihenfolgeStandGespeichert; }
    int seitenuebergangStand() const { return _seitenuebergangStand; }
    int seitenuebergangStandGespeichert() const { return _seitenuebergangStandGespeichert; }
    int skripteStand() const { return _skripteStand; }
    int skripteStandGespeichert() const { return _skripteStandGespeichert; }
    // Raised by every stored recognition result; never saved.
    int ocrStand() const { return _ocrStand; }

    // ---- Annotation, field and text edits (pdf_bearbeitung_inhalt.cpp) ----
    // A page index must name an existing page (BereichsFehler otherwise);
    // objects are found by identity. Each call is at most one undo step.

    void anmerkungHinzufuegen(int seite, AnmerkungPtr anmerkung);
    // Keys outside the page list are ignored; nothing when every list is empty.
    void anmerkungenHinzufuegen(const QMap<int, QList<AnmerkungPtr>>& anmerkungen);
    void anmerkungErsetzen(int seite, const AnmerkungPtr& alt, AnmerkungPtr neu);
    // Pairs (old, new) in order; a step only when something changed.
    void anmerkungenErsetzen(int seite, const QList<QPair<AnmerkungPtr, AnmerkungPtr>>& paare);
    void anmerkungEntfernen(int seite, const AnmerkungPtr& anmerkung);
    void anmerkungenEntfernen(int seite, const QList<AnmerkungPtr>& anmerkungen);
    // A copy without replies on every other valid target page; the number
    // of pages that got one.
    int anmerkungWiederholen(int seite, const AnmerkungPtr& vorlage, const QList<int>& ziele);
    void fremdeErsetzen(int seite, const FremdeAnmerkungPtr& alt, FremdeAnmerkungPtr neu);
    // Removes the own comments (never redaction marks) and, with `fremde`,
    // marks the foreign ones removed, on the pages given or on all; one
    // undo step, none when nothing was removed. The number removed.
    int kommentareLoeschen(bool fremde, const std::optional<QSet<int>>& seiten = std::nullopt);
    void feldHinzufuegen(int seite, FormFeldZeiger feld);
    // One step whenever the map is not empty; keys outside are ignored.
    void felderHinzufuegen(const QMap<int, QList<FormFeldZeiger>>& felder);
    void feldErsetzen(int seite, const FormFeldZeiger& alt, FormFeldZeiger neu);
    // Only a field created in this application (neuAngelegt) is removed.
    void feldEntfernen(int seite, const FormFeldZeiger& feld);
    void textAendern(int seite, TextAenderungPtr aenderung);
    void textAenderungenSetzen(const QMap<int, QList<TextAenderungPtr>>& aenderungen);
    void seitenTextHinzufuegen(int seite, SeitenTextPtr text);
    void seitenTexteHinzufuegen(int seite, const QList<SeitenTextPtr>& texte);
    // Sets the scale 1:massstab: of the rectangle area at `bei`, else as the
    // page-wide scale; with `alle` every other page's page-wide scale too.
    void massstabSetzen(int seite, double massstab, bool alle = false, std::optional<PdfPunkt> bei = std::nullopt);
    // Stores recognised lines on every entry showing that very page, in the
    // current list and in every list on both stacks; no undo step.
    void ocrSetzen(const QuellSeitePtr& seite, const QList<OcrZeile>& zeilen);
    // Every field with its page index, page by page.
    QList<SeitenFeld> alleFelder() const;
    bool hatFormular() const;

    void _anmerkungenAendern(int seite, const QList<AnmerkungPtr>& anmerkungen);
    void _felderAendern(int seite, const QList<FormFeldZeiger>& felder);

    // ---- Document-level settings (pdf_bearbeitung_einstellungen.cpp) ----

    // The layers in insertion order.
    const QList<EbenenEintrag>& ebenen() const { return _ebenen; }
    // True for the empty name and for a name that is no layer.
    bool ebeneSichtbar(const QString& name) const;
    void ebeneSetzen(const QString& name, bool sichtbar);
    void alleEbenenSetzen(bool sichtbar);
    // False for an empty (trimmed) name or one already present.
    bool ebeneAnlegen(const QString& name);
    const std::optional<KennwortSchutz>& schutz() const { return _schutz; }
    // Whether the next save appends an update to the opened file, which
    // leaves the file's signatures valid; otherwise it writes the pages
    // anew.
    bool speichernHaengtAn() const;
    // The signature fields of the opened file that hold a signature (a
    // general name when the fields were not read); empty for an unsigned
    // file.
    QStringList signaturNamen() const;
    // The pages of the list whose file lacks them: a save that writes the
    // pages anew cannot take them over.
    QFuture<UnlesbareSeiten> unlesbareSeiten() const;
    void schutzSetzen(std::optional<KennwortSchutz> schutz);

    const Lesehilfe& lesehilfe() const { return _lesehilfe; }
    // A none argument keeps the stored value; the language is trimmed.
    void lesehilfeSetzen(std::optional<QString> sprache, std::optional<bool> titelAnzeigen);

    // "R", "C", "S" or none (leave the file's tab order alone).
    const std::optional<QString>& tabReihenfolge() const { return _tabReihenfolge; }
    // ArgumentFehler for any other value.
    void tabReihenfolgeSetzen(const std::optional<QString>& wert);

    const std::optional<Seitenuebergang>& seitenuebergang() const { return _seitenuebergang; }
    void seitenuebergangSetzen(const std::optional<Seitenuebergang>& uebergang);

    // The document's embedded files, those of file-attachment annotations
    // (with their page index) included.
    const QList<AnhangPtr>& anhaenge() const { return _anhaenge; }
    void anhangHinzufuegen(AnhangPtr anhang);
    // An attachment of an annotation is refused (nothing changes).
    void anhangEntfernen(const AnhangPtr& anhang);

    // None when no page has a label; else the page's label or its number.
    std::optional<QString> beschriftungVon(int seite) const;
    // Labels pages von … bis (0-based, inclusive) as one undo step.
    void beschriftungenSetzen(int von, int bis, NummernStil stil, int start, const QString& praefix);

    // ---- Bookmarks and table of contents (pdf_bearbeitung_lesezeichen.cpp) ----
    // Bookmarks stay outside undo and redo; replacing the list raises
    // lesezeichenStand.

    // The bookmarks: loaded from the outlines of the sources on first use
    // (concurrent first callers share one load). When the outline of a
    // source cannot be read, the list is given without its bookmarks but not
    // kept, so the next call reads again.
    QFuture<QList<LesezeichenPtr>> lesezeichen();
    // The stored list; none until it was first loaded or set.
    const std::optional<QList<LesezeichenPtr>>& lesezeichenListe() const { return _lesezeichenListe; }
    // The outlines of the given sources, in order. Each source's outline is
    // read once and kept; a failed read is not kept.
    QFuture<QList<LesezeichenPtr>> _zeichenAusQuellen(const QList<QuellDokumentPtr>& quellen);
    // The position of the bookmark's page in the list (its target or one
    // of its replacement targets); none when no entry shows it.
    static std::optional<int> _seiteVon(const Lesezeichen& zeichen, const QList<SeitenEintragPtr>& eintraege);
    // The outline the save writes: every bookmark at the position of its
    // page (0-based) with its top, and every bookmark that leads to no page
    // (an action, a target outside the file, a heading) whose document
    // still has a page in the list; the others go.
    static QList<LesezeichenEintrag> _zeichenEintraege(const QList<LesezeichenPtr>& liste,
                                                       const QList<SeitenEintragPtr>& eintraege);
    // Smooths the levels, stores the list, counter + 1.
    void lesezeichenSetzen(const QList<LesezeichenPtr>& liste);
    // One bookmark per highlight annotation, titled by the text under it;
    // the number added.
    QFuture<int> lesezeichenAusMarkierungen();
    QFuture<void> lesezeichenSortieren(bool alphabetisch);
    // A bookmark on the pages 0, abstand, 2·abstand, …; "{seite}" in the
    // pattern becomes the page number. BereichsFehler for abstand < 1.
    QFuture<int> lesezeichenJedeNteSeite(int abstand, bool ersetzen, const QString& muster);
    // The table of contents: from the bookmarks that lead to a current
    // page, else from the headings detected in the sources.
    QFuture<Inhalt> inhalt();

    // The outline reader of one source document; replaced in tests.
    using UmrissLeser = std::function<QFuture<QList<LesezeichenEintrag>>(const QuellDokument& quelle)>;
    static UmrissLeser& _umrissLeser();
    // The heading detection of a source; tests put their own in.
    using UeberschriftenLeser = std::function<QFuture<QList<LesezeichenEintrag>>(const QuellDokument& quelle)>;
    static UeberschriftenLeser& _ueberschriftenLeser();

    // ---- Page structure (pdf_bearbeitung_seiten.cpp) ----------------------------
    // Page positions are 0-based indices into the current list. Each change
    // is one undo step, none when there is nothing to do. While an
    // asynchronous operation of this group or a page rewrite waits for the
    // engine, every other one that would change the pages fails with a
    // ZustandsFehler and changes nothing, and undo and redo do nothing; the
    // asynchronous ones report every failure through their future.

    // Inserts all pages of the PDF at `position` (default: after the last
    // page). Its engine document joins the sources; its layers, scripts,
    // calculation order, document attachments and (when loaded) bookmarks
    // join the model's, existing names winning. BereichsFehler for a
    // position outside 0 … seitenzahl(), before anything is loaded; a file
    // that cannot be loaded (damaged, protected by a password) fails with
    // the load error. On any failure nothing has changed and nothing stays
    // open.
    QFuture<void> einfuegen(QByteArray daten, QString name, std::optional<int> position = std::nullopt);
    // One blank page, unturned and of the unturned size of page `nach`
    // (clamped to the pages), after that page; without `nach` of the last
    // page's size at the end.
    QFuture<void> leereSeitenEinfuegen(std::optional<int> nach = std::nullopt);
    // One blank page of breite × hoehe per text list in front of page 1,
    // page i carrying text list i and annotation list i; one undo step (the
    // sheets arrive with their texts).
    // ArgumentFehler when there are fewer annotation lists than text lists;
    // nothing for no text list.
    QFuture<void> blaetterVoranstellen(QList<QList<SeitenTextPtr>> texte, QList<QList<AnmerkungPtr>> anmerkungen,
                                       QString name, double breite, double hoehe);
    // The merge of a loaded file at `position` (0 … seitenzahl()) after its
    // load: source, layers, calculation order, scripts, document
    // attachments, the bookmarks read from it (appended when the list is
    // loaded), and its pages as one undo step. Cannot fail.
    void _dazunehmen(const LadeErgebnis& geladen, int position,
                     const std::optional<QList<LesezeichenPtr>>& neueZeichen);
    // Turns the pages by 180° (`halb`), else a quarter clockwise, else a
    // quarter counter-clockwise. Indices that are no page are ignored.
    void drehen(const QSet<int>& seiten, bool imUhrzeigersinn = true, bool halb = false);
    // Removes the pages; indices that are no page are ignored.
    // ZustandsFehler when no page would be left.
    void loeschen(const QSet<int>& seiten);
    // Page i of the new list is the old page reihenfolge[i]. ArgumentFehler
    // unless every page is named exactly once.
    void umordnen(const QList<int>& reihenfolge);
    // BereichsFehler for an index that is no page.
    void tauschen(int a, int b);
    // The chosen pages in reverse order on the places they hold; all pages
    // when fewer than two pages are chosen.
    void umkehren(const std::optional<QSet<int>>& seiten = std::nullopt);
    // Takes the page out at `von` and puts it back at `nach`, clamped to
    // the pages. BereichsFehler when `von` is no page.
    void verschieben(int von, int nach);
    // Each chosen page followed by a copy without its form fields; the
    // copies' indices.
    QSet<int> duplizieren(const QSet<int>& seiten);
    // Replaces `anzahl` pages from `start` by `zahl` pages of the other PDF
    // from its page `erste` (fewer when it ends before); bookmarks of the
    // replaced pages also lead to the new ones. The number of pages put in.
    // BereichsFehler for a target range outside the pages (nothing loaded)
    // or an empty source range.
    QFuture<int> seitenErsetzen(int start, int anzahl, QByteArray daten, QString name, int erste, int zahl);
    // A new model of the pages of all files in order, merged as einfuegen
    // merges; document data of the first file; no path, no undo step, not
    // unsaved. ArgumentFehler for no file; when a file cannot be loaded,
    // everything already loaded is closed and the load error is passed on.
    static QFuture<std::shared_ptr<PdfBearbeitung>> zusammenfuehren(QList<DateiDaten> dateien, QString name);
    // The chosen pages in ascending order as a new PDF through the save
    // pipeline (own annotations and fields, no attachments, no encryption).
    // ArgumentFehler for an empty set, BereichsFehler for an index that is
    // no page.
    QFuture<QByteArray> extrahieren(const QSet<int>& seiten);

    // ---- Splitting, cropping and page sizes (pdf_bearbeitung_zuschnitt.cpp) ----

    // Cuts each chosen page into tiles, each a page of its own cropped to
    // it: an equal grid of the shown page, or the parts between cut lines
    // (fractions of the shown width from the left and of the shown height
    // from the top; both lists or neither). Annotations go to every tile
    // they touch, fields to the tiles holding their centre, the label to the
    // first tile only. With `inhaltEntfernen` the content outside each tile
    // is removed from it. One undo step; nothing for an empty set or fewer
    // than two tiles. A failed rewrite leaves the pages as before the split.
    QFuture<void> seitenAufteilen(const QSet<int>& seiten, int spalten = 2, int zeilen = 1,
                                  std::optional<QList<double>> xAnteile = std::nullopt,
                                  std::optional<QList<double>> yAnteile = std::nullopt, bool inhaltEntfernen = true);
    // Crops the chosen pages to `boxen` (page space) or, for pages without
    // a box, by `rand` (margins of the shown page). Boxes under 10 pt wide
    // or high are skipped; one undo step when any page is cropped.
    QFuture<void> zuschneiden(const QSet<int>& seiten, std::optional<QMap<int, PdfRechteck>> boxen = std::nullopt,
                              std::optional<SeitenRand> rand = std::nullopt);
    // Gives the chosen pages a new shown size, the content scaled to fit or
    // kept at its size, placed in the free space by the alignment (0 … 1).
    QFuture<void> groesseAendern(const QSet<int>& seiten, double breite, double hoehe, bool skalieren,
                                 double ausrichtungX, double ausrichtungY);
    // Brings every page to one size (with `lageBeibehalten` each page keeps
    // its portrait or landscape orientation), content fitted and centred;
    // pages within 1 pt of their target stay. The number of pages changed.
    QFuture<int> seitenNormalisieren(double breite, double hoehe, bool lageBeibehalten = true);

    // ---- Save pipeline (pdf_bearbeitung_speichern.cpp) -----------------------

    // The bytes of the entries: a new engine document of their pages, the
    // engine passes, encoding, and the own incremental passes. Fails when
    // any engine pass, the encoding, the form-field passes, or a pass with
    // an error other than a format error fails; the engine document is
    // closed on every path. The result never is a file the engine cannot
    // open.
    QFuture<SpeicherErgebnis> _schreiben(const QList<SeitenEintragPtr>& eintraege, const SchreibOptionen& optionen);
    // The current pages; without annotations no own annotations, fields,
    // attachments, no passes 6 to 15 and no encryption; with mitSchutz a
    // protected document is encrypted last.
    QFuture<SpeicherErgebnis> speichern(bool mitAnmerkungen = true, bool mitSchutz = true);
    // Annotations and fields flattened into the page content.
    QFuture<SpeicherErgebnis> speichernAbgeflacht();
    // A PDF/A-2b copy, never encrypted.
    QFuture<PdfAErgebnis> speichernAlsPdfA();
    // The carry-over of links and structure from the sources of the written
    // entries.
    // Pages at the positions of `geschwaerzt` take nothing over.
    QFuture<QByteArray> _ausQuellenUebernehmen(const QByteArray& pdf, const QList<SeitenEintragPtr>& eintraege,
                                               const QMap<int, QList<PdfRechteck>>& geschwaerzt = {},
                                               const QMap<int, GroessenAnpassung>& groesse = {});
    // The page of a source a page stands for, and how the size changes made
    // since moved and scaled its content and annotations. A page the engine
    // wrote anew into a document of its own still stands for the page it
    // was written from, so that a save takes its link targets and structure
    // from there.
    struct Ursprung {
        QuellDokumentPtr dokument;
        int nummer = 0;
        // None while the annotations stand where the source has them.
        std::optional<SeitenSkalierung> groesse = std::nullopt;
        // Where the page's visible box begins, measured from where the
        // corner of the source page's visible box now stands: a crop moves
        // it, a size change puts the box at the origin.
        PdfPunkt versatz{};
        // After a size change, made about the page's visible box.
        Ursprung nachGroesse(const GroessenAnpassung& g) const;
        // After a crop to `box`, given from the visible box's corner.
        Ursprung nachZuschnitt(const PdfRechteck& box) const;
    };
    // The page `seite` stands for: where it was written from when the
    // engine wrote it anew, else itself.
    Ursprung _ursprung(const QuellSeite& seite) const;
    // Where each written entry's page comes from (one Ursprung per entry):
    // the index of its source among `quellen`, its page number there and
    // its size change; none for a redacted page or one whose source has no
    // bytes to read.
    struct Herkunft {
        QList<std::optional<SeitenHerkunft>> seiten;
        QMap<int, QByteArray> quellen;
    };
    static Herkunft _herkunft(const QList<Ursprung>& seiten, const QMap<int, QList<PdfRechteck>>& geschwaerzt);

    // ---- Rewriting pages through the engine (pdf_bearbeitung_neu_schreiben.cpp) ----

    // Writes the pages at the indices through the save pipeline with the
    // options, loads the result back as a new source and puts the reloaded
    // pages in place as one undo step, with own annotations, unapplied
    // redaction marks and bookmarks carried across. Nothing for an empty
    // list. The result: the passes that were skipped.
    QFuture<QStringList> _neuSchreiben(const QList<int>& indizes, const NeuSchreibOptionen& optionen = {});

    // ---- Redaction (pdf_bearbeitung_schwaerzen.cpp) --------------------------------
    // Carries out the redaction marks of every page as one undo step: cut
    // out of the page content under black boxes, or (`alsBild`) every
    // marked page replaced by a 300 dpi picture of itself with the areas
    // black. Own annotations touching an area go with it. With the
    // appearance "verpixeln" or "weich" each area gets a cover picture
    // (a neutral mosaic, pixelated or blurred, that carries nothing of the
    // removed content); "schwarz" leaves the black boxes bare. Nothing
    // marked: an empty result and no step.
    QFuture<SchwaerzErgebnis> schwaerzenAnwenden(bool alsBild, const QString& aussehen);
    // The cover pictures for the marks of every page (page index → covers).
    QFuture<QMap<int, QList<AnmerkungPtr>>> _ueberdeckungen(bool verpixeln) const;
    // Performs the redaction without covers.
    QFuture<SchwaerzErgebnis> _schwaerzen(bool alsBild);
    // Page index → the areas of its redaction marks; pages without marks
    // have no key.
    QMap<int, QList<PdfRechteck>> _schwaerzFlaechen() const;
    // Every bookmark that points to an old page of the map (first match in
    // map order) gains the new page as a replacement target; the counter
    // stays.
    void _zeichenErsetzen(const QList<LesezeichenPtr>& liste,
                          const QList<QPair<QuellSeitePtr, QuellSeitePtr>>& ersatz);
    // The new size, content scale and offset of the page for a target size
    // as shown; none without a positive page size or for a target side under
    // 10 pt.
    std::optional<GroessenAnpassung> _groesseFuer(int seite, double breite, double hoehe, double ausrichtungX = 0.5,
                                                  double ausrichtungY = 0.5, bool skalieren = true) const;
    QFuture<QList<SeitenObjekt>> objekteLesen(int seite) const;
    QFuture<void> objekteAendern(int seite, const QList<SeitenObjektAenderung>& aenderungen);

    // ---- Content rewrites (pdf_bearbeitung_umschreiben.cpp) ----
    // Each is one undo step through the engine rewrite and returns what the
    // pass counted (zero when no page was written).
    // The pages (all for none) in grey; with `kommentare` the own
    // annotations on them too, in the same step.
    QFuture<BildZaehlung> inGraustufen(std::optional<QSet<int>> indizes = std::nullopt, bool kommentare = true);
    // The pages (all for none) recoloured for reading; with `kommentare`
    // the own annotations on them too.
    QFuture<BildZaehlung> einfaerben(const Einfaerbung& einfaerbung, std::optional<QSet<int>> indizes,
                                     bool kommentare);
    // Images of all pages re-encoded; when none was, no step remains on
    // either stack.
    QFuture<OptimierungsErgebnis> bilderOptimieren(const BildOptimierung& optionen);
    // Each page's content replaced by one picture of it at `dpi`; the number
    // of pages turned.
    QFuture<int> seitenAlsBild(const QSet<int>& indizes, int dpi);
    // Each chosen page rendered at 200 dpi (at most 30 million pixels) and
    // deskewed, or cleaned in `aufbereiten` ("umkehren", "grau", "sw", any
    // other = contrast); every page the pixel work changed becomes one
    // JPEG picture on a new page, as one undo step. The replaced pages in
    // ascending order; empty (and no step) when none changed.
    // `fortschritt` gets (position from 1, count) before each page.
    QFuture<QList<gerade_richten::GeradeSeite>> geradeRichten(
        const QSet<int>& indizes, std::optional<QString> aufbereiten = std::nullopt,
        std::function<void(int, int)> fortschritt = {});

    // ---- Field values and calculation order (pdf_bearbeitung_felder.cpp) ----

    // Sets the values of every field of each name (a none value keeps the
    // old one) and recalculates; one undo step; nothing for an empty map.
    void feldWerteSetzen(const formular_rechnen::FeldWerte& werte);
    // Empties every field that is not read-only ("Off" for check boxes and
    // radio buttons); one undo step.
    void formularZuruecksetzen();
    // The stored order's names that name a field, then the other
    // calculated fields in page and field order.
    QStringList rechenfolge() const;
    // Replaces the stored order (counted with the scripts) and
    // recalculates; an undo step only when a value changed.
    void rechenfolgeSetzen(const QStringList& namen);

    // ---- Page additions and clean-up (pdf_bearbeitung_zusaetze.cpp) ----
    // Additions stay in the page entries until the whole document is
    // written; each change is one undo step.

    // On each chosen page (all without `indizes`; indices that are no page
    // are passed over) the additions at the same place go and `zusatz` is
    // appended. Always one step.
    void zusatzSetzen(const SeitenZusatz& zusatz, const std::optional<QSet<int>>& indizes = std::nullopt);
    // A background of the colour (ARGB) through zusatzSetzen.
    void hintergrundSetzen(quint32 farbe, const std::optional<QSet<int>>& indizes = std::nullopt);
    // A background picture (JPEG of breite × hoehe pixels) through zusatzSetzen.
    void hintergrundBildSetzen(const QByteArray& jpeg, int breite, int hoehe,
                               const std::optional<QSet<int>>& indizes = std::nullopt);
    // Removes every background; no step when there is none.
    void hintergrundEntfernen();
    // Removes every watermark (`wasserzeichen`) or every header and footer;
    // backgrounds stay. No step when nothing matches.
    void zusaetzeEntfernen(bool wasserzeichen);

    // Removes the chosen parts of hidden and personal data: document
    // information, document-level attachments, scripts (the calculation
    // order stays), bookmarks, and comments (own ones except signatures,
    // images and redaction marks; foreign ones are marked removed). Only
    // the comments are one undo step. When bookmarks are chosen they are
    // read first; a failed read removes nothing and fails.
    QFuture<BereinigenErgebnis> bereinigen(bool kommentare, bool lesezeichen, bool anhaenge = true,
                                           bool metadaten = true, bool skripte = true);
    // What the comments part of bereinigen would remove.
    int entfernbareKommentare() const;
    int dokumentSkripte() const { return static_cast<int>(_skripte.size()); }

    // ---- Overlay of another PDF (pdf_bearbeitung_ueberlagern.cpp) ----

    // Lays pages of the PDF `pdf` over (`vorne`) or under the chosen pages
    // (all without `seiten`), centred and, with `einpassen`, scaled to each
    // page; one undo step, none when no page gets an overlay. `zuordnung`
    // picks the source page for the n-th chosen page: "gleiche" the n-th
    // (pages past the overlay's last get none), "wiederholen" the overlay's
    // pages over and over, anything else ("erste") always the first. Gives
    // the number of pages overlaid. Bytes the engine cannot open fail with
    // its message and change nothing.
    QFuture<int> ueberlagern(QByteArray pdf, bool einpassen, std::optional<QSet<int>> seiten, bool vorne,
                             QString zuordnung);
    // Target page → source page for the chosen pages (ascending) and an
    // overlay of `quellSeiten` pages.
    static QMap<int, int> _ueberlagerungsPaare(const QList<int>& ziele, int quellSeiten, const QString& zuordnung);

    // ---- Fonts (pdf_bearbeitung_schriften.cpp) ----

    // The fonts of the page content as a save without own annotations and
    // protection writes it (page texts, text edits and additions included).
    QFuture<QList<SchriftEintrag>> schriftenLesen();
    // Sets the text of each font of the map (name as schriftenLesen gives
    // it → target key) anew in its target, over all pages; one undo step,
    // none when no text object was set anew (an empty map rewrites nothing).
    QFuture<SchriftErsetzung> schriftenErsetzen(const QMap<QString, QString>& schriften);

signals:
    // Anything of the model changed: the page list, a counter, metadata.
    void geaendert();
    // A write of the pages (save, print, refresh of the shown PDF) did not
    // find the old text of stored text changes on these pages (0-based
    // positions in the written list, ascending, each once); those changes
    // are not in the written file.
    void textNichtGefunden(QList<int> seiten);

private:
    PdfBearbeitung(QString name, const LadeErgebnis& ergebnis, std::optional<QString> pfad);
    static QFuture<std::shared_ptr<PdfBearbeitung>> _oeffnen(QByteArray daten, QString name, PasswortAbfrage passwort,
                                                             std::optional<QString> pfad, bool rohSpaeter);
    void _ebenenAufnehmen(const QList<EbenenEintrag>& ebenen);

    // The top of `von` becomes the current list, which goes onto `nach`.
    void _schrittNehmen(QList<Seitenliste>& von, QList<Seitenliste>& nach);
    // The entry at the index; BereichsFehler outside the page list.
    const SeitenEintragPtr& _eintrag(int seite) const;
    // A copy of the current list with the entry at the index replaced.
    QList<SeitenEintragPtr> _mitEintrag(int seite, SeitenEintragPtr eintrag) const;

    QString _name;
    std::optional<QString> _pfad;
    Metadaten _metadaten;
    Metadaten _metaGespeichert;
    QList<EbenenEintrag> _ebenen;
    QStringList _feldRechenfolge;
    QMap<QString, QString> _skripte;
    QList<AnhangPtr> _anhaenge;
    PdfRechte _rechte;
    std::optional<KennwortSchutz> _schutz;
    QList<QuellDokumentPtr> _quellen;
    // The pages written anew by the engine (their document and number) and
    // what each stands for.
    QHash<std::pair<const QuellDokument*, int>, Ursprung> _urspruenge;
    Seitenliste _eintraege;
    QList<Seitenliste> _rueckgaengig;
    QList<Seitenliste> _wiederholen;
    Seitenliste _gespeichert;
    // The opened file as the model took it over, for saves that append to
    // it: whether they may, the pages it had to clean of annotations the
    // model holds, its page list and its metadata.
    bool _anhaengbar = false;
    QSet<int> _bereinigteSeiten;
    Seitenliste _geoeffnet;
    Metadaten _metaGeoeffnet;
    Lesehilfe _lesehilfe;
    bool _feldBeschreibungenErgaenzen = false;
    bool _formularGesperrt = false;
    qsizetype _toeneUeberBudget = 0;
    QFuture<void> _rohdatenGelesen;
    std::optional<QString> _tabReihenfolge;
    std::optional<Seitenuebergang> _seitenuebergang;

    int _ebenenStand = 0;
    int _ebenenStandGespeichert = 0;
    int _anhaengeStand = 0;
    int _anhaengeStandGespeichert = 0;
    int _schutzStand = 0;
    int _schutzStandGespeichert = 0;
    int _lesezeichenStand = 0;
    int _lesezeichenStandGespeichert = 0;
    int _lesehilfeStand = 0;
    int _lesehilfeStandGespeichert = 0;
    int _tabReihenfolgeStand = 0;
    int _tabReihenfolgeStandGespeichert = 0;
    int _seitenuebergangStand = 0;
    int _seitenuebergangStandGespeichert = 0;
    int _skripteStand = 0;
    int _skripteStandGespeichert = 0;
    int _ocrStand = 0;

    // Bookmarks: the list (none until loaded or set), the pending first
    // load, and the outline and headings read from each source.
    struct ZeichenLadung {
        QList<LesezeichenPtr> liste;
        // Every source's outline could be read.
        bool vollstaendig = true;
    };
    zukunft::Ablauf<ZeichenLadung> _zeichenLaden(QList<QuellDokumentPtr> quellen);
    // The stored list, else the shared first load (kept only when complete).
    zukunft::Ablauf<ZeichenLadung> _zeichenHolen();
    // A source's entry of a cache of outline reads, read with `lesen` when
    // missing; none when the read fails, which is then not kept.
    zukunft::Ablauf<std::optional<QList<LesezeichenEintrag>>> _gemerktLesen(
        QMap<const QuellDokument*, QFuture<QList<LesezeichenEintrag>>> PdfBearbeitung::*gemerkt,
        QuellDokumentPtr quelle, std::function<QFuture<QList<LesezeichenEintrag>>()> lesen);
    zukunft::Ablauf<int> _ausMarkierungen();
    zukunft::Ablauf<void> _sortieren(bool alphabetisch);
    zukunft::Ablauf<int> _jedeNteSeite(int abstand, bool ersetzen, QString muster);
    zukunft::Ablauf<Inhalt> _inhaltBauen();
    zukunft::Ablauf<BereinigenErgebnis> _bereinigenAblauf(bool kommentare, bool lesezeichen, bool anhaenge,
                                                          bool metadaten, bool skripte);
    // The page list with the additions that match `weg` dropped; none when
    // no page has one.
    std::optional<QList<SeitenEintragPtr>> _ohneZusaetze(const std::function<bool(const SeitenZusatz&)>& weg) const;

    zukunft::Ablauf<SpeicherErgebnis> _schreibenAblauf(QList<SeitenEintragPtr> eintraege, SchreibOptionen o);
    // The opened file, when a save of `eintraege` with `o` may append to its
    // bytes; none when the pages must be written anew.
    QuellDokumentPtr _anhaengenAn(const QList<SeitenEintragPtr>& eintraege, const SchreibOptionen& o) const;
    zukunft::Ablauf<SpeicherErgebnis> _speichernAblauf(bool mitAnmerkungen, bool mitSchutz);
    zukunft::Ablauf<SpeicherErgebnis> _abgeflachtAblauf();
    zukunft::Ablauf<PdfAErgebnis> _pdfAAblauf();
    zukunft::Ablauf<QStringList> _neuSchreibenAblauf(QList<int> indizes, NeuSchreibOptionen o);
    // Loads the bytes of a rewrite as a new source of the model and gives
    // what was loaded; the document is closed again, and ZustandsFehler
    // raised, when the model went meanwhile or the page count differs.
    zukunft::Ablauf<LadeErgebnis> _alsQuelleLaden(QByteArray pdf, QString name, qsizetype seiten);
    // The annotations whose outline neither overlaps nor touches an area,
    // redaction marks left out.
    static QList<AnmerkungPtr> _nebenFlaechen(const QList<AnmerkungPtr>& anmerkungen,
                                              const QList<PdfRechteck>& bereiche);
    zukunft::Ablauf<SchwaerzErgebnis> _schwaerzenAnwendenAblauf(bool alsBild, QString aussehen);
    zukunft::Ablauf<SchwaerzErgebnis> _vektorSchwaerzenAblauf();
    zukunft::Ablauf<SchwaerzErgebnis> _rasterSchwaerzenAblauf();
    zukunft::Ablauf<QList<gerade_richten::GeradeSeite>> _geradeRichtenAblauf(QList<int> indizes,
                                                                            std::optional<QString> aufbereiten,
                                                                            std::function<void(int, int)> fortschritt);
    // Page structure: the waiting asynchronous operation, if any.
    bool _seitenVorgang = false;
    // ZustandsFehler while an asynchronous page operation waits.
    void _vorgangPruefen() const;
    // Marks an asynchronous page operation as running until the returned
    // token is released; ZustandsFehler while another one runs.
    std::shared_ptr<void> _vorgangBeginnen();
    // `anpassen` changes the loaded entries before they are inserted.
    using EintraegeAnpassen = std::function<QList<SeitenEintragPtr>(QList<SeitenEintragPtr>)>;
    zukunft::Ablauf<void> _einfuegenAblauf(QByteArray daten, QString name, std::optional<int> position,
                                           bool eigenerVorgang, EintraegeAnpassen anpassen = {});
    zukunft::Ablauf<void> _leereSeiteAblauf(std::optional<int> nach);
    zukunft::Ablauf<void> _blaetterAblauf(QList<QList<SeitenTextPtr>> texte, QList<QList<AnmerkungPtr>> anmerkungen,
                                          QString name, double breite, double hoehe);
    zukunft::Ablauf<int> _ersetzenAblauf(int start, int anzahl, QByteArray daten, QString name, int erste, int zahl);
    static zukunft::Ablauf<std::shared_ptr<PdfBearbeitung>> _zusammenfuehrenAblauf(QList<DateiDaten> dateien,
                                                                                   QString name);
    zukunft::Ablauf<QByteArray> _extrahierenAblauf(QSet<int> seiten);
    zukunft::Ablauf<void> _aufteilenAblauf(QList<SeitenEintragPtr> neu, QList<int> indizes, NeuSchreibOptionen o);
    zukunft::Ablauf<BildZaehlung> _farbenAblauf(QList<int> indizes, NeuSchreibOptionen o,
                                                std::function<quint32(quint32)> anmerkungsFarbe);
    zukunft::Ablauf<OptimierungsErgebnis> _optimierenAblauf(BildOptimierung optionen);
    zukunft::Ablauf<int> _alsBildAblauf(QList<int> indizes, int dpi);
    zukunft::Ablauf<QList<SchriftEintrag>> _schriftenLesenAblauf();
    zukunft::Ablauf<SchriftErsetzung> _schriftenErsetzenAblauf(QMap<QString, QString> schriften);
    zukunft::Ablauf<int> _ueberlagernAblauf(QByteArray pdf, bool einpassen, QList<int> ziele, bool vorne,
                                            QString zuordnung);
    std::optional<QList<LesezeichenPtr>> _lesezeichenListe;
    std::optional<QFuture<ZeichenLadung>> _lesezeichenLadevorgang;
    QMap<const QuellDokument*, QFuture<QList<LesezeichenEintrag>>> _quellenLesezeichen;
    QMap<const QuellDokument*, QFuture<QList<LesezeichenEintrag>>> _quellenUeberschriften;
};

namespace pdf_bearbeitung {

// Whether the bytes hold the name "/Encrypt" (a file above 2 MiB: in the
// trailer before its last "startxref" or in the section that one points to;
// without a readable "startxref", in its last and its first MiB).
bool pdfVerschluesselt(const QByteArray& daten);

// The bytes of a save as they go from pass to pass, and the names of the
// passes skipped so far.
struct SpeicherStand {
    QByteArray daten;
    QStringList uebersprungen;
    // In a save that appends to the opened file: that file as read once,
    // which `daten` starts with. The passes that take the file as read
    // (RohDurchgang) read only the updates past it and look only at them.
    std::shared_ptr<const PdfRoh> basis;
};
// An own pass that gives the whole file after it.
using EigenerDurchgang = std::function<QByteArray(const QByteArray&)>;
// An own pass that gives only the update it appends (empty when it has
// nothing to change), so that a large file is neither copied nor rewritten.
using NachtragsDurchgang = std::function<PdfNachtrag(const QByteArray&)>;
// The same for a pass that takes the file as read (on the save's basis when
// it has one), so that the passes do not each read the whole file again.
using RohDurchgang = std::function<PdfNachtrag(const PdfRoh&)>;

// Runs one own incremental pass on a background worker with its own copy of
// the bytes. Its update is appended to the bytes when it is one the writer
// can read on (a whole file must leave the bytes before its update
// unchanged); anything else counts as a format error of the pass. With
// `tolerant`, a format error (or a service this build lacks) keeps the bytes
// from before the pass and adds `name` to `uebersprungen`; every other
// failure fails the future.
QFuture<void> eigenerDurchgang(std::shared_ptr<SpeicherStand> stand, const QString& name, bool tolerant,
                               EigenerDurchgang f);
QFuture<void> eigenerDurchgang(std::shared_ptr<SpeicherStand> stand, const QString& name, bool tolerant,
                               NachtragsDurchgang f);
QFuture<void> eigenerDurchgang(std::shared_ptr<SpeicherStand> stand, const QString& name, bool tolerant,
                               RohDurchgang f);

// FormatFehler unless `neu` is a non-empty file whose cross-reference chain
// the incremental writer reads, and, for an incremental update, starts with
// the bytes of `alt`. With `basis` (a version `alt` starts with, as read),
// only the chain past it is read again.
void ergebnisPruefen(const QByteArray& alt, const QByteArray& neu, bool inkrementell,
                     const std::shared_ptr<const PdfRoh>& basis = {});
// The check of a save that appended to `basis`: ZustandsFehler "Gespeicherte
// Datei ist nicht lesbar" unless the updates past it lead back to it through
// their cross-reference sections, every object they name stands whole where
// they say, and the trailer's catalog leads to a page tree of `seiten`
// pages. Reads the updates and what they reference, not the file before.
void nachtraegePruefen(const QByteArray& daten, const std::shared_ptr<const PdfRoh>& basis, int seiten);
// FormatFehler unless the update belongs on a file of `basisGroesse` bytes
// and ends in its own cross-reference section and end marker; checked
// without the file, so its cost is the update's.
void nachtragPruefen(qsizetype basisGroesse, const PdfNachtrag& nachtrag);

// A new PDF of `anzahl` empty pages of breite × hoehe points, with creator
// and producer "Velmor PDF".
QFuture<QByteArray> leeresPdf(double breite, double hoehe, int anzahl = 1);

}  // namespace pdf_bearbeitung
}  // namespace velmor

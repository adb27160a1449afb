#pragma once
// The edit model of one open document, as a small core: its pages as
// immutable page entries (SeitenEintrag) in one page list, undo and redo of
// whole page lists, the engine documents those pages come from, the
// document-level data read from the file, and one change counter per kind
// of document-level change.
//
// Two kinds of change, each through one step of the core: a change of page
// content builds a new page list and records exactly one undo step
// (seitenSetzen); document-level data stays outside undo and is changed
// through datenAendern, which raises the counter of its kind. What the
// program learns about the file itself (recognised text, data read late)
// goes into every page list without a step (ohneSchrittEintragen).
//
// The operations live beside the core, each family in its folder below
// data/dokument/ (pages, geometry, annotations, forms, structure and
// bookmarks, rewrites, redaction, saving): functions that take the model,
// build the new page list or the bytes, and change the model only through
// the steps above. Opening a file is dokument_laden.h.
//
// The model lives on the user-interface thread and announces every change
// through geaendert(). Engine work runs on the engine thread
// (plattform/engine_arbeiter.h); the model owns every engine document of
// quellen() and closes them in dispose().

#include "data/dokument/dokument_laden.h"
#include "data/dokument/seiten_eintrag.h"
#include "kern/fehler.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

// A change the permissions of the opened file forbid.
class RechteFehler : public ZustandsFehler {
public:
    using ZustandsFehler::ZustandsFehler;
};

// The kinds of document-level change, each with its own counter.
enum class AenderungsArt {
    ebenen,
    anhaenge,
    schutz,
    lesezeichen,
    lesehilfe,
    tabReihenfolge,
    seitenuebergang,
    skripte,
    // Raised by every stored recognition result; never counts as unsaved.
    ocr,
};
inline constexpr int aenderungsArten = int(AenderungsArt::ocr) + 1;

// The document-level data: read from the file at open, changed outside
// undo. Metadata have no counter: the unsaved test compares them by value.
struct DokumentDaten {
    // Document information (Title, Author, …).
    Metadaten metadaten;
    // The document information was removed by the clean-up: the file's
    // further entries (those the model does not read) go as well.
    bool infoBereinigt = false;
    // The layers in insertion order.
    QList<EbenenEintrag> ebenen;
    // The stored calculation order (field names) as read from the file.
    QStringList feldRechenfolge;
    // Document-level scripts by name, kept and written back, never run.
    QMap<QString, QString> skripte;
    // The document's embedded files, those of file-attachment annotations
    // (with their page index) included.
    QList<AnhangPtr> anhaenge;
    PdfRechte rechte;
    std::optional<KennwortSchutz> schutz;
    Lesehilfe lesehilfe;
    // "R", "C", "S" or none (leave the file's tab order alone).
    std::optional<QString> tabReihenfolge;
    std::optional<Seitenuebergang> seitenuebergang;
    // Makes the reading-aid save pass give every field without a
    // description its name as description. Not a counted change.
    bool feldBeschreibungenErgaenzen = false;
    // The bookmarks; none until they were first loaded or set.
    std::optional<QList<LesezeichenPtr>> lesezeichen;
};

// The opened file as the model took it over, for saves that append to it.
struct GeoeffneteDatei {
    // The file is unprotected and was read through cross-reference data
    // that held (see LadeErgebnis::anhaengbar).
    bool anhaengbar = false;
    // It has no cross-reference data (see LadeErgebnis::ohneQuerverweise).
    bool ohneQuerverweise = false;
    // Pages the model had to clean of annotations it holds itself.
    QSet<int> bereinigteSeiten;
    // Its page list and metadata as opened.
    Seitenliste seiten;
    Metadaten metadaten;
    // Its form was found unsound and is kept from the engine's form filling.
    bool formularGesperrt = false;
    // Sound recordings left without data because all of them together were
    // too large.
    qsizetype toeneUeberBudget = 0;
    // Pages the engine read empty, though other readers show their content
    // (see LadeErgebnis::leereSeiten).
    QList<int> leereSeiten;
    // Pages the engine shows only in part (see LadeErgebnis::gekuerzteSeiten).
    QList<int> gekuerzteSeiten;
};

// What the bookmark family keeps between its calls: the pending first load
// and the outline and headings read from each source. A cache, no change.
struct LesezeichenZwischenstand {
    struct Ladung {
        QList<LesezeichenPtr> liste;
        // Every source's outline could be read.
        bool vollstaendig = true;
    };
    std::optional<QFuture<Ladung>> ladevorgang;
    QMap<const QuellDokument*, QFuture<QList<LesezeichenEintrag>>> umrisse;
    QMap<const QuellDokument*, QFuture<QList<LesezeichenEintrag>>> ueberschriften;
};

// The current page list with the undo and redo stacks (last = top).
struct SeitenVerlauf {
    Seitenliste aktuell;
    QList<Seitenliste> rueckgaengig;
    QList<Seitenliste> wiederholen;
};

class PdfBearbeitung : public QObject {
    Q_OBJECT

public:
    // The model over a load result; not unsaved. Deleted on its own thread.
    static std::shared_ptr<PdfBearbeitung> erstellen(QString name, const LadeErgebnis& ergebnis,
                                                     std::optional<QString> pfad = std::nullopt);
    ~PdfBearbeitung() override;

    const QString& name() const { return _name; }
    const std::optional<QString>& pfad() const { return _pfad; }
    // Save as gives the document its new name and path.
    void dateiSetzen(const QString& name, const std::optional<QString>& pfad);

    // ---- The page list ----
    const QList<SeitenEintragPtr>& eintraege() const { return *_eintraege; }
    // The current page list object (for identity comparisons).
    const Seitenliste& seitenliste() const { return _eintraege; }
    int seitenzahl() const { return static_cast<int>(_eintraege->size()); }
    // The entry at the index; BereichsFehler outside the page list.
    const SeitenEintragPtr& eintrag(int seite) const;
    // Replaces the page list as one undoable step: the current list goes
    // onto the undo stack, the redo stack is cleared. RechteFehler when the
    // permissions of the opened file forbid the change.
    void seitenSetzen(const QList<SeitenEintragPtr>& eintraege);
    // Maps every entry of every page list (current, undo, redo; with
    // `gelesen` also the saved and the opened one, so that nothing counts as
    // changed) without an undo step: for what the program learns about the
    // pages rather than what the user changes. A list shared by several
    // places stays one list.
    void ohneSchrittEintragen(const std::function<SeitenEintragPtr(const SeitenEintragPtr&)>& abbilden,
                              bool gelesen);

    // ---- Undo and redo; nothing on an empty stack, nor while an
    // asynchronous page operation waits ----
    void rueckgaengig();
    void wiederholen();
    bool kannRueckgaengig() const { return !_seitenVorgang && !_rueckgaengig.isEmpty(); }
    bool kannWiederholen() const { return !_seitenVorgang && !_wiederholen.isEmpty(); }
    // Last element = top.
    const QList<Seitenliste>& rueckgaengigStapel() const { return _rueckgaengig; }
    const QList<Seitenliste>& wiederholenStapel() const { return _wiederholen; }
    // The page list with both stacks, as a whole.
    SeitenVerlauf verlauf() const { return {_eintraege, _rueckgaengig, _wiederholen}; }
    // Puts a page list with both stacks in place and announces it: for an
    // operation that folds its own steps into one, or takes back a step
    // that changed nothing without leaving it to redo.
    void verlaufSetzen(SeitenVerlauf verlauf);
    // ZustandsFehler while an asynchronous page operation waits: it puts
    // its result into the list it finds at its end.
    void vorgangPruefen() const;
    // Marks an asynchronous page operation as running until the returned
    // token is released; ZustandsFehler while another one runs.
    std::shared_ptr<void> vorgangBeginnen();

    // ---- Document-level data and the change counters ----
    const DokumentDaten& daten() const { return _daten; }
    // Changes the document-level data, raises the counter of `art` (none
    // for a change without one) and announces it. RechteFehler when the
    // permissions of the opened file forbid it.
    void datenAendern(std::optional<AenderungsArt> art, const std::function<void(DokumentDaten&)>& aendern);
    // The same without a counter and without announcing it: for what is no
    // change of the user's (the bookmarks read on first use, layer names a
    // save takes over) or follows another step that announces itself.
    void datenNachtragen(const std::function<void(DokumentDaten&)>& aendern);
    int stand(AenderungsArt art) const { return _stand[int(art)]; }
    int standGespeichert(AenderungsArt art) const { return _gespeichertStand[int(art)]; }
    // The document differs from its last saved state: another page list
    // object, other metadata, or a counter away from its saved copy.
    bool ungespeichert() const;
    // Records the current state as saved.
    void alsGespeichertMerken();
    // What a save writes, taken when it starts: the page list, the metadata
    // and every change counter.
    struct Speicherstand {
        Seitenliste liste;
        Metadaten metadaten;
        std::array<int, aenderungsArten> staende{};
    };
    Speicherstand speicherstand() const { return {_eintraege, _daten.metadaten, _stand}; }
    // Records that state as saved: what changed while the bytes were
    // written keeps the document unsaved.
    void alsGespeichertMerken(const Speicherstand& stand);
    const GeoeffneteDatei& geoeffnet() const { return _geoeffnet; }
    // Completes once the own reader's data of the loaded file are in the
    // model (at once unless it was opened with oeffnenZumZeigen). Whatever
    // writes the file waits for it (eingelesen).
    QFuture<void> rohdatenGelesen() const { return _rohdatenGelesen; }
    // Takes the own reader's data that arrived after the model was made:
    // layers, reading aid, scripts and calculation order, and the scales of
    // the loaded file's pages in every page list, so that nothing counts as
    // changed.
    void rohdatenUebernehmen(const RohdatenAuszug& auszug);
    // Starts the read of the annotations the open left for later (see
    // oeffnenZumZeigen), unless it runs or is over; completes once every
    // part of it is in the model (at once when nothing was left). What
    // reads or writes the annotations of every page awaits it before it
    // takes the page list.
    QFuture<void> anmerkungenLesen();
    // Completes once everything the open left for later is in the model:
    // the own reader's data (rohdatenGelesen) and the annotations, whose
    // read it starts (anmerkungenLesen). What writes the file or takes the
    // whole page list for a rewrite awaits it before it takes that list.
    QFuture<void> eingelesen();
    // The page (0-based) the user looks at: its annotations are read next
    // when they are still outstanding.
    void anmerkungenVorziehen(int seite);
    // Whether annotations of the file are still outstanding.
    bool anmerkungenAusstehend() const { return _nachlese != nullptr; }
    // The entries with annotations outstanding that were read since, with
    // those annotations, and the entries the own reader's late data
    // replaced, as replaced (a page list taken before either came in);
    // every other entry as it is.
    QList<SeitenEintragPtr> vervollstaendigt(QList<SeitenEintragPtr> eintraege) const;
    LesezeichenZwischenstand& lesezeichenZwischenstand() { return _zeichen; }

    // ---- Engine documents ----
    // Every engine document whose pages an entry may show: the loaded file
    // first, then one for each inserted file and rewrite.
    const QList<QuellDokumentPtr>& quellen() const { return _quellen; }
    void quelleHinzufuegen(QuellDokumentPtr dokument);
    // The page `seite` stands for: where it was written from when the
    // engine wrote it anew, else itself.
    QuellUrsprung ursprung(const QuellSeite& seite) const;
    // Records what a page the engine wrote anew stands for.
    void ursprungMerken(const QuellSeite& seite, QuellUrsprung ursprung);
    // The viewer's document over the loaded file's engine document, when
    // `gezeigt` are the bytes that file was loaded from: a viewer showing
    // them shares the engine document instead of opening its own. Null
    // otherwise.
    std::shared_ptr<AnsichtDokument> ansichtsDokument(const QByteArray& gezeigt) const;
    // Closes every engine document of quellen(), one after the other, and
    // empties the list. The model is not used afterwards.
    QFuture<void> dispose();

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
    void _ebenenAufnehmen(const QList<EbenenEintrag>& ebenen);
    // Takes one part of the annotations read after the open into every page
    // list, without a step and without counting as a change.
    void _nachgelesenAufnehmen(const NachgeleseneAnmerkungen& teil);
    // The attachments of the file once its late pages are read: those the
    // open gave were the first `frueher` of `alle`.
    void _nachgeleseneAnhaenge(const QList<AnhangPtr>& alle, qsizetype frueher);
    SeitenEintragPtr _vervollstaendigt(const SeitenEintragPtr& eintrag) const;
    // RechteFehler when the permissions of the opened file forbid the
    // change from the current page list to `neu`: pages, their content and
    // labels need the right to change, annotations and fields the right to
    // comment.
    void _erlaubtPruefen(const QList<SeitenEintragPtr>& neu) const;
    // The top of `von` becomes the current list, which goes onto `nach`.
    void _schrittNehmen(QList<Seitenliste>& von, QList<Seitenliste>& nach);

    QString _name;
    std::optional<QString> _pfad;
    DokumentDaten _daten;
    Metadaten _metaGespeichert;
    std::array<int, aenderungsArten> _stand{};
    std::array<int, aenderungsArten> _gespeichertStand{};
    QList<QuellDokumentPtr> _quellen;
    // The pages written anew by the engine (their document and number) and
    // what each stands for.
    QHash<std::pair<const QuellDokument*, int>, QuellUrsprung> _urspruenge;
    Seitenliste _eintraege;
    QList<Seitenliste> _rueckgaengig;
    QList<Seitenliste> _wiederholen;
    Seitenliste _gespeichert;
    GeoeffneteDatei _geoeffnet;
    QFuture<void> _rohdatenGelesen;
    // The read of the annotations left for later, until it has ended.
    std::shared_ptr<AnmerkungsNachlese> _nachlese;
    std::shared_ptr<QPromise<void>> _nachleseEnde;
    QFuture<void> _anmerkungenGelesen;
    // What that read found, by page of the loaded file (0-based): for the
    // entries of page lists taken before.
    struct Nachgelesen {
        QList<AnmerkungPtr> anmerkungen;
        QList<FremdeAnmerkungPtr> fremde;
        QList<FormFeldZeiger> felder;
    };
    QHash<int, Nachgelesen> _nachgelesen;
    // The entries the own reader's late data replaced, each with its
    // replacement: for the entries of page lists taken before.
    QHash<const SeitenEintrag*, std::pair<SeitenEintragPtr, SeitenEintragPtr>> _rohErgaenzt;
    LesezeichenZwischenstand _zeichen;
    bool _seitenVorgang = false;
};

namespace pdf_bearbeitung {

// m.eingelesen(), failing with "Dokument ist geschlossen" when the model is
// gone by the time the reads end: for an operation to await before it takes
// the page list.
QFuture<void> eingelesenAbwarten(PdfBearbeitung& m);

// Same size and, for every entry of a, an equal value under its key in b.
bool gleicheMetadaten(const Metadaten& a, const Metadaten& b);
// Whether the bytes hold the name "/Encrypt" (a file above 2 MiB: in the
// trailer before its last "startxref" or in the section that one points to;
// without a readable "startxref", in its last and its first MiB).
bool pdfVerschluesselt(const QByteArray& daten);
// A new PDF of `anzahl` empty pages of breite × hoehe points, with creator
// and producer "Velmor PDF".
QFuture<QByteArray> leeresPdf(double breite, double hoehe, int anzahl = 1);

}  // namespace pdf_bearbeitung
}  // namespace velmor

#pragma once
// Opening a file: the load step that reads a PDF into page entries and
// document-level data, and the opening of an edit model over it.

#include "data/dokument/dokument_werkzeuge.h"
#include "data/dokument/quell_dokument.h"
#include "data/dokument/rohdaten_lesen.h"
#include "data/dokument/seiten_eintrag.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/formular/formular_skripte.h"
#include "data/konformitaet/barrierefreiheit.h"
#include "data/pdf/verschluesselung.h"
#include "data/struktur/ebenen.h"
#include "data/struktur/lesezeichen.h"

#include <QByteArray>
#include <QFuture>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class PdfBearbeitung;
class AnmerkungsNachlese;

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
    // The protection of an encrypted file as it stands in the file: which
    // password opened it, the permissions of its /P, its security values.
    std::optional<KennwortSchutz> schutz;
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
    // The file has no cross-reference data at all; the engine and the own
    // reader read it by scanning, and an update names all its objects.
    bool ohneQuerverweise = false;
    // Pages whose annotations the model took over and removed from the
    // engine document (EingeleseneAnmerkungen::bereinigt).
    QSet<int> bereinigteSeiten;
    // The raw read still under way: the model takes its layers, reading
    // aid, scripts and scales when it ends (the fields above are empty).
    std::optional<QFuture<RohdatenAuszug>> rohdatenSpaeter;
    // Recordings of sound comments left unread because the file's
    // recordings together were too large.
    qsizetype toeneUeberBudget = 0;
    // Pages (0-based) the engine reads empty while their content, read to
    // its end as other readers do, draws: the engine cut a damaged stream
    // short. Shown empty, and saved so unless the user is told.
    QList<int> leereSeiten;
    // The annotations of the pages the load left for later (their entries
    // say so, SeitenEintrag::anmerkungenAusstehend); null when every page
    // was read.
    std::shared_ptr<AnmerkungsNachlese> nachlese;
    // Pages (0-based) the engine shows only in part: a content stream's
    // /Length reaches past the "endstream" where the engine ends it, and
    // what follows is neither shown nor saved.
    QList<int> gekuerzteSeiten;
};

// One part of the annotations read after the load: what the annotation
// reader found on `seiten` (0-based), the own annotations with their
// recordings, the fields with their inherited length limits.
struct NachgeleseneAnmerkungen {
    QList<int> seiten;
    EingeleseneAnmerkungen gelesen;
    qsizetype toeneUeberBudget = 0;
};

// The read of the annotations a load left for later: a file with many
// annotations shows its first page as soon as that page's annotations are
// read, and the rest follow a few pages at a time, each part a job of low
// priority on the engine thread, so that the pages the viewer renders
// meanwhile go first.
class AnmerkungsNachlese {
public:
    using Teil = std::function<void(NachgeleseneAnmerkungen)>;
    // The complete list of attachments once a late page turned out to hold
    // a file-attachment annotation (none otherwise): the first
    // `frueherGelesen` of them are the ones the load gave already.
    using Ende = std::function<void(std::optional<QList<AnhangPtr>> anhaenge, qsizetype frueherGelesen)>;
    virtual ~AnmerkungsNachlese() = default;
    // The pages still to read, ascending, when the load ended.
    virtual const QList<int>& seiten() const = 0;
    // Starts the read, once: every part goes to `teil` on the window's
    // thread as it comes, then `ende` is called, also when the document
    // was closed meanwhile (the parts not read are then left out).
    virtual void starten(Teil teil, Ende ende) = 0;
    // The page (0-based) the user looks at now: read next unless it is read
    // already.
    virtual void vorziehen(int seite) = 0;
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

namespace dokument_laden {

// Loads the bytes into a new model. Fails with the engine's error when the
// file cannot be opened (not a PDF, damaged, password missing or wrong) or
// read; nothing is left open then.
QFuture<std::shared_ptr<PdfBearbeitung>> oeffnen(QByteArray daten, QString name, PasswortAbfrage passwort = {},
                                                 std::optional<QString> pfad = std::nullopt);

// The same for a document about to be shown: completes as soon as the
// pages, annotations, fields, labels, attachments and metadata are read;
// the own reader's layers, reading aid, scripts and scales follow (the
// whole-file read takes longest) and are announced through geaendert(),
// without an undo step and without counting as a change.
// rohdatenGelesen() completes when they are in. In a file with many
// annotations beyond its first page only the first page's annotations are
// read before; the rest follow once PdfBearbeitung::anmerkungenLesen()
// asks for them.
QFuture<std::shared_ptr<PdfBearbeitung>> oeffnenZumZeigen(QByteArray daten, QString name,
                                                          PasswortAbfrage passwort = {},
                                                          std::optional<QString> pfad = std::nullopt);

// The load step: opens an engine document under a unique name (asking
// `passwort` after every refused attempt), measures its pages, reads
// annotations, fields, labels, attachments, metadata, permissions and,
// with the own object reader, layers, reading aid, scales, scripts and
// sound recordings. A protected file is read through a copy without its
// security, so that nothing of it is lost. On failure the engine document
// is closed before the error is passed on. With `rohSpaeter` the result
// does not wait for the raw read (see LadeErgebnis::rohdatenSpaeter).
QFuture<LadeErgebnis> laden(QByteArray daten, QString name, PasswortAbfrage passwort = {}, bool rohSpaeter = false);

// The own annotations with the recordings of their sound annotations
// attached, read from `daten` (on a background worker from 4 MiB on). The
// map itself when no page has a sound annotation; unchanged when the
// recordings cannot be read.
QFuture<EingeleseneToene> toeneEinlesen(QMap<int, QList<AnmerkungPtr>> anmerkungen, QByteArray daten);

// The next value of the process-wide counter that makes engine document
// names unique ("7:Bericht.pdf", "neu:8", …).
qint64 namensZaehler();

// The bytes an engine document was loaded from (for a protected file the
// copy without its security); none for documents no file stands behind.
std::optional<QByteArray> rohdaten(const QuellDokument& dokument);

}  // namespace dokument_laden
}  // namespace velmor

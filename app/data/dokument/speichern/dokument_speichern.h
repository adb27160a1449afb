#pragma once
// The save pipeline: a list of page entries and the model's document-level
// data become the bytes of a PDF file, and what a save needs to know about
// the opened file beforehand.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/schreib_auftrag.h"
#include "data/dokument/seiten_eintrag.h"
#include "data/struktur/tag_struktur.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmor {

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
    // What the bytes hold of the model: its state when the save started
    // (PdfBearbeitung::alsGespeichertMerken).
    PdfBearbeitung::Speicherstand stand;
    // Characters of new text that no font has, left out of text that was
    // written (named for the user): no save can write them, so the file
    // holds all of the document that a save can.
    QStringList ohneZeichen;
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

// Where each written entry's page comes from (one QuellUrsprung per entry):
// the index of its source among `quellen`, its page number there and its
// size change; none for a page this write redacts or one whose source has
// no bytes to read. A page redacted before stands for its source page only
// as the target of links (nurZiel).
struct Herkunft {
    QList<std::optional<SeitenHerkunft>> seiten;
    QMap<int, QByteArray> quellen;
};

namespace dokument_speichern {

// The bytes of the entries: a new engine document of their pages, the
// engine passes, encoding, and the own incremental passes. Fails when any
// engine pass, the encoding, the form-field passes, or a pass with an error
// other than a format error fails; the engine document is closed on every
// path. The result never is a file the engine cannot open.
QFuture<SpeicherErgebnis> schreiben(PdfBearbeitung& m, const QList<SeitenEintragPtr>& eintraege,
                                    const SchreibAuftrag& auftrag);
// The current pages; without annotations no own annotations, fields,
// attachments, no passes 6 to 15 and no encryption; with mitSchutz a
// protected document is encrypted last.
QFuture<SpeicherErgebnis> speichern(PdfBearbeitung& m, bool mitAnmerkungen = true, bool mitSchutz = true);
// The copy the editor shows: the current pages without the own annotations
// (the overlays draw those), with the fields as a form, unprotected.
QFuture<QByteArray> ansichtSchreiben(PdfBearbeitung& m);
// Annotations and fields flattened into the page content; with mitSchutz
// a protected document is encrypted last, without it the bytes stay
// unprotected for a further pass (sheets, printing).
QFuture<SpeicherErgebnis> speichernAbgeflacht(PdfBearbeitung& m, bool mitSchutz = true);
// A PDF/A-2b copy, never encrypted.
QFuture<PdfAErgebnis> speichernAlsPdfA(PdfBearbeitung& m);
// The bytes of a copy made from the document (its pages on sheets, a part,
// chosen pages, a summary of its pages) protected as a save of the
// document is: encrypted last with its protection when it has one, so the
// copy opens with the same passwords and keeps the permissions; unchanged
// otherwise. Fails when the protected copy does not open with all its pages.
QFuture<QByteArray> kopieSchuetzen(const PdfBearbeitung& m, const QByteArray& pdf);
// The carry-over of links and structure from the sources of the written
// entries.
// Pages at the positions of `geschwaerzt` take nothing over.
// `strukturFehlt` as for link_ziele::ausQuellenUebernehmenAsync.
QFuture<QByteArray> ausQuellenUebernehmen(const PdfBearbeitung& m, const QByteArray& pdf,
                                          const QList<SeitenEintragPtr>& eintraege,
                                          const QMap<int, QList<PdfRechteck>>& geschwaerzt = {},
                                          const QMap<int, GroessenAnpassung>& groesse = {},
                                          std::shared_ptr<bool> strukturFehlt = nullptr);
// Where each page of `seiten` comes from (see Herkunft).
Herkunft herkunft(const QList<QuellUrsprung>& seiten, const QMap<int, QList<PdfRechteck>>& geschwaerzt);

// Whether the next save leaves the file's signatures valid: it appends an
// update to the opened file, or writes a protected file that was not
// changed as it was opened; otherwise it writes the pages anew.
bool speichernHaengtAn(const PdfBearbeitung& m);
// The signature fields of the opened file that hold a signature (a general
// name when the fields were not read); empty for an unsigned file.
QStringList signaturNamen(const PdfBearbeitung& m);
// The pages of the list whose file lacks them: a save that writes the pages
// anew cannot take them over.
QFuture<UnlesbareSeiten> unlesbareSeiten(const PdfBearbeitung& m);
// Sets the protection a save encrypts the document with (none: saved
// unprotected); a counted change.
void schutzSetzen(PdfBearbeitung& m, std::optional<KennwortSchutz> schutz);

}  // namespace dokument_speichern
}  // namespace velmor

#pragma once
// The operations on the tab's edit model that the editor's page organiser
// and its save button call: turning, moving, deleting and splitting pages
// and writing the whole document. They sit in one replaceable table so that the editor does not
// depend on how the model carries them out, and tests can put their own in.
//
// An entry that is empty is an operation the system does not offer yet:
// the editor then tells the user so in its message bar and changes
// nothing.

#include "data/anmerkungen/unterschrift.h"
#include "data/engine/anmerkungen_schreiben_erkennung.h"
#include "data/drucken/drucken.h"
#include "data/dokument/stapel/sammel_unterschrift.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "data/formular/formular.h"
#include "data/struktur/inhalt.h"
#include "plattform/mail_senden.h"
#include "widgets/ton_dialog.h"
#include "data/drucken/netz_drucken.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <QFuture>
#include <QSet>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

namespace velmor {

class AnsichtDokument;
class PdfBearbeitung;
struct SpeicherErgebnis;

struct PdfEditorDienste {
    // Turns the chosen pages (0-based) a quarter turn, or half a turn when
    // `halb`, as one undo step.
    std::function<void(PdfBearbeitung&, const QSet<int>& seiten, bool imUhrzeigersinn, bool halb)> drehen;
    // Takes the page at `von` out of the list and inserts it at `nach`
    // clamped to the shortened list, as one undo step.
    std::function<void(PdfBearbeitung&, int von, int nach)> verschieben;
    // The document's bytes with its own annotations, form fields and
    // attachments, encrypted again when it carries protection, with the
    // kinds of content a tolerant pass had to leave out.
    std::function<QFuture<SpeicherErgebnis>(std::shared_ptr<PdfBearbeitung>)> speichern;
    // The bytes the reading view shows: the current pages without the own
    // annotations, fields and attachments (the overlays draw those), never
    // encrypted.
    std::function<QFuture<QByteArray>(std::shared_ptr<PdfBearbeitung>)> ansichtSchreiben;
    // The chosen pages written as a new document; the model is unchanged.
    std::function<QFuture<QByteArray>(std::shared_ptr<PdfBearbeitung>, const QSet<int>& seiten)> extrahieren;
    // Removes the chosen pages, as one undo step; at least one page stays
    // (the editor checks that first).
    std::function<void(PdfBearbeitung&, const QSet<int>& seiten)> loeschen;
    // Cuts each chosen page into a grid of `spalten` × `zeilen` pages, as
    // one undo step; a failed rewrite leaves the list as it was.
    std::function<QFuture<void>(std::shared_ptr<PdfBearbeitung>, const QSet<int>& seiten, int spalten, int zeilen,
                                bool inhaltEntfernen)>
        aufteilen;
    // Brings every page to one size; the number of pages changed.
    std::function<QFuture<int>(std::shared_ptr<PdfBearbeitung>, double breite, double hoehe, bool lageBeibehalten)>
        normalisieren;
    // The table of contents of the side panel; empty: the model's own.
    std::function<QFuture<Inhalt>(PdfBearbeitung&)> inhalt;
    // Opens an outside address in the user's browser.
    std::function<void(const QUrl&)> adresseOeffnen;
    // Crops the chosen pages by margins of the shown page (points), or with
    // `automatisch` to the box around what each page draws (pages with
    // nothing drawn stay); one undo step when a page changes. The number
    // of pages cropped.
    std::function<QFuture<int>(std::shared_ptr<PdfBearbeitung>, const QSet<int>& seiten, bool automatisch,
                                const SeitenRand& rand)>
        zuschneiden;
    // Gives the chosen pages a new shown size in points, the content scaled
    // to fit or kept and placed by the alignment; one undo step.
    std::function<QFuture<void>(std::shared_ptr<PdfBearbeitung>, const QSet<int>& seiten, double breite,
                                double hoehe, bool skalieren, double ausrichtungX, double ausrichtungY)>
        groesseAendern;

    // The form-like areas of one page (0-based) as new fields: text fields
    // with an empty value and check boxes "Off", named from a nearby label
    // or generically; none, said so, for a page that holds too much to be
    // evaluated.
    std::function<QFuture<ErkannteFelder>(std::shared_ptr<PdfBearbeitung>, int seite)> formularErkennen;
    // Hands files to the mail program (see mail_senden).
    std::function<QFuture<MailErgebnis>(const QList<MailAnhang>&, const QString& betreff)> mailSenden;
    // Lets the user pick, draw or make a handwritten signature; none when
    // cancelled. The dialog opens over `kontext`.
    std::function<QFuture<std::optional<Unterschrift>>(QWidget* kontext)> unterschriftWaehlen;
    // Prints a job of the print dialog from the printable copy `dokument`
    // on the host's printer, telling each sheet to `fortschritt`; the
    // number of sheet sides sent (0: the host started no job). A refusal
    // of the printer fails with DruckFehler.
    std::function<QFuture<int>(std::shared_ptr<AnsichtDokument> dokument, const DruckAuftrag& auftrag,
                               DruckFortschritt fortschritt, const QString& titel)>
        drucken;
    // The print dialog over `kontext` for the printable copy, opened on the
    // 0-based page `seite`; none when cancelled.
    std::function<QFuture<std::optional<DruckAuftrag>>(QWidget* kontext, int seite,
                                                       std::shared_ptr<AnsichtDokument> dokument)>
        druckDialog;
    // Records a sound comment; none when cancelled. The dialog opens over
    // `kontext`.
    std::function<QFuture<std::optional<TonAufnahme>>(QWidget* kontext)> tonAufnehmen;
    // Picks the target PDFs, asks the options, puts the template's
    // annotations on them and reports by itself.
    std::function<QFuture<void>(QWidget* kontext, const SammelVorlage& vorlage)> sammelUnterschriftStarten;
    // Shows the written document full screen from the 1-based page `seite`
    // over the window of `kontext`; completes when it is left. It works on
    // its own copy of the bytes.
    std::function<QFuture<void>(QWidget* kontext, const QByteArray& pdf, int seite)> praesentation;
    // The network print dialog over `kontext`, opened on the 0-based page
    // `seite` of `anzahl`; none when cancelled.
    std::function<QFuture<std::optional<NetzDruckAuftrag>>(QWidget* kontext, int seite, int anzahl)>
        netzDruckDialog;

    // The system's own operations.
    static PdfEditorDienste standard();
};

// The table the editors use; tests change entries and put them back.
PdfEditorDienste& pdfEditorDienste();

}  // namespace velmor

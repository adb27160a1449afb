#pragma once
// The workspace: the one process-wide model of the open document tabs, the
// one way a loaded document becomes a tab (arbeitsbereich::ladenUndZeigen),
// and the open flows that turn a user's wish (open a PDF, a new blank
// document, a PDF from text, images, a web page or scans, a merge) into a
// new tab.
//
// Everything here runs on the user-interface thread. Listeners connect to
// Arbeitsbereich::geaendert and rebuild from the model.
//
// Part files: arbeitsbereich_oeffnen.cpp (the open flows).

#include "kern/datei_daten.h"
#include "kern/fehler.h"
#include "data/umwandlung/scan_pdf.h"
#include "data/umwandlung/text_umwandeln.h"
#include "screens/editor_aktionen.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace velmor {

class PdfBearbeitung;
class TextErkenner;

// One tab. Found by identity: two tabs never share an object.
struct OffenesDokument {
    // Unique for the process; keys "tab_" + id and "editor_" + id.
    qint64 id = 0;
    // Held while the tab is open; the tab's editor disposes it.
    std::shared_ptr<PdfBearbeitung> bearbeitung;
    // The PDF the editor's reading view shows; none: the editor starts in
    // its page organiser.
    std::optional<QByteArray> ansicht;

    // Closing its tab would lose work: it has unsaved changes, or it was
    // made here (from text, images, a merge, a blank page …) and never
    // saved. The tab closing questions ask for these.
    bool zuVerlieren() const;
};
using OffenesDokumentPtr = std::shared_ptr<OffenesDokument>;

// What every load or create job completes with.
struct GeladenesDokument {
    std::optional<QByteArray> ansicht;
    std::shared_ptr<PdfBearbeitung> bearbeitung;
};

// Shows the text as the current status of the progress dialog and gives
// it back.
using StatusMelden = std::function<QString(const QString&)>;
// A load or create job: gets the status callback, completes with the
// loaded document or fails.
using Ladeauftrag = std::function<QFuture<GeladenesDokument>(StatusMelden)>;

class Arbeitsbereich : public QObject {
    Q_OBJECT
public:
    // At most this many closed paths are kept.
    static constexpr int geschlossenGrenze = 20;

    // The process-wide workspace, created on first use.
    static Arbeitsbereich& instanz();
    // A workspace of its own (tests); the process-wide one is instanz().
    explicit Arbeitsbereich(QObject* parent = nullptr);

    // Adds the document as a new, active tab of instanz() and brings the
    // workspace page up on the root navigator of `kontext` when it is not
    // shown. Completes when that page closes again, at once when it was
    // shown already.
    static QFuture<void> zeigen(QWidget* kontext, const GeladenesDokument& dokument);

    // The workspace page: builds a new page inside the given navigator
    // (the workspace page file sets it); without one, zeigen shows no page.
    // Built inside its parent, the page takes the style sheet once, where a
    // page built apart would have every widget restyled when it is added.
    using SeitenBauer = std::function<QWidget*(QWidget* eltern)>;
    static void setzeSeitenBauer(SeitenBauer bauer);

    // ---- the model -------------------------------------------------------
    const QList<OffenesDokumentPtr>& dokumente() const { return _dokumente; }
    // The active tab's index as stored; readers use aktiverIndex().
    qint64 aktiverTab() const { return _aktiverTab; }
    // The active tab's index clamped to 0..count-1 (0 without tabs).
    int aktiverIndex() const;
    // The active tab; none without tabs.
    OffenesDokumentPtr aktivesDokument() const;
    bool startGezeigt() const { return _startGezeigt; }
    bool seiteGezeigt() const { return _seiteGezeigt; }
    // Paths of closed tabs, oldest first; in memory only.
    const QStringList& geschlossen() const { return _geschlossen; }
    const QHash<qint64, EditorAktionen>& aktionen() const { return _aktionen; }

    // Appends the tab, makes it active, hides the start choice.
    void hinzufuegen(OffenesDokumentPtr dokument);
    // Makes the tab at the index (clamped) active. Only with tabs open.
    void waehlen(qint64 index);
    // Shows or hides the start choice in place of the active tab.
    void startZeigen(bool zeigen);
    // Removes the tab (found by identity; nothing when absent) and records
    // its path in `geschlossen`. The tab's model is not disposed here.
    void entfernen(const OffenesDokumentPtr& dokument);
    // An editor's document changed its name, path, unsaved state or view:
    // stores the tab paths and notifies.
    void aenderungMelden();
    // An editor enters its callbacks when it starts (none removes them).
    void aktionenSetzen(qint64 id, std::optional<EditorAktionen> aktionen);
    // Takes the most recently closed path off the list (reopening).
    std::optional<QString> geschlossenNehmen();

    // The workspace page started; and ended: the tabs go without notice,
    // the active tab is 0, the start choice hidden. `geschlossen`, the
    // editors' callbacks and the tab counter stay.
    void seiteBegonnen();
    void seiteBeendet();

    // The path of every tab that has one, in tab order.
    QStringList sitzungsPfade() const;
    // The active tab's editor callbacks; none while the start choice is
    // shown, without tabs, or before that editor entered itself.
    std::optional<EditorAktionen> aktiveAktionen() const;
    // Some tab's document has unsaved changes.
    bool ungespeichert() const;
    // Commits what the inputs of every tab's editor still hold (see
    // EditorAktionen::eingabenUebernehmen), so that the unsaved state counts
    // what was typed; the future completes when all of it is stored, and is
    // finished at once when nothing was open.
    QFuture<void> eingabenUebernehmen();
    // Stores the tab paths in the settings (written only when they differ).
    void _sitzung() const;

    // The next value of the process-wide tab counter.
    static qint64 naechsteId();

signals:
    void geaendert();

private:
    // Commits the inputs of the editor in front before it goes behind.
    void _aktiveEingabenUebernehmen();

    QList<OffenesDokumentPtr> _dokumente;
    qint64 _aktiverTab = 0;
    QHash<qint64, EditorAktionen> _aktionen;
    bool _startGezeigt = false;
    bool _seiteGezeigt = false;
    QStringList _geschlossen;
};

namespace arbeitsbereich {

// Runs the job under a modal progress dialog that nothing but the end of
// the job closes ("Öffne …" until the job reports its status). A failure
// shows "PDF konnte nicht geöffnet werden: {0}"; a result whose `kontext`
// has gone is disposed; a success becomes a tab through
// Arbeitsbereich::zeigen. Completes when all that is done.
QFuture<void> ladenUndZeigen(QWidget* kontext, Ladeauftrag auftrag);

// The readable text of a failure, translated.
QString fehlerText(const std::exception_ptr& fehler);

// ---- the open flows (arbeitsbereich_oeffnen.cpp) --------------------------
// Each completes when the flow ends and stops silently once `kontext` is
// gone.

// The PDF-or-UDF dialog, then dateiOeffnen.
QFuture<void> pdfOeffnen(QWidget* kontext);
// A UDF file goes to udfOeffnen. A file already open in a tab (same
// canonical path) selects that tab; otherwise its path heads the recent
// files and it loads, asking for a password as often as needed.
QFuture<void> dateiOeffnen(QWidget* kontext, const DateiDaten& datei);
// Converts the UDF file and opens the PDF under its base name + ".pdf",
// without a path.
QFuture<void> udfOeffnen(QWidget* kontext, const DateiDaten& datei);
// A new document of one empty A4 page, "Neu.pdf".
QFuture<void> leeresOeffnen(QWidget* kontext);
// Several images, one page each, "Bilder.pdf".
QFuture<void> bilderOeffnen(QWidget* kontext);
// "PDF aus Text": a text or Markdown file, the clipboard, an RTF file or a
// web page.
QFuture<void> textAlsPdfOeffnen(QWidget* kontext);
// Several PDFs, then dateienZusammenfuehren.
QFuture<void> pdfsZusammenfuehren(QWidget* kontext);
// The merge screen on the files, then the merged document
// "Zusammengeführt.pdf".
QFuture<void> dateienZusammenfuehren(QWidget* kontext, const QList<DateiDaten>& dateien);
// The scan screen, then the scanned pages with recognised text.
QFuture<void> scannen(QWidget* kontext);

// The dialog "PDF aus Text": "datei", "zwischenablage", "rtf" or "web";
// none when dismissed.
QFuture<std::optional<QString>> _textQuelleWaehlen(QWidget* kontext);
// The dialog "PDF aus Webseite": the typed text, none when cancelled.
QFuture<std::optional<QString>> _adresseErfragen(QWidget* kontext);

// A failure with a message for the user, already translated.
class _Hinweis : public Fehler {
public:
    using Fehler::Fehler;
    QString text() const override { return meldung(); }
};

// The services of other parts of the system that the flows use, in one
// replaceable table: tests put fakes in. A service whose part is not built
// yet is empty, and a flow that needs it says so before it asks for files.
struct Dienste {
    // The password dialog (name, attempt from 1); none when cancelled.
    std::function<QFuture<std::optional<QString>>(QWidget*, const QString&, int)> passwortErfragen;
    // The merge screen on the files; the final list, none when left.
    std::function<QFuture<std::optional<QList<DateiDaten>>>(QWidget*, const QList<DateiDaten>&)> zusammenfuehrenSeite;
    // The merged model of the files under the name.
    std::function<QFuture<std::shared_ptr<PdfBearbeitung>>(const QList<DateiDaten>&, const QString&)> zusammenfuehren;
    // The scan screen; the scanned pages, none when left.
    std::function<QFuture<std::optional<QList<ScanBild>>>(QWidget*)> scanSeite;
    // Creates the text recogniser of a scan job; released with
    // texterkennungSchliessen on every path.
    std::function<std::shared_ptr<TextErkenner>()> texterkennungErstellen;
    std::function<QFuture<void>(std::shared_ptr<TextErkenner>)> texterkennungSchliessen;
    // Opens the scanned pages with recognised text (progress: page just
    // started, page count).
    std::function<QFuture<std::shared_ptr<PdfBearbeitung>>(const QList<ScanBild>&, std::shared_ptr<TextErkenner>,
                                                           std::function<void(int, int)>, const QString&)>
        scanOeffnen;
    // The model's bytes without the system's own annotations.
    std::function<QFuture<QByteArray>(std::shared_ptr<PdfBearbeitung>)> speichernOhneAnmerkungen;
    std::function<QFuture<QByteArray>(const QByteArray&, const QString&)> udfZuPdf;
    std::function<QFuture<QByteArray>(const QString&, bool, const std::optional<QString>&)> textZuPdf;
    std::function<QFuture<QByteArray>(const QList<ScanBild>&)> bilderZuPdf;
    std::function<QString(const QString&)> rtfZuText;
    std::function<QFuture<QString>(const QUrl&)> webseiteLaden;
    std::function<text_umwandeln::MarkdownSeite(const QString&)> htmlZuMarkdown;

    // The table with the system's own services.
    static Dienste standard();
};

// The table the flows use; tests change entries and put them back.
Dienste& dienste();

}  // namespace arbeitsbereich
}  // namespace velmor

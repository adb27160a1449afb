#pragma once
// What a command family of the editor may reach: the tab's edit model, the
// tool state, the viewer, the three rules every command follows, the dialog
// parent, and the few commands of other families it calls. The editor (the
// frame) is the only implementation; a family holds the context and never
// another family, so what a family touches outside its own state is listed
// here and nowhere else.
//
// The three rules:
// - _aendern, the change step: the one way a command changes the page list
//   synchronously;
// - _ausfuehren, the busy step: the one way a command runs an asynchronous
//   job, with a uniform error report; while any job runs the editor counts
//   as busy and save, print and the long commands are refused;
// - _meldung, the message bar: the one way a command reports a result.

#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/quell_dokument.h"
#include "data/formular/formular.h"
#include "data/struktur/inhalt.h"
#include "data/struktur/lesezeichen.h"
#include "kern/datei_daten.h"
#include "kern/pdf_geometrie.h"
#include "plattform/ansicht_typen.h"
#include "plattform/zukunft_ablauf.h"
#include "widgets/raster_maler.h"
#include "widgets/seiten_layout.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QMatrix4x4>
#include <QPoint>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class QLineEdit;
class QWidget;

namespace velmor {

class AnsichtSteuerung;
class PdfAnsicht;
class PdfBearbeitung;
class SeitenEintrag;
class SeitenEbenenKontext;
class TextAufSeite;
class TextSucher;
class ViewerZweiFingerZoom;
enum class BereichsAktion;
struct KontextMenueAnfrage;
struct MusterSeite;

// Reading view or page organiser.
enum class EditorModus { lesen, seiten };

// The display switches of the reading view: the view family sets them, the
// reading view, the page layers and the main menu read them.
struct AnzeigeZustand {
    // Quarter turns of the view (0 … 3); the file is not changed.
    int drehung = 0;
    bool duenneLinien = false;
    bool transparenzgitter = false;
    bool geteilt = false;
    bool lesemodus = false;
    bool kommentareAus = false;
    bool rasterAn = false;
    bool lupeAn = false;
    SeitenLayout seitenLayout = SeitenLayout::einzeln;
    // The guides of a page; a page without guides has no entry.
    QMap<int, QList<Hilfslinie>> hilfslinien;
};

class EditorKontext {
public:
    virtual ~EditorKontext() = default;

    // ---- the model, the tool state, the viewer -------------------------------------

    virtual PdfBearbeitung& _b() const = 0;
    virtual const std::shared_ptr<PdfBearbeitung>& bearbeitung() const = 0;
    virtual AnmerkungsSteuerung& steuerung() const = 0;
    // The main viewer's controller, and the viewer widget itself.
    virtual AnsichtSteuerung& viewer() const = 0;
    virtual PdfAnsicht* ansicht() const = 0;
    // The widget dialogs and menus of a command open over.
    virtual QWidget* dialogEltern() const = 0;

    // ---- the three rules ---------------------------------------------------------------

    // One change of the edit model; the future completes when the shown PDF
    // is up to date again. Its errors are the caller's.
    virtual QFuture<void> _aendern(const std::function<void()>& aenderung) = 0;
    // Runs an asynchronous job while the editor counts as busy; true when it
    // succeeded, false when it failed (then "Fehler: {0}" shows) or was
    // cancelled.
    virtual QFuture<bool> _ausfuehren(std::function<QFuture<void>()> auftrag) = 0;
    // Shows the text in the message bar (nothing once the editor is gone).
    virtual void _meldung(const QString& text) = 0;
    // False, with `sonst` in the message bar, when an operation is not
    // offered; _angeboten says that the command `titel` is not available yet.
    virtual bool _verfuegbar(bool vorhanden, const QString& sonst) = 0;
    virtual bool _angeboten(bool vorhanden, const QString& titel) = 0;
    // The file's permissions as a command asks them, before its dialog takes
    // any input so that nothing typed is lost to a refusal: true when the
    // file may be changed (_aendernErlaubt), or comments added and forms
    // filled in (_kommentierenErlaubt); otherwise false, with the reason in
    // the message bar.
    virtual bool _aendernErlaubt() = 0;
    virtual bool _kommentierenErlaubt() = 0;
    // The text of a failure for the message bar.
    virtual QString fehlerText(std::exception_ptr fehler) const = 0;
    // The input dialogs for one number or one line of text; none when
    // cancelled.
    virtual QFuture<std::optional<double>> _zahlErfragen(const QString& erklaerung, const QString& titel,
                                                         const QString& praefix = {}, const QString& suffix = {},
                                                         const QString& vorgabe = {}) = 0;
    virtual QFuture<std::optional<QString>> _textErfragen(const QString& titel, const QString& vorgabe = {}) = 0;

    // ---- the frame's state ------------------------------------------------------------

    virtual EditorModus modus() const = 0;
    virtual void _modusSetzen(EditorModus modus) = 0;
    virtual bool beschaeftigt() const = 0;
    // Set first thing when the editor ends: nothing may call back into it.
    virtual bool endet() const = 0;
    // The marked pages of the organiser.
    virtual QList<int>& seitenAuswahl() = 0;
    // The page the viewer shows, none before it has shown one.
    virtual std::optional<int>& aktuelleSeite() = 0;
    virtual AnzeigeZustand& anzeige() = 0;
    // The current page, 0-based, within the document.
    virtual int _seitenIndex() const = 0;
    // The marked pages when there are any, else the current page.
    virtual QList<int> _zielSeiten() const = 0;
    // The selected annotations: the primary one first.
    virtual QList<AnmerkungPtr> _gewaehlte() const = 0;
    // The document name without a final ".pdf".
    virtual QString _basisName() const = 0;
    // A state change: runs the change (if any) and rebuilds the editor.
    virtual void _zustand(const std::function<void()>& aenderung = {}) = 0;
    // The render snapshot: rewrites the shown PDF when it is stale.
    virtual QFuture<void> _ansichtAktualisieren() = 0;
    virtual bool _ansichtAktuell() const = 0;
    // For every page of the model, the 0-based page of the shown PDF that
    // was written from that very page with its very changes, or -1 when
    // none was (the page or its content changed since, or recognised text,
    // layers or removed annotations did).
    virtual QList<int> _ansichtIndizes() const = 0;
    // The pages as page thumbnails show them: a page whose look only the
    // shown PDF has (additions, text edits, switched layers) stands for its
    // page there while there is one.
    virtual QList<std::shared_ptr<const SeitenEintrag>> _vorschauSeiten() = 0;
    // The mode itself, set inside a state change by the step that brought
    // the shown PDF up to date (_modusSetzen goes through that step).
    virtual EditorModus& modusStand() = 0;
    // Tells the workspace that the tab changed (title, unsaved mark, session).
    virtual void geaendertMelden() = 0;
    // The shown PDF as the render snapshot wrote it, and its number.
    virtual const std::optional<QByteArray>& ansichtPdf() const = 0;
    virtual int ansichtNummer() const = 0;
    // The height the app bar takes above the body.
    virtual int _appLeistenHoehe() const = 0;
    // The main viewer became ready with the latest rendering: the search
    // learns which pages it shows …
    virtual void _viewerSeitenUebernehmen() = 0;
    // … and, once the editor followed the viewer, those waiting for the
    // rendering `quelle` go on.
    virtual void _renderGezeigt(const QString& quelle) = 0;
    // The view moved to another page: the rest of the editor follows once
    // it rests there.
    virtual void _seitenRuheStarten() = 0;
    // Runs `weiter` once the viewer shows the current edit model (a stale
    // rendering is renewed first); with false when that fails.
    virtual void _wennAnsichtAktuell(std::function<void(bool)> weiter) = 0;
    // The main menu's button in the app bar.
    virtual QWidget* menueKnopf() const = 0;
    // The number of documents open in the workspace.
    virtual int offeneDokumente() const = 0;

    // ---- commands of the families that others call ---------------------------------
    // Each is carried out by the family named above it.

    // view and display
    virtual QFuture<void> _hilfslinienDialog() = 0;
    virtual QFuture<void> _praesentation() = 0;
    virtual QFuture<void> _seitenuebergaenge() = 0;
    virtual void _duenneLinienSetzen(bool an) = 0;
    virtual void _geteiltSetzen(bool an) = 0;
    virtual void _lesemodusSetzen(bool an) = 0;
    virtual void _rasterUmschalten() = 0;
    virtual void _layoutSetzen(SeitenLayout layout) = 0;
    virtual void _kommentareUmschalten() = 0;
    virtual void _transparenzgitterUmschalten() = 0;

    // comments and the text-selection menu
    virtual QWidget* _kontextMenue(const KontextMenueAnfrage& anfrage) = 0;
    virtual zukunft::Ablauf<void> _abflachen() = 0;
    virtual zukunft::Ablauf<void> _fremdeAntippen(int seite, FremdeAnmerkungPtr fremde) = 0;
    virtual zukunft::Ablauf<void> _kommentarAktion(int seite,
                                                   std::variant<AnmerkungPtr, FremdeAnmerkungPtr> kommentar,
                                                   QString aktion) = 0;
    virtual void _kommentarSpringen(int richtung) = 0;
    virtual zukunft::Ablauf<void> _kommentareExportieren(QString art) = 0;
    virtual zukunft::Ablauf<void> _kommentareLoeschen() = 0;
    virtual zukunft::Ablauf<void> _linkAnmerkung(AnmerkungPtr anmerkung) = 0;
    virtual zukunft::Ablauf<void> _linkAntippen(PdfLink link) = 0;

    // page layers and annotations on the page
    virtual void _auswahlLoeschen() = 0;
    virtual QFuture<void> _auswahlText() = 0;
    virtual void _seitenEbenen(SeitenEbenenKontext& kontext) = 0;
    virtual QList<AnmerkungPtr> _sichtbareAnmerkungen(int index) const = 0;
    virtual void _stil(const AnmerkungsSteuerung::StilAenderung& s) = 0;

    // inserting
    virtual zukunft::Ablauf<void> _anhangKommentar() = 0;
    virtual zukunft::Ablauf<void> _auswahlEbene() = 0;
    virtual zukunft::Ablauf<void> _auswahlWiederholen() = 0;
    virtual zukunft::Ablauf<void> _bildEinfuegen() = 0;
    virtual zukunft::Ablauf<void> _codeEinfuegen() = 0;
    virtual zukunft::Ablauf<void> _massstabWaehlen() = 0;
    virtual zukunft::Ablauf<void> _sammelUnterschrift() = 0;
    virtual zukunft::Ablauf<void> _tonKommentar() = 0;
    virtual zukunft::Ablauf<void> _unterschriftEinfuegen() = 0;

    // forms and fields
    virtual QFuture<void> _drucken() = 0;
    virtual QFuture<void> _feldAnlegen(int seite, FeldTyp typ, const PdfRechteck& rechteck) = 0;
    virtual QFuture<void> _feldAntippen(int seite, const FormFeldZeiger& feld) = 0;
    virtual QFuture<std::optional<std::pair<int, PdfRechteck>>> _signaturPlatzAufziehen(
        const QString& hinweis = {}) = 0;
    virtual QFuture<void> _formularAktion(FormularAktion aktion) = 0;
    virtual QFuture<void> _formularAutomatischErkennen() = 0;
    virtual void _getipptenWertSetzen(const FormFeldZeiger& feld, const QString& wert) = 0;
    virtual QFuture<void> _rechenfolge() = 0;

    // the side panel
    virtual QFuture<Inhalt> _leistenInhalt() = 0;
    virtual void _leistenTabsSetzen() = 0;
    virtual void _zuAnmerkung(int seite, const AnmerkungPtr& anmerkung) = 0;
    virtual void _seitenleisteUmschalten() = 0;
    virtual bool seitenleisteGezeigt() const = 0;
    // Builds the panel and its drag handle in the viewer area.
    virtual void _leisteBauen(QWidget* flaeche) = 0;
    // Fills the panel with the pages, the outline and the comments.
    virtual void _seitenleisteSetzen() = 0;
    // Lays out the panel in a viewer area `w` × `h`; the left edge of the
    // page area beside it.
    virtual int _leisteAnordnen(double w, int h) = 0;
    // The width of the page area in a reading view `w` wide.
    virtual int _bereichBreite(double w) const = 0;
    // After a jump from the panel: the panel lying over the pages in a
    // narrow view closes.
    virtual void _leisteNachSprung() = 0;

    // the reading view
    virtual void _leseansichtAktualisieren() = 0;
    virtual QWidget* _leseansichtBauen(QWidget* eltern) = 0;
    virtual QString _quellName() const = 0;
    // The second viewer of the split view, none without it.
    virtual PdfAnsicht* zweiteAnsicht() const = 0;
    // The places of the tool bar and the search bar above the viewer.
    virtual QWidget* werkzeugPlatz() const = 0;

    // bookmarks
    virtual zukunft::Ablauf<void> _lesezeichenAktion(QString aktion, InhaltsEintrag eintrag) = 0;
    virtual zukunft::Ablauf<void> _lesezeichenMehr(QString aktion) = 0;
    virtual zukunft::Ablauf<void> _lesezeichenNeu(std::optional<int> aufSeite = std::nullopt,
                                                  std::optional<QString> vorgabe = std::nullopt) = 0;
    virtual zukunft::Ablauf<void> _ueberschriftenUebernehmen() = 0;

    // main menu and tool bar
    virtual QFuture<void> _befehlSuchen() = 0;
    virtual void _hauptmenue(bool seitenModus) = 0;
    virtual void _hauptmenueOeffnen() = 0;
    virtual void _werkzeugleisteAktualisieren() = 0;
    // The tool bar has been built.
    virtual bool werkzeugleisteGebaut() const = 0;

    // navigation
    virtual void _ansichtDrehen(int vierteltakte) = 0;
    virtual void _ansichtMerken() = 0;
    virtual void _ansichtVerlaufGehen(int richtung) = 0;
    virtual void _vorschauAendern(int schritt) = 0;
    virtual void _zoom(int schritt) = 0;
    virtual void _zoomAuf(const QString& art) = 0;
    virtual void _zuSeite(int index) = 0;
    virtual QFuture<void> _zurLeseansicht() = 0;
    virtual ViewerZweiFingerZoom& zweiFingerZoom() = 0;
    // The view history (oldest first) and the place in it.
    virtual const QList<QMatrix4x4>& verlauf() const = 0;
    virtual int verlaufIndex() const = 0;
    // Where the view history stands and how long it is.
    virtual int verlaufLaenge() const = 0;

    // page objects
    virtual zukunft::Ablauf<void> _objekteBearbeiten() = 0;

    // redaction
    virtual QFuture<void> _musterSchwaerzen() = 0;
    virtual QFuture<bool> _schwaerzenAnwenden(bool fragen = true) = 0;

    // page commands and the page organiser
    virtual QFuture<void> _aufteilen() = 0;
    virtual QFuture<void> _ebeneUmschalten(const std::optional<QString>& name, bool sichtbar) = 0;
    virtual QFuture<void> _extrahieren() = 0;
    virtual QFuture<void> _groesseAendern() = 0;
    virtual void _loeschen() = 0;
    virtual void _markierteDrehen(bool imUhrzeigersinn) = 0;
    virtual QFuture<void> _normalisieren() = 0;
    virtual void _seiteDrehen(int index, bool imUhrzeigersinn) = 0;
    virtual void _seiteVerschieben(int von, int nach) = 0;
    virtual QFuture<void> _seitenBereich(BereichsAktion aktion, std::optional<int> aktuelle = std::nullopt) = 0;
    virtual void _seitenMenue(int index, const QPoint& fenster) = 0;
    virtual QFuture<void> _zuschneiden() = 0;

    // saving
    virtual QFuture<void> _speichern() = 0;
    virtual QFuture<void> _speichernUnter() = 0;
    virtual int _vorgemerkteSchwaerzungen() const = 0;
    // Brings the first tab of the workspace that holds unsaved changes to
    // the front; nothing when there is none.
    virtual void _ungespeichertenTabZeigen() = 0;

    // stamps and the clipboard
    virtual bool _einfuegen() = 0;
    virtual bool _kopieren(bool ausschneiden) = 0;
    virtual QFuture<void> _stempel() = 0;
    virtual zukunft::Ablauf<void> _stempelAusSeite(int index) = 0;

    // search
    virtual QFuture<void> _begriffeHervorheben() = 0;
    // The pages whose text the commands over the page text read.
    virtual QList<MusterSeite> _textSeiten() const = 0;
    virtual std::optional<int> _modellSeite(int gezeigt) const = 0;
    virtual void _sucherErneuern() = 0;
    virtual void _suchleisteAktualisieren() = 0;
    virtual void _suchleisteOeffnen() = 0;
    virtual void _suchleisteSchliessen() = 0;
    // The search bar's place in the reading view (made there), whether the
    // bar is open, its field once built, the searcher, and the pages the
    // main viewer's document was written from.
    virtual QWidget*& suchPlatz() = 0;
    virtual bool suchleisteOffen() const = 0;
    virtual QLineEdit* suchfeld() const = 0;
    virtual TextSucher* sucher() const = 0;
    virtual std::optional<QList<QuellSeitePtr>>& viewerSeiten() = 0;

    // the text's structure
    virtual QFuture<void> _webadressenVerlinken() = 0;

    // page text
    virtual QFuture<void> _textAntippen(int index, PdfPunkt punkt) = 0;
    virtual TextAufSeite* _textAufSeiteBauen(const AnsichtSeite& seite, QWidget* eltern) = 0;
    virtual QFuture<void> _textErsetzen() = 0;
    // The counter of the in-place text editing open on the page, none when
    // none is open there.
    virtual std::optional<int> _textBearbeitungAuf(int index) const = 0;

    // comment exchange: lists, summary and exchange files
    virtual zukunft::Ablauf<void> _kommentarListeExportieren(QString art) = 0;
    virtual zukunft::Ablauf<void> _zusammenfassung() = 0;
    virtual zukunft::Ablauf<void> _xfdfExportieren(bool fdf = false) = 0;
    virtual zukunft::Ablauf<void> _messwerteExportieren() = 0;
    virtual zukunft::Ablauf<void> _xfdfImportieren() = 0;

    // reading aloud
    virtual QFuture<void> _vorlesenStarten(QString bereich) = 0;
    virtual void _auswahlVorlesen(QString text) = 0;
    virtual void _vorlesenBeenden() = 0;
    virtual bool liestVor() const = 0;
    virtual QWidget* _vorleseLeisteBauen(QWidget* eltern) = 0;

    // decorating pages, colours, fonts, tables and layers
    virtual zukunft::Ablauf<void> _zusatz(bool wasserzeichen) = 0;
    virtual zukunft::Ablauf<void> _hintergrund() = 0;
    virtual zukunft::Ablauf<void> _ueberlagern() = 0;
    virtual zukunft::Ablauf<void> _graustufen() = 0;
    virtual zukunft::Ablauf<void> _einfaerben() = 0;
    virtual zukunft::Ablauf<void> _schriftenErsetzen() = 0;
    virtual zukunft::Ablauf<void> _tabelleEinfuegen() = 0;
    virtual zukunft::Ablauf<void> _ebeneNeu() = 0;

    // clean-up and password protection
    virtual zukunft::Ablauf<void> _bereinigen() = 0;
    virtual zukunft::Ablauf<void> _kennwort() = 0;
    // pages between documents: the page clipboard, files, labels, images
    virtual zukunft::Ablauf<void> _seitenInAblage(bool ausschneiden = false) = 0;
    virtual zukunft::Ablauf<void> _seitenAusAblage() = 0;
    virtual bool seitenAblageGefuellt() const = 0;
    // Inserts the pages of a chosen PDF.
    virtual zukunft::Ablauf<void> _seitenAusDatei() = 0;
    virtual zukunft::Ablauf<void> _ersetzen() = 0;
    virtual void _duplizieren() = 0;
    virtual zukunft::Ablauf<void> _leereSeite() = 0;
    virtual void _umkehren() = 0;
    virtual void _tauschen() = 0;
    virtual zukunft::Ablauf<void> _beschriftung() = 0;
    virtual zukunft::Ablauf<void> _seitenAlsBild() = 0;
    virtual zukunft::Ablauf<void> _alsNeuesDokument(QSet<int> seiten) = 0;
    virtual std::pair<double, double> _anzeigeGroesse(int index) const = 0;
    // Carried out by the frame: a new tab from the model `auftrag` loads
    // (with the bytes it shows), under the workspace's progress dialog,
    // which `auftrag` may give a status text; a failure is reported there.
    using TabAuftrag = std::function<QFuture<std::pair<QByteArray, std::shared_ptr<PdfBearbeitung>>>(
        const std::function<void(const QString&)>& melden)>;
    virtual QFuture<void> _neuerTab(TabAuftrag auftrag) = 0;

    // signing
    virtual zukunft::Ablauf<void> _signieren() = 0;
    // Carried out by the saving family: the checks before every save, and
    // the question before bytes that break the opened file's certification
    // are written (true: write them).
    virtual QFuture<bool> _vorDemSpeichern() = 0;
    virtual QFuture<bool> _zertifizierungFragen(const QByteArray& neu) = 0;
    // Carried out by the frame: opens the file in the workspace (a file
    // already open there selects its tab).
    virtual QFuture<void> _dateiOeffnen(const DateiDaten& datei) = 0;
    // checking signatures
    virtual zukunft::Ablauf<void> _signaturenPruefen() = 0;
    // The bytes the editor was opened with; none when it started in the
    // page organiser.
    virtual const std::optional<QByteArray>& startDaten() const = 0;
    // page tools for scans: preparing, deskewing, sheets, repeated and blank pages
    virtual zukunft::Ablauf<void> _scansAufbereiten() = 0;
    virtual zukunft::Ablauf<void> _geradeRichten() = 0;
    virtual zukunft::Ablauf<void> _seitenProBlatt() = 0;
    virtual zukunft::Ablauf<void> _doppelteSeiten() = 0;
    virtual zukunft::Ablauf<void> _leereSeitenLoeschen() = 0;
    // the document as a file: mail, properties, PDF/A, space, splitting
    virtual zukunft::Ablauf<void> _perMail() = 0;
    virtual zukunft::Ablauf<void> _allePerMail() = 0;
    virtual zukunft::Ablauf<void> _eigenschaften() = 0;
    virtual zukunft::Ablauf<void> _pdfA() = 0;
    virtual zukunft::Ablauf<void> _platzbedarf() = 0;
    virtual zukunft::Ablauf<void> _optimieren() = 0;
    virtual zukunft::Ablauf<void> _teilen() = 0;
    // Carried out by the frame: the edit models of the workspace's open
    // documents, in tab order.
    virtual QList<std::shared_ptr<PdfBearbeitung>> offeneBearbeitungen() const = 0;
    // exports into other files
    virtual zukunft::Ablauf<void> _wordExport() = 0;
    virtual zukunft::Ablauf<void> _excelExport() = 0;
    virtual zukunft::Ablauf<void> _powerpointExport() = 0;
    virtual zukunft::Ablauf<void> _textExport() = 0;
    virtual zukunft::Ablauf<void> _bilderExport() = 0;
    // Asked by every command that writes the document's content into a file
    // that cannot carry a password (text, lists, form and comment data,
    // attachments, pictures): true when no open password protects the
    // document, or the user agreed to "Export ohne Kennwort".
    virtual zukunft::Ablauf<bool> _ohneSchutzErlaubt() = 0;

    // analysis: snapshot, text recognition, compare, accessibility, words
    virtual zukunft::Ablauf<void> _schnappschuss() = 0;
    virtual QFuture<QList<int>> _seitenOhneText() = 0;
    virtual zukunft::Ablauf<void> _textErkennen(std::optional<QList<int>> seiten = std::nullopt) = 0;
    virtual zukunft::Ablauf<void> _vergleichen() = 0;
    virtual zukunft::Ablauf<void> _barrierefreiheit() = 0;
    virtual zukunft::Ablauf<void> _woerterZaehlen() = 0;
    // network printing
    virtual QFuture<void> _netzDrucken() = 0;
};

// What every command family holds: its context.
class EditorFamilie {
public:
    explicit EditorFamilie(EditorKontext& kontext) : _k(kontext) {}
    virtual ~EditorFamilie() = default;
    EditorFamilie(const EditorFamilie&) = delete;
    EditorFamilie& operator=(const EditorFamilie&) = delete;

protected:
    EditorKontext& _k;
};

// One rule for the text of a file that forbids copying: whatever carries
// the page text, the comments' texts or the bookmarks' titles out of the
// document, into a file or onto a clipboard, asks this first and stops
// before any question or chooser. False, with the reason in the message
// bar, when the file forbids it.
bool kopierenErlaubt(EditorKontext& k);

}  // namespace velmor

#pragma once
// The editor of one document tab. The workspace builds one per open tab and
// keeps every editor alive while it shows only the active one, so each keeps
// its view state (mode, marked pages, zoom, history) behind the other tabs.
//
// The editor owns no document data: the edit model belongs to the tab (the
// editor disposes it when it ends), the tool state to the editor's own
// AnmerkungsSteuerung. It shows the document either in the reading view
// (the viewer with the tool bar, the side panel and the status bar) or in
// the page organiser (a grid of page tiles with an action bar).
//
// Every command of the editor follows three rules:
// - _aendern, the change step: the one way a command changes the page list
//   synchronously;
// - _ausfuehren, the busy step: the one way a command runs an asynchronous
//   job, with a uniform error report; while any job runs the editor counts
//   as busy and save, print and the long commands are refused;
// - _meldung, the message bar: the one way a command reports a result.
//
// The viewer never shows the model's own bytes: it shows the current page
// list written without the system's own annotations, which the page
// overlays draw instead. The editor rewrites that rendering (the render
// snapshot) only when something the viewer itself draws has changed.
//
// Part files: pdf_editor_rahmen.cpp (app bar, busy bar, page organiser,
// saving), pdf_editor_lesen.cpp (reading view: viewer area, side panel,
// magnifier, split view, status bar, go to page, display transform),
// pdf_editor_navigation.cpp (zoom, view history, view rotation, thumbnail
// size, going back to the reading view), pdf_editor_suche.cpp (search bar,
// terms).

#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/ausrichtung.h"
#include "data/dokument/quell_dokument.h"
#include "data/dokument/seiten_zusatz.h"
#include "data/engine/seiten_objekte.h"
#include "data/seitentext/seiten_text.h"
#include "data/seitentext/text_aenderung.h"
#include "data/struktur/inhalt.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_typen.h"
#include "plattform/zukunft_ablauf.h"
#include "screens/editor/kontext.h"
#include "screens/editor_aktionen.h"
#include "widgets/hauptmenue.h"
#include "widgets/befehl_suche.h"
#include "widgets/raster_maler.h"
#include "widgets/seiten_layout.h"
#include "widgets/werkzeugleiste.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QMatrix4x4>
#include <QPair>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace velmor {

class AnmerkungsSteuerung;
class EditorSuche;
class EditorKommentare;
class EditorFormular;
class EditorLesezeichen;
class EditorSchwaerzen;
class EditorObjekte;
class EditorStempel;
class EditorEinfuegen;
class EditorNavigation;
class EditorDarstellung;
class EditorSeiten;
class EditorSpeichern;
class EditorLeseansicht;
class EditorMenue;
class EditorWerkzeuge;
class EditorSeitenEbenen;
class EditorSeitentext;
class AnsichtSteuerung;
class AuswahlLeiste;
class EinklappbareLeiste;
class PdfAnsicht;
class PdfAnsichtSteuerung;
class PdfBearbeitung;
class SeitenEintrag;
class SeitenRaster;
class ViewerZweiFingerZoom;
class Seitenleiste;
class Statusleiste;
class TextAufSeite;
class TextSucher;
enum class BereichsAktion;
struct BereichsWahl;
struct NeuerSeitenText;
struct NormalGroesse;
struct KontextMenueAnfrage;
class SeitenEbenenKontext;
struct PdfAnsichtEinstellungen;

namespace pdf_editor_intern {
class AnsichtsFlaeche;
class Leistengriff;
class Lupe;
class Ladekreis;
class TeilFlaeche;
}  // namespace pdf_editor_intern

// What the workspace hands the editor of a tab.
struct PdfEditorAnschluss {
    // The tab's edit model; the editor disposes it when it ends.
    std::shared_ptr<PdfBearbeitung> bearbeitung;
    // The workspace's change notice (tab title, unsaved mark, session).
    std::function<void()> geaendert;
    // Takes the editor's keyboard actions at its start, none at its end.
    std::function<void(std::optional<EditorAktionen>)> aktionenMelden;
    // The bytes shown at start; none starts in the page organiser.
    std::optional<QByteArray> ansicht;
    // The controller the editor drives instead of its main viewer's own
    // (tests give a fake); the editor does not own it.
    AnsichtSteuerung* steuerung = nullptr;
    // The size the editor will have once its window shows it, when the
    // one who builds it knows it: the main viewer takes its own share of
    // it at once (PdfAnsicht::groesseVorwegnehmen).
    std::optional<QSize> groesse;
};


class PdfEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int appLeistenHoehe = 48;
    static constexpr int fortschrittHoehe = 4;
    // From this width of the reading area on, side panel and viewer stand
    // side by side.
    static constexpr double breitGrenze = 700;
    // Below this window width the tool bar can be folded.
    static constexpr double schmalesFenster = 600;
    static constexpr double leisteMin = 160;
    static constexpr double leisteStandard = 260;
    static constexpr double leisteAnteilSchmal = 0.7;
    static constexpr double leisteAnteilMax = 0.8;
    static constexpr double lupeGroesse = 180;
    static constexpr double lupeFaktor = 2.5;
    static constexpr int verlaufGrenze = 50;
    // The page-image budget of the second viewer (the main viewer's is
    // vorschau_aufloesung::seitenbildSpeicher).
    static constexpr qint64 zweiterBildSpeicher = 104857600;
    // Greatest tile width of the organiser for thumbnail levels 0 … 4.
    static double kachelBreite(int stufe);
    // Greatest thumbnail width of the side panel; none: as wide as it is.
    static std::optional<double> leistenVorschauBreite(int stufe);
    // The side panel width for a reading area `w` wide: the stored width or
    // the default, between 160 and the larger of 0.8 × w and 160.
    static double leistenBreite(double w, std::optional<double> gespeichert);
    // The night-mode colour filter of the page images.
    static FarbMatrix nachtFilter();

    explicit PdfEditor(PdfEditorAnschluss anschluss, QWidget* parent = nullptr);
    ~PdfEditor() override;

    // ---- the three rules --------------------------------------------------------

    // One change of the edit model: runs it, unmarks pages beyond the new
    // page count, notifies the tool state, and in the reading view brings
    // the shown PDF up to date. Its errors are the caller's.
    // The future completes when the shown PDF is up to date again.
    QFuture<void> _aendern(const std::function<void()>& aenderung);
    // Runs an asynchronous job while the editor counts as busy. A failure
    // shows "Fehler: {0}". The result completes when the job has ended:
    // true when it succeeded, false when it failed or was cancelled, so
    // that a command's next step never runs after a failed one.
    QFuture<bool> _ausfuehren(std::function<QFuture<void>()> auftrag);
    // Shows the text in the message bar (nothing once the editor is gone).
    void _meldung(const QString& text);

    // ---- page layers and annotation callbacks (pdf_editor_ebenen.cpp) ------------

    // The stamp dialog: a text stamp or an own image stamp waits to be
    // placed by the next tap.
    QFuture<void> _stempel();
    // Makes a page an own image stamp: the page rendered, cut to its
    // content, named in a dialog and kept in the store of image stamps.
    zukunft::Ablauf<void> _stempelAusSeite(int index);
    // A QR code or bar code of the chosen content waits to be placed by
    // the next tap.
    zukunft::Ablauf<void> _codeEinfuegen();
    // The selected annotations into the annotation clipboard; a cut removes
    // them from the page. False when nothing is selected.
    bool _kopieren(bool ausschneiden);
    // The clipboard's annotations onto the current page, selected, in one
    // change step. False when the clipboard is empty.
    bool _einfuegen();
    // The guides of a page; a page without guides has no entry.
    const QMap<int, QList<Hilfslinie>>& hilfslinien() const { return _anzeige.hilfslinien; }
    // A state change: runs the change (if any), rebuilds the editor from its
    // state and tells the workspace when the tab's look changed.
    void _zustand(const std::function<void()>& aenderung = {});

    // ---- the render snapshot ------------------------------------------------------

    // Rewrites the shown PDF when it is stale, as a busy job.
    QFuture<void> _ansichtAktualisieren();
    // The shown PDF still matches the edit model.
    bool _ansichtAktuell() const;
    // Runs `weiter` once the viewer shows the current edit model (a stale
    // rendering is renewed first); with false when that fails.
    void _wennAnsichtAktuell(std::function<void(bool)> weiter, int runde = 0);
    // The number of removed foreign annotations of every page, joined by ",".
    QString _entferntStand() const;

    // ---- small getters ----------------------------------------------------------

    PdfBearbeitung& _b() const { return *_bearbeitung; }
    // What the command families reach of the editor.
    EditorKontext& kontext() const { return *_kontext; }
    // The command families.
    EditorSuche& suche() const;
    EditorKommentare& kommentare() const;
    EditorFormular& formular() const;
    EditorLesezeichen& lesezeichen() const;
    EditorSchwaerzen& schwaerzen() const;
    EditorObjekte& objekte() const;
    EditorStempel& stempel() const;
    EditorEinfuegen& einfuegen() const;
    EditorNavigation& navigation() const;
    EditorDarstellung& darstellung() const;
    EditorSeiten& seiten() const;
    EditorSpeichern& speichern() const;
    EditorLeseansicht& leseansicht() const;
    EditorMenue& menue() const;
    EditorWerkzeuge& werkzeuge() const;
    EditorSeitenEbenen& seitenEbenen() const;
    EditorSeitentext& seitentext() const;
    // The current page, 0-based, within the document.
    int _seitenIndex() const;
    // The marked pages in the organiser when there are any, else the
    // current page.
    QList<int> _zielSeiten() const;
    // The selected annotations: the primary one first.
    QList<AnmerkungPtr> _gewaehlte() const;
    // The document name without a final ".pdf" (any case).
    QString _basisName() const;
    static QString basisName(const QString& name);

    // ---- frame and page organiser ----------------------------------------------------

    // Back to the reading view, after bringing the shown PDF up to date.
    QFuture<void> _zurLeseansicht();
    // Rotates the marked pages a quarter turn.
    void _markierteDrehen(bool imUhrzeigersinn);
    // Moves the page dropped in the organiser; every mark is cleared.
    void _seiteVerschieben(int von, int nach);
    // Deletes the marked pages (one change step); at least one page stays.
    void _loeschen();
    // Saves the marked pages as a new PDF; the document is unchanged.
    QFuture<void> _extrahieren();
    // The page-range dialog for deleting, turning or marking pages, then
    // the command on the chosen pages.
    QFuture<void> _seitenBereich(BereichsAktion aktion);
    void _bereichAnwenden(BereichsAktion aktion, const BereichsWahl& wahl);
    // Splits the target pages into the grid the split dialog gives, as a
    // busy job; the marks are cleared.
    QFuture<void> _aufteilen();
    // Brings every page to the size chosen in the normalise dialog, as a
    // busy job.
    QFuture<void> _normalisieren();
    // The normalise dialog's choices for pages of these shown sizes: as the
    // first page, as the largest, A4, A3 and Letter.
    static QList<NormalGroesse> normalGroessen(const QList<std::pair<double, double>>& seiten);
    // The size dialog (opening with the current page's shown size), then
    // the new size for the chosen pages, as a busy job.
    QFuture<void> _groesseAendern();
    // The crop dialog, then margins or the white border cut off the chosen
    // pages, as a busy job.
    QFuture<void> _zuschneiden();
    // What the page commands change when not every page: the marked pages
    // in the organiser, else the current page.
    QString _umfangText() const;
    // The organiser's "Weitere Seitenbefehle" menu: runs the entry's value.
    void _seitenBefehl(const QString& wert);
    // The menu of one thumbnail of the side panel at `fenster` (window
    // coordinates): the page commands that exist, on that page.
    void _seitenMenue(int index, const QPoint& fenster);
    void _rueckgaengig();
    void _wiederholen();
    // ---- saving and leaving (pdf_editor_speichern.cpp) -------------------------

    // What a save notes when it starts writing: a change made while the
    // bytes are written keeps the document unsaved.
    struct SpeicherVermerk;
    std::shared_ptr<const SpeicherVermerk> _speicherVermerk() const;
    // Saves to the document's file, or asks where when it has none.
    QFuture<void> _speichern();
    QFuture<void> _speichernUnter();
    // The checks before every save; true = go on saving.
    QFuture<bool> _vorDemSpeichern();
    // True when no required field is empty or the user saves anyway.
    QFuture<bool> _pflichtfelderPruefen();
    // The names of the empty required fields, each once, in page order.
    QStringList _leerePflichtfelder() const;
    // Redaction areas marked on all pages and not applied yet.
    int _vorgemerkteSchwaerzungen() const;
    // Marks the document saved when nothing moved since `vorher` and no
    // kind of content was left out of the written file.
    void _gespeichertMerken(const SpeicherVermerk& vorher, const QStringList& uebersprungen = {});
    // True when there is nothing unsaved or the user discards it.
    QFuture<bool> _verlassenErlaubt();
    // After the page holding the editor refused to be left: asks, and on
    // "Verwerfen" forgets the changes and leaves the page. Saves nothing.
    QFuture<void> _verlassenAbgelehnt();

    // ---- redaction commands (pdf_editor_schwaerzen.cpp) --------------------------

    // Carries out every marked redaction area as one undo step, after the
    // question with the cover appearance when `fragen` (without it: vector
    // redaction with black boxes). True when the redaction ran to its end.
    QFuture<bool> _schwaerzenAnwenden(bool fragen = true);
    // Finds personal data and an own term in the page text and marks each
    // hit for redaction; applying stays the user's decision.
    QFuture<void> _musterSchwaerzen();

    // ---- form commands (pdf_editor_formular.cpp) ------------------------------

    // The form actions of the main menu and the tool bar's form bar.
    QFuture<void> _formularAktion(FormularAktion aktion);
    // New fields from the form-like areas of the pages in order (only the
    // first `maxSeiten` when given), named apart from every existing field
    // and from each other (" 1", " 2", … after a taken name); pages without
    // results have no entry.
    QFuture<QMap<int, QList<FormFeldZeiger>>> _felderSuchen(std::optional<int> maxSeiten = std::nullopt);
    // Mails the field values as an XFDF attachment.
    QFuture<void> _formularPerMail();
    // Once per editor, when the setting asks for it: recognises the first
    // 30 pages of a document without fields and unchanged, and on a clear
    // signal adds the fields without marking the document unsaved, offering
    // to take them back.
    QFuture<void> _formularAutomatischErkennen();
    // Takes the recognised fields back, only while the page list is still
    // the one the recognition produced.
    void _erkennungRueckgaengig();
    // Asks before every field that is not read-only is emptied (one step).
    QFuture<void> _zuruecksetzenFragen(const QString& text);
    // The order in which calculated fields are computed, through a dialog.
    QFuture<void> _rechenfolge();
    // The values of all fields by name, page by page (a later field of a
    // name gives the value, the first gives the place).
    QList<QPair<QString, QString>> _feldWerte() const;
    bool formularAutomatischVersucht() const { return _formularAutomatischVersucht; }

    // What tapping a field leads to, once the page overlay hands taps over.
    // Each changes the field on page `seite` as one undoable step.
    // An image field: a picture file chosen, prepared on a worker, stored
    // as the field's value.
    QFuture<void> _bildfeldWaehlen(int seite, const FormFeldZeiger& feld);
    // A barcode field: kind, content and sources through the barcode dialog.
    QFuture<void> _barcodeFeldBearbeiten(int seite, const FormFeldZeiger& feld);
    // A text, date, menu or list field: the value prompt (a menu or list
    // drops down at the field on page `seite`); a changed value is set on
    // every field of that name.
    QFuture<void> _feldWertBearbeiten(int seite, const FormFeldZeiger& feld);
    // A typed value into the model, held to the field's maximum length; the
    // user is told when the value was cut.
    void _getipptenWertSetzen(const FormFeldZeiger& feld, const QString& wert);
    // A field created in the app, while the field tool is active: its
    // properties dialog (change or delete).
    QFuture<void> _feldEigenschaftenBearbeiten(int seite, const FormFeldZeiger& feld);

    // ---- tapping and creating fields on the page (pdf_editor_feld.cpp) ----------

    // A tap on a field of page `seite`: in the field tool a field created
    // here opens its properties; otherwise by type (toggle, select, value
    // prompt, code, picture, signature, button action).
    QFuture<void> _feldAntippen(int seite, const FormFeldZeiger& feld);
    // The button's action: reset the form, print, or open an http(s)
    // address after asking. A button never runs a script.
    QFuture<void> _schaltflaecheAusfuehren(const FormFeldZeiger& feld);
    // A chosen signature over the signature field, as an own annotation.
    QFuture<void> _feldUnterschreiben(int seite, const FormFeldZeiger& feld);
    // A field of type `typ` drawn or tapped with a field tool: completes a
    // pending place request for signatures, else names a new field and
    // shows it in the properties dialog before adding it.
    QFuture<void> _feldAnlegen(int seite, FeldTyp typ, const PdfRechteck& rechteck);
    // The group name of the last radio button created here on the page.
    std::optional<QString> _letzteGruppe(int seite) const;
    // Lets the user mark a rectangle with the signature field tool: the
    // next signature field drawn completes the request with its page and
    // rectangle instead of creating a field. An older request completes
    // with none.
    // `hinweis` is the message while waiting (a default when empty). Escape
    // or another tool completes the request with none.
    QFuture<std::optional<std::pair<int, PdfRechteck>>> _signaturPlatzAufziehen(const QString& hinweis = {});
    // The tapped point when a place request's rectangle comes from a tap
    // (the default 180 × 40 pt signature size): its upper left corner.
    // None for a drawn frame.
    static std::optional<PdfPunkt> _tippPunkt(const PdfRechteck& rechteck);

    // ---- page objects (pdf_editor_objekte.cpp) ----------------------------------

    // Picks objects of the page content with a tap or a frame and moves,
    // enlarges, shrinks or deletes them, each action one undo step.
    zukunft::Ablauf<void> _objekteBearbeiten();
    // What a place request's rectangle picks: a frame every object lying
    // wholly inside it; a tap, or a frame enclosing none, the smallest
    // object within 3 pt of the point (the frame's centre).
    static QList<SeitenObjekt> _objekteIn(const QList<SeitenObjekt>& objekte, const PdfRechteck& rechteck);
    // The action for the picked objects: verschieben, groesser, kleiner or
    // loeschen; none for "Fertig" or a closed dialog.
    QFuture<std::optional<QString>> _objektAktionWaehlen(const QList<SeitenObjekt>& gewaehlt);
    // Moves a dialog beside the highlighted page objects when the screen
    // has room there.
    void _nebenHervorhebung(QWidget* fenster) const;
    // The print command.
    QFuture<void> _drucken();

    // ---- inserting content (pdf_editor_einfuegen.cpp) ---------------------------

    // A recorded sound, or a chosen file of up to 50 MB, as a comment near
    // the upper right corner of the current page (unrotated), selected so
    // that it can be dragged.
    zukunft::Ablauf<void> _tonKommentar();
    zukunft::Ablauf<void> _anhangKommentar();
    // An image file, a handwritten signature: decoded or chosen, then
    // waiting to be placed by the next tap.
    zukunft::Ablauf<void> _bildEinfuegen();
    zukunft::Ablauf<void> _unterschriftEinfuegen();
    // The scale sheet: the page's stored scales, entering one for this or
    // every page, or calibrating with a known distance.
    zukunft::Ablauf<void> _massstabWaehlen();
    // Moves the selected annotation to a layer (one undo step); a hidden
    // layer ends the selection.
    zukunft::Ablauf<void> _auswahlEbene();
    // Copies the selected annotation onto the pages the user lists.
    zukunft::Ablauf<void> _auswahlWiederholen();
    // Hands the selection to batch signing of other PDFs.
    zukunft::Ablauf<void> _sammelUnterschrift();
    // Adds a comment of `art` carrying `datei` at (width − 40, height −
    // `abstandOben`) of the current page, selects it and says `meldung`.
    void _eckKommentar(AnmerkungsArt art, const QByteArray& datei, const QString& text, double abstandOben,
                       const QString& meldung);

    // ---- main menu and command search (pdf_editor_menue.cpp) -------------------

    // Hides or shows the comments; a hidden one cannot stay selected.
    void _kommentareUmschalten();
    // Pages on a transparent background over a checker grid, or on paper.
    void _transparenzgitterUmschalten();
    bool transparenzgitter() const { return _anzeige.transparenzgitter; }
    // The page transition of the presentation, for every page.
    QFuture<void> _seitenuebergaenge();

    // ---- view dialogs (pdf_editor_ansicht.cpp) ---------------------------------

    // The guides of the current page in a dialog: kept for the page or for
    // every page, or the page split at them.
    QFuture<void> _hilfslinienDialog();
    // Cuts the page (0-based) at its guides into one page per tile; the
    // guides of every page go, as the page indices shift.
    QFuture<void> _anHilfslinienTeilen(int index);
    // Writes the document and shows it full screen from the current page.
    QFuture<void> _praesentation();

    // ---- reading view ------------------------------------------------------------

    // The bytes to show for the shown PDF after the display transform (turn,
    // thin lines); none while the transform runs.
    std::optional<QByteArray> _anzeigeDaten(const QByteArray& gezeigt);
    // "" or "#d" + turn (+ "l" with thin lines).
    QString _anzeigeKennung() const;
    // The source names of the main and the second viewer.
    QString _quellName() const;
    QString _zweiterQuellName() const;
    // The candidate passwords for the shown PDF, each call from the start.
    KennwortGeber _ansichtKennwoerter() const;
    // The go-to-page dialog of the status bar.
    QFuture<void> _seiteWaehlen();
    QFuture<std::optional<double>> _zahlErfragen(const QString& erklaerung, const QString& titel,
                                                 const QString& praefix = {}, const QString& suffix = {},
                                                 const QString& vorgabe = {});
    QFuture<std::optional<QString>> _textErfragen(const QString& titel, const QString& vorgabe = {});

    // ---- navigation ----------------------------------------------------------------

    void _zuSeite(int index);
    void _zoom(int schritt);
    void _zoomAuf(const QString& art);
    void _ansichtMerken();
    void _ansichtVerlaufGehen(int richtung);
    void _ansichtDrehen(int vierteltakte);
    void _vorschauAendern(int schritt);

    // ---- search bar and terms (pdf_editor_suche.cpp) -------------------------------

    // Opens the search bar (reading view only) with the focus in its field.
    void _suchleisteOeffnen();
    // Closes it and forgets the matches; the text stays for the next time.
    void _suchleisteSchliessen();
    // The searcher's matches, current match or running state changed.
    void _sucheGeaendert();
    // Every match becomes a pending redaction mark, each its own undo step.
    void _trefferSchwaerzen();
    // Asks for a list of terms and highlights every occurrence in one step.
    QFuture<void> _begriffeHervorheben();
    bool suchleisteOffen() const { return _suchleisteOffen; }
    TextSucher* sucher() const { return _sucher; }
    // The model's page of a page the viewer shows (0-based), none when it is
    // gone.
    std::optional<int> _modellSeite(int gezeigt) const;
    // The viewer shows exactly the model's current pages.
    bool _viewerZeigtModell() const;

    // ---- text-selection menu (pdf_editor_auswahl.cpp) ------------------------------

    // The menu the main viewer shows over a selection or a page.
    QWidget* _kontextMenue(const KontextMenueAnfrage& anfrage);
    // The line boxes of the selected text, per range, on the model's pages.
    QList<std::pair<int, QList<PdfRechteck>>> _auswahlZeilen() const;
    // One markup of `art` per selected range, all in one undo step.
    void _auswahlMarkieren(AnmerkungsArt art, const QString& text = {});
    // Asks for a target and links every selected range to it.
    QFuture<void> _auswahlLink();
    // Opens the search bar with the text and searches it.
    void _auswahlSuchen(const QString& text);

    // ---- view switches (menu and status bar) --------------------------------------

    void _rasterUmschalten();
    void _lupeUmschalten();
    void _layoutSetzen(SeitenLayout layout);
    void _geteiltSetzen(bool an);
    void _duenneLinienSetzen(bool an);
    void _lesemodusSetzen(bool an);
    void _kommentareAusSetzen(bool an);
    void _seitenleisteUmschalten();
    void _seitenleisteSetzen();
    // The data of the panel's outline and comments tabs.
    void _leistenTabsSetzen();
    // The outline for the panel; read anew only when the pages or the
    // bookmarks changed.
    QFuture<Inhalt> _leistenInhalt();
    // Goes to an outline entry: the top of its page, or the band around its
    // target height.
    void _zuInhalt(const InhaltsEintrag& eintrag);
    // Goes to an own annotation's page and selects it.
    void _zuAnmerkung(int seite, const AnmerkungPtr& anmerkung);
    // ---- bookmark commands (pdf_editor_lesezeichen.cpp) ---------------------------

    // Stores the bookmark list in the model (outside undo) and rebuilds.
    void _lesezeichenAendern(const QList<LesezeichenPtr>& liste);
    // One action of a bookmark's menu: umbenennen, hierher, einruecken,
    // ausruecken, hoch, runter, loeschen. Nothing for a detected heading.
    zukunft::Ablauf<void> _lesezeichenAktion(QString aktion, InhaltsEintrag eintrag);
    // A new bookmark on the page (default the current one), after the last
    // bookmark pointing at or before it.
    zukunft::Ablauf<void> _lesezeichenNeu(std::optional<int> aufSeite = std::nullopt,
                                          std::optional<QString> vorgabe = std::nullopt);
    // The detected headings replace the bookmarks.
    zukunft::Ablauf<void> _ueberschriftenUebernehmen();
    // One entry of the bookmark tools menu.
    zukunft::Ablauf<void> _lesezeichenMehr(QString aktion);
    // The bookmarks as lines, each with the first page showing its target.
    zukunft::Ablauf<QList<LesezeichenZeile>> _zeichenZeilen();
    // Sheets with the table of contents in front of the document.
    zukunft::Ablauf<void> _verzeichnisErstellen();
    // The pages reordered by the top-level bookmarks (one undo step).
    zukunft::Ablauf<void> _seitenNachLesezeichenSortieren();

    // ---- links and comment actions (pdf_editor_kommentare.cpp) -------------------

    // Opens an outside address; false when the system could not. Replaced
    // in tests.
    using UrlOeffner = std::function<bool(const QUrl&)>;
    static UrlOeffner& _urlOeffner();
    // A link of the PDF tapped in the hand tool.
    zukunft::Ablauf<void> _linkAntippen(PdfLink link);
    // An own link, attachment or sound annotation tapped on the page.
    zukunft::Ablauf<void> _linkAnmerkung(AnmerkungPtr anmerkung);
    // A comment of another program tapped on the page.
    zukunft::Ablauf<void> _fremdeAntippen(int seite, FremdeAnmerkungPtr fremde);
    // antworten, status:<PDF state name>, text, loeschen on an own or a
    // foreign comment.
    zukunft::Ablauf<void> _kommentarAktion(int seite, std::variant<AnmerkungPtr, FremdeAnmerkungPtr> kommentar,
                                           QString aktion);

    // ---- comment list commands (pdf_editor_kommentare.cpp) -----------------------

    zukunft::Ablauf<void> _kommentareExportieren(QString art);
    zukunft::Ablauf<void> _kommentareLoeschen();
    // Next (+1) or previous (−1) own comment, wrapping around.
    void _kommentarSpringen(int richtung);
    // Saves a copy with every comment and field burnt into the pages.
    zukunft::Ablauf<void> _abflachen();

    // Turns one page a quarter turn (one undo step).
    void _seiteDrehen(int index, bool imUhrzeigersinn);
    // One layer by name, or every layer; no undo step. The own annotations
    // of the layer follow at once, its page content with the rendering the
    // future waits for.
    QFuture<void> _ebeneUmschalten(const std::optional<QString>& name, bool sichtbar);
    void _modusSetzen(EditorModus modus);
    void _markierungUmschalten(int index);
    void _alleMarkierenUmschalten();

    // ---- state, for the editor's parts and its tests ------------------------------

    EditorModus modus() const { return _modus; }
    bool beschaeftigt() const { return _laufend > 0; }
    int laufendeAuftraege() const { return _laufend; }
    const QList<int>& seitenAuswahl() const { return _seitenAuswahl; }
    int ansichtNummer() const { return _ansichtNummer; }
    const std::optional<QByteArray>& ansichtPdf() const { return _ansichtPdf; }
    std::optional<int> aktuelleSeite() const { return _aktuelleSeite; }
    int drehung() const { return _anzeige.drehung; }
    bool lesemodus() const { return _anzeige.lesemodus; }
    bool duenneLinien() const { return _anzeige.duenneLinien; }
    bool geteilt() const { return _anzeige.geteilt; }
    bool kommentareAus() const { return _anzeige.kommentareAus; }
    bool rasterAn() const { return _anzeige.rasterAn; }
    bool breit() const { return _breit; }
    bool seitenleisteGezeigt() const;
    std::optional<double> seitenleisteBreite() const { return _seitenleisteBreite; }
    std::optional<QPointF> lupenPosition() const { return _lupenPosition; }
    SeitenLayout seitenLayout() const { return _seitenLayout; }
    const QList<QMatrix4x4>& verlauf() const { return _verlauf; }
    int verlaufIndex() const { return _verlaufIndex; }
    AnsichtSteuerung& viewer() const { return *_viewer; }
    // Pinch, pan and wheel of the reading view's drawing layers: one for
    // the editor's life, made when first asked for, shared by every page.
    ViewerZweiFingerZoom& zweiFingerZoom();
    AnsichtSteuerung& zweiterViewer() const;
    PdfAnsicht* ansicht() const { return _ansicht; }
    PdfAnsicht* zweiteAnsicht() const { return _zweite; }
    AnmerkungsSteuerung& steuerung() const { return *_steuerung; }
    const std::shared_ptr<PdfBearbeitung>& bearbeitung() const { return _bearbeitung; }

protected:
    void changeEvent(QEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
    void resizeEvent(QResizeEvent* ereignis) override;

private:
    friend class pdf_editor_intern::AnsichtsFlaeche;

    // What a render captures before it writes.
    struct Schnappschuss {
        QList<QuellSeitePtr> seiten;
        int ocrStand = 0;
        int ebenenStand = 0;
        QList<QList<TextAenderungPtr>> textAenderungen;
        QList<QList<SeitenZusatz>> zusaetze;
        QList<QList<SeitenTextPtr>> seitenTexte;
        QString entfernt;
    };
    Schnappschuss _schnappschussNehmen() const;
    void _schnappschussSetzen(const Schnappschuss& s);

    // False, with `sonst` in the message bar, when an operation of the
    // model is not offered.
    bool _verfuegbar(bool vorhanden, const QString& sonst);
    // The same for the command named `titel` (translated): the message says
    // that the command is not available yet.
    bool _angeboten(bool vorhanden, const QString& titel);
    void _seitenMenueBauen();

    // Rebuilds every part from the state.
    void _aktualisieren();
    // Tells the main viewer its share of `editor`, the size the editor will
    // have once shown, as the reading view lays it out (`mitLeisten`: with
    // the status bar).
    void _ansichtsGroesseVorwegnehmen(const QSize& editor, bool mitLeisten);
    // Whether the side panel shows in a reading view that is `breit` or not.
    bool _seitenleisteGezeigtBei(bool breit) const;
    // The width of the page area in a reading view `w` wide (_flaecheAnordnen).
    int _bereichBreite(double w) const;
    // The size the editor was built for, until the first rebuild used it.
    std::optional<QSize> _vorwegGroesse;
    void _aktualisierenSpaeter();
    void _einstellungenGeaendert();
    EditorAktionen _aktionen();

    // frame (pdf_editor_rahmen.cpp)
    void _rahmenBauen();
    void _rahmenAktualisieren();
    QWidget* _seitenBauen();
    void _seitenAktualisieren();
    void _texteSetzen();
    void _symboleSetzen();

    // reading view (pdf_editor_lesen.cpp)
    QWidget* _leseansichtBauen();
    void _leseansichtAktualisieren();
    void _seitenMassstabSetzen();
    // The page label of a page (1-based) for the status bar; none outside
    // the document or without labels.
    std::optional<QString> _beschriftungVon(std::optional<int> seite) const;
    void _flaecheAnordnen();
    PdfAnsichtEinstellungen _einstellungenFuer(bool zweite);
    void _viewerBereit(const std::shared_ptr<AnsichtDokument>& dokument);
    void _seiteGewechselt(std::optional<int> seite);
    void _zweiteAnsichtAktualisieren(const std::optional<QByteArray>& daten);
    void _lupeAktualisieren();
    void _suchleisteBauen();
    AnmerkungPtr _auswahlAnmerkung(AnmerkungsArt art, QList<PdfPunkt> punkte, const QString& text) const;
    void _suchleisteAktualisieren();
    void _suchtextGeaendert(const QString& text);
    void _sucherErneuern();

    // The context the command families hold.
    class Kontext;
    friend class Kontext;
    std::unique_ptr<EditorKontext> _kontextBauen();
    std::unique_ptr<EditorKontext> _kontext;
    struct Familien;
    std::unique_ptr<Familien> _familien;
    AnzeigeZustand _anzeige;

    // ---- the model and the workspace ----
    std::shared_ptr<PdfBearbeitung> _bearbeitung;
    std::function<void()> _geaendert;
    std::function<void(std::optional<EditorAktionen>)> _aktionenMelden;
    std::optional<QByteArray> _startAnsicht;
    // What the workspace last saw of this tab.
    QString _gemeldet;

    // ---- state ----
    EditorModus _modus = EditorModus::lesen;
    QList<int> _seitenAuswahl;
    SeitenLayout _seitenLayout = SeitenLayout::einzeln;
    // Running busy jobs.
    int _laufend = 0;
    std::optional<QByteArray> _ansichtPdf;
    std::optional<QList<QuellSeitePtr>> _ansichtSeiten;
    int _ansichtNummer = 0;
    std::unique_ptr<AnmerkungsSteuerung> _steuerung;
    AnsichtSteuerung* _viewer = nullptr;
    std::unique_ptr<ViewerZweiFingerZoom> _zweiFingerZoom;
    std::optional<int> _aktuelleSeite;
    // The outline last handed to the side panel and what it was read for.
    struct LeistenInhalt {
        QList<std::shared_ptr<const SeitenEintrag>> seiten;
        std::optional<QList<LesezeichenPtr>> zeichen;
        QFuture<Inhalt> zukunft;
    };
    std::optional<LeistenInhalt> _leistenInhaltStand;
    std::optional<bool> _seitenleisteOffen;
    std::optional<double> _seitenleisteBreite;
    double _griffStartBreite = 0;
    bool _breit = false;
    int _ocrStand = 0;
    int _ebenenStand = 0;
    // Set first thing when the editor ends: page layers that go with it
    // must not call back into it.
    bool _endet = false;
    // The navigator whose refused leave requests this editor answers.
    QPointer<QObject> _wacheNavigator;
    std::optional<QByteArray> _umgeformtPdf;
    std::optional<QByteArray> _umgeformtAus;
    std::optional<std::pair<int, bool>> _umgeformtArt;
    bool _umformungLaeuft = false;
    std::optional<QPointF> _lupenPosition;
    std::optional<QString> _ansichtEntfernt;
    std::optional<QList<QList<SeitenTextPtr>>> _ansichtSeitenTexte;
    std::optional<QList<QList<SeitenZusatz>>> _ansichtZusaetze;
    std::optional<QList<QList<TextAenderungPtr>>> _ansichtTextAenderungen;
    QList<QMatrix4x4> _verlauf;
    int _verlaufIndex = 0;
    std::optional<QString> _startKennwort;
    // Where the view stood before the viewer loaded a new rendering, so
    // that the reader stays where they were.
    std::optional<QMatrix4x4> _wiederherstellen;
    std::optional<int> _wiederherstellenSeite;
    QString _geoeffnetQuelle;
    // What the viewer had been handed when it last became ready.
    QString _bereitQuelle;
    bool _aktualisierungGeplant = false;
    // While the user pages, only the page display follows each page; the
    // rest of the editor (tool bar, side panel, menus) once the view has
    // rested on a page for a moment. Rebuilding all of it for every page
    // paged past cost more than drawing the page.
    QTimer _seitenRuhe;
    // The render job running now, so that waiting for it starts no second.
    QFuture<void> _laufenderRender;
    // Waiting for the viewer to show the latest rendering.
    QList<std::function<void()>> _nachBereit;
    // The automatic form recognition has run in this editor.
    bool _formularAutomatischVersucht = false;
    // The page list the automatic recognition produced (identity only).
    std::weak_ptr<const void> _erkannteListe;
    // The pending place request: completed once, by the next signature
    // field drawn.
    std::shared_ptr<QPromise<std::optional<std::pair<int, PdfRechteck>>>> _platzAnfrage;

    // ---- widgets ----
    QWidget* _appLeiste = nullptr;
    QLabel* _titel = nullptr;
    QToolButton* _leisteKnopf = nullptr;
    QToolButton* _rueckgaengigKnopf = nullptr;
    QToolButton* _wiederholenKnopf = nullptr;
    QToolButton* _modusKnopf = nullptr;
    QToolButton* _speichernKnopf = nullptr;
    QToolButton* _menueKnopf = nullptr;
    QWidget* _appLeisteEnde = nullptr;
    QProgressBar* _fortschritt = nullptr;
    QStackedWidget* _koerper = nullptr;

    // reading view
    QWidget* _lesen = nullptr;
    QWidget* _werkzeugPlatz = nullptr;
    QWidget* _suchPlatz = nullptr;
    bool _suchleisteOffen = false;
    QLineEdit* _suchfeld = nullptr;
    QLabel* _suchTreffer = nullptr;
    QProgressBar* _suchLaeuft = nullptr;
    QToolButton* _suchZurueck = nullptr;
    QToolButton* _suchVor = nullptr;
    QToolButton* _schwaerzenKnopf = nullptr;
    TextSucher* _sucher = nullptr;
    // The pages the main viewer's document was written from.
    std::optional<QList<QuellSeitePtr>> _viewerSeiten;
    pdf_editor_intern::AnsichtsFlaeche* _flaeche = nullptr;
    QWidget* _bereich = nullptr;
    pdf_editor_intern::Ladekreis* _laden = nullptr;
    pdf_editor_intern::TeilFlaeche* _teil = nullptr;
    PdfAnsicht* _ansicht = nullptr;
    PdfAnsichtSteuerung* _viewerEigen = nullptr;
    PdfAnsicht* _zweite = nullptr;
    PdfAnsichtSteuerung* _zweiterViewer = nullptr;
    pdf_editor_intern::Lupe* _lupe = nullptr;
    QWidget* _leiste = nullptr;
    Seitenleiste* _seitenleiste = nullptr;
    pdf_editor_intern::Leistengriff* _griff = nullptr;
    Statusleiste* _statusleiste = nullptr;
    // Inputs of the viewers' settings when they were last set.
    QString _einstellungsStand;
    QString _zweiterEinstellungsStand;

    // page organiser
    QWidget* _organisator = nullptr;
    SeitenRaster* _raster = nullptr;
    QLabel* _seitenStatus = nullptr;
    QToolButton* _alleKnopf = nullptr;
    QToolButton* _linksKnopf = nullptr;
    QToolButton* _rechtsKnopf = nullptr;
    QToolButton* _extrahierenKnopf = nullptr;
    QToolButton* _loeschenKnopf = nullptr;
    QToolButton* _mehrKnopf = nullptr;
    QMenu* _mehrMenue = nullptr;
};

}  // namespace velmor

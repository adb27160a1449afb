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
class EditorSeitenleiste;
class AnsichtSteuerung;
class AuswahlLeiste;
class EinklappbareLeiste;
class PdfAnsicht;
class PdfBearbeitung;
class SeitenEintrag;
class TextAufSeite;
enum class BereichsAktion;
struct NeuerSeitenText;
class SeitenEbenenKontext;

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
    // Below this window width the tool bar can be folded.
    static constexpr double schmalesFenster = 600;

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
    // The selection bar over the selected annotation, built anew by the page
    // overlay of the selection's page each time it builds.
    AuswahlLeiste* _auswahlLeisteBauen(QWidget* eltern);

    // ---- page layers and annotation callbacks (pdf_editor_ebenen.cpp) ------------

    // The layers over one page of the reading view, bottom first: the grid,
    // the page's guides, the annotation overlay, and the ruler handles.
    void _seitenEbenen(SeitenEbenenKontext& kontext);
    // The page's own annotations on shown layers; none while comments are
    // hidden or for an index outside the document.
    QList<AnmerkungPtr> _sichtbareAnmerkungen(int index) const;
    // Adds an annotation made on the page (one change step); an empty
    // author becomes the settings' author.
    void _anmerkungHinzufuegen(int index, const AnmerkungPtr& anmerkung);
    // The real length of a drawn calibration distance in metres.
    QFuture<std::optional<double>> _streckeErfragen();
    // A style change from the tool bar or the selection bar: kept for new
    // annotations, and applied to the selected annotation where its kind
    // has that property.
    void _stil(const AnmerkungsSteuerung::StilAenderung& s);
    // Replaces the selected annotation by `aendern`'s result (none keeps it)
    // in one change step and selects the result.
    void _auswahlAendern(const std::function<AnmerkungPtr(const Anmerkung&)>& aendern);
    // Asks the new text of the selected annotation.
    QFuture<void> _auswahlText();
    // Deletes the selected annotations in one change step.
    void _auswahlLoeschen();
    // Aligns the selected annotations on the primary one (one change step).
    void _ausrichten(Ausrichtung modus);
    // Converts the selected annotation into or out of a measurement.
    void _messungUmwandeln(const QString& ziel);
    // Adds text typed on the page to its content and waits until it shows.
    QFuture<void> _neuerText(int index, const PdfPunkt& punkt, const NeuerSeitenText& text);
    // Tab past the last (or before the first) text field of a page: opens
    // the first (last) writable text field of the nearest page beyond.
    QFuture<void> _feldTabEnde(int index, bool rueckwaerts);
    // The guides of a page; a page without guides has no entry.
    const QMap<int, QList<Hilfslinie>>& hilfslinien() const { return _anzeige.hilfslinien; }
    void _hilfslinienSetzen(int index, const QList<Hilfslinie>& linien);
    // A state change: runs the change (if any), rebuilds the editor from its
    // state and tells the workspace when the tab's look changed.
    void _zustand(const std::function<void()>& aenderung = {});

    // ---- the render snapshot ------------------------------------------------------

    // Rewrites the shown PDF when it is stale, as a busy job.
    QFuture<void> _ansichtAktualisieren();
    // The shown PDF still matches the edit model.
    bool _ansichtAktuell() const;
    // The number of removed foreign annotations of every page, joined by ",".
    QString _entferntStand() const;
    // The main viewer shows the rendering `quelle`: those waiting for it go
    // on.
    void _renderGezeigt(const QString& quelle);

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
    EditorSeitenleiste& seitenleiste() const;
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

    // ---- frame --------------------------------------------------------------------------

    void _rueckgaengig();
    void _wiederholen();

    // ---- main menu and command search (pdf_editor_menue.cpp) -------------------

    // Rebuilds the command list of the main menu from the editor's state.
    void _hauptmenue(bool seitenModus);
    // Opens the main menu under its button.
    void _hauptmenueOeffnen();
    // The command search over the last built command list; nothing while busy.
    QFuture<void> _befehlSuchen();
    const QList<Befehl>& befehle() const { return _befehle; }
    bool transparenzgitter() const { return _anzeige.transparenzgitter; }
    // The document's attached files: listed, saved, removed and added
    // (changes count at the next save).
    QFuture<void> _anhaenge();

    // ---- page text (pdf_editor_text.cpp) ---------------------------------------

    // The on-page text editing that is open: the page, what was tapped and
    // a counter that gives each opening its own editor.
    struct TextBearbeitung {
        int index = 0;
        TextObjektInfo info;
        int zaehler = 0;
        // What the field held and the format chosen, for an editor made
        // anew when a new rendering replaces the page's layers while it is
        // open.
        std::optional<TextEntwurf> entwurf;
    };
    // A tap with the text tool at a point of the page with that index:
    // ends an open in-place editor (applying it) and opens one on the text
    // there, or says that there is none. Reads the page only once the
    // shown PDF holds every stored change.
    QFuture<void> _textAntippen(int index, PdfPunkt punkt);
    // The in-place editor's end: closes it and applies the change, if any.
    void _textAufSeiteEnde(TextAenderungPtr aenderung);
    // The in-place editor's "Mehr …": closes it and opens the edit dialog.
    QFuture<void> _textImDialog(const QString& text);
    // Stores one text change of the page as one undo step, after the font
    // preview found its text on the page; says so and stores nothing when
    // it did not.
    QFuture<void> _textUebernehmen(int index, TextAenderungPtr aenderung);
    // The in-place editor for the page's overlay: made when the open
    // editing is on this page, otherwise null. The overlay owns it.
    TextAufSeite* _textAufSeiteBauen(const AnsichtSeite& seite, QWidget* eltern);
    const std::optional<TextBearbeitung>& textBearbeitung() const { return _textBearbeitung; }
    TextAufSeite* textAufSeite() const;
    // A save's message followed by the note that stored text changes were
    // not found while it wrote, if they were.
    QString _mitTextHinweis(const QString& meldung) const;
    // Search and replace over the page text of the whole document.
    QFuture<void> _textErsetzen();
    // Runs `weiter` once the viewer shows the current edit model (a stale
    // rendering is renewed first); with false when that fails.
    void _wennAnsichtAktuell(std::function<void(bool)> weiter, int runde = 0);

    // ---- input dialogs -------------------------------------------------------------

    // One number or one line of text over the editor; none when cancelled.
    QFuture<std::optional<double>> _zahlErfragen(const QString& erklaerung, const QString& titel,
                                                 const QString& praefix = {}, const QString& suffix = {},
                                                 const QString& vorgabe = {});
    QFuture<std::optional<QString>> _textErfragen(const QString& titel, const QString& vorgabe = {});

    void _modusSetzen(EditorModus modus);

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
    SeitenLayout seitenLayout() const { return _anzeige.seitenLayout; }
    AnsichtSteuerung& viewer() const { return *_viewer; }
    PdfAnsicht* ansicht() const;
    AnmerkungsSteuerung& steuerung() const { return *_steuerung; }
    const std::shared_ptr<PdfBearbeitung>& bearbeitung() const { return _bearbeitung; }

protected:
    void changeEvent(QEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;
    void resizeEvent(QResizeEvent* ereignis) override;

private:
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

    // Rebuilds every part from the state.
    void _aktualisieren();
    void _aktualisierenSpaeter();
    void _einstellungenGeaendert();
    EditorAktionen _aktionen();

    // frame (pdf_editor_rahmen.cpp)
    void _rahmenBauen();
    void _rahmenAktualisieren();
    void _texteSetzen();
    void _symboleSetzen();

    // The tool bar above the viewer: built once, its callbacks renewed on
    // every update; below 600 pixels of window width it sits in the
    // collapsible bar.
    void _werkzeugleisteAktualisieren();
    WerkzeugleistenRueckrufe _werkzeugRueckrufe();
    // The annotation overlay of one page, with its inputs bound to the page.
    void _anmerkungsEbene(SeitenEbenenKontext& kontext, int index);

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
    // Running busy jobs.
    int _laufend = 0;
    std::optional<QByteArray> _ansichtPdf;
    std::optional<QList<QuellSeitePtr>> _ansichtSeiten;
    int _ansichtNummer = 0;
    std::unique_ptr<AnmerkungsSteuerung> _steuerung;
    AnsichtSteuerung* _viewer = nullptr;
    std::optional<int> _aktuelleSeite;
    int _ocrStand = 0;
    int _ebenenStand = 0;
    // Set first thing when the editor ends: page layers that go with it
    // must not call back into it.
    bool _endet = false;
    std::optional<QString> _ansichtEntfernt;
    std::optional<QList<QList<SeitenTextPtr>>> _ansichtSeitenTexte;
    std::optional<QList<QList<SeitenZusatz>>> _ansichtZusaetze;
    std::optional<QList<QList<TextAenderungPtr>>> _ansichtTextAenderungen;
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
    std::optional<TextBearbeitung> _textBearbeitung;
    int _textZaehler = 0;
    QPointer<TextAufSeite> _textAufSeite;
    // The last note of text changes a write did not find.
    QString _textHinweis;

    // ---- widgets ----
    QWidget* _appLeiste = nullptr;
    QLabel* _titel = nullptr;
    QToolButton* _leisteKnopf = nullptr;
    QToolButton* _rueckgaengigKnopf = nullptr;
    QToolButton* _wiederholenKnopf = nullptr;
    QToolButton* _modusKnopf = nullptr;
    QToolButton* _speichernKnopf = nullptr;
    QToolButton* _menueKnopf = nullptr;
    QList<Befehl> _befehle;
    hauptmenue::Zustand _menueStand;
    QPointer<QMenu> _offenesMenue;
    QWidget* _appLeisteEnde = nullptr;
    QProgressBar* _fortschritt = nullptr;
    QStackedWidget* _koerper = nullptr;

    // reading view
    QWidget* _lesen = nullptr;
    Werkzeugleiste* _werkzeugleiste = nullptr;
    EinklappbareLeiste* _einklappbar = nullptr;
    // The narrow window's tool bar is expanded; per editor, never saved.
    bool _leisteAufgeklappt = false;
};

}  // namespace velmor

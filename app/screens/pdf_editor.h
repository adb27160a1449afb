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

    // ---- page layers and annotation callbacks (pdf_editor_ebenen.cpp) ------------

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

    bool transparenzgitter() const { return _anzeige.transparenzgitter; }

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
};

}  // namespace velmor

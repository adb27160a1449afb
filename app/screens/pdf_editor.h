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
// The commands live in families (app/screens/editor/), each a class with
// the state only it uses. The editor is the frame that owns them: the app
// bar (pdf_editor_rahmen.cpp), the two modes, the render snapshot and the
// three rules. A family reaches the editor and the other families only
// through the context (pdf_editor_kontext.cpp implements it).

#include "data/dokument/quell_dokument.h"
#include "data/dokument/seiten_zusatz.h"
#include "data/seitentext/seiten_text.h"
#include "data/seitentext/text_aenderung.h"
#include "screens/editor/kontext.h"
#include "screens/editor_aktionen.h"
#include "screens/pdf_editor_anschluss.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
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
class EditorStruktur;
class EditorDruck;
class EditorExportieren;
class EditorAnalyse;
class EditorVorlesen;
class EditorGestalten;
class EditorSchuetzen;
class EditorSeitenbefehle;
class EditorSignieren;
class EditorSignaturen;
class EditorSeitenwerkzeuge;
class EditorSeitenEbenen;
class EditorSeitentext;
class EditorSeitenleiste;
class EditorKommentarAustausch;
class EditorDateibefehle;
class EditorNetzdruck;
class AnsichtSteuerung;
class PdfAnsicht;
class PdfBearbeitung;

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

    // What each of them does is told where the families see them (EditorKontext).
    QFuture<void> _aendern(const std::function<void()>& aenderung);
    QFuture<bool> _ausfuehren(std::function<QFuture<void>()> auftrag);
    void _meldung(const QString& text);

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
    QList<int> _ansichtIndizes() const;
    // Runs `weiter` once the viewer shows the current edit model (a stale
    // rendering is renewed first); with false when that fails.
    void _wennAnsichtAktuell(std::function<void(bool)> weiter, int runde = 0);
    // Ends every input that still holds typed text (a form field being
    // filled, text being written on a page, the in-place editor of page
    // text) the way leaving it would, so that a save, a print, an export,
    // closing or another tab sees what the user sees. The future completes
    // once what they held is in the edit model and the view shows it; it is
    // finished at once when nothing was open.
    QFuture<void> _eingabenUebernehmen();
    // Completes once no write of the shown PDF runs any more.
    QFuture<void> _ansichtSchreibenAbwarten();
    // Runs `befehl` once the open inputs are committed; at once, in this
    // call, when none was open.
    QFuture<void> _nachEingaben(std::function<QFuture<void>()> befehl);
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
    EditorStruktur& struktur() const;
    EditorKommentarAustausch& kommentarAustausch() const;
    EditorDruck& druck() const;
    EditorVorlesen& vorlesen() const;
    EditorGestalten& gestalten() const;
    EditorSchuetzen& schuetzen() const;
    EditorSeitenbefehle& seitenbefehle() const;
    EditorSignieren& signieren() const;
    EditorSignaturen& signaturen() const;
    EditorSeitenwerkzeuge& seitenwerkzeuge() const;
    EditorDateibefehle& dateibefehle() const;
    EditorExportieren& exportieren() const;
    EditorAnalyse& analyse() const;
    EditorNetzdruck& netzdruck() const;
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
    int ansichtNummer() const { return _gezeigt.nummer; }
    const std::optional<QByteArray>& ansichtPdf() const { return _gezeigt.pdf; }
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

    // Messages for what is not offered (see EditorKontext).
    bool _verfuegbar(bool vorhanden, const QString& sonst);
    bool _angeboten(bool vorhanden, const QString& titel);

    // Rebuilds every part from the state.
    void _aktualisieren();
    void _aktualisierenSpaeter();
    void _einstellungenGeaendert();
    EditorAktionen _aktionen();

    // the app bar (pdf_editor_rahmen.cpp)
    void _rahmenBauen();
    // The page organiser, once.
    void _organisatorBauen();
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
    std::unique_ptr<AnmerkungsSteuerung> _steuerung;
    AnsichtSteuerung* _viewer = nullptr;
    std::optional<int> _aktuelleSeite;
    // Set first thing when the editor ends: page layers that go with it
    // must not call back into it.
    bool _endet = false;
    bool _aktualisierungGeplant = false;
    // While the user pages, only the page display follows each page; the
    // rest of the editor (tool bar, side panel, menus) once the view has
    // rested on a page for a moment. Rebuilding all of it for every page
    // paged past cost more than drawing the page.
    QTimer _seitenRuhe;
    // How often _aktualisieren() ran.
    quint64 _aktualisierungen = 0;

    // The render snapshot: what the shown PDF was written from.
    struct Gezeigt {
        std::optional<QByteArray> pdf;
        std::optional<QList<QuellSeitePtr>> seiten;
        int nummer = 0;
        int ocrStand = 0;
        int ebenenStand = 0;
        std::optional<QString> entfernt;
        std::optional<QList<QList<SeitenTextPtr>>> seitenTexte;
        std::optional<QList<QList<SeitenZusatz>>> zusaetze;
        std::optional<QList<QList<TextAenderungPtr>>> textAenderungen;
        // What the viewer had been handed when it last became ready.
        QString bereitQuelle;
        // Ends when the view is written up to the model's state as it stood
        // at the last request: the running write and those that follow it.
        QFuture<void> laufenderRender;
        // A write runs now: a new request waits for it and renders after.
        bool schreibt = false;
        // Waiting for the viewer to show the latest rendering.
        QList<std::function<void()>> nachBereit;
    } _gezeigt;

    // ---- widgets ----
    struct AppLeiste {
        QWidget* leiste = nullptr;
        QLabel* titel = nullptr;
        QToolButton* leisteKnopf = nullptr;
        QToolButton* rueckgaengigKnopf = nullptr;
        QToolButton* wiederholenKnopf = nullptr;
        QToolButton* modusKnopf = nullptr;
        QToolButton* speichernKnopf = nullptr;
        QToolButton* menueKnopf = nullptr;
        QWidget* ende = nullptr;
        QProgressBar* fortschritt = nullptr;
    } _app;
    // The body: the reading view or the page organiser.
    QStackedWidget* _koerper = nullptr;
    QWidget* _lesen = nullptr;
};

}  // namespace velmor

#pragma once
// The page overlay of the reading view: one AnmerkungsEbene lies over every
// laid-out page, exactly covering the page as painted, under the element
// key "ebene_" + 0-based page index. It paints the page's own annotations,
// form fields and drafts through the annotation painter and turns mouse,
// pen, finger and trackpad input on the page into annotation work.
//
// The overlay owns no document data. It reads the page's annotations,
// foreign annotations and fields through the editor's callbacks each time it
// is built and hands every change to the editor through callbacks; the
// editor applies each as one undoable step and notifies the tool state,
// which rebuilds every overlay of that editor. Its only long-lived inputs
// are the tool state and the editor's zoom controller.
//
// The viewer keeps the widget (and with it the state of a drag, a draft or
// an entry) across rebuilds as long as the builder asks for the same key;
// each build hands it fresh inputs (setzeEingaben).
//
// Pointer routing. In mode hand the overlay takes a press only where it
// has something to tap: a fillable form field, an own annotation or a text
// markup of another program; everything else (panning, zooming, text
// selection, the file's links, the context menu) goes to the viewer. A
// press the overlay took that then travels more than 18 pixels pans the
// view instead of tapping. In every other mode the overlay takes every
// pointer event on the page: one pointer draws, moves or frames; a second
// one turns the gesture into a two-finger zoom and discards what the first
// drew; the middle button pans; the wheel goes to the viewer. With pen-only
// input on, fingers navigate (one pans, two zoom) and pen, mouse and
// trackpad draw.
//
// Text written on the page and form fields filled inline are the job of a
// text-entry companion (EbenenTexteingabe) the editor supplies; without one
// a text is asked in the editor's text dialog and every field tap goes to
// feldAntippen.

#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/formular/formular.h"
#include "plattform/pdf_ansicht.h"
#include "widgets/anmerkungs_maler.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QTabletEvent;
class QTouchEvent;
class QWheelEvent;

namespace velmor {

class AnmerkungsEbene;
class ViewerZweiFingerZoom;

// What moves and zooms the viewer while a gesture runs on the page (the
// editor's two-finger zoom controller). Positions are global (screen)
// coordinates. A member left empty does nothing.
struct EbenenZoom {
    // Remembers the view and the document point under `fokus`.
    std::function<void(const QPointF& fokus)> zoomBeginnen;
    // Scales the remembered view by `faktor` and keeps the remembered
    // document point under `fokus` (factor 1: the page follows the pointer).
    std::function<void(const QPointF& fokus, double faktor)> zoomAktualisieren;
    std::function<void()> zoomBeenden;
    // Scrolls or zooms as a wheel turn on the viewer itself does.
    std::function<void(QWheelEvent* ereignis)> mausrad;
};

// A text about to be written on the page.
struct SchreibEintrag {
    // `text`, `textkasten` or `legende`; `text` for page text.
    AnmerkungsArt art = AnmerkungsArt::text;
    // Top-left corner of the text (of the box for a `legende`).
    PdfPunkt punkt;
    // The text goes into the page content (through neuerText), not into an
    // annotation.
    bool seitenText = false;
    // The pointer tip of a `legende`.
    std::optional<PdfPunkt> spitze;
    // Clockwise quarter turns of the page as shown when typing began: the
    // annotation reads upright so.
    int drehung = 0;
};

// A new text for the page content: font size, standard PDF font name, text.
struct NeuerSeitenText {
    double groesse = 12;
    QString schrift;
    QString text;
};

// Text entry and inline field entry of one overlay. Created once per overlay
// (through AnmerkungsEbenenEingaben::texteingabe) and destroyed with it;
// its boxes are children of the overlay.
class EbenenTexteingabe {
public:
    virtual ~EbenenTexteingabe() = default;

    // Opens text entry for the record (replacing an open one).
    virtual void schreibenBeginnen(const SchreibEintrag& eintrag) = 0;
    // The open text entry, none when closed.
    virtual std::optional<SchreibEintrag> schreibEintrag() const = 0;
    // Commits and closes text entry; nothing when none is open.
    virtual void schreibenBeenden() = 0;

    // A tap on a field: fills a fillable text field inline, hands every
    // other field to feldAntippen.
    virtual void feldTippen(const FormFeldZeiger& feld) = 0;
    // The field being filled, null when none.
    virtual FormFeldZeiger feld() const = 0;
    // Commits and closes field entry; nothing when no field is open.
    virtual void feldBeenden() = 0;
    // Takes the tool state's field request when it names this page; run at
    // the start of every build.
    virtual void feldAnfrageBearbeiten() = 0;

    // Places the boxes; run at the end of every build (inputs or size
    // changed).
    virtual void aufbauen() = 0;
};

// The inputs of one build, the callbacks bound to this page by the editor.
// An empty callback does nothing and returns empty values.
struct AnmerkungsEbenenEingaben {
    // Foreign annotations of the page in document order; empty while
    // comments are hidden.
    std::function<QList<FremdeAnmerkungPtr>()> fremde;
    // The pages of the document, for the page a link leads to.
    std::function<int()> seitenzahl;
    // Opens the editor's dialog for a foreign annotation.
    std::function<void(const FremdeAnmerkungPtr&)> fremdeAntippen;
    // Builds the selection bar for the current selection; the overlay takes
    // it as its child and positions it.
    std::function<QWidget*()> auswahlLeiste;
    // Adds new text to the page content at a point.
    std::function<void(const PdfPunkt&, const NeuerSeitenText&)> neuerText;
    // The page as the viewer shows it.
    AnsichtSeite pdfSeite;
    // 0-based index of the page.
    int seitenIndex = 0;
    // The page's own annotations in drawing order, without those on hidden
    // layers; empty while comments are hidden.
    std::function<QList<AnmerkungPtr>()> anmerkungen;
    // The editor's tool state; the overlay listens to it.
    QPointer<AnmerkungsSteuerung> steuerung;
    // One undoable change each.
    std::function<void(const AnmerkungPtr&)> beiHinzufuegen;
    std::function<void(const AnmerkungPtr&)> beiEntfernen;
    std::function<void(const AnmerkungPtr& alt, const AnmerkungPtr& neu)> beiErsetzen;
    // The editor's modal text dialog (title, default); none when cancelled.
    std::function<QFuture<std::optional<QString>>(const QString& titel, const QString& vorgabe)> textErfragen;
    // The same dialog for a text of one line, where Enter confirms (a link
    // target); without it the text dialog asks.
    std::function<QFuture<std::optional<QString>>(const QString& titel, const QString& vorgabe)> zeileErfragen;
    // The real length of a drawn distance in metres; none when cancelled or
    // not a finite number.
    std::function<QFuture<std::optional<double>>()> streckeErfragen;
    // The editor's zoom controller; or, where a member of `zoom` is set,
    // that member instead.
    ViewerZweiFingerZoom* zweiFingerZoom = nullptr;
    EbenenZoom zoom;
    // The page's form fields.
    std::function<QList<FormFeldZeiger>()> felder;
    // The document's tab order runs by columns.
    bool spaltenFolge = false;
    // Continues Tab navigation on the next (or previous) page with fillable
    // text fields.
    std::function<void(bool rueckwaerts)> feldTabEnde;
    // Follows an own link, plays a sound, saves an attachment's file.
    std::function<void(const AnmerkungPtr&)> linkAnmerkung;
    // A tap on a field the overlay does not fill inline.
    std::function<void(const FormFeldZeiger&)> feldAntippen;
    // Sets a field's value (by name), one undoable change.
    std::function<void(const FormFeldZeiger&, const QString&)> feldWertSetzen;
    // Proposes a new field of the type in the page rectangle.
    std::function<void(FeldTyp, const PdfRechteck&)> feldAnlegen;
    // Starts editing the existing page text at the point.
    std::function<void(const PdfPunkt&)> textAntippen;
    // The scale (N of 1:N) of the page's measuring area at the point.
    std::function<std::optional<double>(const PdfPunkt&)> massstabBei;
    // Stores a scale for the page's measuring area at the point.
    std::function<void(const PdfPunkt&, double)> massstabSpeichern;
    // The text lines under a dragged box (top line first), for snapping
    // text markup. Empty: the lines are read from `dokumentHandle`.
    std::function<QFuture<QList<PdfRechteck>>(const PdfRechteck& box)> textZeilen;
    // The engine document the viewer shows (0: no text to snap to).
    qint64 dokumentHandle = 0;
    // Makes the overlay's text-entry companion; empty: none (see above).
    std::function<std::unique_ptr<EbenenTexteingabe>(AnmerkungsEbene& ebene)> texteingabe;
};

class AnmerkungsEbene : public QWidget, public ZeigerWunsch {
    Q_OBJECT
public:
    // Pixels a pointer may travel before a press becomes a drag.
    static constexpr double tippWeg = 18;

    // The overlay of the context's page under "ebene_" + index, kept from
    // the last build when there was one, with the given inputs. The page
    // and the engine document handle are taken from the context when the
    // inputs leave them unset.
    static AnmerkungsEbene* bauen(SeitenEbenenKontext& kontext, AnmerkungsEbenenEingaben eingaben);
    static QString schluessel(int seitenIndex);

    explicit AnmerkungsEbene(QWidget* eltern = nullptr);
    ~AnmerkungsEbene() override;

    // Takes the inputs of a new build and rebuilds.
    void setzeEingaben(AnmerkungsEbenenEingaben eingaben);
    const AnmerkungsEbenenEingaben& eingaben() const { return _e; }
    AnmerkungsSteuerung* steuerung() const { return _e.steuerung; }
    int seitenIndex() const { return _e.seitenIndex; }
    AngezeigteSeite angezeigteSeite() const;

    // Rebuilds: reads the annotations again, repaints, places the selection
    // bar and the entry boxes.
    void aufbauen();

    // Mapping between overlay positions and page space for the overlay's
    // current size.
    PdfPunkt zuPdf(const QPointF& position) const;
    QPointF zuBildschirm(const PdfPunkt& punkt) const;
    // Painted width ÷ displayed page width (1 without a page width).
    double zoomFaktor() const;

    // The text-entry companion, null without one.
    EbenenTexteingabe* texteingabe() const { return _texteingabe.get(); }
    // Adds an unfinished polyline or count that would be kept when its tool
    // ended (see _punktEntwurfPruefen) to the page now and ends the draft:
    // a save or close must not leave those marks outside the document.
    // Any other draft stays as it is.
    void entwurfUebernehmen();

    // ---- for tests and diagnostics ------------------------------------------------
    // The annotation being created, null without one.
    AnmerkungPtr entwurf() const { return _entwurf; }
    // The annotation being moved or resized as it is shown now.
    AnmerkungPtr gezogenNeu() const { return _gezogenNeu; }
    bool zoomt() const { return _zoomt; }

    bool zeigerGewuenscht(const ZeigerAnfrage& anfrage) const override;

signals:
    // An asynchronous step (a dialog answer, the text of the page) finished
    // and its result was handed on.
    void schrittFertig();

protected:
    bool event(QEvent* ereignis) override;
    void paintEvent(QPaintEvent* ereignis) override;
    void resizeEvent(QResizeEvent* ereignis) override;
    void mousePressEvent(QMouseEvent* ereignis) override;
    void mouseMoveEvent(QMouseEvent* ereignis) override;
    void mouseReleaseEvent(QMouseEvent* ereignis) override;
    void mouseDoubleClickEvent(QMouseEvent* ereignis) override;
    void wheelEvent(QWheelEvent* ereignis) override;
    void contextMenuEvent(QContextMenuEvent* ereignis) override;
    void tabletEvent(QTabletEvent* ereignis) override;
    void leaveEvent(QEvent* ereignis) override;

private:
    struct Zeiger;
    enum class ZeigerTyp { maus, finger, stift, radierer };

    // ---- building -------------------------------------------------------------
    void _steuerungVerbinden();
    void _malerAufbauen();
    void _auswahlLeisteAn();
    void _feldZieleAufbauen();
    void _punktEntwurfPruefen();
    // Whether an unfinished point-by-point draft is kept when it ends.
    static bool _entwurfBleibt(const Anmerkung& entwurf);
    // Ends the point-by-point draft; gives it when it is kept.
    AnmerkungPtr _punktEntwurfBeenden();
    bool _handModus() const;

    // ---- pointers and gestures ------------------------------------------------
    // Every mouse event: press, double click, move, release.
    void _maus(QMouseEvent* e);
    void _fingerAuf(const Zeiger& z);
    void _fingerBewegt(const Zeiger& z);
    void _fingerAb(const Zeiger& z);
    bool _istStift(ZeigerTyp t) const { return t == ZeigerTyp::stift || t == ZeigerTyp::radierer; }
    bool _istFingerImStiftmodus(ZeigerTyp t) const;
    void _fingerAusGeste();
    void _beruehrungAuf(int id, const QPointF& global);
    void _beruehrungBewegt(int id, const QPointF& global);
    void _beruehrungAb(int id);
    void _navigationBeginnen();
    // The recogniser: pointers of the accepted kinds, tap or scale gesture.
    bool _erkennerNimmt(ZeigerTyp t) const;
    void _erkennerAuf(const Zeiger& z);
    void _erkennerBewegt(const Zeiger& z);
    void _erkennerAb(const Zeiger& z);
    QPointF _fokusLokal() const;
    QPointF _fokusGlobal() const;
    double _spanne() const;
    void _gesteStart(const QPointF& lokal, const QPointF& global, int zeiger);
    void _gesteAktualisieren(const QPointF& lokal, const QPointF& global, double skala, int zeiger);
    void _gesteEnde(int zeiger);
    void _gesteBeenden();
    void _zoomStarten(const QPointF& global, double skala);
    // Mode hand.
    void _handAuf(const Zeiger& z, Qt::MouseButtons tasten);
    void _handBewegt(const Zeiger& z);
    void _handAb(const Zeiger& z);
    void _handAbbrechen();

    // ---- hit tests ------------------------------------------------------------
    AnmerkungPtr _treffer(const PdfPunkt& p) const;
    FremdeAnmerkungPtr _fremdeBei(const PdfPunkt& p, bool nurMarkierungen = false) const;
    FormFeldZeiger _feldBei(const PdfPunkt& p) const;
    std::optional<int> _eckeBei(const PdfPunkt& p) const;
    bool _tippbaresFeld(const FormFeld& f) const;
    bool _anmerkungAntippen(const PdfPunkt& p);

    // ---- what each mode does ----------------------------------------------------
    void _tippen(const QPointF& position);
    void _start(const QPointF& position);
    void _ziehen(const QPointF& position);
    void _ende();
    void _abbrechen();
    AnmerkungPtr _anmerkung(const QList<PdfPunkt>& punkte) const;
    void _messpunkt(AnmerkungsArt art, const PdfPunkt& p);
    void _messungFertig();
    AnmerkungPtr _platzieren(AnmerkungsArt art, const PdfPunkt& p) const;
    void _einfuegenOderNotiz(AnmerkungsArt art, const PdfPunkt& p);
    void _textAendern(const AnmerkungPtr& a, const QString& titel);
    void _schreibenBeginnen(SchreibEintrag eintrag);
    void _feldTippen(const FormFeldZeiger& feld);
    // Hands a finished draft on (after its dialog or text snapping).
    void _entwurfFertig(AnmerkungPtr entwurf);
    void _hinweis(const QString& text);
    void _hinweisWeg();

    AnmerkungsEbenenEingaben _e;
    QMetaObject::Connection _steuerungsVerbindung;
    QPointer<AnmerkungsSteuerung> _verbunden;
    std::unique_ptr<EbenenTexteingabe> _texteingabe;
    // What stays while a pointer moves, kept as a picture up to
    // grundPixelMax pixels, and what follows the pointer.
    static constexpr qint64 grundPixelMax = 4 * 1024 * 1024;
    std::unique_ptr<AnmerkungsMaler> _maler;
    std::unique_ptr<AnmerkungsMaler> _oben;
    std::unique_ptr<AnmerkungsMaler> _hervorMaler;
    QImage _grund;
    bool _grundGueltig = false;
    QList<AnmerkungPtr> _anmerkungen;
    QPointer<QWidget> _leiste;
    QList<QPointer<QWidget>> _feldZiele;
    // Outdates asynchronous steps of an earlier overlay state.
    std::shared_ptr<bool> _lebt = std::make_shared<bool>(true);

    // The state of the page's work, as it was described above.
    AnmerkungPtr _entwurf;
    QList<PdfPunkt> _punkte;
    std::optional<PdfPunkt> _zeigerPunkt;
    std::optional<QPointF> _abPosition;
    AnmerkungPtr _gezogen;
    std::optional<PdfPunkt> _ziehStart;
    AnmerkungPtr _gezogenNeu;
    std::optional<int> _ecke;
    std::optional<PdfPunkt> _feldStart;
    std::optional<PdfRechteck> _feldEntwurf;
    bool _zoomt = false;
    double _zoomFaktor = 1;
    int _zeigerAnzahl = 0;
    bool _mehrfinger = false;
    QSet<int> _zeiger;
    bool _mittelZug = false;
    int _mittelId = -1;
    bool _mittelTaste = false;
    // Touches that navigate while pen-only input is on: id → global position.
    QMap<int, QPointF> _beruehrungen;
    QList<int> _beruehrungsFolge;
    double _startAbstand = 1;
    std::optional<int> _handZeiger;
    std::optional<QPointF> _handStart;
    bool _handSchiebt = false;

    // The recogniser's pointers: id → (down position, current local,
    // current global), in the order they went down.
    struct ErkennerZeiger {
        QPointF ab;
        QPointF lokal;
        QPointF global;
    };
    QMap<int, ErkennerZeiger> _erkannt;
    QList<int> _erkanntFolge;
    bool _gesteLaeuft = false;
    bool _tippMoeglich = false;
    double _startSpanne = 0;
    // Ids of touch points and pens the overlay took (their mouse doubles
    // are ignored).
    bool _tabletAktiv = false;
    Qt::KeyboardModifiers _tasten;
};

}  // namespace velmor

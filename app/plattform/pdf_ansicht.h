#pragma once
// The PDF viewer component: a scrollable, zoomable widget that shows the
// pages of one AnsichtDokument, renders them on the engine thread, and
// carries text selection, link handling, page painters and page overlays.
//
// Rendering never runs on the user-interface thread. Visible pages render
// at high priority, the pages around them at normal priority; queued
// renders of pages that left the view are dropped. Until its image arrives
// a page shows its page colour; after a zoom the old images are shown
// scaled until the zoom has settled and the sharp ones arrive. Past the
// scale the render-scale rule allows for whole pages, the visible part of
// a page is rendered at the full scale on top.
//
// Pointer input over the pages: a left drag that starts on text selects
// text (when selection is enabled), one that starts elsewhere pans; a tap
// on a link calls the link handler; the wheel scrolls (Shift: sideways,
// Ctrl: zoom about the pointer); a secondary click opens the context menu.
//
// Page layers (the per-page overlay builder) sit over their page as child
// widgets. For each press, double click, wheel turn or context-menu request
// over a layer the viewer asks the layer whether it wants the event there
// (ZeigerWunsch); a layer that does not implement ZeigerWunsch wants every
// event (Qt's usual rule), one that says no hands the event, and the drag
// it starts, to the viewer. Painter-only layers set
// Qt::WA_TransparentForMouseEvents and never see events.

#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/ansicht_typen.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace velmor {

class PdfAnsicht;
class SeitenBildSpeicher;

// ---- the pointer rule --------------------------------------------------------

enum class ZeigerArt { Druecken, Doppelklick, Rad, Kontextmenue };

struct ZeigerAnfrage {
    ZeigerArt art = ZeigerArt::Druecken;
    QPointF position;      // in the layer's own coordinates
    int seite = 0;         // 1-based page the layer belongs to
    PdfPunkt seitenPunkt;  // the same point in page space
    Qt::MouseButton taste = Qt::NoButton;
    Qt::KeyboardModifiers tasten;
};

// Implemented by page layers that take only some pointer events: true
// keeps the event (and the drag it starts) for the layer, false hands it
// to the viewer (panning, zoom, text selection, link taps).
class ZeigerWunsch {
public:
    virtual ~ZeigerWunsch() = default;
    virtual bool zeigerGewuenscht(const ZeigerAnfrage& anfrage) const = 0;
};

// ---- overlay builders ----------------------------------------------------------

// The layers one builder made, in stacking order (kept by the viewer).
struct EbenenListe {
    QList<std::pair<QString, QPointer<QWidget>>> ebenen;
};

// What an overlay builder gets: the viewer, its controller, and `ebene`,
// which hands out the layer widget of a key: the one built under that key
// before (its inner state kept) or a new one from `erzeugen`. The layers
// are stacked in the order `ebene` is called; layers of earlier builds not
// asked for again are removed.
class EbenenKontext {
public:
    virtual ~EbenenKontext() = default;
    PdfAnsicht& ansicht() const { return *_ansicht; }
    AnsichtSteuerung& steuerung() const;

    QWidget* ebene(const QString& schluessel, const std::function<QWidget*()>& erzeugen);
    // The same, typed: a layer of another type under the key is replaced.
    template <typename W>
    W* ebene(const QString& schluessel, const std::function<W*()>& erzeugen) {
        QWidget* w = _ebene(schluessel, [&]() -> QWidget* { return erzeugen(); },
                            [](QWidget* vorhanden) { return dynamic_cast<W*>(vorhanden) != nullptr; });
        return static_cast<W*>(w);
    }

protected:
    EbenenKontext(PdfAnsicht* ansicht, QWidget* traeger, EbenenListe* liste)
        : _ansicht(ansicht), _traeger(traeger), _liste(liste) {}
    QWidget* _ebene(const QString& schluessel, const std::function<QWidget*()>& erzeugen,
                    const std::function<bool(QWidget*)>& passt);
    friend class PdfAnsicht;

    PdfAnsicht* _ansicht;
    QWidget* _traeger;
    EbenenListe* _liste;
    QList<std::pair<QString, QPointer<QWidget>>> _neu;
};

// The per-page overlay: layers fill the page (the viewer sizes them).
class SeitenEbenenKontext : public EbenenKontext {
public:
    const AnsichtSeite& seite() const { return _seite; }
    // The page on screen, in viewer-local coordinates.
    const QRectF& seitenRechteck() const { return _rechteck; }

private:
    friend class PdfAnsicht;
    SeitenEbenenKontext(PdfAnsicht* ansicht, QWidget* traeger, EbenenListe* liste, AnsichtSeite seite,
                        QRectF rechteck)
        : EbenenKontext(ansicht, traeger, liste), _seite(std::move(seite)), _rechteck(rechteck) {}
    AnsichtSeite _seite;
    QRectF _rechteck;
};

// The whole-viewer overlay: layers are children of the viewer over the
// pages; the builder places them itself (the viewer's size is ansicht().size()).
class AnsichtsEbenenKontext : public EbenenKontext {
private:
    friend class PdfAnsicht;
    using EbenenKontext::EbenenKontext;
};

using SeitenEbenenBauer = std::function<void(SeitenEbenenKontext& kontext)>;
using AnsichtsEbenenBauer = std::function<void(AnsichtsEbenenKontext& kontext)>;

// ---- context menu --------------------------------------------------------------

struct KontextMenueAnfrage {
    bool auswahlAktiviert = false;
    QPointF position;  // viewer-local
    PdfAnsicht* ansicht = nullptr;
    std::function<void()> schliessen;  // removes the menu
};
// The menu as a widget (shown over the viewer, which is covered by a layer
// that closes it on a click outside), or null for no menu.
using KontextMenueBauer = std::function<QWidget*(const KontextMenueAnfrage& anfrage)>;

// ---- settings -----------------------------------------------------------------

struct PdfAnsichtEinstellungen {
    double seitenRand = 8;  // margin around and gap between pages
    SeitenLayoutFunktion layout;  // none: one column
    QColor hintergrund = QColor::fromRgba(0xFF9E9E9E);
    QColor seitenFarbe = Qt::white;  // the placeholder until the image is there
    // Page shadow: colour, offset, blur and spread.
    QColor schattenFarbe = QColor::fromRgba(0x8A000000);
    QPointF schattenVersatz = {2, 2};
    double schattenUnschaerfe = 4;
    double schattenAusdehnung = 2;
    std::optional<FarbMatrix> farbFilter;  // page images only
    bool anmerkungenZeichnen = true;       // the file's annotations and form fields
    bool textAuswahl = true;
    QColor auswahlFarbe = QColor(0x33, 0x90, 0xFF, 0x66);
    // Bytes of page images kept at most; the viewer keeps no more than ten
    // screenfuls of all screens (at least 64 MiB) below this.
    qint64 bildSpeicher = 536870912;
    RenderSkalaRegel renderSkala;     // none: ansicht_geometrie::standardRenderSkala
    double maxSkala = 8;
    SeitenAnker standardAnker = SeitenAnker::Oben;
    QList<SeitenMaler> hintergrundMaler;
    QList<SeitenMaler> seitenMaler;
    AnsichtsEbenenBauer ansichtsEbenen;
    SeitenEbenenBauer seitenEbenen;
    // Link taps; without a handler links are neither tinted nor tappable.
    std::function<void(const PdfLink& link)> linkAntippen;
    KontextMenueBauer kontextMenue;  // none: the viewer's own menu
    // Document opened and laid out.
    std::function<void(const std::shared_ptr<AnsichtDokument>& dokument, AnsichtSteuerung& steuerung)> bereit;
    std::function<void(std::optional<int> seite)> seiteGeaendert;
};

// ---- the viewer -----------------------------------------------------------------

class PdfAnsicht : public QWidget {
    Q_OBJECT
public:
    // Attaches to `steuerung` (which the caller owns and disposes); without
    // one the viewer makes its own.
    explicit PdfAnsicht(PdfAnsichtSteuerung* steuerung = nullptr, QWidget* eltern = nullptr);
    ~PdfAnsicht() override;

    AnsichtSteuerung& steuerung() const { return *_steuerung; }

    // Takes new settings (the editor hands them anew at each rebuild); the
    // document and the view stay, the overlays are built again.
    void setzeEinstellungen(PdfAnsichtEinstellungen einstellungen);
    const PdfAnsichtEinstellungen& einstellungen() const { return _einstellungen; }

    // Shows `daten` under `quellName`. The same source name as now keeps the
    // document; a new one opens a new document (the old one closes).
    void oeffnen(QByteArray daten, const QString& quellName, KennwortGeber kennwoerter = {});
    // Shows a document opened elsewhere (it is closed with the viewer when
    // the viewer holds the last reference).
    void zeigen(std::shared_ptr<AnsichtDokument> dokument);
    const QString& quellName() const { return _quellName; }
    // The size the view will have once its window lays it out, told while
    // it is still being built: the first page is rendered for that size
    // while the rest of the window is built. Nothing happens once the view
    // has a size; a layout that gives another size renders anew (the
    // render under way for the guess is dropped). The first render starts
    // before the ready step (PdfAnsichtEinstellungen::bereit) runs: the
    // caller sets on the document beforehand what that step sets.
    void groesseVorwegnehmen(const QSize& groesse);
    std::shared_ptr<AnsichtDokument> dokument() const { return _dokument; }
    // The message shown when the document could not be opened.
    const std::optional<QString>& fehler() const { return _fehler; }
    bool istBereit() const;

    // Builds the overlays again (the editor's rebuild).
    void neuAufbauen();

    // ---- what the controller forwards to (see AnsichtSteuerung) ----------------------
    std::optional<int> seitenNummer() const { return _aktuelleSeite; }
    QFuture<void> zuSeite(int nummer, SeitenAnker anker);
    QFuture<void> zuRechteck(int nummer, const PdfRechteck& rechteck);
    QFuture<void> zuZiel(const LinkZiel& ziel);
    void zoomStufe(int richtung);
    double zoom() const { return _skala; }
    void setzeZoom(double zoom, const QPointF& um);
    double minSkala() const;
    double maxSkala() const { return _einstellungen.maxSkala; }
    QRectF sichtbaresRechteck() const;
    QSizeF layoutGroesse() const { return _anordnung.groesse; }
    QList<QRectF> seitenRechtecke() const { return _anordnung.rechtecke; }
    QMatrix4x4 ansichtsMatrix() const;
    void setzeAnsichtsMatrix(const QMatrix4x4& matrix);
    QPointF lokalZuDokument(const QPointF& lokal) const { return (lokal - _versatz) / _skala; }
    QPointF dokumentZuLokal(const QPointF& dokument) const { return dokument * _skala + _versatz; }
    std::optional<std::pair<int, PdfPunkt>> dokumentZuSeite(const QPointF& dokument) const;
    std::optional<QPointF> seiteZuDokument(int nummer, const PdfPunkt& punkt) const;
    // The page's rectangle in viewer-local coordinates (empty when the page
    // is not laid out).
    QRectF seitenRechteckLokal(int nummer) const;
    void rad(QWheelEvent* ereignis, const QPointF& lokal);
    void alleNeuZeichnen();
    bool hatAuswahl() const;
    QList<TextBereich> ausgewaehlteBereiche() const;
    QString ausgewaehlterText() const;
    // Copies the selection to the clipboard: at once when the text of every
    // selected page is there, else once the missing pages have been read.
    // False without a selection or when the document forbids copying.
    bool kopieren();
    // The same; the future tells when the text is on the clipboard (false:
    // nothing was copied).
    QFuture<bool> auswahlKopieren();
    QFuture<void> allesAuswaehlen();
    void auswahlAufheben();
    bool kopierenErlaubt() const;
    // The selection is the whole text, made by allesAuswaehlen.
    bool allesAusgewaehlt() const { return hatAuswahl() && _allesAusgewaehlt; }

    // ---- for tests and diagnostics ----------------------------------------------------
    // Bytes of page images kept; pages with an image; renders queued.
    qint64 bildSpeicherBelegt() const;
    // Spare images kept ready for the next renders (made while the user pages).
    qsizetype vorratBilder() const;
    QList<int> seitenMitBild() const;
    int laufendeRenders() const;
    // No render queued and no zoom settling.
    bool istRuhig() const { return _auftraege.isEmpty() && !_zoomLaeuft; }
    // The scale of the page's whole-page image (device pixels per point),
    // 0 without one; the same for its image of a part of the page.
    double bildSkala(int nummer) const;
    double ausschnittSkala(int nummer) const;
    // The link under the pointer (tinted), if any.
    std::optional<PdfLink> schwebenderLink() const { return _schwebeLink; }

signals:
    // Document opened and laid out.
    void bereit();
    // The current page changed (none: no document).
    void seiteGewechselt(std::optional<int> seite);
    // A page image arrived (1-based page).
    void bildEingetroffen(int seite);
    // Opening failed; the message is shown in the viewer.
    void oeffnenFehlgeschlagen(const QString& meldung);
    // The first view of a document is painted with its page images (sent
    // on the next turn of the loop, once the paint is on screen).
    void ersteSichtGemalt();

protected:
    void paintEvent(QPaintEvent* ereignis) override;
    void resizeEvent(QResizeEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;
    void mousePressEvent(QMouseEvent* ereignis) override;
    void mouseMoveEvent(QMouseEvent* ereignis) override;
    void mouseReleaseEvent(QMouseEvent* ereignis) override;
    void mouseDoubleClickEvent(QMouseEvent* ereignis) override;
    void wheelEvent(QWheelEvent* ereignis) override;
    void contextMenuEvent(QContextMenuEvent* ereignis) override;
    void keyPressEvent(QKeyEvent* ereignis) override;
    void leaveEvent(QEvent* ereignis) override;
    bool event(QEvent* ereignis) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    friend class EbenenKontext;
    friend class PdfAnsichtSteuerung;
    struct Auftrag;
    struct TextStelle {
        int seite = 0;
        int index = 0;
        bool operator==(const TextStelle&) const = default;
    };
    enum class Zug { Keiner, Warten, Schieben, Auswaehlen };

    // document and layout
    void _dokumentSetzen(std::shared_ptr<AnsichtDokument> dokument);
    // `meldung` is the German message kept in fehler(), `text` the one shown.
    void _fehlerZeigen(const QString& meldung, const QString& text);
    void _layoutNeu();
    // `zuerstRendern`: the visible pages are asked for before the ready step.
    void _pruefeBereit(bool zuerstRendern = false);
    void _ansichtGeaendert(bool skalaGeaendert);
    void _begrenzen();
    void _aktuelleSeiteBestimmen(std::optional<int> gesetzt = std::nullopt);
    // Runs `schritt` once the document is ready; the future finishes then,
    // and fails at once when the document could not be opened.
    QFuture<void> _wennBereit(std::function<void()> schritt);
    double _passendeSkala(bool ganzeSeite) const;
    QList<double> _zoomStufen() const;
    int _seiteBei(const QPointF& dokument) const;
    QList<int> _seitenIn(const QRectF& dokument) const;

    // rendering (pdf_ansicht_rendern.cpp)
    void _rendernPlanen();
    void _auftragStarten(int seite, bool ausschnitt, const QSize& voll, const QRect& teil, double skala,
                         EnginePrioritaet prioritaet);
    // Takes a finished render into the cache, once: its future's image, or
    // the one taken ahead of it. `imMalen`: from inside a paint of that part
    // of the view, which then paints it itself.
    void _auftragFertig(const std::shared_ptr<Auftrag>& auftrag, std::optional<QImage> vorgezogen,
                        std::optional<QRect> imMalen);
    // Renders of visible pages finished by the time the view paints are
    // taken at once, not one paint later.
    void _fertigeAuftraegeNehmen(const QList<int>& sichtbar, const QRect& gemalt);
    void _auftraegeAbbrechen(const std::function<bool(int seite, bool ausschnitt)>& welche);
    double _renderSkalaFuer(const AnsichtSeite& seite, double gewuenscht) const;
    void _seiteMalen(QPainter& maler, const AnsichtSeite& seite, const QRectF& rechteck);
    void _schattenMalen(QPainter& maler, const QRectF& rechteck);
    // The shadow as the settings draw it, layer by layer (the template for
    // _schattenMalen, and pages too small for it).
    void _schattenZeichnen(QPainter& maler, const QRectF& rechteck) const;
    void _auswahlMalen(QPainter& maler, const AnsichtSeite& seite, const QRectF& rechteck);

    // input (pdf_ansicht_eingabe.cpp)
    void _druecken(const QPointF& lokal, Qt::MouseButton taste, Qt::KeyboardModifiers tasten);
    void _ziehen(const QPointF& lokal, Qt::MouseButtons tasten);
    void _loslassen(const QPointF& lokal, Qt::MouseButton taste);
    void _doppelklick(const QPointF& lokal);
    void _schweben(const QPointF& lokal);
    void _kontextMenue(const QPointF& lokal);
    std::optional<PdfLink> _linkBei(const QPointF& lokal) const;
    std::optional<TextStelle> _textStelleBei(const QPointF& lokal, bool genau) const;
    void _texteUndLinksLaden(const QList<int>& seiten);
    void _cursorSetzen();
    void _auswahlGeaendert();
    std::optional<SeitenZeichen> _auswahlText(int seite) const;
    // The selection's ends in reading order (only with a selection).
    std::pair<TextStelle, TextStelle> _auswahlEnden() const;
    // Reads the texts of selected pages that neither the document nor the
    // selection keeps.
    void _auswahlTexteNachladen();
    // Drops what the selection kept; reads under way are no longer taken.
    void _auswahlVergessen();
    static QList<TextBereich> _bereiche(const TextStelle& von, const TextStelle& bis,
                                        const std::function<std::optional<SeitenZeichen>(int)>& text);
    static QString _lesbarerText(const QList<TextBereich>& bereiche);

    // overlays (pdf_ansicht_ebenen.cpp)
    void _ebenenAufbauen();
    void _ebenenEntfernen();
    void _ebenenFertig(EbenenKontext& kontext);
    bool _zeigerFuerEbene(QWidget* ebene, QEvent* ereignis);
    int _seiteVonEbene(const QWidget* ebene) const;

    PdfAnsichtEinstellungen _einstellungen;
    QPointer<PdfAnsichtSteuerung> _steuerung;
    bool _eigeneSteuerung = false;

    std::shared_ptr<AnsichtDokument> _dokument;
    QString _quellName;
    quint64 _oeffnenNummer = 0;
    std::optional<QString> _fehler;
    QLabel* _fehlerAnzeige = nullptr;

    SeitenAnordnung _anordnung;
    double _skala = 1;
    QPointF _versatz;  // translation of the view matrix
    bool _ansichtGesetzt = false;   // the first view after opening was set
    bool _zoomVomNutzer = false;    // the zoom was changed after opening
    bool _bereitGemeldet = false;
    std::optional<int> _aktuelleSeite;
    std::optional<int> _festeSeite;  // set by navigation until the next scroll
    QList<std::pair<std::shared_ptr<QPromise<void>>, std::function<void()>>> _wartend;

    // The shadow around a small page, drawn once for the settings (new
    // settings drop it) and the pixel ratio it carries; the pages' shadows
    // are cut from it (corners as they are, the edges' middle line stretched).
    QImage _schattenVorlage;

    // images
    std::unique_ptr<SeitenBildSpeicher> _bilder;
    QHash<qint64, std::shared_ptr<Auftrag>> _auftraege;  // key: seite * 2 + ausschnitt
    quint64 _auftragNummer = 0;
    quint64 _bildStand = 1;  // raised by alleNeuZeichnen and by render settings
    QTimer _zoomRuhe;        // re-render after the zoom settled
    bool _zoomLaeuft = false;
    QTimer _textRuhe;        // texts and links of the pages the view rests on
    // The document's first view has been painted with its images: only
    // then are the pages around it rendered ahead.
    bool _ersteSichtGezeigt = false;
    // The pages of that first view, and whether the user has since moved
    // off them: spare images for paging are made only from then on, so a
    // document that is only opened and read keeps no memory for paging.
    QList<int> _ersteSichtSeiten;
    bool _geblaettert = false;
    // Where the first view stood and its scale, and whether the view has
    // moved since: the pages around it are rendered ahead only from then on,
    // so a document opened and read where it opened holds one view's images.
    QPointF _ersteSicht;
    double _ersteSichtSkala = 0;
    bool _sichtBewegt = false;
    // Holds the engine's background work back until the first view of a
    // fresh document is on screen (see _dokumentSetzen).
    std::shared_ptr<void> _hintergrundHalt;
    // Spare page images being made on pool threads (their sizes), so that
    // the engine draws into memory already mapped in.
    QList<QSize> _vorratUnterwegs;
    // The pages the view needs now (visible and rendered ahead): their
    // images are never given up for another render.
    QSet<int> _naheSeiten;
    void _vorratNachfuellen(const QSize& groesse);

    // pointer and selection
    Zug _zug = Zug::Keiner;
    QPointF _druckPunkt;
    QPointF _letzterPunkt;
    Qt::MouseButton _druckTaste = Qt::NoButton;
    std::optional<PdfLink> _druckLink;
    std::optional<TextStelle> _druckText;
    std::optional<TextStelle> _anker;
    std::optional<TextStelle> _fokus;
    bool _allesAusgewaehlt = false;
    // The texts of the selected pages, kept with the selection; the pages
    // being read for it; a counter that outdates reads of an earlier one.
    QHash<int, SeitenZeichen> _auswahlTexte;
    QSet<int> _auswahlAngefragt;
    quint64 _auswahlStand = 0;
    std::optional<PdfLink> _schwebeLink;
    bool _ueberText = false;
    QPointer<QWidget> _menue;

    // overlays
    struct Halter;
    QHash<int, Halter*> _halter;  // page → its layer container
    EbenenListe _ansichtsEbenen;
    QPointer<QWidget> _weiterleitendeEbene;  // a layer whose drag goes to the viewer
    bool _baueEbenen = false;
};

}  // namespace velmor

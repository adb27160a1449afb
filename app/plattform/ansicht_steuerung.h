#pragma once
// The controller of the PDF viewer component: the one interface through
// which the editor drives a viewer (navigation, zoom, view matrix,
// coordinate mappings, text selection). The editor creates a controller,
// hands it to the viewer it builds (PdfAnsicht) and disposes it when it
// ends; a viewer built anew attaches to the same controller. Editor tests
// implement AnsichtSteuerung with a fake.
//
// AnsichtSteuerung is a change notifier: geaendert() fires on every change
// of the view (scroll, zoom, resize, layout, document, readiness, current
// page, selection).
//
// Units: see plattform/ansicht_typen.h. Zoom 1 shows one point as one
// logical pixel.

#include "plattform/ansicht_typen.h"

#include <QFuture>
#include <QMatrix4x4>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QWheelEvent;

namespace velmor {

class AnsichtDokument;
class PdfAnsicht;

class AnsichtSteuerung : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // ---- state ----------------------------------------------------------------

    // A document is loaded and laid out in a viewer with a size on screen.
    virtual bool istBereit() const = 0;
    virtual std::shared_ptr<AnsichtDokument> dokument() const = 0;
    // 1-based current page, none before the viewer knows one.
    virtual std::optional<int> seitenNummer() const = 0;
    virtual int seitenAnzahl() const = 0;

    // ---- navigation -------------------------------------------------------------

    // Goes to a page (clamped to the document); finished when the view is
    // there (at once; a viewer not ready yet finishes it when it is).
    virtual QFuture<void> zuSeite(int nummer, SeitenAnker anker = SeitenAnker::Vorgabe) = 0;
    // Brings a rectangle of a page (page space, y up) into view: nothing
    // moves when it is visible already, else it is centred (its top-left
    // corner shown when it is larger than the view). The page becomes the
    // current page.
    virtual QFuture<void> zuRechteck(int nummer, const PdfRechteck& rechteck) = 0;
    // Goes to a link destination: its point at the top-left of the view
    // (its zoom applied when it has one), else the top of its page.
    virtual QFuture<void> zuZiel(const LinkZiel& ziel) = 0;

    // ---- zoom -------------------------------------------------------------------

    // One step along the viewer's zoom steps, about the view centre.
    virtual void zoomHinein() = 0;
    virtual void zoomHeraus() = 0;
    virtual double zoom() const = 0;
    // Sets the zoom (clamped to minSkala..maxSkala) keeping the document
    // point `um` (document coordinates) at the same place on screen.
    virtual void setzeZoom(double zoom, const QPointF& um) = 0;
    virtual double minSkala() const = 0;
    virtual double maxSkala() const = 0;

    // ---- geometry ---------------------------------------------------------------

    // Centre of the view in document coordinates.
    virtual QPointF ansichtsMitte() const = 0;
    // The viewer's size on screen (logical pixels).
    virtual QSizeF ansichtsGroesse() const = 0;
    // The visible part of the document and the whole layout, in document
    // units.
    virtual QRectF sichtbaresRechteck() const = 0;
    virtual QSizeF layoutGroesse() const = 0;
    virtual QList<QRectF> seitenRechtecke() const = 0;

    // The 4×4 view matrix (document → viewer-local): a uniform scale (the
    // zoom) and a translation. setzeAnsichtsMatrix moves there at once; the
    // scale used is the matrix's largest axis scale, clamped.
    virtual QMatrix4x4 ansichtsMatrix() const = 0;
    virtual void setzeAnsichtsMatrix(const QMatrix4x4& matrix) = 0;

    // ---- coordinate mappings ----------------------------------------------------

    virtual QPointF fensterZuLokal(const QPointF& fenster) const = 0;
    virtual QPointF lokalZuFenster(const QPointF& lokal) const = 0;
    virtual QPointF lokalZuDokument(const QPointF& lokal) const = 0;
    virtual QPointF dokumentZuLokal(const QPointF& dokument) const = 0;
    // A document point → the page under it and the page point; none
    // outside every page.
    virtual std::optional<std::pair<int, PdfPunkt>> dokumentZuSeite(const QPointF& dokument) const = 0;
    // A page point → document coordinates (none for a page not laid out).
    virtual std::optional<QPointF> seiteZuDokument(int nummer, const PdfPunkt& punkt) const = 0;
    // A page point → a page layer of size `ebene` (the page as shown,
    // top-left origin), and back for the layers' hit-testing.
    virtual QPointF seiteZuEbene(int nummer, const PdfPunkt& punkt, const QSizeF& ebene) const = 0;
    virtual PdfPunkt ebeneZuSeite(int nummer, const QPointF& punkt, const QSizeF& ebene) const = 0;

    // ---- input and painting -----------------------------------------------------

    // Hands a wheel event (window coordinates) to the viewer's own scrolling
    // and zooming (Ctrl zooms, Shift scrolls sideways).
    virtual void mausrad(QWheelEvent* ereignis) = 0;
    // Renders every page image again (after the document's background
    // override changed); the old images stay until the new ones are there.
    virtual void alleNeuZeichnen() = 0;

    // ---- text selection -------------------------------------------------------

    virtual bool textAuswahlAktiviert() const = 0;
    // Selection enabled and both ends of a selection set.
    virtual bool hatAuswahl() const = 0;
    // The selected ranges in page order (page text and character boxes
    // included).
    virtual QList<TextBereich> ausgewaehlteBereiche() const = 0;
    // The selected text, ranges of different pages joined by a line break.
    virtual QString ausgewaehlterText() const = 0;
    // Copies the selected text to the clipboard as plain text; false when
    // there is nothing to copy or the document forbids copying.
    virtual bool kopieren() = 0;
    // Selects all text of the document (reading every page's text first).
    virtual QFuture<void> allesAuswaehlen() = 0;
    virtual void auswahlAufheben() = 0;
    // The document allows copying text (a document without permissions does).
    virtual bool kopierenErlaubt() const = 0;

signals:
    void geaendert();
};

// The controller of a real viewer: forwards to the PdfAnsicht attached to
// it; without one it is not ready and does nothing.
class PdfAnsichtSteuerung : public AnsichtSteuerung {
    Q_OBJECT
public:
    explicit PdfAnsichtSteuerung(QObject* eltern = nullptr);
    ~PdfAnsichtSteuerung() override;

    PdfAnsicht* ansicht() const;

    bool istBereit() const override;
    std::shared_ptr<AnsichtDokument> dokument() const override;
    std::optional<int> seitenNummer() const override;
    int seitenAnzahl() const override;
    QFuture<void> zuSeite(int nummer, SeitenAnker anker = SeitenAnker::Vorgabe) override;
    QFuture<void> zuRechteck(int nummer, const PdfRechteck& rechteck) override;
    QFuture<void> zuZiel(const LinkZiel& ziel) override;
    void zoomHinein() override;
    void zoomHeraus() override;
    double zoom() const override;
    void setzeZoom(double zoom, const QPointF& um) override;
    double minSkala() const override;
    double maxSkala() const override;
    QPointF ansichtsMitte() const override;
    QSizeF ansichtsGroesse() const override;
    QRectF sichtbaresRechteck() const override;
    QSizeF layoutGroesse() const override;
    QList<QRectF> seitenRechtecke() const override;
    QMatrix4x4 ansichtsMatrix() const override;
    void setzeAnsichtsMatrix(const QMatrix4x4& matrix) override;
    QPointF fensterZuLokal(const QPointF& fenster) const override;
    QPointF lokalZuFenster(const QPointF& lokal) const override;
    QPointF lokalZuDokument(const QPointF& lokal) const override;
    QPointF dokumentZuLokal(const QPointF& dokument) const override;
    std::optional<std::pair<int, PdfPunkt>> dokumentZuSeite(const QPointF& dokument) const override;
    std::optional<QPointF> seiteZuDokument(int nummer, const PdfPunkt& punkt) const override;
    QPointF seiteZuEbene(int nummer, const PdfPunkt& punkt, const QSizeF& ebene) const override;
    PdfPunkt ebeneZuSeite(int nummer, const QPointF& punkt, const QSizeF& ebene) const override;
    void mausrad(QWheelEvent* ereignis) override;
    void alleNeuZeichnen() override;
    bool textAuswahlAktiviert() const override;
    bool hatAuswahl() const override;
    QList<TextBereich> ausgewaehlteBereiche() const override;
    QString ausgewaehlterText() const override;
    bool kopieren() override;
    QFuture<void> allesAuswaehlen() override;
    void auswahlAufheben() override;
    bool kopierenErlaubt() const override;

private:
    friend class PdfAnsicht;
    void _anbinden(PdfAnsicht* ansicht);
    void _loesen(PdfAnsicht* ansicht);

    QPointer<PdfAnsicht> _ansicht;
};

}  // namespace velmor

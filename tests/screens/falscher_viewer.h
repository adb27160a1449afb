/*
 * Answers the viewer interface from plain public fields, which a test fills in beforehand and
 * reads afterwards. Jumps to a page or rectangle and zoom requests are recorded and count as
 * finished at once, so no test has to wait for scrolling. Window, local and document coordinates
 * are the same here, while the way between document and page yields no result. The selection
 * methods share bereiche: filling or clearing that list changes the selection state, its text and
 * the outcome of copying together.
 */
#pragma once
// A fake of the viewer's controller for the editor's tests.

#include "plattform/ansicht_steuerung.h"

#include <QFuture>
#include <QMatrix4x4>

namespace velmor::test {

// A viewer that is always ready, lays out pages of the given widths one
// below the other and records what the editor asks of it.
class FalscherViewer : public AnsichtSteuerung {
public:
    QList<QRectF> rechtecke;
    QSizeF groesse{1206, 800};
    QPointF mitte{300, 500};
    QMatrix4x4 matrix;
    // Holds the last request only, and stays empty until setzeZoom is called; zoom() keeps
    // returning 1 whatever was set.
    std::optional<std::pair<double, QPointF>> gesetzterZoom;
    QList<std::pair<int, PdfRechteck>> gezeigteRechtecke;
    QList<int> gezeigteSeiten;
    QList<TextBereich> bereiche;
    bool kopierenDarf = true;

    bool istBereit() const override { return true; }
    std::shared_ptr<AnsichtDokument> dokument() const override { return {}; }
    std::optional<int> seitenNummer() const override { return 1; }
    int seitenAnzahl() const override { return static_cast<int>(rechtecke.size()); }
    QFuture<void> zuSeite(int nummer, SeitenAnker) override {
        // Numbers are stored as given, in call order and with repeats, and are not checked against
        // seitenAnzahl().
        gezeigteSeiten << nummer;
        // Every jump moves the view somewhere new.
        matrix.translate(0, -100);
        return QtFuture::makeReadyFuture();
    }
    QFuture<void> zuRechteck(int nummer, const PdfRechteck& r) override {
        // Unlike zuSeite, this leaves the matrix alone, so a rectangle jump does not look like a
        // moved view.
        gezeigteRechtecke << std::pair{nummer, r};
        return QtFuture::makeReadyFuture();
    }
    QFuture<void> zuZiel(const LinkZiel&) override { return QtFuture::makeReadyFuture(); }
    void zoomHinein() override {}
    void zoomHeraus() override {}
    double zoom() const override { return 1; }
    void setzeZoom(double zoom, const QPointF& um) override { gesetzterZoom = std::pair{zoom, um}; }
    double minSkala() const override { return 0.1; }
    double maxSkala() const override { return 8; }
    QPointF ansichtsMitte() const override { return mitte; }
    QSizeF ansichtsGroesse() const override { return groesse; }
    QRectF sichtbaresRechteck() const override { return {}; }
    QSizeF layoutGroesse() const override { return {}; }
    QList<QRectF> seitenRechtecke() const override { return rechtecke; }
    QMatrix4x4 ansichtsMatrix() const override { return matrix; }
    void setzeAnsichtsMatrix(const QMatrix4x4& m) override { matrix = m; }
    QPointF fensterZuLokal(const QPointF& p) const override { return p; }
    QPointF lokalZuFenster(const QPointF& p) const override { return p; }
    QPointF lokalZuDokument(const QPointF& p) const override { return p; }
    QPointF dokumentZuLokal(const QPointF& p) const override { return p; }
    std::optional<std::pair<int, PdfPunkt>> dokumentZuSeite(const QPointF&) const override { return {}; }
    std::optional<QPointF> seiteZuDokument(int, const PdfPunkt&) const override { return {}; }
    // Page and layer share one coordinate system without flipping y or scaling: the point (10, 20)
    // stays (10, 20) for any layer size, and ebeneZuSeite is its exact inverse.
    QPointF seiteZuEbene(int, const PdfPunkt& p, const QSizeF&) const override { return {p.x, p.y}; }
    PdfPunkt ebeneZuSeite(int, const QPointF& p, const QSizeF&) const override { return {p.x(), p.y()}; }
    void mausrad(QWheelEvent*) override {}
    void alleNeuZeichnen() override {}
    bool textAuswahlAktiviert() const override { return true; }
    bool hatAuswahl() const override { return !bereiche.isEmpty(); }
    QList<TextBereich> ausgewaehlteBereiche() const override { return bereiche; }
    QString ausgewaehlterText() const override {
        QStringList t;
        for (const TextBereich& b : bereiche)
            t << b.text();
        return t.join(QLatin1Char('\n'));
    }
    // Nothing reaches the clipboard; the result is true only when there is a selection and copying
    // is allowed.
    bool kopieren() override { return hatAuswahl() && kopierenDarf; }
    QFuture<void> allesAuswaehlen() override { return QtFuture::makeReadyFuture(); }
    void auswahlAufheben() override { bereiche.clear(); }
    bool kopierenErlaubt() const override { return kopierenDarf; }
};

}  // namespace velmor::test

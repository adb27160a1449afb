/*
 * Forwards the controller interface to the one viewer widget attached at the moment. The viewer is
 * held in a QPointer, so one that is destroyed reads as null without further bookkeeping. Each
 * call tests that pointer first and falls back to a neutral answer: an empty value, the point
 * passed in, or no action. The pointer is the only state here, so a zoom or matrix set while no
 * viewer is attached is lost, not kept for the next one. _anbinden and _loesen change the pointer
 * and announce it with geaendert().
 */
#include "plattform/ansicht_steuerung.h"

#include "plattform/zukunft.h"
#include "plattform/pdf_ansicht.h"

#include <QPromise>
#include <QWheelEvent>

namespace velmor {

PdfAnsichtSteuerung::PdfAnsichtSteuerung(QObject* eltern) : AnsichtSteuerung(eltern) {}

PdfAnsichtSteuerung::~PdfAnsichtSteuerung() = default;

PdfAnsicht* PdfAnsichtSteuerung::ansicht() const { return _ansicht; }

// A different viewer simply replaces the attached one; attaching the same one again stays silent.
// The pointer is set before the signal goes out, so a slot that queries the controller already
// reaches the new viewer.
void PdfAnsichtSteuerung::_anbinden(PdfAnsicht* ansicht) {
    if (_ansicht == ansicht)
        return;
    _ansicht = ansicht;
    emit geaendert();
}

// Only the attached viewer can detach. If a new viewer attaches before the old one lets go, the
// old one's late call matches nothing here and leaves the new one in place.
void PdfAnsichtSteuerung::_loesen(PdfAnsicht* ansicht) {
    if (_ansicht != ansicht)
        return;
    _ansicht = nullptr;
    emit geaendert();
}

bool PdfAnsichtSteuerung::istBereit() const { return _ansicht && _ansicht->istBereit(); }

std::shared_ptr<AnsichtDokument> PdfAnsichtSteuerung::dokument() const {
    return _ansicht ? _ansicht->dokument() : nullptr;
}

std::optional<int> PdfAnsichtSteuerung::seitenNummer() const {
    return _ansicht ? _ansicht->seitenNummer() : std::nullopt;
}

// An attached viewer may still have no document, so both are checked before counting.
int PdfAnsichtSteuerung::seitenAnzahl() const {
    return _ansicht && _ansicht->dokument() ? _ansicht->dokument()->seitenAnzahl() : 0;
}

// Without a viewer the request is dropped, not queued: a viewer attached later does not carry it
// out.
QFuture<void> PdfAnsichtSteuerung::zuSeite(int nummer, SeitenAnker anker) {
    return _ansicht ? _ansicht->zuSeite(nummer, anker) : zukunft::fertig();
}

QFuture<void> PdfAnsichtSteuerung::zuRechteck(int nummer, const PdfRechteck& rechteck) {
    return _ansicht ? _ansicht->zuRechteck(nummer, rechteck) : zukunft::fertig();
}

QFuture<void> PdfAnsichtSteuerung::zuZiel(const LinkZiel& ziel) { return _ansicht ? _ansicht->zuZiel(ziel) : zukunft::fertig(); }

void PdfAnsichtSteuerung::zoomHinein() {
    if (_ansicht)
        _ansicht->zoomStufe(+1);
}

void PdfAnsichtSteuerung::zoomHeraus() {
    if (_ansicht)
        _ansicht->zoomStufe(-1);
}

double PdfAnsichtSteuerung::zoom() const { return _ansicht ? _ansicht->zoom() : 1.0; }

void PdfAnsichtSteuerung::setzeZoom(double zoom, const QPointF& um) {
    if (_ansicht)
        _ansicht->setzeZoom(zoom, um);
}

// The fallback limits enclose the fallback zoom of 1.0, so clamping against them works without a
// viewer too.
double PdfAnsichtSteuerung::minSkala() const { return _ansicht ? _ansicht->minSkala() : 0.1; }
double PdfAnsichtSteuerung::maxSkala() const { return _ansicht ? _ansicht->maxSkala() : 8.0; }

// The fallback (0, 0) is also a valid document point; callers that must tell them apart ask
// istBereit().
QPointF PdfAnsichtSteuerung::ansichtsMitte() const {
    return _ansicht ? _ansicht->sichtbaresRechteck().center() : QPointF();
}

QSizeF PdfAnsichtSteuerung::ansichtsGroesse() const { return _ansicht ? QSizeF(_ansicht->size()) : QSizeF(); }

QRectF PdfAnsichtSteuerung::sichtbaresRechteck() const {
    return _ansicht ? _ansicht->sichtbaresRechteck() : QRectF();
}

QSizeF PdfAnsichtSteuerung::layoutGroesse() const { return _ansicht ? _ansicht->layoutGroesse() : QSizeF(); }

QList<QRectF> PdfAnsichtSteuerung::seitenRechtecke() const {
    return _ansicht ? _ansicht->seitenRechtecke() : QList<QRectF>();
}

QMatrix4x4 PdfAnsichtSteuerung::ansichtsMatrix() const { return _ansicht ? _ansicht->ansichtsMatrix() : QMatrix4x4(); }

void PdfAnsichtSteuerung::setzeAnsichtsMatrix(const QMatrix4x4& matrix) {
    if (_ansicht)
        _ansicht->setzeAnsichtsMatrix(matrix);
}

// mapFrom needs an ancestor of the widget, which window() supplies. Without a viewer both window
// mappings return their input, so they remain inverses of each other.
QPointF PdfAnsichtSteuerung::fensterZuLokal(const QPointF& fenster) const {
    if (!_ansicht)
        return fenster;
    return _ansicht->mapFrom(_ansicht->window(), fenster);
}

QPointF PdfAnsichtSteuerung::lokalZuFenster(const QPointF& lokal) const {
    if (!_ansicht)
        return lokal;
    return _ansicht->mapTo(_ansicht->window(), lokal);
}

QPointF PdfAnsichtSteuerung::lokalZuDokument(const QPointF& lokal) const {
    return _ansicht ? _ansicht->lokalZuDokument(lokal) : lokal;
}

QPointF PdfAnsichtSteuerung::dokumentZuLokal(const QPointF& dokument) const {
    return _ansicht ? _ansicht->dokumentZuLokal(dokument) : dokument;
}

std::optional<std::pair<int, PdfPunkt>> PdfAnsichtSteuerung::dokumentZuSeite(const QPointF& dokument) const {
    return _ansicht ? _ansicht->dokumentZuSeite(dokument) : std::nullopt;
}

std::optional<QPointF> PdfAnsichtSteuerung::seiteZuDokument(int nummer, const PdfPunkt& punkt) const {
    return _ansicht ? _ansicht->seiteZuDokument(nummer, punkt) : std::nullopt;
}

// Needs only the page's size and rotation from the document, not its place in the layout. On an
// unrotated 600 × 800 page shown in a 300 × 400 layer, the page point (150, 200) becomes (75,
// 300).
QPointF PdfAnsichtSteuerung::seiteZuEbene(int nummer, const PdfPunkt& punkt, const QSizeF& ebene) const {
    const auto d = _ansicht ? _ansicht->dokument() : nullptr;
    const auto seite = d ? d->seite(nummer) : std::nullopt;
    if (!seite)
        return {};
    return ansicht_geometrie::seitenPunktInRechteck(*seite, punkt, QRectF(QPointF(0, 0), ebene));
}

// Inverse of seiteZuEbene for the same layer size. An unknown page and a layer without area both
// give a default PdfPunkt.
PdfPunkt PdfAnsichtSteuerung::ebeneZuSeite(int nummer, const QPointF& punkt, const QSizeF& ebene) const {
    const auto d = _ansicht ? _ansicht->dokument() : nullptr;
    const auto seite = d ? d->seite(nummer) : std::nullopt;
    if (!seite)
        return {};
    return ansicht_geometrie::rechteckZuSeitenPunkt(*seite, punkt, QRectF(QPointF(0, 0), ebene));
}

void PdfAnsichtSteuerung::mausrad(QWheelEvent* ereignis) {
    if (!_ansicht || !ereignis)
        return;
    // The global position is mapped because the event may have been delivered to another widget,
    // whose local coordinates mean nothing to the viewer.
    _ansicht->rad(ereignis, _ansicht->mapFromGlobal(ereignis->globalPosition()));
}

void PdfAnsichtSteuerung::alleNeuZeichnen() {
    if (_ansicht)
        _ansicht->alleNeuZeichnen();
}

bool PdfAnsichtSteuerung::textAuswahlAktiviert() const { return _ansicht && _ansicht->einstellungen().textAuswahl; }
bool PdfAnsichtSteuerung::hatAuswahl() const { return _ansicht && _ansicht->hatAuswahl(); }

QList<TextBereich> PdfAnsichtSteuerung::ausgewaehlteBereiche() const {
    return _ansicht ? _ansicht->ausgewaehlteBereiche() : QList<TextBereich>();
}

QString PdfAnsichtSteuerung::ausgewaehlterText() const { return _ansicht ? _ansicht->ausgewaehlterText() : QString(); }
bool PdfAnsichtSteuerung::kopieren() { return _ansicht && _ansicht->kopieren(); }
QFuture<void> PdfAnsichtSteuerung::allesAuswaehlen() { return _ansicht ? _ansicht->allesAuswaehlen() : zukunft::fertig(); }

void PdfAnsichtSteuerung::auswahlAufheben() {
    if (_ansicht)
        _ansicht->auswahlAufheben();
}

// Without a viewer copying counts as forbidden, in line with kopieren() returning false.
bool PdfAnsichtSteuerung::kopierenErlaubt() const { return _ansicht && _ansicht->kopierenErlaubt(); }

}  // namespace velmor

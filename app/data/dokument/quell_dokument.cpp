/*
 * Builds the shared, unchangeable records for engine documents and their pages, and decides
 * whether a viewer can reuse a document that is already open. The factories create each record
 * behind a shared pointer; `seiten` then makes one page per stored measure, and every page holds
 * its document, which keeps the record alive. Turning a page yields a new page object over the
 * same document, so a turned page is a different identity.
 */
#include "data/dokument/quell_dokument.h"

#include "plattform/ansicht_dokument.h"

#include <utility>

namespace velmor {

namespace {
// The remainder of a negative number is negative in C++, hence the added 4: -1 becomes 3, and 5
// becomes 1.
int viertel(int q) { return ((q % 4) + 4) % 4; }
}  // namespace

QuellDokumentPtr QuellDokument::neu(qint64 handle, QString name, QList<Mass> seiten,
                                    std::optional<QByteArray> rohdaten, std::optional<Ansicht> ansicht) {
    // make_shared needs a public constructor; the private `Zugang` argument still keeps others
    // from calling it.
    return std::make_shared<const QuellDokument>(Zugang(), handle, std::move(name), std::move(seiten),
                                                 std::move(rohdaten), std::move(ansicht));
}

QuellDokument::QuellDokument(Zugang, qint64 handle, QString name, QList<Mass> seiten,
                             std::optional<QByteArray> rohdaten, std::optional<Ansicht> ansicht)
    : _handle(handle),
      _name(std::move(name)),
      _seiten(std::move(seiten)),
      _rohdaten(std::move(rohdaten)),
      _ansicht(std::move(ansicht)) {}

std::shared_ptr<AnsichtDokument> QuellDokument::ansichtFuer(const QByteArray& gezeigt) const {
    if (!_ansicht || !_ansicht->dokument)
        return nullptr;
    // The buffer addresses are compared first, which spares comparing all bytes when both share
    // one buffer.
    if (const std::optional<QByteArray>& datei = _ansicht->datei;
        datei && (gezeigt.constData() == datei->constData() || gezeigt == *datei))
        return _ansicht->dokument;
    if (gezeigt.size() != _ansicht->geladen.size())
        return nullptr;
    // The same buffer is the usual case (the tab shows the bytes it opened);
    // equal bytes elsewhere are the same document as well.
    if (gezeigt.constData() != _ansicht->geladen.constData() && gezeigt != _ansicht->geladen)
        return nullptr;
    return _ansicht->dokument;
}

QList<QuellSeitePtr> QuellDokument::seiten(const QuellDokumentPtr& dokument) {
    QList<QuellSeitePtr> seiten;
    seiten.reserve(dokument->seitenzahl());
    for (int i = 0; i < dokument->seitenzahl(); ++i) {
        const Mass& m = dokument->_seiten[i];
        seiten.append(QuellSeite::neu(dokument, i + 1, m.breite, m.hoehe, m.drehung));
    }
    return seiten;
}

QuellSeitePtr QuellSeite::neu(QuellDokumentPtr dokument, int nummer, double breite, double hoehe, int drehung) {
    return std::make_shared<const QuellSeite>(Zugang(), std::move(dokument), nummer, breite, hoehe, drehung);
}

QuellSeite::QuellSeite(Zugang, QuellDokumentPtr dokument, int nummer, double breite, double hoehe, int drehung)
    : _dokument(std::move(dokument)), _nummer(nummer), _breite(breite), _hoehe(hoehe), _drehung(viertel(drehung)) {}

QuellSeitePtr QuellSeite::mitDrehung(int q) const {
    const int neu = viertel(q);
    // The difference runs from -3 to 3, and an odd one is non-zero modulo 2 with either sign: from
    // 3 to 0 gives -3 and swaps, from 1 to 3 gives 2 and does not.
    const bool tauschen = (neu - _drehung) % 2 != 0;
    return QuellSeite::neu(_dokument, _nummer, tauschen ? _hoehe : _breite, tauschen ? _breite : _hoehe, neu);
}

}  // namespace velmor

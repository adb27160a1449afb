#include "data/dokument/quell_dokument.h"

#include <utility>

namespace velmor {

namespace {
int viertel(int q) { return ((q % 4) + 4) % 4; }
}  // namespace

QuellDokumentPtr QuellDokument::neu(qint64 handle, QString name, QList<Mass> seiten,
                                    std::optional<QByteArray> rohdaten) {
    return std::make_shared<const QuellDokument>(Zugang(), handle, std::move(name), std::move(seiten),
                                                 std::move(rohdaten));
}

QuellDokument::QuellDokument(Zugang, qint64 handle, QString name, QList<Mass> seiten,
                             std::optional<QByteArray> rohdaten)
    : _handle(handle), _name(std::move(name)), _seiten(std::move(seiten)), _rohdaten(std::move(rohdaten)) {}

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
    const bool tauschen = (neu - _drehung) % 2 != 0;
    return QuellSeite::neu(_dokument, _nummer, tauschen ? _hoehe : _breite, tauschen ? _breite : _hoehe, neu);
}

}  // namespace velmor

#include "plattform/bild_kodieren.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace velmor::bild {

QByteArray kodieren(const QByteArray& bgra, int breite, int hoehe, const char* format, int qualitaet) {
    if (breite <= 0 || hoehe <= 0 || bgra.size() / 4 / breite < hoehe)
        return {};
    // Read as RGB32 the same bytes leave the alpha channel out and keep the
    // colours, without a copy of the pixels.
    const QImage bild(reinterpret_cast<const uchar*>(bgra.constData()), breite, hoehe, qsizetype(breite) * 4,
                      QImage::Format_RGB32);
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    QImageWriter schreiber(&puffer, format);
    if (qualitaet >= 0)
        schreiber.setQuality(qualitaet);
    if (!schreiber.write(bild))
        return {};
    return daten;
}

}  // namespace velmor::bild

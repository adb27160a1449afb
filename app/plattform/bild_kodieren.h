#pragma once
// Pixels the engine rendered (BGRA, 4 bytes a pixel, rows without padding)
// as an image file through Qt's image writers.

#include <QByteArray>

namespace velmor::bild {

// `format` is a Qt image-writer format ("png", "jpeg"); `qualitaet` 0–100,
// or -1 for the writer's default. Empty when the pixels do not fill the
// size or the writer fails. The alpha channel is left out.
QByteArray kodieren(const QByteArray& bgra, int breite, int hoehe, const char* format, int qualitaet = -1);

}  // namespace velmor::bild

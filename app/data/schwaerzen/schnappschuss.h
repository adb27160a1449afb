#pragma once
// A rectangular area of a page as a picture, pictures on the clipboard, and
// the coarse covers laid over redacted areas.

#include "kern/pdf_geometrie.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <optional>

class QClipboard;

namespace velmor::schnappschuss {

// Renders the area (points, y upwards, in the page's unrotated space) of
// page `index` of the open engine document `handle` on white, with
// annotations and form fields, at `dpi` (lowered so that the picture holds
// about 25 million pixels at most). With `aufrecht` the picture is turned
// by the page's rotation, so that it shows the area as the page is
// displayed. RGBA8888; none when the page does not load or the area is not
// a finite rectangle.
QFuture<std::optional<QImage>> bereichRendern(qint64 handle, int index, const PdfRechteck& bereich, double dpi = 200,
                                              bool aufrecht = true);

// Puts the picture on the clipboard as an image and as PNG bytes
// ("image/png"); false when there is no clipboard or the picture is empty.
bool bildInZwischenablage(const QImage& bild, QClipboard* zwischenablage = nullptr);

// The device-independent bitmap of the picture: a 40-byte header (width,
// height positive, 32 bits, no compression), then the rows bottom-up, each
// pixel blue, green, red, 255.
QByteArray dibAusBild(const QImage& bild);

// A cover of the same pixel size for an area of `breite` × `hoehe` points:
// pixelated into blocks of about 6 points (area average down, nearest
// neighbour up), or blurred twice with a radius of 35 % of the shorter
// side (at least 4 pixels).
QImage ueberdecken(const QImage& bild, bool verpixeln, double breite, double hoehe);

// The neutral picture a redaction cover is made from: a grey mosaic whose
// cells depend only on their position, W × H pixels, so that a cover shows
// that something was there and nothing of what it was.
QImage neutralesMuster(int breite, int hoehe);

// Resizes by averaging every source pixel that a target pixel covers
// (weighted by the covered share).
QImage flaechenMittel(const QImage& bild, int breite, int hoehe);

// Gaussian-like blur of the radius (three box passes each way).
QImage weichzeichnen(const QImage& bild, int radius);

}  // namespace velmor::schnappschuss

#pragma once
// A handwritten signature: drawn strokes normalised to their box, or a
// picture cleared to ink on a transparent background. Immutable; stored in
// the signature store by its JSON form and placed on pages as an annotation.

#include "data/anmerkungen/anmerkung.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPointF>
#include <optional>

#include <nlohmann/json_fwd.hpp>

class QImage;

namespace velmor {

struct Unterschrift {
    // The drawn strokes, x and y from 0 to 1 across the box, origin at its
    // top-left corner, y downwards; empty for a picture.
    const QList<QList<PdfPunkt>> striche{};
    // Width ÷ height of the box.
    const double verhaeltnis = 1;
    // The cleared picture as PNG (RGBA); none for a drawing.
    const std::optional<QByteArray> png{};

    bool operator==(const Unterschrift&) const = default;

    // {"verhaeltnis", "png" (standard Base64, left out without a picture),
    //  "striche": [[[x, y], …], …]} with x and y rounded to 4 decimals.
    nlohmann::ordered_json toJson() const;
    // "striche" must be an array of strokes, each an array of points whose
    // first two elements are numbers; "verhaeltnis" a number. A missing key
    // or a value of another type throws FormatFehler. "png" is read when it
    // is a text (Base64 that does not decode throws too) and ignored
    // otherwise. Points are brought into 0…1, the ratio into
    // 1/`hoechsteKante`…`hoechsteKante` (none above 0 reads as 1).
    static Unterschrift fromJson(const nlohmann::ordered_json& j);

    // The picture as straight RGBA pixels, without JPEG bytes; null without
    // a picture or when it does not decode.
    BildDatenPtr bild() const;

    // A picture of a signature on paper, cleared to its ink, from the bytes
    // of an image file: decoded upright by its EXIF orientation and at most
    // `hoechsteKante` pixels on its longer side, both on a background worker
    // with its own copy of the bytes. None when the file does not decode or
    // shows no ink.
    static QFuture<std::optional<Unterschrift>> ausBild(const QByteArray& datei);
    // The clearing itself: light paper transparent, ink kept in its colour,
    // cropped to the ink with a small margin. None without ink.
    static std::optional<Unterschrift> _freistellen(const QImage& bild);
    // Drawn strokes (drawing-area coordinates, y downwards) normalised to
    // their box; none with fewer than two points in all.
    static std::optional<Unterschrift> ausStrichen(const QList<QList<QPointF>>& striche);

    // Pictures are cleared at this size at most, so the per-pixel pass and
    // the stored PNG stay bounded.
    static constexpr int hoechsteKante = 1600;
};

}  // namespace velmor

// Its const fields forbid assignment, which lists need to grow and to take
// an entry out; its members move in memory as bytes, so lists move it so.
Q_DECLARE_TYPEINFO(velmor::Unterschrift, Q_RELOCATABLE_TYPE);

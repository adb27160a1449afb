#pragma once
// The advances of the standard fonts that a PDF may use without embedding
// them and without widths of its own, by code under an encoding.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <array>
#include <optional>

namespace velmor::standard_schriften {

// The advances (thousandths of the em) of the codes 0 … 255 of the standard
// font `basis` (its name without slash and without a subset prefix; the
// usual other names such as Arial,Bold count) under the encoding
// `kodierung` ("/WinAnsiEncoding", "/MacRomanEncoding",
// "/StandardEncoding"; empty for the font's own) changed by `unterschiede`
// (code → glyph name with slash). -1 for a code without a known glyph. None
// when `basis` is no standard font.
std::optional<std::array<int, 256>> breiten(QByteArrayView basis, QByteArrayView kodierung,
                                            const QHash<int, QByteArray>& unterschiede);

}  // namespace velmor::standard_schriften

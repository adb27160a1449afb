#pragma once
// A change of existing page text, as the page-text editing makes it and the
// document model keeps it per page until the save pipeline writes it into
// the page content. The model only stores and passes these on.

#include "data/pdf_geometrie.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace velmor {

// Paragraph alignment; the position is the index the text-change pass uses.
enum class TextAusrichtung { links, zentriert, rechts, block };

// One text line of a page with its rectangle relative to the page origin.
struct TextZeile {
    PdfRechteck rechteck;
    QString text;
    bool operator==(const TextZeile&) const = default;
};

// One change of existing page text. Immutable and without value equality:
// it travels as TextAenderungPtr and is found by identity.
struct TextAenderung {
    // Hyphenate when the paragraph is wrapped again (paragraph changes only).
    const bool silbentrennung = false;
    // None means left.
    const std::optional<TextAusrichtung> ausrichtung{};
    // Factor of the visible font size; none (or ≤ 0) keeps the measured one.
    const std::optional<double> zeilenabstand{};
    // Font key chosen by the user ("arial"); none keeps the line's font.
    const std::optional<QString> schrift{};
    const std::optional<bool> fett{};
    const std::optional<bool> kursiv{};
    const bool unterstrichen = false;
    const bool durchgestrichen = false;
    // The lines of the paragraph being replaced, top to bottom; none: the
    // change replaces one line.
    const std::optional<QList<TextZeile>> absatzZeilen{};
    // The edited line, relative to the page origin.
    const PdfRechteck rechteck{};
    const QString alt{};
    // "\n" starts a new paragraph.
    const QString neu{};
    // New visible font size in points; none keeps it.
    const std::optional<double> groesse{};
    // New text colour 0xAARRGGBB; none keeps the line's colour.
    const std::optional<quint32> farbe{};

    bool operator==(const TextAenderung&) const = delete;

    bool schriftGeaendert() const { return schrift || fett || kursiv; }
    bool mitFormat() const {
        return schriftGeaendert() || unterstrichen || durchgestrichen || ausrichtung || zeilenabstand;
    }
};
using TextAenderungPtr = std::shared_ptr<const TextAenderung>;

}  // namespace velmor

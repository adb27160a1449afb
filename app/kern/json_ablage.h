#pragma once
// The small JSON stores beside the settings file (stamps, signatures,
// signing settings and profiles): where they lie, how they are written so
// that a crash or a file the program cannot read never costs the user what
// was stored, and the split of a top-level array into its elements so that
// one bad entry costs only itself.

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace velmor::json_ablage {

// The stores hold what the user made; beyond this a file is not a store
// this program wrote, and reading it whole would only cost memory.
constexpr qint64 hoechstGroesse = 256LL * 1024 * 1024;
// Deeper than any entry a store holds (a stroke's point is three levels
// down, in a profile six): an element nested further is no entry of
// ours.
constexpr int hoechsteTiefe = 32;

// `name` in `ordner`, or beside the process-wide settings when it is empty.
QString speicherDatei(const QString& ordner, const QString& name);

// Writes the JSON text of `inhalt` atomically to `pfad`, creating its
// folder. A file there that could not be read whole (`unlesbar`) may still
// hold the user's entries (a newer format, a half-restored backup, a
// cut-off write): it is moved aside (.defekt, .defekt.2, …) rather than
// replaced. Throws ZustandsFehler with `fehlerText` when anything fails.
void speicherSchreiben(const QString& pfad, bool unlesbar, const nlohmann::ordered_json& inhalt,
                       const QString& fehlerText);

// The elements of a top-level JSON array as byte ranges, in one linear pass
// that tracks strings and nesting only. A text that ends inside an element
// gives the elements before it and `ganz` false, as does anything that is
// no array; the elements themselves are parsed by the caller.
struct ArrayTeile {
    QList<QByteArrayView> elemente;
    bool ganz = false;
};
ArrayTeile arrayTeilen(QByteArrayView text);

// Whether no object or array in the JSON text lies deeper than `grenze`, in
// one linear pass over the bytes (strings skipped). Values that are written
// back or turned into text are walked recursively; a file that nests
// deeper than any store writes is refused before that.
bool tiefeHoechstens(QByteArrayView text, int grenze);

// The JSON value of `text`, or a discarded value (never an exception) when
// it is no JSON or nests deeper than `grenze`. The parser copies nested
// values recursively, so a file or a PDF holding a few hundred thousand
// opening brackets would otherwise overflow the stack of whatever thread
// reads it; every JSON text from outside is read through here.
nlohmann::ordered_json lesen(QByteArrayView text, int grenze = hoechsteTiefe);

}  // namespace velmor::json_ablage

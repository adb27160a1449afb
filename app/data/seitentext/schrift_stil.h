#pragma once
// What a PDF font name says about its font (a clean name, bold, italic, a
// family key and a coarse kind), the standard-14 font of the same kind and
// the installed font file that matches it. Plain values: any thread may use
// them; nothing here calls the engine.
//
// Installed fonts are the .ttf files in fontconfig's font folders. The
// families the documents name most (Arial, Times New Roman, Courier New,
// Calibri …) map to their own files when the machine has them, else to
// installed files with the same metrics (Liberation Sans, Serif and Mono,
// Carlito), so rewritten text keeps its width.

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace velmor {

// The .ttf files below a list of font folders, found by file name without
// regard to case. Built by walking the folders once; the first folder in
// the list wins for a name found twice.
class SchriftDateien {
public:
    // Finds nothing.
    SchriftDateien() = default;
    static SchriftDateien ausOrdnern(const QStringList& ordner);
    // The files of fontconfig's folders (SchriftStil::_schriftOrdner).
    static SchriftDateien system();

    // The full path of the file with that name, or none.
    std::optional<QString> finden(const QString& dateiName) const;
    // The full path of a file of these that has a glyph for each of
    // `zeichen` (as fontconfig knows the installed fonts), the weight nearest
    // bold or regular first, a proportional one before a monospaced one,
    // an upright one of normal width before an italic or narrow one;
    // without one, the file that has all but those no file has; none when
    // no file has any of them.
    std::optional<QString> mitZeichen(const QList<char32_t>& zeichen, bool fett = false) const;
    qsizetype anzahl() const { return _pfade.size(); }

private:
    std::optional<QString> _mitAllenZeichen(const QList<char32_t>& zeichen, bool fett) const;
    // Lower-case file name → path.
    QHash<QString, QString> _pfade;
};

class SchriftStil {
public:
    // `flags` are the font descriptor's flags and `gewicht` its weight as the
    // engine gives them (0 when only a name is known).
    explicit SchriftStil(const QString& name, int flags = 0, int gewicht = 0);

    // The name without a subset prefix ("ABCDEF+Arial-BoldMT" → "Arial-BoldMT").
    const QString& name() const { return _name; }
    bool fett() const { return _fett; }
    bool kursiv() const { return _kursiv; }
    // Only the letters a to z, without a trailing "mt", "ps" or "psmt":
    // "arial", "timesnewroman".
    const QString& familie() const { return _familie; }
    // "mono", "serif" or "sans".
    const QString& art() const { return _art; }

    // "Times-Roman", "Courier-BoldOblique", "Helvetica-Oblique", …
    QString standardschrift() const;

    // The full path of the installed file of this family and style, or none:
    // the known family's files for the style, then, for a regular style,
    // the family key with ".ttf".
    std::optional<QString> systemschrift(const SchriftDateien& dateien) const;
    std::optional<QString> systemschrift() const { return systemschrift(SchriftDateien::system()); }

    // fontconfig's configured font folders in its order (here the user's
    // first, then the system's), read once per process.
    static QStringList _schriftOrdner();

    // The file stems a known family has for regular, bold, italic and bold
    // italic (index 1 for bold plus 2 for italic), each tried in order; none
    // for another family.
    using Stammnamen = std::array<QStringList, 4>;
    static std::optional<Stammnamen> bekannteFamilie(const QString& familie);

    bool operator==(const SchriftStil&) const = default;

private:
    QString _name;
    bool _fett = false;
    bool _kursiv = false;
    QString _familie;
    QString _art;
};

namespace anmerkungen_schreiben {

// The font name a user's font key stands for in the style: "arial" with a
// bold style gives "Arial-Bold"; "eigene" and unknown keys keep the style's
// base name (up to its first "-" or ",").
QString zielSchriftName(const QString& schluessel, const SchriftStil& stil);

}  // namespace anmerkungen_schreiben
}  // namespace velmor

#pragma once
// An installed TrueType font embedded into an incremental update, for text
// that the WinAnsi bytes of the standard Type 1 fonts cannot carry (Greek,
// Cyrillic, Chinese, ő …): a Type 0 font with Identity-H codes that are the
// glyph numbers of a subset of the file, its widths, and a map back to
// Unicode so that the text can be searched and copied.
//
// Written as raw objects, as an update over signed bytes has to be: the
// engine is not asked.

#include "data/pdf/pdf_nachtrag_bearbeiten.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmor {

class NachtragSchrift {
public:
    // The installed fonts that together have `zeichen` (each character
    // once), the weight nearest
    // bold when `fett`: one when a font has them all, else as few as the
    // search finds, each with the characters the ones before lack. Empty
    // when no installed font has any of them.
    static QList<NachtragSchrift> fuer(const QList<char32_t>& zeichen, bool fett);
    // The font of a file for those of `zeichen` (each once) it has; none when it is no
    // TrueType font that can be read here or has none of them.
    static std::optional<NachtragSchrift> ausDatei(const QByteArray& datei, const QList<char32_t>& zeichen,
                                                   const QString& dateiName = {});

    // Writes the font with its descendant, descriptor, program and Unicode
    // map into `objekte` and gives the number of the font dictionary.
    qint64 schreiben(PdfAenderungen& objekte) const;
    // Whether the font has the character.
    bool hat(char32_t zeichen) const { return _glyphen.contains(zeichen); }
    // The text as a hex string of its glyph codes for Tj. A character the
    // font lacks is drawn as its missing-glyph box.
    QByteArray text(const QString& text) const;
    // The advance of the text at a size of 1 point.
    double breite(const QString& text) const;
    // The characters of those asked for that the font has no glyph for.
    const QList<char32_t>& fehlend() const { return _fehlend; }

    // The text cut into runs, each with the index of the first of
    // `schriften` that has its characters; what none has goes with the
    // first font (as its missing-glyph box).
    static QList<std::pair<qsizetype, QString>> laeufe(const QList<NachtragSchrift>& schriften, const QString& text);

private:
    QByteArray _datei;
    QByteArray _name;
    QHash<char32_t, unsigned> _glyphen;
    QHash<unsigned, int> _breiten;
    QList<char32_t> _fehlend;
};

// The fonts one update embeds for one face, written when first shown and
// then shared by every content stream of the update.
class NachtragSchriften {
public:
    // The fonts for the characters of `texte` (the texts the update may
    // show in this face); `praefix` starts their resource names ("/Ein"
    // gives /Ein0, /Ein1 …).
    NachtragSchriften(const QStringList& texte, bool fett, QByteArray praefix);

    // Whether no installed font has any of the characters.
    bool leer() const { return _schriften.isEmpty(); }
    // The operators that show the text at `groesse` from the current text
    // position: each run with its font set; fonts not yet written go into
    // `objekte` and, where missing, into the font entries `ressourcen`.
    QByteArray zeigen(const QString& text, double groesse, PdfAenderungen& objekte, QByteArray& ressourcen);
    // The advance of the text at a size of 1 point.
    double breite(const QString& text) const;

private:
    QList<NachtragSchrift> _schriften;
    QByteArray _praefix;
    QHash<qsizetype, qint64> _nummern;
};

namespace pdf_nachtrag {

// Whether every character of the text has a byte in WinAnsiEncoding that
// the standard fonts draw as that character (control characters draw
// nothing in any font and count as had).
bool inWinAnsi(const QString& text);

}  // namespace pdf_nachtrag

}  // namespace velmor

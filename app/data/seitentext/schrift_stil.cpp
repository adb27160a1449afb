/*
 * Reads style and family out of a PDF font name and leads from there to an installed .ttf file or
 * a standard-14 name. A SchriftStil reduces the name to a family key, bold, italic and a kind;
 * systemschrift looks the key up in the family table, turns the stems for the style into file
 * names and asks a SchriftDateien index for them. That index is filled by one walk over the font
 * folders and can also be searched by characters, where fontconfig proposes files and the index
 * decides which of them count. The family table and the folder list are built on first use and
 * kept for the process; the file index is not kept here, so whoever builds one holds on to it.
 */
#include "data/seitentext/schrift_stil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include <fontconfig/fontconfig.h>

namespace velmor {

namespace {

// A user's fonts folder can hold anything; the walk stops after this many
// files.
constexpr int k_hoechstensDateien = 50000;

// One row of the family table. The key has to be spelled as the SchriftStil constructor leaves a
// family: lower-case a to z, no digits or spaces, no trailing "mt", "ps" or "psmt"; a key in
// another form would not be found.
struct Familie {
    const char* schluessel;
    // Regular, bold, italic, bold italic: the font's own file first, then
    // an installed file with the same metrics (or none).
    const char* stamm[4][2];
};

// Stems keep the spelling of the files, but case does not matter, since SchriftDateien::finden
// lowers what it is asked for. A family without a file for some style repeats another of its
// stems: Tahoma's italic is its regular file, so the text loses its slant but keeps its family.
const Familie k_familien[] = {
    {"arial", {{"arial", "LiberationSans-Regular"}, {"arialbd", "LiberationSans-Bold"}, {"ariali", "LiberationSans-Italic"}, {"arialbi", "LiberationSans-BoldItalic"}}},
    {"arialnarrow", {{"arialn", "LiberationSansNarrow-Regular"}, {"arialnb", "LiberationSansNarrow-Bold"}, {"arialni", "LiberationSansNarrow-Italic"}, {"arialnbi", "LiberationSansNarrow-BoldItalic"}}},
    {"timesnewroman", {{"times", "LiberationSerif-Regular"}, {"timesbd", "LiberationSerif-Bold"}, {"timesi", "LiberationSerif-Italic"}, {"timesbi", "LiberationSerif-BoldItalic"}}},
    {"couriernew", {{"cour", "LiberationMono-Regular"}, {"courbd", "LiberationMono-Bold"}, {"couri", "LiberationMono-Italic"}, {"courbi", "LiberationMono-BoldItalic"}}},
    {"calibri", {{"calibri", "Carlito-Regular"}, {"calibrib", "Carlito-Bold"}, {"calibrii", "Carlito-Italic"}, {"calibriz", "Carlito-BoldItalic"}}},
    {"verdana", {{"verdana", nullptr}, {"verdanab", nullptr}, {"verdanai", nullptr}, {"verdanaz", nullptr}}},
    {"tahoma", {{"tahoma", nullptr}, {"tahomabd", nullptr}, {"tahoma", nullptr}, {"tahomabd", nullptr}}},
    {"segoeui", {{"segoeui", nullptr}, {"segoeuib", nullptr}, {"segoeuii", nullptr}, {"segoeuiz", nullptr}}},
    {"georgia", {{"georgia", nullptr}, {"georgiab", nullptr}, {"georgiai", nullptr}, {"georgiaz", nullptr}}},
    {"trebuchetms", {{"trebuc", nullptr}, {"trebucbd", nullptr}, {"trebucit", nullptr}, {"trebucbi", nullptr}}},
    {"centurygothic", {{"gothic", nullptr}, {"gothicb", nullptr}, {"gothici", nullptr}, {"gothicbi", nullptr}}},
    {"consolas", {{"consola", nullptr}, {"consolab", nullptr}, {"consolai", nullptr}, {"consolaz", nullptr}}},
    {"candara", {{"candara", nullptr}, {"candarab", nullptr}, {"candarai", nullptr}, {"candaraz", nullptr}}},
    {"corbel", {{"corbel", nullptr}, {"corbelb", nullptr}, {"corbeli", nullptr}, {"corbelz", nullptr}}},
    {"garamond", {{"gara", nullptr}, {"garabd", nullptr}, {"garait", nullptr}, {"gara", nullptr}}},
    {"bookantiqua", {{"bkant", nullptr}, {"antquab", nullptr}, {"antquai", nullptr}, {"antquabi", nullptr}}},
    {"roboto", {{"Roboto-Regular", nullptr}, {"Roboto-Bold", nullptr}, {"Roboto-Italic", nullptr}, {"Roboto-BoldItalic", nullptr}}},
    // The standard fonts a file may name without carrying them: the free
    // families made to their metrics stand in, so that the same font can be
    // embedded.
    {"helvetica", {{"LiberationSans-Regular", nullptr}, {"LiberationSans-Bold", nullptr}, {"LiberationSans-Italic", nullptr}, {"LiberationSans-BoldItalic", nullptr}}},
    {"times", {{"LiberationSerif-Regular", nullptr}, {"LiberationSerif-Bold", nullptr}, {"LiberationSerif-Italic", nullptr}, {"LiberationSerif-BoldItalic", nullptr}}},
    {"courier", {{"LiberationMono-Regular", nullptr}, {"LiberationMono-Bold", nullptr}, {"LiberationMono-Italic", nullptr}, {"LiberationMono-BoldItalic", nullptr}}},
    // The free families themselves, as documents made on this system name them.
    {"liberationsans", {{"LiberationSans-Regular", nullptr}, {"LiberationSans-Bold", nullptr}, {"LiberationSans-Italic", nullptr}, {"LiberationSans-BoldItalic", nullptr}}},
    {"liberationsansnarrow", {{"LiberationSansNarrow-Regular", nullptr}, {"LiberationSansNarrow-Bold", nullptr}, {"LiberationSansNarrow-Italic", nullptr}, {"LiberationSansNarrow-BoldItalic", nullptr}}},
    {"liberationserif", {{"LiberationSerif-Regular", nullptr}, {"LiberationSerif-Bold", nullptr}, {"LiberationSerif-Italic", nullptr}, {"LiberationSerif-BoldItalic", nullptr}}},
    {"liberationmono", {{"LiberationMono-Regular", nullptr}, {"LiberationMono-Bold", nullptr}, {"LiberationMono-Italic", nullptr}, {"LiberationMono-BoldItalic", nullptr}}},
    {"carlito", {{"Carlito-Regular", nullptr}, {"Carlito-Bold", nullptr}, {"Carlito-Italic", nullptr}, {"Carlito-BoldItalic", nullptr}}},
    {"dejavusans", {{"DejaVuSans", nullptr}, {"DejaVuSans-Bold", nullptr}, {"DejaVuSans-Oblique", nullptr}, {"DejaVuSans-BoldOblique", nullptr}}},
    {"dejavuserif", {{"DejaVuSerif", nullptr}, {"DejaVuSerif-Bold", nullptr}, {"DejaVuSerif-Italic", nullptr}, {"DejaVuSerif-BoldItalic", nullptr}}},
    {"dejavusansmono", {{"DejaVuSansMono", nullptr}, {"DejaVuSansMono-Bold", nullptr}, {"DejaVuSansMono-Oblique", nullptr}, {"DejaVuSansMono-BoldOblique", nullptr}}},
};

// Turns the rows into a hash on the first call; the initialisation of a local static is
// thread-safe, and the reference stays valid for the process. Of two rows with the same key the
// later one would replace the earlier.
const QHash<QString, SchriftStil::Stammnamen>& familienTabelle() {
    static const QHash<QString, SchriftStil::Stammnamen> tabelle = [] {
        QHash<QString, SchriftStil::Stammnamen> t;
        for (const Familie& f : k_familien) {
            SchriftStil::Stammnamen stamm;
            // The position in the array is the style index that systemschrift computes (1 for bold
            // plus 2 for italic), so the order of the four must not change. Null stems are dropped
            // here: "verdana" ends up with one name per style, "arial" with two.
            for (size_t i = 0; i < 4; ++i)
                for (const char* s : f.stamm[i])
                    if (s)
                        stamm[i] << QString::fromLatin1(s);
            t.insert(QString::fromLatin1(f.schluessel), stamm);
        }
        return t;
    }();
    return tabelle;
}

// Matches anywhere in the text and minds case, so callers pass text already in lower case.
bool enthaeltEines(const QString& text, std::initializer_list<const char*> woerter) {
    return std::any_of(woerter.begin(), woerter.end(), [&](const char* w) { return text.contains(QLatin1String(w)); });
}

// The part of a font name before its first "-" or ",".
QString grundName(const QString& name) {
    // Without a separator the search ends at cend() and the whole name is returned: "Arial-BoldMT"
    // gives "Arial", "Verdana" stays "Verdana".
    const auto it = std::find_if(name.cbegin(), name.cend(), [](QChar c) { return c == u'-' || c == u','; });
    return name.left(it - name.cbegin());
}

// Loads a configuration of its own and destroys it again. The paths belong to fontconfig, so each
// is copied into a QString before the list is closed.
QStringList fontconfigOrdner() {
    QStringList ordner;
    FcConfig* konfiguration = FcInitLoadConfig();
    if (konfiguration) {
        FcStrList* liste = FcConfigGetFontDirs(konfiguration);
        while (FcChar8* pfad = FcStrListNext(liste))
            ordner << QFile::decodeName(reinterpret_cast<const char*>(pfad));
        FcStrListDone(liste);
        FcConfigDestroy(konfiguration);
    }
    // Also reached when a configuration loads but names no folder.
    if (ordner.isEmpty())
        ordner = {QStringLiteral("/usr/share/fonts"), QStringLiteral("/usr/local/share/fonts"),
                  QDir::homePath() + QStringLiteral("/.local/share/fonts"), QDir::homePath() + QStringLiteral("/.fonts")};
    // Keeps the first of equal entries, and with it the order that gives earlier folders
    // precedence. A folder left in twice would also be walked twice and count twice towards the
    // file limit.
    ordner.removeDuplicates();
    return ordner;
}

}  // namespace

// The index keeps the first path met for a name: folders go in the given order, and inside one
// tree the path that sorts first wins. A folder that does not exist adds nothing.
SchriftDateien SchriftDateien::ausOrdnern(const QStringList& ordner) {
    SchriftDateien d;
    int gesehen = 0;
    for (const QString& wurzel : ordner) {
        QDirIterator it(wurzel, {QStringLiteral("*.ttf")}, QDir::Files | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        // Sorted, so that a name found twice in one tree always gives the same file.
        QStringList pfade;
        // The count runs on across all folders, so once the limit is reached the later folders add
        // no files.
        while (it.hasNext() && gesehen < k_hoechstensDateien) {
            pfade << it.next();
            ++gesehen;
        }
        pfade.sort();
        for (const QString& pfad : pfade) {
            const QString name = QFileInfo(pfad).fileName().toLower();
            if (!d._pfade.contains(name))
                d._pfade.insert(name, pfad);
        }
    }
    return d;
}

// Walks the disk on every call, as only the folder list is cached. For several lookups, build it
// once and pass it on.
SchriftDateien SchriftDateien::system() { return ausOrdnern(SchriftStil::_schriftOrdner()); }

std::optional<QString> SchriftDateien::finden(const QString& dateiName) const {
    const auto it = _pfade.constFind(dateiName.toLower());
    if (it == _pfade.cend())
        return std::nullopt;
    return it.value();
}

// Asks first for one file with all the characters, then drops those that no file has and asks
// again. With A, B and a character found nowhere, the second query is for A and B. Each character
// costs a fontconfig query of its own in between, so this is much dearer than finden.
std::optional<QString> SchriftDateien::mitZeichen(const QList<char32_t>& zeichen, bool fett) const {
    if (zeichen.isEmpty() || _pfade.isEmpty())
        return std::nullopt;
    if (std::optional<QString> alle = _mitAllenZeichen(zeichen, fett))
        return alle;
    // A character no file has at all is not asked for: the file that has
    // all the others still sets them.
    QList<char32_t> moeglich;
    for (char32_t c : zeichen)
        if (_mitAllenZeichen({c}, fett))
            moeglich.append(c);
    // If nothing was dropped, the second query would equal the first, which has already failed:
    // each character has a file, but no file has them all.
    if (moeglich.isEmpty() || moeglich.size() == zeichen.size())
        return std::nullopt;
    return _mitAllenZeichen(moeglich, fett);
}

// Lists the fonts covering the characters and keeps the one with the lowest rank. The three
// fontconfig objects are owned here; the pattern holds its own reference to the character set, so
// both are released at the end.
std::optional<QString> SchriftDateien::_mitAllenZeichen(const QList<char32_t>& zeichen, bool fett) const {
    FcCharSet* noetig = FcCharSetCreate();
    FcPattern* muster = FcPatternCreate();
    // The listed patterns carry just the fields named here; a property read further down has to be
    // in this set, or its default would stand for every font.
    FcObjectSet* felder = FcObjectSetBuild(FC_FILE, FC_WEIGHT, FC_SPACING, FC_SLANT, FC_WIDTH, nullptr);
    std::optional<QString> bester;
    std::pair<int, QString> besterRang;
    if (noetig && muster && felder) {
        for (char32_t c : zeichen)
            FcCharSetAddChar(noetig, FcChar32(c));
        FcPatternAddCharSet(muster, FC_CHARSET, noetig);
        // Listed by charset, fontconfig names the fonts whose glyphs cover
        // every character asked for.
        if (FcFontSet* liste = FcFontList(nullptr, muster, felder)) {
            for (int i = 0; i < liste->nfont; ++i) {
                FcChar8* datei = nullptr;
                if (FcPatternGetString(liste->fonts[i], FC_FILE, 0, &datei) != FcResultMatch || !datei)
                    continue;
                // The whole path is compared, not just the name: a file hidden in the index by one
                // of the same name in an earlier folder is skipped, as is one the index lacks.
                const QString pfad = QString::fromUtf8(reinterpret_cast<const char*>(datei));
                // Only a file of this index (a TrueType file in its folders).
                if (finden(QFileInfo(pfad).fileName()) != pfad)
                    continue;
                // These values stay where a pattern does not state the property, so such a face
                // ranks as regular, proportional, upright and of normal width.
                int gewicht = FC_WEIGHT_REGULAR, abstand = FC_PROPORTIONAL, neigung = FC_SLANT_ROMAN,
                    breite = FC_WIDTH_NORMAL;
                FcPatternGetInteger(liste->fonts[i], FC_WEIGHT, 0, &gewicht);
                FcPatternGetInteger(liste->fonts[i], FC_SPACING, 0, &abstand);
                FcPatternGetInteger(liste->fonts[i], FC_SLANT, 0, &neigung);
                FcPatternGetInteger(liste->fonts[i], FC_WIDTH, 0, &breite);
                // The text is meant upright and of normal width: an italic
                // or condensed face of the family comes after the plain one.
                const int rang = std::abs(gewicht - (fett ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR)) +
                                 (abstand == FC_PROPORTIONAL ? 0 : 1000) + (neigung == FC_SLANT_ROMAN ? 0 : 500) +
                                 std::abs(breite - FC_WIDTH_NORMAL);
                // Lower is better. Asked for regular, the plain face has rank 0, a bold one 120
                // (200 against 80), an italic one 500 and a monospaced one 1000. Equal ranks are
                // settled by path, so the choice does not depend on the order in which fontconfig
                // lists the fonts.
                const std::pair<int, QString> dieser{rang, pfad};
                if (!bester || dieser < besterRang) {
                    bester = pfad;
                    besterRang = dieser;
                }
            }
            FcFontSetDestroy(liste);
        }
    }
    // Each of the three is tested by itself, since one may have failed to be created while the
    // others exist. The result is a QString copy and outlives them.
    if (felder)
        FcObjectSetDestroy(felder);
    if (muster)
        FcPatternDestroy(muster);
    if (noetig)
        FcCharSetDestroy(noetig);
    return bester;
}

// Bold and italic are read from the full name, because the family key is cut at the first "-" or
// ",". "ABCDEF+TimesNewRomanPS-BoldMT" becomes the name "TimesNewRomanPS-BoldMT", bold, with the
// family "timesnewroman" and the kind "serif".
SchriftStil::SchriftStil(const QString& name, int flags, int gewicht) {
    const qsizetype plus = name.indexOf(u'+');
    _name = plus < 0 ? name : name.mid(plus + 1);
    const QString klein = _name.toLower();
    // A weight of 0 says nothing, so the name decides then; a weight of 600 or more makes the font
    // bold whatever its name says.
    _fett = gewicht >= 600 || enthaeltEines(klein, {"bold", "black", "heavy", "semibold", "demi"});
    _kursiv = (flags & 0x40) != 0 || enthaeltEines(klein, {"italic", "oblique"});
    QString familie = grundName(_name).toLower();
    familie.removeIf([](QChar c) { return c < u'a' || c > u'z'; });
    // The longest ending comes first and at most one is cut: with "mt" in front,
    // "timesnewromanpsmt" would stop at "timesnewromanps" and miss the table.
    for (const char* endung : {"psmt", "mt", "ps"})
        if (familie.endsWith(QLatin1String(endung))) {
            familie.chop(qsizetype(qstrlen(endung)));
            break;
        }
    _familie = familie;
    // The order decides between conflicting hints. Monospaced goes first, so "dejavusansmono" is
    // "mono" although it contains "sans"; the serif flag counts only after the names, and not for
    // a family with "sans" in it. Without any hint the kind is "sans".
    if ((flags & 0x01) != 0 || enthaeltEines(_familie, {"courier", "mono", "consol"}))
        _art = QStringLiteral("mono");
    else if (enthaeltEines(_familie,
                           {"times", "serif", "roman", "georgia", "cambria", "garamond", "book", "minion", "palatino"}))
        _art = QStringLiteral("serif");
    else if ((flags & 0x02) != 0 && !_familie.contains(QStringLiteral("sans")))
        _art = QStringLiteral("serif");
    else
        _art = QStringLiteral("sans");
}

// The names must match the standard-14 spelling exactly. Times says "Roman" for its plain face and
// "Italic" for the slanted one, while Courier and Helvetica have no suffix and "Oblique", hence
// the separate branch.
QString SchriftStil::standardschrift() const {
    if (_art == QLatin1String("serif")) {
        if (_fett && _kursiv)
            return QStringLiteral("Times-BoldItalic");
        if (_fett)
            return QStringLiteral("Times-Bold");
        return _kursiv ? QStringLiteral("Times-Italic") : QStringLiteral("Times-Roman");
    }
    QString name = _art == QLatin1String("mono") ? QStringLiteral("Courier") : QStringLiteral("Helvetica");
    if (_fett || _kursiv)
        name += u'-' + QString(_fett ? QStringLiteral("Bold") : QString()) +
                (_kursiv ? QStringLiteral("Oblique") : QString());
    return name;
}

// Builds the file names in order of preference and returns the first one the index holds. Bold
// "calibri" has index 1 and asks for "calibrib.ttf", then "Carlito-Bold.ttf".
std::optional<QString> SchriftStil::systemschrift(const SchriftDateien& dateien) const {
    QStringList kandidaten;
    if (const auto stamm = bekannteFamilie(_familie))
        for (const QString& s : (*stamm)[(_fett ? 1 : 0) + (_kursiv ? 2 : 0)])
            kandidaten << s + QStringLiteral(".ttf");
    // A file named by the bare family key promises no bold or italic, so it is tried for the
    // regular style alone. The key can be empty when a name has no letters a to z, which would ask
    // for ".ttf".
    if (!_fett && !_kursiv && !_familie.isEmpty())
        kandidaten << _familie + QStringLiteral(".ttf");
    for (const QString& k : kandidaten)
        if (auto pfad = dateien.finden(k))
            return pfad;
    return std::nullopt;
}

// A change to fontconfig's folders is noticed after a restart; new files in the known folders are
// found by the next SchriftDateien::system().
QStringList SchriftStil::_schriftOrdner() {
    static const QStringList ordner = fontconfigOrdner();
    return ordner;
}

// Expects the key as familie() gives it; the lookup minds case, so "Arial" finds nothing.
std::optional<SchriftStil::Stammnamen> SchriftStil::bekannteFamilie(const QString& familie) {
    const auto& t = familienTabelle();
    const auto it = t.constFind(familie);
    if (it == t.cend())
        return std::nullopt;
    return it.value();
}

namespace anmerkungen_schreiben {

// The style's own name serves just as the fallback for the base; bold and italic come from its
// flags. "timesnewroman" with an italic style gives "TimesNewRoman-Italic".
QString zielSchriftName(const QString& schluessel, const SchriftStil& stil) {
    static const QHash<QString, QString> k_ziele = {
        {QStringLiteral("arial"), QStringLiteral("Arial")},
        {QStringLiteral("timesnewroman"), QStringLiteral("TimesNewRoman")},
        {QStringLiteral("couriernew"), QStringLiteral("CourierNew")},
        {QStringLiteral("calibri"), QStringLiteral("Calibri")},
        {QStringLiteral("helvetica"), QStringLiteral("Helvetica")},
        {QStringLiteral("times"), QStringLiteral("Times")},
        {QStringLiteral("courier"), QStringLiteral("Courier")},
    };
    const QString basis = k_ziele.value(schluessel, grundName(stil.name()));
    // Slanted is "Italic" for each family here, so "helvetica" gives "Helvetica-Italic", unlike
    // standardschrift with its "Helvetica-Oblique"; the two results are not interchangeable.
    const QString zusatz = QString(stil.fett() ? QStringLiteral("Bold") : QString()) +
                           (stil.kursiv() ? QStringLiteral("Italic") : QString());
    return zusatz.isEmpty() ? basis : basis + u'-' + zusatz;
}

}  // namespace anmerkungen_schreiben
}  // namespace velmor

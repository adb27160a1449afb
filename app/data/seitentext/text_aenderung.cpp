/*
 * Works out, from strings, line boxes and measured widths alone, how changed text is wrapped,
 * aligned, joined and compared; no document is opened or changed here. Wrapping gets its measuring
 * and word division as callbacks, so it knows nothing of fonts. Joining a paragraph's lines also
 * records where each line stands in the joined text, and the reduction of a paragraph change to
 * one line relies on those positions. Replacements are found by comparing words and runs of
 * spaces. Nothing is remembered from one call to the next.
 */
#include "data/seitentext/text_aenderung.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmor::text_aenderung {

namespace {

// Largest distance at which two line edges or midpoints still count as the same, in the units of
// the line rectangles.
constexpr double k_toleranz = 1.5;

// Every value within the tolerance of the first.
bool stimmenUeberein(const QList<double>& werte) {
    // The comparison is with the first value only, so two later ones may lie up to 3.0 apart:
    // 10.0, 8.5 and 11.5 agree. An empty list agrees too, as `first()` is then never reached.
    return std::all_of(werte.cbegin(), werte.cend(),
                       [&](double w) { return std::abs(w - werte.first()) <= k_toleranz; });
}

template <typename F>
QList<double> jeZeile(const QList<PdfRechteck>& zeilen, F wert) {
    QList<double> werte;
    werte.reserve(zeilen.size());
    for (const PdfRechteck& r : zeilen)
        werte.append(wert(r));
    return werte;
}

// The second test shuts out characters without case: a digit equals its own lower case, but also
// its own upper case.
bool istKleinbuchstabe(char32_t c) { return QChar::toLower(c) == c && QChar::toUpper(c) != c; }

}  // namespace

// Greedy wrapping: each word joins the current line while the result still fits, otherwise it is
// divided or moved to the next line. Every '\n' ends a paragraph, whose last line carries
// `absatzEnde`. Runs of spaces shrink to one, because the words are split without empty parts and
// joined again with a single space.
QList<UmbruchZeile> umbrechenMitEnde(const QString& text, const Messen& messen, const Trennen& trennen,
                                     double breite) {
    // Written as "at most" so that NaN on either side never fits.
    const auto passt = [&](const QString& t) { return messen(t) <= breite; };
    QList<UmbruchZeile> zeilen;
    for (const QString& absatz : text.split(u'\n')) {
        const QStringList woerter = absatz.split(u' ', Qt::SkipEmptyParts);
        QString zeile;
        qsizetype i = 0;
        // `value` gives an empty string past the end, so a paragraph without words skips the loop
        // and still yields one blank line below.
        QString wort = woerter.value(0);
        while (i < woerter.size()) {
            const QString kandidat = zeile.isEmpty() ? wort : zeile + u' ' + wort;
            if (passt(kandidat)) {
                zeile = kandidat;
                wort = woerter.value(++i);
                continue;
            }
            bool geteilt = false;
            if (trennen) {
                // After a division `wort` is only the remainder, so the callback is asked again
                // and its positions count from the start of that remainder.
                const QList<TrennStelle> stellen = trennen(wort);
                // Tried from the back: with positions in ascending order the first piece that fits
                // is the longest one. The hyphen is part of the measured text, so it cannot push
                // the line over the width.
                for (auto it = stellen.crbegin(); it != stellen.crend(); ++it) {
                    // A break at either end would not shorten the word and
                    // could loop forever.
                    if (it->stelle <= 0 || it->stelle >= wort.size())
                        continue;
                    const QString stueck = wort.left(it->stelle) + (it->strich ? QStringLiteral("-") : QString());
                    const QString versuch = zeile.isEmpty() ? stueck : zeile + u' ' + stueck;
                    if (!passt(versuch))
                        continue;
                    zeilen.append({versuch, false});
                    wort = wort.mid(it->stelle);
                    zeile.clear();
                    geteilt = true;
                    break;
                }
            }
            if (geteilt)
                continue;
            // A word that neither fits an empty line nor can be divided gets a line of its own,
            // wider than `breite`; otherwise the loop would never get past it. With text already
            // on the line, only that line is closed and the same word is tried again on an empty
            // one.
            if (zeile.isEmpty()) {
                zeilen.append({wort, false});
                wort = woerter.value(++i);
            } else {
                zeilen.append({zeile, false});
                zeile.clear();
            }
        }
        // `zeile` is empty after a last word that was too wide and already has its line. That line
        // is then marked as the paragraph's end instead of adding a blank one.
        if (!zeile.isEmpty() || zeilen.isEmpty() || zeilen.last().absatzEnde || woerter.isEmpty())
            zeilen.append({zeile, true});
        else
            zeilen.last().absatzEnde = true;
    }
    return zeilen;
}

// Left edges that spread the pieces from `links` to `rechts` with equal gaps. Widths 20, 30 and 10
// between 0 and 100 leave 40 for two gaps, so the pieces start at 0, 40 and 90 and the last ends
// at 100. Pieces wider than the space give a negative gap and overlap.
QList<double> blocksatzPositionen(const QList<double>& breiten, double links, double rechts) {
    // With fewer than two pieces there is no gap to divide by; even an empty list gives one
    // position.
    if (breiten.size() < 2)
        return {links};
    double summe = 0;
    for (double b : breiten)
        summe += b;
    const double luecke = (rechts - links - summe) / double(breiten.size() - 1);
    QList<double> positionen{links};
    for (qsizetype i = 1; i < breiten.size(); ++i)
        positionen.append(positionen.last() + breiten[i - 1] + luecke);
    return positionen;
}

// Tests Unicode values, not bytes: the euro sign is U+20AC and passes through the table, although
// WinAnsi stores it as 0x80. U+0080 to U+009F are control characters in Unicode and are refused.
// An empty text passes.
bool winAnsiReicht(const QString& text) {
    static const QString k_zusatz = QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one code point above 0xFFFF: never WinAnsi.
        if (c.isSurrogate())
            return false;
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            continue;
        if (u >= 0x80 && u <= 0x9F)
            return false;
        if (!k_zusatz.contains(c))
            return false;
    }
    return true;
}

// Each code point once, in the order of its first appearance; the set only serves the lookup,
// since it keeps no order.
QList<char32_t> zeichenVon(const QString& text) {
    QList<char32_t> zeichen;
    QSet<char32_t> gesehen;
    for (char32_t c : text.toUcs4())
        if (!gesehen.contains(c)) {
            gesehen.insert(c);
            zeichen.append(c);
        }
    return zeichen;
}

// Compares whole code points, so a character outside the 16-bit range is removed with both its
// halves; one that stays is split into its surrogate pair again.
QString ohneZeichen(const QString& text, const QList<char32_t>& zeichen) {
    if (zeichen.isEmpty())
        return text;
    const QSet<char32_t> weg(zeichen.cbegin(), zeichen.cend());
    QString rest;
    rest.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (weg.contains(c))
            continue;
        if (QChar::requiresSurrogates(c)) {
            rest += QChar(QChar::highSurrogate(c));
            rest += QChar(QChar::lowSurrogate(c));
        } else {
            rest += QChar(char16_t(c));
        }
    }
    return rest;
}

// At least four hexadecimal digits, more where needed: 0x41 becomes "U+0041", 0x1F600 becomes
// "U+1F600".
QString zeichenListe(const QList<char32_t>& zeichen) {
    QStringList namen;
    for (char32_t c : zeichen)
        namen << QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
    return namen.join(QStringLiteral(", "));
}

// Guesses the alignment from the line boxes. The order of the tests matters: justified lines share
// their left edge too, so they must be recognised before the left-aligned case. A single line, or
// edges that fit no pattern, count as left-aligned.
TextAusrichtung ausrichtungErkennen(const QList<PdfRechteck>& zeilen) {
    if (zeilen.size() < 2)
        return TextAusrichtung::links;
    const QList<double> links = jeZeile(zeilen, [](const PdfRechteck& r) { return r.links; });
    const QList<double> rechts = jeZeile(zeilen, [](const PdfRechteck& r) { return r.rechts; });
    const bool linksGleich = stimmenUeberein(links);
    // The first line may be indented or hanging.
    const bool linksMitEinzug = linksGleich || stimmenUeberein(links.mid(1));
    // Needs three lines, because with two the right edges to compare would be a single value that
    // agrees with itself. The last line must end more than the tolerance short; where it is as
    // wide as the others and the left edges agree, the result is left-aligned.
    if (zeilen.size() >= 3 && linksMitEinzug && stimmenUeberein(rechts.first(rechts.size() - 1)) &&
        rechts.last() < rechts.first() - k_toleranz)
        return TextAusrichtung::block;
    if (linksGleich)
        return TextAusrichtung::links;
    if (stimmenUeberein(rechts))
        return TextAusrichtung::rechts;
    if (stimmenUeberein(jeZeile(zeilen, [](const PdfRechteck& r) { return (r.links + r.rechts) / 2; })))
        return TextAusrichtung::zentriert;
    return TextAusrichtung::links;
}

namespace {

// Where one line stands in the joined text: from `anfang` up to `ende`
// (exclusive), and whether a hyphen at its end was taken out to join a
// divided word. A blank line stands nowhere (-1).
struct ZeilenStelle {
    qsizetype anfang = -1;
    qsizetype ende = -1;
    bool strich = false;
};

// Joins lines into running text and, if asked, records each line's place in it. "Silben-" and
// "trennung hier" become "Silbentrennung hier", with the places 0 to 6 (`strich` set) and 6 to 19.
// Before anything but a lower-case letter the hyphen stays and a space follows.
QString verbinden(const QStringList& zeilen, QList<ZeilenStelle>* stellen) {
    QString text;
    for (const QString& roh : zeilen) {
        QString zeile = roh.trimmed();
        if (zeile.endsWith(QChar(0x0002)) || zeile.endsWith(QChar(0x00AD)))
            zeile.back() = u'-';
        // Blank lines get an entry as well, so that the index in `stellen` stays the index of the
        // line.
        if (stellen)
            stellen->append(ZeilenStelle{});
        if (zeile.isEmpty())
            continue;
        if (!text.isEmpty()) {
            const QChar erstes = zeile.front();
            const char32_t c = erstes.isHighSurrogate() && zeile.size() > 1
                                   ? QChar::surrogateToUcs4(erstes, zeile.at(1))
                                   : erstes.unicode();
            // The removed hyphen belonged to the last line that was not blank, so the search runs
            // backwards past blank entries, including the one just added for this line.
            if (text.endsWith(u'-') && istKleinbuchstabe(c)) {
                text.chop(1);
                if (stellen)
                    for (auto it = stellen->rbegin(); it != stellen->rend(); ++it)
                        if (it->anfang >= 0) {
                            --it->ende;
                            it->strich = true;
                            break;
                        }
            } else {
                text += u' ';
            }
        }
        // Only now, after the hyphen or space has been settled, is `text.size()` the position of
        // this line's first character.
        if (stellen)
            stellen->back() = {text.size(), text.size() + zeile.size(), false};
        text += zeile;
    }
    return text;
}

}  // namespace

QString absatzVerbinden(const QStringList& zeilen) { return verbinden(zeilen, nullptr); }

// Reduces a paragraph change to a change of the one line that holds the whole difference, or gives
// none. The result carries only a box, the old and the new text, so any wish for font, size,
// colour, spacing or drawn lines rules it out, as does a line break in the new text.
std::optional<TextAenderung> zeilenAenderung(const TextAenderung& absatz) {
    if (!absatz.absatzZeilen || absatz.absatzZeilen->isEmpty() || absatz.schriftGeaendert() || absatz.unterstrichen ||
        absatz.durchgestrichen || absatz.zeilenabstand || absatz.groesse || absatz.farbe || absatz.neu.contains(u'\n'))
        return std::nullopt;
    const QList<TextZeile>& zeilen = *absatz.absatzZeilen;
    QStringList texte;
    QList<PdfRechteck> rechtecke;
    for (const TextZeile& z : zeilen) {
        texte << z.text;
        rechtecke << z.rechteck;
    }
    // An alignment other than the paragraph's own asks for it to be set anew.
    if (absatz.ausrichtung && *absatz.ausrichtung != ausrichtungErkennen(rechtecke))
        return std::nullopt;
    QList<ZeilenStelle> stellen;
    const QString alt = verbinden(texte, &stellen);
    const QString& neu = absatz.neu;
    // The positions in `stellen` count in the joined text, so they mean something for the change
    // only if its old text is exactly that.
    if (alt != absatz.alt || alt == neu)
        return std::nullopt;
    // The part that differs: what is left between the common beginning and
    // the common end.
    const qsizetype kuerzer = std::min(alt.size(), neu.size());
    qsizetype vorne = 0;
    while (vorne < kuerzer && alt[vorne] == neu[vorne])
        ++vorne;
    qsizetype hinten = 0;
    // Limited to what the common beginning left over, so the two never overlap: for "aa" and "aaa"
    // the beginning takes 2, the end 0, and one "a" is inserted at position 2.
    while (hinten < kuerzer - vorne && alt[alt.size() - 1 - hinten] == neu[neu.size() - 1 - hinten])
        ++hinten;
    const qsizetype altEnde = alt.size() - hinten;
    // The difference must lie within one line. For the lines "Das alte" and "Haus" and the new
    // text "Das neue Haus", `vorne` is 4 and `altEnde` 7, inside the first line's 0 to 8, which
    // becomes "Das " + "neu" + "e". A change that takes in the space between two lines fits
    // neither. An insertion where a divided word was joined goes to the earlier line.
    for (qsizetype i = 0; i < zeilen.size(); ++i) {
        const ZeilenStelle& st = stellen[i];
        if (st.anfang < 0 || vorne < st.anfang || altEnde > st.ende)
            continue;
        QString zeile = alt.mid(st.anfang, vorne - st.anfang) + neu.mid(vorne, neu.size() - hinten - vorne) +
                        alt.mid(altEnde, st.ende - altEnde);
        // Joining took this line's hyphen out; the divided word still continues on the next line,
        // so it goes back.
        if (st.strich)
            zeile += u'-';
        if (zeile.trimmed().isEmpty())
            return std::nullopt;
        return TextAenderung{.rechteck = zeilen[i].rechteck, .alt = zeilen[i].text, .neu = zeile};
    }
    return std::nullopt;
}

// One change for each line with a match, holding all its replacements, while `treffer` counts the
// matches: "a b a" with "a" replaced by "x" is one change and two matches. Lines are searched
// singly, so a phrase running over a line end is not found.
ErsetzenErgebnis ersetzenAenderungen(const QList<TextZeile>& zeilen, const QString& suche, const QString& ersatz,
                                     bool ganzesWort, bool grossKlein) {
    ErsetzenErgebnis ergebnis;
    if (suche.isEmpty())
        return ergebnis;
    // Escaped, so that a dot or bracket in the search text stands for itself. The whole-word
    // conditions only look at the neighbouring characters, without taking them into the match; an
    // underscore counts as a word boundary.
    QString muster = QRegularExpression::escape(suche);
    if (ganzesWort)
        muster = QStringLiteral("(?<![\\p{L}\\p{N}])") + muster + QStringLiteral("(?![\\p{L}\\p{N}])");
    QRegularExpression::PatternOptions optionen = QRegularExpression::UseUnicodePropertiesOption;
    if (!grossKlein)
        optionen |= QRegularExpression::CaseInsensitiveOption;
    const QRegularExpression ausdruck(muster, optionen);
    for (const TextZeile& zeile : zeilen) {
        // The replacement goes in as it stands: "$1" or a backslash mean
        // nothing here.
        QString neu;
        qsizetype bis = 0;
        int treffer = 0;
        for (auto it = ausdruck.globalMatch(zeile.text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            neu += QStringView(zeile.text).mid(bis, m.capturedStart() - bis);
            neu += ersatz;
            bis = m.capturedEnd();
            ++treffer;
        }
        if (treffer == 0)
            continue;
        // The text after the last match; the loop copies only what stands before each one.
        neu += QStringView(zeile.text).mid(bis);
        ergebnis.aenderungen.append(
            std::make_shared<const TextAenderung>(TextAenderung{.rechteck = zeile.rechteck, .alt = zeile.text, .neu = neu}));
        ergebnis.treffer += treffer;
    }
    return ergebnis;
}

namespace {

// A word or a run of spaces of a text: where it starts and its length.
struct Stueck {
    qsizetype anfang = 0;
    qsizetype laenge = 0;
};

// Words and runs of spaces alternate and cover the text without a gap: "a  bc" gives (0,1), (1,2)
// and (3,2). Only U+0020 separates; a tab belongs to its word.
QList<Stueck> stuecke(const QString& text) {
    QList<Stueck> s;
    for (qsizetype i = 0; i < text.size();) {
        const bool leer = text.at(i) == u' ';
        qsizetype j = i + 1;
        while (j < text.size() && (text.at(j) == u' ') == leer)
            ++j;
        s.append({i, j - i});
        i = j;
    }
    return s;
}

}  // namespace

// The replacements that turn `alt` into `neu`, in ascending order and without overlap, with
// positions counted in `alt`. "der alte Hund" to "der junge Hund" gives one, 4 to 8 with "junge".
// An insertion has equal start and end: "a" to "a b" gives 1 to 1 with " b".
QList<TextErsatz> ersetzungen(const QString& alt, const QString& neu) {
    if (alt == neu)
        return {};
    const QList<Stueck> a = stuecke(alt), n = stuecke(neu);
    auto gleich = [&](qsizetype i, qsizetype j) {
        return QStringView(alt).mid(a[i].anfang, a[i].laenge) == QStringView(neu).mid(n[j].anfang, n[j].laenge);
    };
    // The common start and end first; the longest common sequence only for
    // the middle, so a line with one changed word costs next to nothing.
    qsizetype vorn = 0;
    while (vorn < a.size() && vorn < n.size() && gleich(vorn, vorn))
        ++vorn;
    qsizetype hinten = 0;
    while (hinten < a.size() - vorn && hinten < n.size() - vorn &&
           gleich(a.size() - 1 - hinten, n.size() - 1 - hinten))
        ++hinten;
    const qsizetype na = a.size() - vorn - hinten, nn = n.size() - vorn - hinten;
    // An index past the last piece means the end of the text, which closes a replacement reaching
    // that far.
    auto anfangAlt = [&](qsizetype i) { return i < a.size() ? a[i].anfang : alt.size(); };
    auto anfangNeu = [&](qsizetype j) { return j < n.size() ? n[j].anfang : neu.size(); };
    // A line of a hostile file may be endless: past this size the middle
    // is one replacement, without a table that grows with its square.
    constexpr qsizetype k_tabelleMax = 1 << 18;
    if (na * nn > k_tabelleMax) {
        const qsizetype von = anfangAlt(vorn), nvon = anfangNeu(vorn);
        return {{von, anfangAlt(vorn + na), neu.mid(nvon, anfangNeu(vorn + nn) - nvon)}};
    }
    // Lengths of the common sequence of the remaining pieces from (i, j) on.
    QList<int> l((na + 1) * (nn + 1), 0);
    auto zelle = [&](qsizetype i, qsizetype j) -> int& { return l[i * (nn + 1) + j]; };
    for (qsizetype i = na - 1; i >= 0; --i)
        for (qsizetype j = nn - 1; j >= 0; --j)
            zelle(i, j) = gleich(vorn + i, vorn + j) ? zelle(i + 1, j + 1) + 1
                                                     : std::max(zelle(i + 1, j), zelle(i, j + 1));

    QList<TextErsatz> ergebnis;
    qsizetype i = 0, j = 0;
    std::optional<std::pair<qsizetype, qsizetype>> offen;  // where the present replacement starts
    // Closes the open replacement at the present `i` and `j`. It has to run before they step over
    // an equal piece, or that piece would be taken into the replacement.
    auto schliessen = [&] {
        if (!offen)
            return;
        const qsizetype von = anfangAlt(vorn + offen->first), bis = anfangAlt(vorn + i);
        const qsizetype nvon = anfangNeu(vorn + offen->second), nbis = anfangNeu(vorn + j);
        ergebnis.append({von, bis, neu.mid(nvon, nbis - nvon)});
        offen.reset();
    };
    while (i < na || j < nn) {
        if (i < na && j < nn && gleich(vorn + i, vorn + j) && zelle(i, j) == zelle(i + 1, j + 1) + 1) {
            schliessen();
            ++i;
            ++j;
            continue;
        }
        if (!offen)
            offen = std::pair{i, j};
        // Passes over the piece whose loss keeps the longer common sequence, on a tie the old one.
        // When `j` is used up, `i` cannot be, since the loop is still running.
        if (j >= nn || (i < na && zelle(i + 1, j) >= zelle(i, j + 1)))
            ++i;
        else
            ++j;
    }
    schliessen();
    return ergebnis;
}

// An alignment that is not set counts as left here, so for a paragraph recognised as justified,
// leaving it open already counts as a change.
bool aendertEtwas(const TextAenderung& a, TextAusrichtung erkannt) {
    return a.neu != a.alt || a.groesse || a.farbe || a.schrift || a.fett || a.kursiv || a.zeilenabstand ||
           a.unterstrichen || a.durchgestrichen || a.ausrichtung.value_or(TextAusrichtung::links) != erkannt;
}

}  // namespace velmor::text_aenderung

namespace velmor {

// Joined by the same rules that `zeilenAenderung` applies when it compares a change's old text
// with its lines. Without paragraph lines the text is empty.
QString TextObjektInfo::absatzText() const {
    QStringList texte;
    if (absatzZeilen)
        for (const TextZeile& z : *absatzZeilen)
            texte << z.text;
    return text_aenderung::absatzVerbinden(texte);
}

}  // namespace velmor

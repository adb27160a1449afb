#include "data/seitentext/text_schreibweise.h"

#include <QStringList>

namespace velmor::text_schreibweise {

namespace {

// Upper case of the one code point at `i` (a surrogate pair counts as one),
// written in place; returns the index after it.
qsizetype grossAn(QString& s, qsizetype i) {
    const qsizetype laenge = (s.at(i).isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
    s.replace(i, laenge, s.mid(i, laenge).toUpper());
    return i + laenge;
}

char32_t zeichenAn(const QString& s, qsizetype i) {
    if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
    return s.at(i).unicode();
}

bool istBuchstabe(char32_t c) { return QChar::isLetter(c); }
bool istBuchstabeOderZiffer(char32_t c) { return QChar::isLetterOrNumber(c); }
bool istZeilenumbruch(char32_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

QString satz(const QString& eingabe) {
    QString s = eingabe.toLower();
    // Waiting for the first letter of a sentence: at the start of the text,
    // after a sentence end with white space, and after a line break.
    bool warten = true;
    qsizetype i = 0;
    while (i < s.size()) {
        const char32_t c = zeichenAn(s, i);
        if (warten && istBuchstabe(c)) {
            i = grossAn(s, i);
            warten = false;
            continue;
        }
        const qsizetype weiter = i + (c > 0xFFFF ? 2 : 1);
        if (c == u'.' || c == u'!' || c == u'?') {
            // At least one white-space character must follow.
            warten = weiter < s.size() && QChar::isSpace(zeichenAn(s, weiter));
        } else if (istZeilenumbruch(c)) {
            warten = true;
        } else if (warten && QChar::isSpace(c) && i > 0) {
            // White space after a sentence end or a line break keeps waiting;
            // at the very start of the text only a letter counts.
        } else {
            warten = false;
        }
        i = weiter;
    }
    return s;
}

QString woerter(const QString& eingabe) {
    QString s = eingabe.toLower();
    bool anfang = true;
    qsizetype i = 0;
    while (i < s.size()) {
        const char32_t c = zeichenAn(s, i);
        const qsizetype weiter = i + (c > 0xFFFF ? 2 : 1);
        if (anfang && istBuchstabe(c))
            grossAn(s, i);
        anfang = !istBuchstabeOderZiffer(c);
        i = weiter;
    }
    return s;
}

}  // namespace

const QList<std::pair<QString, QString>>& arten() {
    static const QList<std::pair<QString, QString>> liste = {
        {QStringLiteral("gross"), QStringLiteral("GROSSBUCHSTABEN")},
        {QStringLiteral("klein"), QStringLiteral("kleinbuchstaben")},
        {QStringLiteral("satz"), QStringLiteral("Satzanfang groß")},
        {QStringLiteral("woerter"), QStringLiteral("Wörter Groß")},
    };
    return liste;
}

QString schreibweiseAendern(const QString& text, const QString& art) {
    if (art == u"gross")
        return text.toUpper().replace(QChar(0x00DF), QStringLiteral("SS"));
    if (art == u"klein")
        return text.toLower();
    if (art == u"satz")
        return satz(text);
    if (art == u"woerter")
        return woerter(text);
    return text;
}

}  // namespace velmor::text_schreibweise

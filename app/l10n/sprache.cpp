#include "l10n/sprache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace velmor {

namespace {

// The chosen language holds for the whole process: texts built on a worker
// or the engine thread come out in the language the interface shows.
std::optional<QString> g_gewaehlt;
std::mutex g_gewaehltMutex;
std::optional<QString> g_geraeteFuerTests;
std::mutex g_geraeteMutex;

// One field of a table file as text, its escapes (\n, \t and \\)
// reversed. They are ASCII, so they are undone on the UTF-8 bytes: a
// backslash byte never stands inside a longer character.
QString feldText(QByteArrayView feld) {
    if (!feld.contains('\\'))
        return QString::fromUtf8(feld);
    QByteArray aus;
    aus.reserve(feld.size());
    for (qsizetype i = 0; i < feld.size(); ++i) {
        const char c = feld[i];
        if (c == '\\' && i + 1 < feld.size()) {
            const char n = feld[++i];
            aus += n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else {
            aus += c;
        }
    }
    return QString::fromUtf8(aus);
}

// Field `k` (from 0) of a line whose fields are separated by tabs.
QByteArrayView feld(QByteArrayView zeile, int k) {
    qsizetype von = 0;
    for (int j = 0; j < k; ++j)
        von = zeile.indexOf('\t', von) + 1;
    const qsizetype bis = zeile.indexOf('\t', von);
    return zeile.sliced(von, (bis < 0 ? zeile.size() : bis) - von);
}

// The table of one language (index 0..5 in the order of tabellenCodes()),
// read from every table file the first time that language is asked for:
// a start in one language reads no other. Each file holds a header line with
// the seven codes and then one row per German text; lines starting with #
// are notes.
const QHash<QString, QString>& tabelle(int index) {
    static std::once_flag gelesen[6];
    static QHash<QString, QString> tabellen[6];
    std::call_once(gelesen[index], [index] {
        QHash<QString, QString>& erg = tabellen[index];
        QDirIterator it(QStringLiteral(":/l10n/texte"), {QStringLiteral("*.tsv")}, QDir::Files);
        QStringList dateien;
        while (it.hasNext())
            dateien << it.next();
        dateien.sort();
        for (const QString& pfad : dateien) {
            QFile f(pfad);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            // Read as bytes, and only the two fields this language needs
            // made text: the whole of every file as text cost the first
            // translated text of a start about 4 ms.
            const QByteArray inhalt = f.readAll();
            const QByteArrayView alles(inhalt);
            bool kopf = true;
            for (qsizetype anfang = 0; anfang < alles.size();) {
                qsizetype ende = alles.indexOf('\n', anfang);
                if (ende < 0)
                    ende = alles.size();
                QByteArrayView zeile = alles.sliced(anfang, ende - anfang);
                anfang = ende + 1;
                if (zeile.endsWith('\r'))
                    zeile.chop(1);
                if (zeile.isEmpty() || zeile.startsWith('#'))
                    continue;
                if (kopf) {
                    kopf = false;
                    continue;
                }
                if (std::count(zeile.begin(), zeile.end(), '\t') != 6)
                    continue;
                erg.insert(feldText(feld(zeile, 0)), feldText(feld(zeile, index + 1)));
            }
        }
    });
    return tabellen[index];
}

int tabellenIndex(const QString& code) {
    return static_cast<int>(sprache::tabellenCodes().indexOf(code));
}

// The text form of an argument: strings unchanged, integers as digits,
// a missing value as "null", whole doubles with ".0".
QString argumentText(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QStringLiteral("null");
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(d, 'f', 1);
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return v.toString();
    }
}

}  // namespace

void Sprache::setzeGewaehlt(const std::optional<QString>& code) {
    std::lock_guard lock(g_gewaehltMutex);
    g_gewaehlt = code;
}

std::optional<QString> Sprache::gewaehlt() {
    std::lock_guard lock(g_gewaehltMutex);
    return g_gewaehlt;
}

QString Sprache::geraeteCode() {
    {
        std::lock_guard lock(g_geraeteMutex);
        if (g_geraeteFuerTests)
            return *g_geraeteFuerTests;
    }
    QString code = QLocale::system().name().section(u'_', 0, 0).toLower();
    if (code == u"iw")
        code = QStringLiteral("he");
    else if (code == u"in")
        code = QStringLiteral("id");
    else if (code == u"ji")
        code = QStringLiteral("yi");
    return code;
}

void Sprache::setzeGeraeteCodeFuerTests(const std::optional<QString>& code) {
    std::lock_guard lock(g_geraeteMutex);
    g_geraeteFuerTests = code;
}

QString Sprache::aktiv() {
    const std::optional<QString> gewaehlt = Sprache::gewaehlt();
    if (gewaehlt && sprache::unterstuetzt(*gewaehlt))
        return *gewaehlt;
    const QString geraet = geraeteCode();
    if (sprache::unterstuetzt(geraet))
        return geraet;
    return QStringLiteral("en");
}

void Sprache::tabellenVorbereiten() {
    const QString code = aktiv();
    const int eigene = tabellenIndex(code);
    const int englisch = tabellenIndex(QStringLiteral("en"));
    if (eigene < 0)
        return;  // German: the texts stand in the code
    QThreadPool::globalInstance()->start([eigene, englisch] {
        tabelle(eigene);
        if (englisch >= 0 && englisch != eigene)
            tabelle(englisch);
    });
}

bool Sprache::rechtstexteEnglisch() { return aktiv() != u"de"; }

QString Sprache::dezimalzeichen() {
    return aktiv() == u"en" ? QStringLiteral(".") : QStringLiteral(",");
}

namespace sprache {

const QList<QPair<QString, QString>>& sprachNamen() {
    static const QList<QPair<QString, QString>> namen = {
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},  // untranslated: each language's own name
    };
    return namen;
}

bool unterstuetzt(const QString& code) {
    for (const auto& [c, name] : sprachNamen())
        if (c == code)
            return true;
    return false;
}

const QStringList& tabellenCodes() {
    static const QStringList codes = {QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr"),
                                      QStringLiteral("it"), QStringLiteral("pt"), QStringLiteral("tr")};
    return codes;
}

std::optional<QString> eintrag(const QString& code, const QString& text) {
    const int i = tabellenIndex(code);
    if (i < 0)
        return std::nullopt;
    const auto& t = tabelle(i);
    const auto it = t.constFind(text);
    if (it == t.constEnd())
        return std::nullopt;
    return *it;
}

// A German word that stands for two things (the zoom's "Verkleinern" and
// the file size's) gets a row of its own for the second, its sense in front
// and split off by "::" ("Dateigröße::Verkleinern"): German, and a text
// without a row, show only what follows the mark.
QString tr(const QString& text, const QVariantList& argumente) {
    const QString code = Sprache::aktiv();
    if (code != u"de") {
        std::optional<QString> gefunden = eintrag(code, text);
        if (!gefunden)
            gefunden = eintrag(QStringLiteral("en"), text);
        if (gefunden)
            return einsetzen(*gefunden, argumente);
    }
    // German, or a text without a row: without the sense in front of it.
    const qsizetype sinn = text.indexOf(QLatin1String("::"));
    return einsetzen(sinn < 0 ? text : text.sliced(sinn + 2), argumente);
}

QString einsetzen(QString text, const QVariantList& argumente) {
    for (qsizetype i = 0; i < argumente.size(); ++i)
        text.replace(u'{' + QString::number(i) + u'}', argumentText(argumente.at(i)));
    return text;
}

QString zahlText(int nachkommastellen, double wert) {
    if (nachkommastellen < 0)
        nachkommastellen = 0;
    QString text;
    if (!std::isfinite(wert)) {
        text = std::isnan(wert) ? QStringLiteral("NaN") : (wert > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    } else {
        // Print far more digits than asked, then round the decimal digits
        // by hand: a tie is only ever an exact binary half, which these
        // extra digits show exactly, so halves go away from zero and all
        // else rounds to nearest.
        const bool negativ = std::signbit(wert);
        const int extra = 30;
        char puffer[512];
        std::snprintf(puffer, sizeof puffer, "%.*f", nachkommastellen + extra, std::fabs(wert));
        QByteArray ziffern(puffer);
        const qsizetype punkt = ziffern.indexOf('.');
        QByteArray ganz = ziffern.left(punkt);
        QByteArray bruch = ziffern.mid(punkt + 1);
        const bool aufrunden = bruch.at(nachkommastellen) >= '5';
        QByteArray alle = ganz + bruch.left(nachkommastellen);
        if (aufrunden) {
            qsizetype i = alle.size() - 1;
            while (i >= 0) {
                if (alle[i] == '9') {
                    alle[i] = '0';
                    --i;
                } else {
                    alle[i] = static_cast<char>(alle[i] + 1);
                    break;
                }
            }
            if (i < 0)
                alle.prepend('1');
        }
        const qsizetype ganzLaenge = alle.size() - nachkommastellen;
        text = QString::fromLatin1(alle.left(ganzLaenge));
        if (nachkommastellen > 0)
            text += u'.' + QString::fromLatin1(alle.mid(ganzLaenge));
        if (negativ)
            text.prepend(u'-');
    }
    return text.replace(u'.', Sprache::dezimalzeichen());
}

}  // namespace sprache
}  // namespace velmor

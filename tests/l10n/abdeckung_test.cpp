// Every German text that the code passes to sprache::tr as a literal must
// have an entry in all six tables, and the table files must be well formed.

#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QStringList quellDateien() {
    QStringList dateien;
    for (const char* ordner : {"app", "host"}) {
        QDirIterator it(QDir(test::quellOrdner()).filePath(ordner), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            dateien << it.next();
    }
    return dateien;
}

QString lesen(const QString& pfad) {
    QFile f(pfad);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Reads the C++ string literals that start at `pos` (adjacent literals are
// joined); none when the argument does not start with a literal.
std::optional<QString> literalAb(const QString& s, qsizetype pos) {
    QString ergebnis;
    bool gefunden = false;
    while (true) {
        while (pos < s.size() && s[pos].isSpace())
            ++pos;
        if (pos >= s.size() || s[pos] != u'"')
            break;
        gefunden = true;
        ++pos;
        while (pos < s.size() && s[pos] != u'"') {
            QChar c = s[pos];
            if (c == u'\\' && pos + 1 < s.size()) {
                const QChar n = s[++pos];
                c = n == u'n' ? QChar(u'\n') : n == u't' ? QChar(u'\t') : n;
            }
            ergebnis += c;
            ++pos;
        }
        ++pos;
    }
    if (!gefunden)
        return std::nullopt;
    return ergebnis;
}

}  // namespace

TEST(Uebersetzungen, JederTrTextStehtInAllenSechsTabellen) {
    const QRegularExpression aufruf(QStringLiteral(R"((?<![\w.>])(sprache::|::)?tr\s*\()"));
    QStringList fehlend, nackt;
    int geprueft = 0;
    for (const QString& datei : quellDateien()) {
        const bool spracheSelbst = datei.contains("/l10n/sprache.");
        const QString inhalt = lesen(datei);
        auto it = aufruf.globalMatch(inhalt);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString rel = QDir(test::quellOrdner()).relativeFilePath(datei);
            if (m.captured(1) != "sprache::" && !spracheSelbst) {
                // A bare tr inside a QObject class is QObject::tr, which knows
                // none of our tables.
                nackt << rel + ":" + QString::number(inhalt.left(m.capturedStart()).count('\n') + 1);
                continue;
            }
            const auto text = literalAb(inhalt, m.capturedEnd());
            if (!text)
                continue;
            ++geprueft;
            for (const QString& code : sprache::tabellenCodes())
                if (!sprache::eintrag(code, *text))
                    fehlend << QStringLiteral("%1 [%2]: \"%3\"").arg(rel, code, *text);
        }
    }
    EXPECT_GT(geprueft, 0);
    EXPECT_TRUE(nackt.isEmpty()) << "tr ohne sprache:: in:\n" << nackt.join('\n').toStdString();
    EXPECT_TRUE(fehlend.isEmpty()) << "Ohne Übersetzung:\n" << fehlend.join('\n').toStdString();
}

TEST(Uebersetzungen, TabellendateienSindWohlgeformt) {
    const QRegularExpression platzhalter(QStringLiteral(R"(\{\d+\})"));
    auto platzhalterVon = [&](const QString& s) {
        QStringList l;
        auto it = platzhalter.globalMatch(s);
        while (it.hasNext())
            l << it.next().captured();
        l.sort();
        return l;
    };
    QSet<QString> schluessel;
    QStringList probleme;
    QDirIterator it(QDir(test::quellOrdner()).filePath("app/l10n/texte"), {"*.tsv"}, QDir::Files);
    int dateien = 0;
    while (it.hasNext()) {
        const QString datei = it.next();
        ++dateien;
        const QStringList zeilen = lesen(datei).split('\n');
        bool kopf = true;
        for (int i = 0; i < zeilen.size(); ++i) {
            const QString& z = zeilen[i];
            if (z.isEmpty() || z.startsWith('#'))
                continue;
            const QString ort = QStringLiteral("%1:%2").arg(QFileInfo(datei).fileName()).arg(i + 1);
            const QStringList felder = z.split('\t');
            if (kopf) {
                kopf = false;
                if (felder != QStringList({"de", "en", "es", "fr", "it", "pt", "tr"}))
                    probleme << ort + " Kopfzeile muss de, en, es, fr, it, pt, tr lauten";
                continue;
            }
            if (felder.size() != 7) {
                probleme << ort + QStringLiteral(" hat %1 statt 7 Felder").arg(felder.size());
                continue;
            }
            if (schluessel.contains(felder[0]))
                probleme << ort + " doppelter Text: " + felder[0];
            schluessel.insert(felder[0]);
            for (int s = 1; s < 7; ++s) {
                if (felder[s].trimmed().isEmpty())
                    probleme << ort + " leere Übersetzung";
                if (platzhalterVon(felder[s]) != platzhalterVon(felder[0]))
                    probleme << ort + " Platzhalter weichen ab: " + felder[s];
            }
        }
    }
    EXPECT_GT(dateien, 0);
    EXPECT_TRUE(probleme.isEmpty()) << probleme.join('\n').toStdString();
}

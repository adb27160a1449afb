// The rule of the house: folders of the application library include each
// other in one direction only. The allowed directions are written once, in
// the layout table of README.md; this test reads that table and every
// include line of app/ and host/.

#include "gemeinsam/testhilfe.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

using Regeln = QMap<QString, QStringList>;

QString lesen(const QString& pfad) {
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The rows of the table headed "| folder | holds | may include |": folder
// → the folders it names as includable. Problems go to `fehler`.
Regeln regelnAus(const QString& readme, QStringList& fehler) {
    Regeln regeln;
    const QRegularExpression name(QStringLiteral("`([^`]+)`"));
    bool inTabelle = false;
    for (const QString& zeile : readme.split(u'\n')) {
        if (zeile.startsWith(QStringLiteral("| folder | holds | may include |"))) {
            inTabelle = true;
            continue;
        }
        if (!inTabelle)
            continue;
        if (!zeile.startsWith(u'|'))
            break;
        const QStringList zellen = zeile.split(u'|');
        if (zellen.size() < 5 || zellen[1].trimmed().startsWith(u'-'))
            continue;
        const auto ordner = name.match(zellen[1]);
        if (!ordner.hasMatch()) {
            fehler << QStringLiteral("README row without a folder: %1").arg(zeile);
            continue;
        }
        QStringList darf;
        for (auto it = name.globalMatch(zellen[3]); it.hasNext();)
            darf << it.next().captured(1);
        regeln.insert(ordner.captured(1), darf);
    }
    if (regeln.isEmpty())
        fehler << QStringLiteral("README.md has no layout table");
    for (auto it = regeln.cbegin(); it != regeln.cend(); ++it)
        for (const QString& ziel : it.value())
            if (!regeln.contains(ziel))
                fehler << QStringLiteral("%1 may include %2, which has no row").arg(it.key(), ziel);
    return regeln;
}

// Everything a folder may include: what its row names and, through them,
// whatever those may include.
QSet<QString> erlaubt(const Regeln& regeln, const QString& ordner) {
    QSet<QString> gesehen;
    QStringList offen = regeln.value(ordner);
    while (!offen.isEmpty()) {
        const QString n = offen.takeLast();
        if (gesehen.contains(n))
            continue;
        gesehen.insert(n);
        offen << regeln.value(n);
    }
    return gesehen;
}

// The folder a file belongs to: its folder below app/ ("data/pdf"), the
// stem of a file directly in app/ ("main", "theme"), or "host".
QString einheit(const QString& relativ) {
    if (relativ.startsWith(QStringLiteral("host/")))
        return QStringLiteral("host");
    const QString innen = relativ.mid(4);  // after "app/"
    const int schnitt = innen.lastIndexOf(u'/');
    if (schnitt < 0)
        return QFileInfo(innen).completeBaseName();
    return innen.left(schnitt);
}

// Every include that breaks the rules, and every folder without a row, as
// "file:line: …" below `wurzel` (the source tree).
QStringList verstoesse(const QString& wurzel, const Regeln& regeln) {
    QStringList gefunden;
    const QDir basis(wurzel);
    for (const auto& [ordner, unterhalb] : {std::pair{QStringLiteral("app"), true}, {QStringLiteral("host"), true}}) {
        QDirIterator it(basis.filePath(ordner), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        unterhalb ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"]+)\")"));
        while (it.hasNext()) {
            const QString pfad = it.next();
            const QString relativ = basis.relativeFilePath(pfad);
            const QString von = einheit(relativ);
            if (!regeln.contains(von)) {
                gefunden << QStringLiteral("%1: folder %2 has no row in the layout table of README.md")
                                .arg(relativ, von);
                continue;
            }
            const QSet<QString> darf = erlaubt(regeln, von);
            const QStringList zeilen = lesen(pfad).split(u'\n');
            for (int i = 0; i < zeilen.size(); ++i) {
                const auto m = include.match(zeilen[i]);
                if (!m.hasMatch())
                    continue;
                const QString name = m.captured(1);
                QString ziel;
                for (const QString& kandidat : {QFileInfo(pfad).dir().filePath(name), basis.filePath("app/" + name),
                                                basis.filePath("host/" + name)}) {
                    if (QFileInfo::exists(kandidat)) {
                        ziel = basis.relativeFilePath(QFileInfo(kandidat).canonicalFilePath());
                        break;
                    }
                }
                if (ziel.isEmpty() || !(ziel.startsWith(QStringLiteral("app/")) || ziel.startsWith("host/")))
                    continue;
                const QString nach = einheit(ziel);
                if (nach != von && !darf.contains(nach))
                    gefunden << QStringLiteral("%1:%2: includes %3, but %4 may not include %5")
                                    .arg(relativ)
                                    .arg(i + 1)
                                    .arg(name, von, nach);
            }
        }
    }
    return gefunden;
}

void schreiben(const QString& pfad, const QByteArray& text) {
    QDir().mkpath(QFileInfo(pfad).path());
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace

TEST(Haus, IncludesLaufenInEineRichtung) {
    QStringList fehler;
    const Regeln regeln = regelnAus(lesen(quellOrdner() + "/README.md"), fehler);
    EXPECT_TRUE(fehler.isEmpty()) << fehler.join(u'\n').toStdString();
    for (auto it = regeln.cbegin(); it != regeln.cend(); ++it)
        EXPECT_FALSE(erlaubt(regeln, it.key()).contains(it.key()))
            << it.key().toStdString() << " may include itself through a cycle";
    const QStringList gefunden = verstoesse(quellOrdner(), regeln);
    EXPECT_TRUE(gefunden.isEmpty()) << gefunden.join(u'\n').toStdString();
}

// The checker itself, on a small tree with a planted include against the
// direction, an include through the folder's own relative path, and a
// folder nobody wrote a row for.
TEST(Haus, PruefungFindetFalscheRichtungUndFehlendeZeile) {
    QTemporaryDir dir;
    const QString w = dir.path();
    schreiben(w + "/README.md",
              "| folder | holds | may include |\n|---|---|---|\n"
              "| `l10n` | texts | |\n| `data` | records | `l10n` |\n"
              "| `data/pdf` | syntax | `data` |\n| `data/dokument` | model | `data/pdf` |\n");
    schreiben(w + "/app/l10n/sprache.h", "#pragma once\n");
    schreiben(w + "/app/data/fehler.h", "#include \"l10n/sprache.h\"\n");
    schreiben(w + "/app/data/dokument/modell.h", "#include \"data/pdf/leser.h\"\n#include \"../fehler.h\"\n");
    schreiben(w + "/app/data/pdf/leser.h",
              "#pragma once\n#include \"data/fehler.h\"\n#include <vector>\n#include \"data/dokument/modell.h\"\n");
    schreiben(w + "/app/data/neu/ding.cpp", "#include \"data/fehler.h\"\n");

    QStringList fehler;
    const Regeln regeln = regelnAus(lesen(w + "/README.md"), fehler);
    ASSERT_TRUE(fehler.isEmpty());
    QStringList gefunden = verstoesse(w, regeln);
    gefunden.sort();
    ASSERT_EQ(gefunden.size(), 2) << gefunden.join(u'\n').toStdString();
    EXPECT_EQ(gefunden[0], QStringLiteral("app/data/neu/ding.cpp: folder data/neu has no row in the layout table "
                                          "of README.md"));
    EXPECT_EQ(gefunden[1], QStringLiteral("app/data/pdf/leser.h:4: includes data/dokument/modell.h, but data/pdf "
                                          "may not include data/dokument"));
}

TEST(Haus, ZeileMitUnbekanntemZielIstEinFehler) {
    QStringList fehler;
    regelnAus(QStringLiteral("| folder | holds | may include |\n|---|---|---|\n| `data` | x | `l10m` |\n"), fehler);
    ASSERT_EQ(fehler.size(), 1);
    EXPECT_TRUE(fehler[0].contains(QStringLiteral("l10m")));
}

}  // namespace velmor::test

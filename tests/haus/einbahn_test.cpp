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

// The folders whose files are rooms of their own, from the sentences
// "Within `folder`, a file includes of its own folder only its own header
// and `a.h`, `b.h`." of README.md: folder → the shared headers.
Regeln waendeAus(const QString& readme) {
    Regeln waende;
    const QRegularExpression satz(
        QStringLiteral(R"(Within `([^`]+)`, a file includes of its own folder only its own header\s+and ((?:`[^`]+`[,\s]*)+))"));
    const QRegularExpression name(QStringLiteral("`([^`]+)`"));
    for (auto it = satz.globalMatch(readme); it.hasNext();) {
        const auto m = it.next();
        QStringList geteilt;
        for (auto n = name.globalMatch(m.captured(2)); n.hasNext();)
            geteilt << n.next().captured(1);
        waende.insert(m.captured(1), geteilt);
    }
    return waende;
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
QStringList verstoesse(const QString& wurzel, const Regeln& regeln, const Regeln& waende = {}) {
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
                if (nach == von && waende.contains(von)) {
                    // A room of its own: its own header and the shared ones.
                    const QFileInfo zielDatei(ziel);
                    if (zielDatei.completeBaseName() != QFileInfo(pfad).completeBaseName() &&
                        !waende.value(von).contains(zielDatei.fileName()))
                        gefunden << QStringLiteral("%1:%2: includes %3, but a file of %4 includes only its own "
                                                   "header and the shared ones")
                                        .arg(relativ)
                                        .arg(i + 1)
                                        .arg(name, von);
                    continue;
                }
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
    const QString readme = lesen(quellOrdner() + "/README.md");
    const Regeln waende = waendeAus(readme);
    EXPECT_TRUE(waende.contains(QStringLiteral("screens/editor")));
    const QStringList gefunden = verstoesse(quellOrdner(), regeln, waende);
    EXPECT_TRUE(gefunden.isEmpty()) << gefunden.join(u'\n').toStdString();
}

// A command family of the editor that includes another family is caught;
// its own header and the shared context are not.
TEST(Haus, FamilieIncludiertKeineAndere) {
    QTemporaryDir dir;
    const QString w = dir.path();
    const QString readme = QStringLiteral(
        "| folder | holds | may include |\n|---|---|---|\n| `widgets` | w | |\n"
        "| `screens/editor` | families | `widgets` |\n\n"
        "Within `screens/editor`, a file includes of its own folder only its own header\nand `kontext.h`.\n");
    schreiben(w + "/README.md", readme.toUtf8());
    schreiben(w + "/app/widgets/knopf.h", "#pragma once\n");
    schreiben(w + "/app/screens/editor/kontext.h", "#pragma once\n");
    schreiben(w + "/app/screens/editor/suche.h", "#pragma once\n#include \"screens/editor/kontext.h\"\n");
    schreiben(w + "/app/screens/editor/suche.cpp",
              "#include \"screens/editor/suche.h\"\n#include \"widgets/knopf.h\"\n");
    schreiben(w + "/app/screens/editor/stempel.cpp",
              "#include \"screens/editor/kontext.h\"\n#include \"screens/editor/suche.h\"\n");

    QStringList fehler;
    const Regeln regeln = regelnAus(readme, fehler);
    ASSERT_TRUE(fehler.isEmpty()) << fehler.join(u'\n').toStdString();
    const QStringList gefunden = verstoesse(w, regeln, waendeAus(readme));
    ASSERT_EQ(gefunden.size(), 1) << gefunden.join(u'\n').toStdString();
    EXPECT_EQ(gefunden[0], QStringLiteral("app/screens/editor/stempel.cpp:2: includes screens/editor/suche.h, but "
                                          "a file of screens/editor includes only its own header and the shared "
                                          "ones"));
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

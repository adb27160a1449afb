// Every text a user can see must be in all six tables: the German texts
// passed to sprache::tr as literals, the texts of errors (they reach the
// user through tr), and any other literal that reads as German. The table
// files must be well formed.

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

QString lesen(const QString& pfad) {
    QFile f(pfad);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// One string literal of a source text (adjacent literals joined).
struct Literal {
    QString text;
    int zeile = 0;
    // The call the literal is the first argument of ("sprache::tr",
    // "ZustandsFehler", …), looking through QStringLiteral and its kin;
    // empty when there is none.
    QString aufruf;
    // Followed by .arg( or +: a text put together rather than a whole one.
    bool zusammengesetzt = false;
    // Inside a statement that writes diagnostics (qDebug, qWarning, …).
    bool diagnose = false;
    // A comment on its line or the line above says "untranslated:", or the
    // file's leading comment does.
    bool ausgenommen = false;
};

const QString ausnahmeMarke = QStringLiteral("untranslated:");

// Reads the literals of C++ source text. Comments are skipped (their text
// only counts for the exemption mark), raw strings are never texts for the
// user here (style sheets, patterns) and are skipped too, and so are
// character literals and digit separators.
QList<Literal> literale(const QString& s) {
    QList<Literal> ergebnis;
    QSet<int> markierteZeilen;
    bool dateiAusgenommen = false;
    bool nochKopf = true;  // before the first code: the file's leading comment
    int zeile = 1;
    QString code;  // the text without comments and literals, for the context
    QList<std::pair<qsizetype, int>> literalOrte;  // index in `code`, index in ergebnis
    qsizetype zeilenAnfang = 0;
    const auto weiter = [&](qsizetype& i) {
        if (s[i] == u'\n') {
            ++zeile;
            zeilenAnfang = i + 1;
        }
        ++i;
    };
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c == u'/' && i + 1 < s.size() && (s[i + 1] == u'/' || s[i + 1] == u'*')) {
            const bool block = s[i + 1] == u'*';
            const int anfang = zeile;
            const qsizetype zeilenAnfangVorher = zeilenAnfang;
            const qsizetype start = i;
            i += 2;
            while (i < s.size() && !(block ? (s[i] == u'*' && i + 1 < s.size() && s[i + 1] == u'/') : s[i] == u'\n'))
                weiter(i);
            if (block && i < s.size())
                i += 2;
            if (s.mid(start, i - start).contains(ausnahmeMarke)) {
                if (nochKopf)
                    dateiAusgenommen = true;
                // A comment of its own covers the statement below it.
                const bool eigeneZeile = s.mid(zeilenAnfangVorher, start - zeilenAnfangVorher).trimmed().isEmpty();
                int bis = zeile;
                if (eigeneZeile) {
                    const qsizetype ende = s.indexOf(u';', i);
                    bis += int(s.mid(i, (ende < 0 ? s.size() : ende) - i).count(u'\n'));
                }
                for (int z = anfang; z <= bis; ++z)
                    markierteZeilen.insert(z);
            }
            code += u' ';
            continue;
        }
        if (c == u'#' && s.mid(zeilenAnfang, i - zeilenAnfang).trimmed().isEmpty() &&
            QStringView(s).sliced(i).startsWith(u"#include")) {
            // Includes name files, not texts.
            while (i < s.size() && s[i] != u'\n') {
                if (s[i] == u'\\' && i + 1 < s.size())
                    weiter(i);
                weiter(i);
            }
            code += u' ';
            continue;
        }
        if (!c.isSpace())
            nochKopf = false;
        if (c == u'\'') {
            const bool trenner = i > 0 && s[i - 1].isLetterOrNumber() && i + 1 < s.size() && s[i + 1].isLetterOrNumber() &&
                                 !(i >= 2 && (s[i - 1] == u'u' || s[i - 1] == u'U' || s[i - 1] == u'L') &&
                                   !s[i - 2].isLetterOrNumber());
            ++i;
            if (!trenner) {
                while (i < s.size() && s[i] != u'\'' && s[i] != u'\n')
                    i += s[i] == u'\\' ? 2 : 1;
                ++i;
            }
            code += QStringLiteral("''");
            continue;
        }
        if (c == u'"' && i > 0 && s[i - 1] == u'R') {
            // R"delim( … )delim"
            const qsizetype klammer = s.indexOf(u'(', i);
            const QString ende = u')' + s.mid(i + 1, klammer - i - 1) + u'"';
            const qsizetype schluss = s.indexOf(ende, klammer);
            const qsizetype bis = schluss < 0 ? s.size() : schluss + ende.size();
            while (i < bis)
                weiter(i);
            code += QStringLiteral("\"\"");
            continue;
        }
        if (c == u'"') {
            Literal l;
            l.zeile = zeile;
            const qsizetype ort = code.size();
            // Adjacent literals form one text.
            while (i < s.size() && s[i] == u'"') {
                ++i;
                while (i < s.size() && s[i] != u'"') {
                    QChar z = s[i];
                    if (z == u'\\' && i + 1 < s.size()) {
                        const QChar n = s[++i];
                        z = n == u'n' ? QChar(u'\n') : n == u't' ? QChar(u'\t') : n;
                    }
                    l.text += z;
                    weiter(i);
                }
                ++i;
                qsizetype j = i;
                while (j < s.size() && s[j].isSpace())
                    ++j;
                if (j < s.size() && s[j] == u'"') {
                    while (i < j)
                        weiter(i);
                } else {
                    break;
                }
            }
            code += QStringLiteral("\"\"");
            literalOrte.append({ort, int(ergebnis.size())});
            ergebnis << l;
            continue;
        }
        code += c;
        weiter(i);
    }

    static const QRegularExpression aufrufVor(QStringLiteral(R"(([A-Za-z_][\w:]*)\s*\(\s*$)"));
    static const QRegularExpression huelle(
        QStringLiteral(R"(^(QStringLiteral|QString::fromUtf8|QString::fromLatin1|QLatin1String|QByteArrayLiteral|QString)$)"));
    static const QRegularExpression diagnose(QStringLiteral(R"(\bq(Debug|Info|Warning|Critical|Fatal)\b)"));
    for (const auto& [ort, index] : literalOrte) {
        Literal& l = ergebnis[index];
        // The code of the statement before the literal.
        qsizetype anfang = ort;
        while (anfang > 0 && code[anfang - 1] != u';' && code[anfang - 1] != u'{' && code[anfang - 1] != u'}')
            --anfang;
        const QString vorher = code.mid(anfang, ort - anfang);
        l.diagnose = diagnose.match(vorher).hasMatch();
        QString davor = vorher;
        qsizetype nach = ort + 2;
        // u"…", u8"…", L"…"
        while (!davor.isEmpty() && (davor.back() == u'u' || davor.back() == u'8' || davor.back() == u'L'))
            davor.chop(1);
        auto m = aufrufVor.match(davor);
        if (m.hasMatch() && huelle.match(m.captured(1)).hasMatch()) {
            davor.truncate(m.capturedStart(1));
            while (nach < code.size() && code[nach].isSpace())
                ++nach;
            if (nach < code.size() && code[nach] == u')')
                ++nach;
            m = aufrufVor.match(davor);
        }
        if (m.hasMatch())
            l.aufruf = m.captured(1);
        while (nach < code.size() && code[nach].isSpace())
            ++nach;
        l.zusammengesetzt = code.mid(nach, 5) == u".arg(" || (nach < code.size() && code[nach] == u'+');
        l.ausgenommen = dateiAusgenommen || markierteZeilen.contains(l.zeile);
    }
    return ergebnis;
}

bool istTrAufruf(const QString& aufruf) {
    return aufruf == u"sprache::tr" || aufruf == u"tr" || aufruf == u"sprache::trn" || aufruf == u"trn";
}

// The constructor of an error type (FormatFehler, ZustandsFehler, …);
// helpers such as typFehler take keys, not texts.
bool istFehlerAufruf(const QString& aufruf) {
    const QString name = aufruf.section(u':', -1);
    return (name.endsWith(u"Fehler") && name.front().isUpper()) || name == u"_Hinweis";
}

// Error texts caught where they arise, never shown: the settings loader
// falls back to the default of a value of the wrong type.
const QSet<QString> nieGezeigt = {QStringLiteral("Falscher Typ für %1")};

bool inAllenTabellen(const QString& text) {
    for (const QString& code : sprache::tabellenCodes())
        if (!sprache::eintrag(code, text))
            return false;
    return true;
}

// What the source text breaks: "line: text [rule]".
QStringList verstoesse(const QString& quelltext) {
    QStringList liste;
    for (const Literal& l : literale(quelltext)) {
        const auto melden = [&](const char* regel) {
            liste << QStringLiteral("%1: \"%2\" [%3]").arg(l.zeile).arg(l.text, QString::fromLatin1(regel));
        };
        if (istTrAufruf(l.aufruf)) {
            if (!inAllenTabellen(l.text))
                melden("tr ohne Tabelleneintrag");
            continue;
        }
        if (nieGezeigt.contains(l.text))
            continue;
        if (istFehlerAufruf(l.aufruf) && !l.text.isEmpty()) {
            if (l.zusammengesetzt)
                melden("Fehlertext zusammengesetzt statt mit {0}");
            else if (!inAllenTabellen(l.text))
                melden("Fehlertext ohne Tabelleneintrag");
            continue;
        }
        if (!l.diagnose && !l.ausgenommen && test::liestSichDeutsch(l.text) && !inAllenTabellen(l.text))
            melden("deutscher Text ohne Tabelleneintrag");
    }
    return liste;
}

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

}  // namespace

TEST(Uebersetzungen, DerPrueferFindetWasErFindenSoll) {
    // Rows that exist: "Schließen", "Abgebrochen".
    const QString quelle = QStringLiteral(R"QQ(
// A comment with "Einem deutschen Text" is no text.
void f() {
    a->setText(sprache::tr("Schließen"));
    b->setText(sprache::tr("Gibt es nicht in den Tabellen"));
    throw ZustandsFehler(QStringLiteral("Abgebrochen"));
    throw FormatFehler(QStringLiteral("Kein Eintrag dafür"));
    throw DateiFehler(QStringLiteral("%1: %2").arg(x, y));
    throw EngineFehler(QStringLiteral("Datei {0} fehlt") + x);
    setToolTip(QStringLiteral("Eine Zeile ohne Übersetzung"));
    const int zahl = 1'000'000; label->setText(u"Noch ein Text ohne Eintrag"_s);
    qDebug() << "Diagnose für Entwickler";
    setObjectName(QStringLiteral("pdf_oeffnen"));
    auto stil = QStringLiteral(R"(QLabel { font: Schrift ohne Übersetzung; })");
    setText(QStringLiteral("Rechtstext, der nur deutsch erscheint"));  // untranslated: shown in German only
    setText("Zwei " "Teile einer Zeile");
}
)QQ");
    EXPECT_EQ(verstoesse(quelle).join(u'\n').toStdString(), (QStringList{
                                      "5: \"Gibt es nicht in den Tabellen\" [tr ohne Tabelleneintrag]",
                                      "7: \"Kein Eintrag dafür\" [Fehlertext ohne Tabelleneintrag]",
                                      "8: \"%1: %2\" [Fehlertext zusammengesetzt statt mit {0}]",
                                      "9: \"Datei {0} fehlt\" [Fehlertext zusammengesetzt statt mit {0}]",
                                      "10: \"Eine Zeile ohne Übersetzung\" [deutscher Text ohne Tabelleneintrag]",
                                      "11: \"Noch ein Text ohne Eintrag\" [deutscher Text ohne Tabelleneintrag]",
                                      "16: \"Zwei Teile einer Zeile\" [deutscher Text ohne Tabelleneintrag]",
                                  }
                                      .join(u'\n')
                                      .toStdString()));
    // A leading comment with the mark exempts the whole file.
    EXPECT_TRUE(verstoesse("// Shown in German only; untranslated: legal text\nauto t = \"Ein Text\";").isEmpty());
}

TEST(Uebersetzungen, JederSichtbareTextStehtInAllenSechsTabellen) {
    const QRegularExpression nackt(QStringLiteral(R"((?<![\w.>])(sprache::|::)?tr\s*\()"));
    QStringList fehlend, ohneSprache;
    int geprueft = 0;
    for (const QString& datei : quellDateien()) {
        const QString rel = QDir(test::quellOrdner()).relativeFilePath(datei);
        const QString inhalt = lesen(datei);
        if (!datei.contains("/l10n/sprache.")) {
            // A bare tr inside a QObject class is QObject::tr, which knows
            // none of our tables.
            for (auto it = nackt.globalMatch(inhalt); it.hasNext();) {
                const auto m = it.next();
                if (m.captured(1) != "sprache::")
                    ohneSprache << rel + ":" + QString::number(inhalt.left(m.capturedStart()).count('\n') + 1);
            }
        }
        for (const QString& v : verstoesse(inhalt))
            fehlend << rel + ":" + v;
        geprueft += int(literale(inhalt).size());
    }
    EXPECT_GT(geprueft, 1000);
    EXPECT_TRUE(ohneSprache.isEmpty()) << "tr ohne sprache:: in:\n" << ohneSprache.join('\n').toStdString();
    EXPECT_TRUE(fehlend.isEmpty()) << "Ohne Übersetzung:\n" << fehlend.join('\n').toStdString();
}

namespace {

// The placeholders {0}, {1}, … of a text, sorted.
QStringList platzhalterVon(const QString& s) {
    static const QRegularExpression platzhalter(QStringLiteral(R"(\{\d+\})"));
    QStringList l;
    for (auto it = platzhalter.globalMatch(s); it.hasNext();)
        l << it.next().captured();
    l.sort();
    return l;
}

}  // namespace

TEST(Uebersetzungen, TabellendateienSindWohlgeformt) {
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
            // A counted text is compared form by form (see below).
            const bool formen = felder[0].contains(u'|');
            const QString vorlage = formen ? felder[0].section(u'|', 0, 0) : felder[0];
            for (int s = 1; s < 7; ++s) {
                if (felder[s].trimmed().isEmpty())
                    probleme << ort + " leere Übersetzung";
                for (const QString& form : formen ? felder[s].split(u'|') : QStringList{felder[s]})
                    if (platzhalterVon(form) != platzhalterVon(vorlage))
                        probleme << ort + " Platzhalter weichen ab: " + form;
            }
        }
    }
    EXPECT_GT(dateien, 0);
    EXPECT_TRUE(probleme.isEmpty()) << probleme.join('\n').toStdString();
}

// Counted texts hold their forms split by "|": German two (one, many),
// Turkish one, the others one or two; every form keeps the placeholders.
TEST(Uebersetzungen, MehrzahlzeilenHabenDieFormenIhrerSprache) {
    QStringList probleme;
    int zeilenMitFormen = 0;
    QDirIterator it(QDir(test::quellOrdner()).filePath("app/l10n/texte"), {"*.tsv"}, QDir::Files);
    while (it.hasNext()) {
        const QString datei = it.next();
        const QStringList zeilen = lesen(datei).split('\n');
        for (int i = 0; i < zeilen.size(); ++i) {
            const QStringList felder = zeilen[i].split('\t');
            if (felder.size() != 7 || zeilen[i].startsWith('#') || !felder[0].contains(u'|'))
                continue;
            ++zeilenMitFormen;
            const QString ort = QStringLiteral("%1:%2 ").arg(QFileInfo(datei).fileName()).arg(i + 1);
            const QStringList deutsch = felder[0].split(u'|');
            if (deutsch.size() != 2)
                probleme << ort + "Deutsch braucht zwei Formen";
            for (int s = 1; s < 7; ++s) {
                const QStringList formen = felder[s].split(u'|');
                if (s == 6 ? formen.size() != 1 : formen.size() > 2)
                    probleme << ort + QStringLiteral("%1 Formen in Spalte %2").arg(formen.size()).arg(s);
                for (const QString& f : formen + deutsch)
                    if (platzhalterVon(f) != platzhalterVon(deutsch[0]))
                        probleme << ort + "Platzhalter weichen ab: " + f;
            }
        }
    }
    EXPECT_GT(zeilenMitFormen, 30);
    EXPECT_TRUE(probleme.isEmpty()) << probleme.join('\n').toStdString();
}

// A count is never written as "Seite(n)", "page(s)" or "pagina/e": such
// texts are counted texts with their forms (sprache::trn).
TEST(Uebersetzungen, KeineMehrzahlInKlammern) {
    const QRegularExpression klammer(QStringLiteral(R"(\p{L}\((?:n|s|e|en|es|er|a|as|os|i|o)\)|\p{L}/(?:e|i|as|os|es)\b)"),
                                     QRegularExpression::UseUnicodePropertiesOption);
    QStringList gefunden;
    QDirIterator it(QDir(test::quellOrdner()).filePath("app/l10n/texte"), {"*.tsv"}, QDir::Files);
    while (it.hasNext()) {
        const QString datei = it.next();
        const QStringList zeilen = lesen(datei).split('\n');
        for (int i = 0; i < zeilen.size(); ++i)
            if (!zeilen[i].startsWith('#') && zeilen[i].contains(klammer))
                gefunden << QStringLiteral("%1:%2 %3").arg(QFileInfo(datei).fileName()).arg(i + 1).arg(zeilen[i]);
    }
    EXPECT_TRUE(gefunden.isEmpty()) << gefunden.join('\n').toStdString();
}

TEST(Uebersetzungen, PortugiesischDurchgehendBrasilianisch) {
    // One form of Portuguese throughout: words of the European form next to
    // the Brazilian "Salvar" read as mistakes.
    const QRegularExpression europaeisch(
        QStringLiteral(R"(\b(ficheiros?|guardar|guardad[oa]s?|defini[çc][õo]es|ecrã|palavras?-passe|secção|)"
                       R"(utilizador(es)?|registo|contacto|encripta\w*|demasiad[oa]s?|já não|predefinid[oa])\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QStringList gefunden;
    QDirIterator it(QDir(test::quellOrdner()).filePath("app/l10n/texte"), {"*.tsv"}, QDir::Files);
    while (it.hasNext()) {
        const QString datei = it.next();
        const QStringList zeilen = lesen(datei).split('\n');
        for (int i = 0; i < zeilen.size(); ++i) {
            const QStringList felder = zeilen[i].split('\t');
            if (felder.size() == 7 && !zeilen[i].startsWith('#') && felder[5].contains(europaeisch))
                gefunden << QStringLiteral("%1:%2 %3").arg(QFileInfo(datei).fileName()).arg(i + 1).arg(felder[5]);
        }
    }
    EXPECT_TRUE(gefunden.isEmpty()) << gefunden.join('\n').toStdString();
}

/*
 * Gives the tests small PDF files built from numbered objects, along with helpers for files,
 * widgets, the environment and child processes. The page builders go from texts to page records to
 * a list of objects whose position decides their number, so the order of that list and the
 * references written into it have to change together. Failures are reported in different ways:
 * some helpers fail the running test, others return an empty or zero result that the caller has to
 * check.
 */
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/frist.h"

#include "data/pdf/pdf_nachtrag.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmor::test {

QWidget* element(QWidget* wurzel, const QString& schluessel) {
    // findChildren looks only below the root, which is why the root's own name is checked
    // separately.
    QList<QWidget*> treffer = wurzel->findChildren<QWidget*>(schluessel);
    if (wurzel->objectName() == schluessel)
        treffer.prepend(wurzel);
    if (treffer.size() != 1) {
        // ADD_FAILURE marks the test as failed but does not end it, so the caller still has to
        // cope with the null pointer.
        ADD_FAILURE() << "Element '" << schluessel.toStdString() << "' kommt " << treffer.size()
                      << "-mal vor, erwartet genau einmal";
        return nullptr;
    }
    return treffer.first();
}

// Text of several words passes by an umlaut, if `umlaute` allows it, or by one listed word among
// at least two runs of letters. "Datei 12" fails: it has two parts, but only one run of letters.
bool liestSichDeutsch(const QString& text, bool umlaute) {
    static const QRegularExpression umlaut(QStringLiteral("[äöüÄÖÜß]"));
    static const QRegularExpression leer(QStringLiteral(R"(\s+)"));
    // One word: German only by its umlaut, and a key (with "_") is none.
    if (text.trimmed().split(leer).size() < 2)
        return umlaute && umlaut.match(text).hasMatch() && !text.contains(u'_');
    if (umlaute && umlaut.match(text).hasMatch())
        return true;
    // Listed words count whatever `umlaute` says, so "Zeile ungültig" passes even with it off.
    // Entries must be in lower case, as the lookup lowers the text's words.
    static const QSet<QString> woerter = {
        "der",       "die",         "das",        "und",        "nicht",     "ist",       "sind",     "wird",
        "werden",    "wurde",       "wurden",     "kein",       "keine",     "keinen",    "keiner",   "ein",
        "eine",      "einer",       "einen",      "einem",      "eines",     "mit",       "von",      "vom",
        "zum",       "zur",         "auf",        "aus",        "bei",       "nach",      "noch",     "oder",
        "auch",      "sich",        "kann",       "konnte",     "konnten",   "gibt",      "im",       "den",
        "dem",       "des",         "als",        "wie",        "zu",        "ohne",      "nur",      "alle",
        "alles",     "lassen",      "datei",      "dateien",    "seite",     "seiten",    "fehler",   "dokument",
        "unbekannt", "unbekannter", "unbekannte", "erwartet",   "gelesen",   "fehlt",     "zeile",    "zeilen",
        "ungültig",  "ungültige",   "ungültiger", "ungültiges", "verfügbar", "beschädigte",
    };
    static const QRegularExpression wort(QStringLiteral(R"(\p{L}+)"));
    QStringList gefunden;
    for (auto it = wort.globalMatch(text); it.hasNext();)
        gefunden << it.next().captured();
    if (gefunden.size() < 2)
        return false;
    for (const QString& w : gefunden)
        if (w != w.toUpper() && woerter.contains(w.toLower()))
            return true;
    return false;
}

QByteArray pdfAusObjekten(const QList<QByteArray>& objekte) { return pdf_nachtrag::neueDatei(objekte); }

// Fixed notation, since PDF numbers have no exponent form; 595.276 becomes "595.28".
QByteArray pdfZahl(double wert) { return QByteArray::number(wert, 'f', 2); }

// Three fixed objects and two for each page come first, so with two pages the next number is 8.
int ersteFreieNummer(qsizetype seitenAnzahl) { return 4 + 2 * int(seitenAnzahl); }

QByteArray pdfAusSeiten(const QList<TestSeite>& seiten, const QList<QByteArray>& extra) {
    // 1 catalog, 2 page tree, 3 font, then a page and its content for each.
    QList<QByteArray> objekte;
    QByteArray kinder;
    for (qsizetype i = 0; i < seiten.size(); ++i)
        kinder += QByteArray::number(4 + 2 * i) + " 0 R ";
    objekte << "<< /Type /Catalog /Pages 2 0 R >>";
    objekte << "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(seiten.size()) + " >>";
    objekte << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    for (qsizetype i = 0; i < seiten.size(); ++i) {
        // Page i is object 4 + 2i and its content 5 + 2i, so the two appends below must stay in
        // this order.
        const TestSeite& s = seiten[i];
        QByteArray seite = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + pdfZahl(s.breite) + " " + pdfZahl(s.hoehe) +
                           "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(5 + 2 * i) +
                           " 0 R";
        if (s.drehung)
            seite += " /Rotate " + QByteArray::number(s.drehung);
        if (!s.zusatz.isEmpty())
            seite += " " + s.zusatz;
        objekte << seite + " >>";
        objekte << "<< /Length " + QByteArray::number(s.inhalt.size()) + " >>\nstream\n" + s.inhalt + "\nendstream";
    }
    // The extra objects come last, which gives the first of them the number from ersteFreieNummer;
    // a page's `zusatz` can refer to it by that.
    objekte << extra;
    return pdfAusObjekten(objekte);
}

QByteArray textInhalt(const QString& text, double x, double y, double groesse) {
    QByteArray t = text.toLatin1();
    // The backslash is escaped first; done later, it would double the backslashes just put before
    // the parentheses.
    t.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    return "BT /F1 " + pdfZahl(groesse) + " Tf " + pdfZahl(x) + " " + pdfZahl(y) + " Td (" + t + ") Tj ET\n";
}

QByteArray pdfMitSeiten(const QStringList& texte, double breite, double hoehe) {
    QList<TestSeite> seiten;
    for (const QString& text : texte)
        seiten << TestSeite{breite, hoehe, 0, textInhalt(text, 72, hoehe - 100, 24), {}};
    return pdfAusSeiten(seiten);
}

QString pdfDateiAnlegen(const QString& ordner, const QString& name) {
    const QString pfad = ordner + u'/' + name;
    QFile f(pfad);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << pfad.toStdString();
    f.write(pdfMitSeiten({name}));
    return pfad;
}

// The path comes back even when writing failed; a short write counts as a failure too.
QString dateiSchreiben(const QString& ordner, const QString& name, const QByteArray& inhalt) {
    const QString pfad = ordner + u'/' + name;
    QFile f(pfad);
    if (!f.open(QIODevice::WriteOnly) || f.write(inhalt) != inhalt.size())
        ADD_FAILURE() << "nicht geschrieben: " << pfad.toStdString();
    return pfad;
}

// A file that cannot be opened and an empty one give the same empty result.
QByteArray dateiLesen(const QString& pfad) {
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void dateiSchreiben(const QString& pfad, const QByteArray& daten) {
    QFile f(pfad);
    // ASSERT_TRUE leaves only this function, so the calling test runs on after a failure unless it
    // checks for one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << pfad.toStdString();
    f.write(daten);
    f.close();
}

QString quellOrdner() {
    // The build writes the source folder beside the programs instead of
    // compiling it in, so that objects do not depend on where the clone is
    // and a second clone's build reuses the first one's from the cache.
    static const QString ordner = [] {
        QFile datei(QCoreApplication::applicationDirPath() + QStringLiteral("/quellordner.txt"));
        if (!datei.open(QIODevice::ReadOnly))
            qFatal("quellordner.txt fehlt neben dem Testprogramm");
        // Read once for the whole run; trimming removes a line end after the path.
        return QString::fromUtf8(datei.readAll()).trimmed();
    }();
    return ordner;
}

QString fixturesOrdner() { return quellOrdner() + QStringLiteral("/tests/fixtures"); }

std::optional<std::pair<QByteArray, QString>> ersteLesbareDatei(const QStringList& pfade) {
    for (const QString& pfad : pfade) {
        QFile datei(pfad);
        // Returns the path with the bytes, so that the caller knows which candidate was taken.
        if (!pfad.isEmpty() && datei.open(QIODevice::ReadOnly))
            return std::pair{datei.readAll(), pfad};
    }
    return std::nullopt;
}

// Measures one qpdf rewrite in seconds, including the start of the process. Zero means that there
// is no measurement, because qpdf is not installed or the input could not be written. A given
// `pfad` is used in place of the bytes.
double qpdfKopierZeit(const QByteArray& pdf, const QString& pfad) {
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        return 0;
    QTemporaryDir ordner;
    QString quelle = pfad;
    if (quelle.isEmpty()) {
        quelle = ordner.filePath(QStringLiteral("ein.pdf"));
        QFile f(quelle);
        if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
            return 0;
    }
    // The clock starts after the input is written, so that preparing it does not count.
    QElapsedTimer uhr;
    uhr.start();
    QProcess p;
    p.start(qpdf, {quelle, ordner.filePath(QStringLiteral("aus.pdf"))});
    p.waitForFinished(test::haengtNachMs);
    return uhr.nsecsElapsed() / 1e9;
}

UmgebungSetzen::UmgebungSetzen(const char* name, const QByteArray& wert)
    : _name(name), _vorher(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
    qputenv(name, wert);
}

UmgebungSetzen::~UmgebungSetzen() {
    if (_vorher)
        qputenv(_name, *_vorher);
    else
        qunsetenv(_name);
}

// Starts this same test program again with `schalter` set in its environment only, which lets the
// child's code take another branch while the parent's environment stays as it was.
KindLauf kindLaufen(const QStringList& argumente, const char* schalter, const QString& wert) {
    QProcess kind;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QString::fromLatin1(schalter), wert);
    kind.setProcessEnvironment(umgebung);
    // Merging the channels lets the single readAll below return error output as well.
    kind.setProcessChannelMode(QProcess::MergedChannels);
    kind.start(QCoreApplication::applicationFilePath(), argumente);
    KindLauf lauf;
    if (!kind.waitForStarted(haengtNachMs))
        return lauf;
    // Well above what a child needs on a loaded machine, far below a hang.
    lauf.fertig = kind.waitForFinished(haengtNachMs);
    if (!lauf.fertig) {
        kind.kill();
        // Waiting again after the kill lets the process end, so that its exit status and remaining
        // output can be read; a killed or crashed child gets the code -1.
        kind.waitForFinished();
    }
    lauf.code = kind.exitStatus() == QProcess::NormalExit ? kind.exitCode() : -1;
    lauf.ausgabe = QString::fromUtf8(kind.readAll());
    return lauf;
}

}  // namespace velmor::test

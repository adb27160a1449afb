#pragma once
// Small PDFs of placed text for the export tests, the TeX manuals, and the
// readers the tests check packages with (unzip, xmllint, python).

#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace velmor::test {

// German texts while it lives, whatever the machine's language.
class AufDeutsch {
public:
    AufDeutsch() { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    ~AufDeutsch() { Sprache::setzeGewaehlt(std::nullopt); }
};

// Text in Helvetica at (x, y) points from the lower-left corner.
struct GesetzterText {
    double x = 0, y = 0, groesse = 10;
    QString text;
};
struct TextSeite {
    double breite = 595.28, hoehe = 841.89;
    QList<GesetzterText> texte;
    // Drawn content (PDF operators) after the text, e.g. a filled box.
    QByteArray zeichnung = {};
};

inline QByteArray textPdf(const QList<TextSeite>& seiten) {
    QList<std::pair<qint64, QByteArray>> objekte;
    objekte.append({1, "<< /Type /Catalog /Pages 2 0 R >>"});
    QByteArray kinder;
    const qint64 erste = 4;
    for (qsizetype i = 0; i < seiten.size(); ++i)
        kinder += QByteArray::number(erste + 2 * i) + " 0 R ";
    objekte.append({2, "<< /Type /Pages /Count " + QByteArray::number(seiten.size()) + " /Kids [" + kinder + "] >>"});
    objekte.append({3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
    for (qsizetype i = 0; i < seiten.size(); ++i) {
        const TextSeite& s = seiten[i];
        QByteArray inhalt;
        for (const GesetzterText& t : s.texte) {
            QByteArray text = t.text.toLatin1();
            text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
            inhalt += "BT /F1 " + QByteArray::number(t.groesse) + " Tf " + QByteArray::number(t.x) + " " +
                      QByteArray::number(t.y) + " Td (" + text + ") Tj ET\n";
        }
        inhalt += s.zeichnung;
        const qint64 seite = erste + 2 * i, strom = seite + 1;
        objekte.append({seite, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(s.breite) + " " +
                                   QByteArray::number(s.hoehe) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                                   QByteArray::number(strom) + " 0 R >>"});
        objekte.append({strom, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt +
                                   "\nendstream"});
    }
    return pdfAusNummerierten(objekte);
}

// A TeX manual when it is installed.
inline std::optional<QByteArray> handbuch(const QString& name) {
    const QStringList orte{"/usr/share/doc/texlive-doc/luatex/base/" + name,
                           "/usr/share/texlive/texmf-dist/doc/luatex/base/" + name};
    if (auto datei = ersteLesbareDatei(orte))
        return datei->first;
    return std::nullopt;
}

// Exit code and output (standard and error) of a program, at most 60 s.
inline std::pair<int, QString> ausfuehren(const QString& programm, const QStringList& argumente) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programm, argumente);
    if (!p.waitForFinished(test::haengtNachMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("Zeitüberschreitung")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// The package checked the way an office program would meet it: `unzip -t`
// passes and every XML part is well-formed for xmllint. Empty when all is
// well, else what failed.
inline QString paketPruefen(const QByteArray& paket, const QTemporaryDir& ordner) {
    const QString datei = ordner.filePath("paket.zip");
    QFile f(datei);
    if (!f.open(QIODevice::WriteOnly) || f.write(paket) != paket.size())
        return "nicht geschrieben";
    f.close();
    const auto [t, tAus] = ausfuehren("unzip", {"-t", "-q", datei});
    if (t != 0)
        return "unzip -t: " + tAus;
    const QString ziel = ordner.filePath("entpackt");
    if (ausfuehren("unzip", {"-q", "-o", datei, "-d", ziel}).first != 0)
        return "unzip";
    QStringList teile;
    QDirIterator it(ziel, {"*.xml", "*.rels"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        teile << it.next();
    if (teile.isEmpty())
        return "keine XML-Teile";
    const auto [x, xAus] = ausfuehren("xmllint", QStringList{"--noout"} + teile);
    if (x != 0)
        return "xmllint: " + xAus;
    return {};
}

// What a python snippet prints about the file (sys.argv[1]); -1 as the code
// when python or its module is missing.
inline std::pair<int, QString> python(const QString& programm, const QString& datei) {
    return ausfuehren("/usr/bin/python3", {"-c", programm, datei});
}

}  // namespace velmor::test

#include "gemeinsam/pdf_bauen.h"

#include <QFile>
#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <zlib.h>

namespace velmor::test {

QByteArray zlibPacken(const QByteArray& daten) {
    uLongf laenge = compressBound(static_cast<uLong>(daten.size()));
    QByteArray gepackt(static_cast<qsizetype>(laenge), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(gepackt.data()), &laenge, reinterpret_cast<const Bytef*>(daten.constData()),
              static_cast<uLong>(daten.size()), Z_BEST_SPEED);
    gepackt.resize(static_cast<qsizetype>(laenge));
    return gepackt;
}

QByteArray objektStrom(const QList<std::pair<qint64, QByteArray>>& objekte, bool packen) {
    QByteArray kopf;
    QByteArray koerper;
    for (const auto& [nummer, text] : objekte) {
        kopf += QByteArray::number(nummer) + " " + QByteArray::number(koerper.size()) + " ";
        koerper += text + "\n";
    }
    const QByteArray daten = kopf + koerper;
    const QByteArray strom = packen ? zlibPacken(daten) : daten;
    return "<< /Type /ObjStm /N " + QByteArray::number(objekte.size()) + " /First " +
           QByteArray::number(kopf.size()) + " /Length " + QByteArray::number(strom.size()) +
           (packen ? " /Filter /FlateDecode" : "") + " >>\nstream\n" + strom + "\nendstream";
}

QByteArray pdfAusNummerierten(const QList<std::pair<qint64, QByteArray>>& objekte, qint64 wurzel,
                              const QByteArray& trailerZusatz) {
    QByteArray pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<std::pair<qint64, qsizetype>> lagen;
    qint64 hoechste = 0;
    for (const auto& [nummer, text] : objekte) {
        lagen.append({nummer, pdf.size()});
        hoechste = std::max(hoechste, nummer);
        pdf += QByteArray::number(nummer) + " 0 obj\n" + text + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [nummer, lage] : lagen)
        pdf += QByteArray::number(nummer) + " 1\n" + QByteArray::number(lage).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(hoechste + 1) + " /Root " + QByteArray::number(wurzel) + " 0 R" +
           trailerZusatz + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

namespace {

// Runs qpdf on the bytes written to a private temporary file; the exit code,
// its output and, when asked, the file it wrote.
struct QpdfLauf {
    int code = -1;
    QString ausgabe;
    QByteArray ergebnis;
    QByteArray standardAusgabe;
};

QpdfLauf qpdfLaufen(const QByteArray& pdf, QStringList argumente, bool mitErgebnis) {
    QTemporaryDir ordner;
    const QString ein = ordner.filePath("ein.pdf");
    const QString aus = ordner.filePath("aus.pdf");
    QFile datei(ein);
    if (!datei.open(QIODevice::WriteOnly) || datei.write(pdf) != pdf.size())
        return {-1, "nicht geschrieben", {}};
    datei.close();
    argumente << ein;
    if (mitErgebnis)
        argumente << aus;
    QProcess qpdf;
    qpdf.start("qpdf", argumente);
    if (!qpdf.waitForFinished(60'000) || qpdf.exitStatus() != QProcess::NormalExit)
        return {-1, "qpdf lief nicht: " + qpdf.errorString(), {}};
    const QByteArray standard = qpdf.readAllStandardOutput();
    QpdfLauf lauf{qpdf.exitCode(), QString::fromUtf8(standard + qpdf.readAllStandardError()), {}, standard};
    QFile ergebnis(aus);
    if (mitErgebnis && ergebnis.open(QIODevice::ReadOnly))
        lauf.ergebnis = ergebnis.readAll();
    return lauf;
}

}  // namespace

std::pair<int, QString> qpdfPruefen(const QByteArray& pdf) {
    const QpdfLauf lauf = qpdfLaufen(pdf, {"--check"}, false);
    return {lauf.code, lauf.ausgabe};
}

QByteArray qpdfUmschreiben(const QByteArray& pdf, const QStringList& optionen) {
    return qpdfLaufen(pdf, optionen, true).ergebnis;
}

QByteArray programmAusgabe(const QString& programm, const QStringList& argumente, const QByteArray& pdf) {
    QTemporaryDir ordner;
    const QString ein = ordner.filePath("ein.pdf");
    QFile datei(ein);
    if (!datei.open(QIODevice::WriteOnly) || datei.write(pdf) != pdf.size())
        return {};
    datei.close();
    QStringList mitDatei = argumente;
    if (mitDatei.contains("DATEI"))
        mitDatei.replace(mitDatei.indexOf("DATEI"), ein);
    else
        mitDatei << ein;
    QProcess prozess;
    prozess.start(programm, mitDatei);
    if (!prozess.waitForFinished(60'000))
        return {};
    return prozess.readAllStandardOutput();
}

QByteArray mitNachtrag(const QByteArray& pdf, const PdfNachtrag& nachtrag) {
    EXPECT_FALSE(nachtrag.leer());
    const QByteArray neu = nachtrag.angehaengt(pdf);
    EXPECT_TRUE(neu.startsWith(pdf));
    const auto [code, ausgabe] = qpdfPruefen(neu);
    EXPECT_EQ(code, 0) << ausgabe.toStdString();
    return neu;
}

QJsonObject qpdfJson(const QByteArray& pdf, const QStringList& schluessel) {
    QStringList argumente{"--json=2"};
    for (const QString& s : schluessel)
        argumente << "--json-key=" + s;
    return QJsonDocument::fromJson(qpdfLaufen(pdf, argumente, false).standardAusgabe).object();
}

}  // namespace velmor::test

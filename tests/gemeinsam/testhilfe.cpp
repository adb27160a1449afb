#include "gemeinsam/testhilfe.h"

#include <gtest/gtest.h>

namespace velmor::test {

QWidget* element(QWidget* wurzel, const QString& schluessel) {
    QList<QWidget*> treffer = wurzel->findChildren<QWidget*>(schluessel);
    if (wurzel->objectName() == schluessel)
        treffer.prepend(wurzel);
    if (treffer.size() != 1) {
        ADD_FAILURE() << "Element '" << schluessel.toStdString() << "' kommt " << treffer.size()
                      << "-mal vor, erwartet genau einmal";
        return nullptr;
    }
    return treffer.first();
}

QByteArray pdfAusObjekten(const QList<QByteArray>& objekte) {
    QByteArray pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> lagen;
    for (qsizetype i = 0; i < objekte.size(); ++i) {
        lagen << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objekte[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objekte.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype lage : lagen)
        pdf += QByteArray::number(lage).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objekte.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray pdfMitSeiten(const QStringList& texte, double breite, double hoehe) {
    // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content
    // stream for each text.
    QList<QByteArray> objekte;
    QByteArray kinder;
    for (qsizetype i = 0; i < texte.size(); ++i)
        kinder += QByteArray::number(4 + 2 * i) + " 0 R ";
    objekte << "<< /Type /Catalog /Pages 2 0 R >>";
    objekte << "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(texte.size()) + " >>";
    objekte << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    for (qsizetype i = 0; i < texte.size(); ++i) {
        QByteArray text = texte[i].toLatin1();
        text.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        const QByteArray inhalt = "BT /F1 24 Tf 72 " + QByteArray::number(hoehe - 100) + " Td (" + text + ") Tj ET";
        objekte << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(breite) + " " +
                       QByteArray::number(hoehe) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                       QByteArray::number(5 + 2 * i) + " 0 R >>";
        objekte << "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    }
    return pdfAusObjekten(objekte);
}

QString quellOrdner() { return QStringLiteral(VELMOR_QUELLEN); }

}  // namespace velmor::test

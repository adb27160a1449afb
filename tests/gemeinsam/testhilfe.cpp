#include "gemeinsam/testhilfe.h"

#include "data/pdf_nachtrag.h"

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

QByteArray pdfAusObjekten(const QList<QByteArray>& objekte) { return pdf_nachtrag::neueDatei(objekte); }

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

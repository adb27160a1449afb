#pragma once
// Helpers of the page-text tests: content streams of single text objects
// and the trimmed texts of page lines.

#include "data/seitentext/text_aenderung.h"
#include "gemeinsam/testhilfe.h"

#include <QByteArray>
#include <QStringList>
#include <string>

namespace velmor::test {

// One text object of Helvetica at (x, y); `vorher` goes into its text
// object first ("3 Tr", "1 0 0 rg").
inline QByteArray textObjekt(const QByteArray& zeichen, double x, double y, double groesse = 12,
                             const QByteArray& vorher = {}) {
    return "BT " + vorher + " /F1 " + pdfZahl(groesse) + " Tf " + pdfZahl(x) + " " + pdfZahl(y) + " Td (" + zeichen +
           ") Tj ET\n";
}

// Trimmed: the engine attaches the spaces it infers between objects to the
// object before them, so a line may end in one.
inline QStringList zeilenTexte(const QList<TextZeile>& zeilen) {
    QStringList t;
    for (const TextZeile& z : zeilen)
        t << z.text.trimmed();
    return t;
}

// A page of 400 × 800 pt showing `inhalt`, with the font dictionary
// entries `schrift` as /F1 (object 5) and `beschreibung` as object 6 (its
// font descriptor).
inline QByteArray seiteMitSchrift(const QByteArray& inhalt, const QByteArray& schrift,
                                  const QByteArray& beschreibung) {
    return pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 800] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
        "<< /Type /Font " + schrift + " >>",
        beschreibung,
    });
}

inline std::string zeigen(const QStringList& l) { return ("[" + l.join(QStringLiteral("][")) + "]").toStdString(); }

}  // namespace velmor::test

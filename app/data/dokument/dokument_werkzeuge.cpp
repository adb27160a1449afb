#include "data/dokument/dokument_werkzeuge.h"

#include "data/pdf/pdf_nachtrag.h"

namespace velmor::dokument_werkzeuge {

QByteArray seitenuebergangSchreiben(const QByteArray& pdf, const Seitenuebergang& uebergang) {
    const PdfRoh roh(pdf);
    const QByteArray dauer = QByteArray::number(uebergang.dauer, 'f', 1);
    // The style as a name token, so that no style text can break out of the
    // dictionary; for the style names of PDF it is "/" and the name itself.
    const QByteArray stil = pdf_nachtrag::pdfName(uebergang.stil);
    QMap<qint64, QByteArray> neu;
    for (const qint64 nummer : pdf_nachtrag::seitenObjekte(roh)) {
        const std::optional<QByteArray> text = roh.objekt(nummer);
        if (!text || !text->startsWith("<<"))
            continue;
        // The old transition goes whatever its form: written inline, with
        // nested dictionaries, or as a reference to an object of its own.
        std::optional<QByteArray> ohne =
            pdf_nachtrag::ohneSchluessel(text->left(pdf_nachtrag::dictEnde(*text, 0)), "/Trans");
        if (!ohne)
            continue;
        QByteArray ergebnis = *ohne;
        if (uebergang.stil != QLatin1String("R")) {
            ergebnis.chop(2);
            ergebnis += " /Trans << /Type /Trans /S " + stil + " /D " + dauer + " >> >>";
        }
        neu.insert(nummer, ergebnis);
    }
    if (neu.isEmpty())
        return pdf;
    return roh.nachtragen(neu);
}

}  // namespace velmor::dokument_werkzeuge

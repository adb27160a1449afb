// The cross-reference entries of a file that put an object beside its
// header, set right as the scanning reader would read the file.
#include "data/pdf/pdf_querverweise.h"

#include "data/pdf/pdf_objekte_zeichen.h"

#include <QMap>
#include <algorithm>

namespace velmor {

using namespace pdf_objekte::zeichen;

namespace {

// Every header "n g obj" of the numbers in `gesucht`, in file order, by
// number: from each "obj" back over the generation and the number, which
// must stand at the start of the file or after a character that ends a
// word. One pass over the file.
QHash<qint64, QList<PdfQuerverweise::Kopf>> koepfe(QByteArrayView t, const QSet<qint64>& gesucht) {
    QHash<qint64, QList<PdfQuerverweise::Kopf>> gefunden;
    constexpr QByteArrayView wort("obj");
    for (qsizetype o = t.indexOf(wort); o >= 0; o = t.indexOf(wort, o + wort.size())) {
        const qsizetype nach = o + wort.size();
        if (nach < t.size() && !istPdfLeer(t[nach]) && !istPdfTrenner(t[nach]))
            continue;  // "objstm" and the like
        qsizetype i = o;
        const qsizetype grenze = std::max<qsizetype>(0, o - 64);
        const auto leer = [&] {
            const qsizetype vorher = i;
            while (i > grenze && istPdfLeer(t[i - 1]))
                --i;
            return i < vorher;
        };
        const auto ziffern = [&] {
            const qsizetype vorher = i;
            while (i > grenze && istZiffer(t[i - 1]) && vorher - i < 10)
                --i;
            return i < vorher;
        };
        if (!leer() || !ziffern())
            continue;
        if (!leer() || !ziffern())
            continue;
        if (i > 0 && !istPdfLeer(t[i - 1]) && !istPdfTrenner(t[i - 1]))
            continue;
        const std::optional<PdfQuerverweise::Kopf> kopf = PdfQuerverweise::kopfBei(t, i);
        if (!kopf || !gesucht.contains(kopf->nummer) || kopf->ende != nach)
            continue;
        gefunden[kopf->nummer].append(*kopf);
    }
    return gefunden;
}

}  // namespace

PdfQuerverweise::Berichtigung PdfQuerverweise::berichtigung() const {
    Berichtigung b;
    const QByteArrayView t(_text);
    // The entries that put their object at an offset of the file where its
    // header does not stand.
    QHash<qint64, qint64> falsch;
    qint64 hoechste = 0;
    for (auto it = _eintraege.cbegin(); it != _eintraege.cend(); ++it) {
        hoechste = std::max(hoechste, it.key());
        if (it->ort < 0 || it->index >= 0)
            continue;
        const std::optional<Kopf> kopf = kopfBei(t, qsizetype(it->ort));
        if (!kopf || kopf->nummer != it.key())
            falsch.insert(it.key(), it->ort);
    }
    if (falsch.isEmpty())
        return b;
    b.versetzt = QSet<qint64>(falsch.keyBegin(), falsch.keyEnd());
    const QHash<qint64, QList<Kopf>> gefunden = koepfe(t, b.versetzt);
    // Number → (offset, generation) of each object found.
    QMap<qint64, std::pair<qint64, int>> orte;
    for (auto it = falsch.cbegin(); it != falsch.cend(); ++it) {
        const QList<Kopf> kandidaten = gefunden.value(it.key());
        if (kandidaten.isEmpty())
            continue;
        const Kopf* naechster = nullptr;
        qint64 abstand = umkreis + 1;
        for (const Kopf& k : kandidaten) {
            const qint64 d = std::abs(qint64(k.anfang) - it.value());
            if (d < abstand) {
                abstand = d;
                naechster = &k;
            }
        }
        // Beyond the neighbourhood the scanning reader's choice holds: the
        // last definition in the file.
        const Kopf& k = naechster ? *naechster : kandidaten.last();
        orte.insert(it.key(), {qint64(k.anfang), k.generation});
        b.gefunden.insert(it.key());
    }
    if (orte.isEmpty())
        return b;

    QByteArray& n = b.nachtrag;
    if (!_text.endsWith('\n') && !_text.endsWith('\r'))
        n += '\n';
    const qint64 abschnitt = _text.size() + n.size();
    n += "xref\n0 1\n0000000000 65535 f\r\n";
    for (auto it = orte.cbegin(); it != orte.cend();) {
        // A run of consecutive numbers is one subsection.
        auto ende = it;
        qint64 zahl = it.key();
        while (ende != orte.cend() && ende.key() == zahl) {
            ++ende;
            ++zahl;
        }
        n += QByteArray::number(it.key()) + ' ' + QByteArray::number(zahl - it.key()) + '\n';
        for (; it != ende; ++it)
            n += QByteArray::number(it->first).rightJustified(10, '0') + ' ' +
                 QByteArray::number(it->second).rightJustified(5, '0') + " n\r\n";
    }
    n += "trailer\n<< /Size " + QByteArray::number(std::max(hoechste, orte.lastKey()) + 1);
    n += " /Root " + pdf_objekte::pdfWertText(PdfWert(*_wurzel));
    if (_info)
        n += " /Info " + pdf_objekte::pdfWertText(PdfWert(*_info));
    if (_kennung)
        n += " /ID " + pdf_objekte::pdfWertText(*_kennung);
    if (_verschluesselung)
        n += " /Encrypt " + pdf_objekte::pdfWertText(*_verschluesselung);
    n += " /Prev " + QByteArray::number(_startxref) + " >>\nstartxref\n" + QByteArray::number(abschnitt) +
         "\n%%EOF\n";
    return b;
}

}  // namespace velmor

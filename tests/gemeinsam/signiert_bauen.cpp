/*
 * Signs a PDF in two passes: an incremental update first adds a signature field and a signature
 * dictionary with placeholders of fixed width, then the byte range and the CMS are written over
 * them without moving a byte. The offsets are measured on the finished update, and the range goes
 * in before the callback sees the bytes because it is itself signed. A separate builder makes a
 * one-page file that only has the form of a signed one.
 */
#include "gemeinsam/signiert_bauen.h"

#include "data/pdf/pdf_nachtrag.h"
#include "gemeinsam/testhilfe.h"

#include <stdexcept>

namespace velmor::test {

namespace {

// Drops the key first so that it does not stand twice; the last ">>" closes the outer dictionary
// even when others nest inside it.
QByteArray mitEintrag(const QByteArray& dict, QByteArrayView schluessel, const QByteArray& eintrag) {
    const std::optional<QByteArray> ohne = pdf_nachtrag::ohneSchluessel(dict, schluessel);
    if (!ohne)
        throw std::runtime_error("dictionary not readable");
    QByteArray r = *ohne;
    r.insert(r.lastIndexOf(">>"), ' ' + eintrag + ' ');
    return r;
}

}  // namespace

QByteArray seiteMitUnterschriftsfeld() {
    return pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [5 0 R] >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 30] "
        "/Contents <00> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift1) /V 4 0 R /Rect [72 72 272 122] /P 3 0 R "
        "/F 4 >>",
    });
}

std::pair<qsizetype, qsizetype> letzteLuecke(const QByteArray& pdf) {
    const qsizetype b = pdf.indexOf('<', pdf.lastIndexOf("/Contents"));
    return {b, pdf.indexOf('>', b) + 1};
}

QByteArray signiertesPdf(const QByteArray& pdf, const Signierer& signieren, const SignaturAngaben& angaben) {
    const PdfRoh roh(pdf);
    const std::optional<qint64> wurzel = PdfRoh::verweis(roh.trailer(), "/Root");
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    if (!wurzel || seiten.isEmpty())
        throw std::runtime_error("no catalog or pages");
    const qint64 feld = roh.groesse(), sig = feld + 1;
    const QByteArray f = QByteArray::number(feld) + " 0 R";
    // Holds 36 characters, with ten digits for each offset still unknown.
    const QByteArray leer = "[0 0000000000 0000000000 0000000000]";
    QMap<qint64, QByteArray> objekte;
    // The form and the annotations where they stand: in their object, or
    // in the catalog's dictionary.
    const auto einreihen = [&](qint64 nummer, QByteArrayView liste, QByteArrayView neu) {
        // A version already changed in this update wins over the one in the file, so that
        // insertions into the same object add up.
        QByteArray d = objekte.contains(nummer) ? objekte[nummer] : *roh.dict(nummer);
        const qsizetype wo = d.indexOf(liste);
        if (wo < 0)
            return false;
        d.insert(wo + liste.size(), neu.toByteArray() + ' ');
        objekte[nummer] = d;
        return true;
    };
    const std::optional<qint64> form = PdfRoh::verweis(*roh.dict(*wurzel), "/AcroForm");
    // When the list is not written directly in the dictionary, einreihen changes nothing and
    // returns false, and the entry is replaced as a whole.
    if (!angaben.dazu || !einreihen(form.value_or(*wurzel), "/Fields [", f))
        objekte[*wurzel] =
            mitEintrag(*roh.dict(*wurzel), "/AcroForm", "/AcroForm << /Fields [" + f + "] /SigFlags 3 >>");
    if (!angaben.dazu || !einreihen(seiten.first(), "/Annots [", f))
        objekte[seiten.first()] = mitEintrag(*roh.dict(seiten.first()), "/Annots", "/Annots [" + f + "]");
    // With `dazu` the object number goes into the field name, such as "Signatur12", which keeps it
    // apart from fields added earlier.
    objekte[feld] = "<< /Type /Annot /Subtype /Widget /FT /Sig /Rect [0 0 0 0] /F 132 /T (Signatur" +
                    (angaben.dazu ? QByteArray::number(feld) : QByteArray("1")) + ") /V " + QByteArray::number(sig) + " 0 R /P " +
                    QByteArray::number(seiten.first()) + " 0 R >>";
    const auto wert = [](QByteArrayView schluessel, const QByteArray& w) {
        return w.isEmpty() ? QByteArray() : ' ' + schluessel.toByteArray() + ' ' + w;
    };
    objekte[sig] = "<< /Type " + angaben.typ + " /Filter /Adobe.PPKLite /SubFilter " + angaben.subFilter +
                   wert("/Name", angaben.name) + wert("/M", angaben.zeit) + wert("/Reason", angaben.grund) +
                   wert("/Location", angaben.ort) + " /ByteRange " + leer + " /Contents <" +
                   QByteArray(angaben.platz * 2, '0') + "> " + angaben.nachContents + ">>";
    std::optional<QByteArray> neueInfo;
    if (!angaben.info.isEmpty()) {
        const qint64 info = PdfRoh::verweis(roh.trailer(), "/Info").value_or(sig + 1);
        objekte[info] = angaben.info;
        neueInfo = QByteArray::number(info) + " 0 R";
    }
    QByteArray datei = roh.nachtragen(objekte, neueInfo);

    const auto [b, c] = letzteLuecke(datei);
    // The range leaves out the hex string with its brackets: with b = 1000, 8192 placeholder bytes
    // and 18000 bytes in total, c is 1000 + 16384 + 2 = 17386 and the range reads 0 1000 17386
    // 614. Padding before the "]" keeps the width, so b and c stay right.
    const QByteArray bereich = ("[0 " + QByteArray::number(b) + ' ' + QByteArray::number(c) + ' ' +
                                QByteArray::number(datei.size() - c))
                                   .leftJustified(leer.size() - 1, ' ') +
                               ']';
    const qsizetype wo = datei.lastIndexOf(leer);
    datei.replace(wo, leer.size(), bereich);

    const QByteArray cms = signieren(datei.first(b) + datei.sliced(c));
    // A longer CMS would overwrite the closing ">" and what follows it.
    if (cms.size() > angaben.platz)
        throw std::runtime_error("signature larger than its placeholder");
    const QByteArray hex = cms.toHex().toUpper();
    // A shorter CMS leaves zeros behind it: 2000 bytes fill 4000 of 16384 digits.
    datei.replace(b + 1, hex.size(), hex);
    return datei;
}

}  // namespace velmor::test

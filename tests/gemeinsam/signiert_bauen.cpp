#include "gemeinsam/signiert_bauen.h"

#include "data/pdf/pdf_nachtrag.h"

#include <stdexcept>

namespace velmor::test {

namespace {

QByteArray mitEintrag(const QByteArray& dict, QByteArrayView schluessel, const QByteArray& eintrag) {
    const std::optional<QByteArray> ohne = pdf_nachtrag::ohneSchluessel(dict, schluessel);
    if (!ohne)
        throw std::runtime_error("dictionary not readable");
    QByteArray r = *ohne;
    r.insert(r.lastIndexOf(">>"), ' ' + eintrag + ' ');
    return r;
}

}  // namespace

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
    const QByteArray leer = "[0 0000000000 0000000000 0000000000]";
    QMap<qint64, QByteArray> objekte;
    objekte[*wurzel] = mitEintrag(*roh.dict(*wurzel), "/AcroForm", "/AcroForm << /Fields [" + f + "] /SigFlags 3 >>");
    objekte[seiten.first()] = mitEintrag(*roh.dict(seiten.first()), "/Annots", "/Annots [" + f + "]");
    objekte[feld] = "<< /Type /Annot /Subtype /Widget /FT /Sig /Rect [0 0 0 0] /F 132 /T (Signatur1) /V " +
                    QByteArray::number(sig) + " 0 R /P " + QByteArray::number(seiten.first()) + " 0 R >>";
    objekte[sig] = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name " + angaben.name +
                   " /M " + angaben.zeit + " /Reason " + angaben.grund +
                   (angaben.ort.isEmpty() ? QByteArray() : " /Location " + angaben.ort) + " /ByteRange " + leer + " /Contents <" +
                   QByteArray(angaben.platz * 2, '0') + "> >>";
    QByteArray datei = roh.nachtragen(objekte);

    const auto [b, c] = letzteLuecke(datei);
    const QByteArray bereich = ("[0 " + QByteArray::number(b) + ' ' + QByteArray::number(c) + ' ' +
                                QByteArray::number(datei.size() - c))
                                   .leftJustified(leer.size() - 1, ' ') +
                               ']';
    const qsizetype wo = datei.lastIndexOf(leer);
    datei.replace(wo, leer.size(), bereich);

    const QByteArray cms = signieren(datei.first(b) + datei.sliced(c));
    if (cms.size() > angaben.platz)
        throw std::runtime_error("signature larger than its placeholder");
    const QByteArray hex = cms.toHex().toUpper();
    datei.replace(b + 1, hex.size(), hex);
    return datei;
}

}  // namespace velmor::test

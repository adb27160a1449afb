// A form filled in a signed or certified file and saved: the update holds
// what filling the field needs and nothing else. A signed object written
// again, even with the same content, reads to other validators as a change
// of what was signed; a key of the program's own on the signature's widget
// as well.
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/signiert_hilfe.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/signieren/signaturen_finden.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// One page whose content draws a form object, a note of another program
// with its appearance, and a text field "Name" with an appearance of its
// own: every stream unfiltered, as many writers leave them, so that any of
// them the engine writes again comes out compressed.
QByteArray formularMitStroemen() {
    const QByteArray inhalt = test::textInhalt("Vertrag", 50, 700) + "\nq 1 0 0 1 50 600 cm /Fm1 Do Q";
    const QByteArray form = "0 0 1 rg 0 0 40 20 re f";
    const QByteArray ap = "0 g 0 0 m 80 16 l S";
    const QByteArray feldAp = "/Tx BMC EMC";
    const auto strom = [](const QByteArray& kopf, const QByteArray& daten) {
        return "<< " + kopf + "/Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten + "\nendstream";
    };
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 3 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
        "/XObject << /Fm1 6 0 R >> >> /Annots [7 0 R 9 0 R] /Contents 5 0 R >>",
        strom("", inhalt),
        strom("/Type /XObject /Subtype /Form /BBox [0 0 40 20] ", form),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V () /Rect [100 500 300 520] /P 4 0 R /F 4 "
        "/DA (/Helv 12 Tf 0 g) /AP << /N 8 0 R >> >>",
        strom("/Type /XObject /Subtype /Form /BBox [0 0 200 20] ", feldAp),
        "<< /Type /Annot /Subtype /Ink /Rect [300 300 380 316] /InkList [[300 300 380 316]] /NM (fremd-1) "
        "/T (Andere) /AP << /N 10 0 R >> >>",
        strom("/Type /XObject /Subtype /Form /BBox [300 300 380 316] ", ap),
    });
}

// The numbers of the objects the last update of `datei` writes, past the
// first `vorher` bytes.
QSet<qint64> imNachtrag(const QByteArray& datei, qsizetype vorher) {
    QSet<qint64> nummern;
    const PdfRoh roh(datei);
    for (auto it = roh.versaetze().cbegin(); it != roh.versaetze().cend(); ++it)
        if (it.value() >= vorher)
            nummern.insert(it.key());
    return nummern;
}

}  // namespace

// Filling the field changes its widget and gives it a new appearance; the
// page, its content, the form object, the other program's note, the form
// dictionary and the signature's field and appearance stay in the signed
// revision, and no key of the program's own is written.
TEST(FormularNachSignatur, NachtragHaeltNurDasAusgefuellteFeld) {
    for (const bool zertifizieren : {true, false}) {
        SCOPED_TRACE(zertifizieren ? "zertifiziert" : "signiert");
        const QByteArray vorher = test::signiertMitNeuerId(formularMitStroemen(), zertifizieren);
        auto m = test::warteAuf(dokument_laden::oeffnen(vorher, "test.pdf", {}));
        formular_bearbeitung::feldWerteSetzen(*m, {{"Name", QStringLiteral("Erika Muster")}});
        ASSERT_TRUE(dokument_speichern::speichernHaengtAn(*m));
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        test::warteAuf(m->dispose());
        ASSERT_TRUE(s.angehaengt);
        ASSERT_TRUE(s.pdf.startsWith(vorher));

        const PdfRoh alt(vorher);
        QSet<qint64> alteGeschrieben;
        for (const qint64 n : imNachtrag(s.pdf, vorher.size()))
            if (alt.versaetze().contains(n))
                alteGeschrieben.insert(n);
        EXPECT_EQ(alteGeschrieben, QSet<qint64>{7});
        EXPECT_FALSE(s.pdf.mid(vorher.size()).contains("/Velmor"));
        EXPECT_FALSE(s.pdf.contains("/Velmor"));

        const QList<GefundeneSignatur> gefunden = signatur::signaturenFinden(s.pdf);
        ASSERT_EQ(gefunden.size(), 1);
        const signatur::Revisionsbefund befund = signatur::revisionPruefen(s.pdf, gefunden[0]);
        EXPECT_EQ(befund.danach, NachSignatur::nurFormular);
        EXPECT_EQ(signatur::zertifizierungGebrochen(s.pdf, vorher), std::nullopt);
        EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0) << test::qpdfPruefen(s.pdf).second.toStdString();
        const QJsonObject felder = test::qpdfJson(s.pdf, {"acroform"}).value("acroform").toObject();
        bool gefuellt = false;
        for (const QJsonValue& f : felder.value("fields").toArray())
            gefuellt = gefuellt || f.toObject().value("value").toString().contains("Erika Muster");
        EXPECT_TRUE(gefuellt) << QJsonDocument(felder).toJson().toStdString();
    }
}

// Attached files as opening a document reads them: what other programs
// write, and files too large to unpack at every open.
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/pdf_bauen.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

QByteArray datei(const QByteArray& inhalt, const QByteArray& zusatz = {}) {
    return "<< /Type /EmbeddedFile " + zusatz + " /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" +
           inhalt + "\nendstream";
}

// One page (object 3); the name tree of the embedded files is object 4, the
// objects of `weitere` follow from 5 on.
QByteArray mitAnhaengen(const QList<QByteArray>& weitere, const QByteArray& seitenZusatz = {}) {
    QList<std::pair<qint64, QByteArray>> objekte = {
        {1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 4 0 R >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + seitenZusatz + " >>"},
    };
    for (qsizetype i = 0; i < weitere.size(); ++i)
        objekte.append({4 + i, weitere[i]});
    return test::pdfAusNummerierten(objekte);
}

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, QStringLiteral("anhaenge.pdf")));
}

}  // namespace

TEST(AnhaengeLaden, WieAndereProgrammeSieSchreiben) {
    // The description in the file specification, an embedded file without
    // a file name, and a file annotation's description.
    const auto modell = oeffnen(mitAnhaengen(
        {
            "<< /Names [(a) 5 0 R (b) 6 0 R] >>",
            "<< /Type /Filespec /F (plan.txt) /UF (plan.txt) /Desc (Lageplan) /EF << /F 7 0 R /UF 7 0 R >> >>",
            "<< /Type /Filespec /EF << /F 8 0 R >> >>",
            datei("Plan"),
            datei("ohne Namen"),
            "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /FS << /Type /Filespec /F (notiz.txt) "
            "/Desc (Notiz zur Seite) /EF << /F 10 0 R >> >> >>",
            datei("Notiz"),
        },
        "/Annots [9 0 R]"));
    QStringList gelesen;
    for (const AnhangPtr& a : modell->daten().anhaenge)
        gelesen << a->name + "|" + QString::fromLatin1(a->daten) + "|" + a->beschreibung;
    EXPECT_EQ(gelesen, (QStringList{"plan.txt|Plan|Lageplan", "Anhang|ohne Namen|", "notiz.txt|Notiz|Notiz zur Seite"}));
    test::warteAuf(modell->dispose());
}

TEST(AnhaengeLaden, EinRiesigerAnhangWirdNichtBeimOeffnenEntpackt) {
    // 256 MiB of zeros packed into some 256 KB.
    // Packed as tightly as zlib can (without the length qCompress puts first).
    const QByteArray gepackt = qCompress(QByteArray(256 * 1048576, '\0'), 9).mid(4);
    ASSERT_LT(gepackt.size(), 300000);
    const auto modell = oeffnen(mitAnhaengen({
        "<< /Names [(a) 5 0 R] >>",
        "<< /Type /Filespec /F (riesig.bin) /EF << /F 6 0 R >> >>",
        "<< /Type /EmbeddedFile /Filter /FlateDecode /Length " + QByteArray::number(gepackt.size()) +
            " >>\nstream\n" + gepackt + "\nendstream",
    }));
    ASSERT_EQ(modell->daten().anhaenge.size(), 1);
    EXPECT_EQ(modell->daten().anhaenge[0]->name, "riesig.bin");
    EXPECT_TRUE(modell->daten().anhaenge[0]->daten.isEmpty());
    test::warteAuf(modell->dispose());
}

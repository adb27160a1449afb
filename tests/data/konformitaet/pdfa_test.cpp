// The PDF/A-2b identification, read back by poppler, xmllint, qpdf and
// iccdump.
#include "data/konformitaet/pdfa.h"
#include "gemeinsam/frist.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte_zeichen.h"
#include "gemeinsam/pdf_bauen.h"
#include "kern/fehler.h"
#include "gemeinsam/testhilfe.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace velmor;

namespace {

// The exit code of xmllint --noout on the text, and what it said.
std::pair<int, QString> xmllint(const QByteArray& xml) {
    QProcess p;
    // xmllint complains on the error channel; merged, its words end up in the returned text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("xmllint", {"--noout", "-"});
    p.write(xml);
    // xmllint reads standard input to its end, so without closing it would wait until the time
    // limit.
    p.closeWriteChannel();
    p.waitForFinished(test::haengtNachMs);
    // An exit code means something only after a normal exit; a crash becomes -1 and cannot pass
    // for success.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// The catalog mixes entries that must go (/OpenAction, /AcroForm, /AA), one that must be replaced
// (/Metadata) and one that must survive (/Lang).
QByteArray einfachesPdf() {
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /OpenAction [3 0 R /Fit] /AcroForm << /Fields [] /DA (/Helv 0 Tf) >> "
        "/AA << /WC 4 0 R >> /Metadata 4 0 R /Lang (de) >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /S /JavaScript /JS (1) >>",
    });
}

}  // namespace

TEST(PdfA, XmpDatum) {
    // Missing parts take their smallest value, so a bare year becomes 1 January, midnight. Without
    // an offset the result ends in Z, an offset of hours alone gets ":00", and the apostrophes are
    // optional. Text that is no date comes back unchanged.
    const QList<std::pair<QString, QString>> faelle{
        {"D:2024", "2024-01-01T00:00:00Z"},
        {"D:20240315143005+01'00'", "2024-03-15T14:30:05+01:00"},
        {"D:20240315143005-0530", "2024-03-15T14:30:05-05:30"},
        {"D:20240315143005", "2024-03-15T14:30:05Z"},
        {"D:20240315143005Z", "2024-03-15T14:30:05Z"},
        {"D:202403151430+02", "2024-03-15T14:30:00+02:00"},
        {"gestern", "gestern"},
    };
    for (const auto& [pdf, xmp] : faelle)
        EXPECT_EQ(pdfa::xmpDatum(pdf), xmp) << pdf.toStdString();
}

TEST(PdfA, EintragEntfernen) {
    // The value has to go with its key, whatever its form: nested dictionaries and arrays up to
    // their matching end, a reference with all three parts, a word that touches the closing
    // brackets. /AAB shows that a longer key with the same beginning is no match. The spaces on
    // both sides of an entry stay, which explains the double spaces in the expected texts.
    const QList<std::tuple<QByteArray, QByteArray, QByteArray>> faelle{
        {"<< /AA << /O << /S /JS >> >> /Type /Catalog >>", "/AA", "<<  /Type /Catalog >>"},
        {"<< /OutputIntents [[1] [2]] /X 1 >>", "/OutputIntents", "<<  /X 1 >>"},
        {"<< /Metadata 12 0 R /X 1 >>", "/Metadata", "<<  /X 1 >>"},
        {"<< /NeedsRendering true>>", "/NeedsRendering", "<< >>"},
        {"<< /AAB 1 /AA /Name /AA 2 >>", "/AA", "<< /AAB 1  /AA 2 >>"},
        {"<< /OpenAction (x) >>", "/OpenAction", "<< (x) >>"},
        {"<< /Type /Catalog >>", "/AcroForm", "<< /Type /Catalog >>"},
    };
    for (const auto& [dict, schluessel, erwartet] : faelle)
        EXPECT_EQ(pdfa::_eintragEntfernen(dict, schluessel), erwartet) << dict.toStdString();
}

TEST(PdfA, ProfilLiestIccdumpMitNeunTags) {
    const QByteArray profil = pdfa::srgbProfil();
    // The size is fixed, and the second call below must give the same bytes, so nothing like the
    // current time may enter the profile.
    ASSERT_EQ(profil.size(), 512);
    EXPECT_EQ(profil, pdfa::srgbProfil());
    QTemporaryDir ordner;
    const QString pfad = test::dateiSchreiben(ordner.path(), "srgb.icc", profil);
    QProcess p;
    // Warnings may come on the error channel; unmerged, the search for "Warning" at the end could
    // miss them.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("iccdump", {"-v", "3", pfad});
    ASSERT_TRUE(p.waitForFinished(test::haengtNachMs));
    const QString aus = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << aus.toStdString();
    // The multiline option lets the anchors match at each line; without it they would fit only the
    // whole output.
    EXPECT_EQ(aus.count(QRegularExpression(R"(^tag \d+:$)", QRegularExpression::MultilineOption)), 9)
        << aus.toStdString();
    // Profile numbers are stored in steps of 1/65536: 28580 / 65536 = 0.43609619. A rounding
    // change in the profile shows up here.
    EXPECT_TRUE(aus.contains("0.43609619, 0.22250366, 0.01390076")) << "the red colorant";
    EXPECT_TRUE(aus.contains("sRGB IEC61966-2.1 (Velmor)")) << aus.toStdString();
    EXPECT_TRUE(aus.contains("Public Domain")) << aus.toStdString();
    EXPECT_FALSE(aus.contains("Warning", Qt::CaseInsensitive)) << aus.toStdString();
}

TEST(PdfA, KennzeichnungIstWohlgeformtUndStimmtMitDerInfoUeberein) {
    const QByteArray vorher = einfachesPdf();
    // Holds what XML must escape, a control character that XML 1.0 forbids even when escaped,
    // letters beyond ASCII, and outer spaces. The control character has to vanish while the outer
    // spaces stay.
    const QString titel = QStringLiteral(" A&B <c> \"d\" \u0001Ünïcode ");
    // Each entry stands for a case: a blank value, a producer to be overwritten, a plain value, a
    // date that cannot be read, and a key that has no place in the XMP.
    const QByteArray pdf = pdfa::pdfAKennzeichnen(vorher, {{"Author", "   "},
                                                           {"Title", titel},
                                                           {"Producer", "Anderes Programm"},
                                                           {"Subject", "Thema"},
                                                           {"CreationDate", "kein Datum"},
                                                           {"Trapped", "True"}});
    // The marking is only appended. The old bytes stay in front, so the offsets in the old
    // cross-reference table remain right.
    ASSERT_TRUE(pdf.startsWith(vorher));
    // One from the original and one for each update.
    EXPECT_EQ(pdf.count("startxref"), 3) << "two updates";
    EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();

    const QByteArray meta = test::programmAusgabe("pdfinfo", {"-meta"}, pdf);
    const auto [code, meldung] = xmllint(meta);
    EXPECT_EQ(code, 0) << meldung.toStdString() << meta.toStdString();
    const QString xmp = QString::fromUtf8(meta);
    // Part 2 and conformance B together are the claim "PDF/A-2b".
    EXPECT_TRUE(xmp.contains("<pdfaid:part>2</pdfaid:part>"));
    EXPECT_TRUE(xmp.contains("<pdfaid:conformance>B</pdfaid:conformance>"));
    EXPECT_TRUE(xmp.contains("<rdf:li xml:lang=\"x-default\"> A&amp;B &lt;c&gt; &quot;d&quot; Ünïcode </rdf:li>"))
        << xmp.toStdString();
    EXPECT_FALSE(xmp.contains("dc:creator")) << "a blank author is left out";
    EXPECT_TRUE(xmp.contains("<pdf:Producer>Velmor PDF</pdf:Producer>"));
    EXPECT_FALSE(xmp.contains("Trapped"));
    const QRegularExpressionMatch erstellt =
        QRegularExpression("<xmp:CreateDate>(.*)</xmp:CreateDate>").match(xmp);
    const QRegularExpressionMatch geaendert =
        QRegularExpression("<xmp:ModifyDate>(.*)</xmp:ModifyDate>").match(xmp);
    // The replacement time carries a numeric offset, so a plain Z would fail here.
    EXPECT_TRUE(erstellt.captured(1).contains(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)")))
        << "a creation date that is none is now: " << erstellt.captured(1).toStdString();
    // Both dates must come from one reading of the clock; two readings could differ by a second.
    EXPECT_EQ(erstellt.captured(1), geaendert.captured(1));

    // pdfinfo without -meta shows the info dictionary. PDF/A wants it to agree with the XMP, so
    // title and producer are expected here in the same cleaned form.
    const QString info = QString::fromUtf8(test::programmAusgabe("pdfinfo", {}, pdf));
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +A&B <c> \"d\" Ünïcode"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Producer: +Velmor PDF"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Subject: +Thema"))) << info.toStdString();

    // The catalog: what PDF/A forbids or the flat file no longer needs is gone.
    const PdfRoh roh(pdf);
    // Goes through the trailer's /Root instead of a fixed object number. If the catalog is
    // missing, the empty text makes the checks for /Lang and /OutputIntents fail.
    const QByteArray katalog = roh.dict(*PdfRoh::verweis(roh.trailer(), "/Root")).value_or("");
    // A plain text search, so a key nested deeper in the catalog would be found as well.
    for (const char* weg : {"/OpenAction", "/AcroForm", "/AA", "/JavaScript"})
        EXPECT_FALSE(katalog.contains(weg)) << weg << " " << katalog.toStdString();
    // Removing the neighbouring entries must not take the language along.
    EXPECT_TRUE(katalog.contains("/Lang (de)"));
    EXPECT_TRUE(katalog.contains("/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1"));
    const qint64 g = *PdfRoh::verweis(katalog, "/Metadata");
    // The metadata and the profile are the last two objects, and the size is one above the highest
    // number: with metadata at 6, the profile is 7 and the size 8.
    EXPECT_EQ(roh.groesse(), g + 2);
    // The profile is named inside the output intent, not by the catalog.
    const auto profil = pdf_objekte::zeichen::verweisNach(katalog, "/DestOutputProfile");
    // The number is read from the result next, so a missing reference has to end the test here.
    ASSERT_TRUE(profil);
    EXPECT_EQ(profil->nummer, g + 1);
}

TEST(PdfA, ErstellungsdatumBleibtUndFehlenderKatalogScheitert) {
    // A readable creation date is kept with its own offset: rewritten for the XMP, and in the info
    // dictionary just as it was given.
    const QByteArray pdf = pdfa::pdfAKennzeichnen(einfachesPdf(), {{"CreationDate", "D:20200102030405+01'00'"}});
    const QString xmp = QString::fromUtf8(test::programmAusgabe("pdfinfo", {"-meta"}, pdf));
    EXPECT_TRUE(xmp.contains("<xmp:CreateDate>2020-01-02T03:04:05+01:00</xmp:CreateDate>")) << xmp.toStdString();
    EXPECT_TRUE(pdf.contains("/CreationDate (D:20200102030405+01'00')"));
    // No title was passed in, so the XMP leaves the element out instead of writing an empty one.
    EXPECT_FALSE(xmp.contains("dc:title"));
    // Without a catalog there is nothing to attach the marking to, so the call throws instead of
    // returning the input.
    EXPECT_THROW(pdfa::pdfAKennzeichnen("kein pdf", {}), FormatFehler);
}

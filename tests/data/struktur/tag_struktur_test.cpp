// The tag structure of sources carried into assembled outputs: which
// elements reach the output, their references to marked content and links,
// the new parent tree and ID tree, and hostile trees within bounds.
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/struktur/tag_struktur.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

using Herkunft = QList<std::optional<SeitenHerkunft>>;

QByteArray strom(const QByteArray& inhalt) {
    return "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
}

QByteArray markiert(const char* tag, int mcid, const char* text, int y = 700) {
    return QByteArray("/") + tag + " <</MCID " + QByteArray::number(mcid) + ">> BDC BT /F1 12 Tf 72 " +
           QByteArray::number(y) + " Td (" + text + ") Tj ET EMC";
}

// Three tagged pages: a paragraph on page 1, a link element holding the
// link annotation of page 2 and its text, a paragraph with alternate text
// on page 3; role map, IDs, a parent tree of four keys.
QByteArray getaggt() {
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R /MarkInfo << /Marked true /Suspects false >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 595 842] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /StructParents 0 /Resources << /Font << /F1 9 0 R >> >> >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /StructParents 1 /Annots [10 0 R] "
            "/Resources << /Font << /F1 9 0 R >> >> >>"},
        {5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /StructParents 2 /Resources << /Font << /F1 9 0 R >> >> >>"},
        {6, strom(markiert("P", 0, "Eins"))},
        {7, strom(markiert("Link", 0, "Zwei"))},
        {8, strom(markiert("P", 0, "Drei"))},
        {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {10, "<< /Type /Annot /Subtype /Link /Rect [72 690 150 715] /Border [0 0 0] /StructParent 3 "
             "/A << /S /URI /URI (https://example.org/) >> >>"},
        {20, "<< /Type /StructTreeRoot /K 21 0 R /ParentTree 30 0 R /ParentTreeNextKey 4 /RoleMap << /Absatz /P >> "
             "/IDTree 31 0 R >>"},
        {21, "<< /Type /StructElem /S /Document /P 20 0 R /K [22 0 R 23 0 R 24 0 R] >>"},
        {22, "<< /Type /StructElem /S /Absatz /P 21 0 R /Pg 3 0 R /K 0 /ID (eins) >>"},
        {23, "<< /Type /StructElem /S /Link /P 21 0 R /Pg 4 0 R /K [0 << /Type /OBJR /Obj 10 0 R >>] /ID (zwei) >>"},
        {24, "<< /Type /StructElem /S /Absatz /P 21 0 R /K << /Type /MCR /Pg 5 0 R /MCID 0 >> /ID (drei) "
             "/Alt (Dritte Seite) /A 25 0 R >>"},
        {25, "<< /O /Layout /Placement /Block /Ziel 4 0 R >>"},
        {30, "<< /Nums [0 [22 0 R] 1 [23 0 R] 2 [24 0 R] 3 23 0 R] >>"},
        {31, "<< /Names [(drei) 24 0 R (eins) 22 0 R (zwei) 23 0 R] >>"},
    });
}

// The element lines of `pdfinfo -struct` (tags and IDs, indented).
QString strukturZeilen(const QByteArray& pdf) {
    return QString::fromUtf8(test::programmAusgabe("pdfinfo", {"-struct", "DATEI"}, pdf)).trimmed();
}

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "getaggt.pdf"));
}

}  // namespace

TEST(TagStruktur, AuszugTraegtNurDieElementeSeinerSeiten) {
    const QByteArray pdf = getaggt();
    auto m = oeffnen(pdf);
    const struct {
        QSet<int> seiten;
        QString struktur;
    } faelle[] = {
        // Role-mapped, with their IDs; the attribute object came along.
        {{0, 2}, "^Document\n  P <eins> \\(block\\)\n  P <drei> \\(block\\):\n +/Placement /Block$"},
        // The link element with its object reference to the copied link.
        {{1}, "^Document\n  Link <zwei> \\(inline\\)\n    Object \\d+ 0$"},
    };
    for (const auto& f : faelle) {
        const QByteArray auszug = test::warteAuf(seiten_bearbeitung::extrahieren(*m, f.seiten));
        EXPECT_EQ(test::qpdfPruefen(auszug).first, 0);
        const QString info = QString::fromUtf8(test::programmAusgabe("pdfinfo", {"DATEI"}, auszug));
        EXPECT_TRUE(info.contains(QRegularExpression("Tagged:\\s+yes"))) << info.toStdString();
        EXPECT_TRUE(QRegularExpression(f.struktur).match(strukturZeilen(auszug)).hasMatch())
            << strukturZeilen(auszug).toStdString();
    }
    test::warteAuf(m->dispose());
}

TEST(TagStruktur, ElternbaumIdsUndVerweise) {
    // Pages 3 and 2 of the source, then page 3 again.
    const QByteArray pdf = getaggt();
    const QByteArray aus = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 595 842] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Annots [6 0 R] >>"},
        {5, "<< /Type /Page /Parent 2 0 R >>"},
        {6, "<< /Type /Annot /Subtype /Link /Rect [72.5 690 150 715.9] /A << /S /URI /URI (https://example.org/) >> >>"},
    });
    const Herkunft h{SeitenHerkunft{0, 3}, SeitenHerkunft{0, 2}, SeitenHerkunft{0, 3}};
    const QByteArray neu = tag_struktur::tagStrukturAusGelesenen(aus, h, tag_struktur::quellenLesen(h, {{0, pdf}}));
    ASSERT_TRUE(neu.startsWith(aus));
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0);
    const PdfObjekte o = PdfObjekte::text(neu);
    const auto katalog = o.dict(*o.wurzel());
    EXPECT_EQ(pdf_objekte::pdfWertText(*katalog->wert("/MarkInfo")), "<< /Marked true >>");
    const auto wurzel = o.dict(*katalog->wert("/StructTreeRoot"));
    ASSERT_TRUE(wurzel);
    // Keys: the pages in output order (only the first copy of page 3), then
    // the claimed link.
    EXPECT_EQ(pdf_objekte::pdfWertText(*wurzel->wert("/ParentTreeNextKey")), "3");
    EXPECT_EQ(o.dict(PdfVerweis{3})->wert("/StructParents")->ganzzahl(), 0);
    EXPECT_EQ(o.dict(PdfVerweis{4})->wert("/StructParents")->ganzzahl(), 1);
    EXPECT_FALSE(o.dict(PdfVerweis{5})->enthaelt("/StructParents")) << "a second copy is left as it was";
    EXPECT_EQ(o.dict(PdfVerweis{6})->wert("/StructParent")->ganzzahl(), 2);
    EXPECT_EQ(pdf_objekte::pdfWertText(*wurzel->wert("/RoleMap")), "<< /Absatz /P >>");
    // The ID tree lists the carried elements in the order of their IDs.
    const auto ids = o.dict(*wurzel->wert("/IDTree"))->wert("/Names")->liste();
    ASSERT_EQ(ids->size(), 4);
    EXPECT_EQ((*ids)[0].zeichenkette()->bytes, "drei");
    EXPECT_EQ((*ids)[2].zeichenkette()->bytes, "zwei");
    // The paragraph of page 3 keeps its attributes; the attribute object's
    // reference to a page taken over leads to the output page.
    const auto absatz = o.dict((*ids)[1]);
    EXPECT_EQ(absatz->wert("/Alt")->zeichenkette()->bytes, "Dritte Seite");
    EXPECT_EQ(pdf_objekte::pdfWertText(*o.dict(*absatz->wert("/A"))->wert("/Ziel")), "4 0 R");
    EXPECT_EQ(pdf_objekte::pdfWertText(*absatz->wert("/K")), "<< /Type /MCR /Pg 3 0 R /MCID 0 >>");
    const auto linkElement = o.dict((*ids)[3]);
    EXPECT_EQ(pdf_objekte::pdfWertText(*linkElement->wert("/K")), "[0 << /Type /OBJR /Obj 6 0 R /Pg 4 0 R >>]");

    // Nothing to write: the output has a tree, or no source has one.
    EXPECT_EQ(tag_struktur::tagStrukturAusGelesenen(neu, h, tag_struktur::quellenLesen(h, {{0, pdf}})), neu);
    EXPECT_EQ(tag_struktur::tagStrukturAusGelesenen(aus, h, tag_struktur::quellenLesen(h, {{0, aus}})), aus);
}

TEST(TagStruktur, FeindlicheBaeumeBleibenInIhrenGrenzen) {
    const QByteArray aus = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 595 842] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
    });
    const auto quelle = [](const QByteArray& baum, const QList<std::pair<qint64, QByteArray>>& weitere) {
        QList<std::pair<qint64, QByteArray>> o{
            {1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 595 842] >>"},
            {3, "<< /Type /Page /Parent 2 0 R /StructParents 0 >>"},
            {4, baum},
        };
        return test::pdfAusNummerierten(o + weitere);
    };
    // A cycle through /K; 300 levels of elements; a parent tree of a
    // million keys.
    QList<std::pair<qint64, QByteArray>> tief;
    for (int i = 0; i < 300; ++i)
        tief.append({10 + i, "<< /S /Div /Pg 3 0 R /K " + QByteArray::number(11 + i) + " 0 R >>"});
    tief.append({310, "<< /S /P /Pg 3 0 R /K 0 >>"});
    const auto schluessel = [&](int n) {
        QByteArray nums = "<< /Nums [";
        for (int i = 0; i < n; ++i)
            nums += QByteArray::number(i) + " [10 0 R] ";
        nums += "] >>";
        return quelle("<< /Type /StructTreeRoot /K 10 0 R /ParentTree 5 0 R >>",
                      {{5, nums}, {10, "<< /S /P /Pg 3 0 R /K 0 >>"}});
    };
    const struct {
        const char* fall;
        QByteArray quelle;
        bool getragen;
    } faelle[] = {
        {"Zyklus",
         quelle("<< /Type /StructTreeRoot /K 10 0 R /ParentTree << /Nums [0 [10 0 R]] >> >>",
                {{10, "<< /S /Div /Pg 3 0 R /K [11 0 R 0] >>"}, {11, "<< /S /P /Pg 3 0 R /K [10 0 R 11 0 R 1] >>"}}),
         true},
        {"300 Ebenen", quelle("<< /Type /StructTreeRoot /K 10 0 R >>", tief), false},
    };
    const auto tragen = [&](const QByteArray& q, bool getragen) {
        const Herkunft h{SeitenHerkunft{0, 1}};
        const QByteArray neu = tag_struktur::tagStrukturAusGelesenen(aus, h, tag_struktur::quellenLesen(h, {{0, q}}));
        return (neu != aus) == getragen && (neu == aus || test::qpdfPruefen(neu).first == 0);
    };
    for (const auto& f : faelle)
        EXPECT_EQ(test::unterGrenzen([&] { return tragen(f.quelle, f.getragen); }), "") << f.fall;
    // The parent tree costs what its size does: a million keys about four
    // times what a quarter million do (a little more for the memory they
    // take; quadratic work would take sixteen times), however busy the
    // machine; the processor bound only ends a runaway.
    const QHash<int, QByteArray> baeume{{250'000, schluessel(250'000)}, {1'000'000, schluessel(1'000'000)}};
    const double wachstum =
        test::wachstum([&](int n) { return tragen(baeume[n], true); }, 250'000, 1'000'000, {.cpuSekunden = 300});
    EXPECT_GT(wachstum, 0);
    EXPECT_LT(wachstum, 11) << "eine Million Schlüssel";
}

TEST(TagStruktur, EinKaputtesObjektDerAusgabeKostetNurSichSelbst) {
    // The output's page 2 holds the copied link and a second annotation that
    // does not read: the structure and the link's object reference still
    // come along.
    const QByteArray pdf = getaggt();
    const struct {
        const char* fall;
        QByteArray kaputt;
    } faelle[] = {
        {"Dictionary nicht geschlossen", "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] /Contents (offen >>"},
        {"Wert, der nicht liest", "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] /Border [0 0 0 >>"},
    };
    for (const auto& f : faelle) {
        const QByteArray aus = test::pdfAusNummerierten({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 595 842] >>"},
            {3, "<< /Type /Page /Parent 2 0 R >>"},
            {4, "<< /Type /Page /Parent 2 0 R /Annots [7 0 R 6 0 R] >>"},
            {6, "<< /Type /Annot /Subtype /Link /Rect [72 690 150 715] /A << /S /URI /URI (https://example.org/) >> >>"},
            {7, f.kaputt},
        });
        const Herkunft h{SeitenHerkunft{0, 1}, SeitenHerkunft{0, 2}};
        const QByteArray neu =
            tag_struktur::tagStrukturAusGelesenen(aus, h, tag_struktur::quellenLesen(h, {{0, pdf}}));
        ASSERT_TRUE(neu.startsWith(aus)) << f.fall;
        const PdfObjekte o = PdfObjekte::text(neu);
        const auto katalog = o.dict(*o.wurzel());
        ASSERT_TRUE(katalog->enthaelt("/StructTreeRoot")) << f.fall;
        EXPECT_EQ(o.dict(PdfVerweis{6})->wert("/StructParent")->ganzzahl(), 2) << f.fall;
        EXPECT_TRUE(QRegularExpression("Link <zwei> \\(inline\\)\n    Object 6 0").match(strukturZeilen(neu)).hasMatch())
            << f.fall << strukturZeilen(neu).toStdString();
    }
}

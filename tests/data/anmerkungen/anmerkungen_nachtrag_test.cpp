// The passes that finish the engine's annotations: inline annotations as
// objects, corrections as Caret and StrikeOut markup, replies linked by /IRT.
#include "data/anmerkungen/anmerkungen_nachtrag.h"
#include "data/pdf/pdf_nachtrag.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace velmor;
namespace an = velmor::anmerkungen_nachtrag;

namespace {

// Catalog (1), page tree (2), one page (3) with `annots` as its /Annots
// value; `weitere` from 4 on.
QByteArray eineSeite(const QByteArray& annots, const QList<QByteArray>& weitere = {}) {
    return test::pdfAusObjekten(QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R >>",
                                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " +
                                                      annots + " >>"} +
                                weitere);
}


QByteArray objekt(const QByteArray& pdf, qint64 nummer) { return PdfRoh(pdf).objekt(nummer).value_or(""); }

}  // namespace

TEST(AnnotationenIndirekt, InlineDictsWerdenObjekteInArrayFolge) {
    const QByteArray pdf = eineSeite(
        "[<< /Subtype /Text /Rect [0 0 20 20] /Contents (a]b) >> 4 0 R << /Subtype /Square /Rect [1 1 9 9] /BS << /W 2 "
        ">> >>]",
        {"<< /Subtype /Text /Rect [0 0 5 5] >>"});
    const QByteArray neu = test::mitNachtrag(pdf, an::annotationenIndirekt(pdf));
    EXPECT_TRUE(objekt(neu, 3).contains("/Annots [ 5 0 R  4 0 R  6 0 R ]")) << objekt(neu, 3).toStdString();
    EXPECT_EQ(objekt(neu, 5), "<< /Subtype /Text /Rect [0 0 20 20] /Contents (a]b) >>");
    EXPECT_EQ(objekt(neu, 6), "<< /Subtype /Square /Rect [1 1 9 9] /BS << /W 2 >> >>");

    // Only references, or no annotations at all: nothing to do.
    EXPECT_TRUE(an::annotationenIndirekt(eineSeite("[4 0 R]", {"<< >>"})).leer());
    EXPECT_TRUE(an::annotationenIndirekt(test::pdfMitSeiten({"x"})).leer());
}

TEST(AnnotationenIndirekt, InlineDictHinterEinemArrayNurAusVerweisen) {
    // The first page's array holds only references; the second's opens
    // after a line break and holds a dictionary.
    const QByteArray pdf = test::pdfAusObjekten(QList<QByteArray>{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots\r\n[<< /Subtype /Square /Rect [1 1 9 9] >>] >>",
        "<< /Subtype /Text /Rect [0 0 5 5] >>"});
    const QByteArray neu = test::mitNachtrag(pdf, an::annotationenIndirekt(pdf));
    EXPECT_EQ(objekt(neu, 3), objekt(pdf, 3));
    EXPECT_TRUE(objekt(neu, 4).contains("/Annots\r\n[ 6 0 R ]")) << objekt(neu, 4).toStdString();
    EXPECT_EQ(objekt(neu, 6), "<< /Subtype /Square /Rect [1 1 9 9] >>");
}

TEST(Korrekturen, EinfuegenUndErsetzenWerdenCaretUndDurchstreichung) {
    const QByteArray pdf = eineSeite(
        "[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R]",
        {
            // An insertion note.
            "<< /Type /Annot /Subtype /Text /Name /Comment /Rect [0 0 20 20] /Contents (neu) /VelmorCaret (einfuegen) "
            ">>",
            // A replacement: note and strike-out paired by id.
            "<< /Type /Annot /Subtype /Text /Name (Note) /Rect [0 0 20 20] /Contents (Ersatz) "
            "/VelmorCaret <FEFF00650072007300650074007A0065006E> /VelmorTeil (k0x1) >>",
            "<< /Type /Annot /Subtype /StrikeOut /Rect [0 0 50 10] /QuadPoints [0 10 50 10 0 0 50 0] "
            "/Contents (weg \\(alt\\)) /VelmorErsetzen (k0x1) >>",
            // A strike-out without a Caret, and a marker inside a text.
            "<< /Type /Annot /Subtype /StrikeOut /Rect [0 0 5 5] /VelmorErsetzen (k9x9) >>",
            "<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] /Contents (/VelmorCaret (einfuegen)) >>",
        });
    const PdfNachtrag nachtrag = an::korrekturenSchreiben(pdf);
    const QByteArray neu = test::mitNachtrag(pdf, nachtrag);
    EXPECT_EQ(objekt(neu, 4), "<< /Type /Annot /Subtype /Caret  /Rect [0 0 20 20] /Contents (neu) /VelmorCaret "
                              "(einfuegen) /Sy /None /RD [0 0 0 0] /Subj (Inserted Text)>>");
    EXPECT_EQ(objekt(neu, 5), "<< /Type /Annot /Subtype /Caret  /Rect [0 0 20 20] /Contents (Ersatz) /VelmorCaret "
                              "<FEFF00650072007300650074007A0065006E> /VelmorTeil (k0x1) /Sy /None /RD [0 0 0 0] "
                              "/IT /Replace /Subj (Replacement Text)>>");
    EXPECT_EQ(objekt(neu, 6), "<< /Type /Annot /Subtype /StrikeOut /Rect [0 0 50 10] /QuadPoints [0 10 50 10 0 0 50 "
                              "0]  /VelmorErsetzen (k0x1) /IRT 5 0 R /RT /Group /IT /StrikeOutTextEdit /Subj "
                              "(Cross-Out)>>");
    for (const qint64 unveraendert : {7, 8})
        EXPECT_FALSE(nachtrag.bytes().contains(QByteArray::number(unveraendert) + " 0 obj"));

    // A marker in an annotation still written inline is not touched, and a
    // file without markers gains nothing.
    EXPECT_TRUE(an::korrekturenSchreiben(eineSeite("[<< /Subtype /Text /VelmorCaret (einfuegen) >>]")).leer());
    EXPECT_TRUE(an::korrekturenSchreiben(test::pdfMitSeiten({"x"})).leer());
}

TEST(Korrekturen, SymbolWirdAlsNameGeschrieben) {
    // The engine writes text entries only: the icon it was given under
    // /VelmorSymbol becomes the /Name a reader takes as a name, replacing a
    // string /Name; an insertion note ends as a Caret without /Name.
    const QByteArray pdf = eineSeite(
        "[4 0 R 5 0 R 6 0 R 7 0 R]",
        {
            "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Contents (a) /VelmorSymbol (Comment) >>",
            "<< /Type /Annot /Subtype /FileAttachment /Name (Alt) /Rect [0 0 20 20] /VelmorSymbol "
            "<FEFF005000610070006500720063006C00690070> >>",
            "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Contents (neu) /VelmorSymbol (Insert) "
            "/VelmorCaret (einfuegen) >>",
            "<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] /Contents (/VelmorSymbol (Comment)) >>",
        });
    const PdfNachtrag nachtrag = an::korrekturenSchreiben(pdf);
    const QByteArray neu = test::mitNachtrag(pdf, nachtrag);
    const QJsonObject objekte = test::qpdfJson(neu, {"qpdf"}).value("qpdf").toArray()[1].toObject();
    const auto dict = [&](int n) { return objekte.value(QString("obj:%1 0 R").arg(n)).toObject().value("value").toObject(); };
    EXPECT_EQ(dict(4).value("/Name").toString(), "/Comment");
    EXPECT_EQ(dict(5).value("/Name").toString(), "/Paperclip");
    EXPECT_EQ(dict(6).value("/Subtype").toString(), "/Caret");
    for (int n : {4, 5, 6}) {
        EXPECT_FALSE(dict(n).contains("/VelmorSymbol")) << n;
        EXPECT_EQ(dict(n).value("/Subtype").toString() == "/Caret", dict(n).value("/Name").isUndefined()) << n;
    }
    EXPECT_FALSE(nachtrag.bytes().contains("7 0 obj"));
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0);
}

TEST(Antworten, IrtZeigtAufDieAngemerkteAnmerkung) {
    const QByteArray pdf = eineSeite(
        // The parent is written inline; its reply and a reply to nobody are
        // objects.
        "[<< /Subtype /Square /Rect [0 0 50 50] /VelmorID (n0x0) >> 4 0 R 5 0 R 6 0 R]",
        {
            "<< /Subtype /Text /Rect [0 30 20 50] /VelmorAntwort (1) /VelmorIRT (n0x0) /Contents (ja) >>",
            "<< /Subtype /Text /Rect [0 30 20 50] /VelmorIRT <FEFF006E0039> /Contents (wem?) >>",
            "<< /Subtype /Circle /Rect [0 0 9 9] /VelmorID (n0x5) >>",
        });
    const PdfNachtrag nachtrag = an::antwortenVerknuepfen(pdf);
    const QByteArray neu = test::mitNachtrag(pdf, nachtrag);
    EXPECT_EQ(objekt(neu, 7), "<< /Subtype /Square /Rect [0 0 50 50] /VelmorID (n0x0) >>");
    EXPECT_TRUE(objekt(neu, 3).contains("/Annots [ 7 0 R  4 0 R 5 0 R 6 0 R]")) << objekt(neu, 3).toStdString();
    EXPECT_EQ(objekt(neu, 4), "<< /Subtype /Text /Rect [0 30 20 50] /VelmorAntwort (1) /IRT 7 0 R /Contents (ja) >>");
    EXPECT_EQ(objekt(neu, 5), "<< /Subtype /Text /Rect [0 30 20 50]  /Contents (wem?) >>");
    // An annotation with an id that nobody answers is not written again.
    EXPECT_FALSE(nachtrag.bytes().contains("6 0 obj"));

    EXPECT_TRUE(an::antwortenVerknuepfen(test::pdfMitSeiten({"x"})).leer());
}

TEST(Antworten, FremdeAnmerkungBehaeltKeineMarke) {
    // A comment of another program ("f" id) answered by an own reply: the
    // mark that named it goes, the reply points at it.
    const QByteArray pdf = eineSeite("[4 0 R 5 0 R]",
                                     {
                                         "<< /Subtype /Square /Rect [0 0 50 50] /NM (x) /VelmorID (f0x0) >>",
                                         "<< /Subtype /Text /Rect [0 30 20 50] /VelmorAntwort (1) /VelmorIRT (f0x0) >>",
                                     });
    const QByteArray neu = test::mitNachtrag(pdf, an::antwortenVerknuepfen(pdf));
    EXPECT_FALSE(objekt(neu, 4).contains("Velmor")) << objekt(neu, 4).toStdString();
    EXPECT_TRUE(objekt(neu, 4).contains("/NM (x)"));
    EXPECT_TRUE(objekt(neu, 5).contains("/IRT 4 0 R")) << objekt(neu, 5).toStdString();
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0);
}

TEST(Antworten, PopupsNennenDieAnmerkungDieSieNennt) {
    // Two highlights with their pop-ups, as a page copy leaves them: the
    // pop-ups' /Parent still hold the numbers of the source file, one names
    // the other highlight, one a number this file does not have.
    const QByteArray pdf = eineSeite("[4 0 R 5 0 R 6 0 R 7 0 R]",
                                     {
                                         "<< /Subtype /Highlight /Rect [0 0 50 10] /Popup 5 0 R >>",
                                         "<< /Subtype /Popup /Rect [60 0 160 50] /Parent 6 0 R /Open false >>",
                                         "<< /Subtype /Highlight /Rect [0 20 50 30] /Popup 7 0 R >>",
                                         "<< /Subtype /Popup /Rect [60 60 160 110] /Parent 99 0 R >>",
                                     });
    const PdfNachtrag nachtrag = an::antwortenVerknuepfen(pdf);
    const QByteArray neu = test::mitNachtrag(pdf, nachtrag);
    for (const auto& [popup, eltern] : {std::pair{5, "/Parent 4 0 R"}, std::pair{7, "/Parent 6 0 R"}}) {
        const QByteArray text = objekt(neu, popup);
        EXPECT_TRUE(text.contains(eltern)) << text.toStdString();
        EXPECT_EQ(text.count("/Parent"), 1) << text.toStdString();
    }
    EXPECT_TRUE(objekt(neu, 5).contains("/Open false"));
    EXPECT_FALSE(nachtrag.bytes().contains("4 0 obj")) << "the highlights stay as they are";
    // Pop-ups that name their annotation already: nothing to write.
    EXPECT_TRUE(an::antwortenVerknuepfen(neu).leer());
}

// The font list and the font replacement: names, counts and pages of the
// list, which text objects are set anew and which are skipped, and a
// replaced font embedded while the text reads as before.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/seitentext/schriften_ersetzen_pdfium.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// Pages with the given content streams that share the fonts /F1, /F2, …
// (font dictionaries in that order).
QByteArray mitSchriften(const QList<QByteArray>& schriften, const QList<QByteArray>& inhalte) {
    const int n = int(inhalte.size());
    // 1 catalog, 2 pages, 3 … 2+n pages, then the contents, then the fonts.
    QByteArray kinder, fonts;
    for (int i = 0; i < n; ++i)
        kinder += QByteArray::number(3 + i) + " 0 R ";
    for (int k = 0; k < schriften.size(); ++k)
        fonts += "/F" + QByteArray::number(k + 1) + " " + QByteArray::number(3 + 2 * n + k) + " 0 R ";
    QList<QByteArray> objekte{"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(n) + " >>"};
    for (int i = 0; i < n; ++i)
        objekte << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents " + QByteArray::number(3 + n + i) +
                       " 0 R /Resources << /Font << " + fonts + ">> >> >>";
    for (const QByteArray& inhalt : inhalte)
        objekte << "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    for (const QByteArray& s : schriften)
        objekte << s;
    return test::pdfAusObjekten(objekte);
}

QByteArray typ1(const QByteArray& name, const QByteArray& zusatz = "/Encoding /WinAnsiEncoding") {
    return "<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " " + zusatz + " >>";
}

QByteArray text(int font, const QByteArray& zeichen, double y, const QByteArray& vorher = {}) {
    return "BT " + vorher + " /F" + QByteArray::number(font) + " 14 Tf 40 " + test::pdfZahl(y) + " Td (" + zeichen +
           ") Tj ET\n";
}

template <typename F>
auto mitDokument(const QByteArray& pdf, F f) {
    return test::imEngine([pdf, f] {
        EngineDokument d = as::_dokumentLaden(pdf);
        return f(d.get());
    });
}

TEST(Schriften, ListeMitNamenAnzahlUndSeiten) {
    EXPECT_EQ(as::_ohneTeilmenge("ABCDEF+Arial"), "Arial");
    EXPECT_EQ(as::_ohneTeilmenge("AB+Arial"), "AB+Arial");
    EXPECT_EQ(as::_ohneTeilmenge("ABCDEF+"), "ABCDEF+");

    const QByteArray pdf = mitSchriften(
        {typ1("Helvetica"), typ1("ABCDEF+Arial"), typ1("AB+Arial"), typ1("Zapf"), typ1("ABCDEF+")},
        {text(1, "eins", 300) + text(4, "z", 200),
         text(2, "zwei", 300) + text(5, "p", 100) + text(3, "q", 50),
         text(1, "drei", 300) + text(1, "vier", 200) + "q 0 0 10 10 re f Q\n"});
    const QList<SchriftEintrag> liste = mitDokument(pdf, as::_schriftenImHintergrund);
    const QList<SchriftEintrag> erwartet{{"AB+Arial", false, 1, {2}},
                                         {"ABCDEF+", false, 1, {2}},
                                         {"Arial", false, 1, {2}},
                                         {"Helvetica", false, 3, {1, 3}},
                                         {"Zapf", false, 1, {1}}};
    EXPECT_EQ(liste, erwartet);
    EXPECT_TRUE(mitDokument(test::pdfAusSeiten({{.inhalt = "0 0 10 10 re f"}}), as::_schriftenImHintergrund).isEmpty());
}

TEST(Schriften, WelcheObjekteNeuGesetztUndWelcheUebersprungenWerden) {
    struct Fall {
        const char* name;
        QByteArray schrift;
        QByteArray inhalt;
        QString ziel;
        SchriftErsetzung erwartet;
    };
    const QStringList standard{"Helvetica", "Courier", "Times-Roman"};
    // A (α) and B (≈) lie outside WinAnsi; C is a CJK character.
    const QByteArray sonder = "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /alpha /approxequal "
                              "/uni4E2D] >>";
    for (const Fall& f : {
             Fall{"Helvetica nach Arial", typ1("Helvetica"), text(1, "Hallo", 300) + text(1, "Welt", 200), "arial",
                  {2, 0}},
             // The engine reads a lone space as no text at all.
             Fall{"nur Leerraum", typ1("Helvetica"), text(1, " ", 300), "arial", {0, 0}},
             Fall{"leerer Text", typ1("Helvetica"), text(1, "", 300), "arial", {0, 0}},
             Fall{"times in WinAnsi", typ1("Helvetica"), text(1, "Grüße", 300), "times", {1, 0}},
             Fall{"nicht gewählte Schrift", typ1("Courier"), text(1, "Hallo", 300), "arial", {0, 0}},
             // Text a standard font cannot hold, or the file of the target
             // lacks a glyph of: the object keeps its font, and says so.
             Fall{"helvetica außerhalb WinAnsi", typ1("Helvetica", sonder), text(1, "AB", 300) + text(1, "ok", 200),
                  "helvetica", {1, 1}},
             Fall{"Glyphe fehlt in Arial", typ1("Helvetica", sonder), text(1, "xC", 300) + text(1, "ok", 200), "arial",
                  {1, 1}},
         }) {
        SCOPED_TRACE(f.name);
        const QByteArray pdf = mitSchriften({f.schrift}, {f.inhalt});
        const QString ziel = f.ziel;
        const auto [ergebnis, aus] = mitDokument(pdf, [ziel](FPDF_DOCUMENT d) {
            const SchriftErsetzung e =
                as::_ersetzenImHintergrund(d, {{"Helvetica", ziel}}, SchriftDateien::system());
            return std::pair(e, as::_speichern(d));
        });
        EXPECT_EQ(ergebnis, f.erwartet);
        const QList<SchriftEintrag> nachher = mitDokument(aus, as::_schriftenImHintergrund);
        // What was skipped stays in its font; what was replaced is embedded.
        for (const SchriftEintrag& e : nachher)
            EXPECT_EQ(e.eingebettet, !standard.contains(e.name)) << e.name.toStdString();
        EXPECT_EQ(test::seitenTexte(aus), test::seitenTexte(pdf));
    }
}

// Pages of a real file with two TrueType fonts of one base name
// (Optima-Regular) beside the replaced one: the engine would write such a
// page naming both as one, and a symbol in the second would read as
// another character.
TEST(Schriften, SeiteMitGleichnamigenSchriftenBehaeltIhrenText) {
    const auto datei = test::ersteLesbareDatei({"/usr/share/doc/texlive-doc/dvipdfmx/tug2005.pdf",
                                                "/usr/share/texlive/texmf-dist/doc/dvipdfmx/tug2005.pdf"});
    if (!datei)
        GTEST_SKIP() << "tug2005.pdf is not installed";
    const QByteArray& pdf = datei->first;
    const auto [ergebnis, aus] = mitDokument(pdf, [](FPDF_DOCUMENT d) {
        const SchriftErsetzung e = as::_ersetzenImHintergrund(d, {{"Optima-Bold", "helvetica"}}, SchriftDateien::system());
        return std::pair(e, as::_speichern(d));
    });
    EXPECT_GT(ergebnis.ersetzt, 0);
    // Other widths may let another reader order words otherwise: the
    // letters of each page stay.
    const auto zeichen = [](QString text) {
        text.remove(QRegularExpression("\\s"));
        std::sort(text.begin(), text.end());
        return text.toStdString();
    };
    const QStringList vorher = test::seitenTexte(pdf), nachher = test::seitenTexte(aus);
    ASSERT_EQ(nachher.size(), vorher.size());
    for (qsizetype i = 0; i < vorher.size(); ++i)
        EXPECT_EQ(zeichen(nachher[i]), zeichen(vorher[i])) << "Seite " << i + 1;
}

TEST(Schriften, ErsetztWirdEingebettetUndDerTextBleibt) {
    const QByteArray pdf = mitSchriften(
        {typ1("Helvetica"), typ1("Helvetica-Bold"), typ1("Times-Roman")},
        {text(1, "Rechnung Nr. 42", 300, "1 0 0 rg") + text(2, "Gesamt", 200),
         text(3, "Unberuehrt bleibt diese Seite", 300)});
    const auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "schriften.pdf"));
    const QList<SchriftEintrag> vorher = test::warteAuf(umschreiben::schriftenLesen(*m));
    ASSERT_EQ(vorher.size(), 3);
    EXPECT_EQ(vorher[0].name, "Helvetica");

    const SchriftErsetzung e =
        test::warteAuf(umschreiben::schriftenErsetzen(*m, {{"Helvetica", "arial"}, {"Helvetica-Bold", "calibri"}}));
    EXPECT_EQ(e, (SchriftErsetzung{2, 0}));
    EXPECT_EQ(m->rueckgaengigStapel().size(), 1);
    const QByteArray aus = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    EXPECT_EQ(test::qpdfPruefen(aus).first, 0) << test::qpdfPruefen(aus).second.toStdString();
    const QString fonts = QString::fromUtf8(test::programmAusgabe("pdffonts", {"DATEI"}, aus));
    // The old fonts may stay in the resources; no text uses them any more.
    const QList<SchriftEintrag> nachher = test::warteAuf(umschreiben::schriftenLesen(*m));
    QStringList namen;
    for (const SchriftEintrag& s : nachher)
        namen << s.name + (s.eingebettet ? "+" : "-");
    EXPECT_EQ(namen.size(), 3) << namen.join(' ').toStdString();
    EXPECT_FALSE(namen.contains("Helvetica-") || namen.contains("Helvetica-Bold-")) << namen.join(' ').toStdString();
    EXPECT_TRUE(namen.contains("Times-Roman-")) << namen.join(' ').toStdString();
    // name … emb: the replaced fonts are embedded; the untouched one is not.
    for (const QString& zeile : fonts.split('\n')) {
        if (zeile.contains("LiberationSans") || zeile.contains("Carlito-Bold") || zeile.contains("Calibri")) {
            EXPECT_TRUE(zeile.contains(QRegularExpression(R"(\syes\s+(yes|no)\s+(yes|no)\s)"))) << zeile.toStdString();
        }
        if (zeile.contains("Times-Roman")) {
            EXPECT_TRUE(zeile.contains(QRegularExpression(R"(\sno\s+(yes|no)\s+(yes|no)\s)"))) << zeile.toStdString();
        }
    }
    EXPECT_TRUE(fonts.contains("LiberationSans") || fonts.contains("Arial")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("Carlito-Bold") || fonts.contains("Calibri-Bold")) << fonts.toStdString();
    EXPECT_EQ(test::seitenTexte(aus), test::seitenTexte(pdf));
    EXPECT_EQ(test::seiteGerendert(aus, 2, 36), test::seiteGerendert(pdf, 2, 36));
    EXPECT_EQ(test::seitenInhalt(aus, 2), test::seitenInhalt(pdf, 2));
    // The replaced text keeps its colour, size and place.
    const auto erstes = mitDokument(aus, [](FPDF_DOCUMENT d) {
        const PdfiumBindungen& pd = as::_pdfiumLaden();
        EngineSeite s(d, 0);
        FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(s.get(), 0);
        unsigned int r = 0, g = 0, b = 0, a = 0;
        pd.FPDFPageObj_GetFillColor(o, &r, &g, &b, &a);
        float groesse = 0;
        pd.FPDFTextObj_GetFontSize(o, &groesse);
        FS_MATRIX m{};
        pd.FPDFPageObj_GetMatrix(o, &m);
        return QList<double>{double(r), double(g), double(b), groesse, m.e, m.f};
    });
    EXPECT_EQ(erstes, (QList<double>{255, 0, 0, 14, 40, 300}));

    // Nothing to replace: no rewrite, no step.
    const auto n = test::warteAuf(dokument_laden::oeffnen(pdf, "schriften.pdf"));
    EXPECT_EQ(test::warteAuf(umschreiben::schriftenErsetzen(*n, {})), SchriftErsetzung{});
    EXPECT_EQ(test::warteAuf(umschreiben::schriftenErsetzen(*n, {{"Gibtesnicht", "arial"}})), SchriftErsetzung{});
    EXPECT_FALSE(n->kannRueckgaengig());
    EXPECT_FALSE(n->kannWiederholen());
}

}  // namespace

// The invisible text layer of recognised lines: where its text lies, that
// the page looks as before, and which font it is set in.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/dokument/textebene_pdfium.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"
#include "data/seitentext/schrift_stil.h"
#include "data/dokument/dokument_laden.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

QByteArray lesen(const QString& pfad) {
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A "scan": a grey block with no text on page 1, text on page 2.
QByteArray scan() {
    return test::pdfAusSeiten({{.inhalt = "0.5 g 60 380 480 360 re f"},
                               {.inhalt = test::textInhalt("Unberuehrt", 72, 700)}});
}

// The bytes after the text layer ran on them with the font `schrift`, the
// engine thread's font slot holding `liegengeblieben` from a pass before.
QByteArray mitTextebene(const QByteArray& pdf, const QMap<int, QList<OcrZeile>>& zeilen,
                        const std::optional<QByteArray>& schrift,
                        const std::optional<QByteArray>& liegengeblieben = std::nullopt) {
    EngineArbeiter& engine = EngineArbeiter::instanz();
    const qint64 handle = engine.dokumentOeffnen(pdf).result().handle;
    test::imEngine([liegengeblieben] { as::_schriftBytesSetzen(liegengeblieben); });
    as::textebeneInDokument(handle, zeilen, schrift).waitForFinished();
    test::imEngine([] { as::_schriftBytesSetzen(std::nullopt); });
    const QByteArray aus = engine.mitDokument(handle, [](FPDF_DOCUMENT d) { return as::_speichern(d); }).result();
    engine.dokumentSchliessen(handle).waitForFinished();
    return aus;
}

TEST(Textebene, TextLiegtInJedemZeilenrechteckUndDieSeiteSiehtAusWieVorher) {
    const QByteArray original = scan();
    const QList<OcrZeile> zeilen{{"Erste Zeile hier", {100, 700, 300, 712}, 0},
                                 {"Zweite", {72, 400, 250, 430}, 0},
                                 {"Ende", {300, 100, 500, 140}, 0}};
    const auto m = test::warteAuf(dokument_laden::oeffnen(original, "scan.pdf"));
    anmerkungs_bearbeitung::ocrSetzen(*m, m->eintraege()[0]->seite, zeilen);
    const QByteArray aus = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    EXPECT_EQ(test::qpdfPruefen(aus).first, 0) << test::qpdfPruefen(aus).second.toStdString();

    const QList<test::BoxWort> woerter = test::seitenWoerter(aus, 1);
    qsizetype w = 0;
    for (const OcrZeile& z : zeilen) {
        SCOPED_TRACE(z.text.toStdString());
        const QStringList teile = z.text.split(' ');
        ASSERT_LE(w + teile.size(), woerter.size());
        // pdftotext's boxes count from the top of the page.
        const double oben = 842 - z.rechteck.oben, unten = 842 - z.rechteck.unten;
        for (qsizetype k = 0; k < teile.size(); ++k, ++w) {
            const test::BoxWort& b = woerter[w];
            EXPECT_EQ(b.text, teile[k]);
            EXPECT_GE(b.x0, z.rechteck.links - 0.5);
            EXPECT_LE(b.x1, z.rechteck.rechts + 0.5);
            EXPECT_GE(b.y0, oben - 0.5);
            EXPECT_LE(b.y1, unten + 0.5);
            if (k == 0) {
                EXPECT_NEAR(b.x0, z.rechteck.links, 0.5);
            }
            if (k == teile.size() - 1) {
                EXPECT_NEAR(b.x1, z.rechteck.rechts, 1.0);
            }
        }
    }
    EXPECT_EQ(w, woerter.size());
    for (int seite : {1, 2})
        EXPECT_EQ(test::seiteGerendert(aus, seite, 36), test::seiteGerendert(original, seite, 36)) << seite;
    EXPECT_EQ(test::seitenInhalt(aus, 2), test::seitenInhalt(original, 2));
    EXPECT_TRUE(test::seitenInhalt(aus, 2).contains("(Unberuehrt)"));
}

TEST(Textebene, LageAufDerSeite) {
    // The matrix of the one text object written, as the engine reads it
    // back: baseline origin (e, f), across the line (c, d) 0.8 of the
    // rectangle's height; its ink lies in the rectangle (moved by the page
    // origin) and runs along its length.
    struct Fall {
        const char* name;
        test::TestSeite seite;
        OcrZeile zeile;
        double c, d, e, f;
        PdfRechteck innen;
        bool laengs;
    };
    const QList<Fall> faelle{
        {"gerade", {}, {"Zeile", {100, 700, 300, 712}, 0}, 0, 9.6, 100, 702.64, {100, 700, 300, 712}, true},
        {"verschobener Ursprung", {.zusatz = "/CropBox [50 60 545 842]"}, {"Zeile", {100, 700, 300, 712}, 0},
         0, 9.6, 150, 762.64, {150, 760, 350, 772}, true},
        // A quarter turn: the line runs along the rectangle's height.
        {"gedreht", {.drehung = 90}, {"Quer gesetzt", {100, 100, 112, 300}, 1}, 9.6, 0, 102.64, 100,
         {100, 100, 112, 300}, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QByteArray aus = mitTextebene(test::pdfAusSeiten({f.seite}), {{0, {f.zeile}}}, std::nullopt);
        const auto [m, b] = test::imEngine([aus] {
            const PdfiumBindungen& pd = as::_pdfiumLaden();
            EngineDokument d = as::_dokumentLaden(aus);
            EngineSeite s(d.get(), 0);
            FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(s.get(), pd.FPDFPage_CountObjects(s.get()) - 1);
            FS_MATRIX mm{};
            pd.FPDFPageObj_GetMatrix(o, &mm);
            EXPECT_EQ(pd.FPDFTextObj_GetTextRenderMode(o), FPDF_TEXTRENDERMODE_INVISIBLE);
            float l = 0, u = 0, r = 0, ob = 0;
            pd.FPDFPageObj_GetBounds(o, &l, &u, &r, &ob);
            return std::pair(mm, PdfRechteck{l, u, r, ob});
        });
        EXPECT_NEAR(std::abs(m.c), f.c, 0.01);
        EXPECT_NEAR(std::abs(m.d), f.d, 0.01);
        if (f.laengs) {
            EXPECT_NEAR(m.e, f.e, 0.01);
            EXPECT_NEAR(m.f, f.f, 0.01);
            EXPECT_NEAR(m.b, 0, 0.001);
        } else {
            EXPECT_NEAR(m.a, 0, 0.001);
        }
        EXPECT_GE(b.links, f.innen.links - 0.5);
        EXPECT_LE(b.rechts, f.innen.rechts + 0.5);
        EXPECT_GE(b.unten, f.innen.unten - 0.5);
        EXPECT_LE(b.oben, f.innen.oben + 0.5);
        const double laenge = f.laengs ? b.rechts - b.links : b.oben - b.unten;
        EXPECT_GT(laenge, 0.9 * 200);
    }

    // Lines without a height or a text that measures nothing are passed over.
    const QByteArray leer = mitTextebene(test::pdfAusSeiten({{}}), {{0, {{"flach", {10, 10, 200, 10}, 0}}}, {5, {}}},
                                         std::nullopt);
    EXPECT_EQ(test::seitenWoerter(leer, 1).size(), 0);
}

TEST(Textebene, SchriftKommtNurAusDemEigenenAuftrag) {
    const QByteArray djv = lesen(dejaVu);
    if (djv.isEmpty())
        GTEST_SKIP() << "DejaVuSans.ttf not installed";
    const QMap<int, QList<OcrZeile>> zeilen{{0, {{"Schrift", {100, 700, 300, 712}, 0}}}};
    const auto schriften = [](const QByteArray& pdf) {
        return QString::fromUtf8(test::programmAusgabe("pdffonts", {"DATEI"}, pdf));
    };
    // A font file an earlier pass left on the engine thread plays no part.
    const QByteArray leer = test::pdfAusSeiten({{.inhalt = "0.5 g 60 380 480 360 re f"}});
    const QString ohne = schriften(mitTextebene(leer, zeilen, std::nullopt, djv));
    EXPECT_TRUE(ohne.contains("Helvetica")) << ohne.toStdString();
    EXPECT_FALSE(ohne.contains("DejaVu")) << ohne.toStdString();
    const QString mit = schriften(mitTextebene(leer, zeilen, djv));
    EXPECT_TRUE(mit.contains("DejaVuSans")) << mit.toStdString();
    EXPECT_FALSE(mit.contains("Helvetica")) << mit.toStdString();
}

// A scan in another script: the recognised lines are found as they were
// recognised, in a saved file and in a flattened one, set in an installed
// font that has their characters; a character no font has is left out and
// named with its page, never written as another one.
TEST(Textebene, ZeilenAusserhalbVonWinAnsiBleibenLesbar) {
    ASSERT_TRUE(SchriftDateien::system().mitZeichen({U'П', U'Ω', U'ő', U'日'}) ||
                (SchriftDateien::system().mitZeichen({U'П', U'Ω', U'ő'}) && SchriftDateien::system().mitZeichen({U'日'})))
        << "installed fonts with Cyrillic, Greek and Japanese (fonts-dejavu-core, fonts-droid-fallback)";
    const std::optional<QString> sprache = Sprache::gewaehlt();
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    const QString unbekannt = QString::fromUcs4(U"\u0378");
    const QList<OcrZeile> zeilen{{"Привет мир őrült Ωμέγα" + unbekannt, {100, 700, 400, 712}, 0},
                                 {QStringLiteral("日本語"), {100, 600, 200, 620}, 0}};
    const auto m = test::warteAuf(dokument_laden::oeffnen(scan(), "scan.pdf"));
    anmerkungs_bearbeitung::ocrSetzen(*m, m->eintraege()[0]->seite, zeilen);
    for (const bool flach : {false, true}) {
        SCOPED_TRACE(flach ? "abgeflacht" : "gespeichert");
        const SpeicherErgebnis s = test::warteAuf(flach ? dokument_speichern::speichernAbgeflacht(*m, false)
                                                        : dokument_speichern::speichern(*m, true, false));
        const QStringList seiten = test::seitenTexte(s.pdf);
        ASSERT_FALSE(seiten.isEmpty());
        EXPECT_EQ(seiten[0].simplified().toStdString(), "Привет мир őrült Ωμέγα 日本語");
        const QString genannt = s.ohneZeichen.join(" | ");
        EXPECT_TRUE(genannt.contains("U+0378") && genannt.contains("Seite 1")) << genannt.toStdString();
    }
    test::warteAuf(m->dispose());
    Sprache::setzeGewaehlt(sprache);
}

}  // namespace

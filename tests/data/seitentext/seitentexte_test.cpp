#include "data/seitentext/seitentexte_pdfium.h"

#include "data/engine/lesen_testhilfe.h"
#include "gemeinsam/pdf_bauen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

SeitenTextPtr seitenText(SeitenText t) { return std::make_shared<const SeitenText>(std::move(t)); }

// One page object as the tests look at it.
struct Objekt {
    int typ = 0;
    FS_MATRIX matrix{};
    int segmente = 0;
};

QList<Objekt> objekte(qint64 handle, int index) {
    return test::imEngine([=] {
        const PdfiumBindungen& p = pdfium::_pdfiumLaden();
        EngineSeite seite(EngineArbeiter::dokument(handle), index);
        QList<Objekt> liste;
        for (int i = 0; seite && i < p.FPDFPage_CountObjects(seite.get()); ++i) {
            FPDF_PAGEOBJECT o = p.FPDFPage_GetObject(seite.get(), i);
            Objekt ob{.typ = p.FPDFPageObj_GetType(o)};
            p.FPDFPageObj_GetMatrix(o, &ob.matrix);
            if (ob.typ == FPDF_PAGEOBJ_PATH)
                ob.segmente = p.FPDFPath_CountSegments(o);
            liste << ob;
        }
        return liste;
    });
}

// Runs the pass with the given fonts on the engine thread and gives the
// document as the engine saves it.
QByteArray schreiben(qint64 handle, const QMap<int, QList<SeitenTextPtr>>& texte,
                     const SchriftDateien& dateien = SchriftDateien::system(),
                     const as::SchriftQuelle& eingebettet = &as::einbettbareSchrift) {
    return test::imEngine([=] {
        FPDF_DOCUMENT d = EngineArbeiter::dokument(handle);
        as::_seitenTexteImHintergrund(d, texte, dateien, eingebettet);
        return as::_speichern(d);
    });
}

}  // namespace

TEST(SeitenTexte, FlaecheLinienUndZeilenLandenGespeichertInDerSeite) {
    // A crop box moves the origin: everything must move with it.
    QList<test::TestSeite> seiten(1);
    seiten[0].zusatz = "/CropBox [20 40 595 842]";
    test::OffenesDokument dok(test::pdfAusSeiten(seiten));
    const auto t = seitenText({
        .linien = {{{50, 300}, {250, 300}}, {{50, 290}, {250, 290}}, {{50, 280}, {250, 280}}},
        .flaechen = {{{300, 100, 400, 200}, 0xFFFF0000}},
        .linienFarbe = 0xFF0000FF,
        .linienBreite = 2,
        .position = {60, 700},
        .text = "Erste Zeile\n\nDritte Zeile",
        .groesse = 10,
        .farbe = 0xFF008000,
    });
    // The pass goes through the engine thread's queue as the save pipeline runs it.
    auto lauf = as::seitenTexteInDokument(dok.handle(), {{0, {t}}});
    ASSERT_TRUE(test::warteBis([&] { return lauf.isFinished(); }));
    lauf.waitForFinished();
    const QByteArray pdf = schreiben(dok.handle(), {});

    const QList<Objekt> o = objekte(dok.handle(), 0);
    ASSERT_EQ(o.size(), 4) << "rectangle, one line path, two text lines (the empty one draws nothing)";
    EXPECT_EQ(o[0].typ, FPDF_PAGEOBJ_PATH);
    EXPECT_EQ(o[1].typ, FPDF_PAGEOBJ_PATH);
    EXPECT_GE(o[1].segmente, 6) << "three segments in one path";
    EXPECT_EQ(o[2].typ, FPDF_PAGEOBJ_TEXT);
    EXPECT_EQ(o[3].typ, FPDF_PAGEOBJ_TEXT);
    // Baselines 0.8 and 2 × 1.2 + 0.8 sizes below the position, plus the origin.
    EXPECT_FLOAT_EQ(o[2].matrix.e, 80);
    EXPECT_FLOAT_EQ(o[2].matrix.f, 740 - 8);
    EXPECT_FLOAT_EQ(o[3].matrix.f, 740 - 32);

    EXPECT_EQ(test::seitenTexte(pdf).value(0).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"Erste Zeile", "Dritte Zeile"}));
    // At 72 dpi a pixel is a point of the media box: the page point (x, y)
    // relative to the origin (20, 40) is pixel (x + 20, 842 - 40 - y).
    const QImage bild = QImage::fromData(test::programmAusgabe("pdftoppm", {"-r", "72"}, pdf));
    ASSERT_EQ(bild.size(), QSize(595, 842));
    EXPECT_EQ(bild.pixelColor(350 + 20, 802 - 150), QColor(255, 0, 0)) << "inside the rectangle";
    EXPECT_EQ(bild.pixelColor(250 + 20, 802 - 150), QColor(255, 255, 255)) << "beside it";
    const QColor linie = bild.pixelColor(150 + 20, 802 - 300);
    EXPECT_LT(linie.red(), 100);
    EXPECT_GT(linie.blue(), 200) << "the blue line";
}

namespace {

// Whether pdffonts says the first font whose line holds `teil` is embedded;
// none when no line holds it.
std::optional<bool> eingebettet(const QByteArray& pdf, const QString& teil) {
    const QString fonts = QString::fromUtf8(test::programmAusgabe("pdffonts", {}, pdf));
    for (const QString& zeile : fonts.split(u'\n').mid(2))
        if (zeile.contains(teil)) {
            // Columns from the end: object ID (two), uni, sub, emb.
            const QStringList spalten = zeile.split(u' ', Qt::SkipEmptyParts);
            return spalten.size() > 5 && spalten[spalten.size() - 5] == "yes";
        }
    return std::nullopt;
}

}  // namespace

TEST(SeitenTexte, SchriftFolgtDemTextUndBettetEinWoWinAnsiNichtReicht) {
    const QByteArray djv = *as::_einbettbareSchrift({dejaVu});
    const as::SchriftQuelle keine = [] { return std::nullopt; };
    const QString fremd = QStringLiteral("Ωμέγα – Čeština");
    struct Fall {
        const char* name;
        QString text;
        SchriftDateien dateien;
        as::SchriftQuelle quelle;
        QString schrift;  // part of the font's line in pdffonts
        bool eingebettet;
    };
    const QList<Fall> faelle{
        {"WinAnsi with the euro sign stays standard", "Preis 5 € netto", SchriftDateien::system(), keine,
         "Helvetica-Bold", false},
        {"installed bold Arial (or its stand-in)", fremd, SchriftDateien::system(), keine, "-Bold", true},
        {"embeddable font without installed fonts", fremd, SchriftDateien(), [djv] { return djv; }, "DejaVuSans",
         true},
        {"neither: the standard font", fremd, SchriftDateien(), keine, "Helvetica-Bold", false},
    };
    for (const Fall& f : faelle) {
        test::OffenesDokument dok(test::pdfMitSeiten({"x"}));
        const auto t = seitenText({.position = {72, 700}, .text = f.text, .groesse = 14, .schrift = "Helvetica-Bold"});
        const QByteArray pdf = schreiben(dok.handle(), {{0, {t}}}, f.dateien, f.quelle);
        EXPECT_EQ(eingebettet(pdf, f.schrift), f.eingebettet) << f.name;
        if (f.eingebettet || f.text != fremd) {
            EXPECT_TRUE(test::seitenTexte(pdf).value(0).contains(f.text))
                << f.name << ": " << test::seitenTexte(pdf).value(0).toStdString();
        }
    }
}

TEST(SeitenTexte, NurLeerzeichenZeichnenFlaechenOhneSchrift) {
    test::OffenesDokument dok(test::pdfMitSeiten({"x"}));
    int gefragt = 0;
    const auto t = seitenText({.flaechen = {{{10, 10, 20, 20}, 0xFF000000}}, .text = "   \n ", .groesse = 10});
    schreiben(dok.handle(), {{0, {t}}}, SchriftDateien(), [&gefragt] {
        ++gefragt;
        return std::nullopt;
    });
    const QList<Objekt> o = objekte(dok.handle(), 0);
    ASSERT_FALSE(o.isEmpty());
    EXPECT_EQ(o.last().typ, FPDF_PAGEOBJ_PATH);
    EXPECT_EQ(gefragt, 0) << "no font is looked for";
}

TEST(SeitenTexte, EinbettbareSchriftLaedtJeDurchgangEinmal) {
    test::OffenesDokument dok(test::pdfMitSeiten({"a", "b"}));
    int gefragt = 0;
    const QByteArray djv = *as::_einbettbareSchrift({dejaVu});
    const auto t = seitenText({.position = {72, 700}, .text = "Ωμέγα", .groesse = 12});
    const QByteArray pdf = schreiben(dok.handle(), {{0, {t, t}}, {1, {t}}}, SchriftDateien(), [&] {
        ++gefragt;
        return djv;
    });
    EXPECT_EQ(gefragt, 1);
    const QStringList seiten = test::seitenTexte(pdf);
    ASSERT_EQ(seiten.size(), 2);
    EXPECT_TRUE(seiten[1].contains("Ωμέγα"));
}

TEST(SeitenTexte, SeiteDieNichtLaedtWirdUebersprungen) {
    // The page tree counts three pages, but its second kid is no page.
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
        "(keine Seite)",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
    });
    test::OffenesDokument dok(pdf);
    QMap<int, QList<SeitenTextPtr>> texte;
    for (int i : {-1, 0, 1, 2, 3, 40})
        texte[i] = {seitenText({.position = {20, 200}, .text = "Seite " + QString::number(i)})};
    const QByteArray neu = schreiben(dok.handle(), texte);
    // The engine still counts three pages; the broken one takes no text,
    // and indices outside the document are passed over.
    EXPECT_EQ(test::seitenTexte(neu), (QStringList{"Seite 0", "Seite 2"}));
}

TEST(SeitenTexte, EinbettbareSchriftIstDieErsteLesbareDatei) {
    QTemporaryDir ordner;
    const QString leer = test::dateiSchreiben(ordner.path(), "leer.ttf", {});
    const QString echt = test::dateiSchreiben(ordner.path(), "echt.ttf", "schrift");
    EXPECT_EQ(as::_einbettbareSchrift({ordner.filePath("fehlt.ttf"), ordner.path(), leer, echt}), "schrift");
    EXPECT_EQ(as::_einbettbareSchrift({ordner.filePath("fehlt.ttf")}), std::nullopt);
    // On this machine the fixed list ends in the one that is there.
    ASSERT_TRUE(as::_einbettbarePfade().endsWith(dejaVu));
    EXPECT_EQ(as::einbettbareSchrift(), as::_einbettbareSchrift({dejaVu}));
}

TEST(SeitenTexte, EinbettbarIstFontconfigsSansDannDejaVu) {
    // fontconfig's answer for sans-serif comes first, DejaVu Sans after it,
    // nothing else; with a configuration that knows only one font file,
    // that file is the answer.
    const QStringList pfade = as::_einbettbarePfade();
    ASSERT_FALSE(pfade.isEmpty());
    EXPECT_EQ(pfade.last(), dejaVu);
    const QString fcMatch = test::dateiProgrammAusgabe("fc-match", {"-f", "%{file}", "sans-serif"});
    EXPECT_EQ(pfade.first(), fcMatch);
    EXPECT_LE(pfade.size(), 2);

    const QString liberation = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (!QFileInfo::exists(liberation))
        GTEST_SKIP() << "Liberation Sans is not installed";
    QTemporaryDir ordner;
    const QString schrift = ordner.filePath("nur.ttf");
    ASSERT_TRUE(QFile::copy(liberation, schrift));
    const QString konfiguration = test::dateiSchreiben(
        ordner.path(), "fonts.conf",
        "<?xml version=\"1.0\"?><fontconfig><dir>" + ordner.path().toUtf8() + "</dir><cachedir>" +
            ordner.filePath("cache").toUtf8() + "</cachedir></fontconfig>");
    const QByteArray vorher = qgetenv("FONTCONFIG_FILE");
    const bool gesetzt = qEnvironmentVariableIsSet("FONTCONFIG_FILE");
    qputenv("FONTCONFIG_FILE", konfiguration.toUtf8());
    const QStringList antwort = as::_einbettbarePfade();
    if (gesetzt)
        qputenv("FONTCONFIG_FILE", vorher);
    else
        qunsetenv("FONTCONFIG_FILE");
    EXPECT_EQ(antwort, (QStringList{schrift, dejaVu}));
}

TEST(SeitenTexte, EineSchriftImArbeitsordnerWirdNieEingebettet) {
    // A file planted in the working folder under the name a Windows path
    // has here, or any relative name, never goes into a saved document.
    QTemporaryDir ordner;
    const QString vorher = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(ordner.path()));
    test::dateiSchreiben(ordner.path(), "C:\\Windows\\Fonts\\arial.ttf", "gepflanzt");
    test::dateiSchreiben(ordner.path(), "relativ.ttf", "gepflanzt");
    const QByteArray windirVorher = qgetenv("WINDIR");
    const bool windirGesetzt = qEnvironmentVariableIsSet("WINDIR");
    qputenv("WINDIR", "C:\\Windows");
    const std::optional<QByteArray> schrift = as::einbettbareSchrift();
    const std::optional<QByteArray> relativ = as::_einbettbareSchrift({"relativ.ttf"});
    if (windirGesetzt)
        qputenv("WINDIR", windirVorher);
    else
        qunsetenv("WINDIR");
    QDir::setCurrent(vorher);

    EXPECT_EQ(schrift, as::_einbettbareSchrift({dejaVu}));
    EXPECT_EQ(relativ, std::nullopt);
    for (const QString& pfad : as::_einbettbarePfade())
        EXPECT_TRUE(QDir::isAbsolutePath(pfad)) << pfad.toStdString();
}

// Deskewing and scan clean-up: the slant found on pixels, the turn back,
// the clean-up modes, and the model replacing only the pages that changed.
#include "data/dokument/bilder_pdf.h"
#include "data/dokument/gerade_richten.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/scan_seite.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cmath>

using namespace velmor;
using namespace velmor::gerade_richten;

namespace {

QByteArray pixel(const QImage& bild) {
    const QImage b = bild.convertToFormat(QImage::Format_ARGB32);
    QByteArray p(qsizetype(b.width()) * b.height() * 4, Qt::Uninitialized);
    for (int y = 0; y < b.height(); ++y)
        std::copy_n(b.constScanLine(y), qsizetype(b.width()) * 4, p.data() + qsizetype(y) * b.width() * 4);
    return p;
}

double schaetzen(const QImage& bild) {
    const QImage b = bild.convertToFormat(QImage::Format_ARGB32);
    QByteArray grau(qsizetype(b.width()) * b.height(), Qt::Uninitialized);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            grau[qsizetype(y) * b.width() + x] = char(grauwert(b.constScanLine(y) + x * 4));
    return schraeglageSchaetzen(reinterpret_cast<const uchar*>(grau.constData()), b.width(), b.height());
}

// A page whose bars descend to the right by 2°, drawn as vector content.
QByteArray schraegesPdf(double grad) { return test::pdfAusSeiten({{595, 842, 0, test::schraegeBalken(grad), {}}}); }

// A scanned A4 page: one JPEG picture of bars turned by `grad`, at 150 dpi.
QByteArray scanPdf(double grad) {
    return test::warteAuf(bilder_pdf::bilderPdf({{test::scanJpeg(1240, 1754, grad), 595, 842}}));
}

}  // namespace

TEST(GeradeRichten, SchraeglageWirdGefundenUndZurueckgedreht) {
    struct Fall {
        double grad;
        int breite;
        int hoehe;
    };
    // Under the working width, and above it (estimated on a scaled copy).
    for (const Fall f : {Fall{2.0, 800, 1100}, Fall{-1.3, 1653, 2339}, Fall{3.2, 1000, 1400}}) {
        const QImage schraeg = test::schraegeSeite(f.breite, f.hoehe, f.grad);
        const GeradeErgebnis e = seiteGeradeRechnen(pixel(schraeg), f.breite, f.hoehe);
        // Bars painted on a pixel grid sample unevenly; the drawn page of
        // the model test below holds the 0.02° step.
        EXPECT_NEAR(e.winkel, -f.grad, 0.1) << f.grad;
        ASSERT_TRUE(e.jpeg) << f.grad;
        const QImage gerade = QImage::fromData(*e.jpeg, "JPEG");
        EXPECT_EQ(gerade.size(), QSize(f.breite, f.hoehe));
        EXPECT_LT(std::abs(schaetzen(gerade)), kleinsterWinkel) << "the result lies level: " << f.grad;
        // The corners the turn uncovers are white, not black.
        EXPECT_GT(qGray(gerade.pixel(1, 1)), 240);
    }
}

TEST(GeradeRichten, GeradeUndLeereSeitenBleiben) {
    const QImage gerade = test::schraegeSeite(600, 800, 0);
    const GeradeErgebnis g = seiteGeradeRechnen(pixel(gerade), 600, 800);
    EXPECT_FALSE(g.jpeg);
    EXPECT_LT(std::abs(g.winkel), kleinsterWinkel);
    // Fewer than 200 dark samples: no estimate at all.
    QImage fast(600, 800, QImage::Format_ARGB32);
    fast.fill(Qt::white);
    QPainter(&fast).fillRect(QRect(10, 10, 5, 5), Qt::black);
    const GeradeErgebnis leer = seiteGeradeRechnen(pixel(fast), 600, 800);
    EXPECT_FALSE(leer.jpeg);
    EXPECT_EQ(leer.winkel, 0.0);
    EXPECT_EQ(schraeglageSchaetzen(nullptr, 0, 0), 0.0);
}

TEST(GeradeRichten, AufbereitenJePixel) {
    // One pixel each: (blue, green, red, alpha).
    const auto bgra = [](std::initializer_list<int> werte) {
        QByteArray p;
        for (int w : werte)
            p.append(char(w));
        return p;
    };
    QByteArray p = bgra({10, 20, 30, 77});
    pixelAufbereiten(p, "umkehren");
    EXPECT_EQ(p, bgra({245, 235, 225, 77}));
    p = bgra({10, 20, 30, 77});
    pixelAufbereiten(p, "grau");
    const int g = (299 * 30 + 587 * 20 + 114 * 10) / 1000;
    EXPECT_EQ(p, bgra({g, g, g, 77}));

    // One grey level only: the threshold is 127.
    std::array<qint64, 256> h{};
    h[90] = 50;
    EXPECT_EQ(otsuSchwelle(h), 127);
    EXPECT_EQ(otsuSchwelle({}), 127);
    h[200] = 50;
    const int t = otsuSchwelle(h);
    EXPECT_GE(t, 90);
    EXPECT_LT(t, 200);
    p = bgra({90, 90, 90, 255, 200, 200, 200, 255});
    pixelAufbereiten(p, "sw");
    EXPECT_EQ(p, bgra({0, 0, 0, 255, 255, 255, 255, 255}));

    // Contrast: levels closer than 16 apart stay as they are; wider ones
    // are stretched channel by channel.
    QByteArray eng;
    for (int i = 0; i < 20; ++i)
        eng += bgra({100 + i % 10, 100, 100, 255});
    const QByteArray engVorher = eng;
    pixelAufbereiten(eng, "kontrast");
    EXPECT_EQ(eng, engVorher);
    QByteArray weit;
    for (int i = 0; i < 20; ++i)
        weit += bgra({i < 2 ? 40 : 180, i < 2 ? 40 : 180, i < 2 ? 40 : 180, 255});
    pixelAufbereiten(weit, "kontrast");
    EXPECT_EQ(uchar(weit[0]), 0);
    EXPECT_EQ(uchar(weit[19 * 4]), 255);
}

// Only scans are turned: a slanted scan becomes a level picture, while a
// straight scan, a page of drawings (slanted as they are) and a page of
// text stay as they are and keep their content; the normal pages are
// counted.
TEST(GeradeRichten, ModellErsetztNurSchraegeScans) {
    auto m = test::warteAuf(dokument_laden::oeffnen(scanPdf(2.0), "scan.pdf"));
    test::warteAuf(seiten_bearbeitung::einfuegen(*m, scanPdf(0.0), "gerade.pdf"));
    test::warteAuf(seiten_bearbeitung::einfuegen(*m, schraegesPdf(2.0), "zeichnung.pdf"));
    test::warteAuf(seiten_bearbeitung::einfuegen(*m, test::pdfMitSeiten({"Jahresbericht"}), "text.pdf"));
    ASSERT_EQ(m->seitenzahl(), 4);
    const QList<SeitenEintragPtr> alt = m->eintraege();
    const auto vorher = m->rueckgaengigStapel().size();
    QList<std::pair<int, int>> fortschritt;
    const GeradeLauf lauf = test::warteAuf(
        umschreiben::geradeRichten(*m, {0, 1, 2, 3}, std::nullopt, [&](int p, int n) { fortschritt.append({p, n}); }));
    EXPECT_EQ(fortschritt, (QList<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    ASSERT_EQ(lauf.seiten.size(), 1);
    EXPECT_EQ(lauf.seiten[0].seite, 0);
    EXPECT_NEAR(lauf.seiten[0].winkel, -2.0, 0.1);
    EXPECT_EQ(lauf.normaleSeiten, 2);
    EXPECT_EQ(m->rueckgaengigStapel().size(), vorher + 1) << "one undo step";
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(m->eintraege()[i], alt[i]) << "page " << i + 1 << " untouched";

    // The new page is one picture of the A4 page at 200 dpi, and it lies
    // level; the text page keeps its text, the drawing stays no picture.
    const QByteArray pdf = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    const QString liste = QString::fromUtf8(test::programmAusgabe("pdfimages", {"-list"}, pdf));
    EXPECT_TRUE(liste.contains(QRegularExpression("^\\s+1\\s+\\d+\\s+image\\s+1653\\s+2339\\b",
                                                  QRegularExpression::MultilineOption)))
        << liste.toStdString();
    EXPECT_FALSE(liste.contains(QRegularExpression("^\\s+[34]\\s", QRegularExpression::MultilineOption)))
        << liste.toStdString();
    EXPECT_TRUE(test::seitenTexte(pdf).value(3).contains("Jahresbericht"));
    const QImage neu = QImage::fromData(test::seiteGerendert(pdf, 1, 100));
    ASSERT_FALSE(neu.isNull());
    EXPECT_LT(std::abs(schaetzen(neu)), 0.3);

    // Nothing changes again: no new step.
    const auto danach = m->rueckgaengigStapel().size();
    EXPECT_TRUE(test::warteAuf(umschreiben::geradeRichten(*m, {0, 1})).seiten.isEmpty());
    EXPECT_EQ(m->rueckgaengigStapel().size(), danach);
    test::warteAuf(m->dispose());
}

// A level line, long or short, thin or thick, and a single heading hold no
// slant; the same line turned does.
TEST(GeradeRichten, EinzelneGeradeLinieIstNichtSchraeg) {
    for (const int laenge : {100, 200, 400, 1000})
        for (const double dicke : {1.0, 3.0, 8.0}) {
            QImage bild(1200, 1700, QImage::Format_ARGB32);
            bild.fill(Qt::white);
            QPainter maler(&bild);
            maler.setRenderHint(QPainter::Antialiasing);
            maler.fillRect(QRectF(100, 300.3, laenge, dicke), Qt::black);
            maler.end();
            EXPECT_EQ(schaetzen(bild), 0.0) << laenge << " × " << dicke;
        }
    QImage ueberschrift(1200, 1700, QImage::Format_ARGB32);
    ueberschrift.fill(Qt::white);
    QPainter maler(&ueberschrift);
    QFont schrift(QStringLiteral("DejaVu Sans"));
    schrift.setPixelSize(20);
    schrift.setBold(true);
    maler.setFont(schrift);
    maler.drawText(150, 250, QStringLiteral("Jahresbericht 2025"));
    maler.end();
    EXPECT_EQ(schaetzen(ueberschrift), 0.0);

    QImage schraeg(1200, 1700, QImage::Format_ARGB32);
    schraeg.fill(Qt::white);
    QPainter gedreht(&schraeg);
    gedreht.setRenderHint(QPainter::Antialiasing);
    gedreht.translate(600, 850);
    gedreht.rotate(2.0);
    gedreht.translate(-600, -850);
    gedreht.fillRect(QRectF(200, 850, 800, 3), Qt::black);
    gedreht.end();
    EXPECT_NEAR(schaetzen(schraeg), -2.0, 0.05);
}

TEST(GeradeRichten, GedruckteHandbuchseiteBleibt) {
    QFile datei("/usr/share/doc/texlive-doc/luatex/base/luatex.pdf");
    if (!datei.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "luatex.pdf not installed";
    auto m = test::warteAuf(dokument_laden::oeffnen(datei.readAll(), "luatex.pdf"));
    const auto vorher = m->rueckgaengigStapel().size();
    const GeradeLauf lauf = test::warteAuf(umschreiben::geradeRichten(*m, {9, 10}));
    EXPECT_TRUE(lauf.seiten.isEmpty());
    EXPECT_EQ(lauf.normaleSeiten, 2);
    EXPECT_EQ(m->rueckgaengigStapel().size(), vorher);
    test::warteAuf(m->dispose());
}

TEST(GeradeRichten, AufbereitenErsetztJedeSeite) {
    auto m = test::warteAuf(dokument_laden::oeffnen(schraegesPdf(0.0), "scan.pdf"));
    const auto ergebnis = test::warteAuf(umschreiben::geradeRichten(*m, {0}, QStringLiteral("umkehren")));
    ASSERT_EQ(ergebnis.seiten, (QList<GeradeSeite>{{0, 0.0}}));
    const QImage bild =
        QImage::fromData(test::seiteGerendert(test::warteAuf(dokument_speichern::speichern(*m)).pdf, 1, 20));
    ASSERT_FALSE(bild.isNull());
    EXPECT_LT(qGray(bild.pixel(2, 2)), 30) << "the white paper became black";
    test::warteAuf(m->dispose());
}

// A page's additions are not burnt into its new picture: the new page keeps
// them pending, and the saved document counts the page among all pages.
TEST(GeradeRichten, ZusaetzeBleibenUndZaehlenImGanzenDokument) {
    for (const std::optional<QString>& modus : {std::optional<QString>{}, std::optional<QString>{"umkehren"}}) {
        SCOPED_TRACE(modus.value_or("gerade richten").toStdString());
        auto m = test::warteAuf(dokument_laden::oeffnen(test::pdfMitSeiten({"eins"}), "scan.pdf"));
        test::warteAuf(seiten_bearbeitung::einfuegen(*m, scanPdf(2.0), "schraeg.pdf"));
        test::warteAuf(seiten_bearbeitung::einfuegen(*m, test::pdfMitSeiten({"drei"}), "drei.pdf"));
        SeitenZusatz zahl;
        zahl.text = QStringLiteral("Seite {seite} von {seiten}");
        zahl.lage = ZusatzLage::obenRechts;
        seiten_bearbeitung::zusatzSetzen(*m, zahl);
        const auto ergebnis = test::warteAuf(umschreiben::geradeRichten(*m, {1}, modus));
        ASSERT_EQ(ergebnis.seiten.size(), 1);
        ASSERT_EQ(m->eintraege()[1]->zusaetze.size(), 1) << "the addition stays with the new page";
        const QByteArray pdf = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
        const QStringList texte = test::seitenTexte(pdf);
        ASSERT_EQ(texte.size(), 3);
        EXPECT_TRUE(texte[1].contains("Seite 2 von 3")) << texte[1].toStdString();
        EXPECT_FALSE(texte[1].contains("von 1")) << texte[1].toStdString();
        test::warteAuf(m->dispose());
    }
}

namespace {

// A page of text-like lines with ragged left and right margins, turned by
// `grad` clockwise: only its lines, not its margins, hold the slant.
QImage flattersatz(int breite, int hoehe, double grad) {
    QImage bild(breite, hoehe, QImage::Format_ARGB32);
    bild.fill(Qt::white);
    QPainter maler(&bild);
    maler.translate(breite / 2.0, hoehe / 2.0);
    maler.rotate(grad);
    maler.translate(-breite / 2.0, -hoehe / 2.0);
    quint32 z = 12345;
    const auto zufall = [&z](int n) { return int(((z = z * 1103515245u + 12345u) >> 16) % quint32(n)); };
    for (int y = hoehe / 8; y < hoehe * 7 / 8; y += 24) {
        int x = breite / 8 + zufall(200);
        while (x < breite * 7 / 8 - zufall(150)) {
            const int w = 15 + zufall(60);
            maler.fillRect(QRectF(x, y, w, 12), Qt::black);
            x += w + 8 + zufall(10);
        }
    }
    return bild;
}

}  // namespace

// A scan stored sideways and turned for reading: its lines are level as
// shown, and that is where the slant is found and taken out; the page
// keeps its turn. Estimated on the unturned picture, only the margins ran
// across, and the slant was mistaken by up to 0.7°.
TEST(GeradeRichten, GedrehterScanWirdSoGeradeWieErGezeigtWird) {
    const QImage aufrecht = flattersatz(1240, 1754, 2.0);
    for (const int viertel : {0, 1, 3}) {
        SCOPED_TRACE(viertel);
        // Stored turned back by the page's turn, so that it shows upright.
        const QImage gespeichert = aufrecht.transformed(QTransform().rotate(-90.0 * viertel));
        QByteArray jpeg;
        QBuffer puffer(&jpeg);
        puffer.open(QIODevice::WriteOnly);
        gespeichert.convertToFormat(QImage::Format_RGB32).save(&puffer, "JPEG", 90);
        const bool quer = viertel % 2;
        const QByteArray pdf =
            test::warteAuf(bilder_pdf::bilderPdf({{jpeg, quer ? 842.0 : 595.0, quer ? 595.0 : 842.0}}));
        auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "scan.pdf"));
        for (int k = 0; k < viertel; ++k)
            seiten_bearbeitung::drehen(*m, {0});
        const GeradeLauf lauf = test::warteAuf(umschreiben::geradeRichten(*m, {0}));
        ASSERT_EQ(lauf.seiten.size(), 1);
        EXPECT_NEAR(lauf.seiten[0].winkel, -2.0, 0.1);
        const QByteArray neu = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
        EXPECT_TRUE(viertel == 0 || neu.contains("/Rotate " + QByteArray::number(90 * viertel)));
        test::warteAuf(m->dispose());
    }
}

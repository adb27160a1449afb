// The comment summary: picture boxes and row texts, and a whole report over
// real pages checked with the poppler tools: sheets per 22 rows, markers in
// the picture, the empty report.

#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/frist.h"
#include "data/kommentare/kommentar_zusammenfassung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

using namespace velmor;
using namespace velmor::kommentar_zusammenfassung;

namespace {

// Checks the comment summary at two levels: the measuring and text helpers by exact numbers, then
// whole reports by what outside programs find in them. For a report, comments are attached to page
// entries of a real two-page document, and these go in together with the source bytes. The
// finished bytes are read with pdfinfo and pdftotext, and one sheet is drawn with pdftoppm to look
// for the marker's colour. The expected sentences are German, so the language has to be set before
// the report is made.
FremdeAnmerkungPtr notiz(double links, double oben, QString text, bool entfernt = false) {
    return FremdeAnmerkung::neu({.entfernt = entfernt,
                                 .typ = 1,
                                 .rechteck = {links, oben - 20, links + 20, oben},
                                 .text = std::move(text),
                                 .autor = QStringLiteral("Anna")});
}

// The sheet `nummer` (1-based) of the report as a picture at 72 dpi.
QImage blatt(const QByteArray& pdf, int nummer) {
    // Holds both the input and the picture and is deleted on return. QImage has read the file into
    // memory by then.
    QTemporaryDir ordner;
    const QString datei = ordner.filePath(QStringLiteral("b.pdf"));
    test::dateiSchreiben(ordner.path(), QStringLiteral("b.pdf"), pdf);
    QProcess p;
    // At 72 dpi one pixel is one point, so sheet measures serve directly as pixel positions. With
    // -singlefile the output is named s.png, without a page number.
    p.start(QStringLiteral("pdftoppm"), {"-r", "72", "-png", "-singlefile", "-f", QString::number(nummer), "-l",
                                         QString::number(nummer), datei, ordner.filePath(QStringLiteral("s"))});
    // A timeout gives a null picture, just as an unreadable file does, so callers need a single
    // check.
    if (!p.waitForFinished(test::haengtNachMs))
        return {};
    return QImage(ordner.filePath(QStringLiteral("s.png")));
}

// German for the length of a test.
struct Deutsch {
    Deutsch() { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    // Runs also when an ASSERT leaves the test early, so German does not leak into later tests.
    ~Deutsch() { Sprache::setzeGewaehlt(std::nullopt); }
};

// The wide limits accept softened edges of a marker, while white paper fails on green and blue and
// black text fails on red.
bool rot(QRgb p) { return qRed(p) > 170 && qGreen(p) < 100 && qBlue(p) < 100; }

}  // namespace

TEST(Zusammenfassung, BildMassUndZeilen) {
    // A4 upright and on its side: the upright picture is bound by its height, the other by its
    // width, and both keep the page's proportions (509.28 * 595 / 842 = 359.88).
    const BildMass hoch = _bildMass(595, 842), quer = _bildMass(842, 595);
    EXPECT_NEAR(hoch.breite, 359.88, 0.01);
    EXPECT_NEAR(hoch.hoehe, 509.28, 1e-9);
    // 2.5 pixels per point, rounded up: 359.88 gives 899.7 and so 900, 509.28 gives 1273.2 and so
    // 1274.
    EXPECT_EQ(std::pair(hoch.pixelBreite, hoch.pixelHoehe), std::pair(900, 1274));
    EXPECT_NEAR(quer.breite, 408.66, 0.01);
    EXPECT_NEAR(quer.hoehe, 288.78, 0.01);
    EXPECT_EQ(std::pair(quer.pixelBreite, quer.pixelHoehe), std::pair(1022, 722));
    // A marker at a corner stays inside the picture, also in a tiny box.
    EXPECT_EQ(_markerEcke({0, 842}, 595, 842, hoch), QPointF(0, 0));
    // PDF counts y upwards and the picture downwards, so y = 0 lands at the bottom. The marker is
    // 14 wide and is pushed back by that much.
    EXPECT_EQ(_markerEcke({595, 0}, 595, 842, hoch), QPointF(hoch.breite - 14, hoch.hoehe - 14));
    // Here 10 - 14 is negative, so the lower limit 0 has to win over the upper one.
    EXPECT_EQ(_markerEcke({5, 5}, 10, 10, BildMass{10, 10, 25, 25}), QPointF(0, 0));

    const QString vierhundert(400, u'x');
    // Exactly 400 characters stay whole; one more is cut to 399 plus the ellipsis, which makes 400
    // again.
    EXPECT_EQ(_zeile({QStringLiteral("Notiz"), {}, vierhundert, {}, {}}), QStringLiteral("Notiz\n") + vierhundert);
    EXPECT_EQ(_zeile({QStringLiteral("Notiz"), QStringLiteral("Anna"), vierhundert + u'y', QStringLiteral("Erledigt"), {}}),
              QStringLiteral("Notiz · Anna · Erledigt\n") + QString(399, u'x') + u'…');
    // Without a text there is no trailing line break either.
    EXPECT_EQ(_zeile({QStringLiteral("Text"), {}, {}, {}, {}}), QStringLiteral("Text"));
}

// 23 comments on page 1 take two sheets, both with the picture and all 23
// markers; the comment at the top-left corner has its red marker at the
// picture's corner; a page beyond the saved bytes is not shown.
TEST(Zusammenfassung, BlaetterMarkerUndLeererBericht) {
    const Deutsch deutsch;
    const QByteArray quelle = test::pdfMitSeiten({"Eins", "Zwei"});
    const auto b = test::warteAuf(dokument_laden::oeffnen(quelle, QStringLiteral("Plan.pdf")));
    const QList<SeitenEintragPtr> e = b->eintraege();
    QList<FremdeAnmerkungPtr> viele{notiz(0, 842, QStringLiteral("Ecke"))};
    // The tops fall from 740 to 110, so list order and order down the page agree. With the corner
    // comment, entries up to 22 fill the first sheet's 22 rows and 23 is left for the second.
    for (int k = 2; k <= 23; ++k)
        viele.append(notiz(300, 800 - 30 * k, QStringLiteral("Eintrag %1").arg(k, 2, 10, QLatin1Char('0'))));
    // The third entry reuses page 2's entry, but stands at a position for which the two-page
    // source has no page.
    const QList<SeitenEintragPtr> seiten{e[0]->mitFremden(viele), e[1]->mitFremden({notiz(100, 500, "Zwei")}),
                                         e[1]->mitFremden({notiz(100, 500, "Jenseits")})};

    QList<std::pair<int, int>> fortschritt;
    const QByteArray pdf = test::warteAuf(kommentarZusammenfassung(
        quelle, seiten, QStringLiteral("Plan.pdf"), [&](int n, int g) { fortschritt.append({n, g}); }));
    // Progress counts the pages shown, not the sheets: the total is 2, although three entries go
    // in and three sheets come out.
    EXPECT_EQ(fortschritt, (QList<std::pair<int, int>>{{1, 2}, {2, 2}}));
    const QString info = QString::fromUtf8(test::programmAusgabe(QStringLiteral("pdfinfo"), {}, pdf));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Producer:\\s+Velmor PDF\n"))));
    const auto text = [&](int n) {
        return QString::fromUtf8(test::programmAusgabe(
            QStringLiteral("pdftotext"), {"-f", QString::number(n), "-l", QString::number(n), "DATEI", "-"}, pdf));
    };
    const QString eins = text(1), zwei = text(2);
    EXPECT_TRUE(eins.contains(QStringLiteral("Plan.pdf, Seite 1: 23 Kommentare"))) << eins.toStdString();
    EXPECT_TRUE(eins.contains(QStringLiteral("Ecke")));
    EXPECT_TRUE(eins.contains(QStringLiteral("Eintrag 22")));
    EXPECT_FALSE(eins.contains(QStringLiteral("Eintrag 23")));
    EXPECT_TRUE(zwei.contains(QStringLiteral("Plan.pdf, Seite 1: 23 Kommentare")));
    EXPECT_TRUE(zwei.contains(QStringLiteral("Eintrag 23")));
    EXPECT_FALSE(zwei.contains(QStringLiteral("Eintrag 22")));
    // The line break after the word rules out the plural "Kommentare".
    EXPECT_TRUE(text(3).contains(QStringLiteral("Seite 2: 1 Kommentar\n")));
    EXPECT_FALSE(text(3).contains(QStringLiteral("Jenseits")));

    // The corner comment's marker: red just inside the picture's top-left
    // corner, none left of the picture.
    const QImage bild = blatt(pdf, 1);
    // Must stop here, since a null picture has no pixels to read.
    ASSERT_FALSE(bild.isNull());
    int markerOben = -1;
    // The picture starts at x = 28; 7 more is the middle of the 14 wide marker.
    for (int y = 30; y < 90 && markerOben < 0; ++y)
        if (rot(bild.pixel(28 + 7, y)))
            markerOben = y;
    ASSERT_GE(markerOben, 0) << "no red marker at the picture's left edge";
    // Two pixels left of the edge, so that a softened edge pixel at 27 does not count.
    for (int y = markerOben; y < markerOben + 10; ++y)
        EXPECT_FALSE(rot(bild.pixel(26, y))) << y;

    // A redaction and a removed comment are both no comments for the report, so this page counts
    // as empty.
    const QList<SeitenEintragPtr> ohne{
        e[0]->mit({.anmerkungen = QList<AnmerkungPtr>{Anmerkung::neu(
                       {.art = AnmerkungsArt::schwaerzung, .punkte = {{0, 0}, {9, 9}}, .farbe = 0, .breite = 1})}})
            ->mitFremden({notiz(1, 1, "weg", true)})};
    const QByteArray leer = test::warteAuf(kommentarZusammenfassung(quelle, ohne, QStringLiteral("Plan.pdf")));
    const QString leerText = QString::fromUtf8(test::programmAusgabe(QStringLiteral("pdftotext"), {"DATEI", "-"}, leer));
    EXPECT_TRUE(leerText.contains(QStringLiteral("Keine Kommentare."))) << leerText.toStdString();
}

TEST(Zusammenfassung, UnlesbareBytesSchlagenFehl) {
    // Even with no pages to list, unreadable bytes give an error instead of an empty report.
    EXPECT_THROW(test::warteAuf(kommentarZusammenfassung("kein PDF", {}, QStringLiteral("x.pdf"))), std::exception);
}

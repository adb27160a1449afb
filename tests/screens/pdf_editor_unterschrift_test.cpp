// A handwritten signature from the editor's own services, end to end: drawn
// on the pad, placed by a tap, saved, and seen in the rendered page.

#include "data/anmerkungen/bild_stempel.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/pdf_ansicht.h"
#include "screens/editor/einfuegen.h"
#include "screens/pdf_editor.h"
#include "widgets/anmerkungs_ebene.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;

namespace {

// Sends a stroke to the signature dialog as mouse events, places the accepted signature with a
// click on the page overlay, saves through the editor's services and rasterises the saved bytes
// with the external pdftoppm program. The test then sorts the dark pixels by whether they lie in
// the annotation's outline, so it checks where the ink landed as well as that it is there. The
// fixture adds nothing of its own; the editor and the model come from the shared base class.
class PdfEditorUnterschriftTest : public test::EditorTest {};

void maus(QWidget* w, QEvent::Type art, QPointF p) {
    // On release the left button is the one that changed but is no longer held, so the set of held
    // buttons has to be empty; during press and move it is still down.
    QMouseEvent e(art, p, w->mapToGlobal(p), Qt::LeftButton,
                  art == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The page at 72 dpi, one pixel per point.
QImage seitenBild(const QByteArray& pdf) {
    QTemporaryDir ordner;
    const QString ein = ordner.filePath("ein.pdf");
    test::dateiSchreiben(ein, pdf);
    // Blocks until the tool has ended, so the picture can be read on the next line. The
    // -singlefile option keeps the page number out of the output name, giving exactly aus.png. If
    // the tool cannot run, the image is null and the size check in the test fails.
    QProcess::execute("pdftoppm", {"-r", "72", "-png", "-singlefile", ein, ordner.filePath("aus")});
    return QImage(ordner.filePath("aus.png")).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST_F(PdfEditorUnterschriftTest, GezeichnetAngetipptGespeichert) {
    // Signatures left in the store by an earlier run would break the count of exactly one further
    // down.
    QFile::remove(UnterschriftenSpeicher().datei());
    oeffnenUndZeigen(test::pdfMitSeiten({""}), QStringLiteral("Vertrag.pdf"),
                     {.groesse = {1100, 800}, .bereit = [this] { return editor->viewer().istBereit(); }});
    const QFuture<void> lauf = editor->einfuegen()._unterschriftEinfuegen();
    QDialog* d = test::offenerDialog(QStringLiteral("unterschrift_zeichnen"));
    ASSERT_TRUE(d);
    QWidget* feld = test::element(d, QStringLiteral("unterschrift_feld"));
    maus(feld, QEvent::MouseButtonPress, {60, 150});
    // Draws a zigzag of 20 moves: x % 80 runs through 0, 20, 40 and 60, so y steps through 150,
    // 130, 110 and 90 and then jumps back to 150.
    for (int x = 80; x <= 460; x += 20)
        maus(feld, QEvent::MouseMove, {double(x), 150.0 - (x % 80)});
    maus(feld, QEvent::MouseButtonRelease, {460, 110});
    QTest::mouseClick(test::element(d, QStringLiteral("unterschrift_uebernehmen")), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return lauf.isFinished(); }));
    EXPECT_EQ(sichtbareMeldung(), "Auf die Stelle tippen, an der die Unterschrift stehen soll");
    EXPECT_EQ(UnterschriftenSpeicher().laden().size(), 1);

    AnmerkungsEbene* e = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (e = editor->findChild<AnmerkungsEbene*>("ebene_0")) != nullptr; }));
    // The pen is red: the signature keeps the ink it was drawn in.
    editor->steuerung().farbe = 0xFFD32F2F;
    QTest::mouseClick(e, Qt::LeftButton, {}, e->zuBildschirm({300, 400}).toPoint());
    ASSERT_EQ(bearbeitung->eintraege()[0]->anmerkungen.size(), 1);
    const AnmerkungPtr a = bearbeitung->eintraege()[0]->anmerkungen[0];
    EXPECT_EQ(a->art, AnmerkungsArt::unterschrift);
    EXPECT_EQ(a->farbe, 0xFF12304Au);
    const PdfRechteck box = a->umriss();

    const SpeicherErgebnis gespeichert = test::warteAuf(pdfEditorDienste().speichern(bearbeitung));
    EXPECT_EQ(test::qpdfPruefen(gespeichert.pdf).first, 0) << test::qpdfPruefen(gespeichert.pdf).second.toStdString();
    const QImage bild = seitenBild(gespeichert.pdf);
    ASSERT_EQ(bild.size(), QSize(595, 842));
    int drinnen = 0, draussen = 0;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x) {
            const QColor c = bild.pixelColor(x, y);
            // The page is blank: whatever is drawn is the signature.
            if (c.lightness() > 200)
                continue;
            // Image rows count down from the top, PDF coordinates up from the bottom, hence 842 -
            // y: row 442 is height 400. The two points of slack on each side take in rounding and
            // smoothed stroke edges.
            const bool inBox = x >= box.links - 2 && x <= box.rechts + 2 && 842 - y >= box.unten - 2 &&
                               842 - y <= box.oben + 2;
            ++(inBox ? drinnen : draussen);
        }
    EXPECT_GT(drinnen, 40);
    EXPECT_EQ(draussen, 0);
}

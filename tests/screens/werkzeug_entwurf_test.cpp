// What a drawing tool holds before its annotation is finished: a link's
// target is asked in a one-line entry where Enter confirms, and count marks
// and polylines still being set point by point reach the file when it is
// saved in the middle of them.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "screens/editor/kontext.h"
#include "screens/pdf_editor.h"
#include "widgets/anmerkungs_ebene.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;

namespace {

class WerkzeugEntwurfTest : public test::EditorTest {
protected:
    AnmerkungsEbene* ebene() { return editor->findChild<AnmerkungsEbene*>(QStringLiteral("ebene_0")); }
    void zeigen(std::optional<QString> pfad = std::nullopt) {
        const QByteArray pdf = test::pdfMitSeiten({"Plan"});
        if (pfad)
            test::dateiSchreiben(*pfad, pdf);
        oeffnen(pdf, QStringLiteral("Plan.pdf"), pfad);
        editorZeigen(pdf, {.groesse = {1100, 900},
                           .aktiv = true,
                           .bereit = [this] { return editor->viewer().istBereit() && ebene(); }});
    }
    QPoint bildschirm(double x, double y) { return ebene()->zuBildschirm({x, y}).toPoint(); }
};

TEST_F(WerkzeugEntwurfTest, EnterBestaetigtDasLinkziel) {
    ASSERT_NO_FATAL_FAILURE(zeigen());
    editor->steuerung().waehlen(AnmerkungsArt::link);
    AnmerkungsEbene* e = ebene();
    const QPoint von = bildschirm(100, 700), bis = bildschirm(260, 660);
    QTest::mousePress(e, Qt::LeftButton, {}, von);
    QTest::mouseMove(e, (von + bis) / 2);
    QTest::mouseMove(e, bis);
    QTest::mouseRelease(e, Qt::LeftButton, {}, bis);

    QPointer<QDialog> d = test::offenerDialog(QStringLiteral("text_dialog"));
    ASSERT_TRUE(d);
    auto* eingabe = test::element<QPlainTextEdit>(d, "text_eingabe");
    QTest::keyClicks(eingabe, QStringLiteral("example.org"));
    QTest::keyClick(eingabe, Qt::Key_Return);
    test::ereignisseAbarbeiten();
    ASSERT_TRUE(!d || !d->isVisible()) << eingabe->toPlainText().toStdString();
    ASSERT_TRUE(test::warteBis([&] { return !bearbeitung->eintraege()[0]->anmerkungen.isEmpty(); }));
    const AnmerkungPtr link = bearbeitung->eintraege()[0]->anmerkungen.constLast();
    EXPECT_EQ(link->art, AnmerkungsArt::link);
    EXPECT_EQ(link->text, "https://example.org");
}

// Saved between two clicks, the count marks set so far are in the file and
// the document counts as saved; a polygon, which its tool drops
// unfinished, stays a draft on the page.
TEST_F(WerkzeugEntwurfTest, SpeichernNimmtGesetztePunkteMit) {
    struct Fall {
        AnmerkungsArt art;
        qsizetype punkte;
    };
    const QList<Fall> faelle{{AnmerkungsArt::zaehlen, 3}, {AnmerkungsArt::vieleck, 0}};
    QTemporaryDir ordner;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.art.name().toStdString());
        const QString pfad = ordner.filePath(f.art.name() + QStringLiteral(".pdf"));
        ASSERT_NO_FATAL_FAILURE(zeigen(pfad));
        editor->steuerung().waehlen(f.art);
        for (const PdfPunkt p : {PdfPunkt{100, 700}, PdfPunkt{200, 650}, PdfPunkt{150, 600}})
            QTest::mouseClick(ebene(), Qt::LeftButton, {}, bildschirm(p.x, p.y));
        ASSERT_TRUE(ebene()->entwurf());
        ASSERT_TRUE(bearbeitung->eintraege()[0]->anmerkungen.isEmpty());

        QFuture<void> lauf = editor->kontext()._speichern();
        // The tool's hint may replace the save's message: the saved state
        // tells that the write is done.
        ASSERT_TRUE(test::warteBis(
            [&] { return lauf.isFinished() && !editor->beschaeftigt() && !bearbeitung->ungespeichert(); }));
        auto wieder = test::warteAuf(dokument_laden::oeffnen(test::dateiLesen(pfad), QStringLiteral("x.pdf"), {}, pfad));
        const QList<AnmerkungPtr>& gelesen = wieder->eintraege()[0]->anmerkungen;
        if (f.punkte > 0) {
            ASSERT_EQ(gelesen.size(), 1);
            EXPECT_EQ(gelesen[0]->art, f.art);
            EXPECT_EQ(gelesen[0]->punkte.size(), f.punkte);
            EXPECT_FALSE(ebene()->entwurf());
        } else {
            EXPECT_TRUE(gelesen.isEmpty());
            EXPECT_TRUE(ebene()->entwurf()) << "the shape is still being drawn";
        }
        EXPECT_FALSE(bearbeitung->ungespeichert());
        test::warteAuf(wieder->dispose());
        editorAbbauen();
    }
}

}  // namespace

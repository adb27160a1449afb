// A link drawn with the link tool asks for its target in a one-line entry:
// Enter confirms the target instead of starting a second line.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "screens/pdf_editor.h"
#include "widgets/anmerkungs_ebene.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

using namespace velmor;

namespace {

// Drives the link tool on a one-page document: a drag across the layer of the first page draws the
// link, the dialog that follows takes typed keys, and the finished annotation is read back from
// the document. The layer is looked up by object name on each call, so it can be null until the
// page is built, which the ready condition waits for.
class LinkWerkzeugTest : public test::EditorTest {
protected:
    AnmerkungsEbene* ebene() { return editor->findChild<AnmerkungsEbene*>(QStringLiteral("ebene_0")); }
};

TEST_F(LinkWerkzeugTest, EnterBestaetigtDasLinkziel) {
    oeffnenUndZeigen(test::pdfMitSeiten({"Links"}), QStringLiteral("Links.pdf"),
                     {.groesse = {1100, 900},
                      .aktiv = true,
                      .bereit = [this] { return editor->viewer().istBereit() && ebene(); }});
    editor->steuerung().waehlen(AnmerkungsArt::link);
    AnmerkungsEbene* e = ebene();
    // The corners are page points, 160 wide and 40 high; mouse events need them as widget pixels
    // at the current zoom.
    const QPoint von = e->zuBildschirm({100, 700}).toPoint(), bis = e->zuBildschirm({260, 660}).toPoint();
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
    // Closing may delete the dialog, which nulls the QPointer. The message reads the entry only if
    // the check fails, while the dialog still exists.
    ASSERT_TRUE(!d || !d->isVisible()) << eingabe->toPlainText().toStdString();
    ASSERT_TRUE(test::warteBis([&] { return !bearbeitung->eintraege()[0]->anmerkungen.isEmpty(); }));
    const AnmerkungPtr link = bearbeitung->eintraege()[0]->anmerkungen.constLast();
    EXPECT_EQ(link->art, AnmerkungsArt::link);
    // The typed "example.org" has gained its scheme.
    EXPECT_EQ(link->text, "https://example.org");
}

}  // namespace

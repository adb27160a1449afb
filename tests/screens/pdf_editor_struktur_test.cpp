// Linking the web and e-mail addresses of the page text, chosen from the
// editor's main menu as a user would: one undo step, a message that counts
// the links, and nothing more on a second run.
#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/pdf_editor.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

class StrukturTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(oeffnenUndZeigen(
            test::pdfMitSeiten({"Siehe www.example.org. Post: max@example.de", "Ohne Adresse"}),
            QStringLiteral("Adressen.pdf"), {.bereit = [this] { return editor->viewer().istBereit(); }}));
    }
    // The targets of the own links on each page.
    QList<QStringList> links() const {
        QList<QStringList> r;
        for (const SeitenEintragPtr& e : bearbeitung->eintraege()) {
            r.append(QStringList());
            for (const AnmerkungPtr& a : e->anmerkungen)
                if (a->art == AnmerkungsArt::link)
                    r.last() << a->text;
        }
        return r;
    }
};

}  // namespace

TEST_F(StrukturTest, WebadressenAusDemMenueVerlinkenEinSchrittUndKeinZweitesMal) {
    const qsizetype schritte = bearbeitung->rueckgaengigStapel().size();
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("webadressen"));
    ASSERT_TRUE(test::warteBis([&] { return !meldung().isEmpty() && !editor->beschaeftigt(); }));
    EXPECT_EQ(meldung(), "2 Links angelegt");
    EXPECT_EQ(links(), (QList<QStringList>{{"https://www.example.org", "mailto:max@example.de"}, {}}));
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1) << "one undo step";

    // Run again once the view shows the links: every address is covered.
    ASSERT_TRUE(test::warteBis([&] { return editor->_ansichtAktuell() && editor->viewer().istBereit(); }));
    editor->_meldung(QString());
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("webadressen"));
    ASSERT_TRUE(test::warteBis([&] { return !meldung().isEmpty() && !editor->beschaeftigt(); }));
    EXPECT_EQ(meldung(), "Keine neuen Webadressen gefunden");
    EXPECT_EQ(links()[0].size(), 2);
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1);

    bearbeitung->rueckgaengig();
    EXPECT_EQ(links(), (QList<QStringList>{{}, {}}));
}

// The layers tab of the side panel lists the layers of the opened file with
// the visibility the file gives them.
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/pdf_editor.h"

#include <QCheckBox>
#include <QTest>

using namespace velmor;

namespace {

class EbenenLeisteTest : public test::EditorTest {};

}  // namespace

TEST_F(EbenenLeisteTest, DateiEbenenMitIhrerSichtbarkeit) {
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] "
            "/D << /BaseState /OFF /ON [6 0 R] >> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 595 842] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Properties << /a 5 0 R /b 6 0 R >> >> >>"},
        {4, "<< /Length 71 >>\nstream\n/OC /a BDC 0 g 50 700 400 40 re f EMC /OC /b BDC 50 600 400 40 re f EMC\nendstream"},
        {5, "<< /Type /OCG /Name (Entwurf) >>"},
        {6, "<< /Type /OCG /Name (Freigabe) >>"},
    });
    oeffnen(pdf, QStringLiteral("Plan.pdf"));
    ASSERT_TRUE(test::warteBis([&] { return bearbeitung->daten().ebenen.size() == 2; }));
    EXPECT_EQ(bearbeitung->daten().ebenen, (QList<EbenenEintrag>{{"Entwurf", false}, {"Freigabe", true}}));
    ASSERT_NO_FATAL_FAILURE(editorZeigen(pdf, {.bereit = [this] { return editor->viewer().istBereit(); }}));
    QTest::mouseClick(test::element(editor.get(), QStringLiteral("leiste_ebenen")), Qt::LeftButton);
    auto* alle = test::element<QCheckBox>(editor.get(), QStringLiteral("ebenen_alle"));
    ASSERT_TRUE(alle);
    EXPECT_EQ(alle->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(test::element(editor.get(), QStringLiteral("ebene_auge_Entwurf"))->property("offen").toBool());
    EXPECT_TRUE(test::element(editor.get(), QStringLiteral("ebene_auge_Freigabe"))->property("offen").toBool());
}

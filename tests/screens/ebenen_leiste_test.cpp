// The layers tab of the side panel lists the layers of the opened file with
// the visibility the file gives them, and switching a layer shows at once in
// the page thumbnails as in the reading view.
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/pdf_editor.h"
#include "widgets/seitenleiste_seiten.h"
#include "widgets/seiten_vorschau.h"

#include <QCheckBox>
#include <QTest>
#include <optional>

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

namespace {

// One page with a red square in the middle on the layer "Rot" and a blue one
// in a corner on the layer "Blau", both shown.
QByteArray zweiEbenen() {
    const QByteArray inhalt = "/OC /r BDC 1 0 0 rg 40 40 120 120 re f EMC /OC /b BDC 0 0 1 rg 170 170 20 20 re f EMC";
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /ON [5 0 R 6 0 R] >> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Properties << /r 5 0 R /b 6 0 R >> >> >>"},
        {4, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream"},
        {5, "<< /Type /OCG /Name (Rot) >>"},
        {6, "<< /Type /OCG /Name (Blau) >>"},
    });
}

}  // namespace

TEST_F(EbenenLeisteTest, VorschauFolgtDerSichtbarkeitOhneSpeichern) {
    const QByteArray pdf = zweiEbenen();
    oeffnen(pdf, QStringLiteral("Ebenen.pdf"));
    ASSERT_TRUE(test::warteBis([&] { return bearbeitung->daten().ebenen.size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(editorZeigen(pdf, {.bereit = [this] { return editor->viewer().istBereit(); }}));
    // The cell may be built anew on every refresh: looked up each time.
    const auto mitte = [&]() -> std::optional<QRgb> {
        auto* zelle = editor->findChild<LeistenZelle*>(QStringLiteral("leiste_seite_0"));
        auto* vorschau = zelle ? zelle->findChild<SeitenVorschau*>() : nullptr;
        const QImage b = vorschau ? vorschau->vorschau().bild() : QImage();
        if (b.isNull())
            return std::nullopt;
        return b.pixel(b.width() / 2, b.height() / 2);
    };
    const auto rot = [](std::optional<QRgb> p) { return p && qRed(*p) > 200 && qGreen(*p) < 60 && qBlue(*p) < 60; };
    const auto weiss = [](std::optional<QRgb> p) { return p && qRed(*p) > 240 && qGreen(*p) > 240 && qBlue(*p) > 240; };
    ASSERT_TRUE(test::warteBis([&] { return rot(mitte()); })) << "the thumbnail shows the red square";

    const auto umschalten = [&] {
        QTest::mouseClick(test::element(editor.get(), QStringLiteral("leiste_ebenen")), Qt::LeftButton);
        auto* haken = test::element<QCheckBox>(editor.get(), QStringLiteral("ebene_Rot"));
        haken->click();
        QTest::mouseClick(test::element(editor.get(), QStringLiteral("leiste_seiten")), Qt::LeftButton);
    };
    umschalten();
    ASSERT_FALSE(bearbeitung->daten().ebenen[0].sichtbar);
    EXPECT_TRUE(test::warteBis([&] { return weiss(mitte()); })) << "the square's layer is off: the thumbnail loses it";
    EXPECT_TRUE(bearbeitung->ungespeichert());

    umschalten();
    ASSERT_TRUE(bearbeitung->daten().ebenen[0].sichtbar);
    EXPECT_TRUE(test::warteBis([&] { return rot(mitte()); })) << "on again: the square is back";
}

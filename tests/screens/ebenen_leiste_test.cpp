// The layers tab of the side panel lists the layers of the opened file with
// the visibility the file gives them, and switching a layer shows at once in
// the page thumbnails as in the reading view.
#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/pdf_editor.h"
#include "widgets/seitenleiste_seiten.h"
#include "widgets/seiten_raster.h"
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

// A red square in the middle of the first page on the layer "Rot" and a blue
// one in a corner on the layer "Blau", both shown; with `leer` a blank page
// after it.
QByteArray zweiEbenen(bool leer = false) {
    const QByteArray inhalt = "/OC /r BDC 1 0 0 rg 40 40 120 120 re f EMC /OC /b BDC 0 0 1 rg 170 170 20 20 re f EMC";
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /ON [5 0 R 6 0 R] >> >> >>"},
        {2, leer ? "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 /MediaBox [0 0 200 200] >>"
                 : "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Properties << /r 5 0 R /b 6 0 R >> >> >>"},
        {4, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream"},
        {5, "<< /Type /OCG /Name (Rot) >>"},
        {6, "<< /Type /OCG /Name (Blau) >>"},
        {7, "<< /Type /Page /Parent 2 0 R >>"},
    });
}

// A filled green box in the page's lower left corner, on the layer "Rot".
AnmerkungPtr gruenesKaestchen() {
    return Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                           .ebene = QStringLiteral("Rot"),
                           .punkte = {{5, 5}, {35, 35}},
                           .gefuellt = true,
                           .farbe = 0xFF00C000,
                           .breite = 1});
}

// Whether the widget paints the green box.
bool gruen(QWidget* w) {
    if (!w)
        return false;
    const QImage b = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (qGreen(b.pixel(x, y)) > 150 && qRed(b.pixel(x, y)) < 60 && qBlue(b.pixel(x, y)) < 60)
                return true;
    return false;
}

bool rot(std::optional<QRgb> p) { return p && qRed(*p) > 200 && qGreen(*p) < 60 && qBlue(*p) < 60; }
bool weiss(std::optional<QRgb> p) { return p && qRed(*p) > 240 && qGreen(*p) > 240 && qBlue(*p) > 240; }

class EbenenVorschauTest : public test::EditorTest {
protected:
    void starten(bool leer) {
        const QByteArray pdf = zweiEbenen(leer);
        oeffnen(pdf, QStringLiteral("Ebenen.pdf"));
        ASSERT_TRUE(test::warteBis([&] { return bearbeitung->daten().ebenen.size() == 2; }));
        ASSERT_NO_FATAL_FAILURE(editorZeigen(pdf, {.bereit = [this] { return editor->viewer().istBereit(); }}));
    }
    // The middle of the side panel's thumbnail of the first page, once it
    // is there. The cell may be built anew on every refresh: looked up
    // each time.
    std::optional<QRgb> leistenMitte() {
        SeitenVorschau* vorschau = leistenVorschau();
        const QImage b = vorschau ? vorschau->vorschau().bild() : QImage();
        if (b.isNull())
            return std::nullopt;
        return b.pixel(b.width() / 2, b.height() / 2);
    }
    SeitenVorschau* leistenVorschau() {
        auto* zelle = editor->findChild<LeistenZelle*>(QStringLiteral("leiste_seite_0"));
        return zelle ? zelle->findChild<SeitenVorschau*>() : nullptr;
    }
    QWidget* kachel(int index) {
        auto* raster = editor->findChild<SeitenRaster*>(QStringLiteral("seiten_raster"));
        return raster ? raster->viewport()->findChild<QWidget*>(QStringLiteral("seite_%1").arg(index)) : nullptr;
    }
    // The middle of the page image of the organiser's tile `index`, once
    // the image is there: the blue square shows it is, as the page
    // shown before is as white as a page without the red one.
    std::optional<QRgb> kachelMitte(int index) {
        QWidget* k = kachel(index);
        if (!k || !k->isVisible())
            return std::nullopt;
        const QImage b = k->grab().toImage().convertToFormat(QImage::Format_RGB32);
        bool blau = false;
        for (int y = 0; y < b.height() && !blau; ++y)
            for (int x = 0; x < b.width() && !blau; ++x)
                blau = qBlue(b.pixel(x, y)) > 200 && qRed(b.pixel(x, y)) < 60 && qGreen(b.pixel(x, y)) < 60;
        if (!blau)
            return std::nullopt;
        // The page fills the tile's width above its number.
        return b.pixel(b.width() / 2, (b.height() - QFontMetrics(k->font()).height()) / 2);
    }
    // Switches the layer "Rot" in the layers tab, then shows the pages tab.
    void rotUmschalten() {
        QTest::mouseClick(test::element(editor.get(), QStringLiteral("leiste_ebenen")), Qt::LeftButton);
        test::element<QCheckBox>(editor.get(), QStringLiteral("ebene_Rot"))->click();
        QTest::mouseClick(test::element(editor.get(), QStringLiteral("leiste_seiten")), Qt::LeftButton);
    }
};

}  // namespace

TEST_F(EbenenVorschauTest, VorschauFolgtDerSichtbarkeitOhneSpeichern) {
    ASSERT_NO_FATAL_FAILURE(starten(false));
    editor->kontext()._aendern([&] { anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, gruenesKaestchen()); });
    ASSERT_TRUE(test::warteBis([&] { return rot(leistenMitte()); })) << "the thumbnail shows the red square";
    ASSERT_TRUE(test::warteBis([&] { return gruen(leistenVorschau()); })) << "and the layer's own annotation";

    rotUmschalten();
    ASSERT_FALSE(bearbeitung->daten().ebenen[0].sichtbar);
    EXPECT_TRUE(test::warteBis([&] { return weiss(leistenMitte()); }))
        << "the square's layer is off: the thumbnail loses it";
    EXPECT_TRUE(test::warteBis([&] { return !gruen(leistenVorschau()); })) << "and the annotation on that layer";
    EXPECT_TRUE(bearbeitung->ungespeichert());

    rotUmschalten();
    ASSERT_TRUE(bearbeitung->daten().ebenen[0].sichtbar);
    EXPECT_TRUE(test::warteBis([&] { return rot(leistenMitte()); })) << "on again: the square is back";
    EXPECT_TRUE(test::warteBis([&] { return gruen(leistenVorschau()); })) << "and so is the annotation";
}

TEST_F(EbenenVorschauTest, SeitenOrdnerZeigtDieSeitenWieDieLeseansicht) {
    ASSERT_NO_FATAL_FAILURE(starten(true));
    editor->kontext()._aendern([&] { anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, gruenesKaestchen()); });
    rotUmschalten();
    ASSERT_TRUE(test::warteBis([&] { return weiss(leistenMitte()); }));

    QTest::mouseClick(test::element(editor.get(), QStringLiteral("modus_wechseln")), Qt::LeftButton);
    ASSERT_EQ(editor->modus(), EditorModus::seiten);
    EXPECT_TRUE(test::warteBis([&] { return weiss(kachelMitte(0)); })) << "the organiser's tile has the layer off too";
    EXPECT_FALSE(gruen(kachel(0))) << "the annotation on that layer included";

    // The organiser does not write the view anew; the moved page keeps the
    // look the reading view gave it.
    editor->kontext()._aendern([&] { seiten_bearbeitung::verschieben(*bearbeitung, 0, 1); });
    EXPECT_TRUE(test::warteBis([&] { return weiss(kachelMitte(1)); })) << "the moved page is still drawn without the layer";
}

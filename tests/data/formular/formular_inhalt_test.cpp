// What barcode and image fields hold.

#include "data/formular/formular.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

FormFeldZeiger feld(FeldTyp typ, const QString& name, const QString& wert, const QString& exportwert = "Ja") {
    return std::make_shared<const FormFeld>(
        FormFeld{.name = name, .typ = typ, .wert = wert, .exportwert = exportwert});
}

// The source field names travel in the options and the fixed content in the action.
FormFeld barcode(const QStringList& quellen, const QString& inhalt = {}) {
    return FormFeld{.beschriftung = "qr", .aktion = inhalt, .name = "Code", .typ = FeldTyp::barcode,
                    .optionen = quellen};
}

}  // namespace

TEST(Formular, BarcodeInhalt) {
    // Order matters here: the content follows this list, and of the two fields called "Name" the
    // first one counts.
    const QList<FormFeldZeiger> felder = {
        feld(FeldTyp::text, "Name", "Anna"),
        feld(FeldTyp::optionsfeld, "Farbe", "blau", "rot"),
        feld(FeldTyp::kontrollkaestchen, "Ok", "Ja"),
        feld(FeldTyp::optionsfeld, "Farbe", "blau", "blau"),
        feld(FeldTyp::schaltflaeche, "Knopf", "x"),
        feld(FeldTyp::datum, "Tag", "07.03.2025"),
        feld(FeldTyp::kontrollkaestchen, "Aus", "Off"),
        feld(FeldTyp::text, "Name", "zweites"),
    };
    // Without sources each name gives one cell, joined by tabs. The push button is skipped, and
    // the unchecked "Aus" gives an empty cell, hence the tab at the end.
    EXPECT_EQ(formular::barcodeInhalt(felder, barcode({})), "Anna\tblau\tJa\t07.03.2025\t");
    // The sources only select: the cells keep the order of the fields, and the unknown "Fehlt"
    // leaves no gap.
    EXPECT_EQ(formular::barcodeInhalt(felder, barcode({"Tag", "Farbe", "Fehlt"})), "blau\t07.03.2025");
    EXPECT_EQ(formular::barcodeInhalt(felder, barcode({"Name"}, "  fest ")), "  fest ");
    // Fixed content made of blanks counts as none, so the source field is used; real content above
    // is returned untrimmed.
    EXPECT_EQ(formular::barcodeInhalt(felder, barcode({"Name"}, " \t ")), "Anna");
    EXPECT_EQ(formular::barcodeInhalt({}, barcode({})), "");
}

TEST(Formular, BildfeldLesen) {
    const auto b = formular::bildfeldLesen("jpeg:120x90:" + QByteArray("\xFF\xD8\xFF\xE0").toBase64());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->breite, 120);
    EXPECT_EQ(b->hoehe, 90);
    EXPECT_EQ(b->jpeg, QByteArray("\xFF\xD8\xFF\xE0"));
    // "AAAA" is valid Base64, so those two texts fail by their prefix or width alone.
    for (const char* text : {"", "jpeg:120x90", "png:1x1:AAAA", "jpeg:ax1:AAAA", "jpeg:1x1:%%%"})
        EXPECT_FALSE(formular::bildfeldLesen(text)) << text;
}

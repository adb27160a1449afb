// Form preparation (placeholders for the form-field pass) and filling of
// field values through the engine's form filling.

#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/schreiben_testhilfe.h"

#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

QByteArray strom(const QByteArray& inhalt) {
    return test::pdfStrom(inhalt, "/Type /XObject /Subtype /Form /BBox [0 0 20 20]");
}

// Page 1: a text field, a check box, a radio group of two, a combo box
// whose choices hold "Berlin" twice (with entries of its own), a list box, a
// read-only text field (not asked to change), a combo box without entries of its own, and a stray
// widget that names the field "streu" without belonging to it: the engine
// gives that widget no focus, and the field has no widget of its own.
// Page 2 (origin (10, 20)) has no widget.
QByteArray formularPdf() {
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 10 0 R 11 0 R 12 0 R 17 0 R 18 0 R] "
        "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 13 0 R /ZaDb 16 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] "
        "/Annots [5 0 R 6 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 17 0 R 19 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [10 20 410 420] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (alt) /Rect [10 350 190 380] /F 4 "
        "/DA (/Helv 12 Tf 0 g) /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (ok) /V /Off /AS /Off /Rect [200 350 220 370] /F 4 "
        "/AP << /N << /Ja 14 0 R /Off 15 0 R >> >> /MK << /CA (4) >> /DA (/ZaDb 0 Tf 0 g) /P 3 0 R >>",
        "<< /FT /Btn /Ff 49152 /T (farbe) /V /rot /Kids [8 0 R 9 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [10 300 30 320] /AS /rot /F 4 "
        "/AP << /N << /rot 14 0 R /Off 15 0 R >> >> /MK << /CA (l) >> /DA (/ZaDb 0 Tf 0 g) /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [40 300 60 320] /AS /Off /F 4 "
        "/AP << /N << /blau 14 0 R /Off 15 0 R >> >> /MK << /CA (l) >> /DA (/ZaDb 0 Tf 0 g) /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 393216 /T (stadt) /Opt [(Berlin) (Hamburg) (Berlin)] "
        "/V (Hamburg) /Rect [10 250 190 270] /DA (/Helv 10 Tf 0 g) /F 4 /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /T (liste) /Opt [(a) (b) (c)] /V (b) /Rect [10 150 190 230] "
        "/DA (/Helv 10 Tf 0 g) /F 4 /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (fest) /Ff 1 /V (bleibt) /Rect [200 150 390 180] /F 4 "
        "/DA (/Helv 10 Tf 0 g) /P 3 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        strom("0 g 2 2 16 16 re f"),
        strom(""),
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (fix) /Opt [(A) (B)] /V (A) /Rect [200 250 390 270] "
        "/DA (/Helv 10 Tf 0 g) /F 4 /P 3 0 R >>",
        "<< /FT /Tx /T (streu) /V (alt) >>",
        "<< /Type /Annot /Subtype /Widget /T (streu) /Rect [200 100 390 130] /F 4 /DA (/Helv 10 Tf 0 g) /P 3 0 R >>",
    });
}

QMap<QString, QString> werteVon(const QByteArray& pdf) {
    test::OffenesDokument dokument(pdf);
    const EingeleseneAnmerkungen e = test::warte(as::anmerkungenEinlesen(dokument.quelle()));
    QMap<QString, QString> werte;
    for (const FormFeldZeiger& f : e.felder.value(0))
        if (f->typ != FeldTyp::optionsfeld || f->wert != "Off")
            werte.insert(f->name, f->wert);
    return werte;
}

QByteArray ausfuellen(const QByteArray& pdf, const QMap<QString, FeldWert>& werte) {
    return test::warte(as::formularAusfuellen(pdf, werte));
}

FormFeldZeiger neuesFeld(const PdfRechteck& r) {
    return std::make_shared<const FormFeld>(FormFeld{.name = "neu", .typ = FeldTyp::text, .rechteck = r,
                                                     .neuAngelegt = true});
}

}  // namespace

// The existing widgets are left as they are (nothing of the program's own
// is written into them); each new field gets its placeholder.
TEST(FormularVorbereiten, WidgetsUnberuehrtUndPlatzhalterAmFeld) {
    test::OffenesDokument dokument(formularPdf());
    const bool etwas = test::warte(as::formularVorbereiten(
        dokument.handle(), {{1, {{"f1x0", neuesFeld({10, 10, 110, 30})}, {"f1x2", neuesFeld({10, 50, 60, 70})}}}}));
    EXPECT_TRUE(etwas);
    const QByteArray gespeichert = test::gespeichert(dokument);

    const QList<test::AnnotDaten> eins = test::annotationen(gespeichert, 0, {"VelmorWidget", "VelmorFeld"});
    ASSERT_EQ(eins.size(), 9);
    for (const test::AnnotDaten& a : eins)
        EXPECT_FALSE(a.werte["VelmorWidget"]);
    EXPECT_FALSE(gespeichert.contains("/VelmorWidget"));
    const QList<test::AnnotDaten> zwei = test::annotationen(gespeichert, 1, {"VelmorWidget", "VelmorFeld"});
    ASSERT_EQ(zwei.size(), 2);
    EXPECT_EQ(zwei[0].typ, FPDF_ANNOT_SQUARE);
    EXPECT_EQ(zwei[0].werte["VelmorFeld"], "f1x0");
    EXPECT_FALSE(zwei[0].werte["VelmorWidget"]);
    EXPECT_EQ(zwei[0].rechteck, (PdfRechteck{20, 30, 120, 50}));  // moved by the page origin
    EXPECT_EQ(zwei[1].werte["VelmorFeld"], "f1x2");

    // No widget and nothing new.
    test::OffenesDokument ohne(test::pdfMitSeiten({"A"}));
    EXPECT_FALSE(test::warte(as::formularVorbereiten(ohne.handle(), {})));
}

TEST(FormularVorbereiten, NeuesFeldAufFehlenderSeiteIstEinFehler) {
    // The second page of the tree is missing: it never loads.
    const QByteArray kaputt = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    });
    test::OffenesDokument dokument(kaputt);
    auto vorbereiten = [&](int seite) {
        return test::engineFehlerText([&] {
            test::warte(as::formularVorbereiten(dokument.handle(), {{seite, {{"f0x0", neuesFeld({0, 0, 9, 9})}}}}));
        });
    };
    EXPECT_EQ(vorbereiten(1), "Seite 2 ließ sich nicht laden");
    EXPECT_EQ(vorbereiten(7), "Seite 8 ließ sich nicht laden");
    EXPECT_EQ(vorbereiten(0), "(kein EngineFehler)");
}

TEST(FormularAusfuellen, WerteKommenInDieFelder) {
    const QByteArray gefuellt = ausfuellen(formularPdf(), {
        {"name", {FeldTyp::text, "Max Müller"}},
        {"ok", {FeldTyp::kontrollkaestchen, "Ja"}},
        {"farbe", {FeldTyp::optionsfeld, "blau"}},
        {"stadt", {FeldTyp::menue, "Berlin"}},
        {"liste", {FeldTyp::liste, "c"}},
        {"unbekannt", {FeldTyp::text, "ohne Widget"}},
    });
    const QMap<QString, QString> werte = werteVon(gefuellt);
    EXPECT_EQ(werte["name"], "Max Müller");
    EXPECT_EQ(werte["ok"], "Ja");
    EXPECT_EQ(werte["farbe"], "blau");
    EXPECT_EQ(werte["stadt"], "Berlin");
    EXPECT_EQ(werte["liste"], "c");
    EXPECT_EQ(werte["fest"], "bleibt");
    EXPECT_EQ(test::qpdfPruefen(gefuellt).first, 0) << test::qpdfPruefen(gefuellt).second.toStdString();
}

TEST(FormularAusfuellen, RandfaelleDerFeldarten) {
    const QByteArray gefuellt = ausfuellen(formularPdf(), {
        {"ok", {FeldTyp::kontrollkaestchen, ""}},          // already off: stays off
        {"farbe", {FeldTyp::optionsfeld, "gelb"}},         // no button exports it
        {"stadt", {FeldTyp::menue, "Köln"}},               // typed in
        {"liste", {FeldTyp::liste, "zz"}},                 // keeps its selection
    });
    const QMap<QString, QString> werte = werteVon(gefuellt);
    EXPECT_EQ(werte["ok"], "Off");
    EXPECT_EQ(werte["farbe"], "rot");
    EXPECT_EQ(werte["stadt"], "Köln");
    EXPECT_EQ(werte["liste"], "b");

    // An empty map gives the very bytes, without the engine.
    EXPECT_EQ(ausfuellen("kein PDF", {}), "kein PDF");
    EXPECT_EQ(test::engineFehlerText([] { ausfuellen("kein PDF", {{"a", {FeldTyp::text, "b"}}}); }),
              "PDF ließ sich nicht laden");
}

TEST(FormularAusfuellen, FeldDasDenWertNichtAnnimmtIstEinFehler) {
    // Each of these values would be missing from the saved file while the
    // save went on as if all were well.
    const std::pair<QString, FeldWert> faelle[] = {
        {"streu", {FeldTyp::text, "neu"}},   // its only widget takes no focus
        {"fix", {FeldTyp::menue, "C"}},      // no entries of its own
        // The engine's text input keeps 16 bits of a character: the emoji
        // would be saved as U+F600.
        {"name", {FeldTyp::text, QString::fromUtf8("Привет 😀")}},
    };
    for (const auto& [name, wert] : faelle)
        EXPECT_EQ(test::engineFehlerText([&] { ausfuellen(formularPdf(), {{name, wert}}); }),
                  "Feld „" + name + "“ ließ sich nicht ausfüllen");
    // Values it does take are no error.
    EXPECT_EQ(werteVon(ausfuellen(formularPdf(), {{"fix", {FeldTyp::menue, "B"}}}))["fix"], "B");
    EXPECT_EQ(werteVon(ausfuellen(formularPdf(), {{"name", {FeldTyp::text, "Привет ő"}}}))["name"], "Привет ő");
}


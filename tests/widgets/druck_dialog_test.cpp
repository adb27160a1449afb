// The print dialog against a stand-in host on the printing channel: the
// controls by their keys, the paper count, the job it returns (the two-sided
// setting the preview counted with included), and an unreachable printer.

#include "data/drucken/drucken.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/kanal.h"
#include "widgets/druck_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

class DruckDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        druck_dialog::_vergessen();
        Sprache::setzeGewaehlt(QStringLiteral("de"));
        Drucker::verbinden(&bote);
        host.setzeHandler([this](const MethodenAufruf& a, const KanalRueckgabe& r) {
            if (a.methode == u"drucker") {
                r.erfolg(KanalWert::Karte{{"liste", KanalWert::Liste{"Büro", "x", grauerDrucker}}, {"standard", "Büro"}});
            } else if (a.methode == u"papier" && a.argument.text("drucker") == u"x") {
                r.fehler("drucker", "Drucker nicht erreichbar");
            } else if (a.methode == u"papier") {
                const bool quer = a.argument.ganzzahl("quer", 0) != 0;
                KanalWert::Karte m{{"breite", qint32(quer ? 842 : 595)},
                                   {"hoehe", qint32(quer ? 595 : 842)},
                                   {"dpiX", qint32(72)},
                                   {"dpiY", qint32(72)}};
                if (druckerDuplex)
                    m.push_back({"duplex", qint32(*druckerDuplex)});
                if (a.argument.text("drucker") == grauerDrucker)
                    m.push_back({"farbe", false});
                else if (druckerFarbe)
                    m.push_back({"farbe", *druckerFarbe});
                r.erfolg(m);
            } else {
                r.erfolg();
            }
        });
        fenster.resize(1200, 800);
    }
    void TearDown() override {
        Drucker::verbinden(nullptr);
        Sprache::setzeGewaehlt(std::nullopt);
    }

    // Opens the dialog for a document of `seiten` portrait pages and waits
    // until its printer's metrics are there.
    QDialog* oeffnen(int seiten, int aktuelle = 0) {
        QStringList texte;
        for (int i = 0; i < seiten; ++i)
            texte << QString::number(i + 1);
        dokument = test::warteAuf(AnsichtDokument::oeffnen(test::pdfMitSeiten(texte), "druck:dialog"));
        // A dialog closed before is gone first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ergebnis = druck_dialog::druckDialog(&fenster, aktuelle, dokument);
        auto* dialog = fenster.findChild<QDialog*>("druck_dialog");
        EXPECT_TRUE(test::warteBis([&] { return hinweis(dialog) != sprache::tr("Drucker werden gesucht …"); }));
        return dialog;
    }
    // What the preview area says instead of a sheet.
    static QString hinweis(QDialog* d) { return d->findChild<QWidget*>("druck_vorschau")->property("hinweis").toString(); }
    static QPushButton* knopf(QDialog* d) { return test::element<QPushButton>(d, "druck_starten"); }
    static QString text(QDialog* d, const char* schluessel) {
        return test::element<QLabel>(d, schluessel)->text();
    }
    static void waehlen(QDialog* d, const char* schluessel, int index) {
        auto* c = test::element<QComboBox>(d, schluessel);
        c->setCurrentIndex(index);
        emit c->activated(index);
        QCoreApplication::processEvents();
    }
    std::optional<DruckAuftrag> drucken(QDialog* d) {
        knopf(d)->click();
        return test::warteAuf(ergebnis);
    }

    std::optional<int> druckerDuplex;
    std::optional<bool> druckerFarbe;
    // A printer without colour, its name too long for the list to show whole.
    const QString grauerDrucker = QStringLiteral("Graudrucker im Keller, Gang links, dritte Tür, hinter dem Regal");
    KanalBote bote;
    MethodChannel host{&bote, KanalBote::Seite::host, Drucker::kanalName};
    QWidget fenster;
    std::shared_ptr<AnsichtDokument> dokument;
    QFuture<std::optional<DruckAuftrag>> ergebnis;
};

TEST_F(DruckDialogTest, PapierzahlUndDerDuplexDenDieVorschauZaehlt) {
    // The printer is set up for two sides: 3 sheets, 2 copies, collated
    // make 7 sides on 4 papers; the preview offers the 3 of one copy.
    druckerDuplex = 2;
    QDialog* d = oeffnen(3);
    ASSERT_TRUE(d);
    test::element<QLineEdit>(d, "druck_kopien")->setText("2");
    EXPECT_EQ(text(d, "druck_blaetter").toStdString(), "4 Blätter");
    EXPECT_TRUE(text(d, "druck_blatt_text").startsWith("Blatt 1 von 3"));
    EXPECT_NE(test::element(d, "druck_duplex_langeSeite"), nullptr);
    // The job prints the sides that were counted: the printer's two-sided
    // setting goes with it, so the blank back between the copies is sent.
    const std::optional<DruckAuftrag> auftrag = drucken(d);
    ASSERT_TRUE(auftrag);
    EXPECT_EQ(auftrag->drucker, "Büro");
    EXPECT_EQ(auftrag->exemplare, 2);
    EXPECT_EQ(auftrag->duplex, DruckDuplex::langeSeite);
    const DruckerPapier ohneDuplex{.breite = 595, .hoehe = 842, .dpiX = 72, .dpiY = 72};
    QList<Seitengroesse> groessen(3, {595, 842});
    EXPECT_EQ(auftrag->blaetter(groessen, ohneDuplex).size(), 7);
    dokument->schliessen();
}

// A printer that reports no colour has "Graustufen" chosen, and the job
// and the preview follow; one that prints colour leaves "Farbe".
TEST_F(DruckDialogTest, GraustufenFuerEinenDruckerOhneFarbe) {
    druckerFarbe = true;
    QDialog* d = oeffnen(1);
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QAbstractButton>(d, "druck_farbe_farbe")->isChecked());
    d->reject();
    test::warteAuf(ergebnis);
    dokument->schliessen();

    druckerFarbe = false;
    d = oeffnen(1);
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QAbstractButton>(d, "druck_farbe_grau")->isChecked());
    const std::optional<DruckAuftrag> auftrag = drucken(d);
    ASSERT_TRUE(auftrag);
    EXPECT_TRUE(auftrag->grau);
    dokument->schliessen();
}

// Grey that the dialog set for a printer without colour goes when a colour
// printer is chosen, and is not remembered as the user's choice; grey the
// user chose stays whichever printer is chosen.
TEST_F(DruckDialogTest, GrauDesDruckersFolgtDemDruckerDieWahlDesNutzersBleibt) {
    druckerFarbe = true;
    QDialog* d = oeffnen(1);
    ASSERT_TRUE(d);
    auto* farbe = test::element<QAbstractButton>(d, "druck_farbe_farbe");
    auto* grau = test::element<QAbstractButton>(d, "druck_farbe_grau");
    EXPECT_TRUE(farbe->isChecked());
    waehlen(d, "druck_drucker", 2);
    ASSERT_TRUE(test::warteBis([&] { return grau->isChecked(); })) << "the long name is asked for whole";
    waehlen(d, "druck_drucker", 0);
    ASSERT_TRUE(test::warteBis([&] { return farbe->isChecked(); }));
    // Printed on the grey printer: the next opening starts there in grey,
    // and a colour printer brings colour back.
    waehlen(d, "druck_drucker", 2);
    ASSERT_TRUE(test::warteBis([&] { return grau->isChecked(); }));
    std::optional<DruckAuftrag> auftrag = drucken(d);
    ASSERT_TRUE(auftrag);
    EXPECT_EQ(auftrag->drucker, grauerDrucker);
    EXPECT_TRUE(auftrag->grau);
    dokument->schliessen();
    d = oeffnen(1);
    ASSERT_TRUE(d);
    farbe = test::element<QAbstractButton>(d, "druck_farbe_farbe");
    grau = test::element<QAbstractButton>(d, "druck_farbe_grau");
    EXPECT_TRUE(grau->isChecked());
    waehlen(d, "druck_drucker", 0);
    ASSERT_TRUE(test::warteBis([&] { return farbe->isChecked(); }));

    // The user's grey: kept over an unreachable printer, the grey one and
    // back on the colour printer once it has answered.
    QTest::mouseClick(grau, Qt::LeftButton);
    waehlen(d, "druck_drucker", 1);
    ASSERT_TRUE(test::warteBis([&] { return hinweis(d) == QStringLiteral("Drucker „x“ ist nicht erreichbar"); }));
    waehlen(d, "druck_drucker", 2);
    waehlen(d, "druck_drucker", 0);
    ASSERT_TRUE(test::warteBis([&] { return hinweis(d).isEmpty(); }));
    EXPECT_TRUE(grau->isChecked());
    auftrag = drucken(d);
    ASSERT_TRUE(auftrag);
    EXPECT_EQ(auftrag->drucker, "Büro");
    EXPECT_TRUE(auftrag->grau);
    dokument->schliessen();
}

// The preview shows the page as the job prints it: an annotation's
// appearance with "Dokument und Anmerkungen", none with "Nur Dokument".
TEST_F(DruckDialogTest, VorschauZeigtWasDerAuftragDruckt) {
    const QByteArray stempel = "1 0 0 rg 0 0 160 160 re f";
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] /Contents 6 0 R >>"},
        {4, "<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /F 4 /AP << /N 5 0 R >> >>"},
        {5, "<< /Type /XObject /Subtype /Form /BBox [0 0 160 160] /Length " + QByteArray::number(stempel.size()) +
                " >>\nstream\n" + stempel + "\nendstream"},
        {6, "<< /Length 0 >>\nstream\n\nendstream"},
    });
    dokument = test::warteAuf(AnsichtDokument::oeffnen(pdf, "druck:vorschau"));
    ergebnis = druck_dialog::druckDialog(&fenster, 0, dokument);
    auto* d = fenster.findChild<QDialog*>("druck_dialog");
    ASSERT_TRUE(d);
    QWidget* vorschau = test::element<QWidget>(d, "druck_vorschau");
    const auto rot = [&] {
        const QImage bild = vorschau->grab().toImage();
        int n = 0;
        for (int y = 0; y < bild.height(); ++y)
            for (int x = 0; x < bild.width(); ++x) {
                const QColor c = bild.pixelColor(x, y);
                n += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return n;
    };
    ASSERT_TRUE(test::warteBis([&] { return vorschau->property("fertigeBilder").toInt() == 1; }));
    EXPECT_GT(rot(), 100);
    waehlen(d, "druck_anmerkungen", 2);
    ASSERT_TRUE(test::warteBis([&] { return vorschau->property("fertigeBilder").toInt() == 1; }));
    EXPECT_EQ(rot(), 0);
    d->reject();
    test::warteAuf(ergebnis);
    dokument->schliessen();
}

TEST_F(DruckDialogTest, KopienZoomUndBroschuere) {
    QDialog* d = oeffnen(1);
    ASSERT_TRUE(d);
    auto* kopien = test::element<QLineEdit>(d, "druck_kopien");
    struct Fall {
        const char* text;
        int exemplare;
    };
    // Counted on every build: the collate box follows.
    // A number longer than 64 bits is still far above the range, not "none".
    for (const Fall f : {Fall{"0", 1}, Fall{"abc", 1}, Fall{"5000", 999}, Fall{"1", 1},
                         Fall{"99999999999999999999", 999}, Fall{"-99999999999999999999", 1}}) {
        kopien->setText(f.text);
        EXPECT_EQ(test::element(d, "druck_sortieren")->isEnabled(), f.exemplare >= 2) << f.text;
    }
    kopien->setText("99999999999999999999");
    // Booklet: two-sided on the short edge, landscape; a one-page booklet
    // previews its empty back.
    waehlen(d, "druck_skalierung", int(DruckSkalierung::broschuere));
    EXPECT_NE(test::element(d, "druck_duplex_kurzeSeite"), nullptr);
    ASSERT_TRUE(test::warteBis([&] { return text(d, "druck_blatt_text").startsWith("Blatt 1 von 2"); }));
    test::element<QAbstractButton>(d, "druck_blatt_vor")->click();
    EXPECT_EQ(text(d, "druck_blatt_text"), "Blatt 2 von 2 · leer");
    const std::optional<DruckAuftrag> auftrag = drucken(d);
    ASSERT_TRUE(auftrag);
    EXPECT_EQ(auftrag->exemplare, 999);
    EXPECT_TRUE(auftrag->quer);
    EXPECT_EQ(auftrag->skalierung, DruckSkalierung::broschuere);
    EXPECT_EQ(auftrag->duplex, DruckDuplex::kurzeSeite);
    dokument->schliessen();

    // The layout kind is remembered for the next dialog; copies are not.
    QDialog* wieder = oeffnen(2);
    ASSERT_TRUE(wieder);
    EXPECT_EQ(test::element<QComboBox>(wieder, "druck_skalierung")->currentIndex(), int(DruckSkalierung::broschuere));
    EXPECT_EQ(test::element<QLineEdit>(wieder, "druck_kopien")->text(), "1");
    // A zoom far beyond the range is the largest one.
    waehlen(wieder, "druck_skalierung", int(DruckSkalierung::zoom));
    test::element<QLineEdit>(wieder, "druck_zoom")->setText("123456789012345678901234");
    const std::optional<DruckAuftrag> gross = drucken(wieder);
    ASSERT_TRUE(gross);
    EXPECT_EQ(gross->zoom, 1000);
    dokument->schliessen();
}

TEST_F(DruckDialogTest, BereichUndUnerreichbarerDruckerInDerSpracheDesNutzers) {
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    QDialog* d = oeffnen(5, 2);
    ASSERT_TRUE(d);
    auto* bereich = test::element<QLineEdit>(d, "druck_bereich");
    bereich->setText("2-3, 9");
    emit bereich->textEdited(bereich->text());
    EXPECT_FALSE(knopf(d)->isEnabled());
    bereich->setText("4, 2");
    emit bereich->textEdited(bereich->text());
    EXPECT_TRUE(knopf(d)->isEnabled());
    EXPECT_EQ(text(d, "druck_blatt_text"), "Sheet 1 of 2 · page 4");

    // Another printer that does not answer: said in the user's language,
    // and nothing can be printed.
    waehlen(d, "druck_drucker", 1);
    ASSERT_TRUE(test::warteBis([&] { return !knopf(d)->isEnabled(); }));
    EXPECT_EQ(hinweis(d), QString::fromUtf8("Printer “x” cannot be reached"));
    d->reject();
    dokument->schliessen();
}

}  // namespace

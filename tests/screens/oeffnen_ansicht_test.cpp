// Opening through the program's own path and looking at the tab's viewer:
// a protected file is shown without asking again; files whose form field
// trees once held the engine thread for good open and render, and a second
// document opens meanwhile. Those run in a child process of this test
// program under a time limit, so that a regression fails the run instead of
// hanging it.

#include "data/dokument/dokument_laden.h"
#include "gemeinsam/frist.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/system.h"
#include "screens/arbeitsbereich.h"
#include "widgets/navigator.h"

#include <QLabel>
#include <QTemporaryDir>

using namespace velmor;

namespace {

constexpr char kindSchalter[] = "VELMOR_OEFFNEN_IM_KIND";

class OeffnenAnsicht : public test::BildschirmTest {
protected:
    void TearDown() override {
        for (const OffenesDokumentPtr& d : Arbeitsbereich::instanz().dokumente())
            if (d->bearbeitung)
                test::warteAuf(d->bearbeitung->dispose());
        test::BildschirmTest::TearDown();
    }

    QString datei(const QString& name, const QByteArray& inhalt) { return test::dateiSchreiben(ordner.path(), name, inhalt); }

    // Opens the file as the program opens a file the user picked, and
    // gives the viewer of its tab once that shows the first page.
    PdfAnsicht* oeffnenUndZeigen(const QString& pfad) {
        const std::optional<DateiDaten> d = test::warteAuf(System::pdfVonPfad(pfad));
        if (!d)
            return nullptr;
        QWidget* kontext = test::element<Navigator>(&fenster, "navigator")->currentWidget();
        const qsizetype vorher = Arbeitsbereich::instanz().dokumente().size();
        arbeitsbereich::dateiOeffnen(kontext, *d);
        if (!test::warteBis([&] { return Arbeitsbereich::instanz().dokumente().size() > vorher; }))
            return nullptr;
        const OffenesDokumentPtr tab = Arbeitsbereich::instanz().dokumente().last();
        PdfAnsicht* gefunden = nullptr;
        test::warteBis([&] {
            for (PdfAnsicht* a : fenster.findChildren<PdfAnsicht*>())
                if (a->dokument() && tab->bearbeitung && a->dokument() == tab->bearbeitung->ansichtsDokument(*tab->ansicht))
                    gefunden = a;
            return gefunden && gefunden->seitenMitBild().contains(1);
        });
        return gefunden && gefunden->seitenMitBild().contains(1) ? gefunden : nullptr;
    }

    QString meldung() const {
        auto* leiste = fenster.findChild<QLabel*>(QStringLiteral("meldung"));
        return leiste && leiste->isVisible() ? leiste->text() : QString();
    }

    QWidget fenster;
    QTemporaryDir ordner;
};

}  // namespace

TEST_F(OeffnenAnsicht, GeschuetzteDateiZeigtDerTabOhneNochmalZuFragen) {
    test::appInFenster(fenster);
    const auto pdf = test::verschluesselt(test::pdfMitSeiten({"Geheim"}), "geheim", "eigner");
    ASSERT_TRUE(pdf);
    int gefragt = 0;
    const auto gesichert = arbeitsbereich::dienste();
    arbeitsbereich::dienste().passwortErfragen = [&](QWidget*, const QString&, int) {
        ++gefragt;
        return QtFuture::makeReadyFuture(std::optional<QString>("geheim"));
    };
    PdfAnsicht* ansicht = oeffnenUndZeigen(datei(QStringLiteral("geheim.pdf"), *pdf));
    arbeitsbereich::dienste() = gesichert;
    ASSERT_TRUE(ansicht);
    EXPECT_EQ(gefragt, 1);
    EXPECT_FALSE(ansicht->fehler());
    EXPECT_TRUE(ansicht->istBereit());
}

TEST_F(OeffnenAnsicht, SeiteDieDieEngineLeerLiestWirdBeimOeffnenGenannt) {
    test::appInFenster(fenster);
    const QByteArray text = "BT /F1 12 Tf 10 100 Td (Hinten) Tj ET";
    PdfAnsicht* ansicht = oeffnenUndZeigen(
        datei(QStringLiteral("kaputt.pdf"), test::zweiteSeiteMitStrom("<< /Length 99 0 R >>", "%%EOF\nendobj\n" + text)));
    ASSERT_TRUE(ansicht);
    EXPECT_TRUE(test::warteBis([&] { return meldung() == "Seite 2 ist beschädigt und wird leer gezeigt"; }));
}

// The child's part: the program's whole path on the file that once hung it,
// then a second document, then every kind of field tree.
TEST_F(OeffnenAnsicht, KindFeindlicheFeldbaeumeOeffnenUndZeigen) {
    if (!qEnvironmentVariableIsSet(kindSchalter))
        GTEST_SKIP() << "läuft im Kindprozess von FeindlicheFeldbaeumeHaltenNichtsAuf";
    test::appInFenster(fenster);
    PdfAnsicht* erste = oeffnenUndZeigen(test::fixturesOrdner() + QStringLiteral("/shared-unnamed-field.pdf"));
    ASSERT_TRUE(erste);
    EXPECT_TRUE(Arbeitsbereich::instanz().dokumente().first()->bearbeitung->geoeffnet().formularGesperrt);
    // Told once, in the user's language.
    EXPECT_TRUE(test::warteBis([&] {
        return meldung() == "Das Formular dieses Dokuments ist fehlerhaft und kann nicht ausgefüllt werden.";
    }));

    // The engine thread is free: a second document opens and shows while
    // the first stays open.
    PdfAnsicht* zweite = oeffnenUndZeigen(datei(QStringLiteral("zwei.pdf"), test::pdfMitSeiten({"Zwei"})));
    ASSERT_TRUE(zweite);
    EXPECT_NE(zweite, erste);
    EXPECT_EQ(Arbeitsbereich::instanz().dokumente().size(), 2);
    EXPECT_FALSE(Arbeitsbereich::instanz().dokumente().last()->bearbeitung->geoeffnet().formularGesperrt);

    for (const test::FeldbaumFall& f : test::feldbaumFaelle()) {
        SCOPED_TRACE(f.name.toStdString());
        const auto m = test::warteAuf(dokument_laden::oeffnen(f.pdf, f.name + ".pdf"));
        EXPECT_EQ(m->geoeffnet().formularGesperrt, !f.gesund);
        if (!f.gesund)
            EXPECT_TRUE(formular_bearbeitung::alleFelder(*m).isEmpty());
        SeitenRenderAnfrage a;
        a.seite = 1;
        a.breite = 200;
        a.hoehe = 200;
        EXPECT_FALSE(test::warteAuf(m->ansichtsDokument(f.pdf)->seiteRendern(a)).isNull());
        test::warteAuf(m->dispose());
    }
}

TEST(OeffnenImKindProzess, FeindlicheFeldbaeumeHaltenNichtsAuf) {
    if (qEnvironmentVariableIsSet(kindSchalter))
        GTEST_SKIP();
    const test::KindLauf kind = test::kindLaufen(
        {QStringLiteral("--gtest_filter=OeffnenAnsicht.KindFeindlicheFeldbaeumeOeffnenUndZeigen")}, kindSchalter);
    ASSERT_TRUE(kind.fertig) << "Der Kindprozess hängt:\n" << kind.ausgabe.toStdString();
    EXPECT_TRUE(kind.bestanden()) << kind.ausgabe.toStdString();
}

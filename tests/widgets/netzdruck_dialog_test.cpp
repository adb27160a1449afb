// The network print dialog with printers on the loopback that answer IPP
// (a responder that can also stay silent), and a search the test feeds:
// choosing, the query and its failures, remembering printers across
// openings, the pages and the copies of the job it returns.
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/http_antwortgeber.h"
#include "gemeinsam/ipp_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "widgets/netzdruck_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// A printer on the loopback that names itself and lists `formate`.
struct IppDrucker {
    test::HttpAntwortgeber http;
    explicit IppDrucker(const QByteArray& name, QList<QByteArray> formate, std::optional<bool> farbe = {}) {
        http.antworten = [name, formate, farbe](const QByteArray&) {
            QByteArray a = char(0x04) + test::ippEintrag(0x41, "printer-info", name);
            for (qsizetype i = 0; i < formate.size(); ++i)
                a += test::ippEintrag(0x49, i == 0 ? "document-format-supported" : "", formate[i]);
            if (farbe)
                a += test::ippEintrag(0x22, "color-supported", QByteArray(1, *farbe ? '\x01' : '\x00'));
            return std::pair{200, test::ippAntwort(0, a + char(0x03))};
        };
    }
    // Under the host given: a printer found by the probe stands for its
    // host, and the loopback answers to two names.
    NetzDrucker drucker(const QString& host = QStringLiteral("127.0.0.1")) const {
        return NetzDrucker::ausAdresse(QStringLiteral("%1:%2").arg(host).arg(http.port()));
    }
};

class KeineSuche : public netzgeraete::Suche {
public:
    void abbrechen() override {}
};

class NetzdruckDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        netzdruck_dialog::_vergessen();
        Sprache::setzeGewaehlt(QStringLiteral("de"));
        fenster.resize(900, 700);
    }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }

    QDialog* oeffnen(int seite = 0, int anzahl = 4) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const netzdruck_dialog::DruckerSuche suche = [this](std::function<void(const NetzDrucker&)> g,
                                                            std::function<void()> f) {
            gefunden = std::move(g);
            fertig = std::move(f);
            ++suchen;
            return std::make_unique<KeineSuche>();
        };
        ergebnis = netzdruck_dialog::netzDruckDialog(&fenster, seite, anzahl, suche);
        return fenster.findChild<QDialog*>("netzdruck_dialog");
    }
    static QPushButton* starten(QDialog* d) { return test::element<QPushButton>(d, "netzdruck_starten"); }
    static QString text(QDialog* d, const char* schluessel) { return test::element<QLabel>(d, schluessel)->text(); }
    static bool sichtbar(QDialog* d, const char* schluessel) {
        return test::element<QWidget>(d, schluessel)->isVisibleTo(d);
    }
    static bool laedt(QDialog* d) {
        return !d->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^netzdrucker_\\d+_laedt$"))).isEmpty();
    }
    // Clicks a row's radio mark and waits until its query has ended.
    static void waehlen(QDialog* d, int zeile) {
        test::element<QRadioButton>(d, QStringLiteral("netzdrucker_%1_wahl").arg(zeile))->click();
        EXPECT_TRUE(test::warteBis([&] { return !laedt(d); }));
    }
    static int zeilen(QDialog* d) {
        return int(d->findChildren<QFrame*>(QRegularExpression(QStringLiteral("^netzdrucker_\\d+$"))).size());
    }
    // Types an address into the address dialog; the error under the list
    // once a valid one is listed and asked, or an invalid one refused.
    static QString adresse(QDialog* d, const QString& eingabe, bool gueltig = true) {
        const int vorher = zeilen(d);
        test::element<QPushButton>(d, "netzdruck_ip")->click();
        test::element<QLineEdit>(d, "netzdruck_adresse")->setText(eingabe);
        test::element<QPushButton>(d, "netzdruck_adresse_ok")->click();
        EXPECT_TRUE(test::warteBis([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return gueltig ? zeilen(d) > vorher && !laedt(d) : sichtbar(d, "netzdruck_fehler");
        }));
        return sichtbar(d, "netzdruck_fehler") ? text(d, "netzdruck_fehler") : QString();
    }

    QWidget fenster;
    QFuture<std::optional<NetzDruckAuftrag>> ergebnis;
    std::function<void(const NetzDrucker&)> gefunden;
    std::function<void()> fertig;
    int suchen = 0;
};

}  // namespace

TEST_F(NetzdruckDialogTest, ErsterDruckerWirdGewaehltUndDerZweiteAufrufKenntIhn) {
    IppDrucker buero("Büro", {"application/PDF", "image/jpeg"});
    QDialog* d = oeffnen(2, 4);
    EXPECT_EQ(text(d, "netzdruck_status"), "Suche im Netzwerk …");
    EXPECT_FALSE(starten(d)->isEnabled());

    // The only printer found is chosen at once and asked for its formats.
    gefunden(buero.drucker());
    EXPECT_TRUE(laedt(d));
    EXPECT_FALSE(starten(d)->isEnabled());
    EXPECT_TRUE(test::warteBis([&] { return !laedt(d); }));
    EXPECT_TRUE(starten(d)->isEnabled());
    const auto zeile = test::element<QWidget>(d, "netzdrucker_0");
    EXPECT_TRUE(zeile->findChild<QRadioButton*>()->isChecked());
    QStringList texte;
    for (QLabel* l : zeile->findChildren<QLabel*>())
        texte << l->text();
    EXPECT_EQ(texte, (QStringList{"Büro", "127.0.0.1 · druckt PDF direkt"}));
    fertig();
    EXPECT_EQ(text(d, "netzdruck_status"), "1 Drucker gefunden");
    EXPECT_FALSE(sichtbar(d, "netzdruck_hinweis"));

    // The current page, five copies, grey.
    test::element<QRadioButton>(d, "netzdruck_aktuelle")->click();
    test::element<QLineEdit>(d, "netzdruck_kopien")->setText(" 5 ");
    test::element<QCheckBox>(d, "netzdruck_grau")->setChecked(true);
    starten(d)->click();
    std::optional<NetzDruckAuftrag> auftrag = test::warteAuf(ergebnis);
    ASSERT_TRUE(auftrag);
    EXPECT_EQ(auftrag->drucker.name, "Büro");
    EXPECT_TRUE(auftrag->drucker.pdf());
    EXPECT_EQ(auftrag->seiten, QList<int>{2});
    EXPECT_EQ(auftrag->kopien, 5);
    EXPECT_TRUE(auftrag->grau);

    // Opened again: the printer of the last job is listed and chosen with
    // what it said before, "Drucken" ready while the search still runs.
    IppDrucker anderer("Flur", {"image/jpeg"});
    d = oeffnen(0, 4);
    EXPECT_EQ(suchen, 2);
    EXPECT_TRUE(starten(d)->isEnabled());
    EXPECT_FALSE(laedt(d));
    EXPECT_TRUE(test::element<QCheckBox>(d, "netzdruck_grau")->isChecked());
    gefunden(anderer.drucker(QStringLiteral("localhost")));
    EXPECT_TRUE(test::element<QRadioButton>(d, "netzdrucker_0_wahl")->isChecked());
    EXPECT_FALSE(test::element<QRadioButton>(d, "netzdrucker_1_wahl")->isChecked());
    // All pages, the range in between: an empty range blocks printing.
    test::element<QRadioButton>(d, "netzdruck_bereich_wahl")->click();
    EXPECT_FALSE(starten(d)->isEnabled());
    EXPECT_TRUE(sichtbar(d, "netzdruck_bereich_fehler"));
    EXPECT_EQ(text(d, "netzdruck_bereich_fehler"), "Keine Seiten angegeben");
    test::element<QRadioButton>(d, "netzdruck_alle")->click();
    EXPECT_TRUE(starten(d)->isEnabled());
    EXPECT_FALSE(sichtbar(d, "netzdruck_bereich_fehler"));
    test::element<QLineEdit>(d, "netzdruck_bereich")->setText("4, 2-3");
    emit test::element<QLineEdit>(d, "netzdruck_bereich")->textEdited("4, 2-3");
    waehlen(d, 1);
    starten(d)->click();
    auftrag = test::warteAuf(ergebnis);
    ASSERT_TRUE(auftrag);
    EXPECT_EQ(auftrag->drucker.name, "Flur");
    EXPECT_EQ(auftrag->seiten, (QList<int>{3, 1, 2}));
    EXPECT_EQ(auftrag->kopien, 1);
}

// A printer that prints no colour has "Graustufen" ticked once it has said
// so; the tick goes when a colour printer is chosen again, and is not
// remembered as the user's. A tick the user set stays with every printer.
TEST_F(NetzdruckDialogTest, GraustufenFolgenDemDruckerDieWahlDesNutzersBleibt) {
    IppDrucker schwarz("Laser", {"application/pdf"}, false);
    IppDrucker bunt("Tinte", {"application/pdf"}, true);
    QDialog* d = oeffnen();
    auto* grau = test::element<QCheckBox>(d, "netzdruck_grau");
    EXPECT_FALSE(grau->isChecked());
    gefunden(bunt.drucker());
    ASSERT_TRUE(test::warteBis([&] { return !laedt(d); }));
    EXPECT_FALSE(grau->isChecked()) << "a colour printer keeps the choice";
    gefunden(schwarz.drucker(QStringLiteral("localhost")));
    waehlen(d, 1);
    EXPECT_TRUE(grau->isChecked());
    waehlen(d, 0);
    EXPECT_FALSE(grau->isChecked()) << "grey set for the grey printer goes with it";
    waehlen(d, 1);
    starten(d)->click();
    std::optional<NetzDruckAuftrag> auftrag = test::warteAuf(ergebnis);
    ASSERT_TRUE(auftrag);
    EXPECT_EQ(auftrag->drucker.name, "Laser");
    EXPECT_TRUE(auftrag->grau);

    // Opened again with the grey printer chosen: ticked for it, not kept
    // for the colour printer.
    d = oeffnen();
    grau = test::element<QCheckBox>(d, "netzdruck_grau");
    EXPECT_TRUE(grau->isChecked());
    gefunden(bunt.drucker());
    waehlen(d, 1);
    EXPECT_FALSE(grau->isChecked());
    // The user's tick stays over the grey printer and back.
    QTest::mouseClick(grau, Qt::LeftButton);
    ASSERT_TRUE(grau->isChecked());
    waehlen(d, 0);
    waehlen(d, 1);
    EXPECT_TRUE(grau->isChecked());
    starten(d)->click();
    auftrag = test::warteAuf(ergebnis);
    ASSERT_TRUE(auftrag);
    EXPECT_EQ(auftrag->drucker.name, "Tinte");
    EXPECT_TRUE(auftrag->grau);
}

// Two printers of one host, announced with the same model under their own
// service names: two rows, each naming its service, each printed to.
TEST_F(NetzdruckDialogTest, ZweiDruckerEinesHostsNachIhremDienst) {
    IppDrucker farbe("Farbe", {"application/pdf"}, true);
    IppDrucker grau("Grau", {"application/pdf"}, false);
    QDialog* d = oeffnen();
    NetzDrucker a = farbe.drucker();
    NetzDrucker b = grau.drucker();
    for (auto [drucker, dienst] : {std::pair{&a, "Farbdrucker"}, {&b, "Graudrucker"}}) {
        drucker->name = QStringLiteral("Velmor Laser 9");
        drucker->dienst = QString::fromUtf8(dienst);
    }
    gefunden(a);
    gefunden(b);
    fertig();
    ASSERT_TRUE(test::warteBis([&] { return !laedt(d); }));
    ASSERT_EQ(zeilen(d), 2);
    EXPECT_EQ(text(d, "netzdruck_status"), "2 Drucker gefunden");
    const auto texte = [d](int zeile) {
        QStringList l;
        for (QLabel* t : test::element<QWidget>(d, QStringLiteral("netzdrucker_%1").arg(zeile))->findChildren<QLabel*>())
            l << t->text();
        return l;
    };
    EXPECT_EQ(texte(0), (QStringList{"Farbe", "127.0.0.1 · Farbdrucker · druckt PDF direkt"}));
    EXPECT_EQ(texte(1), (QStringList{"Velmor Laser 9", "127.0.0.1 · Graudrucker"}));
    waehlen(d, 1);
    EXPECT_TRUE(test::element<QCheckBox>(d, "netzdruck_grau")->isChecked());
    starten(d)->click();
    const std::optional<NetzDruckAuftrag> auftrag = test::warteAuf(ergebnis);
    ASSERT_TRUE(auftrag);
    EXPECT_EQ(auftrag->drucker.uri, b.uri);
    EXPECT_EQ(auftrag->drucker.dienst, "Graudrucker");
}

TEST_F(NetzdruckDialogTest, AdressenFehlerUndDieLetzteWahlGewinnt) {
    IppDrucker bild("Nur PNG", {"image/png"});
    QDialog* d = oeffnen();
    fertig();
    EXPECT_EQ(text(d, "netzdruck_status"), "0 Drucker gefunden");
    EXPECT_TRUE(sichtbar(d, "netzdruck_hinweis"));

    EXPECT_EQ(adresse(d, "ipp://[kaputt", false), "Ungültige Adresse");
    EXPECT_FALSE(starten(d)->isEnabled());

    // A typed address: listed, asked; one that takes neither PDF nor JPEG
    // cannot be printed to.
    EXPECT_EQ(adresse(d, QStringLiteral("127.0.0.1:%1").arg(bild.http.port())), QString());
    EXPECT_TRUE(sichtbar(d, "netzdruck_ungeeignet"));
    EXPECT_FALSE(starten(d)->isEnabled());
    // Found by the search under the same host, with formats: the typed
    // entry keeps its place, it has formats now.
    gefunden(bild.drucker().mit(std::nullopt, {"application/pdf"}, std::nullopt, QStringLiteral("Anders")));
    EXPECT_EQ(test::element<QWidget>(d, "netzdrucker_0")->findChild<QLabel*>()->text(), "Nur PNG");
    EXPECT_FALSE(d->findChild<QWidget*>("netzdrucker_1"));

    // A printer that takes the connection and never answers, then one that
    // answers: the first one's late failure changes nothing.
    auto stumm = std::make_unique<QTcpServer>();
    ASSERT_TRUE(stumm->listen(QHostAddress::AnyIPv4));
    IppDrucker pdf("PDF", {"application/pdf"});
    const auto a = NetzDrucker::ausAdresse(QStringLiteral("127.0.0.2:%1").arg(stumm->serverPort()));
    gefunden(a);
    gefunden(pdf.drucker(QStringLiteral("localhost")));
    test::element<QRadioButton>(d, "netzdrucker_1_wahl")->click();
    EXPECT_TRUE(laedt(d));
    EXPECT_TRUE(test::warteBis([&] { return stumm->hasPendingConnections(); }));
    waehlen(d, 2);
    EXPECT_TRUE(starten(d)->isEnabled());
    stumm.reset();
    // The silent printer's connection is gone; its failure must not reach
    // the dialog.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(sichtbar(d, "netzdruck_fehler"));
    EXPECT_TRUE(starten(d)->isEnabled());

    // A printer that is not there: its name and why, under the list.
    const quint16 frei = [] {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        return s.serverPort();
    }();
    gefunden(NetzDrucker::ausAdresse(QStringLiteral("127.0.0.3:%1").arg(frei)));
    waehlen(d, 3);
    EXPECT_EQ(text(d, "netzdruck_fehler"), "127.0.0.3 nicht erreichbar: Keine Verbindung zu 127.0.0.3");
    EXPECT_FALSE(starten(d)->isEnabled());
    test::element<QPushButton>(d, "netzdruck_abbrechen")->click();
    EXPECT_FALSE(test::warteAuf(ergebnis));
}

// A range pasted over and over into the field of a long document is
// checked on every keystroke without building its repeats (4000 times
// 1-50000 are 800 MB of page numbers); printing still gets them all.
TEST_F(NetzdruckDialogTest, WiederholterBereichJeTasteOhneSeineWiederholungen) {
    QDialog* d = oeffnen(0, 50000);
    auto* feld = test::element<QLineEdit>(d, "netzdruck_bereich");
    // As much as the field takes.
    QString bereich;
    for (int i = 0; i < 4000; ++i)
        bereich += QStringLiteral("1-50000,");
    EXPECT_EQ(test::unterGrenzen([&] {
                  feld->setText(bereich);
                  emit feld->textEdited(bereich);
                  bool gut = !sichtbar(d, "netzdruck_bereich_fehler");
                  // One more keystroke, one that spoils the range.
                  feld->setText(bereich + QStringLiteral("x"));
                  emit feld->textEdited(feld->text());
                  return gut && text(d, "netzdruck_bereich_fehler") == "Ungültige Angabe: x";
              },
                                 {.cpuSekunden = 20, .speicherMiB = 64})
                  .toStdString(),
              "");
}

TEST(NetzdruckDialog, KopienAusDemFeld) {
    for (const auto& [text, kopien] : {std::pair{"0", 1}, {"5000", 999}, {"abc", 1}, {"", 1}, {" 7 ", 7},
                                       {"0x10", 16}, {"-5", 1}, {"+3", 3}, {"99999999999999999999999", 999}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(netzdruck_dialog::_kopienLesen(QString::fromUtf8(text)), kopien);
    }
}

// The dialog with the real IPP printers of tests/skripte/netzdruck_test.sh
// (PDF and JPEG, JPEG only, PNG only), delivered by the test's own search;
// skipped elsewhere.
TEST_F(NetzdruckDialogTest, EchteDruckerMitIhrenFormaten) {
    QStringList adressen;
    for (const char* art : {"VELMOR_NETZ_PDF", "VELMOR_NETZ_JPEG", "VELMOR_NETZ_PNG"})
        adressen << qEnvironmentVariable(art);
    if (adressen.contains(QString()))
        GTEST_SKIP() << "nur unter tests/skripte/netzdruck_test.sh";
    // Each under a name of its own for the loopback, as the dialog keeps one
    // printer a host.
    const QStringList hosts{"localhost", "127.0.0.1", "::1"};
    QDialog* d = oeffnen(0, 3);
    for (int i = 0; i < 3; ++i) {
        QUrl u(adressen[i]);
        u.setHost(hosts[i]);
        gefunden(NetzDrucker::ausAdresse(u.toString()));
    }
    fertig();
    const QStringList erwartet{"druckt PDF direkt", "druckt seitenweise als Bild", "kein passendes Format"};
    for (int i = 2; i >= 0; --i) {
        SCOPED_TRACE(hosts[i].toStdString());
        waehlen(d, i);
        const QList<QLabel*> texte = test::element<QWidget>(d, QStringLiteral("netzdrucker_%1").arg(i))
                                         ->findChildren<QLabel*>();
        ASSERT_EQ(texte.size(), 2);
        EXPECT_EQ(texte[1]->text(), hosts[i] + " · " + erwartet[i]);
        EXPECT_EQ(starten(d)->isEnabled(), i < 2);
        EXPECT_EQ(sichtbar(d, "netzdruck_ungeeignet"), i == 2);
    }
    starten(d)->click();
    const std::optional<NetzDruckAuftrag> auftrag = test::warteAuf(ergebnis);
    ASSERT_TRUE(auftrag);
    EXPECT_TRUE(auftrag->drucker.pdf());
    EXPECT_TRUE(auftrag->drucker.modell.value_or(QString()).endsWith("Velmor PDF"));
}

// The host's channel object against a stand-in application: files queued
// until `bereit`, calls no service knows, and the close
// handshake with every kind of answer.

#include "gemeinsam/engine_hilfe.h"
#include "kanaele.h"

#include <QCloseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

using Seite = KanalBote::Seite;

// A window that asks the channel object, as the main window does.
class TestFenster : public QWidget {
public:
    VelmorKanaele* kanaele = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override {
        if (kanaele && !kanaele->SchliessenErlaubt())
            e->ignore();
    }
};

void abarbeiten() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class KanaeleTest : public ::testing::Test {
protected:
    void SetUp() override {
        fenster.kanaele = &kanaele;
        fenster.show();
        app.setzeHandler([this](const MethodenAufruf& a, KanalRueckgabe r) {
            erhalten << a;
            if (a.methode == u"schliessenAnfrage")
                fragen << r;
            else
                r.erfolg();
        });
    }

    // `bereit` from the stand-in application, with its reply.
    KanalErgebnis bereit(const QString& methode = QStringLiteral("bereit")) {
        std::optional<KanalErgebnis> ergebnis;
        app.aufrufen(methode, {}, [&](const KanalErgebnis& e) {
            ergebnis = e;
            erhalten << MethodenAufruf{QStringLiteral("(Antwort auf bereit)"), {}};
        });
        EXPECT_TRUE(test::warteBis([&] { return ergebnis.has_value(); }));
        return ergebnis.value_or(KanalErgebnis::nichtImplementiert());
    }
    // Closes the window; true when it closed.
    bool schliessen() {
        fenster.close();
        abarbeiten();
        return !fenster.isVisible();
    }
    // Answers the open question and lets the window react.
    void antworten(const std::function<void(const KanalRueckgabe&)>& wie) {
        ASSERT_TRUE(test::warteBis([&] { return !fragen.isEmpty(); }));
        wie(fragen.takeLast());
        abarbeiten();
    }

    KanalBote bote;
    TestFenster fenster;
    VelmorKanaele kanaele{&bote, &fenster};
    MethodChannel app{&bote, Seite::app, VelmorKanaele::systemKanal};
    QList<MethodenAufruf> erhalten;
    QList<KanalRueckgabe> fragen;
};

TEST_F(KanaeleTest, DateienWartenAufBereitUndKommenInIhrerReihenfolge) {
    kanaele.DateiOeffnen("/a/eins.pdf", true);
    kanaele.DateiOeffnen("/a/zwei.pdf", true);
    kanaele.DateiOeffnen("/a/drei.pdf", false);
    abarbeiten();
    EXPECT_TRUE(erhalten.isEmpty());
    // A name that differs only in case is not `bereit`.
    EXPECT_TRUE(bereit("Bereit").istNichtImplementiert());
    EXPECT_FALSE(kanaele.bereit());

    EXPECT_EQ(bereit(), KanalErgebnis::erfolg());
    ASSERT_TRUE(test::warteBis([&] { return erhalten.size() == 5; }));
    const QList<MethodenAufruf> erwartet = {
        {"(Antwort auf bereit)", {}},  // for "Bereit"
        {"zusammenfuehrenDatei", "/a/eins.pdf"},
        {"zusammenfuehrenDatei", "/a/zwei.pdf"},
        {"dateiGeoeffnet", "/a/drei.pdf"},
        {"(Antwort auf bereit)", {}},
    };
    EXPECT_EQ(erhalten, erwartet);

    // Once ready, a file goes at once; a later `bereit` sends nothing new.
    erhalten.clear();
    kanaele.DateiOeffnen("/a/vier.pdf", false);
    EXPECT_EQ(bereit(), KanalErgebnis::erfolg());
    ASSERT_TRUE(test::warteBis([&] { return erhalten.size() == 2; }));
    EXPECT_EQ(erhalten[0], (MethodenAufruf{"dateiGeoeffnet", "/a/vier.pdf"}));
}

TEST_F(KanaeleTest, UnbekannteAufrufeSindNichtImplementiert) {
    for (const QString& name : {VelmorKanaele::druckKanal, VelmorKanaele::signaturKanal, VelmorKanaele::ocrKanal}) {
        MethodChannel kanal(&bote, Seite::app, name);
        std::optional<KanalErgebnis> ergebnis;
        kanal.aufrufen("drucken", KanalWert::Karte{{"name", "x"}}, [&](const KanalErgebnis& e) { ergebnis = e; });
        ASSERT_TRUE(test::warteBis([&] { return ergebnis.has_value(); }));
        EXPECT_TRUE(ergebnis->istNichtImplementiert()) << name.toStdString();
    }
}

TEST_F(KanaeleTest, NurEinNeinHaeltDasFensterOffen) {
    // false keeps the window; a later close asks again.
    EXPECT_FALSE(schliessen());
    EXPECT_TRUE(kanaele.frageOffen());
    antworten([](const KanalRueckgabe& r) { r.erfolg(false); });
    EXPECT_TRUE(fenster.isVisible());
    EXPECT_FALSE(kanaele.frageOffen());
    EXPECT_FALSE(schliessen());
    antworten([](const KanalRueckgabe& r) { r.erfolg(true); });
    EXPECT_FALSE(fenster.isVisible());
    // Allowed once, allowed for good.
    fenster.show();
    EXPECT_TRUE(schliessen());
    EXPECT_TRUE(fragen.isEmpty());
}

TEST_F(KanaeleTest, AndereAntwortenFehlerUndFehlenderHandlerSchliessen) {
    const QList<std::pair<const char*, std::function<void(const KanalRueckgabe&)>>> schliessend = {
        {"null", [](const KanalRueckgabe& r) { r.erfolg(); }},
        {"Zahl", [](const KanalRueckgabe& r) { r.erfolg(qint32(0)); }},
        {"Fehler", [](const KanalRueckgabe& r) { r.fehler("x", "Die Prüfung schlug fehl"); }},
        // A reply the application dropped arrives as an error.
        {"fallen gelassen", [](const KanalRueckgabe&) {}},
        {"nicht implementiert", [](const KanalRueckgabe& r) { r.nichtImplementiert(); }},
    };
    for (const auto& [name, wie] : schliessend) {
        TestFenster f;
        VelmorKanaele k(&bote, &f);
        f.kanaele = &k;
        f.show();
        f.close();
        antworten(wie);
        EXPECT_FALSE(f.isVisible()) << name;
        EXPECT_FALSE(k.frageOffen()) << name;
        // Allowed for good: the next close goes through without a question.
        f.show();
        f.close();
        abarbeiten();
        EXPECT_FALSE(f.isVisible()) << name;
        EXPECT_TRUE(fragen.isEmpty()) << name;
    }
    // An application that installed no handler has nothing to keep.
    app.setzeHandler({});
    fenster.close();
    ASSERT_TRUE(test::warteBis([&] { return !fenster.isVisible(); }));
}

TEST_F(KanaeleTest, EinZweitesSchliessenWaehrendDerFrageFragtNichtNeu) {
    EXPECT_FALSE(schliessen());
    EXPECT_FALSE(schliessen());
    EXPECT_FALSE(schliessen());
    ASSERT_TRUE(test::warteBis([&] { return !fragen.isEmpty(); }));
    abarbeiten();
    EXPECT_EQ(fragen.size(), 1);
    EXPECT_TRUE(kanaele.frageOffen());
    // The one answer decides.
    antworten([](const KanalRueckgabe& r) { r.erfolg(true); });
    EXPECT_FALSE(fenster.isVisible());
}

TEST_F(KanaeleTest, EineNieBeantworteteFrageHaeltDasFenster) {
    // The window can then only be ended by other means than a close
    // request; a close request never asks twice.
    EXPECT_FALSE(schliessen());
    ASSERT_TRUE(test::warteBis([&] { return fragen.size() == 1; }));
    const KanalRueckgabe offen = fragen.takeFirst();
    EXPECT_FALSE(schliessen());
    abarbeiten();
    EXPECT_TRUE(fragen.isEmpty());
    EXPECT_TRUE(fenster.isVisible());
    EXPECT_TRUE(kanaele.frageOffen());
    offen.erfolg(false);
    abarbeiten();
    EXPECT_FALSE(kanaele.frageOffen());
    EXPECT_TRUE(fenster.isVisible());
}

}  // namespace

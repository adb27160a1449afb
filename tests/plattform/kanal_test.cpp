// Method channels over the messenger: calls and their three kinds of
// reply, delivery from the event loop, answers that a handler forgot or
// gave twice, and bytes that are not a call.

#include "gemeinsam/engine_hilfe.h"
#include "plattform/kanal.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

using Seite = KanalBote::Seite;

// Lets every posted delivery and reply run (each takes one round).
void abarbeiten() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct Antworten {
    QList<KanalErgebnis> liste;
    MethodChannel::Ergebnis merken() {
        return [this](const KanalErgebnis& e) { liste << e; };
    }
    bool warten(qsizetype n) {
        return test::warteBis([&] { return liste.size() >= n; });
    }
};

TEST(Kanal, AufrufeErreichenDieAndereSeiteUndKommenMitIhrerAntwortZurueck) {
    KanalBote bote;
    MethodChannel host(&bote, Seite::host, "k");
    MethodChannel app(&bote, Seite::app, "k");
    QList<MethodenAufruf> angekommen;
    app.setzeHandler([&](const MethodenAufruf& a, KanalRueckgabe r) {
        angekommen << a;
        if (a.methode == u"wert")
            r.erfolg(KanalWert::Karte{{"echo", a.argument}});
        else if (a.methode == u"fehler")
            r.fehler("ocr", "Texterkennung fehlgeschlagen: x");
        else
            r.nichtImplementiert();
    });
    Antworten antworten;
    const KanalWert argument = KanalWert::Liste{qint64(1) << 40, QByteArray(), "ä"};
    host.aufrufen("wert", argument, antworten.merken());
    // Delivered from the event loop, never inside the call.
    EXPECT_TRUE(angekommen.isEmpty());
    host.aufrufen("fehler", {}, antworten.merken());
    host.aufrufen("anders", {}, antworten.merken());
    ASSERT_TRUE(antworten.warten(3));
    EXPECT_EQ(angekommen.size(), 3);
    EXPECT_EQ(antworten.liste[0], KanalErgebnis::erfolg(KanalWert::Karte{{"echo", argument}}));
    EXPECT_EQ(antworten.liste[1], KanalErgebnis::fehler({"ocr", "Texterkennung fehlgeschlagen: x", {}}));
    EXPECT_TRUE(antworten.liste[2].istNichtImplementiert());

    // The handler belongs to the app's end: a call from the app itself
    // finds no handler on the host's end.
    app.aufrufen("wert", {}, antworten.merken());
    ASSERT_TRUE(antworten.warten(4));
    EXPECT_TRUE(antworten.liste[3].istNichtImplementiert());
}

TEST(Kanal, OhneHandlerIstNichtsImplementiert) {
    KanalBote bote;
    MethodChannel host(&bote, Seite::host, "k");
    Antworten antworten;
    host.aufrufen("bereit", {}, antworten.merken());
    ASSERT_TRUE(antworten.warten(1));
    EXPECT_TRUE(antworten.liste[0].istNichtImplementiert());
    {
        // A channel that ends takes its handler with it.
        MethodChannel app(&bote, Seite::app, "k");
        app.setzeHandler([](const MethodenAufruf&, KanalRueckgabe r) { r.erfolg(true); });
    }
    host.aufrufen("bereit", {}, antworten.merken());
    ASSERT_TRUE(antworten.warten(2));
    EXPECT_TRUE(antworten.liste[1].istNichtImplementiert());
}

TEST(Kanal, JederAufrufWirdGenauEinmalBeantwortet) {
    KanalBote bote;
    MethodChannel host(&bote, Seite::host, "k");
    MethodChannel app(&bote, Seite::app, "k");
    std::optional<KanalRueckgabe> behalten;
    app.setzeHandler([&](const MethodenAufruf& a, KanalRueckgabe r) {
        if (a.methode == u"zweimal") {
            r.erfolg(qint32(1));
            r.erfolg(qint32(2));
            r.fehler("x", "y");
        } else if (a.methode == u"spaeter") {
            behalten = r;
        }
        // "vergessen": the reply goes unanswered.
    });
    Antworten antworten;
    host.aufrufen("zweimal", {}, antworten.merken());
    host.aufrufen("vergessen", {}, antworten.merken());
    ASSERT_TRUE(antworten.warten(2));
    EXPECT_EQ(antworten.liste[0], KanalErgebnis::erfolg(qint32(1)));
    ASSERT_TRUE(antworten.liste[1].istFehler());
    EXPECT_EQ(antworten.liste[1].fehlerWert().code, "keine_antwort");

    // A handler may keep the reply and answer later; until then, and while
    // a copy of it is kept, nothing arrives.
    host.aufrufen("spaeter", {}, antworten.merken());
    ASSERT_TRUE(test::warteBis([&] { return behalten.has_value(); }));
    abarbeiten();
    EXPECT_EQ(antworten.liste.size(), 2);
    behalten->erfolg("jetzt");
    EXPECT_TRUE(behalten->beantwortet());
    behalten.reset();
    ASSERT_TRUE(antworten.warten(3));
    EXPECT_EQ(antworten.liste[2], KanalErgebnis::erfolg("jetzt"));
    abarbeiten();
    EXPECT_EQ(antworten.liste.size(), 3);
}

TEST(Kanal, UnlesbareBytesWerdenMitFormatfehlerBeantwortet) {
    KanalBote bote;
    MethodChannel app(&bote, Seite::app, "k");
    int aufrufe = 0;
    app.setzeHandler([&](const MethodenAufruf&, KanalRueckgabe r) {
        ++aufrufe;
        r.erfolg();
    });
    QList<QByteArray> antworten;
    for (const QByteArray& kaputt : {QByteArray::fromHex("0301000000"), QByteArray::fromHex("07ff"), QByteArray()})
        bote.senden(Seite::host, "k", kaputt, [&](const QByteArray& a) { antworten << a; });
    ASSERT_TRUE(test::warteBis([&] { return antworten.size() == 3; }));
    EXPECT_EQ(aufrufe, 0);
    for (const QByteArray& a : antworten) {
        const KanalErgebnis e = kanal_codec::ergebnisDekodieren(a);
        ASSERT_TRUE(e.istFehler());
        EXPECT_EQ(e.fehlerWert().code, "format");
    }

    // A reply that cannot be read reaches the caller as such an error too.
    MethodChannel host(&bote, Seite::host, "roh");
    bote.setzeEmpfaenger(Seite::app, "roh", [](const QByteArray&, KanalBote::Antwort a) { a("\x07"); });
    Antworten ergebnisse;
    host.aufrufen("x", {}, ergebnisse.merken());
    ASSERT_TRUE(ergebnisse.warten(1));
    ASSERT_TRUE(ergebnisse.liste[0].istFehler());
    EXPECT_EQ(ergebnisse.liste[0].fehlerWert().code, "format");
}

}  // namespace

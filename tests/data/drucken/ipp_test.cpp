// The IPP encoder and decoder byte for byte, the printer value, the test of
// local hosts, and the client's limits against a loopback responder. The
// exchange with a real IPP printer runs in the printing namespace
// (IppEcht.*, tests/skripte/drucken_test.sh).
#include "data/drucken/escl.h"
#include "data/drucken/ipp.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/http_antwortgeber.h"
#include "gemeinsam/ipp_bauen.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "kern/fehler.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Both aliases are function pointers, so a call must pass every argument; default arguments do not
// work through them. An entry is one tag byte, a two-byte name length, the name, a two-byte value
// length and the value.
constexpr auto* eintrag = &test::ippEintrag;
constexpr auto* antwort = &test::ippAntwort;

}  // namespace

TEST(Ipp, AnfragenByteFuerByte) {
    IppKlient klient;
    const NetzDrucker d = NetzDrucker::ausAdresse("ipp://192.168.1.20:631/ipp/print");
    QList<ipp::Attribut> op = IppKlient::_kopf(d);
    op.append({"requested-attributes",
               0x44,
               {QString("printer-name"), QString("printer-info"), QString("printer-make-and-model"),
                QString("document-format-supported"), QString("color-supported")}});
    // This draws the first id of a fresh client. The header expected below therefore holds request
    // id 00000001, and the next draw must give 2, so no other request may be built before it.
    const QByteArray a = ipp::ippAnfrage(klient._naechsteId(), 0x000B, op);
    EXPECT_TRUE(a.startsWith(QByteArray::fromHex("0101000B0000000101") + QByteArray::fromHex("470012") +
                             "attributes-charset" + QByteArray::fromHex("0005") + "utf-8"));
    EXPECT_TRUE(a.endsWith(QByteArray::fromHex("440000000F") + "color-supported" + QByteArray::fromHex("03")));
    // The attribute has five values. Only the first carries the name; each later one repeats tag
    // 0x44 with a name length of 0000.
    EXPECT_EQ(a.count(QByteArray::fromHex("440000")), 4) << "four further values without a name";
    // The two lengths are counted in bytes: 0x000B for the 11 of "printer-uri" and 0x0020 for the
    // 32 of the address.
    EXPECT_TRUE(a.contains(QByteArray::fromHex("45000B") + "printer-uri" + QByteArray::fromHex("0020") +
                           "ipp://192.168.1.20:631/ipp/print"));
    EXPECT_EQ(klient._naechsteId(), 2);

    // One copy in colour: no job group, the document right after the end.
    const QByteArray druck = ipp::ippAnfrage(3, 0x0002, IppKlient::_kopf(d), {});
    // The end tag 03 follows the address directly, so printer-uri must stay the last attribute of
    // the head, and an empty job list must not write its group tag 02.
    EXPECT_TRUE(druck.endsWith("ipp://192.168.1.20:631/ipp/print" + QByteArray::fromHex("03")));
    // Values of every kind; a range and a boolean.
    const QByteArray werte =
        ipp::ippAnfrage(1, 2, {}, {{"copies", 0x21, {qint32(-2)}}, {"b", 0x22, {true}}, {"r", 0x33, {std::pair{1, 9}}}});
    // The empty operation group still writes its tag, which is why 01 and 02 stand side by side.
    // Integers are four bytes, high byte first: -2 becomes FFFFFFFE, and the range 1 to 9 becomes
    // two such numbers in one value.
    EXPECT_TRUE(werte.endsWith(QByteArray::fromHex("0102") + eintrag(0x21, "copies", QByteArray::fromHex("FFFFFFFE")) +
                               eintrag(0x22, "b", QByteArray::fromHex("01")) +
                               eintrag(0x33, "r", QByteArray::fromHex("0000000100000009")) + QByteArray::fromHex("03")));

    // The input has 7 + 2 + 4 + 300 = 313 characters and is cut to 200.
    EXPECT_EQ(IppKlient::_kuerzen("Bericht\n\tEnde" + QString(300, 'x')).size(), 200);
    EXPECT_TRUE(IppKlient::_kuerzen("a\nb").startsWith("a b"));
}

TEST(Ipp, AntwortenLesen) {
    // A value with language holds two parts, each behind its own two-byte length. "Büro!" takes
    // six bytes in UTF-8 because ü needs two, so the stated 5 must drop the exclamation mark.
    const QByteArray mitSprache = QByteArray::fromHex("0002") + "de" + QByteArray::fromHex("0005") + "Büro!";
    const ipp::Antwort a = ipp::ippAntwortLesen(antwort(
        0x0001,
        QByteArray::fromHex("01") + eintrag(0x47, "attributes-charset", "utf-8") + QByteArray::fromHex("04") +
            eintrag(0x49, "document-format-supported", "Application/PDF") + eintrag(0x49, "", "image/jpeg") +
            eintrag(0x22, "color-supported", QByteArray::fromHex("01")) +
            eintrag(0x21, "copies-default", QByteArray::fromHex("00000002")) +
            eintrag(0x35, "printer-info", mitSprache) + eintrag(0x21, "kurz", QByteArray::fromHex("0001")) +
            // The same name in a later group is dropped with its further value.
            QByteArray::fromHex("04") + eintrag(0x49, "document-format-supported", "text/plain") +
            eintrag(0x49, "", "image/png") + QByteArray::fromHex("03") + "danach nichts mehr"));
    EXPECT_EQ(a.status, 1);
    // The spelling stays as the printer sent it; ignoring case is left to the questions asked of
    // the printer value, such as jpeg() further down.
    EXPECT_EQ(a.attribute.value("document-format-supported"),
              (QList<ipp::Wert>{QString("Application/PDF"), QString("image/jpeg")}));
    EXPECT_EQ(a.attribute.value("color-supported"), QList<ipp::Wert>{true});
    EXPECT_EQ(a.attribute.value("copies-default"), QList<ipp::Wert>{qint32(2)});
    EXPECT_EQ(a.attribute.value("printer-info"), QList<ipp::Wert>{QString::fromUtf8("Büro")}) << "5 bytes";
    // An integer needs four bytes. With two, the value is kept as raw bytes instead of being read
    // as a number or dropped.
    EXPECT_EQ(a.attribute.value("kurz"), QList<ipp::Wert>{QByteArray::fromHex("0001")});
    // Six different names came before the end tag; neither the repeated group nor the text after
    // 03 adds one.
    EXPECT_EQ(a.attribute.size(), 6);

    // Cut anywhere: what stood before the cut is kept.
    const QByteArray ganz = antwort(0, eintrag(0x42, "printer-name", "Laser") + eintrag(0x41, "printer-info", "Flur"));
    // Starts at 8, the length of the fixed header, because anything shorter throws instead of
    // giving a partial result.
    for (qsizetype n = 8; n < ganz.size(); ++n) {
        const ipp::Antwort t = ipp::ippAntwortLesen(ganz.first(n));
        EXPECT_LE(t.attribute.size(), 2);
        // Header 8, tag and name length 3, "printer-name" 12, value length 2, "Laser" 5: from 30
        // bytes on the first attribute is complete and must survive the cut.
        if (n >= 8 + 3 + 12 + 2 + 5)
            EXPECT_EQ(t.attribute.value("printer-name"), QList<ipp::Wert>{QString("Laser")}) << n;
    }
    EXPECT_THROW(ipp::ippAntwortLesen("kurz"), FormatFehler);
    // The language length claims 9 bytes where only 2 follow. That gives an empty text, not an
    // exception.
    EXPECT_EQ(ipp::_mitSprache(QByteArray::fromHex("0009") + "de"), QString());
}

TEST(Ipp, FeindlicheAntwortenInLinearerZeit) {
    // Megabytes of values, of additional values without a name, of group
    // tags and of random bytes: read once, bounded.
    QByteArray zufall(4 << 20, '\0');
    // The fixed seed makes the random bytes the same in every run, so a failure can be repeated.
    QRandomGenerator erzeuger(7);
    for (char& c : zufall)
        c = char(erzeuger.bounded(256));
    for (const QByteArray& boese : {antwort(0, eintrag(0x44, "a", "b").repeated(200000)),
                                    antwort(0, eintrag(0x44, "a", "b") + eintrag(0x44, "", "c").repeated(400000)),
                                    antwort(0, QByteArray(4 << 20, '\x04')), zufall}) {
        // The parsed result is thrown away; what counts is that reading ends within the limits.
        EXPECT_EQ(test::unterGrenzen([&] {
                      ipp::ippAntwortLesen(boese);
                      return true;
                  }),
                  QString());
    }
}

TEST(Ipp, DruckerAusAdresseUndLokaleHosts) {
    struct Fall {
        const char* eingabe;
        const char* uri;
        const char* http;
    };
    // Blanks are trimmed, and a missing scheme, port or path becomes ipp, 631 and /ipp/print. A
    // given port or path stays, but a bare "/" counts as no path. https turns into ipps and still
    // gets 631, not 443.
    for (const Fall& f : {Fall{"  drucker.local ", "ipp://drucker.local:631/ipp/print", "http://drucker.local:631/ipp/print"},
                          Fall{"10.0.0.5:8631", "ipp://10.0.0.5:8631/ipp/print", "http://10.0.0.5:8631/ipp/print"},
                          Fall{"https://laser/ipp/faxout", "ipps://laser:631/ipp/faxout", "https://laser:631/ipp/faxout"},
                          Fall{"http://laser:80/", "ipp://laser:80/ipp/print", "http://laser:80/ipp/print"}}) {
        SCOPED_TRACE(f.eingabe);
        const NetzDrucker d = NetzDrucker::ausAdresse(f.eingabe);
        EXPECT_EQ(d.uri.toString(), f.uri);
        EXPECT_EQ(d.http().toString(), f.http);
        EXPECT_EQ(d.name, d.uri.host());
        // An address alone says nothing about formats, so pdf() is false until they are filled in.
        EXPECT_FALSE(d.pdf());
    }
    EXPECT_THROW(NetzDrucker::ausAdresse("ipp://[kaputt"), FormatFehler);
    const NetzDrucker a = NetzDrucker::ausAdresse("laser");
    EXPECT_EQ(a.mit(true, {"application/pdf"}, QString("Modell")), a) << "equal by address";
    EXPECT_TRUE(a.mit(std::nullopt, {"application/pdf"}).pdf());

    for (const char* lokal : {"LOCALHOST", "drucker.local", "127.0.0.1", "169.254.3.4", "10.1.2.3", "172.16.0.1",
                              "172.31.255.255", "192.168.0.9", "[fd00::1]", "fe80::1"})
        EXPECT_TRUE(escl::istLokaleAdresse(lokal)) << lokal;
    for (const char* fremd : {"172.15.0.1", "172.32.0.1", "192.169.1.1", "8.8.8.8", "2001:db8::1", "scanner"})
        EXPECT_FALSE(escl::istLokaleAdresse(fremd)) << fremd;
}

TEST(Ipp, KlientGegenEinenAntwortgeber) {
    test::HttpAntwortgeber drucker;
    IppKlient klient;
    const NetzDrucker d = NetzDrucker::ausAdresse(QStringLiteral("127.0.0.1:%1").arg(drucker.port()));
    struct Fall {
        int http;
        QByteArray koerper;
        QString fehler;
    };
    // An IPP refusal arrives with HTTP 200, so both status values have to be checked. The 503 has
    // an empty body and must be reported by its HTTP status, not as too short. HTTP 0 makes the
    // responder send an answer without end, which the client cuts off at its size limit.
    const QList<Fall> faelle{
        {200,
         antwort(0, eintrag(0x41, "printer-info", " Flur ") + eintrag(0x41, "printer-make-and-model", "Laser 9") +
                        eintrag(0x49, "document-format-supported", "IMAGE/JPEG") +
                        eintrag(0x22, "color-supported", QByteArray::fromHex("00"))),
         "(kein Fehler)"},
        {200, antwort(0x0400, {}), "Drucker lehnt die Anfrage ab (IPP 0x0400)"},
        {503, {}, "Drucker antwortet nicht wie erwartet (503)"},
        {200, "kurz", "IPP-Antwort zu kurz"},
        {0, {}, "Antwort von 127.0.0.1 zu groß"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.fehler.toStdString());
        // The lambda refers to the current case, so it has to be replaced before a request is made
        // after the loop.
        drucker.antworten = [&](const QByteArray&) { return std::pair{f.http, f.koerper}; };
        EXPECT_EQ(test::fehlerVon(klient.eigenschaften(d)), f.fehler);
    }
    drucker.antworten = [&](const QByteArray&) { return std::pair{200, faelle[0].koerper}; };
    const NetzDrucker reich = test::warteAuf(klient.eigenschaften(d));
    // The reported name is trimmed and takes the place of the host name.
    EXPECT_EQ(reich.name, "Flur");
    EXPECT_EQ(reich.modell, "Laser 9");
    EXPECT_TRUE(reich.jpeg());
    EXPECT_EQ(reich.farbe, false);
    EXPECT_TRUE(drucker.letzterKopf.toLower().contains("content-type: application/ipp"));

    // 0x040A and 0x0507 have messages of their own; another refusal such as 0x0400 shows its code
    // in hex.
    for (const auto& [status, meldung] :
         {std::pair{0x040A, "Der Drucker kann dieses Format nicht drucken"},
          std::pair{0x0507, "Drucker ist gerade beschäftigt"}, std::pair{0x0400, "Drucker lehnt den Auftrag ab (IPP 0x0400)"},
          std::pair{0x0000, "(kein Fehler)"}}) {
        QByteArray erhalten;
        drucker.antworten = [&](const QByteArray& k) {
            erhalten = k;
            return std::pair{200, antwort(quint16(status), {})};
        };
        EXPECT_EQ(test::fehlerVon(klient.drucken(d, "%PDF-1.7 Inhalt", "application/pdf", true, 2, "Bericht")),
                  QString::fromUtf8(meldung));
        // Two copies in grey need the job group: tag 02, copies, colour mode, end tag, then the
        // document bytes unchanged.
        EXPECT_TRUE(erhalten.endsWith(QByteArray::fromHex("02") + eintrag(0x21, "copies", QByteArray::fromHex("00000002")) +
                                      eintrag(0x44, "print-color-mode", "monochrome") + QByteArray::fromHex("03") +
                                      "%PDF-1.7 Inhalt"));
    }
    klient.schliessen();
    // The responder is still listening, so this error comes from the closed client itself.
    EXPECT_EQ(test::fehlerVon(klient.eigenschaften(d)), "Drucker nicht erreichbar");
}

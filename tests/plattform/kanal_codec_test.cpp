// The standard codec: every value kind survives the trip through bytes,
// the bytes are the standard layout, and bytes that are not one
// well-formed message are refused with FormatFehler.

#include "kern/fehler.h"
#include "plattform/kanal_codec.h"

#include <QList>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Adjacent string literals are joined before the call, so the gaps in the test data only mark
// where one field ends and the next begins.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// Wraps the number 1 in `tiefe` lists, so 2 gives [[1]] and 0 gives the bare number. The tests use
// it on both sides of the depth limit: maxTiefe must decode, maxTiefe + 1 must be refused.
KanalWert tiefeListe(int tiefe) {
    KanalWert w = qint32(1);
    for (int i = 0; i < tiefe; ++i)
        w = KanalWert::Liste{w};
    return w;
}

TEST(KanalCodec, JedeArtKommtUnveraendertZurueck) {
    // Keys need not be text: a number and null serve as keys here too. The byte array is given its
    // length because a plain C string would end at the zero byte.
    const KanalWert::Karte verschachtelt = {
        {"liste", KanalWert::Liste{qint32(1), "zwei", KanalWert::Liste{}, KanalWert::Karte{}}},
        {qint32(7), KanalWert::Karte{{"tief", KanalWert::Liste{3.5, QByteArray("\x00\xff", 2), nullptr}}}},
        {nullptr, false},
    };
    // The text lengths sit on both sides of the points where the size field grows: 253 still fits
    // in one byte, 254 needs fe and two bytes, 65536 needs ff and four.
    const QList<KanalWert> werte = {
        {},
        true,
        false,
        qint32(0),
        std::numeric_limits<qint32>::min(),
        std::numeric_limits<qint32>::max(),
        qint64(5),  // stays an int64 although it would fit in 32 bits
        std::numeric_limits<qint64>::min(),
        std::numeric_limits<qint64>::max(),
        0.0,
        -0.0,
        3.141592653589793,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::denorm_min(),
        QString(),
        QStringLiteral("Grüße 𝄞 ǅ"),
        QString(253, u'a'),
        QString(254, u'b'),
        QString(65535, u'c'),
        QString(65536, u'd'),
        QByteArray(),
        QByteArray(70000, '\x07'),
        KanalWert::Liste{},
        KanalWert::Karte{},
        verschachtelt,
        // A double after an odd number of bytes is padded to its boundary.
        KanalWert::Liste{true, 1.5, "x", 2.5, KanalWert::Karte{{"z", -1.25}}},
        tiefeListe(kanal_codec::maxTiefe),
    };
    // A failure shows only the first 40 bytes, since some of these messages run to tens of
    // thousands.
    for (const KanalWert& w : werte) {
        const QByteArray bytes = kanal_codec::kodieren(w);
        EXPECT_EQ(kanal_codec::dekodieren(bytes), w) << bytes.left(40).toHex().toStdString();
    }
    // NaN is unequal even to itself, so it cannot stand in the list above and is checked by its
    // property instead.
    const KanalWert nan = kanal_codec::dekodieren(kanal_codec::kodieren(std::nan("")));
    ASSERT_NE(nan.als<double>(), nullptr);
    EXPECT_TRUE(std::isnan(*nan.als<double>()));
    // -0.0 == 0.0 holds, so comparing doubles would not notice a lost sign; only the sign bit
    // shows it.
    EXPECT_TRUE(std::signbit(*kanal_codec::dekodieren(kanal_codec::kodieren(-0.0)).als<double>()));
    EXPECT_EQ(kanal_codec::dekodieren(kanal_codec::kodieren(qint64(5))).art(), KanalWert::Art::ganz64);
}

// Pins the bytes themselves, which a round trip cannot do: an encoder and decoder sharing the same
// mistake would still agree with each other.
TEST(KanalCodec, BytesFolgenDemStandardFormat) {
    // Numbers are little-endian, so -2 becomes 03 fe ff ff ff. The double 1.0 has its type byte at
    // offset 0, then seven zero bytes, so that its eight bytes start at offset 8. A text's size
    // counts UTF-8 bytes, not characters: "ä" has size 2.
    const QList<std::pair<KanalWert, QByteArray>> faelle = {
        {{}, hex("00")},
        {true, hex("01")},
        {false, hex("02")},
        {qint32(-2), hex("03feffffff")},
        {qint64(0x0102030405060708), hex("040807060504030201")},
        {1.0, hex("06" "00000000000000" "000000000000f03f")},
        {"ä", hex("0702c3a4")},
        {QString(254, u'a'), hex("07fefe00") + QByteArray(254, 'a')},
        {QString(65536, u'a'), hex("07ff00000100") + QByteArray(65536, 'a')},
        {QByteArray("\x01\x02", 2), hex("08020102")},
        {KanalWert::Liste{qint32(1), nullptr}, hex("0c020301000000" "00")},
        {KanalWert::Karte{{"a", true}}, hex("0d01070161" "01")},
    };
    for (const auto& [wert, bytes] : faelle)
        EXPECT_EQ(kanal_codec::kodieren(wert).toHex(), bytes.toHex());

    // A method call is its name and its argument; a reply carries 0 and the
    // value, 1 and code, message and details, or nothing at all.
    EXPECT_EQ(kanal_codec::aufrufKodieren({"bereit", {}}).toHex(), hex("0706626572656974" "00").toHex());
    EXPECT_EQ(kanal_codec::ergebnisKodieren(KanalErgebnis::erfolg(false)).toHex(), hex("0002").toHex());
    EXPECT_EQ(kanal_codec::ergebnisKodieren(KanalErgebnis::fehler({"ocr", "kaputt", {}})).toHex(),
              hex("01" "07036f6372" "07066b6170757474" "00").toHex());
    // Empty bytes cannot be confused with a success that carries null, because that still has its
    // leading 0 and a type byte.
    EXPECT_TRUE(kanal_codec::ergebnisKodieren(KanalErgebnis::nichtImplementiert()).isEmpty());
}

TEST(KanalCodec, AufrufeUndAntwortenKommenZurueck) {
    const MethodenAufruf aufruf{"drucken", KanalWert::Karte{{"seiten", KanalWert::Liste{qint32(1), qint32(2)}},
                                                             {"bytes", QByteArray()}}};
    EXPECT_EQ(kanal_codec::aufrufDekodieren(kanal_codec::aufrufKodieren(aufruf)), aufruf);
    for (const KanalErgebnis& e :
         {KanalErgebnis::erfolg(), KanalErgebnis::erfolg(KanalWert::Karte{{"text", "Seite 1"}}),
          KanalErgebnis::fehler({"drucker", "Drucker nicht gefunden: x", {}}),
          KanalErgebnis::fehler({"signatur", "", KanalWert::Liste{qint64(1)}}), KanalErgebnis::nichtImplementiert()})
        EXPECT_EQ(kanal_codec::ergebnisDekodieren(kanal_codec::ergebnisKodieren(e)), e);
    // A fourth value of an error reply (a trace some senders add) is read
    // over.
    EXPECT_EQ(kanal_codec::ergebnisDekodieren(hex("01" "070161" "070162" "00" "070163")),
              KanalErgebnis::fehler({"a", "b", {}}));
}

// Each row breaks one rule. The text claims ten bytes where two follow, and the huge list
// announces 4294967295 elements with none behind it. The row that is too deep is encoded while the
// table is built, outside EXPECT_THROW, so kodieren must accept that depth and the refusal has to
// come from dekodieren.
TEST(KanalCodec, FehlerhafteNachrichtenWerdenAbgelehnt) {
    const QList<std::pair<const char*, QByteArray>> werte = {
        {"leer", QByteArray()},
        {"unbekannter Typ", hex("05")},
        {"Typ einer Liste von Zahlen", hex("0900")},
        {"abgeschnittene Zahl", hex("030102")},
        {"abgeschnittene Kommazahl", hex("06000000")},
        {"Text länger als die Nachricht", hex("070a6162")},
        {"abgeschnittene Größe", hex("07fe01")},
        {"riesige Liste", hex("0cffffffffff")},
        {"riesige Karte", hex("0dff00000100" "00")},
        {"Karte ohne Wert", hex("0d01" "00")},
        {"Bytes danach", hex("0000")},
        {"zu tief", kanal_codec::kodieren(tiefeListe(kanal_codec::maxTiefe + 1))},
    };
    for (const auto& [name, bytes] : werte)
        EXPECT_THROW(kanal_codec::dekodieren(bytes), FormatFehler) << name;

    // The first row holds two well-formed values, the number 1 and null; it is refused only
    // because a method name must be text.
    const QList<std::pair<const char*, QByteArray>> aufrufe = {
        {"Name ist kein Text", hex("0301000000" "00")},
        {"ohne Argument", hex("070161")},
        {"Bytes danach", hex("070161" "00" "00")},
    };
    for (const auto& [name, bytes] : aufrufe)
        EXPECT_THROW(kanal_codec::aufrufDekodieren(bytes), FormatFehler) << name;

    // Details may be null but not absent: the last row ends after code and message, where a 00
    // would have completed it.
    const QList<std::pair<const char*, QByteArray>> antworten = {
        {"unbekannte Marke", hex("0200")},
        {"Erfolg ohne Wert", hex("00")},
        {"Code ist kein Text", hex("01" "00" "070162" "00")},
        {"Meldung ist eine Zahl", hex("01" "070161" "0301000000" "00")},
        {"ohne Details", hex("01" "070161" "070162")},
    };
    for (const auto& [name, bytes] : antworten)
        EXPECT_THROW(kanal_codec::ergebnisDekodieren(bytes), FormatFehler) << name;
}

TEST(KanalCodec, ArgumentLeserFallenAufIhreVorgabeZurueck) {
    const KanalWert karte = KanalWert::Karte{
        {"name", "Drucker"}, {"kopien", qint32(3)},  {"gross", qint64(0x1'0000'0005)},
        {"daten", QByteArray("PDF")}, {"farbe", true}, {"zahl", 2.0},
        {"optionen", KanalWert::Karte{}}, {"seiten", KanalWert::Liste{qint32(1)}},
    };
    EXPECT_EQ(karte.text("name"), "Drucker");
    EXPECT_EQ(karte.text("kopien"), "");
    EXPECT_EQ(karte.text("fehlt"), "");
    EXPECT_EQ(karte.ganzzahl("kopien", 1), 3);
    EXPECT_EQ(karte.ganzzahl("gross", 1), 5);  // the low 32 bits
    // A double is not converted, even when it is whole: 2.0 gives the fallback 1.
    EXPECT_EQ(karte.ganzzahl("zahl", 1), 1);
    EXPECT_EQ(karte.ganzzahl("fehlt", 9), 9);
    EXPECT_EQ(karte.bytes("daten"), "PDF");
    EXPECT_TRUE(karte.bytes("name").isEmpty());
    EXPECT_TRUE(karte.wahrheit("farbe"));
    // A number other than zero does not count as true; only a real bool does.
    EXPECT_FALSE(karte.wahrheit("kopien"));
    EXPECT_NE(karte.karte("optionen"), nullptr);
    // The map and list readers return a pointer, null for a value of another kind, so an empty map
    // stays distinct from none.
    EXPECT_EQ(karte.karte("seiten"), nullptr);
    ASSERT_NE(karte.liste("seiten"), nullptr);
    EXPECT_EQ(karte.liste("seiten")->size(), 1u);
    // No map at all: every reader gives its fallback.
    EXPECT_EQ(KanalWert("x").text("name"), "");
    EXPECT_EQ(KanalWert().ganzzahl("kopien", 4), 4);
}

}  // namespace

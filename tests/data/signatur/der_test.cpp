// DER nodes: reading keeps the bytes, only changed nodes are encoded anew;
// the builders produce DER; certificates are read from their structure.
#include "data/signatur/der.h"
#include "kern/fehler.h"
#include "data/signatur/x509.h"
#include "data/signatur/cms.h"
#include "data/signatur/krypto_testhilfe.h"
#include "gemeinsam/grenzen.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Spaces in the literals merely group octets for the reader, since fromHex skips characters that
// are not hex digits.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Returns the message of the first FormatFehler, or an empty string if reading succeeds. Asking
// for the children matters because the reader may accept an outer node whose contents are broken,
// as in 3003 0405 00. The children's own contents are not descended into here.
QString fehlerVon(const QByteArray& bytes) {
    try {
        const Der d = Der::lesen(bytes);
        d.kinder();
    } catch (const FormatFehler& f) {
        return f.meldung();
    }
    return {};
}

}  // namespace

TEST(Der, UnveraendertBleibtJedesByteAuchNichtMinimaleLaengen) {
    // SEQUENCE { SEQUENCE { OCTET STRING 010203 } }, every length in the
    // long form although the short one would do.
    const QByteArray eingabe = hex("30 81 09 30 81 06 04 81 03 01 02 03");
    const Der wurzel = Der::lesen(eingabe);
    EXPECT_EQ(wurzel.kodieren(), eingabe);
    // kind(0) hands out a handle to the same node that the root holds, not a detached copy. The
    // later append through innen therefore shows up when wurzel is encoded.
    Der innen = wurzel.kind(0);
    EXPECT_EQ(innen.kind(0).inhalt(), hex("010203"));
    EXPECT_EQ(wurzel.kodieren(), eingabe) << "reading children changes nothing";

    innen.anhaengen(Der::nichts());
    // The root is const, so a copy is marked instead; copies share the node, so the mark reaches
    // wurzel too. Changing a child does not replace this step. New lengths: 6 kept octets plus 2
    // for the NULL give 08, and with the inner header 0A.
    Der(wurzel).geaendert();
    // The changed nodes get minimal lengths; the untouched OCTET STRING keeps
    // its long form.
    EXPECT_EQ(wurzel.kodieren(), hex("30 0A 30 08 04 81 03 01 02 03 05 00"));
}

TEST(Der, LaengenFormen) {
    // Pairs sit on both sides of each change of form. Up to 127 the length is one octet; from 128
    // on the first octet is 80 plus the number of length octets that follow, so 65536 takes three
    // and starts with 83.
    const QList<std::pair<qsizetype, QByteArray>> faelle{
        {0, hex("00")},         {127, hex("7F")},         {128, hex("8180")},
        {255, hex("81FF")},     {256, hex("820100")},     {65536, hex("83010000")},
    };
    for (const auto& [n, erwartet] : faelle)
        EXPECT_EQ(Der::_laenge(n), erwartet) << n;
    // A built node of 128 content octets.
    EXPECT_EQ(Der::oktette(QByteArray(128, 'x')).kodieren().left(3), hex("048180"));
}

TEST(Der, KinderPrimitiverUndLeererKnoten) {
    // The content 30 30 30 would look like a SEQUENCE of 48 octets if it were parsed. A primitive
    // node must report no children rather than fail on such content.
    const Der primitiv = Der::lesen(hex("0403303030"));
    EXPECT_TRUE(primitiv.kinder().isEmpty());
    EXPECT_THROW(primitiv.kind(0), DerElementFehlt);
    EXPECT_TRUE(Der::lesen(hex("3000")).kinder().isEmpty());
    // Bytes after the value are not looked at; the end offset is reported.
    QList<qsizetype> enden;
    // Reading starts at offset 1, behind the FF. The NULL takes offsets 1 and 2, so the reported
    // end is 3, and the second 0500 stays unread.
    const Der d = Der::lesen(hex("FF 05 00 0500"), 1, &enden);
    EXPECT_EQ(d.tag(), 0x05);
    EXPECT_EQ(enden, QList<qsizetype>{3});
    EXPECT_EQ(Der::alleLesen(hex("0500 0101FF")).size(), 2);
}

TEST(Der, LesefehlerTragenIhreMeldung) {
    // The expected text tells which check fires first. In 0485 0000000100 the five length octets
    // spell just 256, yet the message is about size and not about missing content: the number of
    // length octets is judged before the content is looked for. 1F has all five low tag bits set,
    // which announces a tag of several octets.
    const QList<std::pair<QByteArray, QString>> faelle{
        {hex("0480 0000"), "Unbestimmte Länge bei einem einfachen Element"},
        {hex("3080 0500"), "DER abgeschnitten"},         // no end-of-contents
        {hex("3080 3080 0000"), "DER abgeschnitten"},    // the outer one unended
        {hex("3003 3080 00"), "DER abgeschnitten"},      // an end past its parent's
        {hex("1F01 00"), "Mehrbyte-Tags werden nicht gelesen"},
        {hex("0485 0000000100"), "DER-Länge zu groß"},
        {hex("0405 01"), "DER abgeschnitten"},
        {hex("04"), "DER zu kurz"},
        {QByteArray(), "DER zu kurz"},
        {hex("0482 01"), "DER abgeschnitten"},       // length octets past the end
        {hex("3003 0405 00"), "DER abgeschnitten"},  // a child longer than its parent
    };
    for (const auto& [bytes, meldung] : faelle)
        EXPECT_EQ(fehlerVon(bytes), meldung) << bytes.toHex().toStdString();
}

TEST(Der, VieleOderTiefeKnotenScheiternSchnell) {
    test::DeutscheSprache deutsch;
    // Five million empty elements in one sequence (10 MB): the reader gives
    // up with a DER error long before it has built them all.
    const qsizetype anzahl = 5'000'000;
    QByteArray flut = hex("3084");
    // Writes the content length in four octets, highest first. Ten million becomes 00 98 96 80, so
    // together with 30 84 the header is 6 octets long and the elements start at index 6.
    for (int i = 3; i >= 0; --i)
        flut += char((2 * anzahl >> (8 * i)) & 0xFF);
    flut += QByteArray(2 * anzahl, '\0');
    // Setting every second octet to 05 turns the zeros into pairs 05 00, each an empty NULL
    // element. The start index has to match the header length, or tags and lengths would swap
    // places.
    for (qsizetype i = 6; i < flut.size(); i += 2)
        flut[i] = 0x05;
    // The limits are part of the check: 200 MiB spread over five million elements leaves about 42
    // bytes for each, so building them all before giving up would not go unnoticed. Both the plain
    // reader and the signature check have to report the same message.
    const QString ergebnis = test::unterGrenzen(
        [&] {
            return fehlerVon(flut) == "DER hat zu viele Elemente" &&
                   cms::cmsPruefen("x", flut).fehler == "DER hat zu viele Elemente";
        },
        {.cpuSekunden = 5, .speicherMiB = 200});
    EXPECT_EQ(ergebnis.toStdString(), "");
    // A thousand elements in a small input are fine.
    QByteArray tausend = hex("308207D0") + QByteArray(2000, '\0');
    for (qsizetype i = 4; i < tausend.size(); i += 2)
        tausend[i] = 0x05;
    EXPECT_EQ(Der::lesen(tausend).anzahl(), 1000);

    // Nesting deeper than any certificate or signature: reading the
    // children down that far fails with a DER error.
    const int tiefe = 100'000;
    QByteArray tief;
    for (int ebene = 0; ebene < tiefe; ++ebene) {
        // Counts what lies inside this level: 6 header octets for each deeper level plus 2 for the
        // innermost NULL. The outermost level gets 6 * 99999 + 2 = 599996, and the last one gets
        // 2. A wrong length would fail as truncated before the depth limit is reached.
        const quint32 laenge = 6 * (tiefe - 1 - ebene) + 2;
        tief += hex("3084");
        for (int i = 3; i >= 0; --i)
            tief += char((laenge >> (8 * i)) & 0xFF);
    }
    tief += hex("0500");
    int erreicht = 0;
    QString meldung;
    try {
        // Goes down one level per round by replacing the node with its first child. The counter
        // rises after a successful step, so it holds the depth reached when kind(0) throws. An
        // error already in Der::lesen would leave it at 0 and fail the lower bound below.
        for (Der d = Der::lesen(tief); d.istKonstruiert(); ++erreicht)
            d = d.kind(0);
    } catch (const FormatFehler& f) {
        meldung = f.meldung();
    }
    EXPECT_EQ(meldung, "DER zu tief verschachtelt");
    // The exact limit is left open. Below 32 levels real structures might be refused, while a
    // limit of 1000 or more would no longer count as failing early.
    EXPECT_GE(erreicht, 32);
    EXPECT_LT(erreicht, 1000);
}

// BER as other signing tools write it: constructed nodes of indefinite
// length ended by two zero octets, octet strings in segments. They read as
// their definite forms would and keep every byte when unchanged.
TEST(Der, UnbestimmteLaengenWieBerSieSchreibt) {
    // Reads as a SEQUENCE holding INTEGER 5, a SEQUENCE with a segmented octet string, and a
    // definite SEQUENCE holding INTEGER 7. The two pairs 0000 in a row close the segments and then
    // the node around them; the last pair closes the root.
    const QByteArray ber = hex("3080 0201 05 3080 2480 0402 6162 0401 63 0000 0000 3003 020107 0000");
    QList<qsizetype> enden;
    const Der wurzel = Der::lesen(ber + hex("FFFF"), 0, &enden);
    // An indefinite node has no length to add up, so its end is found by matching end markers. The
    // root ends at offset 27, behind its own marker, and the appended FFFF is not touched.
    EXPECT_EQ(enden, QList<qsizetype>{ber.size()});
    EXPECT_EQ(wurzel.kodieren(), ber);
    ASSERT_EQ(wurzel.anzahl(), 3);
    EXPECT_EQ(wurzel.kind(0).alsZahl(), 5);
    const Der segmente = wurzel.kind(1).kind(0);
    // 24 is the OCTET STRING tag 04 with the constructed bit 20 set. alsOktette joins the segments
    // "ab" and "c", and for a primitive node it gives the content itself, so callers need not tell
    // the two apart.
    EXPECT_EQ(segmente.tag(), 0x24);
    EXPECT_EQ(segmente.alsOktette(), "abc");
    EXPECT_EQ(Der::oktette("abc").alsOktette(), "abc");
    EXPECT_EQ(wurzel.kind(2).kind(0).alsZahl(), 7);
    EXPECT_EQ(wurzel.kind(1).kodieren(), hex("3080 2480 0402 6162 0401 63 0000 0000"));
    // Its content is everything between the header and the end marker.
    EXPECT_EQ(wurzel.kind(1).inhalt(), hex("2480 0402 6162 0401 63 0000"));
    // A changed node is written anew in definite lengths.
    Der aussen = Der::lesen(ber);
    aussen.anhaengen(Der::nichts());
    const Der neu = Der::lesen(aussen.kodieren());
    // 19 hex is 25 octets: 3 + 15 + 5 for the old children and 2 for the new NULL. The second
    // child still takes its 15 octets, so it keeps its indefinite form; just the changed outer
    // node becomes definite.
    EXPECT_EQ(aussen.kodieren().left(2), hex("3019"));
    EXPECT_EQ(neu.anzahl(), 4);
    EXPECT_EQ(neu.kind(1).kind(0).alsOktette(), "abc");
    EXPECT_TRUE(Der::lesen(hex("3080 0000")).kinder().isEmpty());
}

TEST(Der, UnbestimmteLaengenBleibenBegrenzt) {
    test::DeutscheSprache deutsch;
    // A hundred thousand nested indefinite sequences fail with a DER error
    // when the node is read, not after a walk down every level.
    QByteArray tief;
    // Unlike the nested definite sequences in the test above, these cannot be skipped by a stored
    // length. The reader has to look through the inner levels to find where the outermost ends, so
    // the depth limit must already hold inside Der::lesen.
    for (int i = 0; i < 100'000; ++i)
        tief += hex("3080");
    for (int i = 0; i < 100'000; ++i)
        tief += hex("0000");
    // Five million empty elements in one indefinite sequence, and as many
    // segments of an octet string, fail like their definite forms.
    QByteArray flut = hex("3080");
    flut += QByteArray(10'000'000, '\x05');
    // The header 3080 takes two octets, so tags lie at even and lengths at odd indices. Clearing
    // the odd ones from 3 on leaves pairs 05 00, and none of them can be mistaken for an end
    // marker.
    for (qsizetype i = 3; i < flut.size(); i += 2)
        flut[i] = 0;
    flut += hex("0000");
    QByteArray segmente = hex("2480");
    for (int i = 0; i < 2'000'000; ++i)
        segmente += hex("0400");
    segmente += hex("0000");
    const QString ergebnis = test::unterGrenzen(
        [&] {
            return fehlerVon(tief) == "DER zu tief verschachtelt" &&
                   cms::cmsPruefen("x", tief).fehler == "DER zu tief verschachtelt" &&
                   fehlerVon(flut) == "DER hat zu viele Elemente" &&
                   cms::cmsPruefen("x", flut).fehler == "DER hat zu viele Elemente" && [&] {
                       // The inner lambda is called on the spot so that a try block can be an
                       // operand of &&. Reading and joining are both inside it, so the error may
                       // come from either step; no error at all counts as failure.
                       try {
                           Der::lesen(segmente).alsOktette();
                       } catch (const FormatFehler& f) {
                           return f.meldung() == "DER hat zu viele Elemente";
                       }
                       return false;
                   }();
        },
        {.cpuSekunden = 5, .speicherMiB = 200});
    EXPECT_EQ(ergebnis.toStdString(), "");
}

TEST(Der, Zeiten) {
    // UTCTime has a two-digit year with the break at 50: 49 means 2049 and 50 means 1950. The
    // third entry has no seconds, which then count as zero.
    const QList<std::tuple<quint8, QByteArray, QDateTime>> faelle{
        {23, "491231235959Z", QDateTime(QDate(2049, 12, 31), QTime(23, 59, 59), Qt::UTC)},
        {23, "500101000000Z", QDateTime(QDate(1950, 1, 1), QTime(0, 0), Qt::UTC)},
        {23, "2401011200Z", QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC)},
        {24, "20240101120000.5+0100", QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC)},
    };
    for (const auto& [tag, text, erwartet] : faelle)
        EXPECT_EQ(Der(tag, text).alsZeit(), erwartet) << text.toStdString();
    // Unreadable times give an empty optional instead of an exception, so callers have to test the
    // result before using it.
    EXPECT_FALSE(Der(23, "gestern").alsZeit());
    EXPECT_FALSE(Der(23, "241301000000Z").alsZeit()) << "month 13";

    // The zone is a fixed offset of 3600 seconds east, so 18:05:09 local time must be written as
    // 17:05:09Z. Both builders convert to UTC first; writing the local digits with a Z would shift
    // the moment by an hour.
    const QDateTime plusEins(QDate(2026, 12, 13), QTime(18, 5, 9), QTimeZone(3600));
    EXPECT_EQ(Der::utcZeit(plusEins).inhalt(), "261213170509Z");
    EXPECT_EQ(Der::zeit(plusEins).inhalt(), "20261213170509Z");
    EXPECT_EQ(Der::utcZeit(QDateTime(QDate(2000, 6, 1), QTime(8, 0), Qt::UTC)).inhalt(), "000601080000Z");
    EXPECT_EQ(Der::utcZeit(plusEins).tag(), 0x17);
    EXPECT_EQ(Der::zeit(plusEins).tag(), 0x18);
}

TEST(Der, GanzzahlenHinUndZurueck) {
    // INTEGER content is two's complement in as few octets as possible. 128 needs a leading 00
    // because 80 alone means -128, and -129 no longer fits one octet and becomes FF 7F.
    const QList<std::pair<qint64, QByteArray>> faelle{
        {0, hex("020100")},     {127, hex("02017F")},   {128, hex("02020080")}, {255, hex("020200FF")},
        {256, hex("02020100")}, {-1, hex("0201FF")},    {-128, hex("020180")},  {-129, hex("0202FF7F")},
    };
    for (const auto& [wert, kodiert] : faelle) {
        EXPECT_EQ(Der::zahl(wert).kodieren(), kodiert) << wert;
        EXPECT_EQ(Der::lesen(kodiert).alsZahl(), wert);
    }
    // Reading is more lenient than writing: a superfluous FF is accepted, and empty content counts
    // as 0. Nine octets with a value beyond 64 bits throw in alsZahl instead of wrapping; such
    // values have to go through alsGanzzahl.
    EXPECT_EQ(Der(2, hex("FFFF")).alsZahl(), -1);
    EXPECT_EQ(Der(2, QByteArray()).alsZahl(), 0);
    // A 16-octet value with the top bit set gets a leading zero.
    const GrosseZahl gross = GrosseZahl::ausBetrag(QByteArray(16, '\x80'));
    EXPECT_EQ(Der::ganzzahl(gross).inhalt().size(), 17);
    EXPECT_EQ(Der::lesen(Der::ganzzahl(gross).kodieren()).alsGanzzahl(), gross);
    EXPECT_THROW(Der(2, QByteArray(9, '\x7F')).alsZahl(), FormatFehler);
}

TEST(Der, ObjektkennungenHinUndZurueck) {
    EXPECT_EQ(Der(6, hex("2A864886F70D")).alsOid(), "1.2.840.113549");
    // The first two arcs share one number, 40 times the first plus the second: 1.2 gives 42, or
    // 2A. For 2.999 that is 80 + 999 = 1079 = 8 * 128 + 55, written in base 128 as 88 37, where
    // the high bit says that more octets follow.
    const QList<std::pair<QString, QByteArray>> faelle{
        {"1.2.840.113549.1.7.2", hex("06092A864886F70D010702")},
        {"1.2.840.113549.1.9.16.2.47", hex("060B2A864886F70D010910022F")},
        {"2.16.840.1.101.3.4.2.1", hex("0609608648016503040201")},
        {"2.999.3", hex("0603883703")},  // X.690's example of a large second arc
        {"1.3.6.1.4.1.0", hex("06062B0601040100")},
    };
    for (const auto& [text, kodiert] : faelle) {
        EXPECT_EQ(Der::oid(text).kodieren(), kodiert) << text.toStdString();
        EXPECT_EQ(Der::lesen(kodiert).alsOid(), text);
    }
    EXPECT_EQ(Der(6, QByteArray()).alsOid(), "");
    EXPECT_EQ(Der(6, hex("2A86")).alsOid(), "1.2") << "an unfinished last arc is dropped";
    // The last arc is 3 * 128^10 + 1, that is 3 * 2^70 + 1. Arithmetic in 64 bits would lose its
    // upper part and yield a different, plausible-looking identifier.
    EXPECT_EQ(Der(6, hex("2A 83 80 80 80 80 80 80 80 80 80 01")).alsOid(), "1.2.3541774862152233910273")
        << "arcs beyond 64 bits";
    // A text part that is not a number is refused, and so is a single arc, because the first
    // encoded number needs two arcs to be formed.
    EXPECT_THROW(Der::oid("1.zwei"), FormatFehler);
    EXPECT_THROW(Der::oid("1"), FormatFehler);
}

TEST(Der, Texte) {
    // The tag picks the character set: 30 is read as UTF-16 with the high octet first, 12 as UTF-8
    // with a replacement character for bad octets, and 19 as Latin-1, where E4 alone is ä. Bad
    // input gives text, not an exception.
    EXPECT_EQ(Der(30, hex("00E4004E20AC00")).alsText(), QString::fromUtf8("äN€")) << "odd last octet ignored";
    EXPECT_EQ(Der(12, hex("C3A4FF")).alsText(), QString::fromUtf8("ä\uFFFD"));
    EXPECT_EQ(Der(19, hex("E4")).alsText(), QString::fromUtf8("ä"));
    EXPECT_EQ(Der::utf8Text("Grüße").inhalt(), QString::fromUtf8("Grüße").toUtf8());
}

TEST(Der, EinfacheBausteine) {
    EXPECT_EQ(Der::wahr().kodieren(), hex("0101FF"));
    EXPECT_EQ(Der::nichts().kodieren(), hex("0500"));
    EXPECT_EQ(Der::oktette("ab").kodieren(), hex("04026162"));
    const Der x = Der::zahl(5);
    EXPECT_EQ(Der::kontext(0, {x}).kodieren(), hex("A003020105"));
    const Der name = Der::folge({Der::menge({Der::folge({Der::oid("2.5.4.3"), Der::utf8Text("A")})})});
    // kontext wraps the complete name, its own header included, and does not replace the tag. The
    // name is 14 octets long, hence 0E after the tag A4.
    EXPECT_EQ(Der::kontext(4, {name}).kodieren(), hex("A40E") + name.kodieren());
    EXPECT_EQ(Der::menge({Der::zahl(2), Der::zahl(1)}).kodieren(), hex("3106020102020101")) << "menge keeps its order";
}

TEST(Der, SortierteMengeOrdnetNachKodierung) {
    const Der a = Der::folge({Der::oid("1.2.840.113549.1.9.3")});
    const Der b = Der::oktette(QByteArray(3, 'x'));
    const Der c = Der::zahl(1);
    const Der menge = Der::mengeSortiert({a, b, c, c});
    QList<QByteArray> kinder;
    for (const Der& k : menge.kinder())
        kinder << k.kodieren();
    // The encodings start with 02, 04 and 30, so the first octet already settles the order,
    // whatever the length. The doubled c stays in twice: sorting does not remove duplicates.
    EXPECT_EQ(kinder, (QList<QByteArray>{c.kodieren(), c.kodieren(), b.kodieren(), a.kodieren()}));
    EXPECT_FALSE(menge.kind(0).istDerselbe(c)) << "the children are fresh nodes";
    // The first differing octet decides, before any length: 02 comes after 0103. If one encoding
    // is the beginning of the other, the shorter one comes first.
    EXPECT_LT(Der::_vergleich(hex("0102"), hex("010203")), 0);
    EXPECT_GT(Der::_vergleich(hex("02"), hex("0103")), 0);
    EXPECT_EQ(Der::_vergleich(hex("80"), hex("80")), 0);
}

TEST(Der, AenderungTiefInnenLaesstGeschwisterByteGleich) {
    // ContentInfo { OID, [0] { SEQUENCE { INTEGER 1, SET { signer } } } } with
    // the signer's OCTET STRING in a long length form, as some tools write it.
    const QByteArray sigLang = hex("048103") + "sig";
    // The signer is built from raw content and then read back, so its OCTET STRING keeps the
    // length form 81 03. A node made with Der::oktette would get the short form, and the test
    // could not show that bytes survive.
    const Der signerGelesen = Der::lesen(Der(0x30, hex("020107") + sigLang).kodieren());
    const QByteArray eingabe =
        Der::folge({Der::oid("1.2.840.113549.1.7.2"),
                    Der::kontext(0, {Der::folge({Der::zahl(1), Der::menge({signerGelesen})})})})
            .kodieren();
    const Der wurzel = Der::lesen(eingabe);
    Der wrapper = wurzel.kind(1);
    Der signedData = wrapper.kind(0);
    Der menge = signedData.kind(1);
    Der signer = menge.kind(0);
    signer.anhaengen(Der::kontext(1, {Der::zahl(9)}));
    // Appending marks the signer itself; its ancestors have to be marked by hand, here from the
    // inside out. An ancestor left out would still count as unchanged and stand for its old bytes.
    // The loop works on copies, which share their nodes with the originals.
    for (Der d : {menge, signedData, wrapper, wurzel})
        d.geaendert();
    const QByteArray nachher = wurzel.kodieren();
    EXPECT_NE(nachher, eingabe);
    EXPECT_TRUE(nachher.contains(hex("020107") + sigLang)) << "untouched children keep their bytes";
    const Der neu = Der::lesen(nachher);
    EXPECT_EQ(neu.kind(1).kind(0).kind(1).kind(0).anzahl(), 3);
    EXPECT_EQ(neu.kind(1).kind(0).kind(1).kind(0).kind(2).kodieren(), hex("A103020109"));
    EXPECT_EQ(neu.kind(0).alsOid(), "1.2.840.113549.1.7.2");
}

// ---- certificates -------------------------------------------------------------------

namespace {

// Puts every attribute into a SET of its own, in the order given, so kind(i).kind(0) of the result
// is the i-th pair of identifier and value.
Der nameAus(const QList<std::pair<QString, Der>>& teile) {
    QList<Der> rdns;
    for (const auto& [oid, wert] : teile)
        rdns << Der::menge({Der::folge({Der::oid(oid), wert})});
    return Der::folge(rdns);
}

// Builds a certificate with the fields in their standard order. Without the optional version field
// all later fields move up by one place, which a reader with fixed indices would get wrong. The
// signature is a dummy of one octet, so these certificates serve for reading fields, not for
// verification. One validity date is a UTCTime and the other a GeneralizedTime, to cover both.
QByteArray zertifikat(bool mitVersion, const GrosseZahl& serie, const Der& aussteller, const Der& inhaber,
                      const Der& schluesselInfo) {
    const Der alg = Der::folge({Der::oid("1.2.840.113549.1.1.11"), Der::nichts()});
    QList<Der> tbs;
    if (mitVersion)
        tbs << Der::kontext(0, {Der::zahl(2)});
    tbs << Der::ganzzahl(serie) << alg << aussteller
        << Der::folge({Der(23, "240101120000Z"), Der(24, "20500101000000Z")}) << inhaber << schluesselInfo;
    return Der::folge({Der::folge(tbs), alg, Der(3, hex("0001"))}).kodieren();
}

Der rsaSchluesselInfo(const GrosseZahl& n, const GrosseZahl& e) {
    return Der::folge({Der::folge({Der::oid("1.2.840.113549.1.1.1"), Der::nichts()}),
                       Der(3, QByteArray(1, '\0') + Der::folge({Der::ganzzahl(n), Der::ganzzahl(e)}).kodieren())});
}

// Differs from the RSA form in two ways: the algorithm's parameter names the curve, and the point
// follows the unused-bits octet directly, with no DER around it.
Der ecSchluesselInfo(const QString& kurve, const QByteArray& punkt) {
    return Der::folge({Der::folge({Der::oid("1.2.840.10045.2.1"), Der::oid(kurve)}),
                       Der(3, QByteArray(1, '\0') + punkt)});
}

}  // namespace

TEST(X509, FelderMitUndOhneVersionsfeld) {
    const GrosseZahl n = GrosseZahl::ausHex("C0FFEE0123456789");
    const Der aussteller = nameAus({{"2.5.4.3", Der::utf8Text("Aussteller CA")}});
    // The organisation stands first on purpose: name() has to pick the common name by its
    // identifier, not by its position.
    const Der inhaber = nameAus({{"2.5.4.10", Der::utf8Text("Firma")}, {"2.5.4.3", Der::utf8Text("Erika")}});
    for (bool mitVersion : {true, false}) {
        const X509 z(zertifikat(mitVersion, GrosseZahl::ausZahl(-5), aussteller, inhaber,
                                rsaSchluesselInfo(n, GrosseZahl::ausZahl(65537))));
        EXPECT_EQ(z.seriennummer(), GrosseZahl::ausZahl(-5));
        EXPECT_EQ(z.name(), "Erika");
        EXPECT_EQ(z.ausstellerName(), "Aussteller CA");
        EXPECT_EQ(z.aussteller().kodieren(), aussteller.kodieren());
        EXPECT_EQ(z.gueltigAb(), QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC));
        EXPECT_EQ(z.gueltigBis(), QDateTime(QDate(2050, 1, 1), QTime(0, 0), Qt::UTC));
        EXPECT_EQ(z.schluesselAlgorithmus(), "1.2.840.113549.1.1.1");
        EXPECT_EQ(z.modulus(), n);
        EXPECT_EQ(z.exponent(), GrosseZahl::ausZahl(65537));
        EXPECT_FALSE(z.kurve());
    }
}

TEST(X509, NamensteileUndZeichensaetze) {
    const GrosseZahl eins = GrosseZahl::ausZahl(1);
    auto nameVon = [&](const Der& inhaber) {
        return X509(zertifikat(true, eins, inhaber, inhaber, rsaSchluesselInfo(eins, eins))).name();
    };
    // Without a common name the organisation is used. A country alone is no substitute, so the
    // name stays empty rather than showing "DE".
    EXPECT_EQ(nameVon(nameAus({{"2.5.4.10", Der::utf8Text("Nur Firma")}})), "Nur Firma");
    EXPECT_EQ(nameVon(nameAus({{"2.5.4.6", Der(19, "DE")}})), "");
    EXPECT_EQ(nameVon(nameAus({{"2.5.4.3", Der(30, hex("00C400DF"))}})), QString::fromUtf8("Äß"));
}

TEST(X509, EcSchluesselUndUnbekannteKurve) {
    const test::DeutscheSprache deutsch;
    const GrosseZahl eins = GrosseZahl::ausZahl(1);
    const Der name = nameAus({{"2.5.4.3", Der::utf8Text("EC")}});
    // The generator of P-256 is a valid public point.
    const QByteArray g = hex("046B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C2964FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5");
    const X509 z(zertifikat(true, eins, name, name, ecSchluesselInfo("1.2.840.10045.3.1.7", g)));
    EXPECT_EQ(z.kurve(), "secp256r1");
    EXPECT_EQ(z.punkt(), g);
    EXPECT_TRUE(z.oeffentlicherSchluessel());
    QByteArray daneben = g;
    // The point is 04 followed by 32 octets of X and 32 of Y, so index 40 lies in Y. One flipped
    // bit keeps length and form intact, and just the curve equation can reveal the error. The
    // certificate itself can still be read.
    daneben[40] = static_cast<char>(daneben[40] ^ 1);
    EXPECT_FALSE(X509(zertifikat(true, eins, name, name, ecSchluesselInfo("1.2.840.10045.3.1.7", daneben)))
                     .oeffentlicherSchluessel())
        << "a point off the curve gives no key";
    try {
        // An unknown curve already fails in the constructor, unlike a bad point, which merely
        // yields no key. FAIL() keeps the test from passing if nothing is thrown.
        X509(zertifikat(true, eins, name, name, ecSchluesselInfo("1.3.132.0.10", g)));
        FAIL();
    } catch (const FormatFehler& f) {
        EXPECT_EQ(f.meldung(), "Elliptische Kurve 1.3.132.0.10 wird nicht unterstützt");
    }
    // The outer SEQUENCE holds one empty SEQUENCE, so the very first fields are missing. That must
    // surface as DerElementFehlt, not as an access past the list's end.
    EXPECT_THROW(X509(hex("30023000")), DerElementFehlt);
}

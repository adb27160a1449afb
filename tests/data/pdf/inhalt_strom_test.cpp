// The reader of content streams cuts every stream into the instructions it
// was written as: the pieces and the gaps between them give the stream
// back byte for byte, and a malformed stream fails where it stops.

#include "data/pdf/inhalt_strom.h"
#include "kern/fehler.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(InhaltsLeser, SchneidetJedeAnweisungAnIhrerStelle) {
    const QByteArray inhalt = "q 1 0 0 1 0 0 cm % Kommentar (nicht)\n0 0 1 RG /F#31 12 Tf [(a\\)b) -20 <41 42>] TJ "
                              "/Span << /ActualText (x) /MCID 3 >> BDC BI /W 2 /H 1 /CS /G /BPC 8 ID \x01" "EI"
                              " EI Q (\\() ' 1 2 3 (s) \"";
    InhaltsLeser leser(inhalt);
    InhaltsAnweisung a;
    QList<QByteArray> ops;
    QByteArray zusammen;
    qsizetype bis = 0;
    while (leser.naechste(a)) {
        ops << a.op;
        zusammen += inhalt.mid(bis, a.start - bis) + inhalt.mid(a.start, a.ende - a.start);
        bis = a.ende;
        if (a.op == "RG") {
            // No reference is read out of "1 RG".
            ASSERT_EQ(a.operanden.size(), 3);
            EXPECT_EQ(a.operanden[2].ganzzahl(), 1);
        }
        // Named as in the resources, which are read with their escapes
        // resolved.
        if (a.op == "Tf")
            EXPECT_EQ(a.operanden.value(0).name()->name, "/F1");
        if (a.op == "TJ") {
            const auto l = a.operanden.value(0).liste();
            ASSERT_TRUE(l);
            EXPECT_EQ(l->value(0).zeichenkette()->bytes, "a)b");
            EXPECT_EQ(l->value(2).zeichenkette()->bytes, "AB");
        }
        if (a.op == "BI") {
            EXPECT_EQ(inhalt.mid(a.datenStart, a.datenEnde - a.datenStart), QByteArray("\x01" "EI"));
            EXPECT_TRUE(a.bild.enthaelt("/CS"));
        }
    }
    zusammen += inhalt.mid(bis);
    EXPECT_EQ(ops, (QList<QByteArray>{"q", "cm", "RG", "Tf", "TJ", "BDC", "BI", "Q", "'", "\""}));
    EXPECT_EQ(zusammen, inhalt);

    for (const QByteArray& kaputt : {QByteArray("(offen Tj"), QByteArray("[1 2 TJ"), QByteArray("<< /A 1 BDC"),
                                    QByteArray("BI /W 1 ID xx"), QByteArray("[").repeated(40) + "x", QByteArray(") Tj")}) {
        InhaltsLeser l(kaputt);
        EXPECT_THROW(while (l.naechste(a)) {}, FormatFehler) << kaputt.toStdString();
    }
}

// Taking replaced text objects out of a page's own content streams: the
// operator of each goes, its advance stays where the next operator builds
// on it, and a stream that does not show the planned objects is refused.
#include "data/dokument/inhalt_bewahren_nachtrag.h"

#include "kern/fehler.h"

#include <gtest/gtest.h>
#include <limits>

using namespace velmor;
namespace ib = velmor::inhalt_bewahren;

namespace {

// Every code is half the size wide, a space too. /F3 is measured alike
// but writes vertically (or is a Type 3 font): its codes cannot be cut.
std::optional<ib::Vorschub> halb(const QByteArray& name, QByteArrayView codes) {
    if (name != "/F1" && name != "/F3")
        return std::nullopt;
    return ib::Vorschub{0.5 * double(codes.size()), int(codes.size()), int(codes.count(' ')), name == "/F1"};
}

}  // namespace

TEST(InhaltBewahren, NimmtNurDieGeplantenTexteHeraus) {
    struct Fall {
        const char* name;
        QByteArray strom;
        ib::Plan plan;
        QByteArray erwartet;
    };
    const QList<Fall> faelle{
        // The next line starts from the line matrix: no advance needed.
        {"Zeile", "BT /F1 10 Tf 0 0 Td (ab) Tj 0 -12 Td (cd) Tj ET", {2, 0, {{0, 10}}},
         "BT /F1 10 Tf 0 0 Td   0 -12 Td (cd) Tj ET"},
        // The next run goes on where the removed one ended: 2 codes of
        // half the size plus 1 of character spacing, less a kern of 100.
        {"Vorschub", "BT /F1 10 Tf 1 Tc [(a)100(b)] TJ 0 g [(c)] TJ ET", {2, 0, {{0, 10}}},
         "BT /F1 10 Tf 1 Tc   [-1100.0000] TJ  0 g [(c)] TJ ET"},
        {"Zeilenwechsel", "BT /F1 10 Tf 12 TL (a) Tj (b) ' (c) Tj ET", {3, 0, {{1, 10}}},
         "BT /F1 10 Tf 12 TL (a) Tj  T*  [-500.0000] TJ  (c) Tj ET"},
        // Empty strings and inline images make no object; the engine's new
        // stream after the page's own is left alone.
        {"ohne Objekt", "BT /F1 10 Tf () Tj (x) Tj ET BI /W 1 ID \x01(EI EI (y) Tj", {2, 1, {{1, 10}}},
         "BT /F1 10 Tf () Tj (x) Tj ET BI /W 1 ID \x01(EI EI  "},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QList<QByteArray> stroeme = f.plan.neue ? QList<QByteArray>{f.strom, "q (neu) Tj Q"} : QList<QByteArray>{f.strom};
        const QList<QByteArray> aus = ib::ohneTexte(stroeme, f.plan, halb);
        EXPECT_EQ(aus.first().toStdString(), f.erwartet.toStdString());
        if (f.plan.neue)
            EXPECT_EQ(aus.last(), stroeme.last());
    }
}

TEST(InhaltBewahren, AndererInhaltAlsGeplantWirdAbgelehnt) {
    const QByteArray strom = "BT /F1 10 Tf (a) Tj /F2 12 Tf (b) Tj (c) Tj ET";
    const QList<ib::Plan> plaene{
        {2, 0, {{0, 10}}},   // three objects, not two
        {3, 0, {{1, 10}}},   // the second is set at 12
        {3, 0, {{1, 12}}},   // its advance is needed, but F2 is not measured
    };
    for (const ib::Plan& p : plaene)
        EXPECT_THROW(ib::ohneTexte({strom}, p, halb), FormatFehler) << p.text().toStdString();
    EXPECT_EQ(ib::Plan::aus(ib::Plan{3, 2, {{1, 12.5}}}.text())->text(), "3 2 1:12.5");
    EXPECT_FALSE(ib::Plan::aus("3 0 4:10").has_value()) << "a place past the objects";
}

// The page's streams are one content: a producer may end a stream between
// a showing operator's operands and the operator (Ghostscript does). The
// operator is still counted and taken out with its operands, each stream
// keeping its other bytes.
TEST(InhaltBewahren, OperandenUndOperatorInZweiStroemen) {
    const QList<QByteArray> stroeme{"BT /F1 10 Tf 0 0 Td (ab) Tj [(cd)]", " TJ 0 -12 Td [(e)]", " TJ ET"};
    const QList<QByteArray> aus = ib::ohneTexte(stroeme, {3, 0, {{1, 10}, {2, 10}}}, halb);
    ASSERT_EQ(aus.size(), 3);
    EXPECT_EQ(aus[0].toStdString(), "BT /F1 10 Tf 0 0 Td (ab) Tj  ");
    EXPECT_EQ(aus[1].toStdString(), "  0 -12 Td  ");
    EXPECT_EQ(aus[2].toStdString(), "  ET");
}

// A changed word cut out of its operator: the codes before it stay, its
// advance stays as a move, and the new object that stood for the kept
// words leaves the engine's stream. In a font whose codes cannot be cut
// the operator goes whole and every new object stays.
TEST(InhaltBewahren, SchnittNurWoDieSchriftEsErlaubt) {
    const QByteArray neu = "q BT /F1 10 Tf (ab) Tj ET Q q BT /F1 10 Tf (xy) Tj ET Q";
    const ib::Plan plan{1, 2, {{0, 10}}, {{0, 15, std::numeric_limits<double>::infinity(), {0}}}};
    const struct {
        const char* name;
        QByteArray strom, erwartet, neuErwartet;
    } faelle[] = {
        {"waagerecht", "BT /F1 10 Tf (ab cd) Tj ET", "BT /F1 10 Tf [<616220> -1000.0000 ] TJ ET", "q BT /F1 10 Tf   ET Q q BT /F1 10 Tf (xy) Tj ET Q"},
        {"nicht schneidbar", "BT /F3 10 Tf (ab cd) Tj ET", "BT /F3 10 Tf   ET", neu},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const QList<QByteArray> aus = ib::ohneTexte({f.strom, neu}, plan, halb);
        ASSERT_EQ(aus.size(), 2);
        EXPECT_EQ(aus.first().toStdString(), f.erwartet.toStdString());
        EXPECT_EQ(aus.last().toStdString(), f.neuErwartet.toStdString());
    }
    EXPECT_EQ(ib::Plan::aus(plan.text())->text(), plan.text());
}

// The raw-data read at open: never fails, and moves large files to a
// background worker.
#include "data/dokument/rohdaten_lesen.h"
#include "gemeinsam/testhilfe.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

bool leer(const RohdatenAuszug& a) {
    return a.ebenen.isEmpty() && a.lesehilfe == Lesehilfe{} && a.massstaebe.isEmpty() && a.skripte == FormularSkripte{};
}

}  // namespace

TEST(RohdatenLesen, KeinPdfGibtDasLeereErgebnis) {
    for (const QByteArray& daten : {QByteArray(), QByteArray("kein PDF"), QByteArray("%PDF-1.7\n1 0 obj << /A"),
                                    test::pdfMitSeiten({"Seite"})})
        EXPECT_TRUE(leer(rohdaten_lesen::rohdatenLesen(daten)));
}

TEST(RohdatenLesen, GrosseDateienImHintergrundKleineSofort) {
    EXPECT_TRUE(rohdaten_lesen::imHintergrund(4'194'304));
    EXPECT_FALSE(rohdaten_lesen::imHintergrund(4'194'303));

    QFuture<RohdatenAuszug> klein = rohdaten_lesen::rohdatenLesenAsync(test::pdfMitSeiten({"Seite"}));
    EXPECT_TRUE(klein.isFinished());
    EXPECT_TRUE(leer(klein.result()));

    QByteArray gross = test::pdfMitSeiten({"Seite"});
    gross += QByteArray(rohdaten_lesen::hintergrundAb - gross.size(), '\n');
    QFuture<RohdatenAuszug> future = rohdaten_lesen::rohdatenLesenAsync(gross);
    future.waitForFinished();
    EXPECT_TRUE(leer(future.result()));
}

// A file of the corpus opened and saved many times in a row. The open runs
// the engine's open, the own reader and the raw read side by side; each
// run meets them in another order. Under a thread sanitizer the count is
// raised (VELMOR_WIEDERHOLUNGEN) to let the rare orders happen.
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velmor;

TEST(OeffnenWiederholt, OeffnenUndSpeichernImWechsel) {
    QFile f(test::quellOrdner() + "/../shared/corpus/bug1703683_page2_reduced.pdf");
    if (!f.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no corpus beside the source tree";
    const QByteArray original = f.readAll();
    const int anzahl = qEnvironmentVariableIntValue("VELMOR_WIEDERHOLUNGEN");
    for (int i = 0; i < (anzahl > 0 ? anzahl : 10); ++i) {
        auto m = test::warteAuf(dokument_laden::oeffnen(original, "wiederholt.pdf", {}));
        ASSERT_EQ(m->seitenzahl(), 1) << i;
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_TRUE(s.pdf.startsWith("%PDF")) << i;
        test::warteAuf(m->dispose());
    }
}

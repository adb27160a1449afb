// One scan of a file shared by readers on several threads: each reads what
// a scan of its own reads.
#include "data/pdf/geteilter_scan.h"
#include "data/pdf/pdf_objekte.h"
#include "gemeinsam/testhilfe.h"

#include <QtConcurrent/QtConcurrentMap>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Each object's parsed text and each stream's data, in order.
QStringList gelesen(const PdfObjekte& o) {
    QStringList zeilen;
    for (const qint64 n : o.objektNummern()) {
        const std::optional<PdfWert> w = o.objekt(n);
        zeilen << QString::number(n) + ": " + (w ? QString::fromLatin1(pdf_objekte::pdfWertText(*w)) : "-") +
                      (o.istStrom(n) ? " | " + QString::fromLatin1(o.stromDaten(n).value_or("?")) : QString());
    }
    for (const qint64 s : o.seitenNummern())
        zeilen << "Seite " + QString::number(s);
    return zeilen;
}

}  // namespace

TEST(GeteilterScan, JederLeserLiestWieMitEigenemScan) {
    QStringList seiten;
    for (int i = 0; i < 40; ++i)
        seiten << "Seite " + QString::number(i);
    const QByteArray pdf = test::pdfMitSeiten(seiten);
    const QStringList erwartet = gelesen(PdfObjekte::text(pdf));
    ASSERT_GT(erwartet.size(), 80);

    const auto scan = std::make_shared<const GeteilterScan>(pdf);
    EXPECT_TRUE(scan->liest(pdf));
    EXPECT_FALSE(scan->liest(QByteArray(pdf.constData(), pdf.size())));
    // Readers at once, each parsing every object into its own cache.
    const QList<QStringList> ergebnisse =
        QtConcurrent::blockingMapped(QList<int>(16, 0), [scan](int) { return gelesen(scan->objekte()); });
    for (const QStringList& e : ergebnisse)
        EXPECT_EQ(e, erwartet);

    // Bytes that hold no objects: every reader gets the empty result.
    const GeteilterScan leer(QByteArray("kein PDF"));
    EXPECT_EQ(leer.objekte().anzahl(), 0);
}

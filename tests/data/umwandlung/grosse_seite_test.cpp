// A page of 14,400 points on each side (the largest PDF allows) through
// every export, each under the CPU and memory limits of a child process.
// The engine thread does not survive a fork, so the test runs in a fresh
// copy of this program that has not started it yet.

#include "data/umwandlung/excel_export.h"
#include "gemeinsam/frist.h"
#include "data/umwandlung/export.h"
#include "data/umwandlung/powerpoint_export.h"
#include "data/umwandlung/vergleich.h"
#include "data/umwandlung/word_export.h"
#include "umwandlung_hilfe.h"

#include "gemeinsam/grenzen.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QBuffer>

#include <gtest/gtest.h>

using namespace velmor;

namespace {

const char* schalter = "VELMOR_GROSSE_SEITE_KIND";

QByteArray riesenPdf() {
    const test::TextSeite mitText{14400, 14400, {{100, 14000, 200, "Riesig"}}, "0 0 1 rg 1000 1000 9000 9000 re f\n"};
    const test::TextSeite nurBild{14400, 14400, {}, "1 0 0 rg 2000 2000 5000 5000 re f\n"};
    return test::textPdf({mitText, nurBild});
}

}  // namespace

TEST(GrosseSeite, JedesFormatBleibtInDenGrenzen) {
    if (qEnvironmentVariableIsSet(schalter)) {
        const QByteArray pdf = riesenPdf();
        const QList<std::pair<const char*, std::function<bool()>>> arbeiten{
            {"docx",
             [&] {
                 const QByteArray docx = test::warteAuf(word_export::pdfAlsWord(pdf, "gross"));
                 return docx.contains("word/media/bild1.jpg");
             }},
            {"xlsx", [&] { return !test::warteAuf(excel_export::pdfAlsExcel(pdf)).isEmpty(); }},
            {"pptx",
             [&] {
                 const QByteArray pptx = test::warteAuf(powerpoint_export::pdfAlsPowerPoint(pdf, "gross"));
                 return pptx.contains("ppt/media/seite2.jpg");
             }},
            {"vergleich",
             [&] { return test::warteAuf(vergleich::pdfsVergleichen(pdf, pdf, "a", {}, "b")).unterschiede.size() == 2; }},
        };
        for (const auto& [name, arbeit] : arbeiten)
            EXPECT_EQ(test::unterGrenzen(arbeit), "") << name;
        // Sixty million pixels of four bytes are what an image export may hold.
        EXPECT_EQ(test::unterGrenzen(
                      [&] {
                          const auto d = test::warteAuf(
                              export_::seitenAlsBilder(pdf, "g", 72, BildFormat::jpeg, {}, {1}));
                          QBuffer b;
                          b.setData(d.value(0).daten);
                          b.open(QIODevice::ReadOnly);
                          return QImageReader(&b).size() == QSize(7746, 7746);
                      },
                      {.cpuSekunden = 20, .speicherMiB = 400}),
                  "");
        return;
    }
    const auto [code, aus] =
        [&] {
            QProcess p;
            QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
            umgebung.insert(schalter, "1");
            p.setProcessEnvironment(umgebung);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=GrosseSeite.*"});
            if (!p.waitForFinished(test::haengtNachMs)) {
                p.kill();
                p.waitForFinished();
            }
            return std::pair<int, QString>(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                                           QString::fromUtf8(p.readAll()));
        }();
    EXPECT_EQ(code, 0) << aus.toStdString();
}

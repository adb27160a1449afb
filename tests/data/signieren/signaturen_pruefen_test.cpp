// Every signature of a file checked in one run: the digests of all signed
// ranges come from one pass over the file and must equal those of each
// range read on its own, a byte changed inside one signature's second range
// breaks exactly that signature and the later ones, and a hostile file
// whose ranges would have the file digested over and over is checked only
// as far as its bounds, newest first.
#include "data/signatur/cms.h"
#include "data/signatur/digitale_id.h"
#include "data/signatur/pkcs12.h"
#include "data/signieren/signaturen_pruefen.h"
#include "gemeinsam/signiert_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

const Pfx& schluessel() {
    static const Pfx pfx = Pfx::lesen(
        digitale_id::_erstellen("Erika Mustermann", "Velmor", "", "pw", QDateTime::currentDateTimeUtc()), "pw");
    return pfx;
}

// A page signed `anzahl` times, each signature in an update of its own.
QByteArray vielfachSigniert(int anzahl) {
    QByteArray pdf = test::pdfMitSeiten({"Vertrag"});
    for (int i = 0; i < anzahl; ++i)
        pdf = test::signiertesPdf(
            pdf, [i](const QByteArray& d) { return cms::cmsSignieren(d, schluessel(), i % 2 == 0); },
            {.platz = 4096, .dazu = true});
    return pdf;
}

}  // namespace

// More signatures than a run once checked: each one's result equals the
// check of its own signed bytes, what followed each revision equals its
// own comparison, and every signature is valid. A byte changed behind the
// tenth signature's value breaks it and every later one, and only those.
TEST(EigenePruefungen, AlleSignaturenWieEinzelnGeprueft) {
    const QByteArray datei = vielfachSigniert(70);
    const QList<GefundeneSignatur> liste = signatur::signaturenFinden(datei);
    ASSERT_EQ(liste.size(), 70);
    QList<std::pair<int, int>> schritte;
    const QList<std::optional<signatur::EigenePruefung>> r =
        signatur::eigenePruefungen(datei, liste, [&](int erledigt, int gesamt) { schritte.append({erledigt, gesamt}); });
    ASSERT_EQ(r.size(), 70);
    EXPECT_EQ(schritte.first(), std::pair(0, 70));
    EXPECT_EQ(schritte.last(), std::pair(70, 70));
    for (qsizetype i = 0; i < liste.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(r[i]);
        EXPECT_EQ(r[i]->cms, cms::cmsPruefen(liste[i].signierteBytes(datei), liste[i].cms));
        EXPECT_TRUE(r[i]->cms.gueltig);
        // The oldest, one in the middle and the newest compared with their
        // own check (each costs a read of the file).
        if (i == 0 || i == 35 || i == 69) {
            const signatur::Revisionsbefund einzeln = signatur::revisionPruefen(datei, liste[i]);
            EXPECT_EQ(r[i]->revision.danach, einzeln.danach);
            EXPECT_EQ(r[i]->revision.danach, i == 69 ? NachSignatur::nichts : NachSignatur::nurSignaturen);
        }
    }

    // "endobj" behind the tenth signature's /Contents string made "endobJ".
    QByteArray veraendert = datei;
    const auto [null, b, c, d] = liste[9].bytebereich;
    const qsizetype wo = veraendert.indexOf("endobj", c);
    ASSERT_GT(wo, 0);
    ASSERT_LT(wo, c + d);
    veraendert[wo + 5] = 'J';
    const QList<GefundeneSignatur> neu = signatur::signaturenFinden(veraendert);
    const QList<std::optional<signatur::EigenePruefung>> r2 = signatur::eigenePruefungen(veraendert, neu);
    for (qsizetype i = 0; i < neu.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(r2[i]);
        EXPECT_EQ(r2[i]->cms.gueltig, i < 9);
        EXPECT_EQ(r2[i]->cms, cms::cmsPruefen(neu[i].signierteBytes(veraendert), neu[i].cms));
    }
}

// Signatures whose second ranges each run over almost the whole file: each
// must be digested on its own, so only as many are checked as the bounds
// allow, the newest first; the rest are left unchecked, and said to be.
TEST(EigenePruefungen, FeindlicheBereicheBegrenzt) {
    const int anzahl = 200;
    const QByteArray platz = '[' + QByteArray(42, '#') + ']';
    QByteArray text = "%PDF-1.7\n";
    QList<std::pair<qsizetype, qsizetype>> luecken;
    for (int i = 0; i < anzahl; ++i) {
        text += QByteArray::number(i + 1) + " 0 obj\n<< /ByteRange " + platz + " /Contents <";
        const qsizetype b = text.size() - 1;
        text += QByteArray::number(i).rightJustified(8, '0') + ">";
        luecken.append({b, text.size()});
        text += " >>\nendobj\n";
    }
    text += QByteArray(1 << 20, ' ') + "%%EOF\n";
    for (const auto& [b, c] : std::as_const(luecken)) {
        const QByteArray bereich = ("[0 " + QByteArray::number(b) + ' ' + QByteArray::number(c) + ' ' +
                                    QByteArray::number(text.size() - c))
                                       .leftJustified(platz.size() - 1, ' ') +
                                   ']';
        text.replace(text.indexOf(platz), platz.size(), bereich);
    }
    const QList<GefundeneSignatur> liste = signatur::signaturenFinden(text);
    ASSERT_EQ(liste.size(), anzahl);
    const QList<std::optional<signatur::EigenePruefung>> r = signatur::eigenePruefungen(text, liste);
    qint64 nachgelesen = 0;
    int geprueft = 0;
    for (qsizetype i = 0; i < r.size(); ++i)
        if (r[i]) {
            ++geprueft;
            nachgelesen += liste[i].bytebereich[3];
            EXPECT_FALSE(r[i]->cms.gueltig);
        }
    EXPECT_GT(geprueft, 0);
    EXPECT_LT(geprueft, anzahl);
    EXPECT_LE(nachgelesen, text.size() + signatur::hoechstensNachgelesen);
    // All end at the end of the file: the first ones in file order go first.
    EXPECT_TRUE(r.first());
    EXPECT_FALSE(r.last());
}

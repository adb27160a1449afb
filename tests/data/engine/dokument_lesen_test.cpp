#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/lesen_testhilfe.h"
#include "data/engine/schreiben_testhilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QElapsedTimer>
#include <cstdio>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

QByteArray datei(const QByteArray& inhalt, const QByteArray& zusatz = {}) {
    return "<< /Type /EmbeddedFile " + zusatz + " /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" +
           inhalt + "\nendstream";
}

// Four pages; the objects after the page tree follow from `weitere`
// (numbered from 8) and the catalog takes `katalogZusatz`.
QByteArray vierSeiten(const QList<QByteArray>& seitenZusatz, const QList<QByteArray>& weitere,
                      const QByteArray& katalogZusatz = {}, const QByteArray& trailerZusatz = {}) {
    QList<std::pair<qint64, QByteArray>> objekte = {
        {1, "<< /Type /Catalog /Pages 2 0 R " + katalogZusatz + " >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"},
    };
    for (int i = 0; i < 4; ++i)
        objekte.append({3 + i, "<< /Type /Page /Parent 2 0 R " +
                                   (seitenZusatz.value(i).contains("/MediaBox") ? QByteArray()
                                                                                : "/MediaBox [0 0 200 200] ") +
                                   seitenZusatz.value(i) + " >>"});
    objekte.append({7, "<< >>"});
    for (qsizetype i = 0; i < weitere.size(); ++i)
        objekte.append({8 + i, weitere[i]});
    return test::pdfAusNummerierten(objekte, 1, trailerZusatz);
}

QStringList beschreibe(const QList<AnhangPtr>& anhaenge) {
    QStringList liste;
    for (const AnhangPtr& a : anhaenge)
        liste << a->name + "|" + QString::fromLatin1(a->daten) + "|" + a->beschreibung + "|" +
                     (a->seite ? QString::number(*a->seite) : QStringLiteral("-"));
    return liste;
}

}  // namespace

TEST(DokumentLesen, MetadatenNurDieAchtSchluesselInIhrerFolge) {
    test::OffenesDokument dokument(vierSeiten(
        {}, {"<< /Producer (Werkzeug) /Title (   ) /Author ( Erika ) /Keywords <FEFF00FC> /Foo (Bar) "
             "/ModDate (D:20240102030405+01'00') /Creator () >>"},
        {}, "/Info 8 0 R"));
    const Metadaten info = test::warte(as::metadatenLesen(dokument.quelle()));
    EXPECT_EQ(info, (Metadaten{{"Author", " Erika "},
                               {"Keywords", QStringLiteral("ü")},
                               {"Producer", "Werkzeug"},
                               {"ModDate", "D:20240102030405+01'00'"}}));

    test::OffenesDokument ohne(vierSeiten({}, {}));
    EXPECT_TRUE(test::warte(as::metadatenLesen(ohne.quelle())).isEmpty());

    test::OffenesDokument gs(test::fixture("dokument_gs.pdf"));
    const Metadaten gsInfo = test::warte(as::metadatenLesen(gs.quelle()));
    QStringList schluessel;
    for (const auto& [k, w] : gsInfo)
        schluessel << k;
    EXPECT_EQ(schluessel, (QStringList{"Title", "Author", "Keywords", "Creator", "Producer", "CreationDate",
                                       "ModDate"}));
    EXPECT_EQ(gsInfo[0].second, QStringLiteral("Jahresbericht überblick"));
    EXPECT_EQ(gsInfo[1].second, " Erika Muster ");
    EXPECT_TRUE(gsInfo[4].second.startsWith("GPL Ghostscript"));
}

TEST(DokumentLesen, AnhaengeDesDokumentsUndDerDateianmerkungen) {
    const QList<QByteArray> weitere = {
        // 8: the name tree of the embedded files.
        "<< /Names [(a) 9 0 R (b) 10 0 R (c) 11 0 R (d) 12 0 R] >>",
        "<< /Type /Filespec /F (bericht.pdf) /UF <FEFF0042006500720069006300680074002E007000640066> /Desc "
        "(Jahresbericht) /EF << /F 13 0 R >> >>",
        "<< /Type /Filespec /EF << /F 14 0 R >> >>",
        "<< /Type /Filespec /F (leer.txt) /EF << /F 15 0 R >> >>",
        // An entry without file: left out.
        "<< /Type /Filespec /F (fehlt.txt) >>",
        datei("PDFINHALT", "/Params << /Desc (Parameter) >>"),
        datei("ohne Namen"),
        datei(""),
        // 16, 17: file annotations on the third page, 18 on the fourth.
        "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /FS << /Type /Filespec /F (s3.txt) /EF << /F 19 "
        "0 R >> >> >>",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] >>",
        "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /FS << /Type /Filespec /F (s4.txt) /EF << /F 20 "
        "0 R >> >> >>",
        datei("Seite 3"),
        datei("Seite 4"),
    };
    const QByteArray pdf = vierSeiten({{}, {}, "/Annots [17 0 R 16 0 R]", "/Annots [18 0 R]"}, weitere,
                                      "/Names << /EmbeddedFiles 8 0 R >>");
    test::OffenesDokument dokument(pdf);
    // The engine alone reads the description only from the file's parameters
    // and gives no file for an entry without a file name, nor for one
    // without a file.
    EXPECT_EQ(beschreibe(test::warte(as::anhaengeLesen(dokument.quelle(), QSet<int>{5, -1, 2}))),
              (QStringList{"Bericht.pdf|PDFINHALT|Parameter|-", "leer.txt|||-", "s3.txt|Seite 3||2"}));
    // With the file's bytes the object reader adds what the engine misses:
    // the unnamed file, listed as "Anhang".
    const QList<AnhangPtr> anhaenge = test::warte(as::anhaengeLesen(dokument.quelle(), QSet<int>{5, -1, 2}, pdf));
    EXPECT_EQ(beschreibe(anhaenge), (QStringList{"Bericht.pdf|PDFINHALT|Parameter|-", "Anhang|ohne Namen||-",
                                                 "leer.txt|||-", "s3.txt|Seite 3||2"}));
    EXPECT_TRUE(anhaenge[2]->daten.isEmpty());
    EXPECT_EQ(anhaenge[1]->groesse, 10);
    EXPECT_FALSE(anhaenge[1]->zuGross);

    const QList<AnhangPtr> alle = test::warte(as::anhaengeLesen(dokument.quelle(), QSet<int>{3, 2}, pdf));
    ASSERT_EQ(alle.size(), 5);
    EXPECT_EQ(alle[4]->name, "s4.txt");
    EXPECT_EQ(alle[4]->seite, 3);

    test::OffenesDokument gs(test::fixture("dokument_gs.pdf"));
    EXPECT_EQ(beschreibe(test::warte(as::anhaengeLesen(gs.quelle(), {}))), QStringList{"daten.csv|a;b\n1;2\n||-"});
}

// A named file that unpacks to nothing, stored packed and without a
// checksum: the engine gives its packed bytes, which a save that writes the
// attachments back would store as the file.
TEST(DokumentLesen, GepackteLeereDateiOhnePruefsummeBleibtLeer) {
    // Deflated nothing, as zlib writes it.
    const QByteArray leer = QByteArray::fromHex("789c030000000001");
    const QByteArray pdf = vierSeiten(
        {{}, {}, {}, {}},
        {"<< /Names [(a) 9 0 R] >>", "<< /Type /Filespec /F (leer.txt) /EF << /F 10 0 R >> >>",
         "<< /Type /EmbeddedFile /Filter /FlateDecode /Length " + QByteArray::number(leer.size()) + " >>\nstream\n" +
             leer + "\nendstream"},
        "/Names << /EmbeddedFiles 8 0 R >>");
    test::OffenesDokument dokument(pdf);
    const QList<AnhangPtr> anhaenge = test::warte(as::anhaengeLesen(dokument.quelle(), {}, pdf));
    ASSERT_EQ(anhaenge.size(), 1);
    EXPECT_EQ(anhaenge[0]->name, "leer.txt");
    EXPECT_TRUE(anhaenge[0]->daten.isEmpty()) << anhaenge[0]->daten.toHex().toStdString();
}

TEST(DokumentLesen, BeschreibungDerDateiangabeWieAndereProgrammeSieSchreiben) {
    // /Desc stands in the file specification, of an embedded file and of a
    // file-attachment annotation.
    const QList<QByteArray> weitere = {
        "<< /Names [(a) 9 0 R] >>",
        "<< /Type /Filespec /F (plan.txt) /UF (plan.txt) /Desc <FEFF0050006C0061006E00FC006200650072007300690063006800740020> "
        "/EF << /F 10 0 R /UF 10 0 R >> >>",
        datei("Plan"),
        "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /FS << /Type /Filespec /F (notiz.txt) /Desc "
        "(Notiz zur Seite) /EF << /F 12 0 R >> >> >>",
        datei("Notiz"),
    };
    const QByteArray pdf = vierSeiten({{}, "/Annots [11 0 R]"}, weitere, "/Names << /EmbeddedFiles 8 0 R >>");
    test::OffenesDokument dokument(pdf);
    EXPECT_EQ(beschreibe(test::warte(as::anhaengeLesen(dokument.quelle(), QSet<int>{1}, pdf))),
              (QStringList{QStringLiteral("plan.txt|Plan|Planübersicht |-"), "notiz.txt|Notiz|Notiz zur Seite|1"}));
}

namespace {

// 80 MiB of zeros packed into some 80 KB, made once for the program.
const QByteArray& achtzigMiBGepackt() {
    // Packed as tightly as zlib can (without the length qCompress puts first).
    static const QByteArray gepackt = qCompress(QByteArray(80 * 1048576, '\0'), 9).mid(4);
    return gepackt;
}

}  // namespace

TEST(DokumentLesen, GrosseAnhaengeWerdenMitIhrerGroesseGelistetNichtEntpackt) {
    // 80 MiB of zeros packed into some 80 KB. A file that states its size
    // (as writers do) is listed with it at no cost, its bytes stay unread,
    // and opening it says why; one that states none, or states a size it
    // does not have, is unpacked only as far as a file may go.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    const qint64 gross = 80 * 1048576;
    const QByteArray& gepackt = achtzigMiBGepackt();
    ASSERT_LT(gepackt.size(), 100000);
    const auto strom = [&](const QByteArray& params) {
        return "<< /Type /EmbeddedFile /Filter /FlateDecode " + params + " /Length " +
               QByteArray::number(gepackt.size()) + " >>\nstream\n" + gepackt + "\nendstream";
    };
    const QList<QByteArray> weitere = {
        "<< /Names [(a) 9 0 R (b) 10 0 R (c) 13 0 R (d) 15 0 R] >>",
        "<< /Type /Filespec /F (riesig.bin) /EF << /F 11 0 R >> >>",
        "<< /Type /Filespec /F (klein.txt) /EF << /F 12 0 R >> >>",
        strom("/Params << /Size " + QByteArray::number(gross) + " >>"),
        datei("klein"),
        "<< /Type /Filespec /F (ohne.bin) /EF << /F 14 0 R >> >>",
        strom(""),
        "<< /Type /Filespec /F (luegt.bin) /EF << /F 16 0 R >> >>",
        strom("/Params << /Size 5 >>"),
    };
    const QByteArray pdf = vierSeiten({}, weitere, "/Names << /EmbeddedFiles 8 0 R >>");
    test::OffenesDokument dokument(pdf);
    QElapsedTimer uhr;
    uhr.start();
    const QList<AnhangPtr> anhaenge = test::warte(as::anhaengeLesen(dokument.quelle(), {}, pdf));
    std::printf("[ figure ] three files of 80 MiB (one stating its size) and a small one listed in %lld ms\n",
                qint64(uhr.elapsed()));
    {
        const QByteArray angegeben = vierSeiten({}, QList<QByteArray>{"<< /Names [(a) 9 0 R (b) 10 0 R] >>"} + weitere.mid(1, 4),
                                                "/Names << /EmbeddedFiles 8 0 R >>");
        test::OffenesDokument d(angegeben);
        uhr.restart();
        EXPECT_EQ(test::warte(as::anhaengeLesen(d.quelle(), {}, angegeben)).size(), 2);
        std::printf("[ figure ] a file of 80 MiB stating its size and a small one listed in %lld ms\n",
                    qint64(uhr.elapsed()));
    }
    ASSERT_EQ(anhaenge.size(), 4);
    EXPECT_EQ(anhaenge[0]->name, "riesig.bin");
    EXPECT_TRUE(anhaenge[0]->zuGross);
    EXPECT_TRUE(anhaenge[0]->daten.isEmpty());
    EXPECT_EQ(anhaenge[0]->groesse, gross);
    EXPECT_EQ(anhaenge[1]->daten, "klein");
    EXPECT_EQ(as::anhangInhalt(*anhaenge[1]), "klein");
    const auto oeffnen = [](const Anhang& a) {
        try {
            as::anhangInhalt(a);
        } catch (const FormatFehler& f) {
            return f.meldung();
        }
        return QStringLiteral("kein Fehler");
    };
    EXPECT_EQ(oeffnen(*anhaenge[0]),
              "Der Anhang riesig.bin ist mit 80,0 MB zu groß; geöffnet werden Anhänge bis 64,0 MB.");
    for (int i : {2, 3}) {
        EXPECT_TRUE(anhaenge[i]->zuGross) << i;
        EXPECT_TRUE(anhaenge[i]->daten.isEmpty()) << i;
        EXPECT_EQ(anhaenge[i]->groesse, -1) << i;
        EXPECT_EQ(oeffnen(*anhaenge[i]), "Der Anhang " + anhaenge[i]->name +
                                             " ist zu groß; geöffnet werden Anhänge bis 64,0 MB.");
    }
    EXPECT_EQ(anhaenge[2]->name, "ohne.bin");
    EXPECT_EQ(anhaenge[3]->name, "luegt.bin");

    // Written into another document, the file is read from its own and
    // arrives whole; without its document the pass fails and writes nothing.
    test::OffenesDokument ziel(test::pdfMitSeiten({"Ziel"}));
    test::warte(as::anhaengeInDokument(ziel.handle(), {anhaenge[0]}));
    const qint64 h = ziel.handle();
    EXPECT_EQ(test::imEngine([h] {
                  const FPDF_DOCUMENT d = EngineArbeiter::dokument(h);
                  return as::_anhangDateiLesen(pdfium::_pdfiumLaden().FPDFDoc_GetAttachment(d, 0)).value_or(QByteArray()).size();
              }),
              gross);
    const Anhang ohneQuelle{.name = "riesig.bin", .groesse = gross, .zuGross = true};
    test::OffenesDokument leer(test::pdfMitSeiten({"Leer"}));
    EXPECT_EQ(test::engineFehlerText(
                  [&] { test::warte(as::anhaengeInDokument(leer.handle(), {std::make_shared<const Anhang>(ohneQuelle)})); }),
              "Der Anhang riesig.bin ließ sich nicht übernehmen");
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(DokumentLesen, SeitenBeschriftungen) {
    test::OffenesDokument ohne(vierSeiten({}, {}));
    EXPECT_EQ(test::warte(as::seitenBeschriftungenLesen(ohne.quelle())),
              (QList<std::optional<QString>>{std::nullopt, std::nullopt, std::nullopt, std::nullopt}));

    test::OffenesDokument zweiBereiche(
        vierSeiten({}, {}, "/PageLabels << /Nums [0 << /P (T) >> 1 << /S /D >> 2 << /S /r /P (Anh. ) >>] >>"));
    EXPECT_EQ(test::warte(as::seitenBeschriftungenLesen(zweiBereiche.quelle())),
              (QList<std::optional<QString>>{QStringLiteral("T"), QStringLiteral("1"), QStringLiteral("Anh. i"),
                                             QStringLiteral("Anh. ii")}));

    // Ranges that begin only at the third page: the engine numbers the pages
    // before them itself.
    test::OffenesDokument ab3(vierSeiten({}, {}, "/PageLabels << /Nums [2 << /S /r /P (Anh. ) >>] >>"));
    EXPECT_EQ(test::warte(as::seitenBeschriftungenLesen(ab3.quelle())),
              (QList<std::optional<QString>>{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Anh. i"),
                                             QStringLiteral("Anh. ii")}));

    // The page count of the viewer's page list decides the length.
    LeseQuelle zwei = ab3.quelle();
    zwei.seitenzahl = 2;
    EXPECT_EQ(test::warte(as::seitenBeschriftungenLesen(zwei)).size(), 2);

    // The first range has neither style nor prefix (<< /St 1 >>): its page
    // is labelled, and the label is empty.
    test::OffenesDokument gs(test::fixture("dokument_gs.pdf"));
    EXPECT_EQ(test::warte(as::seitenBeschriftungenLesen(gs.quelle())),
              (QList<std::optional<QString>>{QString(), QStringLiteral("A-1"), QStringLiteral("A-2")}));
}

TEST(DokumentLesen, SeitenUrsprungeAusJeEigenemDokument) {
    test::OffenesDokument a(vierSeiten({"/CropBox [400 300 100 50]", "/MediaBox [10 20 400 300]"}, {}));
    test::OffenesDokument gs(test::fixture("dokument_gs.pdf"));
    const QList<PdfPunkt> ursprunge = test::warte(as::seitenUrsprunge(
        {{a.handle(), 0}, {gs.handle(), 1}, {a.handle(), 1}, {a.handle(), 2}, {a.handle(), 9}, {gs.handle(), 0}}));
    EXPECT_EQ(ursprunge,
              (QList<PdfPunkt>{{100, 50}, {50, 60}, {10, 20}, {0, 0}, {0, 0}, {0, 0}}));

    EXPECT_EQ(test::engineFehlerText([&] { test::warte(as::seitenUrsprunge({{a.handle(), 0}, {-5, 0}})); }),
              EngineArbeiter::geschlossenMeldung());
    EXPECT_TRUE(test::warte(as::seitenUrsprunge({})).isEmpty());
}

TEST(DokumentLesen, GeschlossenesDokumentScheitertVorDerArbeit) {
    const LeseQuelle weg{-7, 3, std::nullopt};
    for (const auto& lauf : QList<std::function<void()>>{
             [&] { test::warte(as::metadatenLesen(weg)); },
             [&] { test::warte(as::anhaengeLesen(weg, {0})); },
             [&] { test::warte(as::seitenBeschriftungenLesen(weg)); },
         })
        EXPECT_EQ(test::engineFehlerText(lauf), EngineArbeiter::geschlossenMeldung());
}

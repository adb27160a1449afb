// Paths and process arguments become file records only for existing PDF
// and UDF files; the application's end of the system channel.

#include "gemeinsam/engine_hilfe.h"
#include "kern/fehler.h"
#include "gemeinsam/pdf_bauen.h"
#include "plattform/engine_objekte.h"
#include "plattform/kanal.h"
#include "plattform/system.h"
#include "l10n/sprache.h"

#include <QDir>
#include <QPromise>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

std::optional<DateiDaten> warten(QFuture<std::optional<DateiDaten>> f) {
    EXPECT_TRUE(test::warteBis([&] { return f.isFinished(); }));
    return f.result();
}

QString anlegen(const QTemporaryDir& ordner, const QString& name, const QByteArray& inhalt) {
    const QString pfad = ordner.filePath(name);
    QFile f(pfad);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(inhalt);
    return pfad;
}

TEST(System, PdfVonPfadNimmtNurVorhandenePdfUndUdfDateien) {
    QTemporaryDir ordner;
    const QString bericht = anlegen(ordner, "Bericht.PDF", "%PDF-1.4 bericht");
    const QString udf = anlegen(ordner, "akte.udf", "PK udf");
    anlegen(ordner, "brief.docx", "docx");
    QDir().mkpath(ordner.filePath("ordner.pdf"));

    const auto d = warten(System::pdfVonPfad(bericht));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "Bericht.PDF");
    EXPECT_EQ(d->daten, "%PDF-1.4 bericht");
    EXPECT_EQ(d->pfad, bericht);
    EXPECT_EQ(warten(System::pdfVonPfad(udf))->name, "akte.udf");

    // A relative path comes back absolute.
    const QString vorher = QDir::currentPath();
    QDir::setCurrent(ordner.path());
    EXPECT_EQ(warten(System::pdfVonPfad("Bericht.PDF"))->pfad, bericht);
    QDir::setCurrent(vorher);

    for (const QString& nichts : {ordner.filePath("brief.docx"), ordner.filePath("fehlt.pdf"),
                                  ordner.filePath("ordner.pdf"), QStringLiteral("pdf"), QString()})
        EXPECT_FALSE(warten(System::pdfVonPfad(nichts))) << nichts.toStdString();
}

TEST(System, AnfangsDateiIstDieErstePdfOderUdfDatei) {
    QTemporaryDir ordner;
    const QString text = anlegen(ordner, "a.txt", "text");
    const QString b = anlegen(ordner, "b.pdf", "%PDF b");
    const QString c = anlegen(ordner, "c.pdf", "%PDF c");
    auto d = warten(System::anfangsDatei({"--x", text, ordner.filePath("fehlt.pdf"), b, c}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "b.pdf");
    EXPECT_FALSE(warten(System::anfangsDatei({"--x", text})));
    EXPECT_FALSE(warten(System::anfangsDatei({})));
}

TEST(System, LesefehlerErreichtDieZukunft) {
    QTemporaryDir ordner;
    const QString gesperrt = anlegen(ordner, "gesperrt.pdf", "%PDF");
    QFile::setPermissions(gesperrt, QFileDevice::WriteOwner);
    QFile probe(gesperrt);
    if (probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this user reads files without read permission";
    auto f = System::pdfVonPfad(gesperrt);
    ASSERT_TRUE(test::warteBis([&] { return f.isFinished(); }));
    EXPECT_THROW(f.result(), ZustandsFehler);
}

// A large file stays in the file (only what is read comes into memory), and
// the program must survive what other programs do to it meanwhile: a file
// truncated in place reads as zeros past its new end, one replaced by a
// new file keeps its old bytes, and the engine takes either without harm.
TEST(System, GrosseDateiBleibtLesbarWennAndereSieAendern) {
    QTemporaryDir ordner;
    // A whole number of memory pages, so the closing zero lies on a page of
    // its own.
    const qsizetype groesse = 6 << 20;
    const auto bauen = [](qsizetype fuellung) {
        return test::pdfAusNummerierten({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                                         {4, "<< /Length " + QByteArray::number(fuellung) + " >>\nstream\n" +
                                                 QByteArray(fuellung, 'x') + "\nendstream"}});
    };
    const qsizetype ungefaehr = groesse - 1000;
    const QByteArray inhalt = bauen(ungefaehr + groesse - bauen(ungefaehr).size());
    ASSERT_EQ(inhalt.size(), groesse);
    const QString gekuerzt = anlegen(ordner, "gekuerzt.pdf", inhalt);
    const QString ersetzt = anlegen(ordner, "ersetzt.pdf", inhalt);

    const auto a = warten(System::pdfVonPfad(gekuerzt));
    const auto b = warten(System::pdfVonPfad(ersetzt));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->daten.size(), groesse);
    EXPECT_EQ(a->daten.constData()[groesse], '\0');
    EXPECT_EQ(a->daten.left(8), inhalt.left(8));

    ASSERT_TRUE(QFile::resize(gekuerzt, 1 << 20));
    {
        QFile neu(ersetzt + ".neu");
        ASSERT_TRUE(neu.open(QIODevice::WriteOnly));
        neu.write("anders");
    }
    ASSERT_TRUE(QFile::remove(ersetzt));
    ASSERT_TRUE(QFile::rename(ersetzt + ".neu", ersetzt));

    EXPECT_EQ(a->daten.left(8), inhalt.left(8));
    EXPECT_EQ(a->daten.at(3 << 20), '\0');
    EXPECT_EQ(a->daten.back(), '\0');
    EXPECT_EQ(a->daten.constData()[groesse], '\0');
    EXPECT_EQ(b->daten, inhalt);

    // The engine reads the damaged bytes as a damaged file, the kept ones
    // as the document they were.
    const auto seiten = test::imEngine([&] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineDokument kaputt = EngineDokument::ausBytes(a->daten);
        EngineDokument ganz = EngineDokument::ausBytes(b->daten);
        return std::pair{kaputt ? pd.FPDF_GetPageCount(kaputt.get()) : -1,
                         ganz ? pd.FPDF_GetPageCount(ganz.get()) : -1};
    });
    EXPECT_LE(seiten.first, 1);
    EXPECT_EQ(seiten.second, 1);
}

// The host's end of the system channel, as a test sees it: what the
// application sent, and the host's calls with their replies.
class SystemKanalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sprache::setzeGewaehlt(QStringLiteral("de"));
        System::_zuruecksetzen();
        System::verbinden(&bote);
        host.setzeHandler([this](const MethodenAufruf& a, KanalRueckgabe r) {
            gesendet << a.methode;
            r.erfolg();
        });
        System::setzeOeffnen([this](const DateiDaten& d) { geoeffnet << d; });
        System::setzeZusammenfuehren([this](const DateiDaten& d) { zusammen << d; });
        System::setzeAbgelehnt([this](const QString& text) { abgelehnt << text; });
    }
    void TearDown() override {
        System::_zuruecksetzen();
        Sprache::setzeGewaehlt(std::nullopt);
    }

    // Calls the application and waits for its reply.
    KanalErgebnis rufen(const QString& methode, const KanalWert& argument = {}) {
        std::optional<KanalErgebnis> ergebnis;
        host.aufrufen(methode, argument, [&](const KanalErgebnis& e) { ergebnis = e; });
        EXPECT_TRUE(test::warteBis([&] { return ergebnis.has_value(); })) << methode.toStdString();
        return ergebnis.value_or(KanalErgebnis::nichtImplementiert());
    }

    KanalBote bote;
    MethodChannel host{&bote, KanalBote::Seite::host, System::kanalName};
    QStringList gesendet;
    QList<DateiDaten> geoeffnet;
    QList<DateiDaten> zusammen;
    QStringList abgelehnt;
};

TEST_F(SystemKanalTest, BereitGehtEinmalUndErstMitDemHandler) {
    System::_einrichten();
    System::_einrichten();
    ASSERT_TRUE(test::warteBis([&] { return !gesendet.isEmpty(); }));
    // The handler is in place by the time the host hears of it.
    EXPECT_EQ(rufen("unbekannt"), KanalErgebnis::erfolg());
    EXPECT_EQ(gesendet, QStringList({"bereit"}));
    EXPECT_TRUE(System::bereitGesendet());

    // A new messenger is a new host, which waits for its own `bereit`.
    KanalBote neu;
    MethodChannel neuHost(&neu, KanalBote::Seite::host, System::kanalName);
    int bereit = 0;
    neuHost.setzeHandler([&](const MethodenAufruf&, KanalRueckgabe r) {
        ++bereit;
        r.erfolg();
    });
    System::verbinden(&neu);
    EXPECT_FALSE(System::bereitGesendet());
    System::_einrichten();
    ASSERT_TRUE(test::warteBis([&] { return bereit == 1; }));
}

TEST_F(SystemKanalTest, DateienGehenAnIhreRueckrufe) {
    QTemporaryDir ordner;
    const QString bericht = anlegen(ordner, "Bericht.PDF", "%PDF bericht");
    const QString docx = anlegen(ordner, "brief.docx", "docx");
    System::_einrichten();

    EXPECT_EQ(rufen("dateiGeoeffnet", bericht), KanalErgebnis::erfolg());
    ASSERT_EQ(geoeffnet.size(), 1);
    EXPECT_EQ(geoeffnet[0].name, "Bericht.PDF");
    EXPECT_EQ(geoeffnet[0].pfad, bericht);
    EXPECT_EQ(rufen("zusammenfuehrenDatei", bericht), KanalErgebnis::erfolg());
    ASSERT_EQ(zusammen.size(), 1);
    EXPECT_EQ(zusammen[0].daten, "%PDF bericht");

    // Other files, missing files and folders open nothing, and the user
    // hears why (a later start hands them over, and the host waits for no
    // reply); arguments that are no text are passed over. The reply is null.
    const QString fehlt = ordner.filePath("fehlt.pdf");
    const QString unterordner = ordner.filePath("Akten.pdf");
    ASSERT_TRUE(QDir().mkdir(unterordner));
    const QList<std::pair<KanalWert, QString>> faelle = {
        {docx, "„" + docx + "“ ist keine PDF- oder UDF-Datei"},
        {fehlt, "„" + fehlt + "“ wurde nicht gefunden"},
        {unterordner, "„" + unterordner + "“ ist ein Ordner, keine PDF-Datei"},
        {ordner.path(), "„" + ordner.path() + "“ ist ein Ordner, keine PDF-Datei"},
        {qint32(1), {}},
        {{}, {}},
        {KanalWert::Liste{bericht}, {}},
    };
    for (const auto& [argument, meldung] : faelle) {
        SCOPED_TRACE(meldung.toStdString());
        abgelehnt.clear();
        EXPECT_EQ(rufen("dateiGeoeffnet", argument), KanalErgebnis::erfolg());
        EXPECT_EQ(rufen("zusammenfuehrenDatei", argument), KanalErgebnis::erfolg());
        const QStringList erwartet = meldung.isEmpty() ? QStringList() : QStringList{meldung, meldung};
        EXPECT_EQ(abgelehnt, erwartet);
    }
    EXPECT_EQ(geoeffnet.size(), 1);
    EXPECT_EQ(zusammen.size(), 1);
}

TEST_F(SystemKanalTest, NurEineAntwortDerPruefungErlaubtDasSchliessen) {
    System::_einrichten();
    // Without an exit check there is nothing to keep.
    EXPECT_EQ(rufen("schliessenAnfrage"), KanalErgebnis::erfolg(true));

    std::function<QFuture<bool>()> pruefung;
    System::setzeBeendenPruefung([&] { return pruefung(); });
    pruefung = [] { return QtFuture::makeReadyFuture(true); };
    EXPECT_EQ(rufen("schliessenAnfrage"), KanalErgebnis::erfolg(true));
    pruefung = [] { return QtFuture::makeReadyFuture(false); };
    EXPECT_EQ(rufen("schliessenAnfrage"), KanalErgebnis::erfolg(false));

    // A check that fails, throws or ends without an answer asked nobody:
    // the window stays.
    pruefung = [] {
        return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(ZustandsFehler("kaputt")));
    };
    EXPECT_EQ(rufen("schliessenAnfrage"), KanalErgebnis::erfolg(false));
    pruefung = []() -> QFuture<bool> { throw ZustandsFehler("kaputt"); };
    EXPECT_EQ(rufen("schliessenAnfrage"), KanalErgebnis::erfolg(false));
    pruefung = [] {
        QPromise<bool> p;
        p.start();
        return p.future();  // the promise ends unfinished: cancelled
    };
    EXPECT_EQ(rufen("schliessenAnfrage"), KanalErgebnis::erfolg(false));

    // The reply waits for the answer.
    auto offen = std::make_shared<QPromise<bool>>();
    offen->start();
    pruefung = [offen] { return offen->future(); };
    std::optional<KanalErgebnis> ergebnis;
    host.aufrufen("schliessenAnfrage", {}, [&](const KanalErgebnis& e) { ergebnis = e; });
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(ergebnis);
    offen->addResult(true);
    offen->finish();
    ASSERT_TRUE(test::warteBis([&] { return ergebnis.has_value(); }));
    EXPECT_EQ(*ergebnis, KanalErgebnis::erfolg(true));
}

}  // namespace

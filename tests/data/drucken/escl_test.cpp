// The scan client: capabilities read whatever the prefixes, the settings
// document, typed addresses, and whole jobs against a loopback responder,
// among them jobs that break off after pages arrived and bodies that never
// end. The exchange with a real test scanner runs in tests/skripte/scan_test.sh
// (EsclEcht.*).
#include "data/drucken/escl.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/http_antwortgeber.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

const QString mitPraefixen = R"(<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerCapabilities xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm" xmlns:scan="x">
  <pwg:Version>2.63</pwg:Version><pwg:MakeAndModel> Velmor Scan 1 </pwg:MakeAndModel>
  <scan:Platen><scan:PlatenInputCaps><scan:MaxWidth>2000</scan:MaxWidth><scan:MaxHeight>abc</scan:MaxHeight>
    <scan:SettingProfiles><scan:SettingProfile><scan:ColorModes><scan:ColorMode>Grayscale8</scan:ColorMode>
    <scan:ColorMode>RGB24</scan:ColorMode><scan:ColorMode>Grayscale8</scan:ColorMode></scan:ColorModes>
    <scan:SupportedResolutions><scan:DiscreteResolutions>
      <scan:DiscreteResolution><scan:XResolution>600</scan:XResolution></scan:DiscreteResolution>
      <scan:DiscreteResolution><scan:XResolution>300</scan:XResolution></scan:DiscreteResolution>
      <scan:DiscreteResolution><scan:XResolution>300</scan:XResolution></scan:DiscreteResolution>
      <scan:DiscreteResolution><scan:XResolution>abc</scan:XResolution></scan:DiscreteResolution>
      <scan:DiscreteResolution><scan:XResolution>150</scan:XResolution></scan:DiscreteResolution>
    </scan:DiscreteResolutions></scan:SupportedResolutions></scan:SettingProfile></scan:SettingProfiles>
  </scan:PlatenInputCaps></scan:Platen>
  <scan:Adf><scan:AdfSimplexInputCaps><scan:MaxWidth>2550</scan:MaxWidth></scan:AdfSimplexInputCaps></scan:Adf>
</scan:ScannerCapabilities>)";

// The limits of the jobs here: small, and time enough for the answers of
// a busy machine (a job that is to run out of time says so).
EsclGrenzen testGrenzen(int seiteMs = test::haengtNachMs) {
    return EsclGrenzen{.seiteMs = seiteMs, .besetztWartenMs = 0, .hoechstSeiten = 12,
                       .faehigkeitenBytes = 1 << 16, .seitenBytes = 1 << 20, .auftragBytes = 8 << 20};
}

struct Job {
    test::HttpAntwortgeber server;
    EsclKlient klient;
    NetzScanner scanner = NetzScanner::ausAdresse(server.adresse("/eSCL/"));
    QList<QByteArray> pfade;
    std::pair<int, QByteArray> danach{404, {}};

    // `seiten` answers the NextDocument requests one after the other, then
    // `danach` every further one.
    explicit Job(QList<std::pair<int, QByteArray>> seiten, int auftrag = 201,
                 QByteArray ort = "/eSCL/ScanJobs/42", EsclGrenzen grenzen = testGrenzen())
        : klient(EsclKlient::standardClient(), grenzen) {
        server.zusatzKoepfe = ort.isEmpty() ? QByteArray() : "Location: " + ort + "\r\n";
        server.antworten = [this, seiten, auftrag](const QByteArray&) mutable -> std::pair<int, QByteArray> {
            pfade.append(server.letzterPfad());
            if (pfade.size() == 1)
                return {auftrag, {}};
            return seiten.isEmpty() ? danach : seiten.takeFirst();
        };
    }
    QFuture<ScanErgebnis> scannen(ScanQuelle quelle) {
        return klient.scannen(scanner, ScannerFaehigkeiten{}, 300, ScanFarbe::farbe, quelle);
    }
};

QList<std::pair<int, QByteArray>> seiten(int n, QList<std::pair<int, QByteArray>> danach = {}) {
    QList<std::pair<int, QByteArray>> l;
    for (int i = 1; i <= n; ++i)
        l.append({200, "Seite " + QByteArray::number(i)});
    return l + danach;
}

}  // namespace

TEST(Escl, FaehigkeitenLesenGleichWelchePraefixe) {
    const ScannerFaehigkeiten f = ScannerFaehigkeiten::ausXml(mitPraefixen);
    EXPECT_EQ(f.aufloesungen, (QList<int>{150, 300, 600}));
    EXPECT_EQ(f.name, "Velmor Scan 1");
    EXPECT_EQ(f.version, "2.63");
    EXPECT_TRUE(f.glas);
    EXPECT_TRUE(f.einzug);
    EXPECT_EQ(f.farbModi, (QStringList{"Grayscale8", "RGB24"}));
    EXPECT_EQ(f.maxBreite, 2000) << "the first MaxWidth counts, whatever source it belongs to";
    EXPECT_EQ(f.maxHoehe, 3508) << "no number: the default";

    QString ohne = mitPraefixen;
    ohne.replace("scan:", "").replace("pwg:", "");
    const ScannerFaehigkeiten g = ScannerFaehigkeiten::ausXml(ohne);
    EXPECT_EQ(g.aufloesungen, f.aufloesungen);
    EXPECT_TRUE(g.glas && g.einzug);

    const ScannerFaehigkeiten leer = ScannerFaehigkeiten::ausXml("<a:Caps xmlns:a=\"y\"/>");
    EXPECT_EQ(leer.aufloesungen, QList<int>{300});
    EXPECT_EQ(leer.name, "Scanner");
    EXPECT_FALSE(leer.glas || leer.einzug);
    EXPECT_EQ(leer.maxBreite, 2550);
    EXPECT_THROW(ScannerFaehigkeiten::ausXml("<a><b></a>"), FormatFehler);
}

TEST(Escl, ScanEinstellungen) {
    ScannerFaehigkeiten f;
    f.maxBreite = 2550;
    f.maxHoehe = 4200;
    EXPECT_EQ(EsclKlient::scanEinstellungen(f, 300, ScanFarbe::farbe, ScanQuelle::einzug),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<scan:ScanSettings xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\" "
              "xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\"><pwg:Version>2.0</pwg:Version>"
              "<pwg:ScanRegions><pwg:ScanRegion><pwg:ContentRegionUnits>escl:ThreeHundredthsOfInches"
              "</pwg:ContentRegionUnits><pwg:XOffset>0</pwg:XOffset><pwg:YOffset>0</pwg:YOffset>"
              "<pwg:Width>2480</pwg:Width><pwg:Height>3508</pwg:Height></pwg:ScanRegion></pwg:ScanRegions>"
              "<pwg:InputSource>Feeder</pwg:InputSource><scan:ColorMode>RGB24</scan:ColorMode>"
              "<scan:XResolution>300</scan:XResolution><scan:YResolution>300</scan:YResolution>"
              "<pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat>"
              "<scan:DocumentFormatExt>image/jpeg</scan:DocumentFormatExt></scan:ScanSettings>");
    f.maxBreite = 2000;
    EXPECT_TRUE(EsclKlient::scanEinstellungen(f, 150, ScanFarbe::grau, ScanQuelle::glas)
                    .contains("<pwg:Width>2000</pwg:Width><pwg:Height>3508</pwg:Height></pwg:ScanRegion>"
                              "</pwg:ScanRegions><pwg:InputSource>Platen</pwg:InputSource>"
                              "<scan:ColorMode>Grayscale8</scan:ColorMode><scan:XResolution>150"));
    // A mode the scanner does not list becomes its first one.
    f.farbModi = {"Grayscale8", "BlackAndWhite1"};
    EXPECT_TRUE(EsclKlient::scanEinstellungen(f, 300, ScanFarbe::farbe, ScanQuelle::glas)
                    .contains("<scan:ColorMode>Grayscale8</scan:ColorMode>"));
    EXPECT_TRUE(EsclKlient::scanEinstellungen(f, 300, ScanFarbe::schwarzweiss, ScanQuelle::glas)
                    .contains("<scan:ColorMode>BlackAndWhite1</scan:ColorMode>"));
}

TEST(Escl, AdresseDesNutzers) {
    const std::pair<QString, QString> faelle[] = {
        {" 192.168.1.20 ", "http://192.168.1.20/eSCL/"},
        {"https://scanner:8443", "https://scanner:8443/eSCL/"},
        {"http://10.0.0.5/escl", "http://10.0.0.5/escl/"},
        {"10.0.0.5:8080/", "http://10.0.0.5:8080/eSCL/"},
    };
    for (const auto& [eingabe, uri] : faelle) {
        const NetzScanner s = NetzScanner::ausAdresse(eingabe);
        EXPECT_EQ(s.uri.toString(), uri) << eingabe.toStdString();
        EXPECT_EQ(s.name, s.uri.host());
    }
    EXPECT_THROW(NetzScanner::ausAdresse("10.0.0.5:abc"), FormatFehler);
}

TEST(Escl, FaehigkeitenVomScanner) {
    test::HttpAntwortgeber server;
    EsclKlient klient(EsclKlient::standardClient(), EsclGrenzen{.faehigkeitenBytes = 1 << 16});
    const NetzScanner scanner = NetzScanner::ausAdresse(server.adresse("/eSCL"));
    int status = 200;
    server.antworten = [&](const QByteArray&) { return std::pair{status, mitPraefixen.toUtf8()}; };
    EXPECT_EQ(test::warteAuf(klient.faehigkeiten(scanner)).name, "Velmor Scan 1");
    EXPECT_EQ(server.letzterPfad(), "/eSCL/ScannerCapabilities");
    status = 500;
    EXPECT_EQ(test::fehlerVon(klient.faehigkeiten(scanner)), "Scanner antwortet nicht wie erwartet (500)");
    // A body that never ends stops at the limit, as the scan's own error.
    status = 0;
    QFuture<ScannerFaehigkeiten> endlos = klient.faehigkeiten(scanner);
    EXPECT_EQ(test::fehlerVon(endlos), "Antwort von 127.0.0.1 zu groß");
    EXPECT_THROW(test::warteAuf(endlos), ScanFehler);
}

TEST(Escl, AuftragUndSeiten) {
    {
        // The flatbed: one page and nothing more asked, read from the job
        // the Location names.
        Job j(seiten(3));
        const ScanErgebnis e = test::warteAuf(j.scannen(ScanQuelle::glas));
        ASSERT_EQ(e.seiten.size(), 1);
        EXPECT_EQ(e.seiten[0], (ScanBild{"Seite 1", 300.0}));
        EXPECT_FALSE(e.abbruch);
        EXPECT_EQ(j.pfade, (QList<QByteArray>{"/eSCL/ScanJobs", "/eSCL/ScanJobs/42/NextDocument"}));
    }
    {
        // A job on another host stays on the scanner's.
        Job j(seiten(1), 200, "http://192.0.2.9:9/jobs/7?x=1");
        EXPECT_EQ(test::warteAuf(j.scannen(ScanQuelle::glas)).seiten.size(), 1);
        EXPECT_EQ(j.pfade.value(1), "/jobs/7/NextDocument");
    }
    // The feeder ends at the end of its paper, however the scanner says
    // so once pages have come.
    for (const int ende : {404, 410, 500, 409}) {
        Job j(seiten(3, {{ende, {}}}));
        const ScanErgebnis e = test::warteAuf(j.scannen(ScanQuelle::einzug));
        EXPECT_EQ(e.seiten.size(), 3) << ende;
        EXPECT_FALSE(e.abbruch) << ende;
    }
    {
        // 30 busy answers are waited out; the count starts again after a page.
        QList<std::pair<int, QByteArray>> antworten;
        for (int runde = 0; runde < 2; ++runde) {
            for (int i = 0; i < 30; ++i)
                antworten.append(std::pair{503, QByteArray()});
            antworten.append(std::pair{200, QByteArray("S")});
        }
        Job j(antworten);
        EXPECT_EQ(test::warteAuf(j.scannen(ScanQuelle::einzug)).seiten.size(), 2);
    }
    {
        // A feeder that never runs dry stops at the page limit.
        Job j({});
        j.danach = {200, "S"};
        EXPECT_EQ(test::warteAuf(j.scannen(ScanQuelle::einzug)).seiten.size(), 12);
    }
}

TEST(Escl, FehlerDesScanners) {
    QList<std::pair<int, QByteArray>> besetzt;
    for (int i = 0; i < 31; ++i)
        besetzt.append(std::pair{503, QByteArray()});
    const struct {
        QList<std::pair<int, QByteArray>> seiten;
        int auftrag;
        QByteArray ort;
        QString meldung;
    } faelle[] = {
        {{{409, {}}}, 201, "/j/1", "Kein Papier im Einzug"},
        {{{404, {}}}, 201, "/j/1", "Scanner lieferte keine Seite"},
        {{{200, {}}}, 201, "/j/1", "Scan fehlgeschlagen (200)"},
        {besetzt, 201, "/j/1", "Scan fehlgeschlagen (503)"},
        {{}, 503, "/j/1", "Scanner ist gerade beschäftigt"},
        {{}, 400, "/j/1", "Scanauftrag abgelehnt (400)"},
        {{}, 201, "", "Scanner nennt keinen Auftrag"},
    };
    for (const auto& f : faelle) {
        Job j(f.seiten, f.auftrag, f.ort);
        EXPECT_EQ(test::fehlerVon(j.scannen(ScanQuelle::einzug)), f.meldung);
    }
}

TEST(Escl, AbbruchBehaeltDieSeiten) {
    // No answer in time, a connection broken off, a page past its limit:
    // the pages that came before stay, and the job says why it ended.
    const struct {
        int status;
        QString grund;
        int seiteMs = test::haengtNachMs;
    } faelle[] = {
        {-2, ZeitueberschreitungsFehler("Keine Antwort von {0} innerhalb von {1} Sekunden", {"127.0.0.1", "5"}).text(),
         5000},
        {-1, VerbindungsFehler("Keine Verbindung zu {0}", {"127.0.0.1"}).text()},
        {0, ScanFehler("Antwort von {0} zu groß", {"127.0.0.1"}).text()},
    };
    for (const auto& f : faelle) {
        // The same answer also to the network layer's own retry.
        Job j(seiten(2), 201, "/eSCL/ScanJobs/42", testGrenzen(f.seiteMs));
        j.danach = {f.status, {}};
        const ScanErgebnis e = test::warteAuf(j.scannen(ScanQuelle::einzug));
        EXPECT_EQ(e.seiten.size(), 2) << f.status;
        EXPECT_EQ(e.abbruch.value_or("(keiner)"), f.grund);
    }
    // Before any page the same ends are the job's failure.
    Job ohne(QList<std::pair<int, QByteArray>>{{0, {}}});
    QFuture<ScanErgebnis> endlos = ohne.scannen(ScanQuelle::einzug);
    EXPECT_EQ(test::fehlerVon(endlos), "Antwort von 127.0.0.1 zu groß");
    EXPECT_THROW(test::warteAuf(endlos), ScanFehler);
}

TEST(Escl, AuftragBleibtInSeinerSpeichergrenze) {
    // A feeder that sends large pages without end: the job keeps what fits
    // into its bound, all pages together, and ends as a job that broke off
    // does, with the pages that came. No page is cut.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    const QByteArray gross(600 << 10, 'S');
    Job j({});
    j.danach = {200, gross};
    EsclGrenzen g = testGrenzen();
    g.auftragBytes = (5 << 20) / 2;
    Job klein({}, 201, "/eSCL/ScanJobs/42", g);
    klein.danach = {200, gross};
    const ScanErgebnis e = test::warteAuf(klein.scannen(ScanQuelle::einzug));
    qint64 summe = 0;
    for (const ScanBild& b : e.seiten) {
        EXPECT_EQ(b.bytes, gross);
        summe += b.bytes.size();
    }
    EXPECT_EQ(e.seiten.size(), 4);
    EXPECT_LE(summe, g.auftragBytes);
    EXPECT_EQ(e.abbruch.value_or("(keiner)"), "Speichergrenze des Scanauftrags erreicht (2,5 MB)");

    // Pages that fill the bound exactly end it there; under a bound the
    // page count reaches first, the count ends the job.
    g.auftragBytes = 3 * gross.size();
    Job genau({}, 201, "/eSCL/ScanJobs/42", g);
    genau.danach = {200, gross};
    const ScanErgebnis voll = test::warteAuf(genau.scannen(ScanQuelle::einzug));
    EXPECT_EQ(voll.seiten.size(), 3);
    EXPECT_TRUE(voll.abbruch);
    EXPECT_EQ(test::warteAuf(j.scannen(ScanQuelle::einzug)).seiten.size(), 12);
    EXPECT_GE(EsclGrenzen{}.auftragBytes, EsclGrenzen{}.seitenBytes);
    EXPECT_LT(EsclGrenzen{}.auftragBytes, EsclGrenzen{}.hoechstSeiten * EsclGrenzen{}.seitenBytes);
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST(Escl, AbbrechenDurchDenNutzer) {
    Job j(seiten(1, {{-2, {}}}));
    int empfangen = 0;
    QFuture<ScanErgebnis> f = j.klient.scannen(j.scanner, ScannerFaehigkeiten{}, 300, ScanFarbe::grau,
                                               ScanQuelle::einzug, [&](int n) {
                                                   empfangen = n;
                                                   j.klient.abbrechen();
                                               });
    const ScanErgebnis e = test::warteAuf(f);
    EXPECT_EQ(empfangen, 1);
    EXPECT_EQ(e.seiten.size(), 1);
    EXPECT_EQ(e.abbruch.value_or("(keiner)"), sprache::tr("Scan abgebrochen"));
}

// Text recognition end to end: the host's service behind its channel, the
// application's client rendering pages into it, and scans that come back
// with an invisible text layer. Few and small pages: each recognition
// takes a good part of a second.

#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/frist.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/erkennung/ocr.h"
#include "data/umwandlung/export.h"
#include "data/umwandlung/office_paket.h"
#include "data/umwandlung/scan_pdf.h"
#include "dienste/ocr_dienst.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "kanaele.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

using Seite = KanalBote::Seite;

// The host's service on the host's end of a messenger, and the
// application's client connected to the other end.
class Texterkennung : public ::testing::Test {
protected:
    explicit Texterkennung(QStringList datenOrdner = ocr::datenOrdner()) : dienst(std::move(datenOrdner)) {
        host.setzeHandler([this](const MethodenAufruf& a, KanalRueckgabe r) { dienst.behandeln(a, r); });
        KanalErkenner::verbinden(&bote);
    }
    ~Texterkennung() override { KanalErkenner::verbinden(nullptr); }

    KanalErgebnis rufen(const QString& methode, const KanalWert& argument) {
        std::optional<KanalErgebnis> e;
        app.aufrufen(methode, argument, [&](const KanalErgebnis& x) { e = x; });
        EXPECT_TRUE(test::warteBis([&] { return e.has_value(); }));
        return e.value_or(KanalErgebnis::nichtImplementiert());
    }

    KanalBote bote;
    OcrDienst dienst;
    MethodChannel host{&bote, Seite::host, VelmorKanaele::ocrKanal};
    MethodChannel app{&bote, Seite::app, VelmorKanaele::ocrKanal};
    QTemporaryDir ordner;
};

class OhneDaten : public Texterkennung {
protected:
    // A folder that holds no data (nor anything else).
    OhneDaten() : Texterkennung({QStringLiteral("/proc/self/keine_daten")}) {}
};

// A line of large black text on white, as a PNG file.
QString wortBild(const QString& ordner, const QString& wort) {
    QImage bild(900, 200, QImage::Format_RGB32);
    bild.fill(Qt::white);
    QPainter maler(&bild);
    QFont schrift(QStringLiteral("DejaVu Sans"));
    schrift.setPixelSize(64);
    maler.setFont(schrift);
    maler.setPen(Qt::black);
    maler.drawText(QRect(40, 40, 820, 120), Qt::AlignLeft | Qt::AlignVCenter, wort);
    maler.end();
    const QString pfad = QDir(ordner).filePath(wort + QStringLiteral(".png"));
    bild.save(pfad);
    return pfad;
}

// The non-blank lines of the tesseract command line tool on the image. One
// OpenMP thread: its spinning threads make it crawl on a busy machine.
QStringList kommandozeile(const QString& bild) {
    QProcess p;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    p.setProcessEnvironment(umgebung);
    p.start(QStringLiteral("tesseract"), {bild, QStringLiteral("-"), QStringLiteral("-l"), OcrDienst::sprache});
    p.waitForFinished(test::haengtNachMs);
    QStringList zeilen;
    for (const QString& z : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (!z.trimmed().isEmpty())
            zeilen << z.trimmed();
    return zeilen;
}

// Keeps a copy of every image it is asked to read, then asks the host.
class Aufheben : public KanalErkenner {
public:
    explicit Aufheben(QString kopie) : _kopie(std::move(kopie)) {}
    QFuture<QList<RohZeile>> erkennen(const QString& pfad) override {
        QFile::remove(_kopie);
        QFile::copy(pfad, _kopie);
        gelesen << pfad;
        return KanalErkenner::erkennen(pfad);
    }
    QStringList gelesen;

private:
    QString _kopie;
};

QStringList texte(const QList<OcrZeile>& zeilen) {
    QStringList t;
    for (const OcrZeile& z : zeilen)
        t << z.text;
    return t;
}

const QString seitenText = QStringLiteral("# Grüße aus Köln\nDie Straße ist länger als gedacht, sagt Jürgen.");

}  // namespace

TEST_F(Texterkennung, KanalAntwortetJedemAufrufMitSeinenZeilen) {
    const KanalErgebnis zahl = rufen("erkennen", qint32(7));
    ASSERT_TRUE(zahl.istFehler());
    EXPECT_EQ(zahl.fehlerWert(), (KanalFehler{"ocr", "Kein Bildpfad", {}}));
    EXPECT_EQ(rufen("vorhanden", {}), KanalErgebnis::erfolg(true));
    const KanalErgebnis fehlt = rufen("erkennen", ordner.filePath("fehlt.png"));
    ASSERT_TRUE(fehlt.istFehler());
    EXPECT_EQ(fehlt.fehlerWert().meldung, QString::fromUtf8("Das Bild für die Texterkennung lässt sich nicht lesen"));

    // Two requests at once: each answer carries its own image's line.
    const QString a = wortBild(ordner.path(), "Apfelbaum"), b = wortBild(ordner.path(), "Birnenkuchen");
    KanalErkenner erkenner;
    QFuture<QList<RohZeile>> fa = erkenner.erkennen(a), fb = erkenner.erkennen(b);
    const QList<RohZeile> za = test::warteAuf(fa), zb = test::warteAuf(fb);
    ASSERT_EQ(za.size(), 1);
    ASSERT_EQ(zb.size(), 1);
    EXPECT_EQ(za[0].text, "Apfelbaum");
    EXPECT_EQ(zb[0].text, "Birnenkuchen");
    // The box lies where the word was drawn, in pixels of the image.
    EXPECT_TRUE(QRectF(30, 30, 840, 140).contains(za[0].rechteck)) << za[0].rechteck.x() << " " << za[0].rechteck.y();
    // The host never deletes the image.
    EXPECT_TRUE(QFileInfo::exists(a));
}

TEST_F(OhneDaten, SagtDassDieDatenFehlen) {
    EXPECT_EQ(rufen("vorhanden", {}), KanalErgebnis::erfolg(false));
    const KanalErgebnis e = rufen("erkennen", wortBild(ordner.path(), "Apfel"));
    ASSERT_TRUE(e.istFehler());
    EXPECT_TRUE(e.fehlerWert().meldung.contains("tesseract-ocr-deu")) << e.fehlerWert().meldung.toStdString();
}

namespace {

// A small page whose text stands upright as displayed under each /Rotate:
// the content is drawn turned back by the matrix that maps the displayed
// page onto the unrotated one.
constexpr double seiteB = 420, seiteH = 300;
const char* zurueck[] = {"1 0 0 1 0 0", "0 1 -1 0 420 0", "-1 0 0 -1 420 300", "0 -1 1 0 0 300"};

QByteArray gedrehteSeite(int r) {
    // The same place above the displayed page's bottom edge at every turn.
    const QByteArray text = test::textInhalt(QString::fromUtf8("Grüße aus Köln"), 30, 200, 24) +
                            test::textInhalt(QString::fromUtf8("Die Straße ist länger"), 30, 140, 20);
    return test::pdfAusSeiten({test::TestSeite{seiteB, seiteH, r * 90, "q " + QByteArray(zurueck[r]) + " cm\n" + text + "Q\n", {}}});
}

// The rectangle under the matrix of turn r.
PdfRechteck gedreht(const PdfRechteck& q, int r) {
    const QList<double> m = [&] {
        QList<double> z;
        for (const QByteArray& t : QByteArray(zurueck[r]).split(' '))
            z << t.toDouble();
        return z;
    }();
    auto punkt = [&](double x, double y) { return PdfPunkt{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]}; };
    return PdfRechteck::ausPunkten(QList<PdfPunkt>{punkt(q.links, q.unten), punkt(q.rechts, q.oben)});
}

}  // namespace

TEST_F(Texterkennung, SeiteWieDieKommandozeileUndAufDerSeiteJeDrehung) {
    const QString kopie = ordner.filePath("seite.png");
    auto erkenner = std::make_shared<Aufheben>(kopie);
    QList<TextZeile> soll;
    for (int r = 0; r < 4; ++r) {
        const qint64 handle = EngineArbeiter::instanz().dokumentOeffnen(gedrehteSeite(r)).result().handle;
        if (r == 0)
            soll = test::warteAuf(office_paket::textZeilen(handle, 0));
        ASSERT_EQ(soll.size(), 2);
        const SeitenLage lage = r % 2 ? SeitenLage{seiteH, seiteB, r} : SeitenLage{seiteB, seiteH, r};
        const QList<OcrZeile> zeilen = test::warteAuf(ocr::seiteErkennen(handle, 0, lage, 0, erkenner));
        ASSERT_EQ(zeilen.size(), 2) << r;
        EXPECT_EQ(texte(zeilen), (QStringList{"Grüße aus Köln", "Die Straße ist länger"})) << r;
        // Our lines are the command line tool's on the same image.
        if (r == 0) {
            EXPECT_EQ(texte(zeilen), kommandozeile(kopie));
        }
        for (int i = 0; i < 2; ++i) {
            const PdfRechteck& ist = zeilen[i].rechteck;
            const PdfRechteck s = gedreht(soll[i].rechteck, r);
            for (const auto& [a, b] : {std::pair{ist.links, s.links}, {ist.rechts, s.rechts}, {ist.unten, s.unten},
                                       {ist.oben, s.oben}})
                EXPECT_NEAR(a, b, 2.0) << "Drehung " << r << ", Zeile " << i;
            EXPECT_EQ(zeilen[i].drehung, r);
        }
        if (r == 3) {
            // A page the engine cannot draw fails instead of counting as empty.
            EXPECT_EQ(test::fehlerVon(ocr::seiteErkennen(handle, 5, lage, 0, erkenner)),
                      "Seite 6 lässt sich für die Texterkennung nicht darstellen");
        }
        EngineArbeiter::instanz().dokumentSchliessen(handle).waitForFinished();
    }
    // Every image is gone once its recognition is done.
    ASSERT_EQ(erkenner->gelesen.size(), 4);
    for (const QString& p : erkenner->gelesen) {
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
        EXPECT_EQ(QFileInfo(p).absolutePath(), ocr::tempOrdner());
    }
}

TEST_F(Texterkennung, ScanBekommtEineUnsichtbareTextebene) {
    const QByteArray text = test::warteAuf(scan_pdf::textZuPdf(seitenText, true, std::nullopt));
    const QList<export_::ExportDatei> jpeg =
        test::warteAuf(export_::seitenAlsBilder(text, "scan", 150, BildFormat::jpeg, {}, {0}));
    ASSERT_EQ(jpeg.size(), 1);
    // A link planted in the shared temporary folder under the name the
    // images once had is not followed.
    const QString opfer = ordner.filePath("opfer.txt");
    test::dateiSchreiben(ordner.path(), "opfer.txt", "bleibt");
    const QString falle = QDir(QDir::tempPath()).filePath(QStringLiteral("velmor_scan_%1_0.jpg")
                                                            .arg(QDateTime::currentMSecsSinceEpoch() * 1000));
    QFile::link(opfer, falle);

    QList<std::pair<int, int>> fortschritt;
    auto erkenner = ocr::texterkennungErstellen();
    const auto dokument = test::warteAuf(scan_pdf::scanOeffnen(
        {{jpeg[0].daten, 150}}, erkenner, [&](int s, int n) { fortschritt.append({s, n}); }, "Scan.pdf"));
    EXPECT_EQ(fortschritt, (QList<std::pair<int, int>>{{1, 1}}));
    EXPECT_TRUE(scan_pdf::seitenOhneText(*dokument).isEmpty());
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*dokument, false)).pdf;
    const QString gefunden = test::pdftotext(gespeichert).first;
    EXPECT_TRUE(gefunden.contains(QString::fromUtf8("Straße ist länger"))) << gefunden.toStdString();
    test::warteAuf(dokument->dispose());

    QFile f(opfer);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "bleibt");
    QFile::remove(falle);
}

TEST_F(OhneDaten, ScanOhneErkennungBehaeltSeineSeiten) {
    // Every page fails here; the document comes all the same and names them.
    QImage bild(200, 100, QImage::Format_RGB32);
    bild.fill(Qt::white);
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "JPEG");
    auto erkenner = ocr::texterkennungErstellen();
    const auto dokument =
        test::warteAuf(scan_pdf::scanOeffnen({{jpeg, 100}, {jpeg, 100}}, erkenner, {}, "Scan.pdf"));
    EXPECT_EQ(dokument->eintraege().size(), 2);
    EXPECT_EQ(scan_pdf::seitenOhneText(*dokument), (QList<int>{1, 2}));
    test::warteAuf(dokument->dispose());
}

// Recognition data damaged inside (bytes flipped, the size intact) is
// refused with a message; the program does not go down with the engine.
TEST(TexterkennungDaten, BeschaedigteDatenWerdenAbgelehntStattAbzustuerzen) {
    QTemporaryDir ordner;
    const QStringList gefunden = ocr::datenOrdner();
    QString quelle;
    for (const QString& o : gefunden)
        if (QFileInfo(QDir(o).filePath(QStringLiteral("deu.traineddata"))).size() > 0) {
            quelle = QDir(o).filePath(QStringLiteral("deu.traineddata"));
            break;
        }
    ASSERT_FALSE(quelle.isEmpty());
    QFile ein(quelle);
    ASSERT_TRUE(ein.open(QIODevice::ReadOnly));
    QByteArray daten = ein.readAll();
    // The same bytes every run: a fixed stride through the file.
    for (qsizetype i = 200; i < daten.size(); i += daten.size() / 2000)
        daten[i] = char(~daten[i]);
    QFile aus(QDir(ordner.path()).filePath(QStringLiteral("deu.traineddata")));
    ASSERT_TRUE(aus.open(QIODevice::WriteOnly));
    aus.write(daten);
    aus.close();
    const OcrErgebnis e = OcrDienst::erkennen(ordner.path(), wortBild(ordner.path(), QStringLiteral("Apfel")));
    EXPECT_FALSE(e.erfolg);
    EXPECT_TRUE(e.meldung.contains(QStringLiteral("beschädigt"))) << e.meldung.toStdString();
    // The good data of the system still read after the damaged ones.
    const OcrErgebnis gut = OcrDienst::erkennen(QFileInfo(quelle).absolutePath(),
                                                wortBild(ordner.path(), QStringLiteral("Apfel")));
    ASSERT_TRUE(gut.erfolg) << gut.meldung.toStdString();
    ASSERT_EQ(gut.zeilen.size(), 1);
    EXPECT_EQ(gut.zeilen[0].text, QStringLiteral("Apfel"));
}

// Greyscale, recolouring, image recompression and pages as images on the
// edit model: what each returns, the annotation colours, and the undo
// rules; and the real file of many images read back by other readers.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/farben_pdfium.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/schreiben_testhilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

AnmerkungPtr kasten(quint32 farbe) {
    return Anmerkung::neu(
        {.art = AnmerkungsArt::rechteck, .punkte = {{100, 100}, {200, 140}}, .farbe = farbe, .breite = 2});
}

// Two A4 pages, each with a red filled square and red words.
QByteArray rotSeiten() {
    const QByteArray inhalt = "1 0 0 rg 50 500 200 200 re f\n" + test::textInhalt("ROT", 50, 400, 24);
    return test::pdfAusSeiten({{.inhalt = inhalt}, {.inhalt = inhalt}});
}

// Every page of the bytes rendered by pdftoppm at `dpi`, in page order.
QList<QImage> alleSeiten(const QByteArray& pdf, int dpi) {
    QTemporaryDir ordner;
    const QString pfad = test::dateiSchreiben(ordner.path(), "ein.pdf", pdf);
    test::dateiProgrammAusgabe("pdftoppm", {"-r", QString::number(dpi), "-png", pfad, ordner.filePath("s")});
    QList<QImage> seiten;
    for (const QString& name : QDir(ordner.path()).entryList({"s*.png"}, QDir::Files, QDir::Name))
        seiten.append(QImage(ordner.filePath(name)));
    return seiten;
}

// The raw (still encoded) data of every image stream of the bytes as qpdf
// gives it (base64), by object number, and the object numbers of the soft
// masks they name.
struct RohBilder {
    QMap<int, QString> daten;
    QSet<int> masken, maskiert;
};
RohBilder rohBilder(const QByteArray& pdf) {
    QTemporaryDir ordner;
    const QString pfad = test::dateiSchreiben(ordner.path(), "ein.pdf", pdf);
    const QString json = test::dateiProgrammAusgabe(
        "qpdf", {"--json=2", "--json-key=qpdf", "--json-stream-data=inline", "--decode-level=none", pfad});
    const QJsonObject objekte = QJsonDocument::fromJson(json.toUtf8()).object().value("qpdf").toArray().at(1).toObject();
    RohBilder bilder;
    for (auto it = objekte.begin(); it != objekte.end(); ++it) {
        const QJsonObject strom = it.value().toObject().value("stream").toObject();
        const QJsonObject woerterbuch = strom.value("dict").toObject();
        if (woerterbuch.value("/Subtype").toString() != "/Image")
            continue;
        const int nummer = it.key().section(u':', 1).section(u' ', 0, 0).toInt();
        bilder.daten.insert(nummer, strom.value("data").toString());
        if (woerterbuch.contains("/SMask")) {
            bilder.maskiert.insert(nummer);
            bilder.masken.insert(woerterbuch.value("/SMask").toString().section(u' ', 0, 0).toInt());
        }
    }
    return bilder;
}

// pdfimages -list of the bytes: per listed image its page, type (image,
// smask), width, both resolutions, object number and encoding.
struct Gelistet {
    int seite = 0, breite = 0, xppi = 0, yppi = 0, objekt = 0;
    QString art, kodierung;
};
QList<Gelistet> bilderListe(const QByteArray& pdf) {
    QTemporaryDir ordner;
    const QString pfad = test::dateiSchreiben(ordner.path(), "ein.pdf", pdf);
    QList<Gelistet> liste;
    const QStringList zeilen = test::dateiProgrammAusgabe("pdfimages", {"-list", pfad}).split(u'\n');
    for (const QString& z : zeilen.mid(2)) {
        const QStringList f = z.simplified().split(u' ');
        if (f.size() >= 14)
            liste.append({f[0].toInt(), f[3].toInt(), f[12].toInt(), f[13].toInt(), f[10].toInt(), f[2], f[8]});
    }
    return liste;
}

std::optional<QByteArray> tug2005() {
    const auto datei = test::ersteLesbareDatei({"/usr/share/doc/texlive-doc/dvipdfmx/tug2005.pdf",
                                                "/usr/share/texlive/texmf-dist/doc/dvipdfmx/tug2005.pdf"});
    return datei ? std::optional(datei->first) : std::nullopt;
}

quint32 farbeAuf(const PdfBearbeitung& m, int seite) { return m.eintraege()[seite]->anmerkungen.front()->farbe; }

TEST(Umschreiben, FarbenMitAnmerkungenSindEinSchritt) {
    const Einfaerbung nacht{.textFarbe = 0xFFF0E0D0, .hintergrund = 0xFF102030};
    struct Fall {
        const char* name;
        std::function<QFuture<BildZaehlung>(PdfBearbeitung&)> aufruf;
        quint32 erwartet;
    };
    const QList<Fall> faelle = {
        {"grau", [](PdfBearbeitung& m) { return umschreiben::inGraustufen(m, QSet<int>{0}); }, 0x804C4C4Cu},
        {"einfaerben", [nacht](PdfBearbeitung& m) { return umschreiben::einfaerben(m, nacht, QSet<int>{0}, true); },
         0x80000000u | farbeFuer(nacht, 255, 0, 0)},
    };
    for (const Fall& f : faelle) {
        const auto m = test::warteAuf(dokument_laden::oeffnen(rotSeiten(), "rot.pdf"));
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, kasten(0x80FF0000));
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 1, kasten(0xFF00FF00));
        const QList<SeitenEintragPtr> vorher = m->eintraege();
        const qsizetype schritte = m->rueckgaengigStapel().size();

        EXPECT_EQ(test::warteAuf(f.aufruf(*m)), BildZaehlung{}) << f.name;
        EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1) << f.name;
        EXPECT_EQ(farbeAuf(*m, 0), f.erwartet) << f.name;
        EXPECT_EQ(farbeAuf(*m, 1), 0xFF00FF00u) << f.name;  // page not chosen
        const QList<QImage> seiten = alleSeiten(test::warteAuf(dokument_speichern::speichern(*m)).pdf, 36);
        ASSERT_EQ(seiten.size(), 2);
        if (QByteArray(f.name) == "grau") {
            EXPECT_LE(test::groessteBuntheit(seiten[0]), 2);
        }
        EXPECT_GT(test::groessteBuntheit(seiten[1]), 200);

        // One undo takes back page content and annotation colour together;
        // redo brings both.
        const QList<SeitenEintragPtr> nachher = m->eintraege();
        m->rueckgaengig();
        EXPECT_EQ(m->eintraege(), vorher) << f.name;
        EXPECT_EQ(farbeAuf(*m, 0), 0x80FF0000u);
        m->wiederholen();
        EXPECT_EQ(m->eintraege(), nachher) << f.name;
    }
}

TEST(Umschreiben, OhneWasZuTunBleibtKeinSchritt) {
    const auto m = test::warteAuf(dokument_laden::oeffnen(rotSeiten(), "rot.pdf"));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, kasten(0x80FF0000));
    const QList<SeitenEintragPtr> vorher = m->eintraege();
    const qsizetype schritte = m->rueckgaengigStapel().size();
    EXPECT_EQ(test::warteAuf(umschreiben::bilderOptimieren(*m, {150, true, 75})), OptimierungsErgebnis{});
    EXPECT_EQ(test::warteAuf(umschreiben::seitenAlsBild(*m, {}, 150)), 0);
    EXPECT_EQ(test::warteAuf(umschreiben::inGraustufen(*m, QSet<int>{})), BildZaehlung{});
    EXPECT_EQ(m->eintraege(), vorher);
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte);
    EXPECT_TRUE(m->wiederholenStapel().isEmpty());

    EXPECT_EQ(test::warteAuf(umschreiben::seitenAlsBild(*m, {1}, 72)), 1);
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1);
    EXPECT_EQ(test::seitenTexte(test::warteAuf(dokument_speichern::speichern(*m)).pdf).value(1).trimmed(), QString());
}

// A real file of many images, most of them drawn several times or with soft
// masks, re-encoded at 150 dpi through the edit model: the images it scaled
// show 150 ppi to another reader, the saved file shrinks by the reported
// bytes, every masked, mask and repeated image keeps its raw stream, and the
// text stays.
TEST(Umschreiben, BilderEinerEchtenDateiAuf150Dpi) {
    const auto pdf = tug2005();
    if (!pdf)
        GTEST_SKIP() << "tug2005.pdf is not installed";
    const auto m = test::warteAuf(dokument_laden::oeffnen(*pdf, "tug2005.pdf"));
    const QByteArray vorher = test::warteAuf(dokument_speichern::speichern(*m, true, false)).pdf;
    const OptimierungsErgebnis e = test::warteAuf(umschreiben::bilderOptimieren(*m, {150, true, 75}));
    const QByteArray nachher = test::warteAuf(dokument_speichern::speichern(*m, true, false)).pdf;
    ASSERT_GT(e.bilder, 0);
    EXPECT_NEAR(double(vorher.size() - nachher.size()), double(e.gespart), 0.02 * double(e.gespart) + 20000);

    // Every listed image the pass changed is a JPEG now, at 150 ppi when it
    // was scaled, and drawn once. (In this file every image above 180 ppi
    // is drawn more than once, masked, or inside a form, so none is
    // scaled; one large image at 63 ppi is re-encoded.)
    const QList<Gelistet> alt = bilderListe(*pdf), neu = bilderListe(nachher);
    ASSERT_EQ(neu.size(), alt.size());
    QMap<int, int> vorkommen;
    for (const Gelistet& g : alt)
        ++vorkommen[g.objekt];
    int geaendert = 0;
    for (qsizetype i = 0; i < alt.size(); ++i) {
        EXPECT_EQ(neu[i].art, alt[i].art) << i;
        if (neu[i].breite == alt[i].breite && neu[i].kodierung == alt[i].kodierung)
            continue;
        ++geaendert;
        EXPECT_EQ(neu[i].kodierung, "jpeg") << i;
        if (neu[i].breite != alt[i].breite) {
            EXPECT_NEAR(std::min(neu[i].xppi, neu[i].yppi), 150, 1) << i;
        }
        EXPECT_EQ(vorkommen.value(alt[i].objekt), 1) << i;
    }
    EXPECT_EQ(geaendert, e.bilder);

    const RohBilder roh = rohBilder(*pdf);
    const QList<QString> behalten = rohBilder(nachher).daten.values();
    for (auto it = roh.daten.cbegin(); it != roh.daten.cend(); ++it)
        if (roh.masken.contains(it.key()) || roh.maskiert.contains(it.key()) || vorkommen.value(it.key()) > 1) {
            EXPECT_TRUE(behalten.contains(it.value())) << it.key();
        }
    EXPECT_EQ(test::seitenTexte(nachher), test::seitenTexte(*pdf));
}

// The same file in grey through the edit model. Images drawn with a soft
// mask keep their colours and are counted as skipped, one per placement as
// pdfimages lists them; every page without such an image reads back grey.
TEST(Umschreiben, GraustufenEinerEchtenDatei) {
    const auto pdf = tug2005();
    if (!pdf)
        GTEST_SKIP() << "tug2005.pdf is not installed";
    const auto m = test::warteAuf(dokument_laden::oeffnen(*pdf, "tug2005.pdf"));
    const BildZaehlung e = test::warteAuf(umschreiben::inGraustufen(*m));
    const QByteArray aus = test::warteAuf(dokument_speichern::speichern(*m, true, false)).pdf;
    const QList<Gelistet> liste = bilderListe(*pdf);
    QSet<int> maskenSeiten;
    int maskiert = 0;
    for (const Gelistet& g : liste)
        if (g.art == "smask") {
            ++maskiert;
            maskenSeiten.insert(g.seite);
        }
    // Besides the masked placements, every shading drawn stays in colour
    // and is counted, and so is each image the engine draws with alpha
    // from its graphics state.
    const int schattierungen = test::imEngine([pdf] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineDokument d = anmerkungen_schreiben::_dokumentLaden(*pdf);
        int n = 0;
        std::function<void(FPDF_PAGEOBJECT)> besuchen = [&](FPDF_PAGEOBJECT o) {
            n += pd.FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_SHADING;
            if (pd.FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_FORM)
                for (int j = 0; j < pd.FPDFFormObj_CountObjects(o); ++j)
                    besuchen(pd.FPDFFormObj_GetObject(o, static_cast<unsigned long>(j)));
        };
        for (int i = 0; i < pd.FPDF_GetPageCount(d.get()); ++i) {
            EngineSeite s(d.get(), i);
            for (int k = 0; k < pd.FPDFPage_CountObjects(s.get()); ++k)
                besuchen(pd.FPDFPage_GetObject(s.get(), k));
        }
        return n;
    });
    std::printf("Graustufen: %d Bilder umgewandelt, %d übersprungen (%d maskiert, %d Schattierungen)\n", e.bilder,
                e.uebersprungen, maskiert, schattierungen);
    EXPECT_EQ(e.bilder, 8);
    EXPECT_GE(e.uebersprungen, maskiert + schattierungen);
    const QList<QImage> seiten = alleSeiten(aus, 36);
    ASSERT_EQ(seiten.size(), 19);
    for (int i = 0; i < seiten.size(); ++i) {
        if (!maskenSeiten.contains(i + 1)) {
            EXPECT_LE(test::groessteBuntheit(seiten[i]), 2) << i + 1;
        }
    }
    // Content that sat in a changed form now lies on the page, so another
    // reader may take its text in another order: the letters of each page
    // stay.
    const auto zeichen = [](const QStringList& seiten) {
        QStringList alle;
        for (QString s : seiten) {
            s.remove(QRegularExpression("\\s"));
            std::sort(s.begin(), s.end());
            alle.append(s);
        }
        return alle;
    };
    // Page 8 with its two fonts of one base name among them.
    const QStringList nachher = zeichen(test::seitenTexte(aus)), vorher = zeichen(test::seitenTexte(*pdf));
    ASSERT_EQ(nachher.size(), 19);
    EXPECT_EQ(nachher, vorher);
}

}  // namespace

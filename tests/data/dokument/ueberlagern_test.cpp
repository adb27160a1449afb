// Overlay of another PDF's pages: which source page lands on which page,
// where the form object sits on the page, and files the engine refuses.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/ueberlagern_pdfium.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/schreiben_testhilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// Five pages "Seite1" … "Seite5" near the top, and an overlay of three
// pages "Stempel1" … "Stempel3" lower down, both A4.
QByteArray fuenfSeiten() { return test::pdfMitSeiten({"Seite1", "Seite2", "Seite3", "Seite4", "Seite5"}); }
QByteArray dreiStempel() {
    QList<test::TestSeite> seiten;
    for (int i = 1; i <= 3; ++i)
        seiten << test::TestSeite{.inhalt = test::textInhalt(QStringLiteral("Stempel%1").arg(i), 72, 300, 24)};
    return test::pdfAusSeiten(seiten);
}

// The overlay's word on each page of the bytes ("" where there is none).
QStringList stempelJeSeite(const QByteArray& pdf) {
    QStringList r;
    for (const QString& text : test::seitenTexte(pdf)) {
        const qsizetype i = text.indexOf(QLatin1String("Stempel"));
        r << (i < 0 ? QString() : text.mid(i, 8));
    }
    return r;
}

struct ZuordnungsFall {
    const char* zuordnung;
    std::optional<QSet<int>> seiten;
    int erwartet;
    QStringList stempel;
};

TEST(Ueberlagern, ZuordnungenLegenDieRichtigenSeitenAuf) {
    const QByteArray original = fuenfSeiten();
    const QStringList ohne{"", "", "", "", ""};
    ASSERT_TRUE(test::seitenInhalt(original, 4).contains("(Seite4)"));
    for (const ZuordnungsFall& f : {
             ZuordnungsFall{"gleiche", std::nullopt, 3, {"Stempel1", "Stempel2", "Stempel3", "", ""}},
             ZuordnungsFall{"wiederholen", std::nullopt, 5, {"Stempel1", "Stempel2", "Stempel3", "Stempel1", "Stempel2"}},
             ZuordnungsFall{"erste", std::nullopt, 5, {"Stempel1", "Stempel1", "Stempel1", "Stempel1", "Stempel1"}},
             ZuordnungsFall{"unbekannt", QSet<int>{4}, 1, {"", "", "", "", "Stempel1"}},
             // Positions among the chosen pages count, not page numbers.
             ZuordnungsFall{"gleiche", QSet<int>{4, 1}, 2, {"", "Stempel1", "", "", "Stempel2"}},
         }) {
        SCOPED_TRACE(f.zuordnung);
        const auto m = test::warteAuf(dokument_laden::oeffnen(original, "fuenf.pdf"));
        EXPECT_EQ(test::warteAuf(umschreiben::ueberlagern(*m, dreiStempel(), true, f.seiten, true, f.zuordnung)),
                  f.erwartet);
        const QByteArray aus = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
        EXPECT_EQ(test::qpdfPruefen(aus).first, 0) << test::qpdfPruefen(aus).second.toStdString();
        EXPECT_EQ(stempelJeSeite(aus), f.stempel);
        // The pages' own text stays, and the pages without an overlay look
        // as they did.
        const QStringList texte = test::seitenTexte(aus);
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(texte.value(i).startsWith(QStringLiteral("Seite%1").arg(i + 1))) << texte.value(i).toStdString();
            EXPECT_EQ(test::seiteGerendert(aus, i + 1) == test::seiteGerendert(original, i + 1), f.stempel[i].isEmpty())
                << "page " << i + 1;
            if (f.stempel[i].isEmpty())
                EXPECT_EQ(test::seitenInhalt(aus, i + 1), test::seitenInhalt(original, i + 1)) << "page " << i + 1;
        }
        // One undo takes it all back.
        EXPECT_EQ(m->rueckgaengigStapel().size(), 1);
        m->rueckgaengig();
        EXPECT_EQ(stempelJeSeite(test::warteAuf(dokument_speichern::speichern(*m)).pdf), ohne);
    }
}

TEST(Ueberlagern, UnbrauchbareUeberlagerungAendertNichts) {
    const QByteArray leereSeiten = test::pdfAusObjekten(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    struct Fall {
        const char* name;
        QByteArray pdf;
        QString fehler;
    };
    for (const Fall& f : {Fall{"kaputt", "%PDF-1.7\n1 0 obj << /Type /Catalog", "PDF ließ sich nicht laden"},
                          Fall{"leer", {}, "PDF ließ sich nicht laden"},
                          Fall{"ohne Seiten", leereSeiten, "(kein Fehler)"}}) {
        SCOPED_TRACE(f.name);
        const auto m = test::warteAuf(dokument_laden::oeffnen(fuenfSeiten(), "fuenf.pdf"));
        const auto vorher = m->eintraege();
        if (f.fehler == QLatin1String("(kein Fehler)"))
            EXPECT_EQ(test::warteAuf(umschreiben::ueberlagern(*m, f.pdf, true, std::nullopt, true, "erste")), 0);
        else
            EXPECT_EQ(test::fehlerVon(umschreiben::ueberlagern(*m, f.pdf, true, std::nullopt, true, "erste")),
                      f.fehler);
        EXPECT_EQ(m->eintraege(), vorher);
        EXPECT_FALSE(m->kannRueckgaengig());
    }

    // The engine pass itself refuses such bytes before it touches a page.
    EngineArbeiter& engine = EngineArbeiter::instanz();
    const QByteArray original = fuenfSeiten();
    const qint64 handle = engine.dokumentOeffnen(original).result().handle;
    const QString fehler = test::engineFehlerText(
        [&] { as::ueberlagernInDokument(handle, {true, "kaputt", {{0, 0}, {1, 0}}, true}).waitForFinished(); });
    EXPECT_EQ(fehler, "Überlagerungs-PDF ungültig");
    const QByteArray aus = engine.mitDokument(handle, [](FPDF_DOCUMENT d) { return as::_speichern(d); }).result();
    engine.dokumentSchliessen(handle).waitForFinished();
    EXPECT_EQ(test::seitenTexte(aus), test::seitenTexte(original));
    EXPECT_EQ(test::seiteGerendert(aus, 1), test::seiteGerendert(original, 1));
}

// Where the form objects of an overlay land: per page the object count,
// and index and bounds (links, unten, rechts, oben) of each form object.
struct Lage {
    int anzahl = 0;
    QList<std::pair<int, QList<double>>> formen;
};
QList<Lage> lagen(const QByteArray& pdf, const Ueberlagerung& u) {
    EngineArbeiter& engine = EngineArbeiter::instanz();
    const qint64 handle = engine.dokumentOeffnen(pdf).result().handle;
    as::ueberlagernInDokument(handle, u).waitForFinished();
    const QList<Lage> r = engine.mitDokument(handle, [](FPDF_DOCUMENT d) {
        const PdfiumBindungen& pd = as::_pdfiumLaden();
        QList<Lage> l;
        for (int s = 0; s < pd.FPDF_GetPageCount(d); ++s) {
            EngineSeite seite(d, s);
            Lage lage{pd.FPDFPage_CountObjects(seite.get()), {}};
            for (int i = 0; i < lage.anzahl; ++i) {
                FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(seite.get(), i);
                float a = 0, b = 0, c = 0, e = 0;
                if (pd.FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_FORM && pd.FPDFPageObj_GetBounds(o, &a, &b, &c, &e))
                    lage.formen.append({i, {a, b, c, e}});
            }
            l << lage;
        }
        return l;
    }).result();
    engine.dokumentSchliessen(handle).waitForFinished();
    return r;
}

void nahe(const QList<double>& ist, const QList<double>& soll) {
    ASSERT_EQ(ist.size(), soll.size());
    for (int i = 0; i < ist.size(); ++i)
        EXPECT_NEAR(ist[i], soll[i], 0.6) << "value " << i;
}

TEST(Ueberlagern, LageGroesseUndReihenfolge) {
    // The overlay page is a filled rectangle over its whole page, so the
    // bounds of the form object are the page's placed box.
    const auto voll = [](double b, double h) {
        return test::TestSeite{b, h, 0, "0 g 0 0 " + test::pdfZahl(b) + " " + test::pdfZahl(h) + " re f", {}};
    };
    const QByteArray ueber = test::pdfAusSeiten({voll(420, 595), voll(842, 1191)});  // A5, A3
    const QByteArray ziel = test::pdfAusSeiten(
        {test::TestSeite{.inhalt = test::textInhalt("a", 72, 700)}, test::TestSeite{.inhalt = test::textInhalt("b", 72, 700)},
         test::TestSeite{.inhalt = test::textInhalt("c", 150, 300), .zusatz = "/CropBox [100 200 395 642]"}});

    // A5 fitted on A4: scaled by 595/420 (1.417), centred, behind the text.
    // A3 unfitted on A4: full size, centred, beyond the box on every side,
    // in front. The cropped page centres its fitted A5 on the crop box.
    const QList<Lage> l = lagen(ziel, {true, ueber, {{0, 0}, {2, 0}}, false});
    ASSERT_EQ(l.size(), 3);
    ASSERT_EQ(l[0].formen.size(), 1);
    EXPECT_EQ(l[0].formen[0].first, 0);
    const double k = 595.0 / 420, hoehe = 595 * k;
    nahe(l[0].formen[0].second, {0, (842 - hoehe) / 2, 595, (842 + hoehe) / 2});
    EXPECT_TRUE(l[1].formen.isEmpty());
    const double k2 = std::min(295.0 / 420, 442.0 / 595);
    ASSERT_EQ(l[2].formen.size(), 1);
    nahe(l[2].formen[0].second, {100 + (295 - 420 * k2) / 2, 200 + (442 - 595 * k2) / 2, 100 + (295 + 420 * k2) / 2,
                                 200 + (442 + 595 * k2) / 2});

    const QList<Lage> a3 = lagen(ziel, {false, ueber, {{1, 1}}, true});
    ASSERT_EQ(a3[1].formen.size(), 1);
    EXPECT_EQ(a3[1].formen[0].first, a3[1].anzahl - 1);
    nahe(a3[1].formen[0].second, {(595 - 842) / 2.0, (842 - 1191) / 2.0, (595 + 842) / 2.0, (842 + 1191) / 2.0});

    // Source pages out of range change nothing; two targets of one source
    // page each get their own form object.
    const QList<Lage> rand = lagen(ziel, {true, ueber, {{0, -1}, {1, 2}}, true});
    EXPECT_TRUE(rand[0].formen.isEmpty() && rand[1].formen.isEmpty());
    const QList<Lage> zwei = lagen(ziel, {true, ueber, {{0, 1}, {1, 1}}, true});
    EXPECT_EQ(zwei[0].formen.size(), 1);
    EXPECT_EQ(zwei[1].formen.size(), 1);
}

// A turned page shows the overlay upright: a landscape overlay whose top
// left quarter is black lands on a portrait page turned by each quarter,
// fitted to the page as the reader sees it.
TEST(Ueberlagern, GedrehteSeiteZeigtUeberlagerungAufrecht) {
    const QByteArray ueber = test::pdfAusSeiten({{842, 595, 0, "0 g 0 297.5 421 297.5 re f"}});
    for (const int drehung : {0, 90, 180, 270}) {
        SCOPED_TRACE(drehung);
        const QByteArray ziel = test::pdfAusSeiten({{595, 842, drehung, "", "/CropBox [10 20 590 830]"}});
        EngineArbeiter& engine = EngineArbeiter::instanz();
        const qint64 handle = engine.dokumentOeffnen(ziel).result().handle;
        as::ueberlagernInDokument(handle, {true, ueber, {{0, 0}}, true}).waitForFinished();
        const QByteArray aus = engine.mitDokument(handle, [](FPDF_DOCUMENT d) { return as::_speichern(d); }).result();
        engine.dokumentSchliessen(handle).waitForFinished();
        const QImage bild = test::pdftoppmSeite(aus);
        ASSERT_FALSE(bild.isNull());
        const bool quer = drehung % 180 != 0;
        // As seen: the crop box's width and height, the overlay fitted into it.
        const double b = quer ? 810 : 580, h = quer ? 580 : 810, k = std::min(b / 842, h / 595);
        const double links = (b - 842 * k) / 2, oben = (h - 595 * k) / 2;
        ASSERT_NEAR(bild.width(), b, 1);
        const auto grau = [&](double x, double y) { return qGray(bild.pixel(int(links + x * k), int(oben + y * k))); };
        EXPECT_LT(grau(200, 150), 10);   // top left quarter of the overlay
        EXPECT_GT(grau(640, 150), 245);  // top right
        EXPECT_GT(grau(200, 450), 245);  // bottom left
        EXPECT_GT(grau(640, 450), 245);  // bottom right
    }
}

}  // namespace

// Splitting pages into tiles, cropping and normalising, on made-up pages
// (where the engine rewrite cannot run) and on real files.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/geometrie/geometrie_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "kern/fehler.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <array>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

AnmerkungPtr kasten(double links, double rechts, AnmerkungsArt art = AnmerkungsArt::rechteck) {
    return Anmerkung::neu({.art = art, .punkte = {{links, 100}, {rechts, 140}}, .farbe = 0xFFD32F2F, .breite = 2});
}

FormFeldZeiger feld(const QString& name, const PdfRechteck& r) {
    return std::make_shared<const FormFeld>(FormFeld{.name = name, .typ = FeldTyp::text, .rechteck = r});
}

// Made-up A4 pages (handle 0 names no engine document, so every rewrite
// fails); the first with a label, annotations and fields.
std::shared_ptr<PdfBearbeitung> erfunden(QList<QuellDokument::Mass> masse) {
    const QuellDokumentPtr dokument = QuellDokument::neu(0, "1:erfunden.pdf", masse);
    LadeErgebnis ergebnis;
    ergebnis.dokument = dokument;
    for (const QuellSeitePtr& seite : QuellDokument::seiten(dokument))
        ergebnis.eintraege.append(SeitenEintrag::neu({.seite = seite}));
    return PdfBearbeitung::erstellen("erfunden.pdf", ergebnis);
}

// One A4 page with a word in each half.
QByteArray zweiHaelften() {
    return test::pdfAusSeiten(
        {{.inhalt = test::textInhalt("LINKS", 50, 700) + "\n" + test::textInhalt("RECHTS", 350, 700)}});
}

QStringList arten(const SeitenEintrag& e) {
    QStringList liste;
    for (const AnmerkungPtr& a : e.anmerkungen)
        liste << QStringLiteral("%1@%2").arg(a->art == AnmerkungsArt::schwaerzung ? "S" : "R").arg(a->punkte.front().x);
    return liste;
}

}  // namespace

TEST(Aufteilen, KachelnVerteilenAnmerkungenFelderUndBeschriftung) {
    const QuellDokumentPtr dokument = QuellDokument::neu(0, "1:erfunden.pdf", {{595, 842, 0}, {595, 842, 0}});
    const QList<QuellSeitePtr> seiten = QuellDokument::seiten(dokument);
    LadeErgebnis ergebnis;
    ergebnis.dokument = dokument;
    ergebnis.eintraege = {
        SeitenEintrag::neu({.seite = seiten[0],
                            .beschriftung = QStringLiteral("iv"),
                            .anmerkungen = {kasten(280, 320), kasten(400, 420), kasten(300, 310)},
                            .felder = {feld("mitte", {287.5, 10, 307.5, 30}), feld("links", {10, 10, 50, 30})}}),
        SeitenEintrag::neu({.seite = seiten[1]})};
    const auto m = PdfBearbeitung::erstellen("erfunden.pdf", ergebnis);
    const Seitenliste vorher = m->seitenliste();

    // The tiles as the split first puts them in place.
    QList<SeitenEintragPtr> kacheln;
    QObject::connect(m.get(), &PdfBearbeitung::geaendert, [&] {
        if (kacheln.isEmpty())
            kacheln = m->eintraege();
    });
    // Made-up pages cannot be rewritten: the split is taken back whole,
    // with no step left behind, and the failure reaches the caller.
    EXPECT_NE(test::fehlerVon(geometrie_bearbeitung::seitenAufteilen(*m, {0}, 2, 1, std::nullopt, std::nullopt, false)),
              "(kein Fehler)");
    EXPECT_EQ(m->seitenliste(), vorher);
    EXPECT_TRUE(m->rueckgaengigStapel().isEmpty());
    EXPECT_FALSE(m->ungespeichert());

    ASSERT_EQ(kacheln.size(), 3);
    // The crossing annotation lands on both halves, the others on theirs;
    // a field centred on the cut on both.
    EXPECT_EQ(kacheln[0]->anmerkungen.size(), 1);
    EXPECT_EQ(kacheln[1]->anmerkungen.size(), 3);
    EXPECT_EQ(kacheln[0]->felder.size(), 2);
    EXPECT_EQ(kacheln[1]->felder.size(), 1);
    EXPECT_EQ(kacheln[1]->felder[0]->name, "mitte");
    EXPECT_EQ(kacheln[0]->beschriftung, "iv");
    EXPECT_EQ(kacheln[1]->beschriftung, std::nullopt);
    EXPECT_EQ(kacheln[2], vorher->at(1));
}

TEST(Aufteilen, NichtsZuTun) {
    const auto m = erfunden({{595, 842, 0}});
    const Seitenliste vorher = m->seitenliste();
    test::warteAuf(geometrie_bearbeitung::seitenAufteilen(*m, {}, 2, 1));
    test::warteAuf(geometrie_bearbeitung::seitenAufteilen(*m, {0}, 1, 1));
    test::warteAuf(geometrie_bearbeitung::seitenAufteilen(*m, {0}, -2, -1));
    test::warteAuf(geometrie_bearbeitung::seitenAufteilen(*m, {0}, 2, 1, QList<double>{}, QList<double>{}));
    EXPECT_EQ(m->seitenliste(), vorher);
    EXPECT_TRUE(m->rueckgaengigStapel().isEmpty());
}

TEST(Aufteilen, EchteSeiteInHaelftenMitEinemSchritt) {
    const auto m = test::warteAuf(dokument_laden::oeffnen(zweiHaelften(), "haelften.pdf"));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, kasten(280, 320));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, kasten(400, 420));
    // A redaction mark not yet applied on the left half.
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, kasten(60, 80, AnmerkungsArt::schwaerzung));
    const Seitenliste vorher = m->seitenliste();
    const qsizetype schritte = m->rueckgaengigStapel().size();
    const qsizetype quellen = m->quellen().size();

    // With the content outside each tile removed, each half keeps only its
    // own word, also for a reader that ignores the crop box.
    test::warteAuf(geometrie_bearbeitung::seitenAufteilen(*m, {0}));
    ASSERT_EQ(m->seitenzahl(), 2);
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1);
    EXPECT_EQ(m->quellen().size(), quellen + 1);
    const SpeicherErgebnis getrennt = test::warteAuf(dokument_speichern::speichern(*m));
    EXPECT_EQ(test::seitenTexte(getrennt.pdf), (QStringList{"LINKS", "RECHTS"}));
    EXPECT_EQ(arten(*m->eintraege()[0]), (QStringList{"R@280", "S@60"}));
    m->rueckgaengig();
    EXPECT_EQ(m->seitenliste(), vorher);

    test::warteAuf(geometrie_bearbeitung::seitenAufteilen(*m, {0}, 2, 1, std::nullopt, std::nullopt, false));
    ASSERT_EQ(m->seitenzahl(), 2);
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1);
    for (const SeitenEintragPtr& e : m->eintraege()) {
        EXPECT_NEAR(e->seite->breite(), 297.5, 0.01);
        EXPECT_NEAR(e->seite->hoehe(), 842, 0.01);
    }
    // Annotations now count from each tile's lower-left corner.
    EXPECT_EQ(arten(*m->eintraege()[0]), (QStringList{"R@280", "S@60"}));
    EXPECT_EQ(arten(*m->eintraege()[1]), (QStringList{"R@-17.5", "R@102.5"}));

    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    const auto [code, meldung] = test::qpdfPruefen(gespeichert.pdf);
    EXPECT_EQ(code, 0) << meldung.toStdString();
    const auto wieder = test::warteAuf(dokument_laden::oeffnen(gespeichert.pdf, "wieder.pdf"));
    ASSERT_EQ(wieder->seitenzahl(), 2);
    EXPECT_NEAR(wieder->eintraege()[1]->seite->breite(), 297.5, 0.01);

    m->rueckgaengig();
    EXPECT_EQ(m->seitenliste(), vorher);
}

TEST(Aufteilen, FelderUndKommentareDerDateiBleibenBeimEntfernenDesRestes) {
    // An A4 page with three text fields of the file, one across the middle
    // (its centre on the left), and a square of another program across it.
    const auto widget = [](const QByteArray& name, const QByteArray& rechteck) {
        return "<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /FT /Tx /T (" + name + ") /V (" + name +
               ") /Rect [" + rechteck + "] >>";
    };
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [10 0 R 11 0 R 12 0 R 13 0 R] >>"},
        {10, widget("Links", "50 700 150 720")},
        {11, widget("Quer", "250 650 320 670")},
        {12, widget("Rechts", "400 700 500 720")},
        {13, "<< /Type /Annot /Subtype /Square /P 3 0 R /Rect [200 500 400 550] /C [0 0 1] /Contents (quer) >>"},
    });
    const auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "felder.pdf"));
    test::warteAuf(geometrie_bearbeitung::seitenAufteilen(*m, {0}));
    ASSERT_EQ(m->seitenzahl(), 2);
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m));
    EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0) << test::qpdfPruefen(s.pdf).second.toStdString();

    // Each field stays on the tile its centre lies on, the square of the
    // other program on both: removing what lies outside a tile takes page
    // content, not what the split hands to the tile.
    const auto wieder = test::warteAuf(dokument_laden::oeffnen(s.pdf, "wieder.pdf"));
    QStringList gelesen;
    for (int i = 0; i < wieder->seitenzahl(); ++i) {
        for (const FormFeldZeiger& f : wieder->eintraege()[i]->felder)
            gelesen << QString("%1: %2").arg(i + 1).arg(f->name);
        for (const FremdeAnmerkungPtr& f : wieder->eintraege()[i]->fremde)
            gelesen << QString("%1: %2").arg(i + 1).arg(f->text);
    }
    gelesen.sort();
    EXPECT_EQ(gelesen.join(", ").toStdString(), "1: Links, 1: Quer, 1: quer, 2: Rechts, 2: quer");
    test::warteAuf(wieder->dispose());
}

TEST(Zuschneiden, RandDerGedrehtenSeiteUndKleinsteBox) {
    const auto m = test::warteAuf(dokument_laden::oeffnen(zweiHaelften(), "rand.pdf"));
    seiten_bearbeitung::drehen(*m, {0});
    const qsizetype schritte = m->rueckgaengigStapel().size();
    // 9.9 pt wide: nothing happens.
    test::warteAuf(geometrie_bearbeitung::zuschneiden(*m, {0}, QMap<int, PdfRechteck>{{0, {0, 0, 9.9, 100}}}));
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte);
    // Margins of the page as shown (turned by 90°, 842 × 595).
    test::warteAuf(geometrie_bearbeitung::zuschneiden(*m, {0}, std::nullopt,
                                                      SeitenRand{.links = 10, .oben = 20, .rechts = 30, .unten = 40}));
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1);
    const QuellSeite& s = *m->eintraege()[0]->seite;
    EXPECT_EQ(s.drehung(), 1);
    EXPECT_NEAR(s.breite(), 802, 0.01);
    EXPECT_NEAR(s.hoehe(), 535, 0.01);
    // 10 pt exactly is applied.
    test::warteAuf(geometrie_bearbeitung::zuschneiden(*m, {0}, QMap<int, PdfRechteck>{{0, {0, 0, 10, 100}}}));
    EXPECT_NEAR(m->eintraege()[0]->seite->hoehe(), 10, 0.01);
}

TEST(Normalisieren, SeitenDieSchonPassenBleiben) {
    // A4 upright, A4 landscape and a page within 1 pt of A4.
    const auto m = erfunden({{595.28, 841.89, 0}, {841.89, 595.28, 0}, {595.5, 842.5, 0}});
    EXPECT_EQ(test::warteAuf(geometrie_bearbeitung::seitenNormalisieren(*m, 595.28, 841.89)), 0);
    EXPECT_TRUE(m->rueckgaengigStapel().isEmpty());
    // Without keeping the orientation the landscape page must change: the
    // rewrite of made-up pages fails and leaves the list as it was.
    const Seitenliste vorher = m->seitenliste();
    EXPECT_NE(test::fehlerVon(geometrie_bearbeitung::seitenNormalisieren(*m, 595.28, 841.89, false)), "(kein Fehler)");
    EXPECT_EQ(m->seitenliste(), vorher);
    // A target side under 10 pt changes nothing.
    test::warteAuf(geometrie_bearbeitung::groesseAendern(*m, {0, 1}, 5, 5, true, 0.5, 0.5));
    EXPECT_TRUE(m->rueckgaengigStapel().isEmpty());
}

// Real pages through the engine: a landscape page filled black, normalised
// to upright A4, is scaled to the width and centred; the upright page stays.
// A size change without scaling only moves the content.
TEST(Normalisieren, EchteSeitenWerdenEingepasstUndGespeichert) {
    const QByteArray pdf = test::pdfAusSeiten({{.breite = 595.28, .hoehe = 841.89, .inhalt = "0 g 100 100 50 50 re f"},
                                               {.breite = 842, .hoehe = 595, .inhalt = "0 g 0 0 842 595 re f"}});
    const auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "normal.pdf"));
    EXPECT_EQ(test::warteAuf(geometrie_bearbeitung::seitenNormalisieren(*m, 595.28, 841.89, false)), 1);
    EXPECT_EQ(m->rueckgaengigStapel().size(), 1);
    const QuellSeite& s = *m->eintraege()[1]->seite;
    EXPECT_NEAR(s.breite(), 595.28, 0.01);
    EXPECT_NEAR(s.hoehe(), 841.89, 0.01);
    const double hoch = 595 * 595.28 / 842;
    const auto r = test::warteAuf(seiten_werkzeuge::inhaltsRahmen(s));
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->links, 0, 0.01);
    EXPECT_NEAR(r->rechts, 595.28, 0.01);
    // Rendered at 900 px on the long side: one pixel is about 0.94 pt.
    EXPECT_NEAR(r->unten, (841.89 - hoch) / 2 - 8, 1.5);
    EXPECT_NEAR(r->oben, (841.89 + hoch) / 2 + 8, 1.5);

    // Twice the size, content at its size, placed bottom left.
    test::warteAuf(geometrie_bearbeitung::groesseAendern(*m, {0}, 1190.56, 1683.78, false, 0, 0));
    const auto k = test::warteAuf(seiten_werkzeuge::inhaltsRahmen(*m->eintraege()[0]->seite));
    ASSERT_TRUE(k);
    EXPECT_NEAR(k->links, 92, 2);
    EXPECT_NEAR(k->rechts, 158, 2);

    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    EXPECT_EQ(test::qpdfPruefen(gespeichert).first, 0);
    const QString info = QString::fromUtf8(test::programmAusgabe("pdfinfo", {"-f", "1", "-l", "2"}, gespeichert));
    EXPECT_TRUE(info.contains(QRegularExpression("Page +1 size: +1190.5\\d* x 1683.7"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page +2 size: +595.28 x 841.89"))) << info.toStdString();

    m->rueckgaengig();
    m->rueckgaengig();
    EXPECT_NEAR(m->eintraege()[1]->seite->breite(), 842, 0.01);
}

TEST(InhaltsRahmen, UmDasGezeichneteAuchAufGedrehtenSeiten) {
    // A black box from (100, 200) to (150, 240) on an upright page and on
    // one the file turns by 90°: the same page-space box, 8 pt around it.
    const QByteArray kasten = "0 g 100 200 50 40 re f";
    const QByteArray pdf = test::pdfAusSeiten({{.inhalt = kasten}, {.drehung = 90, .inhalt = kasten}, {}});
    const auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "rahmen.pdf"));
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        const auto r = test::warteAuf(seiten_werkzeuge::inhaltsRahmen(*m->eintraege()[i]->seite));
        ASSERT_TRUE(r);
        // One pixel is 842 / 900 pt.
        EXPECT_NEAR(r->links, 92, 1);
        EXPECT_NEAR(r->unten, 192, 1);
        EXPECT_NEAR(r->rechts, 158, 1);
        EXPECT_NEAR(r->oben, 248, 1);
    }
    // A blank page, and a page no engine document stands behind.
    EXPECT_FALSE(test::warteAuf(seiten_werkzeuge::inhaltsRahmen(*m->eintraege()[2]->seite)));
    const auto erfundene = erfunden({{595, 842, 0}});
    EXPECT_FALSE(test::warteAuf(seiten_werkzeuge::inhaltsRahmen(*erfundene->eintraege()[0]->seite)));
}

// Cropping counts the pages it changed: a box that is the whole page as it
// stands, and one too small, leave the page and the count alone. The page's
// trim, bleed and art boxes end up inside its new crop box, also after a
// change of size set them to the whole page.
TEST(Zuschneiden, ZaehltGeaenderteSeitenUndHaeltDieBoxenInnen) {
    const QByteArray pdf = test::pdfAusSeiten(
        {{.inhalt = test::textInhalt("EINS", 50, 700),
          .zusatz = "/TrimBox [10 10 585 832] /BleedBox [0 0 595 842] /ArtBox [300 400 590 840]"},
         {.inhalt = test::textInhalt("ZWEI", 50, 700)}});
    const auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "boxen.pdf"));
    EXPECT_EQ(test::warteAuf(geometrie_bearbeitung::zuschneiden(
                  *m, {0, 1}, QMap<int, PdfRechteck>{{0, {0, 0, 595, 842}}, {1, {0, 0, 9, 100}}})),
              0);
    EXPECT_TRUE(m->rueckgaengigStapel().isEmpty());
    EXPECT_EQ(test::warteAuf(geometrie_bearbeitung::zuschneiden(*m, {0, 1}, std::nullopt, SeitenRand{0, 0, 0, 0})), 0);
    EXPECT_EQ(test::warteAuf(geometrie_bearbeitung::zuschneiden(
                  *m, {0, 1}, QMap<int, PdfRechteck>{{0, {100, 100, 400, 600}}, {1, {0, 0, 595, 842}}})),
              1);
    // A size change sets every box to the new page; a crop after it cuts them.
    test::warteAuf(geometrie_bearbeitung::groesseAendern(*m, {1}, 420, 595, true, 0.5, 0.5));
    EXPECT_EQ(test::warteAuf(geometrie_bearbeitung::zuschneiden(*m, {1}, QMap<int, PdfRechteck>{{1, {20, 30, 220, 330}}})),
              1);

    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    const QJsonArray seiten = test::qpdfJson(s.pdf, {"pages"}).value("pages").toArray();
    const QJsonObject objekte = test::qpdfJson(s.pdf, {"qpdf"}).value("qpdf").toArray()[1].toObject();
    ASSERT_EQ(seiten.size(), 2);
    const auto box = [&](int seite, const char* name) -> std::optional<std::array<double, 4>> {
        const QJsonObject dict = objekte.value("obj:" + seiten[seite].toObject().value("object").toString())
                                     .toObject().value("value").toObject();
        const QJsonArray a = dict.value(name).toArray();
        if (a.size() != 4)
            return std::nullopt;
        return std::array<double, 4>{a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()};
    };
    for (int seite : {0, 1}) {
        SCOPED_TRACE(seite);
        const auto crop = box(seite, "/CropBox");
        ASSERT_TRUE(crop);
        for (const char* name : {"/TrimBox", "/BleedBox", "/ArtBox"}) {
            const auto b = box(seite, name);
            ASSERT_TRUE(b) << name;
            EXPECT_GE((*b)[0], (*crop)[0] - 0.01) << name;
            EXPECT_GE((*b)[1], (*crop)[1] - 0.01) << name;
            EXPECT_LE((*b)[2], (*crop)[2] + 0.01) << name;
            EXPECT_LE((*b)[3], (*crop)[3] + 0.01) << name;
        }
    }
    // The art box that lay partly outside keeps its part inside.
    const auto art = box(0, "/ArtBox");
    ASSERT_TRUE(art);
    EXPECT_NEAR((*art)[0], 300, 0.01);
    EXPECT_NEAR((*art)[1], 400, 0.01);
    test::warteAuf(m->dispose());
}

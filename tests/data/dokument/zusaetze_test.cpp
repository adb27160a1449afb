// Page additions in the model (setting, replacing, removing), drawn into
// saved pages, kept pending across rewrites of some pages; the clean-up of
// hidden and personal data.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/geometrie/geometrie_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/seitentext/schrift_stil.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/engine_objekte.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Builds a model with no PDF bytes behind it, for tests that change and compare the page list but
// do not save. The document in `ergebnis` is replaced by the one made here, while page entries the
// caller supplies stay as they are, so such entries go on pointing at the source pages they were
// built from.
std::shared_ptr<PdfBearbeitung> erfunden(int seiten, LadeErgebnis ergebnis = {}) {
    const QuellDokumentPtr dokument =
        QuellDokument::neu(0, "1:erfunden.pdf", QList<QuellDokument::Mass>(seiten, {595, 842, 0}));
    ergebnis.dokument = dokument;
    // Without entries from the caller, one plain entry is made per source page; a non-empty list
    // is taken as it is, and then `seiten` has to match its length by the caller's care.
    if (ergebnis.eintraege.isEmpty())
        for (const QuellSeitePtr& seite : QuellDokument::seiten(dokument))
            ergebnis.eintraege.append(SeitenEintrag::neu({.seite = seite}));
    return PdfBearbeitung::erstellen("erfunden.pdf", ergebnis);
}

// Sets placement and text and leaves the rest at the defaults of SeitenZusatz; tests that need
// another size, angle or colour set it on the returned value before handing it on.
SeitenZusatz zusatz(ZusatzLage lage, const QString& text = QStringLiteral("x")) {
    SeitenZusatz z;
    z.lage = lage;
    z.text = text;
    return z;
}

// "lage:text" of every addition of a page, in order.
QStringList zusaetze(const PdfBearbeitung& m, int seite) {
    QStringList liste;
    // A background carries no text, so it shows up here as "hintergrund:" with nothing after the
    // colon. The order of the list is part of what the tests compare.
    for (const SeitenZusatz& z : m.eintraege()[seite]->zusaetze)
        liste << z.lage.name() + ":" + z.text;
    return liste;
}

// Reads a whole file, be it a manual or a font. A file that can't be opened gives empty bytes,
// which the callers take as the sign to skip the test.
QByteArray handbuch(const char* pfad) {
    QFile datei(QString::fromUtf8(pfad));
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

const char* const texliveEn = "/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf";

using Wort = test::BoxWort;

// The words of one page as pdftotext -bbox gives them (top-left origin).
QList<Wort> woerter(const QByteArray& pdf, int seite) { return test::seitenWoerter(pdf, seite); }

// The box around the words that read `text` one after the other; none
// when they are not on the page.
std::optional<Wort> zeile(const QList<Wort>& w, const QString& text) {
    const QStringList teile = text.split(' ');
    // The bound keeps the window of words inside the page: for the four words of "Seite 3 von 46"
    // on a page of ten words, starts 0 to 6 are tried. A text longer than the page never enters
    // the loop and gives none.
    for (qsizetype i = 0; i + teile.size() <= w.size(); ++i) {
        bool passt = true;
        // The comparison is exact, word by word, and stops at the first mismatch. A word that
        // pdftotext splits or joins differently from the blanks in `text` therefore counts as not
        // found.
        for (qsizetype k = 0; k < teile.size() && passt; ++k)
            passt = w[i + k].text == teile[k];
        if (passt) {
            const Wort& a = w[i];
            const Wort& b = w[i + teile.size() - 1];
            // The first match from the front wins. Left comes from the first word and right from
            // the last; top and bottom span those two words, so a taller word in the middle would
            // not widen the box.
            return Wort{text, a.x0, std::min(a.y0, b.y0), b.x1, std::max(a.y1, b.y1)};
        }
    }
    return std::nullopt;
}

// Renders one page, counted from 1 as pdftoppm does, unlike the model's page indices that start at
// 0. At the default 72 dpi one pixel is one point, so the tests can use page measures as pixel
// positions, with y running down from the top. Output that is no picture gives a null image.
QImage gerendert(const QByteArray& pdf, int seite, int dpi = 72) {
    return QImage::fromData(test::programmAusgabe("pdftoppm", {"-f", QString::number(seite), "-l",
                                                               QString::number(seite), "-r", QString::number(dpi),
                                                               "DATEI"},
                                                  pdf),
                            "PPM");
}

// Gives the JPEG bytes of a single-coloured area. JPEG is lossy even at quality 95, so colours
// read back from a rendered page need a tolerance.
QByteArray jpegFlaeche(int breite, int hoehe, QColor farbe) {
    QImage bild(breite, hoehe, QImage::Format_RGB32);
    bild.fill(farbe);
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "JPEG", 95);
    return jpeg;
}

}  // namespace

// ---- Model -------------------------------------------------------------------------

TEST(Zusaetze, SetzenErsetztNurDieGleicheLage) {
    auto m = erfunden(3);
    seiten_bearbeitung::zusatzSetzen(*m, zusatz(ZusatzLage::obenLinks, "alt"));
    seiten_bearbeitung::zusatzSetzen(*m, zusatz(ZusatzLage::untenMitte, "fuss"), QSet<int>{0, 2});
    // Page 0 already holds obenLinks "alt" and then untenMitte "fuss". Setting obenLinks again
    // drops the old entry and appends the new one, hence "fuss" before "neu". Page 2 was not
    // chosen and keeps "alt" in its first place.
    seiten_bearbeitung::zusatzSetzen(*m, zusatz(ZusatzLage::obenLinks, "neu"), QSet<int>{0});
    EXPECT_EQ(zusaetze(*m, 0), (QStringList{"untenMitte:fuss", "obenLinks:neu"}));
    EXPECT_EQ(zusaetze(*m, 1), (QStringList{"obenLinks:alt"}));
    EXPECT_EQ(zusaetze(*m, 2), (QStringList{"obenLinks:alt", "untenMitte:fuss"}));

    // A colour after a picture replaces it on the chosen pages only.
    seiten_bearbeitung::hintergrundBildSetzen(*m, "jpeg", 4, 3);
    seiten_bearbeitung::hintergrundSetzen(*m, 0xFFE3F2FD, QSet<int>{1});
    const SeitenZusatz& bild = m->eintraege()[0]->zusaetze.last();
    EXPECT_EQ(bild.bild, QByteArray("jpeg"));
    // The call passed the picture and its measures, 4 by 3; colour and size must read opaque black
    // and 10.
    EXPECT_EQ(std::tuple(bild.bildBreite, bild.bildHoehe, bild.farbe, bild.groesse), std::tuple(4, 3, 0xFF000000u, 10.0));
    const SeitenZusatz& farbe = m->eintraege()[1]->zusaetze.last();
    EXPECT_EQ(std::tuple(farbe.bild.has_value(), farbe.farbe, farbe.lage == ZusatzLage::hintergrund),
              std::tuple(false, 0xFFE3F2FDu, true));
    // The two are the obenLinks text and the colour. Three would mean the picture was still there
    // underneath.
    EXPECT_EQ(m->eintraege()[1]->zusaetze.size(), 2);

    // A set of no existing page is still a step.
    const qsizetype schritte = m->rueckgaengigStapel().size();
    seiten_bearbeitung::zusatzSetzen(*m, zusatz(ZusatzLage::mitte), QSet<int>{7});
    // Setting differs here from removing, which adds no step when it finds nothing to take away.
    EXPECT_EQ(m->rueckgaengigStapel().size(), schritte + 1);
}

TEST(Zusaetze, EntfernenNurWasPasstUndOhneSchrittWennNichts) {
    auto m = erfunden(2);
    seiten_bearbeitung::hintergrundSetzen(*m, 0xFFFFF8E1);
    // The spy starts after the background was set, so that change is not counted and any signal
    // seen comes from the two removals.
    QSignalSpy spy(m.get(), &PdfBearbeitung::geaendert);
    const Seitenliste vorher = m->seitenliste();
    // The flag picks what goes: true takes the watermark in the middle, false the texts along the
    // edge. With just a background on the pages neither finds anything, so the list stays the same
    // and no signal is sent.
    seiten_bearbeitung::zusaetzeEntfernen(*m, false);
    seiten_bearbeitung::zusaetzeEntfernen(*m, true);
    EXPECT_EQ(m->seitenliste(), vorher);
    EXPECT_EQ(spy.count(), 0);

    seiten_bearbeitung::zusatzSetzen(*m, zusatz(ZusatzLage::mitte, "ENTWURF"));
    seiten_bearbeitung::zusatzSetzen(*m, zusatz(ZusatzLage::untenRechts, "fuss"), QSet<int>{1});
    // Page 1 now holds background, watermark and footer. Taking the watermark must leave the other
    // two in their order; the call with false after it then takes the footer and still spares the
    // background.
    seiten_bearbeitung::zusaetzeEntfernen(*m, true);
    EXPECT_EQ(zusaetze(*m, 1), (QStringList{"hintergrund:", "untenRechts:fuss"}));
    seiten_bearbeitung::zusaetzeEntfernen(*m, false);
    EXPECT_EQ(zusaetze(*m, 1), (QStringList{"hintergrund:"}));

    const Seitenliste mitHintergrund = m->seitenliste();
    seiten_bearbeitung::hintergrundEntfernen(*m);
    EXPECT_TRUE(zusaetze(*m, 0).isEmpty() && zusaetze(*m, 1).isEmpty());
    // The background was removed from both pages in one step, so a single undo has to bring it
    // back on both.
    m->rueckgaengig();
    EXPECT_EQ(m->seitenliste(), mitHintergrund);
}

// ---- Drawn on save -----------------------------------------------------------------

TEST(Zusaetze, SeitenzahlenImHandbuchAuchAufGedrehterUndZugeschnittenerSeite) {
    const QByteArray pdf = handbuch(texliveEn);
    if (pdf.isEmpty())
        GTEST_SKIP() << "texlive-en.pdf not installed";
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "texlive-en.pdf"));
    // The texts looked for below end in "von 46" and rest on this page count, so another edition
    // of the manual stops the test here.
    ASSERT_EQ(m->seitenzahl(), 46);
    // The placeholders are stored as written and filled in when the document is saved, which is
    // why the check after the crop still finds them unfilled.
    seiten_bearbeitung::zusatzSetzen(*m, zusatz(ZusatzLage::untenMitte, "Seite {seite} von {seiten}"));
    // Index 4 is page 5 of the saved file, the page compared with the qpdf rotation further down.
    seiten_bearbeitung::drehen(*m, {4});
    // The crop writes page 7 alone; its footer still counts in the whole
    // document when that is written.
    test::warteAuf(geometrie_bearbeitung::zuschneiden(*m, {6}, QMap<int, PdfRechteck>{{6, {100, 0, 545, 790}}}));
    ASSERT_EQ(zusaetze(*m, 6), (QStringList{"untenMitte:Seite {seite} von {seiten}"}));
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    // The checks from here on work on the saved bytes alone, so the model can go.
    test::warteAuf(m->dispose());

    const auto drei = zeile(woerter(gespeichert, 3), "Seite 3 von 46");
    ASSERT_TRUE(drei);
    EXPECT_NEAR((drei->x0 + drei->x1) / 2, 595.276 / 2, 1.5);
    // pdftotext's box reaches the font's descent (about 2 pt) below the
    // baseline, which stands 28 pt above the edge.
    EXPECT_NEAR(841.89 - drei->y1, 28 - 2.07, 1.0);

    const auto sieben = zeile(woerter(gespeichert, 7), "Seite 7 von 46");
    ASSERT_TRUE(sieben) << "the cropped page counts among all pages: "
                        << test::programmAusgabe("pdftotext", {"-f", "7", "-l", "7", "DATEI", "-"}, gespeichert)
                               .right(300)
                               .toStdString();
    // The centre of the crop is 322.5, while the full page width would give about 297.6. The
    // tolerance of 1.5 keeps the two apart.
    EXPECT_NEAR((sieben->x0 + sieben->x1) / 2, (100 + 545) / 2.0, 1.5) << "centred on the crop box";

    // The turned page against the same page turned by qpdf: what differs is
    // one line, lying centred along the shown bottom edge.
    const QImage mit = gerendert(gespeichert, 5);
    // The comparison page is turned from the original bytes, which have no footer, so a difference
    // in the pixels can be put down to the footer.
    const QImage ohne = gerendert(test::qpdfUmschreiben(pdf, {"--rotate=+90:5"}), 5);
    ASSERT_EQ(mit.width(), 842);
    // The loop below reads both images at the same positions, so a difference in size has to end
    // the test first.
    ASSERT_EQ(ohne.size(), mit.size());
    // Grows into the box around the differing pixels, since uniting with an empty rectangle gives
    // the other one. The threshold of 64 grey levels lets small differences in edge smoothing
    // pass.
    QRect anders;
    for (int y = 0; y < mit.height(); ++y)
        for (int x = 0; x < mit.width(); ++x)
            if (std::abs(qGray(mit.pixel(x, y)) - qGray(ohne.pixel(x, y))) > 64)
                anders |= QRect(x, y, 1, 1);
    ASSERT_FALSE(anders.isEmpty());
    // Text that had not been turned along with the page would run up the side and give a box
    // taller than wide.
    EXPECT_GT(anders.width(), 4 * anders.height()) << "upright text runs along the shown page";
    EXPECT_NEAR(anders.center().x(), 421, 3);
    // At 72 dpi the 28 points between baseline and edge are 28 pixels. "Seite 5 von 46" has no
    // letter reaching below the baseline, so the lowest differing row lies close to it.
    EXPECT_NEAR(mit.height() - anders.bottom(), 28, 4);
    EXPECT_TRUE(zeile(woerter(gespeichert, 5), "Seite 5 von 46"));
}

// A text no installed font sets alone (Latin beside Japanese): each part
// goes in a font that has it, the line stays centred and nothing is left
// out, also on a turned page and in the watermark.
TEST(Zusaetze, LateinNebenJapanischInZweiSchriften) {
    if (!SchriftDateien::system().mitZeichen({U'日', U'本'}))
        GTEST_SKIP() << "no installed TrueType font with Japanese characters (fonts-droid-fallback)";
    auto m = test::warteAuf(dokument_laden::oeffnen(
        test::pdfAusSeiten({{.inhalt = test::textInhalt("Hallo", 50, 700)},
                            {.drehung = 90, .inhalt = test::textInhalt("Hallo", 50, 700)}}),
        "gemischt.pdf"));
    seiten_bearbeitung::zusatzSetzen(*m, zusatz(ZusatzLage::untenMitte, QStringLiteral("Geheim 日本語 {seite}")));
    SeitenZusatz wasserzeichen = zusatz(ZusatzLage::mitte, QStringLiteral("Entwurf 草案"));
    wasserzeichen.groesse = 40;
    seiten_bearbeitung::zusatzSetzen(*m, wasserzeichen);
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    test::warteAuf(m->dispose());

    EXPECT_TRUE(s.ohneZeichen.isEmpty()) << s.ohneZeichen.join(" | ").toStdString();
    const QString schriften = QString::fromUtf8(test::programmAusgabe("pdffonts", {}, s.pdf));
    EXPECT_TRUE(schriften.contains("DroidSansFallback")) << schriften.toStdString();
    // Page 2 is the one with a rotation of 90, so the same four parts are looked for on an upright
    // and a turned page.
    for (const int seite : {1, 2}) {
        SCOPED_TRACE(seite);
        const QString text =
            test::programmAusgabe("pdftotext", {"-f", QString::number(seite), "-l", QString::number(seite), "DATEI", "-"},
                                  s.pdf);
        for (const char* teil : {"Geheim", "日本語", "Entwurf", "草案"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(teil))) << teil << " in " << text.toStdString();
    }
    // The number 1 comes from the page placeholder. The match needs the Latin word, the Japanese
    // word and the number to come directly one after the other, so a part set elsewhere on the
    // page would fail here.
    const auto fuss = zeile(woerter(s.pdf, 1), QStringLiteral("Geheim 日本語 1"));
    ASSERT_TRUE(fuss) << "the parts follow each other on one line";
    EXPECT_NEAR((fuss->x0 + fuss->x1) / 2, 595.0 / 2, 3.0);
}

TEST(Zusaetze, GerasterteSchwaerzungZaehltDieSeiteImGanzenDokument) {
    auto m = test::warteAuf(dokument_laden::oeffnen(test::pdfMitSeiten({"eins", "zwei geheim", "drei"}), "r.pdf"));
    seiten_bearbeitung::zusatzSetzen(*m, zusatz(ZusatzLage::obenRechts, "{seite}/{seiten}"));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 1,
        Anmerkung::neu({.art = AnmerkungsArt::schwaerzung, .punkte = {{60, 700}, {300, 600}}, .farbe = 0xFF000000}));
    // The footer is still pending while page 2 is rewritten, and it is drawn at the save that
    // follows.
    test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*m, true, QStringLiteral("schwarz")));
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    test::warteAuf(m->dispose());
    // pdftotext reads text and not pictures, so the number has to lie on the redacted page as
    // text. A count taken from that page alone would give "1/1" instead.
    EXPECT_TRUE(zeile(woerter(gespeichert, 2), "2/3"));
}

TEST(Zusaetze, WasserzeichenUndHintergrundbildGetoentHinterDemText) {
    const QByteArray pdf = test::pdfAusSeiten({{.inhalt = test::textInhalt("Inhalt", 60, 700, 40)},
                                               {.inhalt = test::textInhalt("Zweite", 60, 700, 40)}});
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "w.pdf"));
    // A light blue picture in the page's proportions, the watermark light grey.
    seiten_bearbeitung::hintergrundBildSetzen(*m, jpegFlaeche(60, 85, QColor(128, 192, 255)), 60, 85, QSet<int>{0});
    SeitenZusatz wz = zusatz(ZusatzLage::mitte, "ENTWURF");
    wz.groesse = 72;
    wz.winkel = 45;
    // The alpha is 0x40, 64 of 255, so the black is laid on at about a quarter of its strength and
    // stays far lighter than the page's own text.
    wz.farbe = 0x40000000;
    seiten_bearbeitung::zusatzSetzen(*m, wz, QSet<int>{0});
    // No JPEG: the picture is left out, the footer is drawn.
    seiten_bearbeitung::hintergrundBildSetzen(*m, "\x89PNG kein Bild", 10, 10, QSet<int>{1});
    seiten_bearbeitung::zusatzSetzen(*m, zusatz(ZusatzLage::untenMitte, "Seite {seite} von {seiten}"), QSet<int>{1});
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    test::warteAuf(m->dispose());
    EXPECT_EQ(test::qpdfPruefen(gespeichert).first, 0);

    EXPECT_TRUE(test::programmAusgabe("pdffonts", {}, gespeichert).contains("Helvetica-Bold"));
    // The qdf form leaves the streams uncompressed and the objects outside object streams, so
    // operators and dictionary keys can be found by a plain text search.
    const QString qdf = QString::fromLatin1(test::qpdfUmschreiben(gespeichert, {"--qdf", "--object-streams=disable"}));
    EXPECT_TRUE(qdf.contains(QRegularExpression(R"(/BM\s*/Multiply)")));
    // Page 1's content: the picture is painted before anything else.
    const qsizetype start = qdf.indexOf("%% Contents for page 1");
    ASSERT_GE(start, 0);
    // Cuts out the part from the contents of page 1 up to the heading of page 2, so a picture or
    // text of the second page can't satisfy the checks on order.
    const QString inhalt = qdf.mid(start, qdf.indexOf("%% Page 2") - start);
    const qsizetype bild = inhalt.indexOf(QRegularExpression(R"(/\w+ Do\b)"));
    ASSERT_GE(bild, 0);
    // Content is painted in the order it is written, so a picture placed before the first text
    // object lies beneath the text. Were there no BT at all, indexOf would give -1 and the check
    // would fail as well.
    EXPECT_LT(bild, inhalt.indexOf("BT"));
    // The listing starts with two header lines, so the number of line ends minus two is the number
    // of images. The bytes set for page 2 are no JPEG and must not add a second one.
    EXPECT_EQ(test::programmAusgabe("pdfimages", {"-list"}, gespeichert).count("\n") - 2, 1)
        << "one picture, on page 1";
    EXPECT_TRUE(zeile(woerter(gespeichert, 2), "Seite 2 von 2"));

    const QImage seite = gerendert(gespeichert, 1);
    // A point near the corner, clear of the heading and of the watermark in the middle, so the
    // colour read is the picture's own; 12 levels of tolerance cover the JPEG loss.
    const QColor papier = seite.pixelColor(20, 20);
    EXPECT_NEAR(papier.red(), 128, 12);
    EXPECT_NEAR(papier.blue(), 255, 12);
    int schwarz = 0;
    // Page coordinates run up and image rows run down, so the band from 695 to 735 points becomes
    // rows 107 to 146, around the baseline of "Inhalt" at 700. The tint has a grey value of about
    // 179, and the quarter-strength watermark over it about 134, so a value below 40 comes from
    // the text.
    for (int y = 842 - 735; y < 842 - 695; ++y)
        for (int x = 60; x < 200; ++x)
            schwarz += qGray(seite.pixel(x, y)) < 40;
    EXPECT_GT(schwarz, 100) << "the text stays black over the tint";
}

TEST(Zusaetze, SchriftdateiGiltNurFuerDenEinenAufruf) {
    const QByteArray schrift = handbuch("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (schrift.isEmpty())
        GTEST_SKIP() << "DejaVuSans.ttf not installed";
    const auto offen = EngineArbeiter::instanz().dokumentOeffnen(test::pdfMitSeiten({"a"})).result();
    // Asks, on the open document, for the font that annotation text would get and returns its base
    // name. This shows which font is in force without drawing anything.
    const auto schriftName = [](FPDF_DOCUMENT d) {
        EngineArena arena;
        EngineSchrift s = anmerkungen_schreiben::_annotSchrift(d, arena);
        char name[128] = {};
        pdfium::_pdfiumLaden().FPDFFont_GetBaseFontName(s.get(), name, sizeof name);
        return QString::fromLatin1(name);
    };
    // Clears font bytes that may have been set before, so that the name read at the end does not
    // depend on what ran earlier in the same process.
    test::imEngine([] { anmerkungen_schreiben::_schriftBytesSetzen(std::nullopt); });
    SeitenZusatz z = zusatz(ZusatzLage::untenMitte);
    // The font file goes in as an argument of this one call. If it were kept for later calls, the
    // name read next would be DejaVu's and not Helvetica.
    test::warteAuf(anmerkungen_schreiben::zusaetzeInDokument(offen.handle, {{0, {{z, "x"}}}}, schrift));
    // The annotation text of a later pass still uses the font it was given.
    EXPECT_EQ(test::warteAuf(EngineArbeiter::instanz().mitDokument(offen.handle, schriftName)), "Helvetica");
    // The document was opened directly at the engine and no model owns it, so the test has to
    // close it, and waits until that is done.
    EngineArbeiter::instanz().dokumentSchliessen(offen.handle).waitForFinished();
}

// ---- Clean-up ----------------------------------------------------------------------

TEST(Bereinigen, LeeresDokumentGibtNullenOhneSchritt) {
    auto m = erfunden(2);
    QSignalSpy spy(m.get(), &PdfBearbeitung::geaendert);
    // With nothing to remove, the result is all zeros, and the model must look untouched: no undo
    // step, no raised counters and no signal.
    EXPECT_EQ(test::warteAuf(schwaerzen_bearbeitung::bereinigen(*m, true, true)), BereinigenErgebnis{});
    EXPECT_FALSE(m->kannRueckgaengig());
    EXPECT_EQ(std::tuple(m->stand(AenderungsArt::anhaenge), m->stand(AenderungsArt::skripte),
                         m->stand(AenderungsArt::lesezeichen)),
              std::tuple(0, 0, 0));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(std::tuple(schwaerzen_bearbeitung::entfernbareKommentare(*m), int(m->daten().skripte.size())),
              std::tuple(0, 0));
}

TEST(Bereinigen, TeileEinzelnUndWasBleibt) {
    const auto art = [](AnmerkungsArt a) { return Anmerkung::neu({.art = a, .punkte = {{10, 10}, {30, 30}}}); };
    const QuellDokumentPtr dokument = QuellDokument::neu(0, "1:b.pdf", {{595, 842, 0}, {595, 842, 0}});
    const auto seiten = QuellDokument::seiten(dokument);
    LadeErgebnis e;
    // The first page mixes what counts as a comment with what does not: of its four annotations
    // only the highlight may go, and of the two foreign ones the first is already marked as
    // removed.
    e.eintraege = {SeitenEintrag::neu({.seite = seiten[0],
                                       .anmerkungen = {art(AnmerkungsArt::unterschrift), art(AnmerkungsArt::bild),
                                                       art(AnmerkungsArt::schwaerzung), art(AnmerkungsArt::hervorheben)},
                                       .fremde = {FremdeAnmerkung::neu({.entfernt = true}), FremdeAnmerkung::neu({})}}),
                   SeitenEintrag::neu({.seite = seiten[1]})};
    // One attachment belongs to the document, the other to page 0. The clean-up treats them
    // differently, as the counts further down show.
    e.anhaenge = {std::make_shared<const Anhang>(Anhang{.name = "dok.txt"}),
                  std::make_shared<const Anhang>(Anhang{.name = "notiz.txt", .seite = 0})};
    e.skripte = {.js = {{"init", "var a;"}}, .rechenfolge = {"Summe"}};
    e.metadaten = {{"Title", "T"}, {"Author", "A"}};
    auto m = erfunden(2, e);
    // The two comments are the highlight and the foreign annotation not yet removed. The
    // signature, the picture, the pending redaction and the foreign one already gone are not
    // counted.
    EXPECT_EQ(std::tuple(schwaerzen_bearbeitung::entfernbareKommentare(*m), int(m->daten().skripte.size())),
              std::tuple(2, 1));

    const Seitenliste vorher = m->seitenliste();
    // Only the first flag is set, so comments go while metadata, attachments and scripts have to
    // stay; the second call below still finds them to count.
    EXPECT_EQ(test::warteAuf(schwaerzen_bearbeitung::bereinigen(*m, true, false, false, false, false)),
              BereinigenErgebnis{.kommentare = 2});
    // The stack holds exactly the list from before the call, so removing own and foreign comments
    // together makes one step.
    EXPECT_EQ(m->rueckgaengigStapel(), QList<Seitenliste>{vorher});
    QList<AnmerkungsArt> arten;
    for (const AnmerkungPtr& a : m->eintraege()[0]->anmerkungen)
        arten << a->art;
    EXPECT_EQ(arten, (QList<AnmerkungsArt>{AnmerkungsArt::unterschrift, AnmerkungsArt::bild, AnmerkungsArt::schwaerzung}));
    EXPECT_EQ(m->eintraege()[0]->fremde[0], vorher->at(0)->fremde[0]) << "already removed, left as it was";
    EXPECT_TRUE(m->eintraege()[0]->fremde[1]->entfernt);
    EXPECT_EQ(m->daten().metadaten.size(), 2);

    // Leaving out the last three arguments turns those parts on. The count of one attachment is
    // the document's own file; "notiz.txt" on page 0 stays.
    EXPECT_EQ(test::warteAuf(schwaerzen_bearbeitung::bereinigen(*m, false, false)),
              (BereinigenErgebnis{.anhaenge = 1, .metadaten = 2, .skripte = 1}));
    EXPECT_EQ(m->daten().anhaenge.size(), 1);
    EXPECT_EQ(m->daten().anhaenge[0]->name, "notiz.txt");
    EXPECT_TRUE(m->daten().metadaten.isEmpty() && m->daten().skripte.isEmpty());
    // The calculation order of the fields came in together with the scripts but is kept when they
    // are removed.
    EXPECT_EQ(m->daten().feldRechenfolge, QStringList{"Summe"});
    // These counters record the change of attachments and scripts, which leave no entry on the
    // undo stack.
    EXPECT_EQ(std::tuple(m->stand(AenderungsArt::anhaenge), m->stand(AenderungsArt::skripte)), std::tuple(1, 1));
    EXPECT_EQ(m->rueckgaengigStapel().size(), 1) << "only the comments are a step";
}

TEST(Bereinigen, MisslungenesLesenDerLesezeichenEntferntNichts) {
    LadeErgebnis e;
    e.metadaten = {{"Title", "T"}};
    e.anhaenge = {std::make_shared<const Anhang>(Anhang{.name = "dok.txt"})};
    e.skripte = {.js = {{"init", "var a;"}}};
    auto m = erfunden(1, e);
    // Gives the clean-up one item of each kind it could remove, so a part that went too early
    // would show as a zero below.
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 0, Anmerkung::neu({.art = AnmerkungsArt::hervorheben, .punkte = {{1, 1}, {5, 5}}}));
    // The reader is reached through a reference and replaced for the whole program, so the old one
    // is kept to be put back.
    const lesezeichen_bearbeitung::UmrissLeser vorher = lesezeichen_bearbeitung::umrissLeser();
    // The replacement returns a future that already carries an exception, so reading the bookmarks
    // fails without a damaged file being needed.
    lesezeichen_bearbeitung::umrissLeser() = [](const QuellDokument&) {
        return QtFuture::makeExceptionalFuture<QList<LesezeichenEintrag>>(
            std::make_exception_ptr(ZustandsFehler(QStringLiteral("kaputt"))));
    };
    const QString fehler = test::fehlerVon(schwaerzen_bearbeitung::bereinigen(*m, true, true));
    // Put back before the first check, so that the later tests don't meet the failing reader
    // whatever the checks here give.
    lesezeichen_bearbeitung::umrissLeser() = vorher;
    EXPECT_NE(fehler, "(kein Fehler)");
    // The clean-up is all or nothing at this point: the bookmarks have to be read before anything
    // is taken out, or a failure would leave the document half cleaned with no result to tell the
    // caller what is gone.
    EXPECT_EQ(std::tuple(m->daten().metadaten.size(), m->daten().anhaenge.size(), m->daten().skripte.size()),
              std::tuple(1, 1, 1));
    EXPECT_EQ(m->eintraege()[0]->anmerkungen.size(), 1);
    EXPECT_EQ(std::tuple(m->stand(AenderungsArt::anhaenge), m->stand(AenderungsArt::skripte),
                         m->stand(AenderungsArt::lesezeichen)),
              std::tuple(0, 0, 0));
}

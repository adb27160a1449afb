// Text changes on real pages set by TeX: fonts without a space, lines of
// several fonts, hyphens the engine marks at line ends, raised and lowered
// pieces of the TeX logos. Each change is written by the text-change pass,
// the document saved, and the result read by other programs: pdftoppm for
// the pixels outside the changed lines, pdftotext for the words, pdffonts
// for the fonts.
#include "data/seitentext/text_aendern_pdfium.h"

#include "data/engine/lesen_testhilfe.h"
#include "data/dokument/gleichnamige_schriften_nachtrag.h"
#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/text_objekt_pdfium.h"
#include "data/seitentext/text_pdfium.h"
#include "gemeinsam/pdf_bauen.h"
#include "seitentext_hilfe.h"

#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

const QString k_doku = QStringLiteral("/usr/share/doc/texlive-doc/");

QByteArray handbuch(const QString& pfad) {
    QFile datei(k_doku + pfad);
    EXPECT_TRUE(datei.open(QIODevice::ReadOnly)) << pfad.toStdString() << " fehlt (texlive-lang-german)";
    return datei.readAll();
}

QStringList argumente(int seite, QStringList weitere = {}) {
    return weitere << "-f" << QString::number(seite) << "-l" << QString::number(seite);
}

QString seitenText(const QByteArray& pdf, int seite) {
    return QString::fromUtf8(test::programmAusgabe("pdftotext", argumente(seite) << "DATEI" << "-", pdf));
}

// The words as pdftotext reads them; a word divided at a line end counts
// as the whole word, since a paragraph set anew breaks elsewhere.
QStringList woerter(QString text) {
    text.replace(QRegularExpression(QStringLiteral("-\\s*\\n\\s*")), QString());
    QStringList w = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    w.sort();
    return w;
}

// The words only one of two sorted lists holds, as many times as it holds
// them more: a message that names what changed instead of two whole books.
std::pair<QStringList, QStringList> unterschied(const QStringList& a, const QStringList& b) {
    QStringList nurA, nurB;
    qsizetype i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i] < b[j]))
            nurA << a[i++];
        else if (i == a.size() || b[j] < a[i])
            nurB << b[j++];
        else
            ++i, ++j;
    }
    return {nurA, nurB};
}

QStringList schriften(const QByteArray& pdf, int seite) {
    QStringList namen;
    const QStringList zeilen = QString::fromUtf8(test::programmAusgabe("pdffonts", argumente(seite), pdf)).split(u'\n');
    for (qsizetype i = 2; i < zeilen.size(); ++i)
        if (!zeilen[i].trimmed().isEmpty())
            namen << zeilen[i].section(u' ', 0, 0);
    namen.sort();
    return namen;
}

QImage bild(const QByteArray& pdf, int seite) {
    return QImage::fromData(
        test::programmAusgabe("pdftoppm", argumente(seite, {"-r", "100", "-gray", "-png", "-cropbox"}), pdf));
}

// Pixels that differ outside the rectangles (relative to the page origin,
// grown by 1.5 pt for anti-aliasing); `wo` is the rectangle around them.
int pixelAusserhalb(const QByteArray& vorher, const QByteArray& nachher, int seite, const QList<PdfRechteck>& bereiche,
                    PdfRechteck* wo = nullptr) {
    const QImage a = bild(vorher, seite), b = bild(nachher, seite);
    EXPECT_FALSE(a.isNull()) << "pdftoppm fehlt";
    EXPECT_EQ(a.size(), b.size());
    if (a.isNull() || a.size() != b.size())
        return -1;
    const double k = 100.0 / 72.0;
    auto drin = [&](int x, int y) {
        const double px = (x + 0.5) / k, py = (a.height() - y - 0.5) / k;
        return std::any_of(bereiche.cbegin(), bereiche.cend(),
                           [&](const PdfRechteck& r) { return r.erweitert(1.5).enthaelt({px, py}); });
    };
    int anders = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && !drin(x, y)) {
                const PdfRechteck r{x / k, (a.height() - y - 1) / k, (x + 1) / k, (a.height() - y) / k};
                if (wo)
                    *wo = anders == 0 ? r : wo->vereint(r);
                ++anders;
            }
    return anders;
}

// Saved as the document model saves it: text in fonts of one base name
// gets its own font again after the engine wrote it.
QByteArray gespeichert(const test::OffenesDokument& dok, const QList<int>& seiten) {
    const qint64 h = dok.handle();
    return gleichnamige_schriften::getrennt(test::imEngine([h] { return as::_speichern(EngineArbeiter::dokument(h)); }),
                                            seiten);
}

// A change made on a page and what the saved file shows of it.
struct Ergebnis {
    QByteArray vorher, nachher;
    QList<TextErgebnis> pass;
    QList<PdfRechteck> bereiche;
    int treffer = 0;
};

// Every whole word `suche` of the page becomes `ersatz`, line by line, as
// search and replace makes it.
Ergebnis ersetzen(const QByteArray& pdf, int seite, const QString& suche, const QString& ersatz) {
    test::OffenesDokument dok(pdf);
    const QList<TextZeile> zeilen = test::warte(as::textZeilenLesen(dok.handle(), seite));
    const auto r = text_aenderung::ersetzenAenderungen(zeilen, suche, ersatz, true, true);
    Ergebnis e{pdf, {}, test::warte(as::textAenderungenInDokument(dok.handle(), {{seite - 1, r.aenderungen}}, true)), {},
               r.treffer};
    for (const TextAenderungPtr& a : r.aenderungen)
        e.bereiche << a->rechteck;
    e.nachher = gespeichert(dok, {seite - 1});
    return e;
}

// The line that holds `wort`, tapped as the user taps it, and the
// in-place editor's text with `wort` made `ersatz`; the whole paragraph
// around it with `absatz`.
Ergebnis antippen(const QByteArray& pdf, int seite, const QString& wort, const QString& ersatz, bool absatz,
                  std::optional<TextObjektInfo>* gelesen = nullptr) {
    test::OffenesDokument dok(pdf);
    const QList<TextZeile> zeilen = test::warte(as::textZeilenLesen(dok.handle(), seite));
    const auto zeile = std::find_if(zeilen.cbegin(), zeilen.cend(), [&](const TextZeile& z) {
        return z.text.contains(QRegularExpression("\\b" + wort + "\\b"));
    });
    EXPECT_NE(zeile, zeilen.cend()) << wort.toStdString();
    if (zeile == zeilen.cend())
        return {};
    const PdfPunkt punkt{zeile->rechteck.links + 1, (zeile->rechteck.unten + zeile->rechteck.oben) / 2};
    const std::optional<TextObjektInfo> info = test::warte(as::textObjektBei(dok.handle(), seite, punkt));
    if (gelesen)
        *gelesen = info;
    EXPECT_TRUE(info.has_value());
    if (!info)
        return {};
    const bool mitAbsatz = absatz && info->absatzZeilen;
    EXPECT_EQ(mitAbsatz, absatz) << "paragraph around " << wort.toStdString();
    const QString alt = mitAbsatz ? info->absatzText() : info->text;
    QString neu = alt;
    neu.replace(QRegularExpression("\\b" + wort + "\\b"), ersatz);
    auto a = std::make_shared<const TextAenderung>(TextAenderung{
        .absatzZeilen = mitAbsatz ? info->absatzZeilen : std::nullopt, .rechteck = info->rechteck, .alt = alt, .neu = neu});
    // What the editor is told before it stores the change agrees with what
    // the save then writes.
    const SchriftVorschau vorschau = test::warte(as::schriftFuerAenderung(dok.handle(), seite, a));
    EXPECT_FALSE(vorschau.schrift.isEmpty()) << vorschau.fehler.toStdString();
    Ergebnis e{pdf, {}, test::warte(as::textAenderungenInDokument(dok.handle(), {{seite - 1, {a}}}, true)), {}, 1};
    // A paragraph may be set anew anywhere within its old box.
    PdfRechteck box = info->rechteck;
    if (mitAbsatz)
        for (const TextZeile& z : *info->absatzZeilen)
            box = box.vereint(z.rechteck);
    e.bereiche << box;
    e.nachher = gespeichert(dok, {seite - 1});
    return e;
}

struct Fall {
    QString name;
    QString datei;
    int seite;
    QString suche;
    QString ersatz;
    enum { ersetzen, zeile, absatz } art;

};

}  // namespace

// A table of real pages. For each: every change is written, nothing changes
// outside the changed lines, the new words stand as words and every other
// word stays, no character appears that was not typed (the ÿ of a hyphen
// mark, the ß of a space written through a T1 font), and no font is added.
TEST(TextAendernEcht, AenderungenBleibenInIhrenZeilen) {
    const QList<Fall> faelle{
        {"Trennstrich am Zeilenende", "dvips/dvips.pdf", 15, "the", "THE", Fall::ersetzen},
        {"BeraSerif ohne Leerzeichen", "texlive/texlive-de/texlive-de.pdf", 9, "Foren", "FOREN", Fall::ersetzen},
        {"Zeile hinter fettem Etikett", "texlive/texlive-de/texlive-de.pdf", 9, "Hilfestellung", "Hilfe", Fall::zeile},
        {"Trennstrich und tiefes E", "etex/base/etex_man.pdf", 3, "it", "IT", Fall::ersetzen},
        {"ein Wort im Editor", "latex/lshort-german/l2kurz.pdf", 8, "Festplatte", "Platte", Fall::zeile},
        {"Zeile mit LaTeX-Logo", "latex/lshort-german/l2kurz.pdf", 8, "Textes", "Texts", Fall::zeile},
        {"Zeile in Schreibmaschinenschrift", "latex/lshort-german/l2kurz.pdf", 8, "masterarbeit", "bachelor",
         Fall::zeile},
        {"Zeile mit zwei Schriften", "latex/lshort-german/l2kurz.pdf", 8, "Dort", "Hier", Fall::zeile},
        // T1 encoding puts ß at 0xFF; the font program's own encoding names
        // it at 0xDF, where the widths hold the width of SS.
        {"ß einer T1-Schrift in der Zeile", "latex/lshort-german/l2kurz.pdf", 8, "Betriebssysteme", "Systeme",
         Fall::zeile},
        {"Absatz im Editor", "latex/lshort-german/l2kurz.pdf", 8, "Festplatte", "Platte", Fall::absatz},
        {"Absatz mit LaTeX-Logo und Anführungszeichen", "latex/lshort-german/l2kurz.pdf", 8, "gleichzeitig", "zugleich",
         Fall::absatz},
        {"enge Zeile, breiteres Wort", "latex/lshort-german/l2kurz.pdf", 10, "der", "DER", Fall::ersetzen},
        // TeX fonts in several encodings, under one name each.
        {"vier Schriften mit Namensvettern", "latex/lshort-german/l2kurz.pdf", 31, "der", "DER", Fall::ersetzen},
        {"Schrift mit Namensvetter", "latex/lshort-german/l2kurz.pdf", 20, "der", "DER", Fall::ersetzen},
        {"Namensvetter, Inhalt in zwei Strömen", "texlive/texlive-en/texlive-en.pdf", 26, "the", "THE", Fall::ersetzen},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name.toStdString());
        const QByteArray pdf = handbuch(f.datei);
        ASSERT_FALSE(pdf.isEmpty());
        const Ergebnis e = f.art == Fall::ersetzen ? ersetzen(pdf, f.seite, f.suche, f.ersatz)
                                                   : antippen(pdf, f.seite, f.suche, f.ersatz, f.art == Fall::absatz);
        ASSERT_FALSE(e.pass.isEmpty());
        ASSERT_FALSE(e.nachher.isEmpty());
        for (const TextErgebnis& t : e.pass)
            EXPECT_TRUE(t.gefunden());

        PdfRechteck wo;
        EXPECT_EQ(pixelAusserhalb(e.vorher, e.nachher, f.seite, e.bereiche, &wo), 0)
                << wo.links << " " << wo.unten << " " << wo.rechts << " " << wo.oben;

        const QString vorher = seitenText(e.vorher, f.seite), nachher = seitenText(e.nachher, f.seite);
        QString erwartet = vorher;
        erwartet.replace(QRegularExpression("\\b" + f.suche + "\\b"), f.ersatz);
        EXPECT_EQ(test::zeigen(woerter(nachher)), test::zeigen(woerter(erwartet)));
        EXPECT_FALSE(nachher.contains(QChar(0xFF)));
        EXPECT_EQ(nachher.count(u'ß'), vorher.count(u'ß') + f.ersatz.count(u'ß') * e.treffer);
        EXPECT_EQ(schriften(e.nachher, f.seite), schriften(e.vorher, f.seite));
    }
}

// Search and replace of a common word over a whole manual: every
// replacement stands as a word of its own, and no other word is lost or
// run together.
TEST(TextAendernEcht, ErsetzenImGanzenHandbuch) {
    const struct {
        const char* datei;
        const char* suche;
        const char* ersatz;
    } faelle[] = {
        {"latex/lshort-german/l2kurz.pdf", "der", "DER"},
        {"dvips/dvips.pdf", "the", "THE"},
        {"texlive/texlive-en/texlive-en.pdf", "the", "THE"},
        {"etex/base/etex_man.pdf", "the", "THE"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.datei);
        const QString suche = QString::fromLatin1(f.suche), ersatz = QString::fromLatin1(f.ersatz);
        const QByteArray pdf = handbuch(QString::fromLatin1(f.datei));
        ASSERT_FALSE(pdf.isEmpty());
        test::OffenesDokument dok(pdf);
        const qint64 h = dok.handle();
        const int seiten =
            test::imEngine([h] { return pdfium::_pdfiumLaden().FPDF_GetPageCount(EngineArbeiter::dokument(h)); });
        QMap<int, QList<TextAenderungPtr>> aenderungen;
        int treffer = 0;
        for (int i = 0; i < seiten; ++i) {
            const auto r = text_aenderung::ersetzenAenderungen(test::warte(as::textZeilenLesen(h, i + 1)), suche,
                                                               ersatz, true, true);
            treffer += r.treffer;
            if (!r.aenderungen.isEmpty())
                aenderungen.insert(i, r.aenderungen);
        }
        ASSERT_GT(treffer, 100);
        const QList<TextErgebnis> e = test::warte(as::textAenderungenInDokument(h, aenderungen, true));
        // Every change is written, also on the pages that hold one TeX font
        // in two encodings.
        const QRegularExpression klein(QStringLiteral("\\b") + suche + QStringLiteral("\\b"));
        int geschrieben = 0, k = 0;
        for (const QList<TextAenderungPtr>& l : std::as_const(aenderungen))
            for (const TextAenderungPtr& a : l)
                if (e.value(k++).gefunden())
                    geschrieben += int(a->alt.count(klein));
        EXPECT_EQ(geschrieben, treffer);
        const QString vorher = test::pdftotext(pdf).first,
                      nachher = test::pdftotext(gespeichert(dok, aenderungen.keys())).first;
        // pdftotext reads some symbols of the math fonts as letters (the
        // angle bracket after \the as "h") where the engine, which found the
        // word, reads the symbol: a lower-case letter may follow the word.
        const QRegularExpression gross(QStringLiteral("(?<![\\p{L}\\p{N}])") + ersatz +
                                       QStringLiteral("(?![\\p{Lu}\\p{N}])"));
        EXPECT_EQ(nachher.count(gross), vorher.count(gross) + geschrieben);
        // Every other word stays as it was: text in a font of one name with
        // another is read in its own encoding still.
        auto klein_ = [&](QString t) { return woerter(t.replace(gross, suche)); };
        const auto [neueWoerter, verloreneWoerter] = unterschied(klein_(nachher), klein_(vorher));
        EXPECT_EQ(test::zeigen(neueWoerter), test::zeigen(QStringList()));
        EXPECT_EQ(test::zeigen(verloreneWoerter), test::zeigen(QStringList()));
        EXPECT_FALSE(nachher.contains(QChar(0xFF)));
    }
}

// Two fonts of one name whose glyphs give one key (two dictionaries of
// Helvetica) are told apart by their place: a line in either and a line in
// another font of the page are changed and saved, whether the page keeps
// its own streams or the engine writes it anew, and every other word stays.
TEST(TextAendernEcht, NamensvetternOhneUnterschiedWerdenGetrenntGeschrieben) {
    const QByteArray inhalt = "BT /F1 12 Tf 72 700 Td (Eins) Tj ET BT /F2 12 Tf 72 680 Td (Zwei) Tj ET "
                              "BT /F3 12 Tf 72 660 Td (Drei Vier) Tj ET";
    const QByteArray helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R "
            "/F3 6 0 R >> >> /Contents 7 0 R >>"},
        {4, helvetica},
        {5, helvetica},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"},
        {7, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream"},
    });
    for (const bool bewahren : {true, false})
        for (const auto& [alt, neu] : {std::pair{"Drei Vier", "Drei Fünf"}, std::pair{"Eins", "Uno"}, std::pair{"Zwei", "Dos"}}) {
            SCOPED_TRACE(std::string(alt) + (bewahren ? " bewahrt" : " neu geschrieben"));
            test::OffenesDokument dok(pdf);
            const QList<TextZeile> zeilen = test::warte(as::textZeilenLesen(dok.handle(), 1));
            const auto z = std::find_if(zeilen.cbegin(), zeilen.cend(), [&](const TextZeile& l) { return l.text.trimmed() == alt; });
            ASSERT_NE(z, zeilen.cend());
            auto a = std::make_shared<const TextAenderung>(TextAenderung{.rechteck = z->rechteck, .alt = z->text, .neu = neu});
            const QList<TextErgebnis> e = test::warte(as::textAenderungenInDokument(dok.handle(), {{0, {a}}}, bewahren));
            ASSERT_EQ(e.size(), 1);
            EXPECT_TRUE(e.first().gefunden());
            const QStringList gelesen = woerter(seitenText(gespeichert(dok, {0}), 1));
            QString erwartet = QStringLiteral("Eins Zwei Drei Vier");
            erwartet.replace(QString::fromUtf8(alt), QString::fromUtf8(neu));
            EXPECT_EQ(test::zeigen(gelesen), test::zeigen(woerter(erwartet)));
        }
}


// TeX breaks its strings anywhere, also inside a word, and sets a label
// and its text as one string with a wide shift between them. A changed
// string keeps every word whole and in its place: the part of a word the
// next string continues ends where the continuation starts, and a tab
// stop stays where it was.
TEST(TextAendernEcht, WoerterUeberStringgrenzenBleibenGanz) {
    const struct {
        const char* datei;
        int seite;
    } faelle[] = {
        {"dvips/dvips.pdf", 10},  {"dvips/dvips.pdf", 13},  {"dvips/dvips.pdf", 14},
        {"dvips/dvips.pdf", 22},  {"dvips/dvips.pdf", 38},  {"texlive/texlive-en/texlive-en.pdf", 22},
        {"texlive/texlive-en/texlive-en.pdf", 24}, {"texlive/texlive-en/texlive-en.pdf", 29},
        // A changed string that opens with the rest of the word before it
        // ("’", ":"), a dash the page set close, the pieces of a logo.
        {"texlive/texlive-en/texlive-en.pdf", 25}, {"texlive/texlive-en/texlive-en.pdf", 28},
        {"dvips/dvips.pdf", 44},  {"dvips/dvips.pdf", 48},
        // A font subset without the new capitals: only the changed word
        // takes another font, the logo after it keeps its order.
        {"etex/base/etex_man.pdf", 16},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.datei) + " S. " + std::to_string(f.seite));
        const QByteArray pdf = handbuch(QString::fromLatin1(f.datei));
        ASSERT_FALSE(pdf.isEmpty());
        const Ergebnis e = ersetzen(pdf, f.seite, QStringLiteral("the"), QStringLiteral("THE"));
        ASSERT_GT(e.treffer, 0);
        const QRegularExpression gross(QStringLiteral("\\bTHE\\b"));
        auto klein = [&](QString t) { return woerter(t.replace(gross, QStringLiteral("the"))); };
        const auto [neu, weg] = unterschied(klein(seitenText(e.nachher, f.seite)), klein(seitenText(e.vorher, f.seite)));
        EXPECT_EQ(test::zeigen(neu), test::zeigen(QStringList()));
        EXPECT_EQ(test::zeigen(weg), test::zeigen(QStringList()));
    }
}

// A page Ghostscript wrote from a word processor: each line one TJ of
// single-byte codes, some of them written as escapes ("\t", "\n", "\b").
// A paragraph set anew is written, and nothing else on the page changes.
TEST(TextAendernEcht, AbsatzEinerGhostscriptSeite) {
    const QByteArray pdf = test::fixture(QStringLiteral("absatz_ghostscript.pdf"));
    ASSERT_FALSE(pdf.isEmpty());
    const Ergebnis e = antippen(pdf, 1, QStringLiteral("aims"), QStringLiteral("tries"), true);
    ASSERT_FALSE(e.pass.isEmpty());
    ASSERT_FALSE(e.nachher.isEmpty());
    for (const TextErgebnis& t : e.pass)
        EXPECT_TRUE(t.gefunden());
    EXPECT_EQ(pixelAusserhalb(e.vorher, e.nachher, 1, e.bereiche), 0);
    const QString nachher = seitenText(e.nachher, 1);
    EXPECT_TRUE(nachher.contains(QStringLiteral("tries"))) << nachher.toStdString();
    QString erwartet = seitenText(e.vorher, 1);
    erwartet.replace(QStringLiteral("aims"), QStringLiteral("tries"));
    EXPECT_EQ(test::zeigen(woerter(nachher)), test::zeigen(woerter(erwartet)));
}

// Where pdftotext sees the word on page 1 ("xMin yMin xMax yMax").
QString wortRahmen(const QByteArray& pdf, const QString& wort) {
    const QString text = QString::fromUtf8(test::programmAusgabe("pdftotext", {"-bbox", "DATEI", "-"}, pdf));
    static const QRegularExpression zeile(QStringLiteral("<word xMin=\"([^\"]*)\" yMin=\"([^\"]*)\" xMax=\"([^\"]*)\" yMax=\"([^\"]*)\">([^<]*)</word>"));
    for (auto it = zeile.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(5) == wort)
            return m.captured(1) + " " + m.captured(2) + " " + m.captured(3) + " " + m.captured(4);
    }
    return {};
}

// A page as Ghostscript 8.54 wrote it from a word processor: Times-Bold
// without widths and with differences, beside TimesNewRomanPS-BoldMT, which
// the engine reads as Times-Bold as well. An edit in either font is
// written, also where the engine writes the whole page, and every text
// keeps its own font dictionary in the saved file.
TEST(TextAendernEcht, StandardschriftUndIhrAliasBleibenGetrennt) {
    QByteArray breiten;
    for (int c = 32; c < 256; ++c)
        breiten += (c >= 'A' && c <= 'Z' ? " 722" : " 500");
    const QByteArray inhalt = "BT /T1_1 12 Tf 72 700 Td (Titel der Seite) Tj ET "
                              "BT /T1_2 12 Tf 72 680 Td (Zweite Zeile) Tj ET";
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /T1_1 4 0 R "
            "/T1_2 6 0 R >> >> /Contents 8 0 R >>"},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding 5 0 R >>"},
        {5, "<< /Type /Encoding /Differences [ 146 /quoteright 233 /eacute ] >>"},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /TimesNewRomanPS-BoldMT /Encoding /WinAnsiEncoding "
            "/FirstChar 32 /LastChar 255 /Widths [" + breiten + " ] /FontDescriptor 7 0 R >>"},
        {7, "<< /Type /FontDescriptor /FontName /TimesNewRomanPS-BoldMT /Flags 34 /FontBBox [-558 -307 2000 1026] "
            "/ItalicAngle 0 /Ascent 891 /Descent -216 /CapHeight 662 /StemV 136 >>"},
        {8, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream"},
    });
    const QString vorher = seitenText(pdf, 1);
    for (const bool bewahren : {true, false})
        for (const auto& [alt, neu] : {std::pair{"Titel", "Kopf"}, std::pair{"Zweite", "Dritte"}}) {
            SCOPED_TRACE(std::string(alt) + (bewahren ? " bewahrt" : " neu geschrieben"));
            test::OffenesDokument dok(pdf);
            const QList<TextZeile> zeilen = test::warte(as::textZeilenLesen(dok.handle(), 1));
            const auto r = text_aenderung::ersetzenAenderungen(zeilen, QString::fromLatin1(alt), QString::fromLatin1(neu), true, true);
            ASSERT_EQ(r.treffer, 1);
            const QList<TextErgebnis> e =
                test::warte(as::textAenderungenInDokument(dok.handle(), {{0, r.aenderungen}}, bewahren));
            ASSERT_EQ(e.size(), 1);
            EXPECT_TRUE(e.first().gefunden());
            QByteArray nachher;
            try {
                nachher = gespeichert(dok, {0});
            } catch (const Fehler& f) {
                ADD_FAILURE() << f.meldung().toStdString();
                continue;
            }
            QString erwartet = vorher;
            erwartet.replace(QString::fromLatin1(alt), QString::fromLatin1(neu));
            EXPECT_EQ(test::zeigen(woerter(seitenText(nachher, 1))), test::zeigen(woerter(erwartet)));
            EXPECT_EQ(test::zeigen(schriften(nachher, 1)), test::zeigen({"Times-Bold", "TimesNewRomanPS-BoldMT"}));
            // The untouched line is still drawn through its own dictionary:
            // the other's widths would move its words.
            const QString andere = QString::fromLatin1(std::string_view(alt) == "Titel" ? "Zeile" : "Seite");
            EXPECT_EQ(wortRahmen(nachher, andere), wortRahmen(pdf, andere));
        }
}

// Two words joined in a TeX line, whose font writes no space: the words
// before and after the join stay where the page set them.
TEST(TextAendernEcht, WortlueckeInTeXZeileLaesstDieWoerterDanebenStehen) {
    const QByteArray pdf = handbuch("bibtex/base/btxdoc.pdf");
    ASSERT_FALSE(pdf.isEmpty());
    const Ergebnis e = antippen(pdf, 1, "and especially", "and-especially", false);
    ASSERT_FALSE(e.nachher.isEmpty());
    for (const TextErgebnis& t : e.pass)
        EXPECT_TRUE(t.gefunden());
    const QList<test::BoxWort> vorher = test::seitenWoerter(pdf, 1), nachher = test::seitenWoerter(e.nachher, 1);
    ASSERT_EQ(nachher.size(), vorher.size() - 1);
    const auto ort = [](const QList<test::BoxWort>& l, const QString& w) {
        const auto it = std::find_if(l.cbegin(), l.cend(), [&](const test::BoxWort& b) { return b.text == w; });
        return it == l.cend() ? test::BoxWort{} : *it;
    };
    EXPECT_FALSE(ort(nachher, "and-especially").text.isEmpty());
    for (const QString w : {"inaccuracies,", "unclear", "explanations"}) {
        SCOPED_TRACE(w.toStdString());
        const test::BoxWort a = ort(vorher, w), b = ort(nachher, w);
        ASSERT_FALSE(a.text.isEmpty());
        EXPECT_NEAR(b.x0, a.x0, 0.02);
        EXPECT_NEAR(b.x1, a.x1, 0.02);
    }
}

// TeX sets text of one font in two encodings under one name. Every edit
// that makes the engine write such a page's old content again keeps each
// word in its own font, and so does new content put on such a page.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/text_probe.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/seitentext/tabelle.h"
#include "data/seitentext/text_aenderung.h"
#include "data/seitentext/text_pdfium.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QFile>
#include <gtest/gtest.h>
#include <functional>

using namespace velmor;

namespace {

// The words of a page as pdftotext reads them, sorted.
QStringList woerter(const QByteArray& pdf, int seite) {
    QStringList w;
    for (const test::BoxWort& b : test::seitenWoerter(pdf, seite))
        w << b.text;
    w.sort();
    return w;
}

}  // namespace

// Page 31 of the German LaTeX primer holds four fonts that share their
// name with another; its capital Greek letters come out as accents when
// their text names the other font. Each edit is saved and the page read
// by pdftotext: every word stands as before, and what was added besides.
TEST(GleichnamigeSchriftenSpeichern, JedeBearbeitungLaesstDieWoerterInIhrerSchrift) {
    QFile datei(QStringLiteral("/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf"));
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly)) << "l2kurz.pdf fehlt (texlive-lang-german)";
    const QByteArray original = datei.readAll();
    const int seite = 31;
    const QStringList vorher = woerter(original, seite);
    ASSERT_TRUE(vorher.contains(QStringLiteral("Φ,"))) << vorher.join(" ").toStdString();
    const QByteArray leer = test::pdfAusSeiten({{.inhalt = ""}});
    const QSet<int> nur{seite - 1};
    const struct Fall {
        const char* name;
        std::function<void(PdfBearbeitung&)> tun;
        QStringList dazu;
    } faelle[] = {
        {"Objekt verschoben",
         [&](PdfBearbeitung& m) {
             const QList<SeitenObjekt> o = test::warteAuf(umschreiben::objekteLesen(m, seite - 1));
             ASSERT_FALSE(o.isEmpty());
             test::warteAuf(umschreiben::objekteAendern(m, seite - 1, {{.dy = 0.5, .index = o.last().index}}));
         }},
        {"PDF unterlegt",
         [&](PdfBearbeitung& m) { test::warteAuf(umschreiben::ueberlagern(m, leer, false, nur, false, "erste")); }},
        {"PDF überlagert",
         [&](PdfBearbeitung& m) { test::warteAuf(umschreiben::ueberlagern(m, leer, false, nur, true, "erste")); }},
        {"Hintergrund", [&](PdfBearbeitung& m) { seiten_bearbeitung::hintergrundSetzen(m, 0xFFFFFFFF, nur); }},
        {"Kopfzeile",
         [&](PdfBearbeitung& m) {
             seiten_bearbeitung::zusatzSetzen(m, SeitenZusatz{.text = "Kopf", .lage = ZusatzLage::obenLinks}, nur);
         },
         {"Kopf"}},
        {"neuer Text und Tabelle neben geänderter Zeile",
         [&](PdfBearbeitung& m) {
             anmerkungs_bearbeitung::seitenTextHinzufuegen(
                 m, seite - 1, std::make_shared<const SeitenText>(SeitenText{.position = {60, 40}, .text = "Neuzeile"}));
             anmerkungs_bearbeitung::seitenTexteHinzufuegen(
                 m, seite - 1, tabelle::tabelleAlsSeitenTexte({300, 20, 500, 50}, {.zellen = {{"Kopfzelle", "Zweite"}}}));
             const auto r = text_aenderung::ersetzenAenderungen(
                 test::warteAuf(anmerkungen_schreiben::textZeilenLesen(m.quellen().first()->handle(), seite)),
                 "Abschnitt", "Teil", true, true);
             ASSERT_EQ(r.treffer, 1);
             anmerkungs_bearbeitung::textAendern(m, seite - 1, r.aenderungen.first());
         },
         {"Neuzeile", "Kopfzelle", "Zweite", "Teil", "-Abschnitt"}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto m = test::warteAuf(dokument_laden::oeffnen(original, "l2kurz.pdf"));
        f.tun(*m);
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        QStringList erwartet = vorher;
        for (const QString& w : f.dazu)
            if (w.startsWith(u'-'))
                erwartet.removeOne(w.mid(1));
            else
                erwartet << w;
        erwartet.sort();
        EXPECT_EQ(woerter(s.pdf, seite).join(" ").toStdString(), erwartet.join(" ").toStdString());
        test::warteAuf(m->dispose());
    }
}

namespace {

QByteArray ascii85(const QByteArray& d) {
    QByteArray aus;
    for (qsizetype i = 0; i < d.size(); i += 4) {
        const qsizetype n = std::min<qsizetype>(4, d.size() - i);
        quint32 wert = 0;
        for (int k = 0; k < 4; ++k)
            wert = (wert << 8) | (k < n ? uchar(d[i + k]) : 0);
        char gruppe[5];
        for (int k = 4; k >= 0; --k, wert /= 85)
            gruppe[k] = char('!' + wert % 85);
        aus.append(gruppe, n + 1);
    }
    return aus + "~>";
}

QByteArray lauflaenge(const QByteArray& d) {
    QByteArray aus;
    for (qsizetype i = 0; i < d.size(); i += 100)
        aus += char(std::min<qsizetype>(100, d.size() - i) - 1) + d.mid(i, 100);
    return aus + char(128);
}

}  // namespace

// Older producers write page content through other filters than Flate, or
// through several. A changed line on such a page is written by the save
// (which reads the page's own streams again after the engine wrote the
// file), and the edit is not refused beforehand.
TEST(GleichnamigeSchriftenSpeichern, AenderungAufSeiteMitAnderenFilternWirdGeschrieben) {
    const QByteArray inhalt = "BT /F1 12 Tf 72 700 Td (Hallo Welt) Tj ET BT /F1 12 Tf 72 650 Td (Zweite Zeile) Tj ET";
    const struct {
        const char* filter;
        QByteArray daten;
    } faelle[] = {
        {"/ASCIIHexDecode", inhalt.toHex() + ">"},
        {"/A85", ascii85(inhalt)},
        {"/RunLengthDecode", lauflaenge(inhalt)},
        {"[/ASCII85Decode /FlateDecode]", ascii85(qCompress(inhalt).mid(4))},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.filter);
        const QByteArray pdf = test::pdfAusNummerierten({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
                "/Contents 5 0 R >>"},
            {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
            {5, "<< /Length " + QByteArray::number(f.daten.size()) + " /Filter " + f.filter + " >>\nstream\n" + f.daten +
                    "\nendstream"},
        });
        ASSERT_EQ(test::pdftotext(pdf).first.simplified(), "Hallo Welt Zweite Zeile");
        const auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "filter.pdf"));
        const qint64 handle = m->quellen().first()->handle();
        const auto r = text_aenderung::ersetzenAenderungen(test::warteAuf(anmerkungen_schreiben::textZeilenLesen(handle, 1)),
                                                           "Welt", "Erde", true, true);
        ASSERT_EQ(r.treffer, 1);
        const SchriftVorschau v = test::warteAuf(text_probe::aenderungPruefen(handle, 1, r.aenderungen.first()));
        EXPECT_EQ(v.fehler.toStdString(), "");
        anmerkungs_bearbeitung::textAendern(*m, 0, r.aenderungen.first());
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_EQ(test::pdftotext(s.pdf).first.simplified(), "Hallo Erde Zweite Zeile");
        test::warteAuf(m->dispose());
    }
}

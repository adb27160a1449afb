// What a file holds that the editor does not touch survives a save with
// four notes, also with a page deleted: the text of files whose end or
// cross-reference data is damaged (read by scanning), fields wherever the
// file keeps them, outlines, pop-ups, catalog entries and page labels.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "verluste.pdf", {}));
}

// Four notes of the kinds a user adds most, on page 1, away from its text.
void vierNotizen(PdfBearbeitung& m) {
    const AnmerkungsArt arten[] = {AnmerkungsArt::notiz, AnmerkungsArt::text, AnmerkungsArt::rechteck,
                                   AnmerkungsArt::hervorheben};
    int k = 0;
    for (const AnmerkungsArt art : arten) {
        const double y = 100 + 60 * k++;
        anmerkungs_bearbeitung::anmerkungHinzufuegen(
            m, 0, Anmerkung::neu({.art = art, .punkte = {{300, y}, {400, y + 30}}, .farbe = 0xFFD32F2F, .breite = 1,
                                  .text = "Notiztext"}));
    }
}

// The characters pdftotext reads, sorted, without white space and the
// notes' own text.
QString zeichen(const QByteArray& pdf) {
    QString z = test::pdftotext(pdf).first;
    z.remove(QStringLiteral("Notiztext"));
    z.remove(QRegularExpression(QStringLiteral("\\s")));
    std::sort(z.begin(), z.end());
    return z;
}

// Three pages of text, each page's objects numbered apart, no table yet.
QByteArray dreiSeitenRoh(QList<qsizetype>* versaetze = nullptr) {
    QList<QByteArray> objekte{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
    };
    for (int s = 0; s < 3; ++s) {
        const QByteArray inhalt = test::textInhalt(QString("Seite%1Wort").arg(s + 1), 50, 700);
        objekte << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 9 0 R >> >> "
                   "/Contents " + QByteArray::number(4 + 2 * s) + " 0 R >>";
        objekte << "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    }
    objekte << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    objekte << "<< /Producer (Ein Werkzeug) /Title (Ein Titel, lang genug zum Abschneiden) >>";
    QByteArray pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    for (int i = 0; i < objekte.size(); ++i) {
        if (versaetze)
            versaetze->append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objekte[i] + "\nendobj\n";
    }
    return pdf;
}

}  // namespace

// Damaged ends and tables: the engine reads such a file by scanning, and so
// does a reader of the saved file; a save with notes must leave it all its
// text.
TEST(SpeichernVerluste, BeschaedigteDateiBehaeltIhrenText) {
    QList<qsizetype> versaetze;
    const QByteArray roh = dreiSeitenRoh(&versaetze);
    QByteArray tabelle = "xref\n0 " + QByteArray::number(versaetze.size() + 1) + "\n0000000000 65535 f\r\n";
    QByteArray falsch = tabelle;
    for (const qsizetype v : versaetze) {
        tabelle += QByteArray::number(v).rightJustified(10, '0') + " 00000 n\r\n";
        falsch += QByteArray::number(v + 7).rightJustified(10, '0') + " 00000 n\r\n";
    }
    const QByteArray trailer = "trailer\n<< /Size " + QByteArray::number(versaetze.size() + 1) + " /Root 1 0 R /Info 10 0 R >>\n";
    const QByteArray ganz = roh + tabelle + trailer + "startxref\n" + QByteArray::number(roh.size()) + "\n%%EOF\n";
    struct Fall {
        const char* name;
        QByteArray pdf;
    };
    const QList<Fall> faelle{
        {"ganz", ganz},
        {"ohne Tabelle", roh + trailer + "%%EOF\n"},
        {"Tabelle mit falschen Versätzen", roh + falsch + trailer + "startxref\n" + QByteArray::number(roh.size()) +
                                                "\n%%EOF\n"},
        {"startxref ins Leere", roh + tabelle + trailer + "startxref\n999999\n%%EOF\n"},
        {"ohne Dateiende", ganz.chopped(6)},
        {"abgebrochener Nachtrag", ganz + "11 0 obj\n<< /Type /Annot /Subtype /Text /Rect [0 0 1"},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const QString vorher = zeichen(fall.pdf);
        ASSERT_EQ(vorher.size(), 30) << vorher.toStdString();
        auto m = oeffnen(fall.pdf);
        ASSERT_EQ(m->seitenzahl(), 3);
        vierNotizen(*m);
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, true));
        EXPECT_EQ(zeichen(s.pdf).toStdString(), vorher.toStdString()) << s.angehaengt;
        auto wieder = oeffnen(s.pdf);
        EXPECT_EQ(wieder->seitenzahl(), 3);
        EXPECT_EQ(wieder->eintraege()[0]->anmerkungen.size(), 4);
        test::warteAuf(wieder->dispose());
        test::warteAuf(m->dispose());
    }
}

namespace {

// Each page's fields as the program reads them, "S.n name = value".
QStringList felder(const QByteArray& pdf) {
    auto m = oeffnen(pdf);
    QStringList aus;
    for (int i = 0; i < m->seitenzahl(); ++i)
        for (const FormFeldZeiger& f : m->eintraege()[i]->felder)
            aus << QString("S.%1 %2 = %3").arg(i + 1).arg(f->name, f->wert);
    test::warteAuf(m->dispose());
    return aus;
}

// Three pages of text with the catalog entries `katalog`, each page's
// /Annots from `annots` (by index, none where it has no text) and further
// objects from 10 on.
QByteArray seitenMit(const QByteArray& katalog, const QStringList& annots,
                     const QList<std::pair<qint64, QByteArray>>& extra) {
    QList<std::pair<qint64, QByteArray>> objekte{
        {1, "<< /Type /Catalog /Pages 2 0 R " + katalog + " >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
        {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    };
    for (int s = 0; s < 3; ++s) {
        const QByteArray inhalt = test::textInhalt(QString("Seite%1").arg(s + 1), 50, 700);
        const QByteArray liste = annots.value(s).toLatin1();
        objekte.append({3 + s, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 9 0 R >> "
                               ">> /Contents " + QByteArray::number(6 + s) + " 0 R" +
                                   (liste.isEmpty() ? QByteArray() : " /Annots " + liste) + " >>"});
        objekte.append({6 + s, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt +
                                   "\nendstream"});
    }
    objekte += extra;
    std::sort(objekte.begin(), objekte.end());
    return test::pdfAusNummerierten(objekte);
}

// Three pages with two text fields each; `form` holds the catalog's form.
// With `mitEltern` the widgets are kids of the field 20, which lists them
// when `elternKennenKinder`.
QByteArray formularSeiten(const QByteArray& form, bool mitEltern, bool elternKennenKinder) {
    QStringList annots;
    QList<std::pair<qint64, QByteArray>> objekte;
    for (int s = 0; s < 3; ++s) {
        annots << QString("[%1 0 R %2 0 R]").arg(10 + 2 * s).arg(11 + 2 * s);
        for (int k = 0; k < 2; ++k) {
            const int nr = 10 + 2 * s + k;
            QByteArray w = "<< /Type /Annot /Subtype /Widget /Rect [100 " + QByteArray::number(500 - 40 * k) +
                           " 300 " + QByteArray::number(520 - 40 * k) + "] /P " + QByteArray::number(3 + s) +
                           " 0 R /F 4 /DA (/Helv 12 Tf 0 g) /FT /Tx /V (Wert" + QByteArray::number(nr) + ")";
            if (mitEltern)
                w += " /T (f" + QByteArray::number(nr) + ") /Parent 20 0 R";
            else
                w += " /T (Feld" + QByteArray::number(nr) + ")";
            objekte.append({nr, w + " >>"});
        }
    }
    if (mitEltern)
        objekte.append({20, elternKennenKinder ? "<< /T (Gruppe) /Kids [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] >>"
                                              : "<< /T (Gruppe) >>"});
    return seitenMit(form, annots, objekte);
}

}  // namespace

// Forms whose fields a save must find where the file puts them: in object
// streams, only through the widgets' /Parent, with kids that do not name
// their parent. Saved with notes (appended) and with a page deleted
// (written anew), the program reads back the fields it read.
TEST(SpeichernVerluste, FelderKommenWiederWieGelesen) {
    const QByteArray dr = "/DR << /Font << /Helv 9 0 R >> >> /DA (/Helv 0 Tf 0 g)";
    struct Fall {
        const char* name;
        QByteArray pdf;
    };
    const QByteArray flach = formularSeiten("/AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] " + dr + " >>", false, false);
    const QList<Fall> faelle{
        {"flach", flach},
        {"in Objektströmen", test::qpdfUmschreiben(flach, {"--object-streams=generate"})},
        {"Baum in Objektströmen",
         test::qpdfUmschreiben(formularSeiten("/AcroForm << /Fields [20 0 R] " + dr + " >>", true, true),
                               {"--object-streams=generate"})},
        {"nur über /Parent", formularSeiten("/AcroForm << /Fields [] " + dr + " >>", true, false)},
        {"Baum", formularSeiten("/AcroForm << /Fields [20 0 R] " + dr + " >>", true, true)},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const QStringList vorher = felder(fall.pdf);
        ASSERT_FALSE(vorher.isEmpty());
        for (const bool loeschen : {false, true}) {
            SCOPED_TRACE(loeschen ? "Seite gelöscht" : "Notizen");
            auto m = oeffnen(fall.pdf);
            vierNotizen(*m);
            if (loeschen)
                seiten_bearbeitung::loeschen(*m, {1});
            const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, true));
            test::warteAuf(m->dispose());
            QStringList erwartet = vorher;
            if (loeschen) {
                erwartet.removeIf([](const QString& z) { return z.startsWith("S.2 "); });
                erwartet.replaceInStrings(QRegularExpression("^S\\.3 "), "S.2 ");
            }
            EXPECT_EQ(felder(s.pdf).join('\n').toStdString(), erwartet.join('\n').toStdString())
                << s.uebersprungen.join(", ").toStdString();
        }
    }
}

namespace {


// What a reader sees of the parts below, page numbers through `neu`
// (1-based old → new, 0 for a page that went): the outline with its target
// pages, the catalog's keys, each pop-up's parent pointing back, the labels,
// and the annotations of each page by kind.
QStringList teile(const QByteArray& pdf, const std::function<int(int)>& neu) {
    QStringList aus;
    for (const test::UmrissEintrag& e : test::qpdfUmriss(pdf))
        if (e.seite == 0 || neu(e.seite) != 0)
            aus << QString("Umriss %1%2 → %3").arg(QString(e.ebene, u' '), e.titel).arg(e.seite ? neu(e.seite) : 0);
    const QJsonObject j = test::qpdfJson(pdf, {"qpdf", "pages"});
    const QJsonObject o = j.value("qpdf").toArray()[1].toObject();
    const auto wert = [&](const QString& ref) { return o.value("obj:" + ref).toObject().value("value").toObject(); };
    QStringList schluessel = wert(o.value("trailer").toObject().value("value").toObject().value("/Root").toString()).keys();
    schluessel.removeAll("/PageMode");  // written with a rewritten outline
    aus << "Katalog " + schluessel.join(' ');
    for (const QJsonValue& w : j.value("pages").toArray()) {
        const int seite = neu(w.toObject().value("pageposfrom1").toInt());
        if (seite == 0)
            continue;
        aus << QString("S.%1 Beschriftung %2")
                   .arg(seite)
                   .arg(QString::fromUtf8(QJsonDocument(w.toObject().value("label").toObject()).toJson(QJsonDocument::Compact)));
        for (const QJsonValue& r : wert(w.toObject().value("object").toString()).value("/Annots").toArray()) {
            const QJsonObject anm = wert(r.toString());
            QString zeile = QString("S.%1 %2").arg(seite).arg(anm.value("/Subtype").toString());
            if (anm.contains("/Parent"))
                zeile += wert(anm.value("/Parent").toString()).value("/Popup").toString() == r.toString() ? " zeigt zurück"
                                                                                                          : " fremd";
            aus << zeile;
        }
    }
    return aus;
}

}  // namespace

// Smaller parts of a file a save must keep: outline items that lead to no
// page or through a name, an outline whose items lead back in a loop, the
// catalog's /NeedsRendering, pop-ups' parents, the annotations of a linearized
// file, damaged page labels.
TEST(SpeichernVerluste, KleineTeileBleiben) {
    struct Fall {
        const char* name;
        QByteArray pdf;
    };
    const QList<Fall> faelle{
        {"Umriss ohne Seitenziele",
         seitenMit("/Outlines 20 0 R /Names << /Dests 30 0 R >> /Dests 31 0 R", {},
                   {{20, "<< /Type /Outlines /First 21 0 R /Last 25 0 R /Count 5 >>"},
                    {21, "<< /Title (Seite zwei) /Parent 20 0 R /Next 22 0 R /Dest [4 0 R /XYZ 0 700 null] >>"},
                    {22, "<< /Title (Netz) /Parent 20 0 R /Prev 21 0 R /Next 23 0 R /A << /S /URI /URI "
                         "(https://example.org/) >> >>"},
                    {23, "<< /Title (Nichts) /Parent 20 0 R /Prev 22 0 R /Next 24 0 R >>"},
                    {24, "<< /Title (Kapitel) /Parent 20 0 R /Prev 23 0 R /Next 25 0 R /A << /S /GoTo /D (kap3) >> >>"},
                    {25, "<< /Title (Alt) /Parent 20 0 R /Prev 24 0 R /Dest /alt >>"},
                    {30, "<< /Names [(kap3) [5 0 R /XYZ 0 600 null]] >>"},
                    {31, "<< /alt [3 0 R /Fit] >>"}})},
        {"Umriss mit Schleife",
         seitenMit("/Outlines 20 0 R", {},
                   {{20, "<< /Type /Outlines /First 21 0 R /Last 22 0 R /Count 2 >>"},
                    {21, "<< /Title (Eins) /Parent 20 0 R /Next 22 0 R /Dest [3 0 R /Fit] >>"},
                    {22, "<< /Title (Zwei) /Parent 20 0 R /Prev 21 0 R /Next 21 0 R /Dest [5 0 R /Fit] >>"}})},
        {"NeedsRendering", seitenMit("/NeedsRendering true", {}, {})},
        {"Pop-up mit Eltern",
         seitenMit({}, {"[21 0 R 20 0 R]"},
                   {{20, "<< /Type /Annot /Subtype /Text /Rect [50 500 70 520] /Contents (Frage) /Popup 21 0 R "
                         "/P 3 0 R >>"},
                    {21, "<< /Type /Annot /Subtype /Popup /Rect [80 400 280 520] /Parent 20 0 R /P 3 0 R >>"}})},
        {"Pop-up, dessen Eltern es nicht kennen, und eines auf Seite 3",
         seitenMit({}, {"[20 0 R 21 0 R]", {}, "[22 0 R 23 0 R]"},
                   {{20, "<< /Type /Annot /Subtype /Square /Rect [50 500 70 520] /Contents (Kasten) /P 3 0 R >>"},
                    {21, "<< /Type /Annot /Subtype /Popup /Rect [80 400 280 520] /Parent 20 0 R /P 3 0 R >>"},
                    {22, "<< /Type /Annot /Subtype /Popup /Rect [80 400 280 520] /Parent 23 0 R /P 5 0 R >>"},
                    {23, "<< /Type /Annot /Subtype /FreeText /Rect [50 300 200 320] /Contents (Frei) /DA (/Helv 12 Tf 0 g) "
                         "/Popup 22 0 R /P 5 0 R >>"}})},
        {"linearisiert",
         test::qpdfUmschreiben(
             seitenMit("/Outlines 20 0 R", {"[22 0 R]", "[23 0 R]", "[24 0 R]"},
                       {{20, "<< /Type /Outlines /First 21 0 R /Last 21 0 R /Count 1 >>"},
                        {21, "<< /Title (Drei) /Parent 20 0 R /Dest [5 0 R /Fit] >>"},
                        {22, "<< /Type /Annot /Subtype /Square /Rect [50 500 70 520] /P 3 0 R >>"},
                        {23, "<< /Type /Annot /Subtype /Circle /Rect [50 500 70 520] /P 4 0 R >>"},
                        {24, "<< /Type /Annot /Subtype /Link /Rect [50 500 70 520] /Dest [3 0 R /Fit] >>"}}),
             {"--linearize"})},
        {"beschädigte Seitenbeschriftungen",
         seitenMit("/PageLabels 20 0 R", {},
                   {{20, "<< /Kids [21 0 R 22 0 R] >>"},
                    {21, "<< /Limits [0 0] /Nums [0 << /S /r >>] >>"},
                    {22, "<< /Limits [1 2] /Nums [1 << /S /D /St 5 >> 2] >>"}})},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        for (const int weise : {0, 1, 2}) {
            SCOPED_TRACE(weise == 0 ? "unverändert" : weise == 1 ? "Notizen" : "Seite gelöscht");
            auto m = oeffnen(fall.pdf);
            if (weise >= 1)
                vierNotizen(*m);
            if (weise == 2)
                seiten_bearbeitung::loeschen(*m, {1});
            const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, true));
            test::warteAuf(m->dispose());
            const auto neu = [weise](int alt) { return weise < 2 ? alt : alt == 2 ? 0 : alt > 2 ? alt - 1 : alt; };
            QStringList erwartet = teile(fall.pdf, neu);
            // Pages written anew name the copy of a pop-up's annotation, also
            // of one that does not name the pop-up back, as the file has it.
            // The notes are page 1's; a rewritten page 1 lists its
            // annotations anew, in the order the engine writes them.
            QStringList nachher = teile(s.pdf, [](int s) { return s; });
            if (weise >= 1)
                for (const char* notiz : {"S.1 /Text", "S.1 /Stamp", "S.1 /Square",
                                          "S.1 /Highlight"})
                    EXPECT_TRUE(nachher.removeOne(notiz)) << notiz;
            erwartet.sort();
            nachher.sort();
            EXPECT_EQ(nachher.join('\n').toStdString(), erwartet.join('\n').toStdString())
                << s.uebersprungen.join(", ").toStdString();
            EXPECT_LE(test::qpdfPruefen(s.pdf).first, std::max(test::qpdfPruefen(fall.pdf).first, 0));
        }
    }
}

// A damaged page labels tree reads as the file format defines it, skipping
// what is broken, so that the program shows, and a rewrite writes, the
// labels other readers find; a crafted start number gives a short label.
TEST(SpeichernVerluste, BeschaedigteSeitenbeschriftungenWerdenWieVorgesehenGelesen) {
    struct Fall {
        const char* name;
        QByteArray katalog;
        QList<std::pair<qint64, QByteArray>> extra;
        QStringList erwartet;
    };
    const QList<Fall> faelle{
        {"Schlüssel ohne Wert",
         "/PageLabels 20 0 R",
         {{20, "<< /Kids [21 0 R 22 0 R] >>"},
          {21, "<< /Limits [0 0] /Nums [0 << /S /r >>] >>"},
          {22, "<< /Limits [1 2] /Nums [1 << /S /D /St 5 >> 2] >>"}},
         {"i", "5", "6"}},
        {"Wert, der kein Dictionary ist", "/PageLabels << /Nums [0 << /S /A /P (Anh-) >> 2 (kaputt)] >>", {},
         {"Anh-A", "Anh-B", "Anh-C"}},
        {"Kinder in einer Schleife",
         "/PageLabels 20 0 R",
         {{20, "<< /Kids [21 0 R] >>"}, {21, "<< /Kids [20 0 R 21 0 R] /Nums [1 << /P (x) >> 7] >>"}},
         {"(keine)", "x", "x"}},
        {"riesige Startnummer", "/PageLabels << /Nums [0 << /S /a /St 2000000000 >> 1] >>", {}, {}},
        // Keys out of order are all read, sorted by key.
        {"Schlüssel ungeordnet", "/PageLabels << /Nums [0 << /S /r >> 2 << /P (X-) /S /A /St 19 >> 1 << /S /R /St 3 >>] >>",
         {}, {"i", "III", "X-S"}},
        {"Schlüssel ungeordnet über Kinder",
         "/PageLabels 20 0 R",
         {{20, "<< /Kids [21 0 R 22 0 R] >>"},
          {21, "<< /Limits [1 2] /Nums [1 << >> 2 << /S /R /St 3 >>] >>"},
          {22, "<< /Limits [0 1] /Nums [0 << /P (X-) /S /A /St 19 >>] >>"}},
         {"X-S", "", "III"}},
    };
    for (const Fall& fall : faelle) {
        // The window opens a file through the path that shows it.
        for (const bool zumZeigen : {false, true}) {
            SCOPED_TRACE(std::string(fall.name) + (zumZeigen ? ", zum Zeigen" : ""));
            auto m = zumZeigen ? test::warteAuf(dokument_laden::oeffnenZumZeigen(seitenMit(fall.katalog, {}, fall.extra), "z.pdf"))
                               : oeffnen(seitenMit(fall.katalog, {}, fall.extra));
            QStringList gelesen;
            for (int i = 0; i < m->seitenzahl(); ++i)
                gelesen << m->eintraege()[i]->beschriftung.value_or("(keine)");
            test::warteAuf(m->dispose());
            if (fall.erwartet.isEmpty()) {
                for (const QString& b : gelesen)
                    EXPECT_LE(b.size(), 400);
                continue;
            }
            EXPECT_EQ(gelesen, fall.erwartet);
        }
    }
}

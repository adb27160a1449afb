// Pages whose damaged content stream the engine reads shorter than other
// readers: the open names those it shows empty.
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/pdf/pdf_aufbau.h"
#include "data/pdf/pdf_querverweise.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <functional>

using namespace velmor;

namespace {

using test::zweiteSeiteMitStrom;

const QByteArray text = "BT /F1 12 Tf 10 100 Td (Hinten) Tj ET\n";

struct Fall {
    const char* name;
    QByteArray dict;
    QByteArray inhalt;
    // Whether the open names page 2 as shown empty.
    bool leer;
    // Whether it names page 2 as shown in part.
    bool gekuerzt = false;
};

const QByteArray weiter = "BT /F1 12 Tf 10 50 Td (Weiter) Tj ET\n";

}  // namespace

TEST(BeschaedigteInhalte, SeiteDieDieEngineLeerLiestWirdGemeldet) {
    const QList<Fall> faelle{
        // A stray end of file and "endobj" before the drawing, with a /Length
        // that cannot be followed: the engine ends the stream there.
        {"endobj vorne, Länge fehlt", "<< /Length 99 0 R >>", "%%EOF\nendobj\n" + text, true},
        {"endobj vorne, Länge zu groß", "<< /Length 9999 >>", "%%EOF\nendobj\n" + text, true},
        // The engine reads the drawing before the cut: the page is not empty.
        {"endobj hinten", "<< /Length 99 0 R >>", text + "%%EOF\nendobj\n" + text, false},
        // A /Length that holds is followed past the stray text.
        {"Länge stimmt", "<< /Length " + QByteArray::number(13 + text.size()) + " >>", "%%EOF\nendobj\n" + text,
         false},
        {"nur %%EOF", "<< /Length 99 0 R >>", "%%EOF\n" + text, false},
        // A /Length that reaches past an "endstream" in the data, into the
        // drawing after it: the engine ends the stream at that keyword and
        // shows the text before it only.
        {"Länge über endstream", "<< /Length " + QByteArray::number(text.size() + 10 + 20) + " >>",
         text + "endstream\n" + weiter, false, true},
        {"Länge über endstream, Verweis", "<< /Length 8 0 R >>", text + "endstream\n" + weiter, false, true},
        // A /Length a few bytes too long ends inside the closing keyword:
        // the engine finds that keyword and reads the whole stream.
        {"Länge etwas zu lang", "<< /Length " + QByteArray::number(text.size() + 4) + " >>", text, false},
        {"Länge bis hinter endobj", "<< /Length " + QByteArray::number(text.size() + 24) + " >>", text, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QByteArray pdf = zweiteSeiteMitStrom(f.dict, f.inhalt);
        if (f.dict.contains("8 0 R"))
            pdf = PdfRoh(pdf).nachtragen({{8, QByteArray::number(text.size() + 10 + 20)}});
        // The peer reads the drawing of the whole stream.
        const QStringList gelesen = test::seitenTexte(pdf);
        ASSERT_EQ(gelesen.size(), 2);
        EXPECT_EQ(gelesen[0], "Vorne");
        EXPECT_TRUE(gelesen[1].startsWith("Hinten")) << gelesen[1].toStdString();
        auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "kaputt.pdf", {}));
        EXPECT_EQ(m->geoeffnet().leereSeiten, f.leer ? QList<int>{1} : QList<int>{});
        EXPECT_EQ(m->geoeffnet().gekuerzteSeiten, f.gekuerzt ? QList<int>{1} : QList<int>{});
        if (f.gekuerzt) {
            // A save that writes the page anew writes what the engine read,
            // and says so.
            const SpeicherErgebnis e = test::warteAuf(dokument_speichern::schreiben(
                *m, m->eintraege(), {.anhaengen = false, .mitAnmerkungen = true, .mitAnhaengen = true}));
            EXPECT_TRUE(e.uebersprungen.contains(
                sprache::trn("Inhalt der beschädigten Seite {0}|Inhalt der beschädigten Seiten {0}", 1, {"2"})))
                << e.uebersprungen.join(", ").toStdString();
        }
        test::warteAuf(m->dispose());
    }
}

// Both page-tree readers, through the cross-reference data and by
// scanning, find the stream the engine cuts, and only that one: a sound
// file's open must not look further than its stream dictionaries.
TEST(BeschaedigteInhalte, BeideLeserFindenNurDenStromDenDieEngineKuerzt) {
    const QList<Fall> faelle{
        {"Länge fehlt", "<< /Length 99 0 R >>", "endobj\n" + text, true},
        {"keine Länge", "<< >>", "%%EOF\nendobj\n" + text, true},
        {"Länge zu kurz", "<< /Length 3 >>", "%%EOF\nendobj\n" + text, true},
        {"ohne endobj", "<< /Length 99 0 R >>", "%%EOF\n" + text, false},
        {"Länge hält", "<< /Length " + QByteArray::number(7 + text.size()) + " >>", "endobj\n" + text, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QByteArray pdf = zweiteSeiteMitStrom(f.dict, f.inhalt);
        const std::optional<PdfQuerverweise> verweise = PdfQuerverweise::lesen(pdf);
        ASSERT_TRUE(verweise);
        for (const DateiAufbau& aufbau : {pdf_aufbau::lesen(*verweise), pdf_aufbau::lesen(PdfObjekte::text(pdf))}) {
            ASSERT_EQ(aufbau.seiten.size(), 2);
            EXPECT_FALSE(aufbau.seiten[0].inhaltAbgeschnitten);
            EXPECT_EQ(aufbau.seiten[1].inhaltAbgeschnitten, f.leer);
        }
    }
}

namespace {

// Where the header of object `nummer` starts in a file as
// pdfAusNummerierten writes it, and the file with that object's cross-
// reference entry set to `ort`.
qsizetype kopfLage(const QByteArray& pdf, qint64 nummer) {
    return pdf.indexOf("\n" + QByteArray::number(nummer) + " 0 obj") + 1;
}

QByteArray eintragSetzen(QByteArray pdf, qint64 nummer, qsizetype ort) {
    const QByteArray eintrag =
        QByteArray::number(nummer) + " 1\n" + QByteArray::number(kopfLage(pdf, nummer)).rightJustified(10, '0');
    const qsizetype i = pdf.lastIndexOf(eintrag);
    pdf.replace(i, eintrag.size(), QByteArray::number(nummer) + " 1\n" + QByteArray::number(ort).rightJustified(10, '0'));
    return pdf;
}

// The two-page file with the cross-reference entry of page 2's content
// stream (object 7) set to `ort`, computed from its header's offset, and
// that header replaced by `kopf`.
QByteArray mitVersetztemStrom(const std::function<qsizetype(const QByteArray&, qsizetype)>& ort,
                              const QByteArray& kopf = "7 0 obj") {
    QByteArray pdf = zweiteSeiteMitStrom("<< /Length " + QByteArray::number(text.size()) + " >>", text);
    const qsizetype lage = kopfLage(pdf, 7);
    pdf = eintragSetzen(pdf, 7, ort(pdf, lage));
    pdf.replace(lage, 7, kopf);
    return pdf;
}

SpeicherErgebnis sichern(PdfBearbeitung& m, bool anhaengen) {
    return test::warteAuf(dokument_speichern::schreiben(
        m, m.eintraege(), {.anhaengen = anhaengen, .mitAnmerkungen = true, .mitAnhaengen = true}));
}

}  // namespace

// A cross-reference entry that puts the content stream beside its header:
// the engine finds nothing there, other readers find the object by its
// header. The program reads it as they do, shows the page and saves it
// both ways; an object found nowhere leaves the page empty, and the open
// names it.
TEST(BeschaedigteInhalte, VersetzterQuerverweisWirdGelesenWieAndereLeserEsTun) {
    struct Versatz {
        const char* name;
        std::function<qsizetype(const QByteArray&, qsizetype)> ort;
        QByteArray kopf;
        bool gefunden;
    };
    const QList<Versatz> faelle{
        {"6 Bytes zu früh", [](const QByteArray&, qsizetype k) { return k - 6; }, "7 0 obj", true},
        {"mitten im Kopf", [](const QByteArray&, qsizetype k) { return k + 2; }, "7 0 obj", true},
        {"auf einem anderen Objekt", [](const QByteArray& p, qsizetype) { return p.indexOf("\n5 0 obj") + 1; },
         "7 0 obj", true},
        {"nirgends", [](const QByteArray&, qsizetype k) { return k - 6; }, "7 0 xbj", false},
    };
    for (const Versatz& f : faelle) {
        SCOPED_TRACE(f.name);
        const QByteArray pdf = mitVersetztemStrom(f.ort, f.kopf);
        EXPECT_EQ(test::seitenTexte(pdf), f.gefunden ? QStringList({"Vorne", "Hinten"}) : QStringList({"Vorne", ""}));
        const std::optional<PdfQuerverweise> verweise = PdfQuerverweise::lesen(pdf);
        ASSERT_TRUE(verweise);
        EXPECT_EQ(verweise->berichtigung().versetzt, QSet<qint64>{7});

        auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "versetzt.pdf", {}));
        EXPECT_EQ(m->geoeffnet().leereSeiten, f.gefunden ? QList<int>{} : QList<int>{1});
        for (const bool anhaengen : {true, false}) {
            SCOPED_TRACE(anhaengen ? "update" : "rewrite");
            const SpeicherErgebnis e = sichern(*m, anhaengen);
            EXPECT_EQ(e.angehaengt, anhaengen && f.gefunden);
            // An update leaves the file's bytes as they were before it.
            if (e.angehaengt)
                EXPECT_TRUE(e.pdf.startsWith(pdf));
            EXPECT_EQ(test::seitenTexte(e.pdf),
                      f.gefunden ? QStringList({"Vorne", "Hinten"}) : QStringList({"Vorne", ""}));
            // A page written empty is named, not reported as saved.
            EXPECT_EQ(e.uebersprungen,
                      f.gefunden ? QStringList()
                                 : QStringList{sprache::trn("Inhalt der beschädigten Seite {0}|Inhalt der beschädigten "
                                                            "Seiten {0}",
                                                            1, {"2"})});
            if (f.gefunden)
                EXPECT_EQ(test::qpdfPruefen(e.pdf).first, 0) << test::qpdfPruefen(e.pdf).second.toStdString();
        }
        test::warteAuf(m->dispose());
    }

    // A page whose misplaced stream is found and empty is blank by the
    // file's own word: nothing is named at open or at a save.
    QByteArray leer = zweiteSeiteMitStrom("<< /Length 0 >>", "");
    leer = eintragSetzen(leer, 7, kopfLage(leer, 7) - 6);
    ASSERT_EQ(PdfQuerverweise::lesen(leer)->berichtigung().gefunden, QSet<qint64>{7});
    auto m = test::warteAuf(dokument_laden::oeffnen(leer, "leer.pdf", {}));
    EXPECT_EQ(m->geoeffnet().leereSeiten, QList<int>{});
    EXPECT_EQ(sichern(*m, false).uebersprungen, QStringList());
    test::warteAuf(m->dispose());
}

// Annotations, their popups and the form whose entries all miss their
// headers by a few bytes (a writer that counted its line ends wrong): the
// engine read none of them, and both saves dropped them without a word.
// Read where they stand, they stay through both saves.
TEST(BeschaedigteInhalte, VersetzteAnmerkungenUndFormularBleibenErhalten) {
    const auto kreis = [](const char* rect, int popup) {
        return QByteArray("<< /Type /Annot /Subtype /Circle /Rect [") + rect + "] /C [1 0 0] /Contents (Kreis) /Popup " +
               QByteArray::number(popup) + " 0 R >>";
    };
    const auto popup = [](int eltern) {
        return "<< /Type /Annot /Subtype /Popup /Rect [100 100 180 160] /Parent " + QByteArray::number(eltern) +
               " 0 R >>";
    };
    QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 8 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R 5 0 R 6 0 R 7 0 R] >>"},
        {4, kreis("10 10 50 50", 5)},
        {5, popup(4)},
        {6, kreis("60 60 90 90", 7)},
        {7, popup(6)},
        {8, "<< /Fields [] /DA (/Helv 0 Tf 0 g) >>"},
    });
    for (const qint64 nummer : {4, 5, 6, 7, 8})
        pdf = eintragSetzen(pdf, nummer, kopfLage(pdf, nummer) - 5);

    // What a file holds on its page and in its catalog, by qpdf.
    const auto lesen = [](const QByteArray& datei) {
        const test::QpdfObjekte o = test::qpdfObjekte(datei);
        const QJsonObject katalog = o.katalog();
        const QJsonObject seite = o.dict(o.dict(katalog.value("/Pages")).value("/Kids").toArray().at(0));
        QStringList arten;
        for (const QJsonValue& a : o.wert(seite.value("/Annots")).toArray())
            arten << o.dict(a).value("/Subtype").toString();
        if (katalog.contains("/AcroForm"))
            arten << "/AcroForm";
        return arten;
    };
    const QStringList vorher{"/Circle", "/Popup", "/Circle", "/Popup", "/AcroForm"};
    ASSERT_EQ(lesen(pdf), vorher);

    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "versetzt.pdf", {}));
    ASSERT_EQ(m->eintraege()[0]->fremde.size(), 2);
    for (const bool anhaengen : {true, false}) {
        SCOPED_TRACE(anhaengen ? "update" : "rewrite");
        const SpeicherErgebnis e = sichern(*m, anhaengen);
        EXPECT_EQ(test::qpdfPruefen(e.pdf).first, 0) << test::qpdfPruefen(e.pdf).second.toStdString();
        EXPECT_EQ(lesen(e.pdf), vorher);
        EXPECT_TRUE(e.uebersprungen.isEmpty()) << e.uebersprungen.join(", ").toStdString();
        // The program reads them back as well.
        auto wieder = test::warteAuf(dokument_laden::oeffnen(e.pdf, "wieder.pdf", {}));
        EXPECT_EQ(wieder->eintraege()[0]->fremde.size(), 2);
        test::warteAuf(wieder->dispose());
    }
    test::warteAuf(m->dispose());
}

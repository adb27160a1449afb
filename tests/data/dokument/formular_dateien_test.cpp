// Form files written from the edit model: one filled copy per CSV row,
// barcode fields whose saved appearance a code reader reads back, and forms
// the engine's form filling is kept from, written anew with their pages.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/stapel/formular_kopien.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/formular/formular_austausch.h"
#include "gemeinsam/code_lesen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QStringDecoder>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <algorithm>

using namespace velmor;

namespace {

FormFeldZeiger neu(const QString& name, FeldTyp typ, const PdfRechteck& r, const QString& wert = {},
                   const QString& beschriftung = {}, const QString& aktion = {}) {
    return std::make_shared<const FormFeld>(FormFeld{.beschriftung = beschriftung,
                                                     .aktion = aktion,
                                                     .name = name,
                                                     .typ = typ,
                                                     .rechteck = r,
                                                     .wert = wert,
                                                     .neuAngelegt = true});
}

// Field name → value as qpdf reads them from the file.
QMap<QString, QString> qpdfWerte(const QByteArray& pdf) {
    QMap<QString, QString> werte;
    for (const QJsonValue& f : test::qpdfJson(pdf, {"acroform"}).value("acroform").toObject().value("fields").toArray()) {
        const QJsonObject o = f.toObject();
        QString wert = o.value("value").toString();
        // qpdf writes text as "u:" + UTF-8, or bytes as "b:" + hex.
        if (wert.startsWith("u:")) {
            wert = wert.mid(2);
        } else if (wert.startsWith("b:")) {
            const QByteArray bytes = QByteArray::fromHex(wert.mid(2).toLatin1());
            wert = bytes.startsWith("\xFE\xFF") ? QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2))
                                                 : QString::fromLatin1(bytes);
        }
        werte.insert(o.value("fullname").toString(), wert);
    }
    return werte;
}

// Each field of the file's form as qpdf reads it: full name, value and page.
// The full name is walked up through /Parent, so it shows the parents too.
QStringList qpdfFelder(const QByteArray& pdf) {
    QStringList zeilen;
    for (const QJsonValue& f : test::qpdfJson(pdf, {"acroform"}).value("acroform").toObject().value("fields").toArray()) {
        const QJsonObject o = f.toObject();
        zeilen << QString("%1 = %2 (S.%3)")
                      .arg(o.value("fullname").toString(), o.value("value").toString())
                      .arg(o.value("pageposfrom1").toInt());
    }
    zeilen.removeDuplicates();  // one line per widget of a field with several
    zeilen.sort();
    return zeilen;
}

QByteArray widget(const QByteArray& seite, const QByteArray& rechteck, const QByteArray& rest) {
    return "<< /Type /Annot /Subtype /Widget /F 4 /P " + seite + " /Rect [" + rechteck + "] " + rest + " >>";
}

// Three pages of a form whose tree names one field twice: a widget of the
// radio group "Wahl" lists the field "Name" as its kid. Page 2 holds the
// check box "Weg", page 3 the field "Ort" below "Adresse". With `lawine`
// a root above no widget lists its kid twice on each of 18 levels, 2^18
// paths for the engine's form load: the form is kept from the engine.
QByteArray gesperrtesFormular(bool lawine = true) {
    const QByteArray aussehen = "/AP << /N << /b 30 0 R /Off 30 0 R >> >>";
    QList<std::pair<qint64, QByteArray>> kette;
    for (qint64 n = 40; n < 58; ++n)
        kette.append({n, "<< /Kids [" + QByteArray::number(n + 1) + " 0 R " + QByteArray::number(n + 1) + " 0 R] >>"});
    kette.append({58, "<< /FT /Tx >>"});
    return test::pdfAusNummerierten(QList<std::pair<qint64, QByteArray>>{
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R" +
                QByteArray(lawine ? " 40 0 R" : "") + "] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 300] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 20 0 R 21 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Annots [12 0 R] >>"},
        {5, "<< /Type /Page /Parent 2 0 R /Annots [22 0 R] >>"},
        {10, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")},
        {11, "<< /FT /Btn /Ff 49152 /T (Wahl) /V /b /Kids [20 0 R 21 0 R] >>"},
        {20, widget("3 0 R", "20 200 35 215", "/Parent 11 0 R /Kids [10 0 R] /AS /Off " + aussehen)},
        {21, widget("3 0 R", "50 200 65 215", "/Parent 11 0 R /AS /b " + aussehen)},
        {12, widget("4 0 R", "20 200 35 215", "/FT /Btn /T (Weg) /V /b /AS /b " + aussehen)},
        {13, "<< /T (Adresse) /Kids [22 0 R] >>"},
        {22, widget("5 0 R", "20 250 120 270", "/Parent 13 0 R /FT /Tx /T (Ort) /V (Bonn)")},
        {30, "<< /Type /XObject /Subtype /Form /BBox [0 0 15 15] /Length 0 >>\nstream\n\nendstream"},
    } + (lawine ? kette : QList<std::pair<qint64, QByteArray>>{}));
}

// A form of choices and buttons whose saved values other programs read in
// the form the options define: a list and a combo box whose options pair
// an export value with a display text, a list of several choices, a check
// box field with two widgets of their own on-states, and a check box whose
// /Opt gives its export value.
QByteArray wahlFormular() {
    const QByteArray ap = " 30 0 R /Off 30 0 R >> >>";
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R "
            "17 0 R] "
            "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 31 0 R >> >> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R 12 0 R 20 0 R 21 0 R 14 0 R 15 0 R 16 0 R "
            "17 0 R] >>"},
        {10, widget("3 0 R", "20 240 120 280", "/FT /Ch /T (Liste) /Opt [[(foo) (Foo)] [(bar) (Bar)] [(qux) (Qux)]] /V (qux)")},
        {11, widget("3 0 R", "140 260 240 280", "/FT /Ch /Ff 131072 /T (Menue) /Opt [[(a) (Anton)] [(b) (Berta)]] /V (a)")},
        {12, widget("3 0 R", "20 180 120 230", "/FT /Ch /Ff 2097152 /T (Mehr) /Opt [(Alpha) (Beta) (Gamma)] "
                                               "/V [(Alpha) (Beta)] /I [0 1]")},
        {13, "<< /FT /Btn /T (Wahl) /V /Off /Kids [20 0 R 21 0 R] >>"},
        {20, widget("3 0 R", "20 100 35 115", "/Parent 13 0 R /AS /Off /AP << /N << /Rot" + ap)},
        {21, widget("3 0 R", "50 100 65 115", "/Parent 13 0 R /AS /Off /AP << /N << /Blau" + ap)},
        {14, widget("3 0 R", "80 100 95 115", "/FT /Btn /T (Haken) /V /Off /AS /Off /Opt [(Ja bitte)] /AP << /N << /0" + ap)},
        // Appearances that do not fit the value: a state that says off where
        // the value is on, no off appearance, and one left as it is.
        {15, widget("3 0 R", "110 100 125 115", "/FT /Btn /T (Falsch) /V /Yes /AS /Off /AP << /N << /Yes" + ap)},
        {16, widget("3 0 R", "140 100 155 115", "/FT /Btn /T (OhneAus) /V /Off /AS /Off /AP << /N << /Yes 30 0 R >> >>")},
        {17, widget("3 0 R", "170 100 185 115", "/FT /Btn /T (Bleibt) /V /Yes /AS /Yes /AP << /N << /Yes" + ap)},
        {30, "<< /Type /XObject /Subtype /Form /BBox [0 0 15 15] /Length 8 >>\nstream\n0 0 m S\nendstream"},
        {31, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
    });
}

// Two pages of a form whose catalog gives the default appearance the text
// field inherits, with a font of its own in the default resources, and
// asks readers to draw the fields anew.
QByteArray formMitVorgaben() {
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 300] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R >>"},
        {5, "<< /Fields [10 0 R] /DA (/Kur 9 Tf 0 0 1 rg) /NeedAppearances true "
            "/DR << /Font << /Kur 31 0 R >> /ProcSet [/PDF /Text] >> >>"},
        {10, widget("3 0 R", "20 240 220 260", "/FT /Tx /T (Name) /V (Anna)")},
        {31, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
    });
}

// The fields of the model, each as "name = value" in page order.
QStringList modellWerte(const PdfBearbeitung& m) {
    QStringList zeilen;
    for (const SeitenFeld& f : formular_bearbeitung::alleFelder(m))
        zeilen << f.feld->name + " = " + f.feld->wert;
    return zeilen;
}

}  // namespace

TEST(FormularDateien, EineKopieJeCsvZeile) {
    auto m = test::warteAuf(dokument_laden::oeffnen(test::pdfMitSeiten({"Antrag"}), "Antrag.pdf", {}));
    formular_bearbeitung::feldHinzufuegen(*m, 0, neu("Name", FeldTyp::text, {72, 700, 272, 720}));
    formular_bearbeitung::feldHinzufuegen(*m, 0, neu("Ort", FeldTyp::text, {72, 660, 272, 680}, "vorher"));
    formular_bearbeitung::feldHinzufuegen(*m, 0, neu("Ok", FeldTyp::kontrollkaestchen, {72, 620, 90, 638}, "Off"));
    m->alsGespeichertMerken();
    const auto vorher = m->seitenliste();

    const QList<CsvZeile> zeilen = formular::csvLesen(QStringLiteral(
        "\uFEFFName;Ort;Ok;Dateiname\r\n\"Müller; Anna\";Bonn;ja;\r\nBernd;Köln;nein;Bernd/1.PDF\r\nCarla;;x;bernd_1\r\n"));
    ASSERT_EQ(zeilen.size(), 3);
    QList<std::pair<int, int>> fortschritt;
    const QList<BenannteDatei> dateien =
        test::warteAuf(formular_kopien::formulareAusCsv(m, zeilen, "Antrag", [&](int fertig, int gesamt) {
            fortschritt.append({fertig, gesamt});
        })).dateien;
    EXPECT_EQ(fortschritt, (QList<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    ASSERT_EQ(dateien.size(), 3);
    EXPECT_EQ(dateien[0].name, "Antrag_1.pdf");
    EXPECT_EQ(dateien[1].name, "Bernd_1.pdf");
    EXPECT_EQ(dateien[2].name, "bernd_1 (2).pdf") << "a name used before, in any case, gets a number";

    const QList<QMap<QString, QString>> erwartet = {
        {{"Name", "Müller; Anna"}, {"Ort", "Bonn"}, {"Ok", "/Ja"}},
        {{"Name", "Bernd"}, {"Ort", "Köln"}, {"Ok", "/Off"}},
        {{"Name", "Carla"}, {"Ort", ""}, {"Ok", "/Ja"}},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(test::qpdfPruefen(dateien[i].daten).first, 0) << i;
        EXPECT_EQ(qpdfWerte(dateien[i].daten), erwartet[i]) << i;
    }
    // The document itself is as it was.
    EXPECT_EQ(m->seitenliste(), vorher);
    EXPECT_FALSE(m->ungespeichert());

    // Names padded to the digits of the row count.
    QSet<QString> belegt;
    EXPECT_EQ(formular_kopien::csvDateiname({}, "F", 7, 120, belegt), "F_007.pdf");
    EXPECT_EQ(formular_kopien::csvDateiname({{"dateiname", " a:b*c?.pdf "}}, "F", 1, 2, belegt), "a_b_c_.pdf");
}

TEST(FormularDateien, CsvWerteHaltenDieHoechstlaengeEin) {
    // A limit of the field read from the file: the copies hold no more, and
    // the cut values are named per copy.
    auto m = test::warteAuf(dokument_laden::oeffnen(test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] /NeedAppearances true >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [7 0 R 8 0 R] >>"},
        {5, "<< /T (PLZ) /FT /Tx /MaxLen 5 /Kids [7 0 R] >>"},
        {6, "<< /T (Ort) /FT /Tx /MaxLen 3 /Kids [8 0 R] >>"},
        {7, "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [20 200 120 220] >>"},
        {8, "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [20 100 120 120] >>"},
    }), "Antrag.pdf", {}));
    const QList<CsvZeile> zeilen =
        formular::csvLesen(QStringLiteral("PLZ;Ort\n531110;Bonn\n53111;Ulm\n5311;Köln am Rhein\n"));
    const CsvFormulare kopien = test::warteAuf(formular_kopien::formulareAusCsv(m, zeilen, "Antrag"));
    ASSERT_EQ(kopien.dateien.size(), 3);
    const QList<QMap<QString, QString>> erwartet = {
        {{"PLZ", "53111"}, {"Ort", "Bon"}}, {{"PLZ", "53111"}, {"Ort", "Ulm"}}, {{"PLZ", "5311"}, {"Ort", "Köl"}}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(qpdfWerte(kopien.dateien[i].daten), erwartet[i]) << i;
    EXPECT_EQ(kopien.gekuerzt, (QList<QStringList>{{"Ort", "PLZ"}, {}, {"Ort"}}));
    test::warteAuf(m->dispose());
}

TEST(FormularDateien, BarcodefelderLesbarImGespeichertenPdf) {
    auto m = test::warteAuf(dokument_laden::oeffnen(test::pdfMitSeiten({"Etikett"}), "Etikett.pdf", {}));
    formular_bearbeitung::feldHinzufuegen(*m, 0, neu("Name", FeldTyp::text, {72, 760, 272, 780}, "Anna"));
    formular_bearbeitung::feldHinzufuegen(*m, 0, neu("Ort", FeldTyp::text, {300, 760, 500, 780}, "Bonn"));
    formular_bearbeitung::feldHinzufuegen(*m, 0, neu("QR", FeldTyp::barcode, {72, 500, 272, 700}, {}, "qr"));
    formular_bearbeitung::feldHinzufuegen(
        *m, 0, neu("Strich", FeldTyp::barcode, {300, 600, 560, 700}, {}, "code128", "Nr 12345678-AB"));
    formular_bearbeitung::feldHinzufuegen(
        *m, 0, neu("DM", FeldTyp::barcode, {72, 250, 272, 450}, {}, "dataMatrix", "Projekt 2025-0042"));
    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    EXPECT_TRUE(gespeichert.uebersprungen.isEmpty()) << gespeichert.uebersprungen.join(", ").toStdString();
    ASSERT_EQ(test::qpdfPruefen(gespeichert.pdf).first, 0) << test::qpdfPruefen(gespeichert.pdf).second.toStdString();
    EXPECT_TRUE(gespeichert.pdf.contains("/VelmorBarcode"));

    // The page as poppler renders it, cut into the three field areas (150
    // dpi: 150 / 72 pixels per point, y from the top of the 842 pt page).
    const QImage seite = QImage::fromData(test::programmAusgabe("pdftoppm", {"-r", "150", "-png"}, gespeichert.pdf));
    ASSERT_FALSE(seite.isNull());
    const double s = 150.0 / 72;
    auto ausschnitt = [&](const PdfRechteck& r) {
        QImage teil = seite.copy(QRectF(r.links * s, (842 - r.oben) * s, (r.rechts - r.links) * s,
                                        (r.oben - r.unten) * s)
                                     .toRect()
                                     .adjusted(-20, -20, 20, 20));
        QByteArray png;
        QBuffer puffer(&png);
        puffer.open(QIODevice::WriteOnly);
        teil.save(&puffer, "PNG");
        return png;
    };
    struct Fall {
        PdfRechteck r;
        bool dataMatrix;
        QString erwartet;
    };
    for (const Fall& f : QList<Fall>{{{72, 500, 272, 700}, false, "Anna\tBonn"},
                                     {{300, 600, 560, 700}, false, "Nr 12345678-AB"},
                                     {{72, 250, 272, 450}, true, "Projekt 2025-0042"}}) {
        const QByteArray png = ausschnitt(f.r);
        // Something dark is drawn in every code field.
        const QImage teil = QImage::fromData(png);
        int dunkel = 0;
        for (int y = 0; y < teil.height(); ++y)
            for (int x = 0; x < teil.width(); ++x)
                dunkel += qGray(teil.pixel(x, y)) < 80;
        EXPECT_GT(dunkel, teil.width() * teil.height() / 10) << f.erwartet.toStdString();
        if (const auto gelesen = test::codeLesen(png, f.dataMatrix))
            EXPECT_EQ(*gelesen, f.erwartet);
    }

    // Read back, the fields are barcode fields again with their settings.
    auto wieder = test::warteAuf(dokument_laden::oeffnen(gespeichert.pdf, "Etikett.pdf", {}));
    QMap<QString, FormFeldZeiger> felder;
    for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(*wieder))
        felder.insert(sf.feld->name, sf.feld);
    ASSERT_TRUE(felder.value("Strich"));
    EXPECT_EQ(felder.value("Strich")->typ, FeldTyp::barcode);
    EXPECT_EQ(felder.value("Strich")->beschriftung, "code128");
    EXPECT_EQ(felder.value("Strich")->aktion, "Nr 12345678-AB");
    EXPECT_EQ(felder.value("DM")->beschriftung, "dataMatrix");
}

TEST(FormularDateien, XfdfRundreiseAufEchtemFormular) {
    QFile datei(test::fixturesOrdner() + "/formular_mupdf.pdf");
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    auto m = test::warteAuf(dokument_laden::oeffnen(datei.readAll(), "formular.pdf", {}));
    FeldWertListe werte;
    QString anWert;
    for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(*m)) {
        if (sf.feld->typ == FeldTyp::kontrollkaestchen)
            anWert = sf.feld->exportwert;
        werte.append({sf.feld->name, sf.feld->wert});
    }
    ASSERT_FALSE(anWert.isEmpty());
    // What the file holds goes out and comes back unchanged.
    const QMap<QString, QString> gelesen = formular::xfdfLesen(formular::xfdfSchreiben(werte, "formular.pdf"));
    for (const auto& [name, wert] : werte)
        EXPECT_EQ(gelesen.value(name, "fehlt"), wert) << name.toStdString();

    // New values from an XFDF file, one with outer blanks, land in the
    // saved file as they were (the field is single-line, so the engine
    // would drop a line break).
    const QString xfdf = formular::xfdfSchreiben(
        {{"Name", "  Anna Müller  "}, {"Zustimmung", anWert}, {"Unbekannt", "x"}}, "formular.pdf");
    formular_rechnen::FeldWerte neu;
    for (const auto& [name, wert] : formular::xfdfLesen(xfdf).asKeyValueRange())
        if (name != "Unbekannt")
            neu.insert(name, wert);
    formular_bearbeitung::feldWerteSetzen(*m, neu);
    const QByteArray pdf = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    ASSERT_EQ(test::qpdfPruefen(pdf).first, 0);
    const QMap<QString, QString> imPdf = qpdfWerte(pdf);
    EXPECT_EQ(imPdf.value("Name"), "  Anna Müller  ");
    EXPECT_EQ(imPdf.value("Zustimmung"), "/" + anWert);
}

TEST(FormularDateien, KopienNennenAusgelasseneDurchgaenge) {
    // The outline of the file cannot be read: the copies lack their
    // bookmarks and must say so instead of passing as complete.
    auto m = test::warteAuf(dokument_laden::oeffnen(test::pdfMitSeiten({"Antrag"}), "Antrag.pdf", {}));
    formular_bearbeitung::feldHinzufuegen(*m, 0, neu("Name", FeldTyp::text, {72, 700, 272, 720}));
    const lesezeichen_bearbeitung::UmrissLeser vorher = lesezeichen_bearbeitung::umrissLeser();
    lesezeichen_bearbeitung::umrissLeser() = [](const QuellDokument&) {
        return QtFuture::makeExceptionalFuture<QList<LesezeichenEintrag>>(
            std::make_exception_ptr(ZustandsFehler(QStringLiteral("kaputt"))));
    };
    const CsvFormulare kopien = test::warteAuf(
        formular_kopien::formulareAusCsv(m, formular::csvLesen(QStringLiteral("Name\nAnna\nBernd\n")), "Antrag"));
    lesezeichen_bearbeitung::umrissLeser() = vorher;
    ASSERT_EQ(kopien.dateien.size(), 2);
    ASSERT_EQ(kopien.uebersprungen.size(), 2);
    for (const QStringList& fehlt : kopien.uebersprungen)
        EXPECT_TRUE(fehlt.contains(sprache::tr("Lesezeichen"))) << fehlt.join(", ").toStdString();
    test::warteAuf(m->dispose());
}

TEST(FormularDateien, GesperrtesFormularBehaeltBeimNeuSchreibenSeineFelder) {
    auto m = test::warteAuf(dokument_laden::oeffnen(gesperrtesFormular(), "gesperrt.pdf", {}));
    ASSERT_TRUE(m->geoeffnet().formularGesperrt);
    // Deleted and turned pages: the file is written anew.
    seiten_bearbeitung::loeschen(*m, {1});
    seiten_bearbeitung::drehen(*m, {1});
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    ASSERT_FALSE(s.angehaengt);
    EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0);
    EXPECT_EQ(qpdfFelder(s.pdf).join('\n').toStdString(), "Adresse.Ort = u:Bonn (S.2)\n"
                                                        "Name = u:Anna (S.1)\n"
                                                        "Wahl = /b (S.1)");
    test::warteAuf(m->dispose());
}

// A field listed twice (as a root and as the kid of a radio widget) and a
// branch whose /Kids and /Parent lead back to each other cost the form
// none of its other fields: they are read, filled and saved.
TEST(FormularDateien, SchleifeImFeldbaumKostetDieUebrigenFelderNicht) {
    QByteArray pdf = gesperrtesFormular(false);
    // The loop beside them: "Kreis" and "Rund" each list the other.
    pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 14 0 R 13 0 R] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 20 0 R 23 0 R 22 0 R] >>"},
        {10, widget("3 0 R", "20 250 120 270", "/FT /Tx /T (Name) /V (Anna)")},
        {11, "<< /FT /Btn /Ff 49152 /T (Wahl) /V /b /Kids [20 0 R] >>"},
        {20, widget("3 0 R", "20 200 35 215", "/Parent 11 0 R /Kids [10 0 R] /AS /b /AP << /N << /b 30 0 R /Off 30 0 R >> >>")},
        {14, "<< /T (Kreis) /Parent 15 0 R /Kids [15 0 R] >>"},
        {15, "<< /T (Rund) /Parent 14 0 R /Kids [14 0 R 23 0 R] >>"},
        {23, widget("3 0 R", "20 150 120 170", "/Parent 15 0 R /FT /Tx /V (innen)")},
        {13, "<< /T (Adresse) /Kids [22 0 R] >>"},
        {22, widget("3 0 R", "20 100 120 120", "/Parent 13 0 R /FT /Tx /T (Ort) /V (Bonn)")},
        {30, "<< /Type /XObject /Subtype /Form /BBox [0 0 15 15] /Length 0 >>\nstream\n\nendstream"},
    });
    for (const QByteArray& datei : {gesperrtesFormular(false), pdf}) {
        auto m = test::warteAuf(dokument_laden::oeffnen(datei, "schleife.pdf", {}));
        EXPECT_FALSE(m->geoeffnet().formularGesperrt);
        const QStringList werte = modellWerte(*m);
        EXPECT_TRUE(werte.contains("Name = Anna")) << werte.join(", ").toStdString();
        EXPECT_TRUE(werte.contains("Adresse.Ort = Bonn")) << werte.join(", ").toStdString();
        // The loop's own widget, named up its /Parent chain to where it
        // closes, as the engine names it.
        if (datei == pdf)
            EXPECT_EQ(werte.filter("Kreis").join(", ").toStdString(), "Kreis.Rund = ");
        formular_bearbeitung::feldWerteSetzen(*m, {{"Name", "Berta"}});
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m));
        const QMap<QString, QString> imPdf = qpdfWerte(s.pdf);
        EXPECT_EQ(imPdf.value("Name"), "Berta");
        EXPECT_EQ(imPdf.value("Adresse.Ort"), "Bonn");
        EXPECT_EQ(imPdf.value("Wahl"), "/b");
        test::warteAuf(m->dispose());
    }
}

TEST(FormularDateien, EingefuegteGesperrteFeldbaeumeBleibenImNeuGeschriebenenFormular) {
    // Trees the engine's form filling is kept from, on a page put behind a
    // page without a form: the save stays bounded, and the widget is a
    // field of the new file's form.
    for (const test::FeldbaumFall& f : test::feldbaumFaelle()) {
        if (f.gesund)
            continue;
        auto m = test::warteAuf(dokument_laden::oeffnen(test::pdfMitSeiten({"Deckblatt"}), "deckblatt.pdf", {}));
        test::warteAuf(seiten_bearbeitung::einfuegen(*m, f.pdf, "feldbaum.pdf"));
        ASSERT_EQ(m->seitenzahl(), 2) << f.name.toStdString();
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        const QJsonArray felder =
            test::qpdfJson(s.pdf, {"acroform"}).value("acroform").toObject().value("fields").toArray();
        EXPECT_TRUE(std::any_of(felder.begin(), felder.end(),
                                [](const QJsonValue& v) { return v.toObject().value("pageposfrom1").toInt() == 2; }))
            << f.name.toStdString();
        test::warteAuf(m->dispose());
    }
}

TEST(FormularDateien, NeuGeschriebenesFormularBehaeltSeineVorgaben) {
    auto m = test::warteAuf(dokument_laden::oeffnen(formMitVorgaben(), "vorgaben.pdf", {}));
    seiten_bearbeitung::loeschen(*m, {1});
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
    ASSERT_FALSE(s.angehaengt);
    EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0);
    EXPECT_EQ(qpdfFelder(s.pdf).join('\n').toStdString(), "Name = u:Anna (S.1)");
    const QJsonObject objekte = test::qpdfJson(s.pdf, {"qpdf"}).value("qpdf").toArray()[1].toObject();
    const auto wert = [&](const QJsonValue& v) {
        return v.isString() && objekte.contains("obj:" + v.toString())
                   ? objekte.value("obj:" + v.toString()).toObject().value("value")
                   : v;
    };
    const QJsonObject katalog =
        wert(objekte.value("trailer").toObject().value("value").toObject().value("/Root")).toObject();
    const QJsonObject form = wert(katalog.value("/AcroForm")).toObject();
    EXPECT_EQ(form.value("/DA").toString().toStdString(), "u:/Kur 9 Tf 0 0 1 rg");
    EXPECT_TRUE(form.value("/NeedAppearances").toBool());
    const QJsonObject dr = wert(form.value("/DR")).toObject();
    EXPECT_EQ(wert(wert(dr.value("/Font")).toObject().value("/Kur")).toObject().value("/BaseFont").toString(),
              "/Courier");
    EXPECT_TRUE(wert(dr.value("/Font")).toObject().contains("/Helv")) << "the new form's own fonts stay";
    EXPECT_EQ(dr.value("/ProcSet").toArray().size(), 2);
    test::warteAuf(m->dispose());
}

TEST(FormularDateien, WahlUndSchalterWerteWieDieOptionenSieFestlegen) {
    for (const bool neuSchreiben : {false, true}) {
        auto m = test::warteAuf(dokument_laden::oeffnen(wahlFormular(), "wahl.pdf", {}));
        // Choices read as the display text the options show.
        EXPECT_EQ(modellWerte(*m).mid(0, 3).join(", ").toStdString(), "Liste = Qux, Menue = Anton, Mehr = Alpha");
        QMap<QString, FormFeldZeiger> felder;
        for (const SeitenFeld& f : formular_bearbeitung::alleFelder(*m))
            felder.insert(f.feld->name + (f.feld->typ == FeldTyp::kontrollkaestchen ? "." + f.feld->exportwert : ""), f.feld);
        // As the editor sets them: a choice's display text, a check box's
        // export value or "Off".
        formular_bearbeitung::feldWerteSetzen(*m, {{"Liste", "Foo"}, {"Menue", "Berta"}, {"Mehr", "Gamma"},
                                                  {"Wahl", felder.value("Wahl.Blau")->exportwert},
                                                  {"Haken", felder.value("Haken.Ja bitte")->exportwert},
                                                  {"Falsch", felder.value("Falsch.Yes")->an() ? formular::aus : "Yes"},
                                                  {"OhneAus", "Yes"}});
        if (neuSchreiben)
            test::warteAuf(seiten_bearbeitung::leereSeitenEinfuegen(*m));
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_EQ(s.angehaengt, !neuSchreiben);
        // The file holds the export values the options define; the list of
        // several choices holds the new one alone (a value or an array of one).
        QString mehr;
        for (const QJsonValue& f : test::qpdfJson(s.pdf, {"acroform"}).value("acroform").toObject().value("fields").toArray())
            if (f.toObject().value("fullname").toString() == "Mehr")
                mehr = QJsonDocument(QJsonArray{f.toObject().value("value")}).toJson(QJsonDocument::Compact);
        EXPECT_TRUE(mehr == "[\"u:Gamma\"]" || mehr == "[[\"u:Gamma\"]]") << mehr.toStdString();
        QStringList gelesen = qpdfFelder(s.pdf);
        gelesen.removeIf([](const QString& z) { return z.startsWith(QLatin1String("Mehr = ")); });
        EXPECT_EQ(gelesen.join("\n").toStdString(), "Bleibt = /Yes (S.1)\n"
                                                             "Falsch = /Yes (S.1)\n"
                                                             "Haken = /0 (S.1)\n"
                                                             "Liste = u:foo (S.1)\n"
                                                             "Menue = u:b (S.1)\n"
                                                             "OhneAus = /Yes (S.1)\n"
                                                             "Wahl = /Blau (S.1)")
            << neuSchreiben;
        // Each widget shows its state.
        QStringList zustaende;
        const QJsonObject j = test::qpdfJson(s.pdf, {"acroform"});
        for (const QJsonValue& f : j.value("acroform").toObject().value("fields").toArray())
            if (f.toObject().value("fieldtype").toString() == "/Btn")
                zustaende << f.toObject().value("fullname").toString() + " " +
                                 f.toObject().value("annotation").toObject().value("appearancestate").toString();
        EXPECT_EQ(zustaende.join(", ").toStdString(),
                  "Wahl /Off, Wahl /Blau, Haken /0, Falsch /Yes, OhneAus /Yes, Bleibt /Yes") << neuSchreiben;
        auto wieder = test::warteAuf(dokument_laden::oeffnen(s.pdf, "wahl.pdf", {}));
        EXPECT_EQ(modellWerte(*wieder).join(", ").toStdString(),
                  "Liste = Foo, Menue = Berta, Mehr = Gamma, Wahl = Off, Wahl = Blau, Haken = Ja bitte, Falsch = Yes, "
                  "OhneAus = Yes, Bleibt = Yes")
            << neuSchreiben;
        test::warteAuf(wieder->dispose());
        test::warteAuf(m->dispose());
    }
}

// A button field with three widgets, each with an on-state of its own, in
// the order the field lists them; `feld` is the rest of the field's
// dictionary (type, flags, options). `zustaende` are the on-states in that
// order, repeated names allowed.
QByteArray dreiKaestchen(const QByteArray& feld, const QList<QByteArray>& zustaende) {
    QList<std::pair<qint64, QByteArray>> objekte{
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [11 0 R 12 0 R 13 0 R] >>"},
        {10, "<< /FT /Btn /T (RadioCheck) /V /Off /Kids [11 0 R 12 0 R 13 0 R] " + feld + " >>"},
        {30, "<< /Type /XObject /Subtype /Form /BBox [0 0 15 15] /Length 8 >>\nstream\n0 0 m S\nendstream"},
    };
    for (int i = 0; i < 3; ++i)
        objekte.append({11 + i, widget("3 0 R", QByteArray::number(20 + 30 * i) + " 100 " + QByteArray::number(35 + 30 * i) + " 115",
                                       "/Parent 10 0 R /AS /Off /AP << /N << /" + zustaende[i] +
                                           " 30 0 R /Off 30 0 R >> >>")});
    return test::pdfAusNummerierten(objekte);
}

TEST(FormularDateien, SchalterWertGehtAnDasWidgetMitSeinemZustand) {
    struct Fall {
        const char* name;
        QByteArray feld;
        QList<QByteArray> zustaende;
        QString wert;       // as the editor sets it: an export value
        QByteArray v;       // the field's /V afterwards
        QByteArray an;      // the widgets' /AS afterwards
    };
    const QList<QByteArray> eigene{"Opt1", "Opt2", "Opt3"};
    const QList<Fall> faelle{
        {"Kästchen, erstes", "", eigene, "Opt1", "/Opt1", "/Opt1 /Off /Off"},
        {"Kästchen, mittleres", "", eigene, "Opt2", "/Opt2", "/Off /Opt2 /Off"},
        {"Kästchen, letztes", "", eigene, "Opt3", "/Opt3", "/Off /Off /Opt3"},
        {"Optionsfelder", "/Ff 49152", eigene, "Opt1", "/Opt1", "/Opt1 /Off /Off"},
        {"Optionsfelder, letztes", "/Ff 49152", eigene, "Opt3", "/Opt3", "/Off /Off /Opt3"},
        // /Opt names each widget's export value; /V still names the state.
        {"Kästchen mit /Opt", "/Opt [(Rot) (Gruen) (Blau)]", eigene, "Rot", "/Opt1", "/Opt1 /Off /Off"},
        {"Optionsfelder mit /Opt", "/Ff 49152 /Opt [(Rot) (Gruen) (Blau)]", eigene, "Gruen", "/Opt2", "/Off /Opt2 /Off"},
        // Widgets of one state are on together.
        {"Kästchen, Zustand doppelt", "", {"A", "B", "A"}, "A", "/A", "/A /Off /A"},
        {"Kästchen, Zustand doppelt, anderer", "", {"A", "B", "A"}, "B", "/B", "/Off /B /Off"},
    };
    for (const Fall& f : faelle)
        for (const bool neuSchreiben : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (neuSchreiben ? ", neu geschrieben" : ", angehängt"));
            auto m = test::warteAuf(dokument_laden::oeffnen(dreiKaestchen(f.feld, f.zustaende), "knopf.pdf", {}));
            formular_bearbeitung::feldWerteSetzen(*m, {{"RadioCheck", f.wert}});
            if (neuSchreiben)
                test::warteAuf(seiten_bearbeitung::leereSeitenEinfuegen(*m));
            const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
            EXPECT_EQ(s.angehaengt, !neuSchreiben);
            EXPECT_EQ(test::qpdfPruefen(s.pdf).first, 0);
            QStringList zustaende;
            QString v;
            for (const QJsonValue& feld :
                 test::qpdfJson(s.pdf, {"acroform"}).value("acroform").toObject().value("fields").toArray()) {
                zustaende << feld.toObject().value("annotation").toObject().value("appearancestate").toString();
                v = feld.toObject().value("value").toString();
            }
            EXPECT_EQ(v.toStdString(), f.v.toStdString());
            EXPECT_EQ(zustaende.join(' ').toStdString(), f.an.toStdString());
            auto wieder = test::warteAuf(dokument_laden::oeffnen(s.pdf, "knopf.pdf", {}));
            QStringList werte;
            for (const SeitenFeld& feld : formular_bearbeitung::alleFelder(*wieder))
                werte << (feld.feld->an() ? feld.feld->exportwert : formular::aus);
            QStringList erwartet;
            for (const QByteArray& z : f.an.split(' '))
                erwartet << (z == "/Off" ? formular::aus : f.wert);
            EXPECT_EQ(werte.join(' ').toStdString(), erwartet.join(' ').toStdString());
            test::warteAuf(wieder->dispose());
            test::warteAuf(m->dispose());
        }
}

// A form whose trailer names document information the file lacks (/Info
// 21 0 R with /Size 21): what a save adds takes numbers past 21, so /Info
// never comes to name a new appearance stream or annotation, whether the
// engine or the own passes write it, in an update or in a file written
// anew.
TEST(FormularDateien, NeueObjekteNehmenKeineNummerEinesVerwaistenVerweises) {
    const QByteArray pdf = test::pdfAusNummerierten(
        {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] /DA (/Helv 0 Tf 0 g) "
             "/DR << /Font << /Helv 20 0 R >> >> >> >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R] >>"},
         {10, widget("3 0 R", "20 240 220 260", "/FT /Tx /T (Name) /V (Anna)")},
         {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}},
        1, " /Info 21 0 R");
    ASSERT_TRUE(pdf.contains("/Size 21 "));
    const struct {
        const char* name;
        std::function<void(PdfBearbeitung&)> aendern;
        bool angehaengt;
    } faelle[]{
        {"Feldwert", [](PdfBearbeitung& m) { formular_bearbeitung::feldWerteSetzen(m, {{"Name", "Berta"}}); }, true},
        {"Anmerkung",
         [](PdfBearbeitung& m) {
             anmerkungs_bearbeitung::anmerkungHinzufuegen(
                 m, 0, Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{60, 60}, {120, 120}}, .farbe = 0xFFD32F2F, .breite = 2}));
         },
         true},
        {"Feldwert, neu geschrieben",
         [](PdfBearbeitung& m) {
             formular_bearbeitung::feldWerteSetzen(m, {{"Name", "Berta"}});
             test::warteAuf(seiten_bearbeitung::leereSeitenEinfuegen(m));
         },
         false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "verwaist.pdf", {}));
        f.aendern(*m);
        const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*m, true, false));
        EXPECT_EQ(s.angehaengt, f.angehaengt);
        const auto [code, meldung] = test::qpdfPruefen(s.pdf);
        EXPECT_EQ(code, 0) << meldung.toStdString();
        const test::QpdfObjekte objekte = test::qpdfObjekte(s.pdf);
        const QJsonValue info = objekte.alle.value("trailer").toObject().value("value").toObject().value("/Info");
        // Gone, or still naming no object: never a stream nor a dictionary
        // of another kind.
        if (info.isString() && objekte.alle.contains("obj:" + info.toString())) {
            const QJsonObject ziel = objekte.alle.value("obj:" + info.toString()).toObject();
            EXPECT_FALSE(ziel.contains("stream")) << info.toString().toStdString();
            EXPECT_FALSE(ziel.value("value").toObject().contains("/Type")) << info.toString().toStdString();
        }
        EXPECT_TRUE(test::leserAusgabe("pdfinfo", {}, s.pdf).has_value());
        auto wieder = test::warteAuf(dokument_laden::oeffnen(s.pdf, "verwaist.pdf", {}));
        EXPECT_EQ(wieder->eintraege()[0]->anmerkungen.size(), m->eintraege()[0]->anmerkungen.size());
        EXPECT_EQ(modellWerte(*wieder).join(", ").toStdString(), modellWerte(*m).join(", ").toStdString());
        test::warteAuf(wieder->dispose());
        test::warteAuf(m->dispose());
    }
}

// New fields on pages shown turned (/Rotate 90 and 270, the media box not at
// 0 0) read upright in every viewer, as the editor draws them: a push
// button's caption and a text field's value run across the turned page, as
// wide as the field the user drew, not up its side.
TEST(FormularDateien, NeueFelderAufGedrehtenSeitenLesenSichAufrecht) {
    auto m = test::warteAuf(dokument_laden::oeffnen(
        test::pdfAusNummerierten({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [100 200 400 700] >>"},
            {3, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>"},
            {4, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>"},
            {5, "<< /Type /Page /Parent 2 0 R /Rotate 270 >>"},
        }),
        "Quer.pdf", {}));
    // 30 × 200 points in the page: 200 wide and 30 high as the page is shown.
    const PdfRechteck quer{100, 100, 130, 300};
    formular_bearbeitung::feldHinzufuegen(*m, 0, neu("Knopf", FeldTyp::schaltflaeche, quer, {}, "OKOKOKOK"));
    formular_bearbeitung::feldHinzufuegen(*m, 1, neu("Name", FeldTyp::text, quer));
    formular_bearbeitung::feldHinzufuegen(*m, 2, neu("Ort", FeldTyp::text, quer));
    formular_bearbeitung::feldWerteSetzen(*m, {{"Name", "WWWWWWWWWW"}, {"Ort", "WWWWWWWWWW"}});
    const QByteArray pdf = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    EXPECT_EQ(test::qpdfPruefen(pdf).first, 0);
    // The turn the editor noted for the form pass stays out of the file.
    EXPECT_FALSE(pdf.contains("/VelmorDrehung"));

    for (int seite = 1; seite <= 3; ++seite) {
        SCOPED_TRACE(seite);
        const QImage bild = QImage::fromData(test::seiteGerendert(pdf, seite, 72));
        ASSERT_FALSE(bild.isNull());
        ASSERT_GT(bild.width(), bild.height()) << "the page is shown turned";
        // The black of the text, not the grey of the field's frame.
        QRect schwarz;
        for (int y = 0; y < bild.height(); ++y)
            for (int x = 0; x < bild.width(); ++x)
                if (qGray(bild.pixel(x, y)) < 60)
                    schwarz |= QRect(x, y, 1, 1);
        ASSERT_FALSE(schwarz.isEmpty());
        EXPECT_GT(schwarz.width(), 3 * schwarz.height()) << schwarz.width() << "×" << schwarz.height();
    }
    test::warteAuf(m->dispose());
}

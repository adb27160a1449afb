// Applying redaction marks to a document model: nothing of the secret
// stays in the saved bytes, covers carry nothing of it, the raster pages
// have their size, and one undo restores.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/dokument_werkzeuge.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/schwaerzen/schwaerzen_muster.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_api.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// An A4 page that holds a secret in text, in an alternate text of the
// structure and of marked content, in an image's pixel bytes, in a form
// object and in an annotation, each under its own area, with neighbours
// that stay.
QByteArray geheimesDokument(const QByteArray& geheim = "GEHEIM") {
    const QByteArray inhalt = "BT /F1 12 Tf 50 700 Td (Kunde " + geheim + " Ort) Tj ET\n"
                              "/Span <</ActualText (" + geheim + "2)>> BDC BT /F1 12 Tf 150 600 Td (XXXX) Tj ET EMC\n"
                              "1 0 0 RG 3 w 40 500 m 500 500 l S\n"
                              "q 80 0 0 20 350 590 cm /Im1 Do Q\n"
                              "q 1 0 0 1 100 400 cm /Fm1 Do Q\n"
                              "BT /F1 12 Tf 50 300 Td (Sichtbar bleibt) Tj ET\n";
    const QByteArray form = "BT /F1 12 Tf 0 10 Td (" + geheim + "3) Tj ET";
    const QByteArray pixel = geheim.left(6).leftJustified(6, 'x') + "ABCDEF";
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 8 0 R /MarkInfo << /Marked true >> >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R >> "
        "/XObject << /Im1 6 0 R /Fm1 7 0 R >> >> /Contents 5 0 R /Annots [10 0 R] /StructParents 0 >>",
        "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 12 "
        ">>\nstream\n" + pixel + "\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 50] /Resources << /Font << /F1 3 0 R >> >> /Length " +
            QByteArray::number(form.size()) + " >>\nstream\n" + form + "\nendstream",
        "<< /Type /StructTreeRoot /K [9 0 R] >>",
        "<< /Type /StructElem /S /Figure /P 8 0 R /Alt (" + geheim + "4) /Pg 4 0 R >>",
        "<< /Type /Annot /Subtype /Square /Rect [100 698 120 708] /Contents (" + geheim + "5) /C [1 0 0] >>",
    });
}

AnmerkungPtr marke(const PdfRechteck& r) {
    return Anmerkung::neu({.art = AnmerkungsArt::schwaerzung,
                           .punkte = {{r.links, r.oben}, {r.rechts, r.unten}},
                           .farbe = 0xFF000000,
                           .breite = 2});
}

const QList<PdfRechteck> flaechen{{86, 690, 137, 715},   // text
                                  {140, 590, 200, 620},  // marked content
                                  {200, 490, 300, 510},  // line
                                  {345, 585, 390, 615},  // two image pixels
                                  {90, 395, 200, 430}};  // form

std::shared_ptr<PdfBearbeitung> markiert(const QByteArray& pdf) {
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "geheim.pdf"));
    for (const PdfRechteck& r : flaechen)
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, marke(r));
    return m;
}

QByteArray offen(const QByteArray& pdf) { return test::qpdfUmschreiben(pdf, {"--qdf", "--object-streams=disable"}); }

// The page rendered at one pixel per point.
QImage gerendert(const QByteArray& pdf) {
    return test::imEngine([pdf] {
        EngineDokument d = EngineDokument::ausBytes(pdf);
        EngineSeite s(d.get(), 0);
        return engine_objekte::seiteRendern(s.get(), 595, 842, 0xFFFFFFFF, FPDF_ANNOT);
    });
}

}  // namespace

TEST(Schwaerzen, NichtsVomGeheimnisBleibtInDenBytes) {
    const auto m = markiert(geheimesDokument());
    const SchwaerzErgebnis ergebnis =
        test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*m, false, QStringLiteral("schwarz")));
    EXPECT_EQ(ergebnis.seiten, QList<int>{0});
    EXPECT_EQ(ergebnis.verblieben, 0);
    EXPECT_TRUE(m->eintraege()[0]->anmerkungen.isEmpty()) << "the marks are applied";

    // The rewritten page's own document already holds nothing cut loose.
    const std::optional<QByteArray> neu = m->quellen().last()->rohdaten();
    ASSERT_TRUE(neu);
    EXPECT_FALSE(test::allesEntpackt(*neu).contains("GEHEIM"));

    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    const auto [code, meldung] = test::qpdfPruefen(gespeichert.pdf);
    EXPECT_EQ(code, 0) << meldung.toStdString();
    const QByteArray bytes = offen(gespeichert.pdf);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains("GEHEIM"));
    EXPECT_FALSE(test::allesEntpackt(gespeichert.pdf).contains("GEHEIM"));
    const QString text = test::pdftotext(gespeichert.pdf).first;
    EXPECT_FALSE(text.contains("GEHEIM"));
    for (const char* nachbar : {"Kunde", "Ort", "Sichtbar bleibt"})
        EXPECT_TRUE(text.contains(nachbar)) << nachbar << " in " << text.toStdString();

    // The engine's own text of the saved file finds no trace either.
    const auto wieder = test::warteAuf(dokument_laden::oeffnen(gespeichert.pdf, "wieder.pdf"));
    QList<MusterSeite> seiten{{wieder->eintraege()[0]->seite->dokument()->handle(), 0}};
    EXPECT_EQ(test::warteAuf(schwaerzen_muster::musterSuchen(seiten, {}, "geheim", false)).treffer, 0);
    EXPECT_EQ(test::warteAuf(schwaerzen_muster::musterSuchen(seiten, {}, "Kunde", false)).treffer, 1);

    // Areas render black; the line is red outside them.
    const QImage bild = gerendert(gespeichert.pdf);
    for (const PdfRechteck& r : flaechen)
        EXPECT_EQ(bild.pixel(int((r.links + r.rechts) / 2), int(842 - (r.unten + r.oben) / 2)), 0xFF000000u);
    EXPECT_EQ(bild.pixel(150, 842 - 500), 0xFFFF0000u);
    EXPECT_EQ(bild.pixel(350, 842 - 500), 0xFFFF0000u);

    m->rueckgaengig();
    EXPECT_EQ(m->eintraege()[0]->anmerkungen.size(), flaechen.size());
}

TEST(Schwaerzen, GeschwaerzteSeitenUebernehmenKeineStruktur) {
    // The carry-over of links and structure gets no source for a redacted
    // page, so that no alternate text of the file's structure comes back.
    const auto m = test::warteAuf(dokument_laden::oeffnen(geheimesDokument(), "struktur.pdf"));
    const QByteArray pdf = test::pdfMitSeiten({"x"});
    EXPECT_TRUE(
        test::warteAuf(dokument_speichern::ausQuellenUebernehmen(*m, pdf, m->eintraege())).contains("/StructTreeRoot"))
        << "the source has a structure tree the carry-over takes";
    EXPECT_EQ(test::warteAuf(dokument_speichern::ausQuellenUebernehmen(*m, pdf, m->eintraege(), {{0, {flaechen[0]}}})),
              pdf);
}

TEST(Schwaerzen, DeckelTragenNichtsVomInhaltUndGehenMitEinemSchrittZurueck) {
    for (const QString aussehen : {QStringLiteral("verpixeln"), QStringLiteral("weich")}) {
        const auto a = markiert(geheimesDokument("GEHEIM"));
        const auto b = markiert(geheimesDokument("ANDERS"));
        const QMap<int, QList<AnmerkungPtr>> da =
            test::warteAuf(schwaerzen_bearbeitung::ueberdeckungen(*a, aussehen == "verpixeln"));
        const QMap<int, QList<AnmerkungPtr>> db =
            test::warteAuf(schwaerzen_bearbeitung::ueberdeckungen(*b, aussehen == "verpixeln"));
        ASSERT_EQ(da.value(0).size(), flaechen.size());
        for (int i = 0; i < flaechen.size(); ++i) {
            EXPECT_EQ(da[0][i]->art, AnmerkungsArt::bild);
            EXPECT_EQ(da[0][i]->bild->pixel, db[0][i]->bild->pixel) << aussehen.toStdString() << i;
        }

        const Seitenliste vorher = a->seitenliste();
        const qsizetype schritte = a->rueckgaengigStapel().size();
        test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*a, false, aussehen));
        EXPECT_EQ(a->eintraege()[0]->anmerkungen.size(), flaechen.size()) << "one cover per area";
        EXPECT_EQ(a->rueckgaengigStapel().size(), schritte + 1);
        a->rueckgaengig();
        EXPECT_EQ(a->seitenliste(), vorher);
    }
    // Black boxes alone add nothing.
    const auto c = markiert(geheimesDokument());
    test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*c, false, QStringLiteral("schwarz")));
    EXPECT_TRUE(c->eintraege()[0]->anmerkungen.isEmpty());
}

namespace {

// The annotation dictionaries of the file as qpdf reads them, sorted, each
// as JSON with its references written as "R" (a file written anew numbers
// its objects anew) and without /P; an appearance with the data of its
// streams, but that of a check box in `ohneAussehen` (named by /T), which
// a save must make up for the box to keep its state.
QStringList anmerkungsDicts(const QByteArray& pdf, const QStringList& ohneAussehen = {}) {
    const QJsonObject json = QJsonDocument::fromJson(
                                 test::programmAusgabe("qpdf", {"--json=2", "--json-key=qpdf", "--json-stream-data=inline",
                                                                "--decode-level=all", "DATEI", "-"},
                                                       pdf))
                                 .object();
    const QJsonObject alle = json.value("qpdf").toArray().at(1).toObject();
    static const QRegularExpression verweis(QStringLiteral(R"x("\d+ \d+ R")x"));
    // A value with the appearance streams it names read through.
    std::function<QJsonValue(const QJsonValue&, int)> aufgeloest = [&](const QJsonValue& v, int tiefe) -> QJsonValue {
        if (tiefe > 4)
            return v;
        if (v.isString() && verweis.match('"' + v.toString() + '"').hasMatch()) {
            const QJsonObject o = alle.value("obj:" + v.toString()).toObject();
            return o.contains("stream") ? o.value("stream").toObject().value("data") : aufgeloest(o.value("value"), tiefe + 1);
        }
        if (v.isObject()) {
            QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it)
                *it = aufgeloest(*it, tiefe + 1);
            return o;
        }
        return v;
    };
    QStringList dicts;
    for (auto it = alle.begin(); it != alle.end(); ++it) {
        QJsonObject o = it.value().toObject().value("value").toObject();
        if (o.value("/Type").toString() != "/Annot" && !o.contains("/Subtype"))
            continue;
        if (!o.contains("/Rect"))
            continue;
        o.remove("/P");
        if (o.value("/FT").toString() == "/Btn" && ohneAussehen.contains(o.value("/T").toString().mid(2)))
            o.remove("/AP");
        else if (o.contains("/AP"))
            o.insert("/AP", aufgeloest(o.value("/AP"), 0));
        dicts.append(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)).replace(verweis, "\"R\""));
    }
    dicts.sort();
    return dicts;
}

}  // namespace

// Annotations beside the area stay as the file has them, whether the
// engine drew the page with its annotations first or not: a note and a
// free text without an appearance (other readers draw their own), a text
// field without an appearance (the reader makes one from its value) and
// one with its own, a square with an appearance of its own, a link, check
// boxes with and without appearances. No appearance the engine made up
// and no private key of the engine comes into the file; only a ticked
// check box without appearances gets them, or it would read as not ticked.
TEST(Schwaerzen, AnmerkungenNebenDerFlaecheBleibenWieSieWaren) {
    const QByteArray inhalt = "BT /F1 12 Tf 50 700 Td (Kunde GEHEIM Ort) Tj ET";
    const QByteArray ap = "q 1 0 0 rg 0 0 20 10 re f Q";
    const QByteArray feldAp = "/Tx BMC q BT /Helv 10 Tf 2 5 Td (Eigen) Tj ET Q EMC";
    const QByteArray an = "q 0 g BT /ZaDb 10 Tf 1 1 Td (4) Tj ET Q";
    const QByteArray aus = "q Q";
    const auto strom = [](const QByteArray& dict, const QByteArray& daten) {
        return "<< " + dict + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten + "\nendstream";
    };
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R 12 0 R 14 0 R 15 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 3 0 R /ZaDb 18 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 5 0 R /Annots [6 0 R 7 0 R 8 0 R 9 0 R 11 0 R 12 0 R 14 0 R 15 0 R] >>",
        strom("", inhalt),
        "<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /Contents (Bleibt) /Name /Comment /C [1 1 0] >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [300 400 450 430] /Contents (Freier Text) "
        "/DA (/Helv 12 Tf 0 0 1 rg) >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Wert) /Rect [300 500 450 520] /F 4 "
        "/DA (/Helv 10 Tf 0 g) >>",
        "<< /Type /Annot /Subtype /Square /Rect [300 200 320 210] /C [1 0 0] /AP << /N 10 0 R >> >>",
        strom("/Type /XObject /Subtype /Form /BBox [0 0 20 10]", ap),
        "<< /Type /Annot /Subtype /Link /Rect [50 100 150 120] /Border [0 0 0] /A << /S /URI /URI (https://a.b/) >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (eigen) /V (Anders) /Rect [300 540 450 560] /F 4 "
        "/DA (/Helv 10 Tf 0 g) /AP << /N 13 0 R >> >>",
        strom("/Type /XObject /Subtype /Form /BBox [0 0 150 20] /Resources << /Font << /Helv 3 0 R >> >>", feldAp),
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (ja) /V /Yes /AS /Yes /Rect [300 600 312 612] /F 4 "
        "/MK << /CA (4) >> /DA (/ZaDb 0 Tf 0 g) >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (mit) /V /Ja /AS /Ja /Rect [320 600 332 612] /F 4 "
        "/MK << /CA (4) >> /DA (/ZaDb 0 Tf 0 g) /AP << /N << /Ja 16 0 R /Off 17 0 R >> >> >>",
        strom("/Type /XObject /Subtype /Form /BBox [0 0 12 12] /Resources << /Font << /ZaDb 18 0 R >> >>", an),
        strom("/Type /XObject /Subtype /Form /BBox [0 0 12 12]", aus),
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
    });
    const QStringList vorher = anmerkungsDicts(pdf, {"ja"});
    ASSERT_EQ(vorher.size(), 8);
    const auto feldWerte = [](const QByteArray& datei) {
        auto d = test::warteAuf(dokument_laden::oeffnen(datei, "felder.pdf"));
        QMap<QString, QString> werte;
        for (const FormFeldZeiger& f : d->eintraege()[0]->felder)
            werte.insert(f->name, f->wert);
        test::warteAuf(d->dispose());
        return werte;
    };
    const QMap<QString, QString> werteVorher = feldWerte(pdf);
    ASSERT_EQ(werteVorher.value("ja"), "Yes");
    ASSERT_EQ(werteVorher.value("mit"), "Ja");
    for (const bool gezeigt : {false, true}) {
        SCOPED_TRACE(gezeigt ? "shown with its annotations and form first" : "not shown");
        auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "notiz.pdf"));
        if (gezeigt)
            test::warteAuf(EngineArbeiter::instanz().mitDokument(
                m->eintraege()[0]->seite->dokument()->handle(), [](FPDF_DOCUMENT d) {
                    EngineSeite s(d, 0);
                    engine_objekte::seiteRendern(s.get(), 100, 100, 0xFFFFFFFF, FPDF_ANNOT);
                }));
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, marke({86, 690, 137, 715}));
        test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*m, false, QStringLiteral("schwarz")));
        const QByteArray neu = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
        EXPECT_FALSE(offen(neu).contains("PDFIUM")) << "no private key of the engine";
        EXPECT_EQ(anmerkungsDicts(neu, {"ja"}).join('\n').toStdString(), vorher.join('\n').toStdString());
        EXPECT_FALSE(test::seitenTexte(neu).value(0).contains("GEHEIM"));
        // Every field reads as it did, the check boxes ticked.
        EXPECT_EQ(feldWerte(neu), werteVorher);
        test::warteAuf(m->dispose());
    }
}

// A text field the user filled in before the redaction shows its new value:
// an appearance made from it replaces the file's absence of one.
TEST(Schwaerzen, GeaendertesFeldNebenDerFlaecheZeigtSeinenWert) {
    const QByteArray inhalt = "BT /F1 12 Tf 50 700 Td (Kunde GEHEIM Ort) Tj ET";
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 3 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 5 0 R /Annots [6 0 R] >>",
        "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Wert) /Rect [300 500 450 520] /F 4 "
        "/DA (/Helv 10 Tf 0 g) >>",
    });
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "feld.pdf"));
    formular_bearbeitung::feldWerteSetzen(*m, {{QStringLiteral("name"), QStringLiteral("Neuer Wert")}});
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, marke({86, 690, 137, 715}));
    test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*m, false, QStringLiteral("schwarz")));
    const QByteArray neu = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    const QString dicts = anmerkungsDicts(neu).join('\n');
    const QRegularExpressionMatch daten =
        QRegularExpression(QStringLiteral(R"x("/AP":\{"/N":"([A-Za-z0-9+/=]+)")x")).match(dicts);
    ASSERT_TRUE(daten.hasMatch()) << dicts.toStdString();
    EXPECT_TRUE(QByteArray::fromBase64(daten.captured(1).toLatin1()).contains("Neuer Wert"));
    EXPECT_TRUE(dicts.contains("Neuer Wert")) << dicts.toStdString();
    test::warteAuf(m->dispose());
}

namespace {

// Each widget of the file's form as qpdf reads it: the field's full name,
// kind, flags, value and the widget's state; sorted.
QStringList qpdfWidgets(const QByteArray& pdf) {
    QStringList zeilen;
    for (const QJsonValue& f : test::qpdfJson(pdf, {"acroform"}).value("acroform").toObject().value("fields").toArray()) {
        const QJsonObject o = f.toObject();
        zeilen << QStringLiteral("%1 %2 %3 %4 %5")
                      .arg(o.value("fullname").toString(), o.value("fieldtype").toString())
                      .arg(o.value("fieldflags").toInt())
                      .arg(o.value("value").toString(),
                           o.value("annotation").toObject().value("appearancestate").toString());
    }
    zeilen.sort();
    return zeilen;
}

// The references each node of the field tree lists (/Fields and every
// /Kids), as qpdf reads the objects: a reference listed twice is a fault.
QStringList doppeltGelistet(const QByteArray& pdf) {
    const QJsonObject alle = test::qpdfJson(pdf, {"qpdf"}).value("qpdf").toArray().at(1).toObject();
    QStringList gesehen, doppelt;
    for (auto it = alle.begin(); it != alle.end(); ++it) {
        const QJsonObject o = it.value().toObject().value("value").toObject();
        for (const char* schluessel : {"/Kids", "/Fields"}) {
            if (o.value("/Type").toString() == "/Pages")
                continue;
            for (const QJsonValue& k : o.value(schluessel).toArray()) {
                if (gesehen.contains(k.toString()))
                    doppelt << k.toString();
                gesehen << k.toString();
            }
        }
    }
    return doppelt;
}

// The form dictionary's entries other than /Fields, each value in JSON with
// references read as "R".
QMap<QString, QString> formEintraege(const QByteArray& pdf) {
    const QJsonObject alle = test::qpdfJson(pdf, {"qpdf"}).value("qpdf").toArray().at(1).toObject();
    const QJsonObject trailer = alle.value("trailer").toObject().value("value").toObject();
    const QJsonObject katalog = alle.value("obj:" + trailer.value("/Root").toString()).toObject().value("value").toObject();
    QJsonValue form = katalog.value("/AcroForm");
    if (form.isString())
        form = alle.value("obj:" + form.toString()).toObject().value("value");
    QMap<QString, QString> eintraege;
    const QJsonObject f = form.toObject();
    for (auto it = f.begin(); it != f.end(); ++it)
        if (it.key() != "/Fields")
            eintraege.insert(it.key(), QString::fromUtf8(QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact))
                                           .replace(QRegularExpression(QStringLiteral(R"x(\d+ \d+ R)x")), "R"));
    return eintraege;
}

}  // namespace

// A form whose fields hang under named parents, redacted beside and over
// some of its widgets: the fields beside the areas keep their tree, names,
// kinds, flags and values (the chosen option button stays chosen), the
// widgets under an area go, and a field only with its last widget. The
// form's own entries stay but its XML description; no node is listed twice.
TEST(Schwaerzen, VerschachtelteFelderNebenDerFlaecheBehaltenBaumUndWerte) {
    const QByteArray inhalt = "BT /F1 12 Tf 50 700 Td (Kunde GEHEIM Ort) Tj ET";
    const auto strom = [](const QByteArray& dict, const QByteArray& daten) {
        return "<< " + dict + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten + "\nendstream";
    };
    const auto widget = [](const QByteArray& rechteck, const QByteArray& rest) {
        return "<< /Type /Annot /Subtype /Widget /F 4 /P 4 0 R /Rect [" + rechteck + "] " + rest + " >>";
    };
    const auto knopf = [](const QByteArray& an) { return "/AP << /N << /" + an + " 7 0 R /Off 8 0 R >> >>"; };
    // Page 4 lists the widgets 20 … 29; the second area lies over 21, 24,
    // 25, 26 and 28.
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 40 0 R >>"},
        {2, "<< /Type /Pages /Kids [4 0 R 9 0 R] /Count 2 >>"},
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents 5 0 R /Annots [20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R 26 0 R 27 0 R 28 0 R 29 0 R] >>"},
        {9, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Annots [30 0 R] >>"},
        {5, strom("", inhalt)},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
        {7, strom("/Type /XObject /Subtype /Form /BBox [0 0 12 12]", "0 g 2 2 8 8 re f")},
        {8, strom("/Type /XObject /Subtype /Form /BBox [0 0 12 12]", "0 G 0.5 0.5 11 11 re S")},
        {40, "<< /Fields [10 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R /ZaDb 6 0 R >> >> "
             "/SigFlags 1 /NeedAppearances false /XFA 41 0 R >>"},
        {41, strom("", "<xdp:xdp><template><draw><value><text>Kunde GEHEIM Ort</text></value></draw></template>"
                       "</xdp:xdp>")},
        {10, "<< /T (formular) /Kids [11 0 R] >>"},
        {11, "<< /T (teil) /Parent 10 0 R /Kids [20 0 R 21 0 R 12 0 R 13 0 R 14 0 R 29 0 R] >>"},
        {20, widget("300 600 312 612", "/Parent 11 0 R /FT /Btn /T (ja) /V /Yes /AS /Yes " + knopf("Yes"))},
        {21, widget("320 120 332 132", "/Parent 11 0 R /FT /Btn /Ff 2 /T (weg) /V /Yes /AS /Yes " + knopf("Yes"))},
        {12, "<< /Parent 11 0 R /T (wahl) /FT /Btn /Ff 49152 /V /b /Kids [22 0 R 23 0 R 24 0 R] >>"},
        {22, widget("300 560 312 572", "/Parent 12 0 R /AS /Off " + knopf("a"))},
        {23, widget("320 560 332 572", "/Parent 12 0 R /AS /b " + knopf("b"))},
        {24, widget("340 120 352 132", "/Parent 12 0 R /AS /Off " + knopf("c"))},
        {13, "<< /Parent 11 0 R /T (fort) /FT /Btn /Ff 49152 /V /x /Kids [25 0 R 26 0 R] >>"},
        {25, widget("360 120 372 132", "/Parent 13 0 R /AS /x " + knopf("x"))},
        {26, widget("380 120 392 132", "/Parent 13 0 R /AS /Off " + knopf("y"))},
        {14, "<< /Parent 11 0 R /T (name) /FT /Tx /V (Anna) /DA (/Helv 10 Tf 0 g) /Kids [27 0 R 28 0 R 30 0 R] >>"},
        {27, widget("300 500 450 520", "/Parent 14 0 R")},
        {28, widget("300 140 450 155", "/Parent 14 0 R")},
        {29, widget("300 460 450 480", "/Parent 11 0 R /FT /Tx /Ff 4096 /T (ort) /V (Bonn) /DA (/Helv 10 Tf 0 g)")},
        {30, "<< /Type /Annot /Subtype /Widget /F 4 /P 9 0 R /Rect [300 500 450 520] /Parent 14 0 R >>"},
    });
    const QStringList vorher = qpdfWidgets(pdf);
    ASSERT_EQ(vorher.size(), 11) << vorher.join('\n').toStdString();
    // What stays: every widget but those under the second area; the text
    // field keeps its widget on page 2 as well.
    const QStringList daneben{"formular.teil.ja /Btn 0 /Yes /Yes", "formular.teil.name /Tx 0 u:Anna ",
                              "formular.teil.name /Tx 0 u:Anna ",
                              "formular.teil.ort /Tx 4096 u:Bonn ", "formular.teil.wahl /Btn 49152 /b /Off",
                              "formular.teil.wahl /Btn 49152 /b /b"};
    for (const QString& z : daneben)
        ASSERT_TRUE(vorher.contains(z)) << z.toStdString();

    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "felder.pdf"));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, marke({86, 690, 137, 715}));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, marke({315, 110, 400, 158}));
    test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*m, false, QStringLiteral("schwarz")));
    const QByteArray neu = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    test::warteAuf(m->dispose());
    // The form's XML description repeats the page's texts (and the fields'
    // values): it does not come along, or it would keep what was cut.
    EXPECT_FALSE(test::allesEntpackt(neu).contains("GEHEIM"));
    EXPECT_EQ(qpdfWidgets(neu).join('\n').toStdString(), daneben.join('\n').toStdString());
    EXPECT_EQ(doppeltGelistet(neu), QStringList{});
    // One field for each name: the redacted page and the page written as
    // it was share the text field.
    QMap<QString, QSet<QString>> eltern;
    for (const QJsonValue& f : test::qpdfJson(neu, {"acroform"}).value("acroform").toObject().value("fields").toArray())
        eltern[f.toObject().value("fullname").toString()].insert(f.toObject().value("parent").toString());
    for (auto it = eltern.cbegin(); it != eltern.cend(); ++it)
        EXPECT_EQ(it->size(), 1) << it.key().toStdString();
    const QMap<QString, QString> formVorher = formEintraege(pdf), formNachher = formEintraege(neu);
    for (const char* schluessel : {"/DA", "/NeedAppearances", "/SigFlags"})
        EXPECT_EQ(formNachher.value(schluessel), formVorher.value(schluessel)) << schluessel;
    EXPECT_TRUE(formNachher.value("/DR").contains("/ZaDb")) << formNachher.value("/DR").toStdString();
    // The chosen option reads as chosen in the program, too.
    auto wieder = test::warteAuf(dokument_laden::oeffnen(neu, "wieder.pdf"));
    QMap<QString, QString> werte;
    for (const FormFeldZeiger& f : wieder->eintraege()[0]->felder)
        werte.insert(f->name, f->wert);
    test::warteAuf(wieder->dispose());
    EXPECT_EQ(werte.value("formular.teil.wahl"), "b");
    EXPECT_EQ(werte.value("formular.teil.name"), "Anna");
    EXPECT_FALSE(werte.contains("formular.teil.fort"));
}

TEST(Schwaerzen, OhneMarkenGeschiehtNichts) {
    const auto m = test::warteAuf(dokument_laden::oeffnen(geheimesDokument(), "leer.pdf"));
    const Seitenliste vorher = m->seitenliste();
    for (bool alsBild : {false, true})
        EXPECT_EQ(test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*m, alsBild, QStringLiteral("weich"))),
                  SchwaerzErgebnis{});
    EXPECT_EQ(m->seitenliste(), vorher);
    EXPECT_TRUE(m->rueckgaengigStapel().isEmpty());
}

TEST(Schwaerzen, GefuellteFormenWerdenGemeldet) {
    // A filled shape under the area stays in the content: the result says
    // so instead of reporting a clean cut.
    const QByteArray pdf = test::pdfAusSeiten({{.inhalt = "0 0 1 rg 110 90 60 20 re f\n" + test::textInhalt("Rest", 50, 300)}});
    const auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "form.pdf"));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, marke({100, 95, 130, 105}));
    const SchwaerzErgebnis e =
        test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*m, false, QStringLiteral("schwarz")));
    EXPECT_EQ(e.verblieben, 1);
    // As pictures nothing stays.
    const auto n = test::warteAuf(dokument_laden::oeffnen(pdf, "form.pdf"));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*n, 0, marke({100, 95, 130, 105}));
    EXPECT_EQ(
        test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*n, true, QStringLiteral("schwarz"))).verblieben, 0);
}

TEST(Schwaerzen, RasterSeitenHabenIhreGroesseUndKeinenText) {
    const auto m = markiert(geheimesDokument());
    // An own annotation 0.1 point away from an area stays.
    const auto kasten = [](double l) {
        return Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{l, 200}, {l + 20, 180}}, .farbe = 0xFFD32F2F, .breite = 2});
    };
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, kasten(10));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0, marke({kasten(10)->umriss().rechts + 0.1, 150, 60, 250}));
    const Seitenliste vorher = m->seitenliste();
    const SchwaerzErgebnis e =
        test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*m, true, QStringLiteral("schwarz")));
    EXPECT_EQ(e.seiten, QList<int>{0});
    ASSERT_EQ(m->eintraege()[0]->anmerkungen.size(), 1);
    EXPECT_EQ(m->eintraege()[0]->anmerkungen[0]->art, AnmerkungsArt::rechteck);

    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    EXPECT_EQ(test::qpdfPruefen(gespeichert.pdf).first, 0);
    const QString liste = QString::fromUtf8(test::programmAusgabe("pdfimages", {"-list", "DATEI"}, gespeichert.pdf));
    EXPECT_TRUE(liste.contains(QRegularExpression("\\b2480\\s+3508\\b"))) << liste.toStdString();
    EXPECT_TRUE(test::pdftotext(gespeichert.pdf).first.trimmed().isEmpty());
    EXPECT_FALSE(offen(gespeichert.pdf).contains("GEHEIM"));

    m->rueckgaengig();
    EXPECT_EQ(m->seitenliste(), vorher);
}

TEST(SchwaerzenInPixel, FlaechenWerdenSchwarzUndWachsen) {
    // 10 × 10 pixels of a 10-point page at one pixel per point: blue.
    QByteArray bgra;
    for (int i = 0; i < 100; ++i)
        bgra += QByteArray("\xff\x00\x00\x80", 4);
    const QByteArray rgba = seiten_werkzeuge::schwaerzenInPixel(bgra, 10, 10, {{4, 4, 5, 5}, {8, -50, 99, 1}}, 1, 10);
    ASSERT_EQ(rgba.size(), 400);
    const auto px = [&](int x, int y) { return rgba.mid((y * 10 + x) * 4, 4); };
    EXPECT_EQ(px(0, 0), QByteArray("\x00\x00\xff\xff", 4)) << "blue and red swap, alpha opaque";
    // Columns 3 … 5 and rows 4 … 6 (y from the top) are black.
    for (int x = 3; x <= 5; ++x)
        for (int y = 4; y <= 6; ++y)
            EXPECT_EQ(px(x, y), QByteArray("\x00\x00\x00\xff", 4)) << x << "," << y;
    EXPECT_NE(px(2, 5), QByteArray("\x00\x00\x00\xff", 4));
    EXPECT_NE(px(6, 5), QByteArray("\x00\x00\x00\xff", 4));
    // The area partly off the page blackens the corner inside it only.
    EXPECT_EQ(px(9, 9), QByteArray("\x00\x00\x00\xff", 4));
    EXPECT_NE(px(6, 9), QByteArray("\x00\x00\x00\xff", 4));
}

TEST(Begriffe, ListeTrefferUndHervorhebungen) {
    EXPECT_EQ(dokument_werkzeuge::begriffeAus(" Müller; müller,\n\nACME GmbH\tacme gmbh ;; Projekt 7 "),
              (QStringList{"Müller", "ACME GmbH", "Projekt 7"}));
    const QString text = "Meier-Schulz und Meier, meierei";
    const auto finden = [&](bool ganz) {
        QStringList aus;
        for (const TextSpanne& s : dokument_werkzeuge::begriffeFinden(text, {"Meier", "Meier-Schulz"}, ganz))
            aus << text.mid(s.start, s.ende - s.start);
        return aus;
    };
    // The longer term wins; whole words leave "meierei" alone.
    EXPECT_EQ(finden(false), (QStringList{"Meier-Schulz", "Meier", "meier"}));
    EXPECT_EQ(finden(true), (QStringList{"Meier-Schulz", "Meier"}));
    EXPECT_TRUE(dokument_werkzeuge::begriffeFinden(text, {}, false).isEmpty());

    // A list too long for one pattern finds what a short one finds, the
    // longer term winning across the parts it is split into; so does a term
    // too long for a pattern of its own.
    QStringList viele;
    for (int i = 0; i < 60000; ++i)
        viele << QStringLiteral("wort%1").arg(i);
    const QString lang = QString(70000, u'x');
    const QString langText = "Meier-Schulz und Meier, meierei " + lang + " " + lang + "y";
    const auto alle = [&](const QStringList& begriffe, bool ganz) {
        QStringList aus;
        for (const TextSpanne& s : dokument_werkzeuge::begriffeFinden(langText, begriffe, ganz))
            aus << langText.mid(s.start, s.ende - s.start).left(20);
        return aus;
    };
    for (const bool ganz : {false, true}) {
        SCOPED_TRACE(ganz);
        EXPECT_EQ(alle(QStringList{"Meier"} + viele + QStringList{"Meier-Schulz"}, ganz),
                  ganz ? (QStringList{"Meier-Schulz", "Meier"}) : (QStringList{"Meier-Schulz", "Meier", "meier"}));
    }
    const QString langesX = lang.left(20);
    EXPECT_EQ(alle({lang.toUpper(), "Meier"}, true), (QStringList{"Meier", "Meier", langesX}));
    EXPECT_EQ(alle({lang}, false), (QStringList{langesX, langesX}));

    const auto m = test::warteAuf(dokument_laden::oeffnen(geheimesDokument(), "begriffe.pdf"));
    const QList<MusterSeite> seiten{{m->eintraege()[0]->seite->dokument()->handle(), 0}};
    const QMap<int, QList<AnmerkungPtr>> h =
        test::warteAuf(dokument_werkzeuge::begriffeHervorheben(seiten, {"kunde", "bleibt"}, "Ich", 0xFFFFEB3B, true));
    ASSERT_EQ(h.value(0).size(), 2);
    EXPECT_EQ(h[0][0]->art, AnmerkungsArt::hervorheben);
    EXPECT_EQ(h[0][0]->text, "Kunde");
    EXPECT_EQ(h[0][0]->autor, "Ich");
    EXPECT_EQ(h[0][0]->punkte.size(), 2);
    EXPECT_GT(h[0][0]->punkte[0].y, 700);
}

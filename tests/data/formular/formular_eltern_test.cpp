// Field trees of pages the engine copies into the document being written:
// the parent fields come over from the source, and the form-field pass takes
// only fields as parents.
#include "data/engine/anmerkungen_schreiben.h"
#include "kern/fehler.h"
#include "data/formular/formular_nachtrag.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_engine.h"
#include "plattform/engine_objekte.h"

#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace velmor;
namespace fn = velmor::formular_nachtrag;

namespace {

// Two pages. Page 1: Kunde.Adresse.Ort (three levels), two buttons of the
// radio group Art (the second on) and the check box Ok; page 2:
// Kunde.Adresse.PLZ and the third button of Art. Every appearance is a
// stream, so a number that is stale in a copy may well name one.
QByteArray zweiSeitenFormular() {
    const QByteArray ap = " /AP << /N << /Off 40 0 R /%1 41 0 R >> >>";
    const auto knopf = [&](const char* an, const char* zustand, int seite, int y) {
        return "<< /Type /Annot /Subtype /Widget /Parent 20 0 R /P " + QByteArray::number(seite) +
               " 0 R /Rect [10 " + QByteArray::number(y) + " 22 " + QByteArray::number(y + 12) + "] /AS /" + zustand +
               QByteArray(ap).replace("%1", an) + " >>";
    };
    QList<std::pair<qint64, QByteArray>> o{
        {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 20 0 R 30 0 R] /DA (/Helv 0 Tf 0 g) >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [12 0 R 21 0 R 22 0 R 30 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [13 0 R 23 0 R] >>"},
        {10, "<< /T (Kunde) /Kids [11 0 R] >>"},
        {11, "<< /T (Adresse) /FT /Tx /Parent 10 0 R /Kids [12 0 R 13 0 R] /AA << /F 42 0 R >> >>"},
        {12, "<< /Type /Annot /Subtype /Widget /Parent 11 0 R /P 3 0 R /T (Ort) /V (Bonn) /Rect [10 200 110 220] >>"},
        {13, "<< /Type /Annot /Subtype /Widget /Parent 11 0 R /P 4 0 R /T (PLZ) /V (53111) /Rect [10 200 110 220] >>"},
        {20, "<< /FT /Btn /Ff 49152 /T (Art) /V /b /Kids [21 0 R 22 0 R 23 0 R] >>"},
        {21, knopf("a", "Off", 3, 100)},
        {22, knopf("b", "b", 3, 120)},
        {23, knopf("c", "Off", 4, 100)},
        {30, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Ok) /V /Ja /AS /Ja /P 3 0 R /Rect [10 50 22 62]" +
                 QByteArray(ap).replace("%1", "Ja") + " >>"},
        {40, "<< /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length 0 >>\nstream\n\nendstream"},
        {41, "<< /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length 4 >>\nstream\n0 g\n\nendstream"},
        {42, "<< /S /JavaScript /JS 43 0 R >>"},
        {43, "<< /Length 17 >>\nstream\nAFNumber_Format()\nendstream"},
    };
    return test::pdfAusNummerierten(o);
}

// The pages of `pdf` copied by the engine into a new document, as the save
// does, with every widget marked for the form-field pass.
QByteArray kopiert(const QByteArray& pdf, std::vector<int> seiten) {
    return test::imEngine([pdf, seiten]() mutable {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineDokument quelle = EngineDokument::ausBytes(pdf);
        EngineDokument neu(pd.FPDF_CreateNewDocument());
        if (!quelle || !neu)
            throw ZustandsFehler(QStringLiteral("PDF ließ sich nicht laden"));
        if (!pd.FPDF_ImportPagesByIndex(neu.get(), quelle.get(), seiten.data(), static_cast<unsigned long>(seiten.size()), 0))
            throw ZustandsFehler(QStringLiteral("Seiten ließen sich nicht übernehmen"));
        anmerkungen_schreiben::_vorbereitenImHintergrund(neu.get(), {});
        return ansicht_engine::ohneSchutzSpeichern(neu.get());
    });
}

// The copy with its parent fields taken over from `quelle` and then the
// form-field pass run, as the save runs them.
QByteArray gespeichert(const QByteArray& quelle, const std::vector<int>& seiten, bool elternUebernehmen = true) {
    QByteArray pdf = kopiert(quelle, seiten);
    if (elternUebernehmen) {
        QList<std::optional<fn::SeitenUrsprung>> herkunft;
        for (const int s : seiten)
            herkunft.append(fn::SeitenUrsprung{0, s + 1});
        fn::feldElternUebernehmen(pdf, herkunft, {{0, quelle}}).anhaengenAn(pdf);
    }
    fn::acroFormSchreiben(pdf, {}, {}, {}, {}).anhaengenAn(pdf);
    return pdf;
}

// Full field name → (value, number of widgets), as qpdf reads the form.
QMap<QString, std::pair<QString, int>> felderLaut(const QByteArray& pdf) {
    QMap<QString, std::pair<QString, int>> felder;
    for (const QJsonValue& f : test::qpdfJson(pdf, {"acroform"}).value("acroform").toObject().value("fields").toArray()) {
        const QJsonObject o = f.toObject();
        auto& [wert, widgets] = felder[o.value("fullname").toString()];
        wert = o.value("value").toString();
        ++widgets;
    }
    return felder;
}

// What the catalog's /Fields names, as qpdf reads the file: the /T of each
// entry, "(Widget)" for a widget without one, "(Strom)" for a stream and
// "(kein Feld)" for anything else.
QStringList wurzelFelder(const QByteArray& pdf) {
    const QJsonObject alle = test::qpdfJson(pdf, {"qpdf"}).value("qpdf").toArray().at(1).toObject();
    const auto objekt = [&](const QString& verweis) { return alle.value("obj:" + verweis).toObject(); };
    const QJsonObject trailer = alle.value("trailer").toObject().value("value").toObject();
    const QJsonObject katalog = objekt(trailer.value("/Root").toString()).value("value").toObject();
    QJsonValue formular = katalog.value("/AcroForm");
    if (formular.isString())
        formular = objekt(formular.toString()).value("value");
    QStringList namen;
    for (const QJsonValue& f : formular.toObject().value("/Fields").toArray()) {
        const QJsonObject o = objekt(f.toString());
        const QJsonObject d = o.value("value").toObject();
        if (o.contains("stream"))
            namen << QStringLiteral("(Strom)");
        else if (d.contains("/T"))
            namen << d.value("/T").toString().mid(2);
        else
            namen << (d.value("/Subtype").toString() == "/Widget" ? QStringLiteral("(Widget)") : QStringLiteral("(kein Feld)"));
    }
    return namen;
}

QByteArray fixture(const QString& name) {
    QFile datei(test::fixturesOrdner() + u'/' + name);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

}  // namespace

TEST(FeldEltern, EineGeloeschteSeiteLaesstDenBaumGanz) {
    const QByteArray quelle = zweiSeitenFormular();
    const QByteArray pdf = gespeichert(quelle, {0});
    EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
    using F = std::pair<QString, int>;
    EXPECT_EQ(felderLaut(pdf), (QMap<QString, F>{{"Kunde.Adresse.Ort", {"u:Bonn", 1}}, {"Art", {"/b", 2}}, {"Ok", {"/Ja", 1}}}))
        << "the deleted page's widgets leave their fields";
    QStringList wurzeln = wurzelFelder(pdf);
    wurzeln.sort();
    EXPECT_EQ(wurzeln.join(u',').toStdString(), "Art,Kunde,Ok");

    // The parent's own entries come along, what they reference too.
    const PdfObjekte objekte = PdfObjekte::text(pdf);
    std::shared_ptr<const PdfDict> adresse;
    for (const qint64 n : objekte.objektNummern())
        if (const auto d = objekte.dict(PdfVerweis{n}); d && d->wert("/T") && d->wert("/T")->zeichenkette() &&
                                                       d->wert("/T")->zeichenkette()->text() == "Adresse")
            adresse = d;
    ASSERT_TRUE(adresse);
    EXPECT_EQ(objekte.array(*adresse->wert("/Kids"))->size(), 1);
    const auto format = objekte.dict(*objekte.dict(*adresse->wert("/AA"))->wert("/F"));
    ASSERT_TRUE(format && format->wert("/JS"));
    EXPECT_EQ(objekte.stromDaten(format->wert("/JS")->verweis()->nummer).value_or("").trimmed(), "AFNumber_Format()");
}

TEST(FeldEltern, AlleSeitenBehaltenJedesFeld) {
    const QByteArray quelle = zweiSeitenFormular();
    const QByteArray pdf = gespeichert(quelle, {0, 1});
    EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
    using F = std::pair<QString, int>;
    EXPECT_EQ(felderLaut(pdf), (QMap<QString, F>{{"Kunde.Adresse.Ort", {"u:Bonn", 1}},
                                                 {"Kunde.Adresse.PLZ", {"u:53111", 1}},
                                                 {"Art", {"/b", 3}},
                                                 {"Ok", {"/Ja", 1}}}));
    // The same page twice: both copies are widgets of the one field.
    const QByteArray doppelt = gespeichert(quelle, {0, 0});
    EXPECT_EQ(felderLaut(doppelt).value("Art"), (F{"/b", 4}));
    EXPECT_EQ(test::qpdfPruefen(doppelt).first, 0) << test::qpdfPruefen(doppelt).second.toStdString();
}

TEST(FeldEltern, EineNichtKopierteDateiBleibtWieSieIst) {
    // The original with an update appended (no page copied): every parent
    // lists its widgets already.
    const QByteArray quelle = zweiSeitenFormular();
    QByteArray pdf = test::mitNachtrag(quelle, PdfRoh(quelle).nachtrag({{50, "<< /Nachtrag true >>"}}));
    EXPECT_TRUE(fn::feldElternUebernehmen(pdf, {fn::SeitenUrsprung{0, 1}, fn::SeitenUrsprung{0, 2}}, {{0, quelle}}).leer());
    pdf = kopiert(quelle, {0, 1});
    EXPECT_TRUE(fn::feldElternUebernehmen(pdf, {std::nullopt, std::nullopt}, {{0, quelle}}).leer())
        << "pages without a source are left alone";
}

TEST(FeldEltern, ClickFormUnveraendertGespeichert) {
    const QByteArray quelle = fixture(QStringLiteral("click_form.pdf"));
    ASSERT_FALSE(quelle.isEmpty());
    const auto vorher = felderLaut(quelle);
    ASSERT_EQ(vorher.size(), 4);

    // Without the parents only fields and widgets may be roots, no
    // appearance stream that a stale number happens to name.
    const QByteArray ohne = gespeichert(quelle, {0}, false);
    for (const QString& name : wurzelFelder(ohne)) {
        EXPECT_NE(name, "(Strom)");
        EXPECT_NE(name, "(kein Feld)");
    }
    EXPECT_EQ(test::qpdfPruefen(ohne).first, 0) << test::qpdfPruefen(ohne).second.toStdString();

    const QByteArray pdf = gespeichert(quelle, {0});
    EXPECT_EQ(felderLaut(pdf), vorher) << "the two radio groups keep their three buttons each";
    EXPECT_EQ(wurzelFelder(pdf).join(u',').toStdString(), "readOnlyCheckbox,checkbox,readOnlyRadioButton,radioButton");
    EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
}

TEST(FeldEltern, EinFeldDasAuchWidgetIstBleibtUeberSeinenKindern) {
    // The root field is marked as a widget too and stands on no page; its
    // kids are on both pages, naming it as /Parent or only listed by it.
    for (const QByteArray parent : {QByteArray(" /Parent 10 0 R"), QByteArray()}) {
        SCOPED_TRACE(parent.isEmpty() ? "only listed" : "with /Parent");
        const auto kind = [&](const char* name, int seite, int y) {
            return "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + QByteArray(name) + ") /V (" + name + ") /P " +
                   QByteArray::number(seite) + " 0 R /Rect [10 " + QByteArray::number(y) + " 110 " +
                   QByteArray::number(y + 20) + "]" + parent + " >>";
        };
        const QByteArray quelle = test::pdfAusNummerierten({
            {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [11 0 R 12 0 R] >>"},
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [13 0 R] >>"},
            {10, "<< /Type /Annot /Subtype /Widget /T (Mein) /Rect [100 100 200 200] /Kids [11 0 R 12 0 R 13 0 R] >>"},
            {11, kind("a", 3, 200)},
            {12, kind("b", 3, 100)},
            {13, kind("c", 4, 200)},
        });
        const QByteArray pdf = gespeichert(quelle, {1, 0});
        EXPECT_EQ(test::qpdfPruefen(pdf).first, 0) << test::qpdfPruefen(pdf).second.toStdString();
        EXPECT_EQ(wurzelFelder(pdf), QStringList{"Mein"});
        EXPECT_EQ(felderLaut(pdf), felderLaut(quelle));
        // Its copy lists the three written kids; each names the copy as
        // its /Parent where the source's kid did.
        const PdfObjekte objekte = PdfObjekte::text(pdf);
        QStringList kinder;
        for (const qint64 n : objekte.objektNummern())
            if (const auto d = objekte.dict(PdfVerweis{n}); d && d->wert("/Kids") && d->wert("/T"))
                for (const PdfWert& k : *objekte.array(*d->wert("/Kids")))
                    if (const auto kd = objekte.dict(k); kd && kd->wert("/T"))
                        kinder << kd->wert("/T")->zeichenkette()->text();
        kinder.sort();
        EXPECT_EQ(kinder, (QStringList{"a", "b", "c"}));
        int mitParent = 0;
        for (const qint64 n : objekte.objektNummern())
            if (const auto d = objekte.dict(PdfVerweis{n}); d && d->wert("/V") && d->wert("/Parent")) {
                const auto eltern = objekte.dict(*d->wert("/Parent"));
                ASSERT_TRUE(eltern && eltern->wert("/T"));
                EXPECT_EQ(eltern->wert("/T")->zeichenkette()->text(), "Mein");
                ++mitParent;
            }
        EXPECT_EQ(mitParent, parent.isEmpty() ? 0 : 3);
    }
}

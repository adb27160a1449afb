// The editor's analysis tools: the area snapshot (and the tap it refuses),
// text recognition of the pages without text with a recogniser played by
// the test, the compare with another PDF, the accessibility check with its
// repair, and the word count.

#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/erkennung/ocr.h"
#include "data/formular/formular.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "kern/fehler.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/arbeitsbereich.h"
#include "screens/pdf_editor.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QToolButton>

using namespace velmor;

namespace {

// Answers one line per call from `zeilen` (an empty entry: no line) and
// notes its release.
class Erkenner : public TextErkenner {
public:
    explicit Erkenner(QStringList zeilen) : _zeilen(std::move(zeilen)) {}
    QFuture<QList<RohZeile>> erkennen(const QString&) override {
        if (scheitern)
            return QtFuture::makeExceptionalFuture<QList<RohZeile>>(
                std::make_exception_ptr(ZustandsFehler(QStringLiteral("Texterkennung fehlgeschlagen"))));
        const QString text = aufrufe < _zeilen.size() ? _zeilen[aufrufe] : QString();
        ++aufrufe;
        QList<RohZeile> roh;
        if (!text.isEmpty())
            roh.append({QRectF(100, 100, 800, 60), text});
        return QtFuture::makeReadyFuture(roh);
    }
    QFuture<void> schliessen() override {
        ++geschlossen;
        return QtFuture::makeReadyFuture();
    }
    int aufrufe = 0;
    int geschlossen = 0;
    bool scheitern = false;

private:
    QStringList _zeilen;
};

class AnalyseTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        alterErkenner = ocr::texterkennungErstellen;
    }
    void TearDown() override {
        ocr::texterkennungErstellen = alterErkenner;
        test::EditorTest::TearDown();
    }
    void zeigen(const QByteArray& pdf, const QString& name = QStringLiteral("Bericht.pdf")) {
        ASSERT_NO_FATAL_FAILURE(oeffnenUndZeigen(pdf, name, {.bereit = [this] { return editor->viewer().istBereit(); }}));
    }
    bool fertig(const QString& erwartet) {
        return test::warteBis([&] { return !editor->beschaeftigt() && meldung() == erwartet; });
    }
    // Completes the pending area request as the signature field tool does.
    void aufziehen(const PdfRechteck& r) { editor->kontext()._feldAnlegen(0, FeldTyp::unterschrift, r); }

    std::function<std::shared_ptr<TextErkenner>()> alterErkenner;
};

}  // namespace

TEST_F(AnalyseTest, SchnappschussNurVonEinemAufgezogenenBereich) {
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"Grundriss"})));
    QGuiApplication::clipboard()->clear();
    // A tap hands in the signature field's default size; a sliver is no
    // area either. Neither is snapshotted.
    const auto [b, h] = formular::vorgabeGroesse(FeldTyp::unterschrift);
    for (const PdfRechteck& r : {PdfRechteck{100, 600, 100 + b, 600 + h}, PdfRechteck{100, 600, 103, 650}}) {
        SCOPED_TRACE(r.text().toStdString());
        editor->kontext()._schnappschuss();
        ASSERT_EQ(meldung(), "Bereich für den Schnappschuss aufziehen (Esc bricht ab)");
        aufziehen(r);
        ASSERT_TRUE(fertig("Bitte einen Bereich aufziehen, nicht nur antippen")) << meldung().toStdString();
        EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    }

    // A drawn area of 72 × 36 pt at 200 dpi: 200 × 100 pixels.
    editor->kontext()._schnappschuss();
    aufziehen({50, 700, 122, 736});
    ASSERT_TRUE(fertig("Schnappschuss in der Zwischenablage (200 × 100 Pixel)")) << meldung().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(200, 100));
    EXPECT_EQ(bearbeitung->seitenzahl(), 1);
    EXPECT_FALSE(bearbeitung->ungespeichert());
}

TEST_F(AnalyseTest, TexterkennungNurFuerSeitenOhneText) {
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"Hallo Welt", "", ""})));
    auto erkenner = std::make_shared<Erkenner>(QStringList{"Erkannte Zeile", ""});
    ocr::texterkennungErstellen = [&] { return erkenner; };
    EXPECT_EQ(test::warteAuf(editor->kontext()._seitenOhneText()), (QList<int>{1, 2}));

    ASSERT_NO_FATAL_FAILURE(menueWaehlen("ocr"));
    ASSERT_TRUE(fertig("Text erkannt: 1 Zeile auf 2 Seiten. Wird beim Speichern mitgespeichert."))
        << meldung().toStdString();
    EXPECT_EQ(erkenner->aufrufe, 2);
    // Released once the busy step has ended.
    EXPECT_TRUE(test::warteBis([&] { return erkenner->geschlossen == 1; }));
    ASSERT_TRUE(bearbeitung->eintraege()[1]->ocr && bearbeitung->eintraege()[2]->ocr);
    EXPECT_EQ(bearbeitung->eintraege()[1]->ocr->size(), 1);
    EXPECT_TRUE(bearbeitung->eintraege()[2]->ocr->isEmpty());
    EXPECT_FALSE(bearbeitung->eintraege()[0]->ocr);
    EXPECT_TRUE(bearbeitung->ungespeichert());
    EXPECT_FALSE(bearbeitung->kannRueckgaengig()) << "no undo step";

    // A page tried once is passed over, also when nothing was found on it;
    // the app bar's button runs the same command.
    auto* knopf = test::element<QToolButton>(editor.get(), "ocr_knopf");
    EXPECT_TRUE(knopf->isVisible());
    EXPECT_EQ(knopf->toolTip(), "Text erkennen (OCR)");
    ASSERT_TRUE(test::warteBis([&] { return knopf->isEnabled(); }));
    QTest::mouseClick(knopf, Qt::LeftButton);
    ASSERT_TRUE(fertig("Alle Seiten enthalten bereits Text")) << "[" << meldung().toStdString() << "]";
    EXPECT_EQ(erkenner->aufrufe, 2);
    EXPECT_TRUE(test::warteBis([&] { return erkenner->geschlossen == 2; }));

    // Chosen pages are read again; a failing recogniser ends in the busy
    // step's error, released all the same, the lines stored before kept.
    erkenner->scheitern = true;
    editor->kontext()._textErkennen(QList<int>{1});
    ASSERT_TRUE(fertig("Fehler: Texterkennung fehlgeschlagen")) << meldung().toStdString();
    EXPECT_TRUE(test::warteBis([&] { return erkenner->geschlossen == 3; }));
    EXPECT_EQ(bearbeitung->eintraege()[1]->ocr->size(), 1);

    editor->_modusSetzen(EditorModus::seiten);
    EXPECT_FALSE(knopf->isVisible());
}

TEST_F(AnalyseTest, VergleichOeffnetDasErgebnisAlsTab) {
    const QByteArray pdf = test::pdfMitSeiten({"Wand 24 cm", "Decke"});
    ASSERT_NO_FATAL_FAILURE(zeigen(pdf));
    test::WaehlerAttrappe waehler;
    Arbeitsbereich& a = Arbeitsbereich::instanz();
    struct Fall {
        QByteArray neu;
        const char* meldung;
    };
    for (const Fall& f : {Fall{pdf, "Keine sichtbaren Unterschiede gefunden"},
                          Fall{test::pdfMitSeiten({"Wand 36 cm", "Decke"}),
                               "Unterschiede auf Seite 1 (rot = nur hier, blau = nur in Neu.pdf)"}}) {
        SCOPED_TRACE(f.meldung);
        waehler.oeffnenAntworten = {QList<GewaehlteDatei>{{"Neu.pdf", std::nullopt, f.neu}}};
        const qsizetype vorher = a.dokumente().size();
        ASSERT_NO_FATAL_FAILURE(menueWaehlen("vergleichen"));
        ASSERT_TRUE(test::warteBis([&] { return a.dokumente().size() == vorher + 1; }));
        EXPECT_EQ(meldung(), QString::fromUtf8(f.meldung));
        const OffenesDokumentPtr tab = a.dokumente().last();
        EXPECT_EQ(tab->bearbeitung->name(), "Vergleich Bericht.pdf");
        EXPECT_FALSE(tab->bearbeitung->pfad());
        // The workspace outlives the test: the tab leaves with it.
        a.entfernen(tab);
        test::warteAuf(tab->bearbeitung->dispose());
    }
}

// The comparison shows the pages of the document: for a document with an
// open password the new tab keeps its protection, and saved it opens only
// with that password.
TEST_F(AnalyseTest, VergleichEinesGeschuetztenDokumentsBehaeltDenSchutz) {
    const QByteArray pdf = test::pdfMitSeiten({"Wand 24 cm", "Decke"});
    const auto geschuetzt = test::verschluesselt(pdf, "oeffne1", "chef999");
    ASSERT_TRUE(geschuetzt);
    const auto kennwort = [] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("oeffne1"))); };
    bearbeitung = test::warteAuf(dokument_laden::oeffnen(*geschuetzt, "Bericht.pdf", kennwort));
    ASSERT_NO_FATAL_FAILURE(editorZeigen(std::nullopt));
    test::WaehlerAttrappe waehler;
    waehler.oeffnenAntworten = {QList<GewaehlteDatei>{{"Neu.pdf", std::nullopt, test::pdfMitSeiten({"Wand 36 cm", "Decke"})}}};
    Arbeitsbereich& a = Arbeitsbereich::instanz();
    const qsizetype vorher = a.dokumente().size();
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("vergleichen"));
    ASSERT_TRUE(test::warteBis([&] { return a.dokumente().size() == vorher + 1; })) << meldung().toStdString();
    const OffenesDokumentPtr tab = a.dokumente().last();
    ASSERT_NE(tab->bearbeitung, bearbeitung);
    EXPECT_TRUE(tab->bearbeitung->daten().schutz);
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*tab->bearbeitung)).pdf;
    EXPECT_THROW(test::warteAuf(dokument_laden::oeffnen(gespeichert, "x.pdf")), std::exception);
    const auto offen = test::warteAuf(dokument_laden::oeffnen(gespeichert, "x.pdf", kennwort));
    EXPECT_EQ(offen->seitenzahl(), 2);
    test::warteAuf(offen->dispose());
    a.entfernen(tab);
    test::warteAuf(tab->bearbeitung->dispose());
}

TEST_F(AnalyseTest, BarrierefreiheitBehebenUndErneutPruefen) {
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"Text"})));
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("barriere"));
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("barriere_bericht", "barriere_beheben"));
    ASSERT_NO_FATAL_FAILURE(textEingeben("  Baubeschreibung  "));
    ASSERT_TRUE(fertig("Behoben, wird beim nächsten Speichern eingetragen")) << meldung().toStdString();
    EXPECT_EQ(bearbeitung->daten().lesehilfe.sprache, "de-DE");
    EXPECT_TRUE(bearbeitung->daten().lesehilfe.titelAnzeigen);
    EXPECT_TRUE(bearbeitung->daten().metadaten.contains({"Title", "Baubeschreibung"}));

    // Checked again before saving: the language passes with its value.
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("barriere"));
    QDialog* d = test::offenerDialog("barriere_bericht");
    ASSERT_TRUE(d);
    QStringList sprache;
    for (QLabel* l : test::element(d, "barriere_sprache")->findChildren<QLabel*>())
        sprache << l->text();
    EXPECT_TRUE(sprache.contains("de-DE")) << sprache.join('|').toStdString();
    QStringList anzeige;
    for (QLabel* l : test::element(d, "barriere_titelanzeige")->findChildren<QLabel*>())
        anzeige << l->text();
    EXPECT_TRUE(anzeige.contains("Wird beim Speichern eingetragen")) << anzeige.join('|').toStdString();
    d->reject();
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
}

TEST_F(AnalyseTest, BarrierefreiheitEinerVerschluesseltenDatei) {
    // An unchanged document is checked from its file, here an encrypted
    // one; should the structure check not read it, the document as written
    // now is checked instead. Either way the report shows, no error.
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"Text"}), "", "eigner");
    ASSERT_TRUE(geschuetzt);
    const QString pfad = QDir::temp().filePath("velmor_barriere_test.pdf");
    test::dateiSchreiben(pfad, *geschuetzt);
    oeffnen(*geschuetzt, "Geschuetzt.pdf", pfad);
    ASSERT_NO_FATAL_FAILURE(editorZeigen(std::nullopt));
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("barriere"));
    QDialog* d = test::offenerDialog("barriere_bericht");
    ASSERT_TRUE(d) << meldung().toStdString();
    d->reject();
    EXPECT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    QFile::remove(pfad);
}

TEST_F(AnalyseTest, WoerterZaehlenHaeltDenEditorBeschaeftigt) {
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"eins zwei drei", "vier"})));
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("woerter"));
    QDialog* d = editorDialog("woerter_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(editor->beschaeftigt());
    QStringList zahlen;
    for (QLabel* l : d->findChildren<QLabel*>())
        zahlen << l->text();
    EXPECT_TRUE(zahlen.contains("Dokument (2 Seiten)"));
    EXPECT_TRUE(zahlen.contains("4")) << zahlen.join('|').toStdString();
    ASSERT_NO_FATAL_FAILURE(dialogKlicken(d, "woerter_schliessen"));
    EXPECT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
}

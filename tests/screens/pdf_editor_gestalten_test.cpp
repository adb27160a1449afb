// Decorating pages and changing their look from the editor, as a user
// chooses them: tables placed by drawing or tapping, headers and
// watermarks written on save, grey and recolouring of marked organiser
// pages, fonts embedded, new layers, links that follow their page, the
// clean-up and the password protection.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/formular/formular.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/signiert_bauen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/editor/formular.h"
#include "screens/editor/gestalten.h"
#include "screens/editor/menue.h"
#include "screens/editor/schuetzen.h"
#include "screens/editor/struktur.h"
#include "screens/pdf_editor.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace velmor;
using test::warteAuf;

namespace {

// Runs the editor's decorating and restyling commands against a real PDF and checks the outcome. A
// test usually opens a document, starts a command directly or through the menu, answers its
// dialog, waits for it to end and compares the message shown. The state is then read from the open
// document or from a freshly saved copy, which external PDF tools turn into text, pixels or
// structure. Undo steps are compared with a count taken beforehand.
class GestaltenTest : public test::EditorTest {
protected:
    // Opens the document first, then shows the editor on it, with the viewer's own readiness as
    // the condition for being ready.
    void starten(const QByteArray& pdf, const QString& name = QStringLiteral("Plan.pdf")) {
        oeffnen(pdf, name);
        editorZeigen(pdf, {.bereit = [this] { return editor->viewer().istBereit(); }});
    }
    // The clipboard belongs to the application and outlives the editor, so table text put there by
    // one test would otherwise still be there for the next.
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        test::EditorTest::TearDown();
    }
    // A command counts as done once its future has finished and the editor is no longer busy, so
    // messages and page data read afterwards are final. A failed wait ends this helper, not the
    // calling test.
    template <typename T>
    void fertig(const zukunft::Ablauf<T>& ablauf) {
        const QFuture<T> f = ablauf.future();
        ASSERT_TRUE(test::warteBis([&] { return f.isFinished() && !editor->beschaeftigt(); }));
    }
    qsizetype schritte() const { return bearbeitung->rueckgaengigStapel().size(); }
    // Headers, backgrounds and password protection are written on saving, so tests look at these
    // bytes to see what a reader of the file would get.
    QByteArray gespeichert() { return warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf; }
    // Looks the dialog up once and may return null after recording the failure. Tests whose dialog
    // appears after some reading poll for it instead.
    QDialog* dialog(const char* name) {
        QDialog* d = test::offenerDialog(QString::fromLatin1(name));
        EXPECT_TRUE(d) << name;
        return d;
    }
    // The null check comes first, so the result of dialog() can be passed straight in: a missing
    // dialog is reported and nothing is clicked.
    void klicken(QDialog* d, const char* knopf) {
        ASSERT_TRUE(d);
        QTest::mouseClick(test::element(d, QString::fromLatin1(knopf)), Qt::LeftButton);
    }
    // Hands the waiting place request a rectangle, as the page overlay does
    // for a drawn frame or a tap.
    void platzGeben(int seite, const PdfRechteck& r) {
        // The rectangle may be handed in only while the editor is waiting for a place, which this
        // mode shows. Accepting the dialog leads there, but not necessarily at once.
        ASSERT_TRUE(test::warteBis([&] { return editor->steuerung().modus == Modus::feldAnlegen; }));
        // The call carries a field type even when a table is being placed; for the table tests it
        // is the page and the rectangle that matter.
        editor->formular()._feldAnlegen(seite, FeldTyp::unterschrift, r);
    }
};

// The grey value at (x, y) in points from the top left of a PGM that
// pdftoppm drew at `dpi`.
int grau(const QByteArray& pgm, double x, double y, int dpi) {
    // The header is three lines: the format mark, width and height, and the greatest value. Pixel
    // bytes within these 40 may contain line breaks too, but just the first three pieces are used.
    const QList<QByteArray> kopf = pgm.left(40).split('\n');
    const QList<QByteArray> masse = kopf.value(1).split(' ');
    const int breite = masse.value(0).toInt();
    // The 3 stands for the line breaks that split() removed. For "P5", "1190 1684" and "255" the
    // pixels start at 2 + 9 + 3 + 3 = 17.
    const qsizetype start = kopf[0].size() + kopf[1].size() + kopf[2].size() + 3;
    // Points become pixels at 72 points to the inch: x = 60 at 144 dpi is pixel 120. The dpi must
    // be the one the image was drawn at, and the point must lie on the page.
    const int px = int(x * dpi / 72.0), py = int(y * dpi / 72.0);
    // One byte per pixel, row after row. Without the cast a light grey such as 0xE0 would come out
    // negative where char is signed.
    return static_cast<unsigned char>(pgm[start + qsizetype(py) * breite + px]);
}

}  // namespace

TEST_F(GestaltenTest, TabelleAusExcelAufgezogenUndGespeichert) {
    starten(test::pdfMitSeiten({""}));
    QStringList zeilen;
    // 50 rows of 15 cells, more than the 40 rows and 12 columns that the table ends up with, so
    // the cut is tested in both directions. Tabs separate cells and line breaks separate rows.
    for (int r = 0; r < 50; ++r) {
        QStringList zellen;
        for (int c = 0; c < 15; ++c)
            zellen << QStringLiteral("r%1c%2").arg(r).arg(c);
        zeilen << zellen.join('\t');
    }
    // Must be set before the dialog's paste button is clicked below, as that is where the table
    // gets its text.
    QGuiApplication::clipboard()->setText(zeilen.join('\n'));
    const qsizetype vorher = schritte();
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("tabelle"));
    QDialog* d = dialog("tabellen_dialog");
    klicken(d, "tabelle_einfuegen");
    klicken(d, "tabelle_ok");
    // The area drawn: 540 × 720 pt from (30, 800) down.
    ASSERT_NO_FATAL_FAILURE(platzGeben(0, {30, 80, 570, 800}));
    // Started through the menu, the command leaves no handle to wait on, so its closing message
    // marks the end.
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Tabelle mit 40 × 12 Zellen eingefügt"; }));
    EXPECT_EQ(schritte(), vorher + 1) << "one undo step";

    const QByteArray pdf = gespeichert();
    const QStringList text =
        QString::fromUtf8(test::programmAusgabe("pdftotext", {"-layout", "DATEI", "-"}, pdf)).split('\n');
    // Row by row, the cells of a row on one line in column order.
    qsizetype zeile0 = -1, zeile39 = -1;
    // The -layout option keeps cells of one row on one text line. The \s after r0c1 stops r0c10 or
    // r0c11 from passing as the second column.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].contains(QRegularExpression("r0c0\\s+r0c1\\s.*r0c11")))
            zeile0 = i;
        if (text[i].contains(QRegularExpression("r39c0\\s+r39c1\\s.*r39c11")))
            zeile39 = i;
    }
    EXPECT_GE(zeile0, 0);
    EXPECT_GT(zeile39, zeile0);
    // Rows and columns count from 0, so r40c0 would be the 41st row and c12 the 13th column, the
    // first ones beyond the cut.
    EXPECT_FALSE(text.join('\n').contains("r40c0") || text.join('\n').contains("c12"));

    // Header fill under the first row, white paper under the second, a grid
    // line at the table's left edge (18 pt rows; 842 − 800 = 42 pt from the top).
    const QByteArray bild = test::seiteGerendert(pdf, 1, 144);
    ASSERT_FALSE(bild.isEmpty());
    // The first row spans 42 to 60 pt from the top, as 720 / 40 = 18, so 58 lies in it and 76 in
    // the second. The columns are 540 / 12 = 45 pt wide, which keeps x = 60 clear of the lines at
    // 30 and 75.
    EXPECT_NEAR(grau(bild, 60, 42 + 16, 144), 0xE0, 8);
    EXPECT_EQ(grau(bild, 60, 42 + 18 + 16, 144), 255);
    // A thin line may be blended with the paper around it, so the test asks for clearly darker
    // than white rather than for an exact value.
    EXPECT_LT(grau(bild, 30, 300, 144), 160);
}

TEST_F(GestaltenTest, TabelleAngetipptBekommtIhreEigeneGroesse) {
    starten(test::pdfMitSeiten({""}));
    // The command is still running when the call returns: it waits for the dialog and then for a
    // place. Its handle is kept so that the end can be awaited after both.
    zukunft::Ablauf<void> lauf = editor->gestalten()._tabelleEinfuegen();
    QDialog* d = dialog("tabellen_dialog");
    for (int i = 0; i < 2; ++i)
        klicken(d, "tabelle_zeilen_minus");
    test::element<QLineEdit>(d, "zelle_1_2")->setText("x");
    klicken(d, "tabelle_ok");
    // A tap hands in the signature field's size.
    const PdfRechteck tipp{100, 560, 280, 600};
    // Makes sure that this 180 × 40 pt rectangle really counts as a tap; otherwise the sizes below
    // would test a drawn frame.
    ASSERT_TRUE(formular::tippPunkt(tipp));
    ASSERT_NO_FATAL_FAILURE(platzGeben(0, tipp));
    fertig(lauf);
    EXPECT_EQ(meldung(), "Tabelle mit 2 × 3 Zellen eingefügt");
    const QList<SeitenTextPtr>& texte = bearbeitung->eintraege()[0]->seitenTexte;
    // The grid is the first entry. With one cell filled there is one more, so the next table's
    // grid lands at index 2.
    ASSERT_EQ(texte.size(), 2);
    // 3 columns of 70 pt, 2 rows of 16 pt, hanging from the top-left corner.
    EXPECT_EQ(texte[0]->linien.first(), (QPair<PdfPunkt, PdfPunkt>{{100, 600}, {310, 600}}));
    // The horizontal lines come first, from the top down: the third lies at 600 − 2 · 16 = 568 and
    // runs from 100 to 100 + 3 · 70 = 310.
    EXPECT_EQ(texte[0]->linien[2], (QPair<PdfPunkt, PdfPunkt>{{100, 568}, {310, 568}}));

    // Too narrow a frame is replaced the same way.
    lauf = editor->gestalten()._tabelleEinfuegen();
    klicken(dialog("tabellen_dialog"), "tabelle_ok");
    // This frame is 15 pt wide for three columns. The table keeps the frame's top-left corner (50,
    // 500) and takes its own width, ending at 50 + 210 = 260.
    ASSERT_NO_FATAL_FAILURE(platzGeben(0, {50, 400, 65, 500}));
    fertig(lauf);
    EXPECT_EQ(bearbeitung->eintraege()[0]->seitenTexte[2]->linien.first(),
              (QPair<PdfPunkt, PdfPunkt>{{50, 500}, {260, 500}}));
}

TEST_F(GestaltenTest, KopfzeileUndWasserzeichenBeimSpeichernGeschrieben) {
    starten(test::pdfMitSeiten({"Eins", "Zwei", "Drei"}));
    // A background alone offers no removal of headers.
    seiten_bearbeitung::hintergrundSetzen(*bearbeitung, 0xFFFFF3E0);
    zukunft::Ablauf<void> lauf = editor->gestalten()._zusatz(false);
    QDialog* d = dialog("zusatz_dialog");
    ASSERT_TRUE(d);
    // Uses findChild because the button is expected to be absent.
    EXPECT_FALSE(d->findChild<QWidget*>("zusatz_entfernen"));
    // The placeholders are filled in for each page, so one text gives "Seite 1 von 3" up to "Seite
    // 3 von 3".
    test::element<QLineEdit>(d, "zusatz_text")->setText("Seite {seite} von {seiten}");
    klicken(d, "zusatz_ok");
    fertig(lauf);
    lauf = editor->gestalten()._zusatz(true);
    d = dialog("zusatz_dialog");
    ASSERT_TRUE(d);
    // Level, so that the text reads as one word.
    test::element<QSlider>(d, "zusatz_winkel")->setValue(0);
    klicken(d, "zusatz_ok");
    fertig(lauf);

    QStringList seiten = test::seitenTexte(gespeichert());
    ASSERT_EQ(seiten.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(seiten[i].contains(QStringLiteral("Seite %1 von 3").arg(i + 1))) << seiten[i].toStdString();
        // The test never types this word: it is what the watermark dialog offers when accepted
        // with its text unchanged.
        EXPECT_TRUE(seiten[i].contains("ENTWURF")) << seiten[i].toStdString();
    }

    // Removing the watermarks keeps the header and the background.
    lauf = editor->gestalten()._zusatz(true);
    klicken(dialog("zusatz_dialog"), "zusatz_entfernen");
    fertig(lauf);
    seiten = test::seitenTexte(gespeichert());
    EXPECT_FALSE(seiten[0].contains("ENTWURF"));
    EXPECT_TRUE(seiten[0].contains("Seite 1 von 3"));
    // Header and background are left on the last page too; the watermark would have been the third
    // entry.
    EXPECT_EQ(bearbeitung->eintraege()[2]->zusaetze.size(), 2);
}

TEST_F(GestaltenTest, GrauUndEinfaerbenNurAufMarkiertenSeiten) {
    // A red square on every page.
    const QByteArray rot = "1 0 0 rg 100 500 200 200 re f";
    starten(test::pdfAusSeiten({{.inhalt = rot}, {.inhalt = rot}, {.inhalt = rot}}));
    editor->_modusSetzen(EditorModus::seiten);
    // The marks are page indices from 0, so this is page 2. Pages 1 and 3 serve as the comparison.
    editor->kontext().seitenAuswahl() = {1};

    zukunft::Ablauf<void> lauf = editor->gestalten()._graustufen();
    QDialog* d = dialog("grau_frage");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QPushButton>(d, "grau_ok")->text(), "Markierte Seiten umwandeln");
    klicken(d, "grau_ok");
    fertig(lauf);
    EXPECT_EQ(meldung(), "In Graustufen umgewandelt");
    QByteArray pdf = gespeichert();
    // The square's middle as pdftoppm draws it in colour: red stays red
    // on the pages not marked.
    const auto mitte = [&](int seite) {
        // Without a grey option pdftoppm writes a colour image, three bytes per pixel, hence the
        // factor 3 in the index below. The header is read as in grau().
        const QByteArray ppm = test::programmAusgabe(
            "pdftoppm", {"-r", "18", "-f", QString::number(seite), "-l", QString::number(seite)}, pdf);
        const QList<QByteArray> kopf = ppm.left(40).split('\n');
        const int breite = kopf.value(1).split(' ').value(0).toInt();
        const qsizetype start = kopf[0].size() + kopf[1].size() + kopf[2].size() + 3;
        // (200, 600) in points from the bottom left is (50, 60.5) pixels at 18 dpi.
        const qsizetype i = start + (qsizetype(60) * breite + 50) * 3;
        // The lambda refers to pdf itself, so it reads whichever copy was saved last before the
        // call.
        return QList<int>{uchar(ppm[i]), uchar(ppm[i + 1]), uchar(ppm[i + 2])};
    };
    EXPECT_EQ(mitte(1), (QList<int>{255, 0, 0}));
    const QList<int> grau2 = mitte(2);
    // Equal channels mean grey, and a value below 255 shows that the square is still there rather
    // than bleached to paper. The exact shade is left open.
    EXPECT_TRUE(grau2[0] == grau2[1] && grau2[1] == grau2[2] && grau2[0] < 255) << grau2[0] << grau2[1] << grau2[2];
    EXPECT_EQ(mitte(3), (QList<int>{255, 0, 0}));

    // White on black on page 3 only: its paper turns dark.
    editor->kontext().seitenAuswahl() = {2};
    lauf = editor->gestalten()._einfaerben();
    d = dialog("einfaerben_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QPushButton>(d, "einfaerben_ok")->text(), "Markierte Seiten einfärben");
    // The dialog is accepted as it opens, so white on black is its preset choice.
    klicken(d, "einfaerben_ok");
    fertig(lauf);
    EXPECT_EQ(meldung(), "Seiten neu eingefärbt");
    pdf = gespeichert();
    // The point 20 pt from the top and left is bare paper, since the square begins 842 − 700 = 142
    // pt down. It shows the paper's colour and not that of the content.
    EXPECT_EQ(grau(test::seiteGerendert(pdf, 1), 20, 20, 20), 255);
    EXPECT_EQ(grau(test::seiteGerendert(pdf, 2), 20, 20, 20), 255);
    EXPECT_LT(grau(test::seiteGerendert(pdf, 3), 20, 20, 20), 40);
}

TEST_F(GestaltenTest, SchriftenErsetztUndEingebettet) {
    starten(test::pdfMitSeiten({"Hallo Welt", "Zweite Seite"}));
    zukunft::Ablauf<void> lauf = editor->gestalten()._schriftenErsetzen();
    QDialog* d = nullptr;
    // The fonts have to be read from the document before the dialog can list them, so it is polled
    // for.
    ASSERT_TRUE(test::warteBis([&] { return (d = test::offenerDialog("schriften_dialog")) != nullptr; }));
    // Arial comes as an installed file with its metrics, and is embedded.
    test::element<QComboBox>(d, "schrift_Helvetica")->setCurrentIndex(2);
    klicken(d, "schriften_ok");
    fertig(lauf);
    // One text object on each of the two pages.
    EXPECT_EQ(meldung(), "2 Textobjekte neu gesetzt");
    const QString schriften = QString::fromUtf8(test::programmAusgabe("pdffonts", {}, gespeichert()));
    const QStringList zeilen = schriften.split('\n', Qt::SkipEmptyParts);
    // pdffonts prints two heading lines before the fonts. At least three lines are needed, or the
    // loop below would pass without having looked at a font.
    ASSERT_GE(zeilen.size(), 3) << schriften.toStdString();
    for (const QString& z : zeilen.mid(2))
        EXPECT_TRUE(z.contains(" yes ")) << z.toStdString();
}

// Text in Helvetica and Times-Roman that the file names without carrying
// them: the copy as PDF/A is refused with a reason that stays until it is
// read and leads to the fonts command; embedding all sets the text in the
// free fonts of their metrics, which the saved file carries, its text
// still readable, and the copy then goes through.
TEST_F(GestaltenTest, StandardschriftenEinbettenMachtPdfAMoeglich) {
    const QByteArray inhalt = "BT /F1 20 Tf 72 700 Td (Hallo Welt) Tj ET\nBT /F2 16 Tf 72 650 Td (Guten Tag) Tj ET";
    // Both fonts are given by name, with no font file attached. The stream length is computed from
    // the content so that the two stay in step.
    starten(test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
        "/F2 6 0 R >> >> >>",
        "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
    }));
    test::WaehlerAttrappe waehler;
    QTemporaryDir ordner;
    // Answers the one request for a place to save. The refused first attempt must not use it up,
    // as the second attempt needs it.
    waehler.speichernAntworten = {ordner.filePath("Plan_PDFA.pdf")};

    ASSERT_NO_FATAL_FAILURE(menueWaehlen("pdfa"));
    ASSERT_TRUE(test::warteBis([&] { return meldung().contains("Als PDF/A nicht möglich") && !editor->beschaeftigt(); }))
        << meldung().toStdString();
    // The refusal comes before a place to save is asked for, so the user does not pick a file for
    // nothing.
    EXPECT_TRUE(waehler.anfragen.isEmpty());
    auto* leiste = editor->window()->findChild<QLabel*>(QStringLiteral("meldung"));
    ASSERT_TRUE(leiste);
    EXPECT_TRUE(leiste->findChild<QToolButton*>(QStringLiteral("meldung_schliessen"))) << "stays until closed";
    auto* einbetten = leiste->findChild<QToolButton*>(QStringLiteral("meldung_aktion"));
    ASSERT_TRUE(einbetten);
    EXPECT_EQ(einbetten->text(), "Schriften einbetten …");
    // The button in the message opens the same fonts dialog as the command does.
    einbetten->click();

    QDialog* d = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (d = test::offenerDialog("schriften_dialog")) != nullptr; }));
    klicken(d, "schriften_einbetten");
    klicken(d, "schriften_ok");
    ASSERT_TRUE(test::warteBis([&] { return meldung().contains("neu gesetzt") && !editor->beschaeftigt(); }));
    EXPECT_EQ(meldung(), "2 Textobjekte neu gesetzt");
    const QByteArray pdf = gespeichert();
    const QStringList zeilen =
        QString::fromUtf8(test::programmAusgabe("pdffonts", {}, pdf)).split('\n', Qt::SkipEmptyParts).mid(2);
    // An empty list would let the loop pass, so at least one font must remain after the two
    // heading lines are dropped.
    ASSERT_FALSE(zeilen.isEmpty());
    for (const QString& z : zeilen)
        EXPECT_TRUE(z.contains(" yes ")) << z.toStdString();
    const QString text = QString::fromUtf8(test::programmAusgabe("pdftotext", {"DATEI", "-"}, pdf));
    EXPECT_TRUE(text.contains("Hallo Welt") && text.contains("Guten Tag")) << text.toStdString();

    ASSERT_NO_FATAL_FAILURE(menueWaehlen("pdfa"));
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Als PDF/A-2b gespeichert" && !editor->beschaeftigt(); }))
        << meldung().toStdString();
    // Exactly one request over both attempts, made by the second. The bytes it was given are the
    // copy examined next.
    ASSERT_EQ(waehler.anfragen.size(), 1);
    EXPECT_TRUE(test::programmAusgabe("pdfinfo", {"-meta"}, waehler.anfragen[0].daten).contains("<pdfaid:part>2"));
}

TEST_F(GestaltenTest, SchriftenOhneTextSagenEsNachDemLesen) {
    starten(test::pdfMitSeiten({""}));
    // Whether there is any text is known only after reading, so the command has to run to its end
    // before the message and the missing dialog mean anything.
    fertig(editor->gestalten()._schriftenErsetzen());
    EXPECT_EQ(meldung(), "Das PDF enthält keinen Text mit Schriften");
    EXPECT_FALSE(test::dialogSichtbar("schriften_dialog"));
}

TEST_F(GestaltenTest, NeueEbeneEinmal) {
    starten(test::pdfMitSeiten({"Eins"}));
    zukunft::Ablauf<void> lauf = editor->gestalten()._ebeneNeu();
    // The spaces around the name are dropped, as the message shows, so the second attempt with the
    // bare name meets the same layer.
    ASSERT_NO_FATAL_FAILURE(textEingeben(" Elektro "));
    fertig(lauf);
    EXPECT_EQ(meldung(), "Ebene \"Elektro\" angelegt. Anmerkung wählen und \"Ebene zuweisen\" antippen");
    lauf = editor->gestalten()._ebeneNeu();
    ASSERT_NO_FATAL_FAILURE(textEingeben("Elektro"));
    fertig(lauf);
    EXPECT_EQ(meldung(), "Die Ebene \"Elektro\" gibt es schon");
    // The refused duplicate adds nothing: one layer remains after two attempts.
    EXPECT_EQ(bearbeitung->daten().ebenen.size(), 1);
}

// The pages may move while the addresses are searched: each link follows
// the page its address is on.
TEST_F(GestaltenTest, WebadressenFolgenIhrerSeite) {
    starten(test::pdfMitSeiten({"Ohne Adresse", "Siehe www.example.org"}));
    const QFuture<void> lauf = editor->struktur()._webadressenVerlinken();
    // The list is a copy, but its pointers lead to the same page entries. Swapping them changes
    // the order and leaves the pages themselves as they are.
    QList<SeitenEintragPtr> liste = bearbeitung->eintraege();
    std::swap(liste[0], liste[1]);
    // Done without waiting in between, right after the search was started. A link stored by page
    // index would now land on the page without an address.
    bearbeitung->seitenSetzen(liste);
    ASSERT_TRUE(test::warteBis([&] { return lauf.isFinished() && !editor->beschaeftigt(); }));
    EXPECT_EQ(meldung(), "1 Link angelegt");
    EXPECT_EQ(bearbeitung->eintraege()[0]->anmerkungen.size(), 1) << "the page with the address, now first";
    EXPECT_TRUE(bearbeitung->eintraege()[1]->anmerkungen.isEmpty());
}

TEST_F(GestaltenTest, BereinigenZaehltUndEntferntBeimSpeichern) {
    // One script, reached through the catalogue's name tree, and two document properties. The Info
    // object is not linked from the pages or the catalogue, so the trailer has to name it.
    const QList<std::pair<qint64, QByteArray>> objekte{
        {1, "<< /Type /Catalog /Pages 2 0 R /Names << /JavaScript << /Names [(init) 4 0 R] >> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"},
        {4, "<< /S /JavaScript /JS (var a = 1;) >>"},
        {5, "<< /Title (Bericht) /Author (Anna) >>"},
    };
    starten(test::pdfAusNummerierten(objekte, 1, " /Info 5 0 R"));
    // The raw data must have been read before the command is chosen.
    warteAuf(bearbeitung->rohdatenGelesen());
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("bereinigen"));
    QDialog* d = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (d = test::offenerDialog("bereinigen_dialog")) != nullptr; }));
    klicken(d, "bereinigen_ok");
    ASSERT_TRUE(test::warteBis([&] { return !meldung().isEmpty() && !editor->beschaeftigt(); }));
    // Title and Author are the two properties, object 4 the one script. So far this is an
    // announcement; the saved copy below shows the removal.
    EXPECT_EQ(meldung(), "Entfernt: 2 Eigenschaften, 1 Skripte. Wirksam beim Speichern.");
    const QByteArray pdf = gespeichert();
    // qpdf writes out the objects as text. A search in the raw bytes could miss names and strings
    // that sit in compressed object streams.
    const QByteArray json = test::programmAusgabe("qpdf", {"--json=2", "DATEI"}, pdf);
    EXPECT_FALSE(json.contains("/JavaScript") || json.contains("Bericht") || json.contains("Anna"));
}

TEST_F(GestaltenTest, KennwortschutzAesUndVorherFrageBeiSignatur) {
    starten(test::pdfMitSeiten({"Vertraulich"}));
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("kennwort"));
    QDialog* d = dialog("kennwort_dialog");
    ASSERT_TRUE(d);
    test::element<QLineEdit>(d, "kennwort_1")->setText("geheim");
    test::element<QLineEdit>(d, "kennwort_2")->setText("geheim");
    klicken(d, "kennwort_ok");
    ASSERT_TRUE(test::warteBis([&] { return !meldung().isEmpty(); }));
    EXPECT_EQ(meldung(), "Kennwortschutz wird beim Speichern gesetzt (AES-256)");
    // Builds the menu anew, so that the hints reflect the protection just set. The same is done
    // after its removal.
    editor->menue()._hauptmenue(false);
    for (const Befehl& b : editor->menue().befehle())
        if (b.id == "kennwort")
            EXPECT_EQ(b.hinweis, "an (AES-256)");
    // Revision 6 of the standard security handler is the one that goes with AES-256. The password
    // is passed along because the file no longer opens without it.
    const QString schutz = QString::fromUtf8(
        test::programmAusgabe("qpdf", {"--show-encryption", "--password=geheim", "DATEI"}, gespeichert()));
    EXPECT_TRUE(schutz.contains("R = 6")) << schutz.toStdString();

    // Taken away again: the hint turns back.
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("kennwort"));
    klicken(dialog("kennwort_dialog"), "kennwort_entfernen");
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Kennwortschutz wird beim Speichern entfernt"; }));
    // Not just the hint changes: the document no longer holds any protection to apply on saving.
    EXPECT_FALSE(bearbeitung->daten().schutz);
    editor->menue()._hauptmenue(false);
    for (const Befehl& b : editor->menue().befehle())
        if (b.id == "kennwort")
            EXPECT_EQ(b.hinweis, "aus");
}

TEST_F(GestaltenTest, SigniertesDokumentFragtVorDemSchutz) {
    const QByteArray signiert = test::seiteMitUnterschriftsfeld();
    starten(signiert);
    // Fills in and accepts the password dialog, then returns the command while it is still
    // running, since the question about the signatures comes next.
    const auto schuetzen = [&] {
        zukunft::Ablauf<void> lauf = editor->schuetzen()._kennwort();
        QDialog* d = dialog("kennwort_dialog");
        test::element<QLineEdit>(d, "kennwort_1")->setText("geheim");
        test::element<QLineEdit>(d, "kennwort_2")->setText("geheim");
        klicken(d, "kennwort_ok");
        return lauf;
    };
    zukunft::Ablauf<void> lauf = schuetzen();
    QDialog* frage = dialog("kennwort_signaturen_frage");
    ASSERT_TRUE(frage);
    // The question names the signature field concerned, so the user can tell what is at stake.
    EXPECT_TRUE(test::element<QLabel>(frage, "kennwort_signaturen_frage_text")->text().contains("Unterschrift1"));
    klicken(frage, "kennwort_signaturen_frage_abbrechen");
    fertig(lauf);
    // Cancelling the question drops the password entered before it; the second run has to enter it
    // again.
    EXPECT_FALSE(bearbeitung->daten().schutz);

    lauf = schuetzen();
    klicken(dialog("kennwort_signaturen_frage"), "kennwort_signaturen_ok");
    fertig(lauf);
    EXPECT_TRUE(bearbeitung->daten().schutz);
}

TEST_F(GestaltenTest, HintergrundAufDerAktuellenSeiteUndEntfernenOhneHintergrund) {
    starten(test::pdfMitSeiten({"Eins", "Zwei", "Drei"}));
    const qsizetype vorher = schritte();
    zukunft::Ablauf<void> lauf = editor->gestalten()._hintergrund();
    klicken(dialog("hintergrund_dialog"), "hintergrund_entfernen");
    fertig(lauf);
    EXPECT_EQ(meldung(), "Hintergrund entfernt");
    // The message appears even so, but an undo step without any change would make the user undo
    // nothing.
    EXPECT_EQ(schritte(), vorher) << "nothing to remove, no step";

    // "Aktuelle Seite" is the viewer's page, also in the organiser with marks.
    editor->_modusSetzen(EditorModus::seiten);
    // Marks page 3 while the viewer stays on page 1, so the two choices lead to different pages.
    editor->kontext().seitenAuswahl() = {2};
    lauf = editor->gestalten()._hintergrund();
    QDialog* d = dialog("hintergrund_dialog");
    ASSERT_TRUE(d);
    auto* seiten = test::element<QComboBox>(d, "hintergrund_seiten");
    EXPECT_EQ(seiten->currentData().toString(), "markiert");
    // With marks present the list starts on "markiert". The other entry is found by its data,
    // independent of label and position.
    seiten->setCurrentIndex(seiten->findData(QStringLiteral("aktuell")));
    klicken(d, "hintergrund_farbe_1");
    klicken(d, "hintergrund_ok");
    fertig(lauf);
    EXPECT_EQ(meldung(), "Hintergrund gesetzt, wird beim Speichern fest eingefügt");
    QList<qsizetype> zusaetze;
    for (const SeitenEintragPtr& e : bearbeitung->eintraege())
        zusaetze << e->zusaetze.size();
    // The background sits on the viewer's page 1 and not on the marked page 3.
    EXPECT_EQ(zusaetze, (QList<qsizetype>{1, 0, 0}));
}

TEST_F(GestaltenTest, OhneAenderungsrechtVerweigertWasDieRechteVerlangen) {
    // The empty user password lets the file open without asking, but then with restricted rights.
    // The owner password is never given, so changes stay forbidden.
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"Eins"}), "", "eigner", {"--modify=none"});
    ASSERT_TRUE(geschuetzt);
    starten(*geschuetzt);
    ASSERT_FALSE(bearbeitung->daten().rechte.aendern);
    const QString verboten = "Die Berechtigungen dieses PDFs erlauben keine Änderungen";
    fertig(editor->gestalten()._einfaerben());
    EXPECT_EQ(meldung(), verboten);
    // Clears the message, because the next command must produce the same text: a leftover would
    // pass for its answer.
    editor->_meldung(QString());
    fertig(editor->gestalten()._schriftenErsetzen());
    EXPECT_EQ(meldung(), verboten);
    fertig(editor->schuetzen()._kennwort());
    // The protection command has its own wording, so the earlier message cannot be mistaken for
    // it.
    EXPECT_TRUE(meldung().startsWith("Die Berechtigungen dieses PDFs verbieten das Ändern des Schutzes"));
    EXPECT_FALSE(test::dialogSichtbar("kennwort_dialog"));

    // Grey as well, before its question.
    editor->_meldung(QString());
    zukunft::Ablauf<void> lauf = editor->gestalten()._graustufen();
    const QFuture<void> grau = lauf.future();
    // Waits for either outcome: the command ends, or it wrongly asks first. In this test grau is
    // the future, not the helper of that name.
    ASSERT_TRUE(test::warteBis([&] { return grau.isFinished() || test::dialogSichtbar("grau_frage"); }));
    if (test::dialogSichtbar("grau_frage")) {
        ADD_FAILURE() << "asked first";
        // Closes the unexpected question so that the command can end; otherwise the wait below
        // would run out.
        test::offenerDialog("grau_frage")->reject();
    }
    fertig(lauf);
    EXPECT_EQ(meldung(), verboten);
}

TEST_F(GestaltenTest, UeberlagernNurMarkierteSeitenUndUnlesbaresSagtEsSo) {
    starten(test::pdfMitSeiten({"Eins", "Zwei", "Drei"}));
    test::WaehlerAttrappe waehler;
    // The picker hands these out in order: a readable file for the first run, and for the second
    // one that starts like a PDF but has no content.
    waehler.oeffnenAntworten = {
        QList<GewaehlteDatei>{{"rahmen.pdf", std::nullopt, test::pdfMitSeiten({"Planrahmen"})}},
        QList<GewaehlteDatei>{{"kaputt.pdf", std::nullopt, QByteArray("%PDF-1.7 kein PDF")}},
    };
    editor->_modusSetzen(EditorModus::seiten);
    editor->kontext().seitenAuswahl() = {0, 2};
    const auto waehlen = [&] {
        zukunft::Ablauf<void> lauf = editor->gestalten()._ueberlagern();
        QDialog* d = dialog("ueberlagern_dialog");
        auto* ok = test::element<QPushButton>(d, "ueberlagern_ok");
        test::element<QPushButton>(d, "ueberlagern_datei")->click();
        // The button is enabled once the chosen file has arrived, and a click before that would
        // have no effect.
        EXPECT_TRUE(test::warteBis([&] { return ok->isEnabled(); }));
        ok->click();
        return lauf;
    };
    const qsizetype vorher = schritte();
    fertig(waehlen());
    EXPECT_EQ(meldung(), "2 Seiten überlagert");
    // Both marked pages change in a single undo step.
    EXPECT_EQ(schritte(), vorher + 1);
    const QStringList seiten = test::seitenTexte(gespeichert());
    EXPECT_EQ((QList<bool>{seiten[0].contains("Planrahmen"), seiten[1].contains("Planrahmen"),
                           seiten[2].contains("Planrahmen")}),
              (QList<bool>{true, false, true}));

    fertig(waehlen());
    EXPECT_EQ(meldung(), "kaputt.pdf lässt sich nicht öffnen");
    // An unreadable file leaves the undo stack as the first run left it. The marks are still set,
    // so missing pages are not the reason.
    EXPECT_EQ(schritte(), vorher + 1);
}

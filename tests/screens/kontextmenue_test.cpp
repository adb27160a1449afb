// The text-selection menu of the editor on a fake viewer: which entries it
// offers for the selection and the permissions, and the markups and links
// its entries make.
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/pdf_ansicht.h"
#include "screens/falscher_viewer.h"
#include "screens/pdf_editor.h"
#include "screens/editor/dienste.h"
#include "screens/editor/kommentare.h"
#include "widgets/text_kontextmenue.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrlQuery>

using namespace velmor;

namespace {

// One range on page `seite` (1-based): "Zeile eins\nZeile zwei", the two
// lines 20 points apart.
TextBereich zweiZeilen(int seite) {
    // Characters 0 to 9 are the first line, 10 is the line break and 11 to 20 are the second line.
    TextBereich b;
    b.seite = seite;
    b.seitenText = QStringLiteral("Zeile eins\nZeile zwei");
    for (int i = 0; i < b.seitenText.size(); ++i) {
        // The line break still counts to the first line, so its box runs from x 132 to 137, just
        // past the last letter, which ends at 72 + 54 + 5 = 131. The second line starts again at x
        // 72, because 11 is taken off its index.
        const bool zweite = i > 10;
        const double x = 72 + 6 * (zweite ? i - 11 : i);
        const double y = zweite ? 680 : 700;
        b.zeichenBoxen << PdfRechteck{x, y, x + 5, y + 10};
    }
    // The range is half open: 0 to 21 selects the whole page text.
    b.start = 0;
    b.ende = static_cast<int>(b.seitenText.size());
    return b;
}

// Each test sets the selection in `viewer.bereiche`, builds the menu with aufbau() and then
// presses an entry with klicken(). The order matters, since klicken() works on the menu that the
// last aufbau() left in `menue`.
class KontextmenueTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        // The web search ends here instead of in a browser, and the test reads the address from
        // `geoeffnet`.
        pdfEditorDienste().adresseOeffnen = [this](const QUrl& u) { geoeffnet << u; };
        pdf = test::pdfMitSeiten({"Seite 1", "Seite 2", "Seite 3"});
    }
    void starten(const QByteArray& daten) {
        oeffnen(daten, QStringLiteral("Bericht.pdf"));
        // One rectangle for each of the three pages of `pdf`, stacked with gaps of 8: 8 + 842 + 8
        // = 858, and 858 + 842 + 8 = 1708.
        viewer.rechtecke = {QRectF(8, 8, 595, 842), QRectF(8, 858, 595, 842), QRectF(8, 1708, 595, 842)};
        editorZeigen(daten, {}, {.steuerung = &viewer});
    }
    void TearDown() override {
        // The menu was made by the editor; it goes before it.
        menue.reset();
        test::EditorTest::TearDown();
    }
    // Asks the editor for the menu directly, without a right click, and returns the ids of its
    // rows in order, with "-" for a separator. An empty list means that no menu of the expected
    // type came back.
    QStringList aufbau() {
        KontextMenueAnfrage a;
        a.auswahlAktiviert = true;
        a.position = {100, 100};
        a.schliessen = [] {};
        menue.reset(qobject_cast<TextKontextMenue*>(editor->kommentare()._kontextMenue(a)));
        return menue ? menue->aufbau() : QStringList();
    }
    // Rows are found by object name, "kontext_" plus the id. A missing row ends only this helper,
    // though the test is marked as failed.
    void klicken(const char* id) {
        QWidget* zeile = test::element(menue.get(), QStringLiteral("kontext_") + QLatin1String(id));
        ASSERT_TRUE(zeile) << id;
        menue->show();
        QTest::mouseClick(zeile, Qt::LeftButton);
    }
    // The dialog is a window of its own, so it is searched among the top-level widgets. Hidden
    // ones are skipped, so that a dialog already closed by an earlier case is not taken for the
    // new one. Callers poll this until it is no longer null.
    QDialog* textDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"text_dialog" && w->isVisible())
                return qobject_cast<QDialog*>(w);
        return nullptr;
    }

    QByteArray pdf;
    test::FalscherViewer viewer;
    std::unique_ptr<TextKontextMenue> menue;
    QList<QUrl> geoeffnet;
};

}  // namespace

TEST_F(KontextmenueTest, EintraegeFolgenAuswahlUndRechten) {
    // The right to comment comes from the file itself, so that case needs its own encrypted copy,
    // while the right to copy is a switch on the fake viewer.
    const std::optional<QByteArray> ohneKommentare = test::verschluesselt(pdf, "", "eigner", {"--annotate=n"});
    ASSERT_TRUE(ohneKommentare);
    // These entries come and go as a block: they need both a selection and the right to comment.
    const QStringList markups{"hervorheben", "unterstreichen", "durchstreichen", "ersetzen", "-",
                              "kommentar",   "link",           "lesezeichen"};
    struct Fall {
        const char* name;
        bool auswahl;
        bool kopieren;
        bool kommentieren;
        QStringList eintraege;
    };
    // Without the right to copy, "kopieren" and "web" go, but "suchen" and "vorlesen" stay.
    // Without the right to comment, the bookmark goes too, and one separator remains where the
    // block was, not two in a row.
    const QList<Fall> faelle{
        {"keine Auswahl", false, true, true, {"alles", "-", "lesezeichen", "-", "suchen", "vorlesen", "-", "drucken"}},
        {"Auswahl", true, true, true,
         QStringList{"kopieren", "alles", "aufheben", "-"} + markups +
             QStringList{"-", "suchen", "web", "vorlesen", "-", "drucken"}},
        {"kein Kopieren", true, false, true,
         QStringList{"alles", "aufheben", "-"} + markups + QStringList{"-", "suchen", "vorlesen", "-", "drucken"}},
        {"kein Kommentieren", true, true, false,
         {"kopieren", "alles", "aufheben", "-", "suchen", "web", "vorlesen", "-", "drucken"}},
    };
    for (const Fall& f : faelle) {
        viewer.bereiche = f.auswahl ? QList<TextBereich>{zweiZeilen(1)} : QList<TextBereich>{};
        viewer.kopierenDarf = f.kopieren;
        // The menu belongs to the old editor and has to go before it; starten() then makes a new
        // editor for this case's file.
        menue.reset();
        editor.reset();
        ASSERT_NO_FATAL_FAILURE(starten(f.kommentieren ? pdf : *ohneKommentare));
        // Makes sure the right was really read from the file, so that a wrong menu below is not
        // blamed on the wrong cause.
        ASSERT_EQ(bearbeitung->daten().rechte.kommentieren, f.kommentieren);
        EXPECT_EQ(aufbau(), f.eintraege) << f.name;
    }
}

// A bookmark from the selection: named by its text on one line, at most 120
// characters, on the page the selection starts on; without a selection the
// page shown and its default name.
TEST_F(KontextmenueTest, LesezeichenAusDerAuswahl) {
    ASSERT_NO_FATAL_FAILURE(starten(pdf));
    TextBereich lang = zweiZeilen(3);
    // Only the text is replaced; the boxes are still the 21 of the short text, so this range suits
    // the bookmark name, not a markup.
    lang.seitenText = QStringLiteral("Lang\t ") + QString(130, QLatin1Char('x'));
    lang.start = 0;
    lang.ende = static_cast<int>(lang.seitenText.size());
    struct Fall {
        const char* name;
        QList<TextBereich> bereiche;
        QString vorschlag;
        int seite;
    };
    // `seite` counts from 0 here, while zweiZeilen() counts from 1. In the long name, tab and
    // blank become one blank, and 5 + 114 + 1 for the ellipsis makes 120 characters.
    const QList<Fall> faelle{
        {"two lines", {zweiZeilen(2)}, QStringLiteral("Zeile eins Zeile zwei"), 1},
        {"too long", {lang}, QStringLiteral("Lang ") + QString(114, QLatin1Char('x')) + QChar(0x2026), 2},
        {"no selection", {}, QStringLiteral("Seite 1"), 0},
    };
    // The cases share one editor, so the bookmarks add up; their titles must differ to be told
    // apart below.
    for (const Fall& f : faelle) {
        viewer.bereiche = f.bereiche;
        ASSERT_TRUE(aufbau().contains(u"lesezeichen")) << f.name;
        klicken("lesezeichen");
        QDialog* d = nullptr;
        ASSERT_TRUE(test::warteBis([&] { return (d = textDialog()) != nullptr; })) << f.name;
        auto* eingabe = test::element<QPlainTextEdit>(d, "text_eingabe");
        ASSERT_TRUE(eingabe);
        EXPECT_EQ(eingabe->toPlainText(), f.vorschlag) << f.name;
        // Return confirms the dialog, although the input is a multi-line field.
        QTest::keyClick(eingabe, Qt::Key_Return);
        ASSERT_TRUE(test::warteBis([&] {
            const auto& liste = bearbeitung->daten().lesezeichen;
            return liste && std::any_of(liste->cbegin(), liste->cend(),
                                        [&](const LesezeichenPtr& l) { return l->titel() == f.vorschlag; });
        })) << f.name;
    }
    // The target pages are checked in the saved file, as qpdf reads it, not in the editor's own
    // data.
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf;
    const QJsonArray umriss = test::qpdfJson(gespeichert, {"outlines"}).value("outlines").toArray();
    QMap<QString, int> seiten;
    for (const QJsonValue& u : umriss)
        seiten[u.toObject().value("title").toString()] = u.toObject().value("destpageposfrom1").toInt();
    // A missing title gives 0, which matches no case, because the expected pages start at 1.
    for (const Fall& f : faelle)
        EXPECT_EQ(seiten.value(f.vorschlag), f.seite + 1) << f.name;
}

// The last row prints, with the shortcut the print command has everywhere.
TEST_F(KontextmenueTest, DruckenOeffnetDenDruckdialog) {
    ASSERT_NO_FATAL_FAILURE(starten(pdf));
    viewer.bereiche = {zweiZeilen(2)};
    int dialoge = 0;
    // Keeps the test away from a real printer.
    pdfEditorDienste().drucken = [](std::shared_ptr<AnsichtDokument>, const DruckAuftrag&, DruckFortschritt,
                                    const QString&) { return QtFuture::makeReadyFuture(0); };
    // An empty result stands for a cancelled dialog, so only its opening is counted.
    pdfEditorDienste().druckDialog = [&](QWidget*, int, std::shared_ptr<AnsichtDokument>) {
        ++dialoge;
        return QtFuture::makeReadyFuture(std::optional<DruckAuftrag>());
    };
    ASSERT_EQ(aufbau().last(), u"drucken");
    QWidget* zeile = test::element(menue.get(), QStringLiteral("kontext_drucken"));
    ASSERT_TRUE(zeile);
    const QLabel* kuerzel = zeile->findChild<QLabel*>(QStringLiteral("kontext_kuerzel"));
    ASSERT_TRUE(kuerzel);
    EXPECT_EQ(kuerzel->text(), u"Strg+P");
    klicken("drucken");
    EXPECT_TRUE(test::warteBis([&] { return dialoge == 1; }));
}

// The selection covers pages 1 and 3, so page 2 in between must stay untouched.
TEST_F(KontextmenueTest, HervorhebenUeberZweiSeitenIstEinSchritt) {
    ASSERT_NO_FATAL_FAILURE(starten(pdf));
    viewer.bereiche = {zweiZeilen(1), zweiZeilen(3)};
    aufbau();
    klicken("hervorheben");
    const auto& e = bearbeitung->eintraege();
    ASSERT_EQ(e[0]->anmerkungen.size(), 1);
    EXPECT_TRUE(e[1]->anmerkungen.isEmpty());
    ASSERT_EQ(e[2]->anmerkungen.size(), 1);
    const AnmerkungPtr a = e[0]->anmerkungen[0];
    // The right edge is 131, the end of the last letter; the box of the line break, up to 137,
    // must not widen the first line.
    EXPECT_EQ(a->art, AnmerkungsArt::hervorheben);
    // Two lines: top-left and bottom-right of each, top line first.
    EXPECT_EQ(a->punkte, (QList<PdfPunkt>{{72, 710}, {131, 700}, {72, 690}, {131, 680}}));
    EXPECT_TRUE(viewer.bereiche.isEmpty()) << "the selection is cleared";
    bearbeitung->rueckgaengig();
    EXPECT_TRUE(bearbeitung->eintraege()[0]->anmerkungen.isEmpty());
    EXPECT_TRUE(bearbeitung->eintraege()[2]->anmerkungen.isEmpty()) << "one undo step for both pages";

    // A selection of blanks only makes nothing.
    TextBereich leer = zweiZeilen(1);
    // Character 5 is the blank between "Zeile" and "eins".
    leer.start = 5;
    leer.ende = 6;
    viewer.bereiche = {leer};
    aufbau();
    klicken("unterstreichen");
    EXPECT_EQ(meldung(), "Im markierten Bereich ist kein Text");
    EXPECT_TRUE(bearbeitung->eintraege()[0]->anmerkungen.isEmpty());
}

TEST_F(KontextmenueTest, LinkZurSeiteUndWebsuche) {
    ASSERT_NO_FATAL_FAILURE(starten(pdf));
    viewer.bereiche = {zweiZeilen(2)};
    aufbau();
    klicken("link");
    QDialog* dialog = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (dialog = textDialog()) != nullptr; }));
    auto* feld = test::element<QPlainTextEdit>(dialog, "text_eingabe");
    // The dialog offers the selected text with its line break, unlike the bookmark name, which is
    // put on one line.
    EXPECT_EQ(feld->toPlainText(), "Zeile eins\nZeile zwei");
    // A bare number becomes a link to that page, stored as "seite:3".
    feld->setPlainText("3");
    QTest::mouseClick(test::element(dialog, "text_ok"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return !bearbeitung->eintraege()[1]->anmerkungen.isEmpty(); }));
    const AnmerkungPtr link = bearbeitung->eintraege()[1]->anmerkungen[0];
    EXPECT_EQ(link->art, AnmerkungsArt::link);
    EXPECT_EQ(link->text, "seite:3");
    // A link has one rectangle, from the top left of the first line to the bottom right of the
    // second, where a highlight has a pair of points for each line.
    EXPECT_EQ(link->punkte, (QList<PdfPunkt>{{72, 710}, {131, 680}})) << "the box around both lines";

    // The selection is set again, so that the search does not depend on what the link entry leaves
    // behind.
    viewer.bereiche = {zweiZeilen(2)};
    aufbau();
    klicken("web");
    ASSERT_EQ(geoeffnet.size(), 1);
    EXPECT_EQ(geoeffnet[0].scheme(), "https");
    // QUrlQuery does not turn "+" into a blank, so both spellings of a blank are accepted here.
    // The line break of the selection has to arrive as a blank as well.
    EXPECT_EQ(QUrlQuery(geoeffnet[0]).queryItemValue("q", QUrl::FullyDecoded).replace('+', ' '),
              "Zeile eins Zeile zwei");
}

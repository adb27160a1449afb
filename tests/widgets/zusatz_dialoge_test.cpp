// The additions, background and clean-up dialogs, driven by their keys; the
// clean-up's answer applied to a real document and saved.

#include "data/dokument/dokument_laden.h"
#include "gemeinsam/frist.h"
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "widgets/zusatz_dialoge.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

// Fixes the language, because the tests compare visible German texts. Passing nullopt afterwards
// removes the choice, so a test that switches to English leaves nothing behind for the next one.
class ZusatzDialoge : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

// Builds a PDF stream object. /Length counts only the bytes of the content, not the line breaks
// around it: "Anlage" gives 6. The caller passes the other dictionary entries without the angle
// brackets.
QByteArray strom(const QByteArray& kopf, const QByteArray& inhalt) {
    return "<< " + kopf + " /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
}

}  // namespace

TEST_F(ZusatzDialoge, WasserzeichenUndKopfzeileMitIhrenVorgaben) {
    // The dialog call returns a future at once and the dialog stays open. The test therefore finds
    // the window by name, works its controls and only then waits for the answer.
    auto antwort = dokument_dialoge::zusatzDialog(nullptr, false, true);
    QDialog* d = test::offenerDialog("zusatz_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Wasserzeichen");
    // The second argument decides whether the dialog offers removal, the third whether it is for a
    // watermark. A watermark has no choice of position and always answers with the middle.
    EXPECT_FALSE(d->findChild<QWidget*>("zusatz_entfernen"));
    EXPECT_FALSE(d->findChild<QWidget*>("zusatz_lage"));
    test::element<QPushButton>(d, "zusatz_ok")->click();
    std::optional<ZusatzWahl> w = warteAuf(antwort);
    ASSERT_TRUE(w && w->zusatz);
    EXPECT_EQ(std::tuple(w->entfernen, w->nurAktuelle), std::tuple(false, false));
    EXPECT_EQ(w->zusatz->text, "ENTWURF");
    EXPECT_EQ(w->zusatz->lage, ZusatzLage::mitte);
    // The colour carries the opacity in its top byte: 0x40 is 64 of 255, about a quarter, over
    // black.
    EXPECT_EQ(std::tuple(w->zusatz->groesse, w->zusatz->winkel, w->zusatz->farbe), std::tuple(72.0, 45.0, 0x40000000u));

    antwort = dokument_dialoge::zusatzDialog(nullptr, true, true);
    d = test::offenerDialog("zusatz_dialog");
    // The slider counts in percent, so 5 means 0.05; times 255 that is 12.75, rounded to 13 or
    // 0x0D in the top byte of the colour.
    test::element<QSlider>(d, "zusatz_deckkraft")->setValue(5);
    test::element<QComboBox>(d, "zusatz_farbe")->setCurrentIndex(2);
    // The angle slider counts in hundredths of a degree. -3049 stands for -30.49 and the answer is
    // rounded to whole degrees, -30.
    test::element<QSlider>(d, "zusatz_winkel")->setValue(-3049);
    test::element<QCheckBox>(d, "zusatz_aktuelle")->setChecked(true);
    test::element<QPushButton>(d, "zusatz_ok")->click();
    w = warteAuf(antwort);
    EXPECT_EQ(w->zusatz->farbe, 0x0DC62828u) << "opacity 0.05 gives the byte 13";
    EXPECT_EQ(w->zusatz->winkel, -30);
    EXPECT_TRUE(w->nurAktuelle);

    antwort = dokument_dialoge::zusatzDialog(nullptr, true, false);
    d = test::offenerDialog("zusatz_dialog");
    EXPECT_EQ(d->windowTitle(), "Kopf-/Fußzeile und Seitenzahlen");
    test::element<QPushButton>(d, "zusatz_ok")->click();
    w = warteAuf(antwort);
    EXPECT_EQ(w->zusatz->text, "Seite {seite} von {seiten}");
    EXPECT_EQ(w->zusatz->lage, ZusatzLage::untenMitte);
    // A header or footer starts small, level and fully opaque, unlike the watermark.
    EXPECT_EQ(std::tuple(w->zusatz->groesse, w->zusatz->winkel, w->zusatz->farbe), std::tuple(10.0, 0.0, 0xFF000000u));
    EXPECT_EQ(std::tuple(w->zusatz->startnummer, w->zusatz->stellen), std::tuple(1, 0));

    antwort = dokument_dialoge::zusatzDialog(nullptr, true, false);
    d = test::offenerDialog("zusatz_dialog");
    test::element<QPushButton>(d, "zusatz_entfernen")->click();
    // Removing closes the dialog by itself, and the answer holds nothing but the flag, so no
    // addition is applied along with it.
    EXPECT_EQ(warteAuf(antwort), (ZusatzWahl{.entfernen = true}));

    antwort = dokument_dialoge::zusatzDialog(nullptr, true, false);
    d = test::offenerDialog("zusatz_dialog");
    QTest::keyClick(d, Qt::Key_Escape);
    // Cancelling gives no value at all, which the caller can tell apart from the wish to remove.
    EXPECT_EQ(warteAuf(antwort), std::nullopt);

    // The colour names follow a change of language.
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    antwort = dokument_dialoge::zusatzDialog(nullptr, false, false);
    d = test::offenerDialog("zusatz_dialog");
    EXPECT_EQ(test::element<QComboBox>(d, "zusatz_farbe")->itemText(0), "Black");
    QTest::keyClick(d, Qt::Key_Escape);
    // Waits for the closed dialog to finish, so that it does not reach into the next test.
    warteAuf(antwort);
}

TEST_F(ZusatzDialoge, TextPlatzhalterUndNummernfelder) {
    auto antwort = dokument_dialoge::zusatzDialog(nullptr, false, false);
    QDialog* d = test::offenerDialog("zusatz_dialog");
    auto* text = test::element<QLineEdit>(d, "zusatz_text");
    auto* ok = test::element<QPushButton>(d, "zusatz_ok");
    QWidget* erste = test::element(d, "zusatz_erste");
    // Spaces alone do not count as text, so there is nothing to confirm.
    text->setText("   ");
    EXPECT_FALSE(ok->isEnabled());

    text->setText("Akte Blatt");
    // Position 5 is just after "Akte ". The placeholder {seite} has 7 characters, so the cursor
    // must end up at 12, behind it, ready for further typing.
    text->setCursorPosition(5);
    test::element<QPushButton>(d, "zusatz_platzhalter_0")->click();
    EXPECT_EQ(text->text(), "Akte {seite}Blatt");
    EXPECT_EQ(text->cursorPosition(), 12);
    // Selects "Blatt", the 5 characters from position 12. A placeholder replaces a selection as
    // typed text would, instead of being added beside it.
    text->setSelection(12, 5);
    test::element<QPushButton>(d, "zusatz_platzhalter_4")->click();
    EXPECT_EQ(text->text(), "Akte {seite}{nr}");
    EXPECT_TRUE(ok->isEnabled());
    // The field for the first number is of use only while the text contains a number to count;
    // with plain "Akte" it disappears.
    EXPECT_TRUE(erste->isVisible());
    text->setText("Akte");
    EXPECT_FALSE(erste->isVisible());
    QTest::keyClick(d, Qt::Key_Escape);
    warteAuf(antwort);

    struct Fall {
        QString erste, stellen;
        int startnummer, stellenWert;
    };
    // Wrong input is corrected rather than refused. "abc" and an empty field give the first number
    // 1, and " 7 " is read as 7. The digits are kept between 0 and 12: "20" becomes 12, "-3"
    // becomes 0, and "6" stays.
    for (const Fall& f : {Fall{"abc", "20", 1, 12}, Fall{" 7 ", "-3", 7, 0}, Fall{"", "6", 1, 6}}) {
        antwort = dokument_dialoge::zusatzDialog(nullptr, false, false);
        d = test::offenerDialog("zusatz_dialog");
        test::element<QLineEdit>(d, "zusatz_text")->setText("{nr}");
        test::element<QLineEdit>(d, "zusatz_erste")->setText(f.erste);
        test::element<QLineEdit>(d, "zusatz_stellen")->setText(f.stellen);
        // The first entry of the position list is the top left corner.
        test::element<QComboBox>(d, "zusatz_lage")->setCurrentIndex(0);
        test::element<QPushButton>(d, "zusatz_ok")->click();
        const auto w = warteAuf(antwort);
        EXPECT_EQ(std::tuple(w->zusatz->startnummer, w->zusatz->stellen), std::tuple(f.startnummer, f.stellenWert))
            << f.erste.toStdString() << "|" << f.stellen.toStdString();
        EXPECT_EQ(w->zusatz->lage, ZusatzLage::obenLinks);
    }
}

TEST_F(ZusatzDialoge, HintergrundFarbeBildUndSeiten) {
    // Stands in for the file picker and has to exist before a dialog asks for a file.
    test::WaehlerAttrappe waehler;
    auto antwort = schuetzen_dialoge::hintergrundDialog(nullptr, false);
    QDialog* d = test::offenerDialog("hintergrund_dialog");
    ASSERT_TRUE(d);
    auto* seiten = test::element<QComboBox>(d, "hintergrund_seiten");
    // Without marked pages there are two choices, all pages and the current one.
    EXPECT_EQ(seiten->count(), 2);
    EXPECT_EQ(seiten->currentData().toString(), "alle");
    test::element<QPushButton>(d, "hintergrund_ok")->click();
    EXPECT_EQ(warteAuf(antwort), (HintergrundWahl{std::nullopt, 0xFFFFF8E1u, "alle"}));

    // A picture, then a swatch: the colour and no picture.
    waehler.oeffnenAntworten = {QList<GewaehlteDatei>{{"a.png", std::nullopt, "BILD"}},
                                QList<GewaehlteDatei>{{"b.png", std::nullopt, "ZWEI"}}};
    antwort = schuetzen_dialoge::hintergrundDialog(nullptr, true);
    d = test::offenerDialog("hintergrund_dialog");
    // When pages are marked, they are the preselected target.
    EXPECT_EQ(test::element<QComboBox>(d, "hintergrund_seiten")->currentData().toString(), "markiert");
    auto* bild = test::element<QPushButton>(d, "hintergrund_bild");
    bild->click();
    // The picture arrives after the click, not during it. Without the wait the swatch could be
    // clicked first, and the late picture would then win over the colour.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bild->text().contains("Bild gewählt"); }, test::haengtNachMs));
    test::element<QPushButton>(d, "hintergrund_farbe_2")->click();
    test::element<QPushButton>(d, "hintergrund_ok")->click();
    // Picture and colour exclude each other and the last choice counts, so the swatch has
    // discarded the picture.
    EXPECT_EQ(warteAuf(antwort), (HintergrundWahl{std::nullopt, 0xFFE3F2FDu, "markiert"}));

    antwort = schuetzen_dialoge::hintergrundDialog(nullptr, false);
    d = test::offenerDialog("hintergrund_dialog");
    bild = test::element<QPushButton>(d, "hintergrund_bild");
    bild->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bild->text().contains("Bild gewählt"); }, test::haengtNachMs));
    test::element<QComboBox>(d, "hintergrund_seiten")->setCurrentIndex(1);
    test::element<QPushButton>(d, "hintergrund_ok")->click();
    // The other direction: the chosen picture displaces the colour that is preset when the dialog
    // opens.
    EXPECT_EQ(warteAuf(antwort), (HintergrundWahl{QByteArray("ZWEI"), std::nullopt, "aktuell"}));

    antwort = schuetzen_dialoge::hintergrundDialog(nullptr, false);
    d = test::offenerDialog("hintergrund_dialog");
    test::element<QPushButton>(d, "hintergrund_entfernen")->click();
    // Neither picture nor colour means that the background is to be removed. It is a real answer
    // with its pages, not the empty one of a cancelled dialog.
    EXPECT_EQ(warteAuf(antwort), (HintergrundWahl{std::nullopt, std::nullopt, "alle"}));
}

TEST_F(ZusatzDialoge, BereinigenOhneEtwasIstGesperrt) {
    // All five counts are zero, so no part can be chosen and the button stays locked; leaving by
    // Escape must still work.
    auto antwort = schuetzen_dialoge::bereinigenDialog(nullptr, 0, 0, 0, 0, 0);
    QDialog* d = test::offenerDialog("bereinigen_dialog");
    ASSERT_TRUE(d);
    for (const char* teil : {"metadaten", "anhaenge", "skripte", "kommentare", "lesezeichen"})
        EXPECT_FALSE(test::element<QCheckBox>(d, QStringLiteral("bereinigen_") + teil)->isEnabled()) << teil;
    EXPECT_FALSE(test::element<QPushButton>(d, "bereinigen_ok")->isEnabled());
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(warteAuf(antwort), std::nullopt);
}

TEST_F(ZusatzDialoge, BereinigenGespeichertUndRueckgaengig) {
    // A small document with something for each part: a script and dok.txt in the name trees, two
    // annotations, one bookmark, and title and author in the info dictionary. anlage.txt hangs on
    // annotation 6 and not on the document, which matters for what the clean-up may take.
    const QList<std::pair<qint64, QByteArray>> objekte{
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 12 0 R /Names << /JavaScript << /Names [(init) 8 0 R] >> "
            "/EmbeddedFiles << /Names [(dok.txt) 9 0 R] >> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R] >>"},
        {5, "<< /Type /Annot /Subtype /Text /Rect [200 200 220 220] /NM (fremd1) /T (Bert) /Contents (Hallo) >>"},
        {6, "<< /Type /Annot /Subtype /FileAttachment /Rect [100 100 120 120] /Contents (Anlage) /FS << /Type "
            "/Filespec /F (anlage.txt) /UF (anlage.txt) /EF << /F 7 0 R >> >> >>"},
        {7, strom("/Type /EmbeddedFile", "Anlage")},
        {8, "<< /S /JavaScript /JS (var a = 1;) >>"},
        {9, "<< /Type /Filespec /F (dok.txt) /UF (dok.txt) /EF << /F 10 0 R >> >>"},
        {10, strom("/Type /EmbeddedFile", "Dok")},
        {11, "<< /Title (Bericht) /Author (Anna) >>"},
        {12, "<< /Type /Outlines /First 13 0 R /Last 13 0 R /Count 1 >>"},
        {13, "<< /Title (Kapitel) /Parent 12 0 R /Dest [3 0 R /Fit] >>"},
    };
    auto m = warteAuf(dokument_laden::oeffnen(test::pdfAusNummerierten(objekte, 1, " /Info 11 0 R"), "b.pdf"));
    // The counts below come from data that is read after opening, so they are valid only once this
    // has finished.
    warteAuf(m->rohdatenGelesen());
    int dokumentAnhaenge = 0;
    // An attachment with a page belongs to an annotation there. Only those without one are
    // counted, here dok.txt, so the dialog does not announce files that removing attachments
    // leaves alone.
    for (const AnhangPtr& a : m->daten().anhaenge)
        dokumentAnhaenge += a->seite ? 0 : 1;
    const int zeichen = int(warteAuf(lesezeichen_bearbeitung::lesezeichen(*m)).size());
    // In order: attachments, comments, bookmarks, metadata, scripts. The two comments are the note
    // and the file annotation, the two metadata entries title and author.
    ASSERT_EQ(std::tuple(dokumentAnhaenge, schwaerzen_bearbeitung::entfernbareKommentare(*m), zeichen,
                         int(m->daten().metadaten.size()), int(m->daten().skripte.size())),
              std::tuple(1, 2, 1, 2, 1));

    auto antwort = schuetzen_dialoge::bereinigenDialog(
        nullptr, dokumentAnhaenge, schwaerzen_bearbeitung::entfernbareKommentare(*m), zeichen,
        int(m->daten().metadaten.size()), int(m->daten().skripte.size()));
    QDialog* d = test::offenerDialog("bereinigen_dialog");
    ASSERT_TRUE(d);
    for (const char* teil : {"metadaten", "anhaenge", "skripte"})
        EXPECT_TRUE(test::element<QCheckBox>(d, QStringLiteral("bereinigen_") + teil)->isChecked()) << teil;
    // Comments start unticked even though there are some. The bookmarks also need a click before
    // they appear in the answer.
    EXPECT_FALSE(test::element<QCheckBox>(d, "bereinigen_kommentare")->isChecked());
    test::element<QCheckBox>(d, "bereinigen_lesezeichen")->click();
    test::element<QPushButton>(d, "bereinigen_ok")->click();
    const std::optional<BereinigenWahl> w = warteAuf(antwort);
    ASSERT_EQ(w, (BereinigenWahl{.anhaenge = true, .lesezeichen = true, .metadaten = true, .skripte = true}));
    // The order here differs from that of the dialog: comments and bookmarks come before
    // attachments. All of them are plain bools, so the compiler would not notice a swap.
    EXPECT_EQ(warteAuf(schwaerzen_bearbeitung::bereinigen(*m, w->kommentare, w->lesezeichen, w->anhaenge, w->metadaten,
                                                          w->skripte)),
              (BereinigenErgebnis{.anhaenge = 1, .lesezeichen = 1, .metadaten = 2, .skripte = 1}));

    // The saved bytes are examined with outside tools, so the check does not depend on the
    // program's own reading of its files.
    const QByteArray gespeichert = warteAuf(dokument_speichern::speichern(*m)).pdf;
    const QString info = QString::fromUtf8(test::programmAusgabe("pdfinfo", {}, gespeichert));
    EXPECT_FALSE(info.contains("Title:") || info.contains("Author:")) << info.toStdString();
    const QString dateien = QString::fromUtf8(test::programmAusgabe("pdfdetach", {"-list"}, gespeichert));
    // The file of the annotation has to survive, because the comments were kept; only the
    // attachment of the document goes.
    EXPECT_TRUE(dateien.contains("anlage.txt")) << dateien.toStdString();
    EXPECT_FALSE(dateien.contains("dok.txt")) << dateien.toStdString();
    // The search covers the whole file, so neither the name tree nor the script object may be left
    // over.
    EXPECT_FALSE(test::programmAusgabe("qpdf", {"--json=2", "DATEI"}, gespeichert).contains("/JavaScript"));
    EXPECT_TRUE(test::qpdfUmriss(gespeichert).isEmpty());

    // Only the comments are undone.
    EXPECT_EQ(warteAuf(schwaerzen_bearbeitung::bereinigen(*m, true, false, false, false, false)).kommentare, 2);
    EXPECT_EQ(schwaerzen_bearbeitung::entfernbareKommentare(*m), 0);
    // Takes back only the last step. The comments return, while metadata and scripts from the
    // earlier clean-up stay removed.
    m->rueckgaengig();
    EXPECT_EQ(schwaerzen_bearbeitung::entfernbareKommentare(*m), 2);
    EXPECT_TRUE(m->daten().metadaten.isEmpty());
    // The one left is anlage.txt, which came back with its annotation; dok.txt does not return.
    EXPECT_EQ(m->daten().anhaenge.size(), 1);
    EXPECT_EQ(int(m->daten().skripte.size()), 0);
    // The document is closed and the wait makes sure this is complete before m goes out of scope.
    warteAuf(m->dispose());
}

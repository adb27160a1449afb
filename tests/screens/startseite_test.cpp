// The start page: its buttons, the tabs of the last run and the recent
// files, the legal page and the licences, and the language switch of the
// root view.

#include "data/dokument/pdf_bearbeitung.h"
#include "kern/einstellungen.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "l10n/sprache.h"
#include "main.h"
#include "plattform/lizenzen.h"
#include "screens/rechtliches_seite.h"
#include "screens/startseite.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QToolButton>

using namespace velmor;

namespace {

// Drives the root view with simulated clicks and reads back what its widgets show. Stored state
// such as recent files, a session or a language goes into the process-wide settings first, because
// the pages read it when they are built; starten() then builds the view inside fenster. Widgets
// are found by object name, so those names are a contract between the pages and these tests.
// Changes may reach the widgets through queued events, so many checks first let the event queue
// run. Settings, language and open documents are singletons shared by all the windows of a test.
class StartseiteTest : public test::BildschirmTest {
protected:
    // The root view in a window of desktop size, as the host builds it.
    void starten(const QStringList& argumente = {}) { test::appInFenster(fenster, argumente); }
    // Buttons and labels have no common base with a text, so both casts are tried. Any other
    // widget, and a null pointer too, falls through to an empty string, which then fails the
    // comparison with the expected caption.
    QString text(const char* schluessel) {
        auto* w = test::element(&fenster, schluessel);
        if (auto* k = qobject_cast<QAbstractButton*>(w))
            return k->text();
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        return {};
    }
    // A missing button is a fatal failure, but the ASSERT returns only from this helper: the
    // calling test carries on with its next line.
    void klicken(const char* schluessel) {
        auto* k = test::element<QAbstractButton>(&fenster, schluessel);
        ASSERT_NE(k, nullptr);
        QTest::mouseClick(k, Qt::LeftButton);
    }
    // Asked anew at each use, since opening or leaving a page changes the answer. Pages beneath
    // the top one stay in the tree and can still be found by name.
    QWidget* oben() { return test::element<Navigator>(&fenster, "navigator")->currentWidget(); }
    QStringList deutscheTexte(const char* code);

    // Parent of everything a test builds with starten(). As a member of the derived fixture it
    // still exists during TearDown and is destroyed before the destructor of the base runs.
    QWidget fenster;
};

TEST_F(StartseiteTest, ZeigtDieStartknoepfeMitIhrenTexten) {
    starten();
    const QList<std::pair<const char*, const char*>> knoepfe = {
        {"pdf_oeffnen", "PDF öffnen"},
        {"scannen", "Scannen"},
        {"pdfs_zusammenfuehren", "PDFs zusammenführen"},
        {"pdf_aus_bildern", "PDF aus Bildern"},
        {"pdf_aus_text", "PDF aus Text"},
        {"stapel", "Stapelverarbeitung"},
        {"leeres_pdf", "Leeres PDF"},
        {"einstellungen", "Einstellungen"},
        {"rechtliches", "Impressum · Datenschutz"},
    };
    for (const auto& [schluessel, beschriftung] : knoepfe) {
        auto* k = test::element<QPushButton>(&fenster, schluessel);
        ASSERT_NE(k, nullptr);
        // The captions hold ö, ü and ·, which take two bytes each in UTF-8. Read as Latin-1, "PDF
        // öffnen" would become 11 characters instead of 10 and never match.
        EXPECT_EQ(k->text(), QString::fromUtf8(beschriftung));
        EXPECT_TRUE(k->isVisible() && k->isEnabled()) << schluessel;
        EXPECT_FALSE(k->icon().isNull()) << schluessel;
    }
    // Nothing stored: neither the restore button nor the recent list.
    EXPECT_FALSE(test::element(&fenster, "sitzung_wiederherstellen")->isVisible());
    EXPECT_FALSE(test::element(&fenster, "zuletzt_bereich")->isVisible());
}

TEST_F(StartseiteTest, StapelverarbeitungFragtNachPdfs) {
    starten();
    test::WaehlerAttrappe waehler;
    // Queued before the click, so that the flow finds an answer when it asks; nullopt stands for a
    // cancelled dialog.
    waehler.oeffnenAntworten << std::nullopt;
    klicken("stapel");
    test::ereignisseAbarbeiten();
    // Several PDFs are asked for; cancelling ends the flow without a word.
    ASSERT_EQ(waehler.anfragen.size(), 1);
    EXPECT_EQ(waehler.anfragen[0].art, "oeffnen");
    EXPECT_TRUE(waehler.anfragen[0].mehrere);
    // Looked up with findChild because the label need not exist: no label and a hidden one both
    // count as silence.
    auto* meldung = fenster.findChild<QLabel*>("meldung");
    EXPECT_TRUE(!meldung || !meldung->isVisible());
}

TEST_F(StartseiteTest, UnlesbareEinstellungenWerdenEinmalGemeldet) {
    // The file is unreadable at start: the defaults apply, the file is kept
    // aside, and the start page says so once, in the user's language.
    const QString datei = Einstellungen::instanz()._datei();
    QFile kaputt(datei);
    ASSERT_TRUE(kaputt.open(QIODevice::WriteOnly));
    // Opening with WriteOnly has emptied the file, so it now holds an object that breaks off after
    // its first key, without value or closing brace: no parser can accept it as JSON.
    kaputt.write("{\"sprache\": ");
    kaputt.close();
    fenster.resize(1280, 860);
    // Must come after the broken file is written, since the message checked below is about what
    // was found at start.
    appStarten(&fenster, {});
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
    test::ereignisseAbarbeiten();
    auto* meldung = test::element<QLabel>(&fenster, "meldung");
    ASSERT_NE(meldung, nullptr);
    EXPECT_TRUE(meldung->text().startsWith("Die Einstellungen ließen sich nicht lesen; es gelten die Vorgaben."))
        << meldung->text().toStdString();
    EXPECT_TRUE(meldung->text().contains("einstellungen.json.defekt")) << meldung->text().toStdString();

    // Another start page later tells nothing again.
    QWidget zweites;
    // Owned by zweites, which is a window of its own: the search below sees only messages of this
    // second page, not the one still shown in fenster. The report has to be used up by the first
    // page that shows it.
    auto* seite = new Startseite({}, &zweites);
    zweites.show();
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(zweites.findChildren<QLabel*>("meldung").isEmpty());
    (void)seite;
    // The settings still know the name of the file kept aside, which is deleted here so that it
    // does not outlive the test.
    QFile::remove(Einstellungen::instanz().beiseiteGelegt());
}

TEST_F(StartseiteTest, ZuletztGeoeffnetZeigtNameUndPfadUndEntferntEintraege) {
    Einstellungen& e = Einstellungen::instanz();
    // One path for each case of separator. The name is what follows the last slash or backslash on
    // whichever platform the test runs, so C:\Daten\Rechnung.PDF gives Rechnung.PDF; without a
    // separator, name and path are the same.
    e.zuletzt = {QStringLiteral("/home/anna/Berichte/Quartal.pdf"), QStringLiteral("C:\\Daten\\Rechnung.PDF"),
                 QStringLiteral("ohne_trenner.pdf")};
    starten();
    EXPECT_TRUE(test::element(&fenster, "zuletzt_bereich")->isVisible());
    // Reads the tool tips of an entry's labels in child order, which puts the name before the
    // path. Labels without a tool tip are skipped, so exactly two strings are expected for each
    // entry.
    auto titelVon = [&](const char* schluessel) {
        QStringList texte;
        for (QLabel* l : test::element(&fenster, schluessel)->findChildren<QLabel*>())
            if (!l->toolTip().isEmpty())
                texte << l->toolTip();
        return texte;
    };
    EXPECT_EQ(titelVon("zuletzt_0"), QStringList({"Quartal.pdf", "/home/anna/Berichte/Quartal.pdf"}));
    EXPECT_EQ(titelVon("zuletzt_1"), QStringList({"Rechnung.PDF", "C:\\Daten\\Rechnung.PDF"}));
    EXPECT_EQ(titelVon("zuletzt_2"), QStringList({"ohne_trenner.pdf", "ohne_trenner.pdf"}));
    EXPECT_EQ(test::element(&fenster, "zuletzt_entfernen_1")->toolTip(), "Aus der Liste entfernen");

    klicken("zuletzt_entfernen_1");
    test::ereignisseAbarbeiten();
    EXPECT_EQ(e.zuletzt, QStringList({"/home/anna/Berichte/Quartal.pdf", "ohne_trenner.pdf"}));
    // The rows are numbered anew after a removal: the third file moves from zuletzt_2 to
    // zuletzt_1, and no row may keep the old last number.
    EXPECT_EQ(titelVon("zuletzt_1"), QStringList({"ohne_trenner.pdf", "ohne_trenner.pdf"}));
    EXPECT_TRUE(fenster.findChildren<QWidget*>("zuletzt_2").isEmpty());

    // Both clicks aim at number 0. After the first, the remaining file must already have moved up
    // to it, although no events are handled in between; otherwise one path would stay in the list.
    klicken("zuletzt_entfernen_0");
    klicken("zuletzt_entfernen_0");
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(e.zuletzt.isEmpty());
    EXPECT_FALSE(test::element(&fenster, "zuletzt_bereich")->isVisible());
}

TEST_F(StartseiteTest, ZuletztGeoeffnetZeigtAusEinerLangenListeDieZwoelfNeuesten) {
    // A settings file may hold any number of recent paths; the page shows
    // the twelve newest and keeps the rest where they were.
    Einstellungen& e = Einstellungen::instanz();
    // Filled directly and before the page is built, so the limit has to come from the page itself
    // and not from the way entries are added.
    for (int i = 0; i < 100000; ++i)
        e.zuletzt << QStringLiteral("/tmp/%1.pdf").arg(i);
    starten();
    // Rows count from 0: zuletzt_11 is the twelfth and must exist exactly once, zuletzt_12 would
    // be a thirteenth.
    EXPECT_EQ(fenster.findChildren<QWidget*>("zuletzt_11").size(), 1);
    EXPECT_TRUE(fenster.findChildren<QWidget*>("zuletzt_12").isEmpty());
    EXPECT_EQ(e.zuletzt.size(), 100000);
}

TEST_F(StartseiteTest, ZuletztGeoeffnetHoltVerdecktGeoeffnetesNachWennDieSeiteWiederKommt) {
    // A file opened while the page is covered (as a document's tab covers
    // it) reaches the list when the page shows again, not before.
    starten();
    QWidget* seite = test::element(&fenster, "startseite");
    ASSERT_NE(seite, nullptr);
    seite->hide();
    Einstellungen::instanz().geoeffnet(QStringLiteral("/home/anna/Neu.pdf"));
    // The row must not exist at all yet, not merely be invisible, so the children are searched
    // instead of asking for visibility. The show() that follows is what brings the list up to
    // date.
    EXPECT_TRUE(fenster.findChildren<QWidget*>("zuletzt_0").isEmpty());
    seite->show();
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(test::element(&fenster, "zuletzt_bereich")->isVisible());
    auto* eintrag = test::element(&fenster, "zuletzt_0");
    ASSERT_NE(eintrag, nullptr);
    EXPECT_TRUE(eintrag->isVisible());
    QStringList texte;
    for (QLabel* l : eintrag->findChildren<QLabel*>())
        texte << l->toolTip();
    EXPECT_TRUE(texte.contains("/home/anna/Neu.pdf")) << texte.join(", ").toStdString();

    // Emptied while covered, the list is gone when the page is back.
    seite->hide();
    Einstellungen::instanz().vergessen(QStringLiteral("/home/anna/Neu.pdf"));
    seite->show();
    test::ereignisseAbarbeiten();
    EXPECT_FALSE(test::element(&fenster, "zuletzt_bereich")->isVisible());
}

TEST_F(StartseiteTest, FehlendeDateiWirdGemeldetUndAusDerListeGenommen) {
    QTemporaryDir ordner;
    const QString weg = ordner.filePath(QStringLiteral("geloescht.pdf"));
    const QString text = ordner.filePath(QStringLiteral("notiz.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kein pdf");
    f.close();
    Einstellungen& e = Einstellungen::instanz();
    // The first path was never created; the second exists on disk but is no PDF. Both have to end
    // with the same message.
    e.zuletzt = {weg, text};
    starten();
    // The row is taken as a plain widget, since klicken() accepts buttons only.
    QTest::mouseClick(test::element(&fenster, "zuletzt_0"), Qt::LeftButton);
    // The entry is removed some time after the click, so the test waits for the list to shrink
    // from two to one. The events handled next let the page renumber its rows, so that zuletzt_0
    // is the text file when it is clicked below.
    ASSERT_TRUE(test::warteBis([&] { return e.zuletzt.size() == 1; }));
    test::ereignisseAbarbeiten();
    EXPECT_EQ(text, e.zuletzt.value(0));
    auto* meldung = test::element<QLabel>(&fenster, "meldung");
    ASSERT_NE(meldung, nullptr);
    EXPECT_EQ(meldung->text(), weg + " gibt es nicht mehr");
    // A file of another type counts as missing too.
    QTest::mouseClick(test::element(&fenster, "zuletzt_0"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return e.zuletzt.isEmpty(); }));
    test::ereignisseAbarbeiten();
    EXPECT_EQ(test::element<QLabel>(&fenster, "meldung")->text(), text + " gibt es nicht mehr");
}

TEST_F(StartseiteTest, WiederherstellenZaehltDieGespeichertenPfade) {
    Einstellungen& e = Einstellungen::instanz();
    // The button counts stored paths without looking at the disk: three entries give "3 PDFs",
    // whether or not the files exist.
    e.sitzung = {QStringLiteral("/a.pdf"), QStringLiteral("/b.pdf"), QStringLiteral("/weg.pdf")};
    starten();
    auto* k = test::element<QPushButton>(&fenster, "sitzung_wiederherstellen");
    EXPECT_TRUE(k->isVisible());
    EXPECT_EQ(k->text(), "Letzte Sitzung wiederherstellen (3 PDFs)");
    // One PDF is counted in the singular.
    const struct {
        const char* sprache;
        QStringList pfade;
        const char* text;
    } faelle[] = {
        {"de", {"/a.pdf"}, "Letzte Sitzung wiederherstellen (1 PDF)"},
        {"en", {"/a.pdf", "/b.pdf"}, "Restore last session (2 PDFs)"},
        {"en", {"/b.pdf"}, "Restore last session (1 PDF)"},
    };
    // The same button is checked in every round, so k must survive both the change of language and
    // the new session; only its text is set anew.
    for (const auto& f : faelle) {
        Sprache::setzeGewaehlt(QString::fromLatin1(f.sprache));
        e.sitzungMerken(f.pfade);
        test::ereignisseAbarbeiten();
        EXPECT_EQ(k->text().toStdString(), f.text);
    }
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    // An empty session hides the button without deleting it, which is why k can still be asked
    // afterwards.
    e.sitzungMerken({});
    test::ereignisseAbarbeiten();
    EXPECT_FALSE(k->isVisible());
}

TEST_F(StartseiteTest, WiederherstellenOeffnetDieGutenUndMeldetDieFehlenden) {
    QTemporaryDir ordner;
    const QString a = test::dateiSchreiben(ordner.path(), "a.pdf", test::pdfMitSeiten({"A"}));
    const QString b = test::dateiSchreiben(ordner.path(), "b.pdf", test::pdfMitSeiten({"B"}));
    Einstellungen& e = Einstellungen::instanz();
    // The missing file stands between the two good ones: it must neither stop the restore nor
    // leave a gap, so a and b end up as tabs 0 and 1 in their stored order.
    e.sitzung = {a, ordner.filePath("weg.pdf"), b};
    starten();
    klicken("sitzung_wiederherstellen");
    // Opening takes time. The tabs are read straight after this wait, so the message has to come
    // once the last file is open. One missing file is reported in the singular.
    ASSERT_TRUE(test::warteBis([&] {
        auto* meldung = fenster.findChild<QLabel*>("meldung");
        return meldung && meldung->isVisible() && meldung->text() == "1 Datei gibt es nicht mehr";
    }));
    const auto& tabs = Arbeitsbereich::instanz().dokumente();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0]->bearbeitung->pfad(), a);
    EXPECT_EQ(tabs[1]->bearbeitung->pfad(), b);
}

TEST_F(StartseiteTest, RechtlichesZeigtImpressumUndDatenschutzUndKehrtZurueck) {
    starten();
    klicken("rechtliches");
    auto* seite = qobject_cast<RechtlichesSeite*>(oben());
    ASSERT_NE(seite, nullptr);
    auto* tabs = test::element<QTabWidget>(&fenster, "rechtliches_tabs");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(0), "Impressum");
    EXPECT_EQ(tabs->tabText(1), "Datenschutz");
    // toPlainText() drops the markup and separates paragraphs with line breaks, so title and date
    // line can be compared as the first two lines.
    const QString impressum = test::element<QTextBrowser>(&fenster, "impressum_text")->toPlainText();
    EXPECT_TRUE(impressum.startsWith("Impressum\nVelmor PDF · Stand 1. November 2026\n")) << impressum.toStdString();
    EXPECT_TRUE(impressum.contains("Angaben gemäß § 5 DDG"));
    EXPECT_TRUE(impressum.contains("PDFium unter der BSD-Lizenz"));
    const QString datenschutz = test::element<QTextBrowser>(&fenster, "datenschutz_text")->toPlainText();
    EXPECT_TRUE(datenschutz.startsWith("Datenschutzerklärung\n"));

    // The whole text can be selected and copied.
    auto* browser = test::element<QTextBrowser>(&fenster, "impressum_text");
    EXPECT_TRUE(browser->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Copies through the real clipboard of the platform and replaces what was on it; equality with
    // the plain text shows that the selection left nothing out.
    browser->selectAll();
    browser->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), browser->toPlainText());

    klicken("rechtliches_zurueck");
    test::ereignisseAbarbeiten();
    EXPECT_EQ(oben()->objectName(), "startseite");
    // Going back has to take the page out of the tree, not just cover it. The events handled
    // before this check give a deferred deletion time to run.
    EXPECT_TRUE(fenster.findChildren<RechtlichesSeite*>().isEmpty());
}

TEST_F(StartseiteTest, RechtstexteInIhrerSpracheOhneLueckenMitDatumDerOberflaeche) {
    // German and Portuguese have texts of their own, every other language
    // the English ones; the date line is the interface language's, and the
    // texts name the licence button as it reads.
    struct Fall {
        const char* code;
        // The title and date line come from the interface language even where the body is English:
        // Spanish expects "Aviso legal" above "Information pursuant to Section 5 DDG".
        QString kopf;
        QString impressum;
        QString datenschutz;
        QString lizenzen;
    };
    const QList<Fall> faelle = {
        {"de", "Impressum\nVelmor PDF · Stand 1. November 2026\n", "Angaben gemäß § 5 DDG", "1. Verantwortlicher",
         "„Lizenzen“"},
        {"en", "Legal notice\nVelmor PDF · As of November 1, 2026\n", "Information pursuant to Section 5 DDG",
         "1. Controller", "“Licences”"},
        {"es", "Aviso legal\nVelmor PDF · Versión del 1 de noviembre de 2026\n", "Information pursuant to Section 5 DDG",
         "1. Controller", "“Licencias”"},
        {"tr", "Künye\nVelmor PDF · Tarih: 1 Kasım 2026\n", "Information pursuant to Section 5 DDG", "1. Controller",
         "“Lisanslar”"},
        {"pt", "Aviso legal\nVelmor PDF · Versão de 1º de novembro de 2026\n",
         "Informações conforme o § 5 da DDG", "1. Controlador", "“Licenças”"},
    };
    // Matches an opening bracket, anything but a closing one, then the closing bracket: "[Name]"
    // and even "[]" are found, a lone "[" is not. A match means that a blank in the text was never
    // filled in.
    const QRegularExpression platzhalter(QStringLiteral("\\[[^\\]]*\\]"));
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.code);
        Sprache::setzeGewaehlt(QString::fromLatin1(f.code));
        // Built without the root view and only after the language is chosen, so each round reads
        // texts made for its own language; the page is destroyed at the end of the round.
        RechtlichesSeite seite;
        const QString impressum = seite.findChild<QTextBrowser*>("impressum_text")->toPlainText();
        const QString datenschutz = seite.findChild<QTextBrowser*>("datenschutz_text")->toPlainText();
        EXPECT_TRUE(impressum.startsWith(f.kopf)) << impressum.left(120).toStdString();
        EXPECT_TRUE(impressum.contains(f.impressum));
        EXPECT_TRUE(impressum.contains(f.lizenzen)) << impressum.toStdString();
        EXPECT_TRUE(datenschutz.contains(f.datenschutz));
        EXPECT_FALSE(impressum.contains(platzhalter)) << impressum.toStdString();
        EXPECT_FALSE(datenschutz.contains(platzhalter)) << datenschutz.toStdString();
        // The token marks where the name of the licence button goes, so it must be gone once the
        // name has been put in.
        EXPECT_FALSE(impressum.contains("{lizenzen}"));
    }
    // The Portuguese texts have no English left in them.
    Sprache::setzeGewaehlt(QStringLiteral("pt"));
    RechtlichesSeite seite;
    const QString alles = seite.findChild<QTextBrowser*>("impressum_text")->toPlainText() +
                          seite.findChild<QTextBrowser*>("datenschutz_text")->toPlainText();
    // The spaces around "the" keep the same letters inside a longer word from counting.
    for (const char* englisch : {"Licences", "Germany", "Contact", "November", " the ", "rights"})
        EXPECT_FALSE(alles.contains(QString::fromLatin1(englisch))) << englisch;
    // Drops the choice again, so that Portuguese does not carry over into a later test of the same
    // process.
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST_F(StartseiteTest, LizenzenNennenPdfiumUndDieTrennmuster) {
    starten();
    klicken("rechtliches");
    klicken("lizenzen");
    auto* liste = test::element<QListWidget>(&fenster, "lizenzen_liste");
    ASSERT_NE(liste, nullptr);
    QStringList pakete;
    for (int i = 0; i < liste->count(); ++i)
        pakete << liste->item(i)->text();
    // Whole entries are compared, so "Qt" must be an entry of its own and is not satisfied by a
    // longer name that contains it.
    for (const char* paket : {"PDFium", "Qt", "OpenSSL", "nlohmann/json", "zlib", "Deutsche Trennmuster (hyph-de-1996)"})
        EXPECT_TRUE(pakete.contains(QString::fromUtf8(paket))) << paket;

    // Selects a package and reads the text at once, with no events handled in between: the page
    // must fill the field directly when the row changes. A name not in the list gives row -1,
    // which selects nothing.
    auto textVon = [&](const QString& paket) {
        liste->setCurrentRow(static_cast<int>(pakete.indexOf(paket)));
        return test::element<QPlainTextEdit>(&fenster, "lizenz_text")->toPlainText();
    };
    EXPECT_TRUE(textVon("PDFium").contains("Copyright 2014 The PDFium Authors"));
    EXPECT_TRUE(textVon("PDFium").contains("Neither the name of Google Inc."));
    const QString trennmuster = textVon("Deutsche Trennmuster (hyph-de-1996)");
    EXPECT_TRUE(trennmuster.contains("Stephan Hennig")) << trennmuster.toStdString();
    EXPECT_TRUE(trennmuster.contains("Permission is hereby granted, free of charge"));
    // The line breaks of the licence must survive; a text run together into one line would still
    // pass the checks above.
    EXPECT_TRUE(trennmuster.contains('\n'));
    EXPECT_TRUE(textVon("Qt").contains("GNU LESSER GENERAL PUBLIC LICENSE"));
    EXPECT_TRUE(textVon("OpenSSL").contains("Apache License"));
    EXPECT_TRUE(textVon("nlohmann/json").contains("Niels Lohmann"));
    EXPECT_TRUE(textVon("zlib").contains("Jean-loup Gailly"));

    // The patterns themselves travel with the program as well.
    QFile muster(QStringLiteral(":/assets/trennmuster/hyph-de-1996.pat.txt"));
    // The path starting with a colon names a resource built into the program, so this needs no
    // file on disk. The lower bound on the size catches an empty or cut-off copy.
    EXPECT_TRUE(muster.open(QIODevice::ReadOnly));
    EXPECT_GT(muster.size(), 100000);

    klicken("lizenzen_zurueck");
    test::ereignisseAbarbeiten();
    // Going back leaves one page only: from the licences to the legal page, not straight to the
    // start page.
    EXPECT_EQ(oben()->objectName(), "rechtliches_seite");
}

TEST_F(StartseiteTest, SpeichernDerSpracheSchaltetJedenBildschirmUm) {
    starten();
    klicken("rechtliches");
    ASSERT_EQ(oben()->objectName(), "rechtliches_seite");
    EXPECT_EQ(test::element<QTabWidget>(&fenster, "rechtliches_tabs")->tabText(0), "Impressum");

    // The settings dialog is opened from the start page beneath.
    klicken("einstellungen");
    // The click reaches the covered start page because the simulated event is sent to the button
    // itself, whatever lies on top of it.
    auto* sprache = test::element<QComboBox>(&fenster, "einstellung_sprache");
    ASSERT_NE(sprache, nullptr);
    // Chosen by its language code and not by position or caption, so the order of the list and the
    // language of its entries do not matter.
    sprache->setCurrentIndex(sprache->findData(QStringLiteral("en")));
    klicken("einstellungen_ok");
    test::ereignisseAbarbeiten();

    EXPECT_EQ(Einstellungen::instanz().sprache, "en");
    EXPECT_EQ(Sprache::aktiv(), "en");
    // The start page is still covered by the legal page here, yet its texts must have changed too:
    // the switch reaches pages beneath the top one.
    EXPECT_EQ(text("pdf_oeffnen"), "Open PDF");
    EXPECT_EQ(text("rechtliches"), "Legal notice · Privacy");
    EXPECT_EQ(text("start_untertitel"), "The PDF workbench for reading, commenting, forms and signatures");
    auto* tabs = test::element<QTabWidget>(&fenster, "rechtliches_tabs");
    EXPECT_EQ(tabs->tabText(0), "Legal notice");
    // The date in the body shows that the document was loaded anew and not only the tab titles
    // translated.
    EXPECT_TRUE(test::element<QTextBrowser>(&fenster, "impressum_text")->toPlainText().contains("November 1, 2026"));
    EXPECT_EQ(text("lizenzen"), "Licences");
}

namespace {

// Every text a widget tree shows: labels, buttons, tool tips, entries of
// drop-down lists (without the language list, whose entries are each
// language's own name), tab titles, window titles and rich texts.
QStringList sichtbareTexte(QWidget* wurzel) {
    QStringList texte;
    QList<QWidget*> alle = wurzel->findChildren<QWidget*>();
    // findChildren() leaves out the root itself, whose window title and tool tip count as well.
    alle.prepend(wurzel);
    for (QWidget* w : alle) {
        // Visibility is judged relative to the root, so what lies in a hidden branch is skipped.
        // Of a tab widget, only the current page gives its contents, while the titles of all tabs
        // are read below.
        if (!w->isVisibleTo(wurzel) && w != wurzel)
            continue;
        texte << w->toolTip() << w->windowTitle();
        if (auto* l = qobject_cast<QLabel*>(w))
            texte << l->text();
        if (auto* k = qobject_cast<QAbstractButton*>(w))
            texte << k->text();
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->objectName() != u"einstellung_sprache")
            for (int i = 0; i < c->count(); ++i)
                texte << c->itemText(i);
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i)
                texte << t->tabText(i);
        // Split into lines, so that each is judged by itself and a failure names the one line
        // instead of the whole document.
        if (auto* b = qobject_cast<QTextBrowser*>(w))
            texte << b->toPlainText().split(u'\n');
        if (auto* l = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < l->count(); ++i)
                texte << l->item(i)->text();
    }
    // Widgets without a tool tip or title have added empty strings, which say nothing about the
    // language.
    texte.removeAll(QString());
    return texte;
}

}  // namespace

// The start page, the settings dialog, the legal page and the licences in
// the language `code`: the German texts found in them.
QStringList StartseiteTest::deutscheTexte(const char* code) {
    // Turkish writes ü and ö itself: there only German words count.
    const bool umlaute = QByteArray(code) == "en";
    // Setting and active language are both set before the view is built, so that neither brings
    // back German at start.
    Einstellungen::instanz().sprache = QString::fromLatin1(code);
    Sprache::setzeGewaehlt(Einstellungen::instanz().sprache);
    starten();
    QStringList deutsch;
    // Puts the name of the screen before each hit, so that a failure reads like "Einstellungen:
    // text" and shows where to look.
    const auto pruefen = [&](QWidget* wurzel, const char* wo) {
        for (const QString& t : sichtbareTexte(wurzel))
            if (test::liestSichDeutsch(t, umlaute))
                deutsch << QString::fromLatin1(wo) + ": " + t;
    };
    pruefen(oben(), "Startseite");
    klicken("einstellungen");
    auto* dialog = test::element<QDialog>(&fenster, "einstellungen_dialog");
    // Returns a text instead of an empty list, because the callers take an empty list as success
    // and would pass without having seen the dialog.
    if (!dialog)
        return {QStringLiteral("kein Einstellungsdialog")};
    pruefen(dialog, "Einstellungen");
    // Closed without accepting, so the language under test stays as it was set for the screens
    // that follow.
    dialog->reject();
    test::ereignisseAbarbeiten();
    klicken("rechtliches");
    pruefen(oben(), "Rechtliches");
    klicken("lizenzen");
    pruefen(oben(), "Lizenzen");
    return deutsch;
}

TEST_F(StartseiteTest, AufEnglischKeinDeutschesWort) {
    const QStringList deutsch = deutscheTexte("en");
    // On failure, prints the German texts found, one to a line, each with its screen.
    EXPECT_TRUE(deutsch.isEmpty()) << deutsch.join(u'\n').toStdString();
}

TEST_F(StartseiteTest, AufTuerkischKeinDeutschesWort) {
    const QStringList deutsch = deutscheTexte("tr");
    EXPECT_TRUE(deutsch.isEmpty()) << deutsch.join(u'\n').toStdString();
}

TEST_F(StartseiteTest, GleicheSpracheLoestKeineErneuerungAus) {
    starten();
    // The pointer is used again after the change to French, so a refresh has to set the text of
    // this label and not replace the widget.
    auto* untertitel = test::element<QLabel>(&fenster, "start_untertitel");
    // A text changed behind the page's back stays until a refresh.
    untertitel->setText(QStringLiteral("markiert"));
    // Saves with the language unchanged. If the page were refreshed at every save, the marker
    // would be overwritten here.
    Einstellungen::instanz().speichern();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(untertitel->text(), "markiert");
    // Only the setting is changed and saved, without a call to Sprache: saving alone must notice
    // the difference and refresh the page.
    Einstellungen::instanz().sprache = QStringLiteral("fr");
    Einstellungen::instanz().speichern();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(untertitel->text(), "L'atelier PDF pour lire, commenter, remplir des formulaires et signer");
}

}  // namespace

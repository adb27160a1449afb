// A file whose permissions forbid changes: every command that would change
// it says so before a dialog takes any input, with the message all of them
// give, and the properties show the document information without taking
// any.

#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/anmerkungs_ablage.h"
#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/editor/dienste.h"
#include "screens/editor/menue.h"
#include "data/konformitaet/verschluesseln.h"
#include "plattform/vorlesen.h"
#include "screens/editor/stempel.h"
#include "screens/editor/vorlesen.h"
#include "screens/pdf_editor.h"
#include "widgets/werkzeugleiste.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace velmor;
using test::warteAuf;

namespace {

class RechteBefehleTest : public test::EditorTest {
protected:
    void starten(const QStringList& rechte) {
        const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"Eins", "Zwei"}), "", "eigner", rechte);
        ASSERT_TRUE(geschuetzt);
        oeffnen(*geschuetzt, QStringLiteral("Vertrag.pdf"));
        editorZeigen(*geschuetzt, {.bereit = [this] { return editor->viewer().istBereit(); }});
    }

    // The dialogs shown now.
    static QList<QDialog*> offeneDialoge() {
        QList<QDialog*> offen;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                offen << d;
        return offen;
    }

    // A command just run refused first: its message was given before it
    // handed back, no dialog opened and no busy step began. Whatever did
    // open is closed, so the next command starts from the same state.
    void verweigertSofort(const QString& text) {
        EXPECT_EQ(meldung(), text);
        const QList<QDialog*> offen = offeneDialoge();
        EXPECT_TRUE(offen.isEmpty()) << offen.value(0)->objectName().toStdString();
        EXPECT_FALSE(editor->beschaeftigt());
        for (QDialog* d : offen)
            d->reject();
        ASSERT_TRUE(test::warteBis([&] { return offeneDialoge().isEmpty() && !editor->beschaeftigt(); }));
    }
};

}  // namespace

// Nothing may be changed: the commands that change pages, their content,
// the document's data, comments or fields refuse before any dialog.
TEST_F(RechteBefehleTest, VerweigernVorDemDialog) {
    ASSERT_NO_FATAL_FAILURE(starten({"--modify=none"}));
    ASSERT_FALSE(bearbeitung->daten().rechte.aendern);
    ASSERT_FALSE(bearbeitung->daten().rechte.kommentieren);
    test::WaehlerAttrappe waehler;
    const QStringList befehle{
        "optimieren",    "zuschneiden",     "groesse",           "normalisieren",    "aufteilen",
        "ersetzen",      "einfuegen",       "leer",              "als_bild",         "beschriftung",
        "leere_loeschen", "doppelte_seiten", "gerade",           "scans_aufbereiten", "kopf",
        "wasserzeichen", "hintergrund",     "ueberlagern",       "graustufen",       "einfaerben",
        "schriften",     "text_ersetzen",   "tabelle",           "code",             "ebene_neu",
        "webadressen",   "begriffe",        "xfdf_import",       "kommentare_loeschen", "formular_erkennen",
        "formular_tabs", "formular_rechenfolge", "formular_zuruecksetzen", "formular_importieren",
        "formular_csv",  "muster_schwaerzen", "bereinigen",      "uebergaenge",
    };
    for (const QString& id : befehle) {
        SCOPED_TRACE(id.toStdString());
        editor->_meldung(QString());
        // As the menu and the command search run it.
        editor->menue()._hauptmenue(false);
        const QList<Befehl> liste = editor->menue().befehle();
        const auto befehl = std::find_if(liste.cbegin(), liste.cend(), [&](const Befehl& b) { return b.id == id; });
        ASSERT_NE(befehl, liste.cend());
        ASSERT_TRUE(befehl->aktiv);
        befehl->aktion();
        EXPECT_TRUE(meldung().startsWith("Die Berechtigungen dieses PDFs erlauben kein")) << meldung().toStdString();
        ASSERT_NO_FATAL_FAILURE(verweigertSofort(meldung()));
    }
    EXPECT_TRUE(waehler.anfragen.isEmpty());
}

// The properties show the document information of a file that may not be
// changed, and say why it cannot be edited: nothing typed is lost.
TEST_F(RechteBefehleTest, EigenschaftenNurZumLesen) {
    ASSERT_NO_FATAL_FAILURE(starten({"--modify=none"}));
    const Metadaten vorher = bearbeitung->daten().metadaten;
    QFuture<void> lauf = editor->kontext()._eigenschaften();
    QDialog* d = test::offenerDialog(QStringLiteral("eigenschaften_dialog"));
    ASSERT_TRUE(d);
    auto* titel = test::element<QLineEdit>(d, "eigenschaft_Title");
    titel->setFocus();
    QTest::keyClicks(titel, "Neuer Titel");
    EXPECT_EQ(titel->text(), "") << "takes no input";
    auto* grund = d->findChild<QLabel*>(QStringLiteral("eigenschaften_gesperrt"));
    ASSERT_TRUE(grund);
    EXPECT_EQ(grund->text(), "Die Berechtigungen dieses PDFs erlauben keine Änderungen");
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("eigenschaften_ok")));
    d->reject();
    warteAuf(lauf);
    EXPECT_EQ(bearbeitung->daten().metadaten, vorher);
    EXPECT_FALSE(bearbeitung->ungespeichert());
}

// Comments allowed, changes not: a redaction mark may be drawn (it is a
// comment), but applying it rewrites the page's content, so the command
// refuses before its question.
TEST_F(RechteBefehleTest, SchwaerzenAnwendenNurMitAenderungsrecht) {
    ASSERT_NO_FATAL_FAILURE(starten({"--modify=annotate"}));
    ASSERT_FALSE(bearbeitung->daten().rechte.aendern);
    ASSERT_TRUE(bearbeitung->daten().rechte.kommentieren);
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *bearbeitung, 0, Anmerkung::neu({.art = AnmerkungsArt::schwaerzung, .punkte = {{60, 600}, {200, 650}}}));
    editor->_meldung(QString());
    const QFuture<bool> angewandt = editor->kontext()._schwaerzenAnwenden(true);
    ASSERT_NO_FATAL_FAILURE(verweigertSofort("Die Berechtigungen dieses PDFs erlauben keine Änderungen"));
    EXPECT_FALSE(warteAuf(angewandt));
}

// The tools that change the page text, and those that place a comment
// chosen first (a file, a picture, a stamp, a signature, a recording),
// refuse before anything is typed or chosen: the in-place editor, the
// entry box and the choosers never open for a change the file refuses.
TEST_F(RechteBefehleTest, WerkzeugeVerweigernVorDerEingabe) {
    ASSERT_NO_FATAL_FAILURE(starten({"--modify=none"}));
    test::WaehlerAttrappe waehler;
    int gewaehlt = 0;
    pdfEditorDienste().unterschriftWaehlen = [&](QWidget*) {
        ++gewaehlt;
        return QtFuture::makeReadyFuture(std::optional<Unterschrift>());
    };
    pdfEditorDienste().tonAufnehmen = [&](QWidget*) {
        ++gewaehlt;
        return QtFuture::makeReadyFuture(std::optional<TonAufnahme>());
    };
    auto* leiste = editor->findChild<Werkzeugleiste*>();
    ASSERT_TRUE(leiste);
    const QList<std::pair<QString, QString>> faelle{
        {"werkzeug_text_bearbeiten", "Die Berechtigungen dieses PDFs erlauben keine Änderungen"},
        {"werkzeug_text_hinzufuegen", "Die Berechtigungen dieses PDFs erlauben keine Änderungen"},
        {"werkzeug_anhang", "Die Berechtigungen dieses PDFs erlauben keine Kommentare"},
        {"werkzeug_bild", "Die Berechtigungen dieses PDFs erlauben keine Kommentare"},
        {"werkzeug_stempel", "Die Berechtigungen dieses PDFs erlauben keine Kommentare"},
        {"werkzeug_unterschrift", "Die Berechtigungen dieses PDFs erlauben keine Kommentare"},
        {"werkzeug_ton", "Die Berechtigungen dieses PDFs erlauben keine Kommentare"},
    };
    for (const auto& [id, text] : faelle) {
        SCOPED_TRACE(id.toStdString());
        editor->_meldung(QString());
        const QList<Befehl> liste = leiste->befehle();
        const auto befehl = std::find_if(liste.cbegin(), liste.cend(), [&](const Befehl& b) { return b.id == id; });
        ASSERT_NE(befehl, liste.cend());
        befehl->aktion();
        ASSERT_NO_FATAL_FAILURE(verweigertSofort(text));
        EXPECT_EQ(editor->kontext().steuerung().modus, Modus::hand);
    }
    EXPECT_TRUE(waehler.anfragen.isEmpty());
    EXPECT_EQ(gewaehlt, 0);

    // A tap in the text mode (reached before the file's permissions were
    // known) opens no editor either.
    editor->_meldung(QString());
    warteAuf(editor->kontext()._textAntippen(0, PdfPunkt{60, 700}));
    EXPECT_EQ(meldung(), "Die Berechtigungen dieses PDFs erlauben keine Änderungen");
    EXPECT_FALSE(editor->kontext()._textBearbeitungAuf(0));

    // Embedded files count as comments: the list shows, adding refuses
    // before the chooser.
    editor->_meldung(QString());
    QFuture<void> anhaenge = editor->menue()._anhaenge();
    QPushButton* hinzu = nullptr;
    ASSERT_TRUE(test::warteBis([&] {
        for (QDialog* d : offeneDialoge())
            if ((hinzu = d->findChild<QPushButton*>(QStringLiteral("anhang_hinzufuegen"))))
                return true;
        return false;
    }));
    hinzu->click();
    ASSERT_TRUE(test::warteBis([&] { return !meldung().isEmpty(); }));
    EXPECT_EQ(meldung(), "Die Berechtigungen dieses PDFs erlauben keine Kommentare");
    EXPECT_TRUE(waehler.anfragen.isEmpty());
    for (QDialog* d : offeneDialoge())
        d->reject();
    warteAuf(anhaenge);
}

// Comments forbidden: annotations on the clipboard are not pasted, cutting
// removes nothing, and the message says why instead of reporting a paste
// or a cut that did not happen.
TEST_F(RechteBefehleTest, AblageFuegtOhneKommentarrechtNichtsEin) {
    ASSERT_NO_FATAL_FAILURE(starten({"--modify=none"}));
    ASSERT_FALSE(bearbeitung->daten().rechte.kommentieren);
    const AnmerkungPtr notiz =
        Anmerkung::neu({.art = AnmerkungsArt::notiz, .punkte = {{50, 50}}, .farbe = 0xFFFFEB3B, .text = "Hier"});
    const QObject anderes;
    AnmerkungsAblage::setzen({notiz}, false, 595, 842, &anderes, 0);
    editor->_meldung(QString());
    EXPECT_FALSE(editor->stempel()._einfuegen());
    EXPECT_TRUE(bearbeitung->eintraege()[0]->anmerkungen.isEmpty());
    EXPECT_FALSE(bearbeitung->ungespeichert());
    EXPECT_EQ(meldung(), "Die Berechtigungen dieses PDFs erlauben keine Kommentare");
    EXPECT_FALSE(editor->steuerung().auswahl) << "nothing pasted is selected";

    // A selected annotation cut: refused, not reported as cut.
    const QList<SeitenEintragPtr> seiten = bearbeitung->eintraege();
    editor->steuerung().auswaehlen(Auswahl{notiz, 0});
    editor->_meldung(QString());
    EXPECT_FALSE(editor->stempel()._kopieren(true));
    EXPECT_EQ(meldung(), "Die Berechtigungen dieses PDFs erlauben keine Kommentare");
    EXPECT_EQ(bearbeitung->eintraege(), seiten);
}

// A file that forbids copying: every way its page text, its comments'
// texts or its bookmarks' titles could leave it refuses with the same
// message before any question, chooser or clipboard, whether the text goes
// to a text file, a list, an exchange file, a summary or a clipboard.
TEST_F(RechteBefehleTest, KopierenVerbotenGiltFuerJedenTextWeg) {
    ASSERT_NO_FATAL_FAILURE(starten({"--extract=n"}));
    ASSERT_FALSE(bearbeitung->daten().rechte.kopieren);
    ASSERT_TRUE(bearbeitung->daten().rechte.kommentieren);
    const AnmerkungPtr notiz = Anmerkung::neu({.art = AnmerkungsArt::notiz,
                                               .punkte = {{60, 700}},
                                               .farbe = 0xFFFFC107,
                                               .breite = 1,
                                               .text = QStringLiteral("Vertraulich")});
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, notiz);
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *bearbeitung, 0,
        Anmerkung::neu({.art = AnmerkungsArt::messung, .punkte = {{60, 600}, {200, 600}}, .farbe = 0xFF000000, .breite = 1}));
    test::WaehlerAttrappe waehler;
    const auto menue = [this](const QString& id) {
        return [this, id] {
            editor->menue()._hauptmenue(false);
            const QList<Befehl> liste = editor->menue().befehle();
            const auto befehl = std::find_if(liste.cbegin(), liste.cend(), [&](const Befehl& b) { return b.id == id; });
            ASSERT_NE(befehl, liste.cend());
            befehl->aktion();
        };
    };
    EditorKontext& k = editor->kontext();
    const QList<std::pair<QString, std::function<void()>>> wege{
        {"text_export", menue("text_export")},
        {"word", menue("word")},
        {"excel", menue("excel")},
        {"xfdf_export", menue("xfdf_export")},
        {"fdf_export", menue("fdf_export")},
        {"seiten_kopieren", menue("seiten_kopieren")},
        {"kommentare_csv", [&] { k._kommentarListeExportieren(QStringLiteral("csv")); }},
        {"kommentare_pdf", [&] { k._kommentarListeExportieren(QStringLiteral("pdf")); }},
        {"zusammenfassung", [&] { k._zusammenfassung(); }},
        {"messwerte", [&] { k._messwerteExportieren(); }},
        {"lesezeichen_text", [&] { k._lesezeichenMehr(QStringLiteral("als_text")); }},
        {"lesezeichen_html", [&] { k._lesezeichenMehr(QStringLiteral("als_html")); }},
        {"anmerkung_kopieren",
         [&] {
             k.steuerung().mehrereAuswaehlen(0, {notiz});
             EXPECT_FALSE(k._kopieren(false));
         }},
    };
    for (const auto& [name, weg] : wege) {
        SCOPED_TRACE(name.toStdString());
        editor->_meldung(QString());
        weg();
        ASSERT_NO_FATAL_FAILURE(verweigertSofort("Die Berechtigungen dieses PDFs erlauben kein Kopieren"));
    }
    EXPECT_TRUE(waehler.anfragen.isEmpty());
}

// Reading aloud takes the text out for accessibility: a file that forbids
// copying but grants that (bit 10 of /P, as every file of the current
// method written by others does) is read; one that grants neither refuses
// with the copying message.
TEST_F(RechteBefehleTest, VorlesenFolgtDerFreigabeFuerBarrierefreiheit) {
    ASSERT_NO_FATAL_FAILURE(starten({"--extract=n"}));
    ASSERT_FALSE(bearbeitung->daten().rechte.kopieren);
    Vorlesen& v = editor->vorlesen().vorlesen();
    QSignalSpy gestartet(&v, &Vorlesen::geaendert);
    editor->_meldung(QString());
    editor->vorlesen()._vorlesenStarten(QStringLiteral("seite"));
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt() && !gestartet.isEmpty(); }));
    EXPECT_NE(meldung(), "Die Berechtigungen dieses PDFs erlauben kein Kopieren");
    editor->vorlesen()._vorlesenBeenden();
    editor.reset();
    bearbeitung.reset();
    test::ereignisseAbarbeiten();

    const QByteArray ohneBeides = verschluesselung::verschluesseln(test::pdfMitSeiten({"Eins", "Zwei"}), QString("eigner"),
                                                                  QString(), PdfRechte{true, true, false, true});
    oeffnen(ohneBeides, QStringLiteral("Vertrag.pdf"));
    editorZeigen(ohneBeides, {.bereit = [this] { return editor->viewer().istBereit(); }});
    ASSERT_FALSE(bearbeitung->daten().rechte.kopieren);
    editor->_meldung(QString());
    editor->vorlesen()._vorlesenStarten(QStringLiteral("seite"));
    ASSERT_NO_FATAL_FAILURE(verweigertSofort("Die Berechtigungen dieses PDFs erlauben kein Kopieren"));
}

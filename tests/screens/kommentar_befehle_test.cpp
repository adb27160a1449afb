// The editor's links, comment actions and bookmark commands, called as the
// viewer, the page overlay and the side panel call them: outside addresses
// only after confirmation and only for http, https and mailto; foreign
// comments deleted, saved and read back; bookmarks edited and saved; a
// table of contents set in front of the document.
#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "gemeinsam/frist.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/pdf_editor.h"
#include "screens/editor/lesezeichen.h"
#include "screens/editor/dienste.h"
#include "screens/editor/kommentare.h"
#include "screens/editor/menue.h"
#include "screens/editor/navigation.h"
#include "l10n/sprache.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;

namespace {

// Two A4 pages; page 1 carries a note of another program with a reply.
QByteArray pdfMitFremdem(const QByteArray& text = "Bitte pruefen", const QByteArray& autor = "Anna") {
    // Both pages use the same content, and its /Length is computed from this text, so it can be
    // changed freely.
    const QByteArray inhalt = "BT /F1 24 Tf 72 740 Td (Seite) Tj ET";
    // The objects are numbered by their place in the list, starting at 1: the eighth is the note
    // and the ninth its reply, which points back with /IRT 8 0 R. An object inserted in between
    // would shift these references. Text and author go into PDF strings unescaped, so they must
    // not contain unbalanced brackets or backslashes.
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >> /Contents 4 0 R "
        "/Annots [8 0 R 9 0 R] >>",
        "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >> /Contents 6 0 R >>",
        "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Text /Rect [100 600 120 620] /Contents (" + text + ") /T (" + autor +
            ") /NM (notiz-1) >>",
        "<< /Type /Annot /Subtype /Text /Rect [100 600 120 620] /Contents (Erledigt) /T (Ben) /NM (antwort-1) "
        "/IRT 8 0 R >>",
    });
}

// Replaces the function that opens outside addresses by one that writes them down, so that no test
// starts a browser. Editor commands return a flow that often ends only once a dialog is answered;
// a test therefore starts the command, answers the dialog and then waits with warten.
class KommentarBefehleTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        // The opener is one shared function behind a reference. The former one is kept so that
        // TearDown can put it back, since the replacement captures this fixture and must not
        // outlive it.
        altOeffner = EditorKommentare::_urlOeffner();
        EditorKommentare::_urlOeffner() = [this](const QUrl& url) {
            geoeffnet << url.toString();
            return oeffnenGelingt;
        };
    }
    void TearDown() override {
        // The editor is taken down while the recording opener is still in place, so a late call
        // cannot reach the real one.
        editorAbbauen();
        EditorKommentare::_urlOeffner() = altOeffner;
        test::BildschirmTest::TearDown();
    }
    void starten(const QByteArray& pdf, const QString& name = QStringLiteral("Bericht.pdf")) {
        // Waits until the viewer is ready as well, because links tapped before that are ignored.
        oeffnenUndZeigen(pdf, name, {.bereit = [this] { return editor->viewer().istBereit(); }});
    }
    template <typename T>
    void warten(zukunft::Ablauf<T> ablauf) {
        // A failed ASSERT leaves only the helper it stands in. The calls are wrapped in
        // ASSERT_NO_FATAL_FAILURE so that the test itself stops too, instead of going on with an
        // unfinished command.
        const QFuture<T> f = ablauf.future();
        ASSERT_TRUE(test::warteBis([&] { return f.isFinished(); }));
    }

    EditorKommentare::UrlOeffner altOeffner;
    QStringList geoeffnet;
    // What the recording opener reports back. It is read at each call, so a test can switch to
    // failure after the editor has been set up.
    bool oeffnenGelingt = true;
};

// An own link keeps its target in the text field, either an outside address or "seite:" with a
// page number. The two points are opposite corners of its area.
AnmerkungPtr linkAnmerkung(const QString& ziel) {
    return Anmerkung::neu(
        {.art = AnmerkungsArt::link, .punkte = {{10, 10}, {50, 30}}, .farbe = 0xFFD32F2F, .breite = 2, .text = ziel});
}

}  // namespace

// Sends each address along both ways a link can take: as a link of the PDF and as an own link
// annotation. The last one repeats a forbidden scheme in mixed case, so the refusal must not
// depend on upper or lower case.
TEST_F(KommentarBefehleTest, FremdeSchemasWerdenAbgelehntUndErreichenDenOeffnerNie) {
    ASSERT_NO_FATAL_FAILURE(starten(test::pdfMitSeiten({"1", "2"})));
    for (const QString uri : {"javascript:alert(1)", "file:///etc/passwd", "ftp://beispiel.de/a", "JavaScript:x()"}) {
        editor->_meldung({});
        editor->kommentare()._linkAntippen(PdfLink{1, {}, std::nullopt, uri, true});
        EXPECT_EQ(meldung(), "Dieser Link wird aus Sicherheitsgründen nicht geöffnet") << uri.toStdString();
        // The first way has already left the same message behind. Clearing it makes sure that the
        // second check sees a refusal of its own.
        editor->_meldung({});
        editor->kommentare()._linkAnmerkung(linkAnmerkung(uri));
        EXPECT_EQ(meldung(), "Dieser Link wird aus Sicherheitsgründen nicht geöffnet") << uri.toStdString();
    }
    EXPECT_TRUE(geoeffnet.isEmpty());
}

TEST_F(KommentarBefehleTest, HttpsInGrossbuchstabenFragtUndEinFehlschlagWirdBeiBeidenGemeldet) {
    ASSERT_NO_FATAL_FAILURE(starten(test::pdfMitSeiten({"1", "2"})));
    oeffnenGelingt = false;
    auto pdfLink = editor->kommentare()._linkAntippen(PdfLink{1, {}, std::nullopt, "HTTPS://Beispiel.de/a", true});
    // The command stands still at this question; its flow finishes only after the button has been
    // pressed.
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("link_dialog", "link_oeffnen"));
    ASSERT_NO_FATAL_FAILURE(warten(pdfLink));
    EXPECT_EQ(meldung(), "Link ließ sich nicht öffnen");

    editor->_meldung({});
    auto eigener = editor->kommentare()._linkAnmerkung(linkAnmerkung("mailto:anna@beispiel.de"));
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("link_dialog", "link_oeffnen"));
    ASSERT_NO_FATAL_FAILURE(warten(eigener));
    EXPECT_EQ(meldung(), "Link ließ sich nicht öffnen");
    // Both addresses are listed although opening failed, as the opener records before it reports.
    // The first shows scheme and host in lower case, which is how QUrl writes them, while its path
    // is unchanged.
    EXPECT_EQ(geoeffnet, QStringList({"https://beispiel.de/a", "mailto:anna@beispiel.de"}));

    // Cancelled: nothing opens.
    auto abgebrochen = editor->kommentare()._linkAnmerkung(linkAnmerkung("https://beispiel.de"));
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("link_dialog", "link_dialog_abbrechen"));
    ASSERT_NO_FATAL_FAILURE(warten(abgebrochen));
    // Still the two from before: cancelling must not reach the opener.
    EXPECT_EQ(geoeffnet.size(), 2);
}

// The question before an outside address names it on one line and, when
// a file made it a megabyte long, by its start.
TEST_F(KommentarBefehleTest, LinkFrageNenntDieAdresseInEinerZeile) {
    ASSERT_NO_FATAL_FAILURE(starten(test::pdfMitSeiten({"1"})));
    // A million letters after a valid start, so the address itself is acceptable and just its
    // length is unusual.
    const QString lang = QStringLiteral("https://beispiel.de/") + QString(1'000'000, u'a');
    for (const QString& uri : {QStringLiteral("https://beispiel.de/a\n\n\nb"), lang}) {
        auto link = editor->kommentare()._linkAntippen(PdfLink{1, {}, std::nullopt, uri, true});
        // Either outcome is allowed here: the address may be refused, which ends the flow without
        // a question, or it may be asked about. Waiting for the dialog alone would hang in the
        // first case.
        ASSERT_TRUE(test::warteBis([&] { return link.future().isFinished() || test::dialogSichtbar("link_dialog"); }));
        if (link.future().isFinished())
            continue;  // refused as unsafe: nothing to ask
        QDialog* d = test::offenerDialog("link_dialog");
        const QString text = test::element<QLabel>(d, "link_dialog_text")->text();
        EXPECT_FALSE(text.contains(u'\n')) << text.left(80).toStdString();
        // The limit covers the whole question including its own words, so the address has to be
        // cut well below 300 characters.
        EXPECT_LE(text.size(), 300);
        EXPECT_TRUE(text.startsWith("https://beispiel.de/a")) << text.left(80).toStdString();
        d->reject();
        ASSERT_NO_FATAL_FAILURE(warten(link));
    }
    EXPECT_TRUE(geoeffnet.isEmpty());
}

TEST_F(KommentarBefehleTest, InterneLinksUndSeitenZiele) {
    ASSERT_NO_FATAL_FAILURE(starten(test::pdfMitSeiten({"1", "2", "3"})));
    // Taken as a baseline, because opening the document may already have put views into the
    // history.
    const qsizetype vorher = editor->navigation().verlauf().size();
    editor->kommentare()._linkAntippen(PdfLink{1, {}, LinkZiel{3}, {}, false});
    EXPECT_TRUE(test::warteBis([&] { return editor->viewer().seitenNummer() == 3; }));
    EXPECT_EQ(editor->navigation().verlauf().size(), vorher + 1) << "the view before the jump enters the history";

    // Own "seite:" links jump without a history entry; targets outside the
    // document or without a number do nothing.
    const qsizetype mitte = editor->navigation().verlauf().size();
    // With three pages the valid numbers are 1 to 3: 0 and 4 lie just outside on either side, and
    // the last target is no number at all.
    for (const QString ziel : {"seite:0", "seite:4", "seite:zwei"}) {
        editor->kommentare()._linkAnmerkung(linkAnmerkung(ziel));
        // A jump that must not happen cannot be waited for. Pending events are handled instead,
        // and the page shown must still be 3.
        test::ereignisseAbarbeiten();
        EXPECT_EQ(editor->viewer().seitenNummer(), 3) << ziel.toStdString();
    }
    editor->kommentare()._linkAnmerkung(linkAnmerkung("seite:1"));
    EXPECT_TRUE(test::warteBis([&] { return editor->viewer().seitenNummer() == 1; }));
    EXPECT_EQ(editor->navigation().verlauf().size(), mitte);

    // Any tool but the hand ignores links.
    editor->steuerung().modusSetzen(Modus::auswahl);
    editor->kommentare()._linkAntippen(PdfLink{1, {}, LinkZiel{2}, {}, false});
    test::ereignisseAbarbeiten();
    EXPECT_EQ(editor->viewer().seitenNummer(), 1);
}

TEST_F(KommentarBefehleTest, AnhangWirdUnterSicheremNamenAngeboten) {
    ASSERT_NO_FATAL_FAILURE(starten(test::pdfMitSeiten({"1"})));
    test::WaehlerAttrappe waehler;
    // Two prepared answers, both meaning that the user cancels. Nothing is written, yet the
    // dialog's request is recorded with the name it suggested.
    waehler.speichernAntworten = {std::nullopt, std::nullopt};
    for (const QString name : {"../../.bashrc", ""}) {
        auto a = Anmerkung::neu({.art = AnmerkungsArt::anhang, .punkte = {{10, 10}}, .datei = QByteArray("Inhalt"),
                                 .farbe = 0xFF000000, .breite = 1, .text = name});
        ASSERT_NO_FATAL_FAILURE(warten(editor->kommentare()._linkAnmerkung(a)));
    }
    ASSERT_EQ(waehler.anfragen.size(), 2);
    // The name comes from the file and tries to climb out of the folder. No slash and no double
    // dot may be left in the suggestion, while the recognisable part of the name stays.
    EXPECT_FALSE(waehler.anfragen[0].vorschlag.contains(u'/'));
    EXPECT_FALSE(waehler.anfragen[0].vorschlag.contains(QStringLiteral("..")));
    EXPECT_TRUE(waehler.anfragen[0].vorschlag.contains(QStringLiteral("bashrc")));
    EXPECT_EQ(waehler.anfragen[1].vorschlag, QStringLiteral("Anhang"));
}

// On a file that forbids comments, deleting another program's comment is
// refused with the reason, and no success is told over the refusal:
// nothing was deleted, nothing can be undone.
TEST_F(KommentarBefehleTest, FremderKommentarAufGeschuetzterDateiBleibtOhneErfolgsmeldung) {
    // The owner's restriction forbids changes while the file still opens for reading. The result
    // is empty when the encryption did not work, so it is checked before use.
    const auto geschuetzt = test::verschluesselt(pdfMitFremdem(), "", "eigner", {"--modify=none"});
    ASSERT_TRUE(geschuetzt);
    ASSERT_NO_FATAL_FAILURE(starten(*geschuetzt));
    ASSERT_FALSE(bearbeitung->daten().rechte.kommentieren);
    // The page carries two annotations, but the reply belongs to the note it answers and is not
    // counted as a comment of its own.
    ASSERT_EQ(bearbeitung->eintraege()[0]->fremde.size(), 1);
    auto loeschen = editor->kommentare()._fremdeAntippen(0, bearbeitung->eintraege()[0]->fremde[0]);
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("fremde_dialog", "fremde_loeschen"));
    ASSERT_NO_FATAL_FAILURE(warten(loeschen));
    // A success message that arrived late would replace the refusal. Handling the events first
    // makes sure that the last message is the one compared.
    test::ereignisseAbarbeiten();
    EXPECT_EQ(meldung(), "Die Berechtigungen dieses PDFs erlauben keine Kommentare");
    EXPECT_FALSE(bearbeitung->eintraege()[0]->fremde[0]->entfernt);
    EXPECT_FALSE(bearbeitung->ungespeichert());
}

TEST_F(KommentarBefehleTest, FremderKommentarGeloeschtGespeichertUndWiederGelesen) {
    ASSERT_NO_FATAL_FAILURE(starten(pdfMitFremdem()));
    ASSERT_EQ(bearbeitung->eintraege()[0]->fremde.size(), 1);
    FremdeAnmerkungPtr fremde = bearbeitung->eintraege()[0]->fremde[0];

    // A reply and a status, then deletion through the comment's dialog.
    auto antwort = editor->kommentare()._kommentarAktion(0, fremde, "antworten");
    ASSERT_NO_FATAL_FAILURE(textEingeben("  Gesehen  "));
    ASSERT_NO_FATAL_FAILURE(warten(antwort));
    // Taken from the document again after each action, so the checks look at its current state and
    // not at a pointer obtained before the change.
    fremde = bearbeitung->eintraege()[0]->fremde[0];
    ASSERT_EQ(fremde->eigeneAntworten.size(), 1);
    // The surrounding spaces typed above are removed before the reply is stored.
    EXPECT_EQ(fremde->eigeneAntworten[0].text, "Gesehen");
    ASSERT_NO_FATAL_FAILURE(warten(editor->kommentare()._kommentarAktion(0, fremde, "status:accepted")));
    fremde = bearbeitung->eintraege()[0]->fremde[0];
    EXPECT_EQ(fremde->status, KommentarStatus::angenommen);
    // An unknown status does not fail; it clears the one set before. The next call sets it again
    // with a capital letter, which shows that case is ignored and leaves "angenommen" as the state
    // that is saved.
    ASSERT_NO_FATAL_FAILURE(warten(editor->kommentare()._kommentarAktion(0, fremde, "status:unbekannt")));
    EXPECT_EQ(bearbeitung->eintraege()[0]->fremde[0]->status, KommentarStatus::keiner);
    ASSERT_NO_FATAL_FAILURE(warten(editor->kommentare()._kommentarAktion(0, bearbeitung->eintraege()[0]->fremde[0], "status:Accepted")));

    // Saved with reply and status: both read back.
    const QByteArray mitAntwort = test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf;
    auto zurueck = test::warteAuf(dokument_laden::oeffnen(mitAntwort, "x.pdf", {}, {}));
    ASSERT_EQ(zurueck->eintraege()[0]->fremde.size(), 1);
    EXPECT_EQ(zurueck->eintraege()[0]->fremde[0]->status, KommentarStatus::angenommen);
    QStringList texte;
    for (const Antwort& a : zurueck->eintraege()[0]->fremde[0]->alleAntworten())
        texte << a.text;
    EXPECT_TRUE(texte.contains("Gesehen")) << texte.join('|').toStdString();
    // The second document is closed explicitly, and the test waits for that before it goes on with
    // the first.
    test::warteAuf(zurueck->dispose());

    fremde = bearbeitung->eintraege()[0]->fremde[0];
    auto loeschen = editor->kommentare()._fremdeAntippen(0, fremde);
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("fremde_dialog", "fremde_loeschen"));
    ASSERT_NO_FATAL_FAILURE(warten(loeschen));
    EXPECT_EQ(meldung(), "Kommentar gelöscht (Rückgängig mit Strg+Z)");
    // Deletion only marks the comment. It stays in the list with its mark, which is what undo and
    // redo switch back and forth.
    EXPECT_TRUE(bearbeitung->eintraege()[0]->fremde[0]->entfernt);
    bearbeitung->rueckgaengig();
    EXPECT_FALSE(bearbeitung->eintraege()[0]->fremde[0]->entfernt);
    // The deletion is applied once more, as the file saved next is meant to lack the comment.
    bearbeitung->wiederholen();

    const QByteArray ohne = test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf;
    auto wieder = test::warteAuf(dokument_laden::oeffnen(ohne, "y.pdf", {}, {}));
    EXPECT_TRUE(wieder->eintraege()[0]->fremde.isEmpty()) << "the comment and its replies are gone";
    test::warteAuf(wieder->dispose());
}

TEST_F(KommentarBefehleTest, LesezeichenBearbeitenUndSpeichern) {
    ASSERT_NO_FATAL_FAILURE(starten(test::pdfMitSeiten({"1", "2", "3", "4"})));
    // Creates a bookmark for a page index counted from 0 by answering the title dialog, and
    // returns after the command has ended.
    const auto neu = [&](int seite, const QString& titel) {
        auto f = editor->lesezeichen()._lesezeichenNeu(seite);
        textEingeben(titel);
        warten(f);
    };
    ASSERT_NO_FATAL_FAILURE(neu(0, "Anfang"));
    ASSERT_NO_FATAL_FAILURE(neu(2, "Mitte"));
    // Created last but for the middle page: it is expected between the other two, so new bookmarks
    // are placed by page and not by time of creation.
    ASSERT_NO_FATAL_FAILURE(neu(1, "Zwischen"));
    EXPECT_EQ(meldung(), "Lesezeichen angelegt, wird beim Speichern ins PDF geschrieben");
    // Shows the bookmarks as a flat list with one dash per level, so "-Mitte" is a child at level
    // 1. The list is optional in the document and must exist when this is called.
    const auto titel = [&] {
        QStringList t;
        for (const LesezeichenPtr& z : *bearbeitung->daten().lesezeichen)
            t << QStringLiteral("%1%2").arg(QString(z->ebene(), u'-'), z->titel());
        return t;
    };
    EXPECT_EQ(titel(), QStringList({"Anfang", "Zwischen", "Mitte"}));

    // The last field of the entry is the position of the bookmark in the flat list, and the action
    // addresses the bookmark through it.
    const auto aktion = [&](const QString& a, int i) {
        warten(editor->lesezeichen()._lesezeichenAktion(a, InhaltsEintrag{{}, 0, 0, std::nullopt, i}));
    };
    auto umbenennen = editor->lesezeichen()._lesezeichenAktion("umbenennen", InhaltsEintrag{{}, 0, 0, std::nullopt, 0});
    ASSERT_NO_FATAL_FAILURE(textEingeben("  Beginn "));
    ASSERT_NO_FATAL_FAILURE(warten(umbenennen));
    aktion("einruecken", 0);  // the first stays at level 0
    aktion("einruecken", 1);
    aktion("einruecken", 1);  // not deeper than its parent + 1
    // Of the four calls two take effect: "Zwischen" and "Mitte" each move from level 0 to 1 below
    // "Beginn". The first bookmark has no parent to go under, and the second cannot be deeper than
    // its parent plus one.
    aktion("einruecken", 2);
    EXPECT_EQ(titel(), QStringList({"Beginn", "-Zwischen", "-Mitte"}));
    // Moving the first up and the last down have no effect. Moving the first down swaps it with
    // "Zwischen", which now leads the list and is expected at level 0, while "Mitte" stays a
    // child, now directly below "Beginn".
    aktion("hoch", 0);
    aktion("runter", 2);
    aktion("runter", 0);
    EXPECT_EQ(titel(), QStringList({"Zwischen", "Beginn", "-Mitte"}));
    aktion("loeschen", 0);
    EXPECT_EQ(titel(), QStringList({"Beginn", "-Mitte"}));
    // A detected heading has no bookmark: nothing happens.
    warten(editor->lesezeichen()._lesezeichenAktion("loeschen", InhaltsEintrag{"x", 0, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(titel().size(), 2);

    // The every-n-th dialog refuses 0 and stays open.
    auto jede = editor->lesezeichen()._lesezeichenMehr("jede_nte");
    QDialog* d = test::offenerDialog("jede_nte_dialog");
    ASSERT_TRUE(d);
    auto* abstand = test::element<QLineEdit>(d, "jede_nte_abstand");
    abstand->setText("0");
    QTest::mouseClick(test::element(d, "jede_nte_ok"), Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(test::element<QLabel>(d, "jede_nte_fehler")->text(), "Bitte eine Zahl ab 1 eingeben");
    // Spaces around the number are accepted. With a step of 3 on four pages the bookmarks fall on
    // pages 1 and 4, hence two of them. They are added behind the existing ones instead of being
    // sorted in by page.
    abstand->setText(" 3 ");
    QTest::mouseClick(test::element(d, "jede_nte_ok"), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(warten(jede));
    EXPECT_EQ(meldung(), "2 Lesezeichen angelegt");
    EXPECT_EQ(titel(), QStringList({"Beginn", "-Mitte", "Seite 1", "Seite 4"}));

    // Saved: the outline qpdf reads matches.
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath("b.pdf");
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf);
    f.close();
    QProcess qpdf;
    // Needs the qpdf program on the machine. --check ends with 0 when it finds neither errors nor
    // warnings in the file.
    qpdf.start("qpdf", {"--check", pfad});
    ASSERT_TRUE(qpdf.waitForFinished(test::haengtNachMs));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
    // The same process object can be started again because the first run has finished. This time
    // qpdf prints just the outline as JSON, where the titles are searched.
    qpdf.start("qpdf", {"--json", "--json-key=outlines", pfad});
    ASSERT_TRUE(qpdf.waitForFinished(test::haengtNachMs));
    const QString json = QString::fromUtf8(qpdf.readAllStandardOutput());
    for (const QString t : {"Beginn", "Mitte", "Seite 1", "Seite 4"})
        EXPECT_TRUE(json.contains("\"title\": \"" + t + "\"")) << t.toStdString();
    // Deleted before saving, so its title must not turn up in the outline.
    EXPECT_FALSE(json.contains("Zwischen"));
}

// A new bookmark leads back to the place the reading view showed at its
// top, and is saved with it; its title is one line that Enter confirms.
TEST_F(KommentarBefehleTest, NeuesLesezeichenMerktDieGezeigteStelle) {
    ASSERT_NO_FATAL_FAILURE(starten(test::pdfMitSeiten({"1", "2", "3"})));
    // The top is given in PDF units from the lower edge of the page. The view has to rest there
    // before the bookmark is created, as its target is read from what is shown.
    test::warteAuf(editor->viewer().zuZiel(LinkZiel{.seite = 2, .oben = 500}));
    // Index 1 is the page with number 2, the one just jumped to.
    auto f = editor->lesezeichen()._lesezeichenNeu(1);
    QDialog* d = test::offenerDialog("text_dialog");
    ASSERT_TRUE(d);
    auto* eingabe = test::element<QPlainTextEdit>(d, "text_eingabe");
    eingabe->setPlainText("Kapitel 2");
    // A multi-line field would normally take Return as a line break; in this dialog it has to
    // confirm the title.
    QTest::keyClick(eingabe, Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(warten(f));
    const QList<LesezeichenPtr>& liste = *bearbeitung->daten().lesezeichen;
    ASSERT_EQ(liste.size(), 1);
    EXPECT_EQ(liste[0]->titel(), "Kapitel 2");
    ASSERT_TRUE(liste[0]->oben());
    // A small difference is allowed, because the value has gone through the scrolled view and back
    // into page units.
    EXPECT_NEAR(*liste[0]->oben(), 500, 2);

    const QByteArray pdf = test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf;
    const QJsonArray umriss = test::qpdfJson(pdf, {"outlines"}).value("outlines").toArray();
    ASSERT_EQ(umriss.size(), 1);
    const QJsonArray ziel = umriss[0].toObject().value("dest").toArray();
    // A destination of the kind /XYZ has five parts: page, /XYZ, left, top and zoom. The top is
    // therefore found at index 3.
    ASSERT_EQ(ziel.size(), 5);
    EXPECT_EQ(ziel[1].toString(), "/XYZ");
    EXPECT_NEAR(ziel[3].toDouble(), 500, 2);
}

TEST_F(KommentarBefehleTest, InhaltsverzeichnisMitFuenfzigEintraegenAufA4) {
    QStringList seiten;
    for (int i = 1; i <= 50; ++i)
        seiten << QStringLiteral("Seite %1").arg(i);
    ASSERT_NO_FATAL_FAILURE(starten(test::pdfMitSeiten(seiten)));
    QList<LesezeichenPtr> liste;
    for (int i = 0; i < 50; ++i)
        liste << Lesezeichen::neu(QStringLiteral("Kapitel %1").arg(i + 1), 0,
                                  {bearbeitung->eintraege()[i]->seite->dokument(), i + 1});
    // Puts the list in place as a whole, giving one bookmark of level 0 for each of the fifty
    // pages.
    lesezeichen_bearbeitung::lesezeichenSetzen(*bearbeitung, liste);
    auto f = editor->lesezeichen()._verzeichnisErstellen();
    ASSERT_NO_FATAL_FAILURE(textEingeben("Inhalt"));
    ASSERT_NO_FATAL_FAILURE(warten(f));
    // Forty entries go on the first sheet and the other ten on the second. With these two sheets
    // in front, the document grows from 50 to 52 pages.
    EXPECT_EQ(meldung(), "Inhaltsverzeichnis mit 50 Einträgen auf 2 Seiten eingefügt");
    ASSERT_EQ(bearbeitung->seitenzahl(), 52);
    const auto& blatt1 = bearbeitung->eintraege()[0]->anmerkungen;
    ASSERT_EQ(blatt1.size(), 40);
    EXPECT_EQ(bearbeitung->eintraege()[1]->anmerkungen.size(), 10);
    // The links count the sheets in: the first entry led to page 1 and now leads to 3, the
    // fortieth to 42.
    EXPECT_EQ(blatt1[0]->text, "seite:3");
    EXPECT_EQ(blatt1[39]->text, "seite:42");

    // Sheet 1: the heading, then title and shifted number of each line.
    const auto& texte = bearbeitung->eintraege()[0]->seitenTexte;
    // One heading plus a title and a page number for each of the 40 lines makes 81 texts. The
    // second sheet has no heading, so its ten lines give exactly 20.
    ASSERT_EQ(texte.size(), 81);
    EXPECT_EQ(texte[0]->text, "Inhalt");
    EXPECT_EQ(texte[0]->schrift, "Helvetica-Bold");
    EXPECT_EQ(texte[1]->text, "Kapitel 1");
    EXPECT_EQ(texte[2]->text, "3");
    // Positions count from the lower edge of the page, 842 units high, so the first line stands at
    // 842 - 95.6 = 746.4.
    EXPECT_NEAR(texte[1]->position.y, 842 - 95.6, 0.01);
    EXPECT_EQ(bearbeitung->eintraege()[1]->seitenTexte.size(), 20);
    // The shown PDF is reloaded with the sheets; a tap before it is ready
    // does nothing.
    ASSERT_TRUE(test::warteBis([&] { return editor->viewer().istBereit(); }));
    editor->kommentare()._linkAnmerkung(blatt1[1]);
    EXPECT_TRUE(test::warteBis([&] { return editor->viewer().seitenNummer() == 4; })) << "a line's link leads to its page";

    // Saved: the first sheet shows its lines, and each line's link leads to
    // the page of its entry, shifted by the two sheets.
    const QByteArray pdf = test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf;
    const QStringList seitenText = test::seitenTexte(pdf);
    ASSERT_EQ(seitenText.size(), 52);
    // The text starts directly with the next entry, which confirms in the saved file that the
    // heading is not repeated; the former first page follows at index 2.
    EXPECT_TRUE(seitenText[1].startsWith("Kapitel 41"));
    EXPECT_EQ(seitenText[2], "Seite 1");
    // In layout mode each title stands on one line with its page number.
    const QStringList blattZeilen =
        QString::fromUtf8(test::programmAusgabe("pdftotext", {"-layout", "-f", "1", "-l", "1", "DATEI", "-"}, pdf))
            .split(u'\n', Qt::SkipEmptyParts);
    // The heading and forty lines are needed before the loop below may use the indexes up to 40.
    ASSERT_GE(blattZeilen.size(), 41) << blattZeilen.join(u'\n').toStdString();
    EXPECT_EQ(blattZeilen[0].trimmed(), "Inhalt");
    for (int i = 1; i <= 40; ++i)
        EXPECT_EQ(blattZeilen[i].simplified(), QStringLiteral("Kapitel %1 %2").arg(i).arg(i + 2));
    // Opens the saved bytes in the engine itself and blocks until the result is there. The handle
    // has to be closed again further down.
    const EngineDokumentInfo gespeichert = EngineArbeiter::instanz().dokumentOeffnen(pdf).result();
    // (top of the link, target page index), top to bottom.
    const QList<std::pair<float, int>> ziele = test::imEngine([h = gespeichert.handle] {
        const PdfiumBindungen& p = pdfium::_pdfiumLaden();
        FPDF_DOCUMENT d = EngineArbeiter::dokument(h);
        EngineSeite seite(d, 0);
        QList<std::pair<float, int>> liste;
        int pos = 0;
        FPDF_LINK link = nullptr;
        // The call moves pos on by itself and returns false after the last link. If the page
        // cannot be loaded, the loop does not start and the list stays empty, which the size check
        // then reports.
        while (seite && p.FPDFLink_Enumerate(seite.get(), &pos, &link)) {
            FS_RECTF r{};
            p.FPDFLink_GetAnnotRect(link, &r);
            FPDF_DEST ziel = p.FPDFLink_GetDest(d, link);
            // The larger of the two edges is the upper one, whichever way round the rectangle was
            // written. A link without a target is entered as -1, so it fails the comparison
            // instead of being left out.
            liste.append({std::max(r.top, r.bottom), ziel ? p.FPDFDest_GetDestPageIndex(d, ziel) : -1});
        }
        // The order of the links in the file need not follow the page. Since y grows upwards,
        // sorting by falling value gives the lines from top to bottom.
        std::sort(liste.begin(), liste.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        return liste;
    });
    EngineArbeiter::instanz().dokumentSchliessen(gespeichert.handle).waitForFinished();
    ASSERT_EQ(ziele.size(), 40);
    // Engine pages count from 0: the first line leads to index 2, the page with number 3.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(ziele[i].second, i + 2) << "line " << i + 1;

    // The page order by the bookmarks: already in order.
    ASSERT_NO_FATAL_FAILURE(warten(editor->lesezeichen()._seitenNachLesezeichenSortieren()));
    EXPECT_EQ(meldung(), "Die Seiten stehen schon in der Reihenfolge der Lesezeichen");
}

TEST_F(KommentarBefehleTest, KommentareLoeschenNurAufDieserSeiteOderImGanzenDokument) {
    ASSERT_NO_FATAL_FAILURE(starten(pdfMitFremdem()));
    // One own annotation on each page, next to the foreign note on page 1, so the two choices of
    // the dialog lead to different results. Link annotations count as comments here.
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, linkAnmerkung("seite:2"));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 1, linkAnmerkung("seite:1"));

    // This page only, comments of other programs kept.
    auto nurHier = editor->kommentare()._kommentareLoeschen();
    QDialog* d = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (d = test::offenerDialog(QStringLiteral("loeschen_dialog"))) != nullptr; }));
    QWidget* nurSeite = test::element(d, QStringLiteral("loeschen_seite"));
    // On the indicator: a click right of a short label misses the button.
    QTest::mouseClick(nurSeite, Qt::LeftButton, {}, QPoint(8, nurSeite->height() / 2));
    auto* fremde = test::element<QCheckBox>(d, QStringLiteral("loeschen_fremde"));
    // The box is clicked only when its state is not the wanted one, so the test does not depend on
    // how the dialog starts.
    if (fremde->isChecked())
        QTest::mouseClick(fremde, Qt::LeftButton, {}, QPoint(8, fremde->height() / 2));
    QTest::mouseClick(test::element(d, QStringLiteral("loeschen_ok")), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(warten(nurHier));
    EXPECT_TRUE(bearbeitung->eintraege()[0]->anmerkungen.isEmpty());
    EXPECT_EQ(bearbeitung->eintraege()[1]->anmerkungen.size(), 1);
    EXPECT_FALSE(bearbeitung->eintraege()[0]->fremde[0]->entfernt);
    // One undo step brings the annotation back, which leaves the document complete for the second
    // run.
    bearbeitung->rueckgaengig();
    EXPECT_EQ(bearbeitung->eintraege()[0]->anmerkungen.size(), 1);

    // The whole document with other programs' comments.
    auto alle = editor->kommentare()._kommentareLoeschen();
    ASSERT_TRUE(test::warteBis([&] { return (d = test::offenerDialog(QStringLiteral("loeschen_dialog"))) != nullptr; }));
    fremde = test::element<QCheckBox>(d, QStringLiteral("loeschen_fremde"));
    if (!fremde->isChecked())
        QTest::mouseClick(fremde, Qt::LeftButton, {}, QPoint(8, fremde->height() / 2));
    QTest::mouseClick(test::element(d, QStringLiteral("loeschen_ok")), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(warten(alle));
    EXPECT_TRUE(bearbeitung->eintraege()[0]->anmerkungen.isEmpty());
    EXPECT_TRUE(bearbeitung->eintraege()[1]->anmerkungen.isEmpty());
    EXPECT_TRUE(bearbeitung->eintraege()[0]->fremde[0]->entfernt);
}

// The exchange commands as the main menu and the comments panel reach them:
// an XFDF export of the own and the foreign note read back as one undo
// step, an FDF export, a hostile file refused in the user's language, and
// the lists' messages when there is nothing to export.
TEST_F(KommentarBefehleTest, KommentareAustauschenUeberMenueUndSeitenleiste) {
    ASSERT_NO_FATAL_FAILURE(starten(pdfMitFremdem()));
    // The own rectangle goes on the second page, apart from the foreign note on the first, so the
    // import can be checked for each page separately.
    anmerkungs_bearbeitung::anmerkungenHinzufuegen(
        *bearbeitung,
        {{1,
          {Anmerkung::neu(
              {.art = AnmerkungsArt::rechteck, .punkte = {{10, 10}, {90, 60}}, .farbe = 0xFF43A047, .breite = 2})}}});
    // Runs the command the way a click in the menu does. It returns without waiting for the
    // result, so each call is followed by a wait for the message it should bring.
    const auto befehl = [this](const QString& id) {
        for (const Befehl& b : editor->menue().befehle())
            if (b.id == id)
                return b.aktion();
        ADD_FAILURE() << "no command " << id.toStdString();
    };
    const auto meldungIst = [this](const QString& text) {
        return test::warteBis([&] { return sichtbareMeldung() == text; });
    };
    QTemporaryDir ordner;
    test::WaehlerAttrappe waehler;
    // The answers are used up in order: the first export gets the first path, the second export
    // the other.
    waehler.speichernAntworten = {ordner.filePath("Bericht.xfdf"), ordner.filePath("Bericht.fdf")};
    befehl(QStringLiteral("xfdf_export"));
    // The rectangle and the foreign note make two; the reply to the note is not counted.
    ASSERT_TRUE(meldungIst(QStringLiteral("2 Kommentare als XFDF gespeichert")));
    befehl(QStringLiteral("fdf_export"));
    ASSERT_TRUE(meldungIst(QStringLiteral("2 Kommentare als FDF gespeichert")));
    ASSERT_EQ(waehler.anfragen.size(), 2);
    EXPECT_EQ(waehler.anfragen[0].vorschlag, QStringLiteral("Bericht.xfdf"));
    EXPECT_TRUE(waehler.anfragen[1].daten.startsWith("%FDF-1.2\n"));

    const qsizetype schritte = bearbeitung->rueckgaengigStapel().size();
    // The command named after XFDF is given the FDF file here, so one import has to accept both
    // formats.
    waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(ordner.filePath("Bericht.fdf"))};
    befehl(QStringLiteral("xfdf_import"));
    ASSERT_TRUE(meldungIst(QStringLiteral("2 Kommentare importiert")));
    // Both comments arrive in a single step, so one undo takes back the whole import.
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1);
    // The foreign note comes back as an own comment of the kind notiz, beside the foreign one that
    // is still in the document. The rectangle now lies twice on page 2, and the areas of both
    // copies must agree.
    ASSERT_EQ(bearbeitung->eintraege()[0]->anmerkungen.size(), 1);
    EXPECT_EQ(bearbeitung->eintraege()[0]->anmerkungen[0]->art, AnmerkungsArt::notiz);
    EXPECT_EQ(bearbeitung->eintraege()[0]->anmerkungen[0]->text, QStringLiteral("Bitte pruefen"));
    ASSERT_EQ(bearbeitung->eintraege()[1]->anmerkungen.size(), 2);
    EXPECT_EQ(PdfRechteck::ausPunkten(bearbeitung->eintraege()[1]->anmerkungen[1]->punkte),
              PdfRechteck::ausPunkten(bearbeitung->eintraege()[1]->anmerkungen[0]->punkte));

    // A hundred thousand elements opened inside one another and never closed. The import has to
    // refuse this with a message instead of running out of stack.
    QString tief = QStringLiteral("<xfdf>");
    for (int i = 0; i < 100'000; ++i)
        tief += QStringLiteral("<a>");
    test::dateiSchreiben(ordner.filePath("tief.xfdf"), tief.toUtf8());
    const std::optional<QString> sprache = Sprache::gewaehlt();
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(ordner.filePath("tief.xfdf"))};
    befehl(QStringLiteral("xfdf_import"));
    const bool englisch = meldungIst(QStringLiteral("The file is not valid XFDF or FDF"));
    // The language is put back before the result is asserted, because a failing ASSERT leaves the
    // test at once and English would remain set for the tests that follow.
    Sprache::setzeGewaehlt(sprache);
    ASSERT_TRUE(englisch);
    // The refused file must not leave an undo step behind.
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1);

    // Without measurements the export ends with a message; it must not ask for a file, as no
    // answer is prepared for it.
    ASSERT_NO_FATAL_FAILURE(warten(editor->kommentare()._kommentareExportieren(QStringLiteral("messwerte"))));
    EXPECT_TRUE(meldungIst(QStringLiteral("Keine Messungen im Dokument")));
    const QString uebersicht = ordner.filePath(QStringLiteral("Bericht_Kommentarübersicht.pdf"));
    waehler.speichernAntworten << uebersicht;
    ASSERT_NO_FATAL_FAILURE(warten(editor->kommentare()._kommentareExportieren(QStringLiteral("zusammenfassung"))));
    EXPECT_TRUE(meldungIst(QStringLiteral("Gespeichert: ") + uebersicht));
    EXPECT_EQ(waehler.anfragen.last().vorschlag, QStringLiteral("Bericht_Kommentarübersicht.pdf"));
    EXPECT_TRUE(waehler.anfragen.last().daten.startsWith("%PDF-"));
    waehler.speichernAntworten << ordner.filePath("Bericht_Kommentare.csv");
    ASSERT_NO_FATAL_FAILURE(warten(editor->kommentare()._kommentareExportieren(QStringLiteral("csv"))));
    // The foreign note, its imported copy and the two rectangles make four, as this list contains
    // own and foreign comments.
    EXPECT_TRUE(meldungIst(QStringLiteral("4 Kommentare als CSV gespeichert")));
    EXPECT_EQ(waehler.anfragen.last().vorschlag, QStringLiteral("Bericht_Kommentare.csv"));
    // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding, followed by column titles separated by semicolons.
    EXPECT_TRUE(waehler.anfragen.last().daten.startsWith("\xEF\xBB\xBFSeite;Art;"));
}

// The check for bookmarks of deleted pages leaves a web address alone: it
// leads to no page by design.
TEST_F(KommentarBefehleTest, LesezeichenPruefenLaesstWebadressenStehen) {
    // Two bookmarks on a document of one page: the first has a page as its destination, the second
    // an action with a web address and no destination.
    ASSERT_NO_FATAL_FAILURE(starten(test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
        "<< /Type /Outlines /First 5 0 R /Last 6 0 R /Count 2 >>",
        "<< /Title (Kapitel) /Parent 4 0 R /Next 6 0 R /Dest [3 0 R /Fit] >>",
        "<< /Title (Netz) /Parent 4 0 R /Prev 5 0 R /A << /S /URI /URI (https://example.org/) >> >>",
    })));
    auto pruefen = editor->lesezeichen()._lesezeichenMehr("pruefen");
    const QFuture<void> f = pruefen.future();
    // The check ends without a question when no bookmark is to be removed. Waiting for the dialog
    // as well keeps the test from running into its time limit if the check does ask.
    ASSERT_TRUE(test::warteBis([&] { return f.isFinished() || test::dialogSichtbar("pruefen_dialog"); }));
    if (!f.isFinished()) {
        ADD_FAILURE() << "the web address counts as a bookmark of a deleted page";
        // The question is answered even though the test has already failed, so that the command
        // can end before the editor is taken down.
        test::offenerDialog("pruefen_dialog")->reject();
        ASSERT_TRUE(test::warteBis([&] { return f.isFinished(); }));
    }
    // The web address is included in the count of two, although it leads to no page.
    EXPECT_EQ(meldung(), "Alle 2 Lesezeichen zeigen auf eine Seite");
    EXPECT_EQ(bearbeitung->daten().lesezeichen.value_or(QList<LesezeichenPtr>{}).size(), 2);
}

// A bookmark of a deleted page whose title a file made a megabyte long is
// named by its start in the question.
TEST_F(KommentarBefehleTest, LesezeichenPruefenNenntLangenTitelMitSeinemAnfang) {
    // Starts with a recognisable word, so the beginning can be told from the rest once the title
    // is cut.
    const QByteArray lang = "Lang" + QByteArray(1'000'000, 'A');
    ASSERT_NO_FATAL_FAILURE(starten(test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
        "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>",
        "<< /Title (" + lang + ") /Parent 5 0 R /Dest [4 0 R /Fit] >>",
    })));
    // Removes the second page, the one the bookmark leads to. The change goes through the editor,
    // as a command of the user would.
    editor->_aendern([&] { seiten_bearbeitung::loeschen(*bearbeitung, {1}); });
    auto pruefen = editor->lesezeichen()._lesezeichenMehr("pruefen");
    ASSERT_TRUE(test::warteBis([&] { return test::dialogSichtbar("pruefen_dialog"); }));
    QDialog* d = test::offenerDialog("pruefen_dialog");
    // 79 characters of the title and an ellipsis remain, 80 in all. The whole text is compared, so
    // the million letters cannot slip in anywhere else.
    EXPECT_EQ(test::element<QLabel>(d, "pruefen_dialog_text")->text(),
              "1 Lesezeichen zeigen auf gelöschte Seiten:\n• " + QString::fromLatin1(lang.left(79)) +
                  "…\n\nDiese Lesezeichen entfernen?");
    d->reject();
    const QFuture<void> f = pruefen.future();
    ASSERT_TRUE(test::warteBis([&] { return f.isFinished(); }));
}

// ---- text from a file is shown as it stands ----

#include "widgets/eigenschaften_dialog.h"
#include "widgets/meldungsleiste.h"

#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

// A comment, a link address, a file name, a document's producer and a
// message that carry markup (a heading, a colour, a picture of a local
// file) show that markup as text in every label and tool tip, whichever
// widget shows them.
TEST_F(KommentarBefehleTest, TextAusDerDateiWirdInJedemWidgetAlsKlartextGezeigt) {
    // The word "Gross" is what the search below looks for, and the tags around it show whether the
    // markup was interpreted. It contains no round brackets, as it is also placed in the strings
    // of the PDF.
    const QString html = QStringLiteral("<h1 style=\"color:red\">Gross</h1><img src=\"/etc/hosts\">");
    // The file name carries a tag of its own, which is why the checks below accept either "<h1" or
    // the bold tag as proof of plain text.
    ASSERT_NO_FATAL_FAILURE(starten(pdfMitFremdem(html.toLatin1(), html.toLatin1()), "<b>Gross</b>.pdf"));
    ASSERT_EQ(bearbeitung->eintraege()[0]->fremde.size(), 1);
    FremdeAnmerkungPtr fremde = bearbeitung->eintraege()[0]->fremde[0];
    ASSERT_EQ(fremde->text, html);

    struct Fall {
        const char* name;
        // Brings up the widget; gives the dialog to close after, if any.
        std::function<QDialog*()> zeigen;
    };
    const QList<Fall> faelle{
        {"Kommentar aus einem anderen Programm",
         [&] {
             // The returned flow is not awaited, because it ends only when the loop below closes
             // the dialog.
             editor->kommentare()._fremdeAntippen(0, fremde);
             return test::offenerDialog("fremde_dialog");
         }},
        {"Link öffnen?",
         [&] {
             editor->kommentare()._linkAntippen(PdfLink{1, {}, std::nullopt, "https://x.de/" + html, true});
             return test::offenerDialog("link_dialog");
         }},
        {"Meldung", [&]() -> QDialog* {
             editor->_meldung(sprache::tr("PDF konnte nicht geöffnet werden: {0}", {html}));
             return nullptr;
         }},
        {"Eigenschaften",
         [&] {
             dokument_dialoge::eigenschaftenDialog(editor.get(), {{"Title", html}, {"Producer", html}}, {});
             return test::offenerDialog("eigenschaften_dialog");
         }},
        {"Editor mit Dateiname", [&]() -> QDialog* { return nullptr; }},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        QDialog* dialog = fall.zeigen();
        test::ereignisseAbarbeiten();
        int gefunden = 0;
        // Goes through the widgets of the whole application instead of named ones, so a label
        // added later is checked as well. Hidden ones are passed over.
        for (QWidget* w : QApplication::allWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto* label = qobject_cast<QLabel*>(w); label && label->text().contains("Gross")) {
                ++gefunden;
                // Takes the label's text format into account: rendered as rich text the tags would
                // vanish, so finding them in the result means the text is shown literally.
                const QString text = test::gezeigterText(label->text(), label->textFormat());
                EXPECT_TRUE(text.contains("<h1") || text.contains("<b>Gross</b>"))
                    << label->objectName().toStdString() << ": " << text.toStdString();
            }
            if (w->toolTip().contains("Gross")) {
                ++gefunden;
                // A real tool tip event is sent, so that the text finally shown is checked and not
                // just the property of the widget, which may be changed on the way.
                QHelpEvent frage(QEvent::ToolTip, QPoint(1, 1), w->mapToGlobal(QPoint(1, 1)));
                QApplication::sendEvent(w, &frage);
                EXPECT_TRUE(QToolTip::isVisible()) << w->objectName().toStdString();
                const QString text = test::gezeigterText(QToolTip::text());
                EXPECT_TRUE(text.contains("<h1") || text.contains("<b>Gross</b>"))
                    << w->objectName().toStdString() << ": " << text.toStdString();
                // Hidden at once, otherwise the tip of this widget could still be visible and pass
                // for that of the next.
                QToolTip::hideText();
            }
        }
        // Without this count a case whose text appears nowhere would pass, since none of the
        // checks in the loop would have run.
        EXPECT_GT(gefunden, 0);
        if (dialog)
            dialog->reject();
        // Lets the closed dialog disappear before the next case searches the visible widgets.
        test::ereignisseAbarbeiten();
    }
}

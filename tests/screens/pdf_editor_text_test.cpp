// Editing page text from the editor: a tap opens the in-place editor,
// applying stores one change that the save writes; a change whose text is
// not on the page is refused; taps and search and replace read the page
// only after the shown PDF holds every stored change; a save that cannot
// find a stored change says so.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/meldungen.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/engine/schreiben_testhilfe.h"
#include "data/seitentext/text_pdfium.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/editor/seitentext.h"
#include "screens/pdf_editor.h"
#include "screens/editor/dienste.h"
#include "widgets/anmerkungs_ebene.h"
#include "widgets/text_auf_seite.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace velmor;

namespace {

QByteArray lesen(const QString& pfad) {
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString pdftotext(const QString& pfad) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pfad, QStringLiteral("-")});
    p.waitForFinished(test::haengtNachMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PdfEditorText : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        Sprache::setzeGewaehlt(QStringLiteral("de"));
        pfad = ordner.filePath(QStringLiteral("Text.pdf"));
        QList<test::TestSeite> seiten(2);
        seiten[0].inhalt = test::textInhalt("Der Hund oder der Fuchs", 72, 700) +
                           test::textInhalt("Zweite Zeile der Seite", 72, 600);
        seiten[1].inhalt = test::textInhalt("der2 und (der)", 72, 700);
        startBytes = test::pdfAusSeiten(seiten);
        ASSERT_NO_FATAL_FAILURE(test::dateiSchreiben(pfad, startBytes));
        oeffnen(startBytes, QStringLiteral("Text.pdf"), pfad);
        ASSERT_NO_FATAL_FAILURE(editorZeigen(
            startBytes,
            {.groesse = {1000, 800},
             .bereit = [this] { return editor->viewer().istBereit() && !editor->beschaeftigt(); }},
            {.aktionenMelden = [this](std::optional<EditorAktionen> neu) { aktionen = std::move(neu); }}));
    }
    void TearDown() override {
        editorAbbauen();
        Sprache::setzeGewaehlt(std::nullopt);
        test::BildschirmTest::TearDown();
    }

    // Whether the editor showed `text` since the message last asked for;
    // asked of the messages as they were shown, so that one replaced or
    // gone by itself meanwhile still counts.
    bool meldungIst(const QString& text) {
        return test::warteBis([&] {
            const QStringList texte = test::gezeigteMeldungen(editor.get());
            const qsizetype i = texte.indexOf(text, gelesen);
            if (i < 0)
                return false;
            gelesen = i + 1;
            return true;
        });
    }
    qsizetype gelesen = 0;
    // The lines of a page of the shown PDF.
    QList<TextZeile> gezeigt(int nummer) {
        return test::warteAuf(anmerkungen_schreiben::textZeilenLesen(
            editor->viewer().dokument()->nativerHandle(), nummer));
    }
    // The in-place editor the page's overlay shows for the open editing.
    TextAufSeite* aufSeite() {
        TextAufSeite* t = nullptr;
        test::warteBis([&] {
            const auto& bearbeitung = editor->seitentext().textBearbeitung();
            t = bearbeitung ? editor->findChild<TextAufSeite*>(
                                  QStringLiteral("text_auf_seite_%1").arg(bearbeitung->zaehler))
                            : nullptr;
            return t && t->isVisible();
        });
        return t;
    }
    AnmerkungsEbene* ebene(int index) {
        AnmerkungsEbene* e = nullptr;
        test::warteBis([&] {
            return (e = editor->findChild<AnmerkungsEbene*>(QStringLiteral("ebene_%1").arg(index))) != nullptr;
        });
        return e;
    }
    // A tap with the text tool on the point of page `index`, the editor
    // it opens, and its field with the focus.
    QTextEdit* antippen(int index, const PdfPunkt& p) {
        editor->steuerung().modusSetzen(Modus::textBearbeiten);
        AnmerkungsEbene* e = ebene(index);
        if (!e)
            return nullptr;
        QTest::mouseClick(e, Qt::LeftButton, {}, e->zuBildschirm(p).toPoint());
        QTextEdit* feld = nullptr;
        test::warteBis([&] {
            feld = qobject_cast<QTextEdit*>(QApplication::focusWidget());
            return feld && feld->objectName() == "text_auf_seite_bearbeiten";
        });
        return feld;
    }
    // "Mehr …" of the open in-place editor, the size typed into the dialog, OK.
    bool mitGroesseImDialog(const char* groesse) {
        QTest::mouseClick(test::element<QToolButton>(aufSeite(), "text_seite_mehr"), Qt::LeftButton);
        QDialog* d = test::offenerDialog("text_bearbeiten_dialog");
        if (!d)
            return false;
        auto* feld = test::element<QLineEdit>(d, "text_groesse");
        feld->selectAll();
        QTest::keyClicks(feld, groesse);
        test::element<QPushButton>(d, "text_ok")->click();
        return true;
    }
    void speichern() {
        ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
        ASSERT_TRUE(aktionen && aktionen->speichern);
        aktionen->speichern();
        ASSERT_TRUE(meldungIst("Gespeichert: Text.pdf")) << meldung().toStdString();
    }

    QTemporaryDir ordner;
    QString pfad;
    QByteArray startBytes;
    std::optional<EditorAktionen> aktionen;
};

}  // namespace

TEST_F(PdfEditorText, AntippenBearbeitenSpeichernUndWiederOeffnen) {
    const PdfPunkt mitte = gezeigt(1)[1].rechteck.mitte();
    QTextEdit* feld = antippen(0, mitte);
    ASSERT_TRUE(feld);
    ASSERT_TRUE(editor->seitentext().textBearbeitung());
    EXPECT_EQ(editor->seitentext().textBearbeitung()->info.text.trimmed(), "Zweite Zeile der Seite");
    const QPointer<TextAufSeite> t = aufSeite();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isAncestorOf(feld));
    EXPECT_FALSE(editor->seitentext()._textAufSeiteBauen(*editor->viewer().dokument()->seite(2), editor.get()))
        << "only on the tapped page";
    const qsizetype schritteVorher = bearbeitung->rueckgaengigStapel().size();
    feld->selectAll();
    QTest::keyClicks(feld, "Neue zweite Zeile");
    QTest::mouseClick(test::element<QToolButton>(t, "text_seite_fett"), Qt::LeftButton);
    QTest::keyClick(feld, Qt::Key_Escape);
    ASSERT_TRUE(meldungIst("Text geändert, Schrift: Helvetica")) << meldung().toStdString();
    EXPECT_FALSE(editor->seitentext().textBearbeitung());
    ASSERT_EQ(bearbeitung->eintraege()[0]->texte.size(), 1);
    EXPECT_EQ(bearbeitung->eintraege()[0]->texte[0]->fett, true);
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritteVorher + 1);
    EXPECT_TRUE(test::warteBis([&] { return !t || !t->isVisible(); }))
        << "the ended editor leaves the page";

    speichern();
    const QString text = pdftotext(pfad);
    EXPECT_TRUE(text.contains("Neue zweite Zeile")) << text.toStdString();
    EXPECT_FALSE(text.contains("Zweite Zeile der Seite")) << text.toStdString();
    EXPECT_EQ(test::qpdfPruefen(lesen(pfad)).first, 0);
}

// Saving while the in-place editor is still open takes what it holds:
// the change is stored and shown first, then written.
TEST_F(PdfEditorText, SpeichernMitOffenemEditorSchreibtDasGetippte) {
    QTextEdit* feld = antippen(0, gezeigt(1)[1].rechteck.mitte());
    ASSERT_TRUE(feld);
    feld->selectAll();
    QTest::keyClicks(feld, "Neue zweite Zeile");
    ASSERT_TRUE(aktionen && aktionen->speichern);
    aktionen->speichern();
    ASSERT_TRUE(meldungIst("Gespeichert: Text.pdf")) << meldung().toStdString();
    EXPECT_FALSE(editor->seitentext().textBearbeitung());
    EXPECT_FALSE(bearbeitung->ungespeichert());
    const QString text = pdftotext(pfad);
    EXPECT_TRUE(text.contains("Neue zweite Zeile")) << text.toStdString();
}

TEST_F(PdfEditorText, AenderungOhneGefundeneZeileWirdNichtGespeichert) {
    auto falsch = std::make_shared<const TextAenderung>(
        TextAenderung{.rechteck = {72, 600, 200, 612}, .alt = "Gibt es nicht", .neu = "x"});
    test::warteAuf(editor->seitentext()._textUebernehmen(0, falsch));
    EXPECT_TRUE(meldungIst("Der Text wurde auf der Seite nicht gefunden, die Änderung wird nicht übernommen"));
    EXPECT_TRUE(bearbeitung->eintraege()[0]->texte.isEmpty());
    EXPECT_FALSE(bearbeitung->kannRueckgaengig());
}

TEST_F(PdfEditorText, SpeichernMeldetNichtGefundeneAenderung) {
    // Stored past the check (an older session, another path): the save
    // writes the rest and says what it could not.
    editor->_aendern([&] {
        anmerkungs_bearbeitung::textAendern(*bearbeitung, 1,
                                            std::make_shared<const TextAenderung>(TextAenderung{
                                                .rechteck = {72, 600, 200, 612}, .alt = "Gibt es nicht", .neu = "x"}));
    });
    // The refresh of the shown PDF says so …
    EXPECT_TRUE(meldungIst("Text nicht gefunden, Änderung nicht übernommen (Seite 2)")) << meldung().toStdString();
    // … and so does the save, which names the page that kept its old text
    // and leaves the document unsaved for it.
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    ASSERT_TRUE(aktionen && aktionen->speichern);
    aktionen->speichern();
    EXPECT_TRUE(meldungIst("Gespeichert ohne Textänderung auf Seite 2: Text.pdf")) << meldung().toStdString();
    EXPECT_TRUE(bearbeitung->ungespeichert());
}

TEST_F(PdfEditorText, ZeichenOhneSchriftNennenHinweisUndSpeichernGleich) {
    // Ğ is not in Helvetica; U+10000 is in no installed font. The notice
    // names the font the save then takes and the character it leaves out,
    // and the save says the same instead of a plain success.
    const QList<TextZeile> z = gezeigt(1);
    ASSERT_GE(z.size(), 2);
    const QString neu = QStringLiteral("Zweite Ğ Zeile ") + QString::fromUcs4(U"\U00010000");
    test::warteAuf(editor->seitentext()._textUebernehmen(
        0, std::make_shared<const TextAenderung>(TextAenderung{.rechteck = z[1].rechteck, .alt = z[1].text, .neu = neu})));
    EXPECT_TRUE(meldungIst("Text geändert, Schrift: Helvetica fehlen Zeichen, Ersatz: LiberationSans-Regular.ttf aus "
                           "dem System; keine Schrift hat die Zeichen U+10000, sie fehlen im gespeicherten Text"))
        << meldung().toStdString();
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    ASSERT_TRUE(aktionen && aktionen->speichern);
    aktionen->speichern();
    EXPECT_TRUE(meldungIst("Gespeichert ohne Zeichen U+10000 auf Seite 1 (Schrift LiberationSans-Regular.ttf "
                           "(System)): Text.pdf"))
        << meldung().toStdString();
    const QString text = pdftotext(pfad);
    EXPECT_TRUE(text.contains(QStringLiteral("Zweite Ğ Zeile"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromUcs4(U"\U00010000"))) << text.toStdString();
}

// A character no font has, typed into a line whose own font has all the
// rest: the line keeps its font (a stand-in lacking it as well would only
// change its look); where that character was all that changed, the line
// stays as it was and the character is named.
TEST_F(PdfEditorText, ZeichenOhneSchriftLaesstDieZeileInIhrerSchrift) {
    const QList<TextZeile> z = gezeigt(1);
    ASSERT_GE(z.size(), 2);
    const QString u10000 = QString::fromUcs4(U"\U00010000");
    test::warteAuf(editor->seitentext()._textUebernehmen(
        0, std::make_shared<const TextAenderung>(
               TextAenderung{.rechteck = z[1].rechteck, .alt = z[1].text, .neu = "Zweite Zeile" + u10000 + " der Seite"})));
    EXPECT_TRUE(meldungIst("Keine Schrift hat die Zeichen U+10000; die Änderung wird nicht übernommen."))
        << meldung().toStdString();
    EXPECT_TRUE(bearbeitung->eintraege()[0]->texte.isEmpty());

    test::warteAuf(editor->seitentext()._textUebernehmen(
        0, std::make_shared<const TextAenderung>(
               TextAenderung{.rechteck = z[1].rechteck, .alt = z[1].text, .neu = "Zweite Zeile dieser Seite" + u10000})));
    EXPECT_TRUE(meldungIst("Text geändert, Schrift: Helvetica; keine Schrift hat die Zeichen U+10000, sie fehlen im "
                           "gespeicherten Text"))
        << meldung().toStdString();
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    aktionen->speichern();
    EXPECT_TRUE(meldungIst("Gespeichert ohne Zeichen U+10000 auf Seite 1 (Schrift Helvetica): Text.pdf"))
        << meldung().toStdString();
    const QString text = pdftotext(pfad);
    EXPECT_TRUE(text.contains(QStringLiteral("Zweite Zeile dieser Seite"))) << text.toStdString();
    EXPECT_FALSE(QString::fromUtf8(test::programmAusgabe("pdffonts", {"DATEI"}, test::dateiLesen(pfad))).contains("Liberation"));
}

TEST_F(PdfEditorText, AntippenNachAenderungLiestDenNeuenText) {
    const QList<TextZeile> z = gezeigt(1);
    // A change stored; its rendering has not reached the viewer when the
    // next tap comes.
    editor->_aendern([&] {
        anmerkungs_bearbeitung::textAendern(*bearbeitung, 0,
                                            std::make_shared<const TextAenderung>(TextAenderung{
                                                .rechteck = z[0].rechteck, .alt = z[0].text, .neu = "Ganz anders"}));
    });
    ASSERT_FALSE(editor->_ansichtAktuell());
    test::warteAuf(editor->seitentext()._textAntippen(0, z[0].rechteck.mitte()));
    ASSERT_TRUE(editor->seitentext().textBearbeitung());
    EXPECT_EQ(editor->seitentext().textBearbeitung()->info.text.trimmed(), "Ganz anders");
}

TEST_F(PdfEditorText, SuchenUndErsetzenGanzeWoerterEinSchritt) {
    // Right after another change, while its rendering may still be on its
    // way: the replacement starts from the changed text.
    const QList<TextZeile> z = gezeigt(1);
    editor->_aendern([&] {
        anmerkungs_bearbeitung::textAendern(
            *bearbeitung, 0,
            std::make_shared<const TextAenderung>(
                TextAenderung{.rechteck = z[1].rechteck, .alt = z[1].text, .neu = "Zweite der Zeilen"}));
    });
    auto lauf = editor->seitentext()._textErsetzen();
    QDialog* d = test::offenerDialog("text_ersetzen_dialog");
    ASSERT_TRUE(d);
    QTest::keyClicks(test::element(d, "ersetzen_suche"), "der");
    QTest::keyClicks(test::element(d, "ersetzen_ersatz"), "$1");
    test::element<QCheckBox>(d, "ersetzen_ganzes_wort")->click();
    test::element<QPushButton>(d, "ersetzen_ok")->click();
    test::warteAuf(lauf);
    ASSERT_TRUE(meldungIst("4 Stellen auf 2 Seiten ersetzt")) << meldung().toStdString();
    EXPECT_EQ(bearbeitung->eintraege()[0]->texte.size(), 3);
    EXPECT_EQ(bearbeitung->eintraege()[1]->texte.size(), 1);

    speichern();
    const QString text = pdftotext(pfad);
    EXPECT_TRUE(text.contains("$1 Hund oder $1 Fuchs")) << text.toStdString();
    EXPECT_TRUE(text.contains("Zweite $1 Zeilen")) << text.toStdString();
    EXPECT_TRUE(text.contains("der2 und ($1)")) << text.toStdString();

    // Nothing to find: nothing stored.
    lauf = editor->seitentext()._textErsetzen();
    d = test::offenerDialog("text_ersetzen_dialog");
    ASSERT_TRUE(d);
    QTest::keyClicks(test::element(d, "ersetzen_suche"), "Zebra");
    test::element<QPushButton>(d, "ersetzen_ok")->click();
    test::warteAuf(lauf);
    EXPECT_TRUE(meldungIst("Keine Treffer gefunden"));

    // The whole replacement is one undo step; the change before it stays.
    bearbeitung->rueckgaengig();
    EXPECT_EQ(bearbeitung->eintraege()[0]->texte.size(), 1);
    EXPECT_TRUE(bearbeitung->eintraege()[1]->texte.isEmpty());
}

TEST_F(PdfEditorText, AbbrechenVerwirftUndMehrOeffnetDenDialog) {
    const QList<TextZeile> z = gezeigt(1);
    // Discarding stores nothing, however much was typed.
    QTextEdit* feld = antippen(0, z[0].rechteck.mitte());
    ASSERT_TRUE(feld);
    QTest::keyClicks(feld, " und mehr");
    QTest::mouseClick(test::element<QToolButton>(aufSeite(), "text_seite_abbrechen"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return !editor->seitentext().textBearbeitung(); }));
    EXPECT_TRUE(bearbeitung->eintraege()[0]->texte.isEmpty());
    EXPECT_FALSE(bearbeitung->kannRueckgaengig());

    // "Mehr …" hands the typed text to the dialog; a size typed the German
    // way is stored.
    ASSERT_TRUE(antippen(0, z[1].rechteck.mitte()));
    ASSERT_TRUE(mitGroesseImDialog("12,5"));
    ASSERT_TRUE(test::warteBis([&] { return bearbeitung->eintraege()[0]->texte.size() == 1; }));
    EXPECT_EQ(bearbeitung->eintraege()[0]->texte[0]->groesse, 12.5);
    EXPECT_EQ(bearbeitung->eintraege()[0]->texte[0]->alt.trimmed(), "Zweite Zeile der Seite");
}

TEST_F(PdfEditorText, EditorUeberstehtNeueDarstellungUndEscapeBeimNeuaufbau) {
    const QList<TextZeile> z = gezeigt(1);
    QTextEdit* feld = antippen(0, z[1].rechteck.mitte());
    ASSERT_TRUE(feld);
    QTest::keyClicks(feld, " bleibt");
    // Format chosen before the rendering is kept as well as the text.
    for (const char* knopf : {"text_seite_fett", "text_seite_kursiv", "text_seite_farbe_4292030255"})
        test::element<QToolButton>(aufSeite(), knopf)->click();
    // A new rendering replaces every layer of the page: the editor comes
    // back with what was typed.
    const TextZeile z2 = gezeigt(2)[0];
    auto zweiteSeite = [&](const QString& neu) {
        editor->_aendern([&] {
            anmerkungs_bearbeitung::textAendern(*bearbeitung, 1,
                                                std::make_shared<const TextAenderung>(TextAenderung{
                                                    .rechteck = z2.rechteck, .alt = z2.text, .neu = neu}));
        });
    };
    QPointer<TextAufSeite> vorher = aufSeite();
    zweiteSeite("anders");
    ASSERT_TRUE(test::warteBis([&] { return !vorher || !vorher->isVisible(); }));
    TextAufSeite* nachher = aufSeite();
    ASSERT_TRUE(nachher);
    feld = test::element<QTextEdit>(nachher, "text_auf_seite_bearbeiten");
    EXPECT_EQ(feld->toPlainText(), "Zweite Zeile der Seite bleibt");
    EXPECT_TRUE(test::element<QToolButton>(nachher, "text_seite_fett")->isChecked());
    EXPECT_TRUE(test::element<QToolButton>(nachher, "text_seite_kursiv")->isChecked());
    EXPECT_TRUE(test::element<QToolButton>(nachher, "text_seite_farbe_4292030255")->isChecked());
    EXPECT_TRUE(feld->font().bold());

    // Escape while a rebuild of the layers is queued behind it.
    QMetaObject::invokeMethod(editor.get(), [&] { zweiteSeite("nochmal anders"); }, Qt::QueuedConnection);
    QTest::keyClick(feld, Qt::Key_Escape);
    ASSERT_TRUE(meldungIst("Text geändert, Schrift: Helvetica")) << meldung().toStdString();
    ASSERT_EQ(bearbeitung->eintraege()[0]->texte.size(), 1);
    const TextAenderungPtr gespeichert = bearbeitung->eintraege()[0]->texte[0];
    EXPECT_EQ(gespeichert->neu, "Zweite Zeile der Seite bleibt");
    EXPECT_EQ(gespeichert->fett, true);
    EXPECT_EQ(gespeichert->kursiv, true);
    EXPECT_EQ(gespeichert->farbe, 0xFFD32F2Fu);
    EXPECT_FALSE(editor->seitentext().textBearbeitung());
}

TEST_F(PdfEditorText, GroesseUndUnterstreichungZeichnenAnIhrerStelle) {
    const QImage vorher = test::pdftoppmSeite(startBytes);
    if (vorher.isNull())
        GTEST_SKIP() << "pdftoppm fehlt";
    const QList<TextZeile> z = gezeigt(1);
    // Underlined in place …
    QTextEdit* feld = antippen(0, z[1].rechteck.mitte());
    ASSERT_TRUE(feld);
    QTest::mouseClick(test::element<QToolButton>(aufSeite(), "text_seite_unter"), Qt::LeftButton);
    QTest::keyClick(feld, Qt::Key_Escape);
    ASSERT_TRUE(test::warteBis([&] { return bearbeitung->eintraege()[0]->texte.size() == 1; }));
    // … and 20 pt through the dialog.
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt() && editor->_ansichtAktuell(); }));
    ASSERT_TRUE(antippen(0, z[0].rechteck.mitte()));
    ASSERT_TRUE(mitGroesseImDialog("20"));
    ASSERT_TRUE(test::warteBis([&] { return bearbeitung->eintraege()[0]->texte.size() == 2; }));
    speichern();

    const QImage nachher = test::pdftoppmSeite(lesen(pfad));
    ASSERT_FALSE(nachher.isNull());
    // The line under "Zweite Zeile der Seite" (no descenders) sits just
    // below its baseline at 600; the 20 pt line reaches above the 12 pt
    // one's cap height.
    const PdfRechteck unterLinie{74, 597, 150, 598.5};
    const PdfRechteck ueberKappe{74, 711, 150, 714};
    EXPECT_EQ(test::farbigeIn(vorher, unterLinie), 0);
    EXPECT_GT(test::farbigeIn(nachher, unterLinie), 60);
    EXPECT_EQ(test::farbigeIn(vorher, ueberKappe), 0);
    EXPECT_GT(test::farbigeIn(nachher, ueberKappe), 30);
}

// A new text typed on the page and saved with the entry still open is in
// the file: the save waits for the text to become a change.
TEST_F(PdfEditorText, SpeichernMitOffenerNeuerSeitenzeileSchreibtSie) {
    editor->steuerung().modusSetzen(Modus::textHinzufuegen);
    AnmerkungsEbene* e = ebene(0);
    ASSERT_TRUE(e);
    QTest::mouseClick(e, Qt::LeftButton, {}, e->zuBildschirm({300, 400}).toPoint());
    QTextEdit* feld = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (feld = qobject_cast<QTextEdit*>(QApplication::focusWidget())); }));
    QTest::keyClicks(feld, "Neu getippt");
    ASSERT_TRUE(aktionen && aktionen->speichern);
    aktionen->speichern();
    ASSERT_TRUE(meldungIst("Gespeichert: Text.pdf")) << meldung().toStdString();
    EXPECT_FALSE(bearbeitung->ungespeichert());
    const QString text = pdftotext(pfad);
    EXPECT_TRUE(text.contains("Neu getippt")) << text.toStdString();
}

// The command search: spelling-tolerant matching, ranking, and the dialog
// driven through its search field and rows.

#include "widgets/befehl_suche.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Tests the command search in two layers. The filter is called directly on small command lists,
// and only the ids of the result are compared, in order, so ranking is checked along with
// matching. The dialog is opened over a real window and driven by keys and clicks until its future
// finishes. Both layers share one constant menu; the dialog tests copy it and give each command an
// action that records its id.
Befehl befehl(const QString& id, const QString& titel, std::optional<QString> hinweis = std::nullopt,
              const QString& gruppe = QStringLiteral("Seiten"), bool aktiv = true) {
    Befehl b;
    b.id = id;
    b.titel = titel;
    b.hinweis = std::move(hinweis);
    b.gruppe = gruppe;
    b.aktiv = aktiv;
    return b;
}

QStringList ids(const QList<Befehl>& liste) {
    QStringList r;
    for (const Befehl& b : liste)
        r << b.id;
    return r;
}

// The order is part of the test data: an empty query returns it unchanged, and matches of equal
// rank keep it. Moving an entry changes the expected lists below.
const QList<Befehl> menue{
    befehl("groesse", "Seitengröße ändern …"),
    befehl("drehen", "Seiten drehen …", "Bereich, gerade/ungerade, Hoch-/Querformat"),
    befehl("normalisieren", "Seiten normalisieren …", "Alle Seiten auf eine Größe"),
    befehl("zoom_echt", "Tatsächliche Größe (100 %)", std::nullopt, "Ansicht"),
    befehl("kopf", "Kopf-/Fußzeile, Seitenzahlen …", std::nullopt, "Gestalten"),
    befehl("einstellungen", "Einstellungen …", std::nullopt, ""),
};

}  // namespace

TEST(BefehlSuche, NormalformUndFiltern) {
    // Each punctuation mark becomes one space and runs are not merged: the blank and the bracket
    // before A4 give two spaces, and the final ellipsis leaves one at the end.
    EXPECT_EQ(befehl_suche::_normal("Größe ÄÖÜ (A4/A3) 1.2,3+4-5…"), "groesse aeoeue  a4 a3  1 2 3 4 5 ");

    struct Fall {
        const char* anfrage;
        QStringList erwartet;
    };
    // "hoch/quer" is searched as "hoch" and "quer". Both occur in the hint "Hoch-/Querformat",
    // though not side by side, since hyphen and slash leave two spaces between them.
    const QList<Fall> faelle{
        // Umlauts spelled either way meet; title matches (rank 0/1) before
        // a match in the hint only (rank 2); equal ranks keep menu order.
        {"Groesse", {"groesse", "zoom_echt", "normalisieren"}},
        {"größe", {"groesse", "zoom_echt", "normalisieren"}},
        // Substrings, not only word starts.
        {"dreh", {"drehen"}},
        // A slash or hyphen splits into two words, both must occur.
        {"hoch/quer", {"drehen"}},
        {"kopf-seitenzahlen", {"kopf"}},
        {"seiten", {"groesse", "drehen", "normalisieren", "kopf"}},
        {"nichts da", {}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ids(befehl_suche::befehleFiltern(menue, f.anfrage)), f.erwartet) << f.anfrage;
    // These queries hold no word once normalised, so nothing is filtered out.
    for (const char* leer : {"", "   ", "…", " - / "})
        EXPECT_EQ(ids(befehl_suche::befehleFiltern(menue, leer)), ids(menue)) << leer;
}

// A query of several words that stands as written in a title ranks that
// title first, ahead of titles that hold the words only scattered, also
// when those come earlier in the menu.
TEST(BefehlSuche, GanzeWortfolgeKommtZuerst) {
    // The mail command stands first on purpose, so menu order alone would put it on top.
    const QList<Befehl> liste{
        befehl("mail_alle", "Alle geöffneten PDFs per Mail senden …", std::nullopt, "Datei"),
        befehl("pdfa_pruefen", "PDF/A-Konformität prüfen", std::nullopt, "Werkzeuge"),
        befehl("pdfa", "Als PDF/A speichern …", "Langzeitarchivierung", "Datei"),
    };
    // The query becomes "pdf a", which stands as written in both PDF/A titles. The mail title
    // matches only in pieces, "pdf" in "PDFs" and "a" in "Alle", and comes last.
    EXPECT_EQ(ids(befehl_suche::befehleFiltern(liste, "PDF/A")), (QStringList{"pdfa_pruefen", "pdfa", "mail_alle"}));
    EXPECT_EQ(ids(befehl_suche::befehleFiltern(liste, "pdf a speichern")), (QStringList{"pdfa"}));
    EXPECT_EQ(ids(befehl_suche::befehleFiltern(liste, "als pdf")), (QStringList{"pdfa"}));
}

class BefehlDialogTest : public test::BildschirmTest {
protected:
    void SetUp() override {
        test::BildschirmTest::SetUp();
        // The dialog texts are compared in German, so the language must be set before a dialog
        // opens.
        Sprache::setzeGewaehlt(QStringLiteral("de"));
        fenster.resize(900, 700);
        fenster.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
    }
    // Call it after befehlSuchen(). It waits for the dialog to appear and gives null if none was
    // found by the end of the wait, so callers assert the result.
    QDialog* dialog() {
        QDialog* d = nullptr;
        test::warteBis([&] { return (d = fenster.findChild<QDialog*>("befehl_dialog")) && d->isVisible(); });
        return d;
    }
    QWidget fenster;
};

TEST_F(BefehlDialogTest, EnterFuehrtDenErstenTrefferEinmalNachDemSchliessenAus) {
    QList<Befehl> liste = menue;
    QStringList lauf;
    // The id is copied into the action because the action runs long after the loop. If the dialog
    // still exists then, "groesse+dialog" is recorded and the final comparison fails.
    for (Befehl& b : liste)
        b.aktion = [this, &lauf, id = b.id] {
            // The dialog is gone when the action runs.
            lauf << id + (fenster.findChild<QDialog*>("befehl_dialog") ? "+dialog" : "");
        };
    // A disabled command is never offered, even on an exact title.
    liste.prepend(befehl("aus", "Seitengröße ändern …", std::nullopt, "Seiten", false));

    // The call returns while the dialog is still open; the future finishes later, which lets the
    // test act in between.
    QFuture<void> f = befehl_suche::befehlSuchen(&fenster, liste);
    QDialog* d = dialog();
    ASSERT_TRUE(d);
    auto* feld = test::element<QLineEdit>(d, "befehl_suchfeld");
    // Focus arrives through the event loop, so it is waited for before any key is sent.
    EXPECT_TRUE(test::warteBis([&] { return QApplication::focusWidget() == feld; }));
    EXPECT_EQ(d->findChildren<QFrame*>(QRegularExpression("^befehl_aus$")).size(), 0);
    EXPECT_FALSE(test::element(d, "befehl_groesse")->property("gewaehlt").toBool()) << "empty query: no highlight";

    QTest::keyClicks(feld, "xyz");
    EXPECT_EQ(test::element<QLabel>(d, "befehl_leer")->text(), "Kein Befehl gefunden");
    QTest::keyClick(feld, Qt::Key_Return);
    // Lets a queued close take effect first; otherwise the visibility check could pass too early.
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(d->isVisible()) << "Enter without a match does nothing";

    // Without clearing, the next keys would extend the old query to "xyzgroesse".
    feld->clear();
    QTest::keyClicks(feld, "groesse");
    EXPECT_TRUE(test::element(d, "befehl_groesse")->property("gewaehlt").toBool());
    QTest::keyClick(feld, Qt::Key_Return);
    ASSERT_TRUE(test::warteBis([&] { return f.isFinished(); }));
    // Equality with a one-element list also proves that the action ran just once, and before the
    // future finished.
    EXPECT_EQ(lauf, QStringList{"groesse"});
}

TEST_F(BefehlDialogTest, ZeileKlickenOderSchliessen) {
    QList<Befehl> liste = menue;
    QStringList lauf;
    for (Befehl& b : liste)
        b.aktion = [&lauf, id = b.id] { lauf << id; };

    // Escape runs nothing.
    QFuture<void> f = befehl_suche::befehlSuchen(&fenster, liste);
    QDialog* d = dialog();
    ASSERT_TRUE(d);
    QTest::keyClick(test::element<QLineEdit>(d, "befehl_suchfeld"), Qt::Key_Escape);
    // Cancelling must finish the future too, or a caller waiting for it would hang.
    ASSERT_TRUE(test::warteBis([&] { return f.isFinished(); }));
    EXPECT_TRUE(lauf.isEmpty());

    f = befehl_suche::befehlSuchen(&fenster, liste);
    d = dialog();
    ASSERT_TRUE(d);
    // Outside every group: the second line is empty.
    EXPECT_EQ(test::element(d, "befehl_einstellungen")->findChild<QLabel*>("befehl_zweite_zeile")->property("volltext"),
              QString());
    // Group and hint are joined by a dot with two spaces on either side; with neither of them, as
    // in the row above, the separator is missing too.
    EXPECT_EQ(test::element(d, "befehl_drehen")->findChild<QLabel*>("befehl_zweite_zeile")->property("volltext"),
              QString("Seiten  ·  Bereich, gerade/ungerade, Hoch-/Querformat"));
    QWidget* zeile = test::element(d, "befehl_kopf");
    QTest::mouseClick(zeile, Qt::LeftButton, {}, zeile->rect().center());
    ASSERT_TRUE(test::warteBis([&] { return f.isFinished(); }));
    // The clicked row is not the first in the menu, so this tells a click apart from Enter, which
    // takes the first match.
    EXPECT_EQ(lauf, QStringList{"kopf"});
}

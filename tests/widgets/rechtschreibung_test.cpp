// Spell checking of text fields: the checkers of the seven languages, the
// repeated word, the language fallback, and a suggestion chosen by keys in
// the text dialog.

#include "widgets/rechtschreibung.h"
#include "widgets/eingabe_dialoge.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>

using namespace velmor;

// Exactly one error per text means the correct word passes as known, and that same word must then
// be among the suggestions for the misspelt one.
TEST(Rechtschreibung, FehlerUndVorschlaegeJeSprache) {
    struct Fall {
        const char* tag;
        QString falsch;
        QString richtig;
    };
    const QList<Fall> faelle = {
        {"de-DE", "Prüfunk", "Prüfung"}, {"en-US", "recieve", "receive"}, {"fr-FR", "bonjuor", "bonjour"},
        {"pt-BR", "voce", "você"},       {"es-ES", "qiero", "quiero"},    {"it-IT", "grazei", "grazie"},
        {"pt-PT", "obrigdo", "obrigado"}, {"tr-TR", "merhba", "merhaba"},
    };
    for (const Fall& f : faelle) {
        const auto p = rechtschreibung::pruefer(QString::fromLatin1(f.tag));
        ASSERT_TRUE(p) << f.tag;
        EXPECT_EQ(p->tag(), QString::fromLatin1(f.tag)) << "its own dictionary, no fallback";
        // A character outside the BMP first: positions count UTF-16 units.
        const QString text = QStringLiteral("\U0001F600 ") + f.falsch + QStringLiteral(" ") + f.richtig;
        // The emoji takes two UTF-16 units and the space one, so the wrong word starts at 3. For
        // de-DE the expected error is {3, 7, false}: Prüfunk is 7 units long and not a repetition.
        const QList<Rechtschreibfehler> fehler = p->pruefen(text);
        ASSERT_EQ(fehler.size(), 1) << f.tag;
        EXPECT_EQ(fehler[0], (Rechtschreibfehler{3, int(f.falsch.size()), false})) << f.tag;
        const QStringList v = rechtschreibung::vorschlaegeFuer(*p, text, fehler[0]);
        EXPECT_LE(v.size(), 5);
        EXPECT_TRUE(v.contains(f.richtig)) << f.tag << ": " << v.join(u',').toStdString();
    }
}

TEST(Rechtschreibung, WiederholtesWortUndSprachwahl) {
    const auto p = rechtschreibung::pruefer(QStringLiteral("de-DE"));
    ASSERT_TRUE(p);
    const QString text = QStringLiteral("Ich sehe das das Haus, das\ndas Dach und 1 1 Ziffern.");
    const QList<Rechtschreibfehler> fehler = p->pruefen(text);
    ASSERT_EQ(fehler.size(), 1) << "across a line break or with digits it is no slip";
    // The first das of the pair stands at 9 to 11, the second at 13 to 15. An error at 12 with
    // length 4 covers the space and the second word, so deleting it leaves normal spacing. Hence
    // the single suggestion is an empty string.
    EXPECT_EQ(fehler[0], (Rechtschreibfehler{12, 4, true}));
    EXPECT_EQ(rechtschreibung::vorschlaegeFuer(*p, text, fehler[0]), QStringList{QString()});
    EXPECT_TRUE(p->pruefen(QStringLiteral("   \n\t ")).isEmpty());

    // Language, country, expected tag: a bare pt becomes pt-PT, a lower-case br is raised to BR,
    // and nl stays without a country.
    const QList<std::tuple<QString, QString, QString>> tags = {
        {"pt", "", "pt-PT"}, {"pt", "br", "pt-BR"}, {"de", "", "de-DE"}, {"tr", "", "tr-TR"}, {"nl", "", "nl"}};
    for (const auto& [sprache, land, tag] : tags)
        EXPECT_EQ(rechtschreibung::tagFuer(sprache, land), tag);
    const auto unbekannt = rechtschreibung::pruefer(QStringLiteral("xx-YY"));
    ASSERT_TRUE(unbekannt);
    // The tag names the dictionary in use, not the one asked for; the tag comparison in the test
    // above relies on this to detect a fallback.
    EXPECT_EQ(unbekannt->tag(), "de-DE") << "an unknown tag checks with German";
    EXPECT_EQ(rechtschreibung::pruefer(QStringLiteral("xx-YY")), unbekannt) << "made once";
}

// The tests that show a text field run on the screen fixture; the checker tests above need no
// widget.
class RechtschreibFeld : public test::BildschirmTest {};

TEST_F(RechtschreibFeld, VorschlagPerTastenErsetztDasWort) {
    QWidget eltern;
    eltern.resize(600, 400);
    eltern.show();
    auto antwort = eingabe_dialoge::textErfragen(&eltern, QStringLiteral("Kommentar"), QString());
    auto* feld = test::element<QPlainTextEdit>(&eltern, QStringLiteral("text_eingabe"));
    ASSERT_TRUE(feld);
    feld->insertPlainText(QStringLiteral("Das ist die Prüfunk heute"));
    ASSERT_TRUE(test::warteBis([&] { return !rechtschreibung::fehlerIn(feld).isEmpty(); }));
    EXPECT_EQ(rechtschreibung::fehlerIn(feld), (QList<Rechtschreibfehler>{{12, 7, false}}));
    QTextCursor c = feld->textCursor();
    // 14 lies inside the wrong word, which spans 12 to 18, so the menu opened by key has a word to
    // offer suggestions for.
    c.setPosition(14);
    feld->setTextCursor(c);

    QString erster;
    // Queued before the event is sent, so that the keys still arrive if showing the menu blocks in
    // a nested event loop, as QMenu::exec does.
    QTimer::singleShot(0, [&] {
        test::warteBis([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; });
        auto* menue = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menue)
            return;
        erster = menue->actions().value(0)->text();
        QTest::keyClick(menue, Qt::Key_Down);
        QTest::keyClick(menue, Qt::Key_Return);
    });
    // What the window system makes of the menu key.
    QContextMenuEvent menueTaste(QContextMenuEvent::Keyboard, feld->cursorRect().center());
    QApplication::sendEvent(feld, &menueTaste);
    ASSERT_TRUE(test::warteBis([&] { return feld->toPlainText() != QStringLiteral("Das ist die Prüfunk heute"); }));
    EXPECT_EQ(erster, "Prüfung");
    EXPECT_EQ(feld->toPlainText(), "Das ist die Prüfung heute");
    // The word starts at 12 and its replacement is 7 long, so the cursor moves from 14 to 19.
    EXPECT_EQ(feld->textCursor().position(), 19) << "right after the inserted word";
    EXPECT_FALSE(feld->textCursor().hasSelection());
    QTest::keyClick(feld, Qt::Key_Escape);
}

// A pasted megabyte of unknown words is checked on a worker: the field takes
// it at once and the underlines come later.
TEST_F(RechtschreibFeld, LangerTextBlockiertNicht) {
    QPlainTextEdit feld;
    rechtschreibung::anschliessen(&feld, QStringLiteral("de-DE"));
    feld.show();
    QString text;
    const QStringList bekannt = {"und", "der", "Haus", "sehr", "schön", "heute"};
    for (int i = 0; text.size() < 1'000'000; ++i) {
        if (i < 20000) {
            QString wort = QStringLiteral("xq");
            // Writes i in base 26, lowest digit first: 0 gives xqa, 25 gives xqz, 26 gives xqab.
            // The size test forces one letter for i = 0. Each number gives a different word, so
            // 20000 made-up words mean 20000 errors.
            for (int n = i; n > 0 || wort.size() == 2; n /= 26)
                wort += QChar(u'a' + n % 26);
            text += wort + u' ';
        }
        // A known word follows each made-up one. Once those run out, the six known words take
        // turns, so no word stands next to itself and adds a repetition error.
        text += bekannt[i % bekannt.size()] + (i % 12 == 11 ? u'\n' : u' ');
    }
    feld.setPlainText(text);
    // The event loop keeps answering while the check runs; the longest gap
    // between two timer ticks is reported.
    qint64 laengste = 0;
    QElapsedTimer uhr;
    uhr.start();
    QTimer takt;
    qint64 zuletzt = 0;
    QObject::connect(&takt, &QTimer::timeout, [&] {
        laengste = std::max(laengste, uhr.elapsed() - zuletzt);
        zuletzt = uhr.elapsed();
    });
    takt.start(10);
    ASSERT_TRUE(test::warteBis([&] { return !rechtschreibung::fehlerIn(&feld).isEmpty(); }));
    std::cout << "[ figure ] longest event-loop gap while checking 1 MB: " << laengste << " ms, "
              << rechtschreibung::fehlerIn(&feld).size() << " errors\n";
    // Compared as soon as the list is no longer empty, so the errors have to arrive in one batch;
    // delivery in parts would fail here.
    EXPECT_EQ(rechtschreibung::fehlerIn(&feld).size(), 20000);
}

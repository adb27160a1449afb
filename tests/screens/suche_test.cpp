// The search bar and the term highlighting of the editor on a 12-page text
// PDF, driven by element keys; marks and highlights must land on the pages
// that hold their text, also right after a page was deleted.
#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/dokument_werkzeuge.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/text_sucher.h"
#include "screens/pdf_editor.h"
#include "screens/editor/dienste.h"
#include "screens/editor/suche.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

// "ab" on pages 2, 5 and 9 (twice there), Stahl on 2, Stahlbeton on 5,
// Stahltraeger on 9.
QStringList seitenTexte() {
    QStringList t;
    for (int i = 1; i <= 12; ++i)
        t << QStringLiteral("Seite %1").arg(i);
    t[1] += QStringLiteral(" ab Stahl");
    t[4] += QStringLiteral(" Stahlbeton ab");
    t[8] += QStringLiteral(" Stahltraeger ab ab");
    return t;
}

class SucheTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        pdf = test::pdfMitSeiten(seitenTexte());
        ASSERT_NO_FATAL_FAILURE(oeffnenUndZeigen(
            pdf, QStringLiteral("Bericht.pdf"),
            {.bereit = [this] { return editor->viewer().istBereit() && editor->suche().sucher(); }}));
    }
    template <typename T = QWidget>
    T* el(const char* schluessel) {
        return test::element<T>(editor.get(), QString::fromLatin1(schluessel));
    }
    QString zaehler() {
        auto* l = el<QLabel>("suchtreffer");
        return l && l->isVisible() ? l->text() : QString();
    }
    // The original page number of every model page that holds an own
    // annotation of `art`, with the annotation's text.
    QList<std::pair<int, QString>> anmerkungen(AnmerkungsArt art) {
        QList<std::pair<int, QString>> r;
        for (const SeitenEintragPtr& e : bearbeitung->eintraege())
            for (const AnmerkungPtr& a : e->anmerkungen)
                if (a->art == art)
                    r << std::pair{e->seite->nummer(), a->text};
        return r;
    }
    QDialog* begriffeDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"begriffe_dialog" && w->isVisible())
                return qobject_cast<QDialog*>(w);
        return nullptr;
    }

    QByteArray pdf;
};

}  // namespace

TEST_F(SucheTest, SuchleisteZaehltGehtOhneUmlaufUndMerktZumSchwaerzenVor) {
    editor->suche()._suchleisteOeffnen();
    auto* feld = el<QLineEdit>("suchfeld");
    ASSERT_TRUE(feld && feld->isVisible());
    QTest::keyClicks(feld, "a");
    EXPECT_EQ(zaehler(), QString()) << "one character searches nothing";
    EXPECT_TRUE(editor->suche().sucher()->treffer().isEmpty());
    QTest::keyClicks(feld, "b");
    ASSERT_TRUE(test::warteBis([&] { return zaehler() == "1 / 4"; })) << zaehler().toStdString();

    auto* vor = el<QToolButton>("suche_vor");
    auto* zurueck = el<QToolButton>("suche_zurueck");
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(vor, Qt::LeftButton);
    EXPECT_TRUE(test::warteBis([&] { return zaehler() == "4 / 4"; })) << "no wrap-around past the last";
    QTest::mouseClick(zurueck, Qt::LeftButton);
    EXPECT_TRUE(test::warteBis([&] { return zaehler() == "3 / 4"; }));

    // Marks right after a page change land on the pages that hold the
    // text, though the viewer still shows the pages of before.
    editor->_aendern([&] { pdfEditorDienste().loeschen(*bearbeitung, {0}); });
    auto* schwaerzen = el<QToolButton>("treffer_schwaerzen");
    ASSERT_TRUE(schwaerzen->isEnabled());
    QTest::mouseClick(schwaerzen, Qt::LeftButton);
    const auto marken = anmerkungen(AnmerkungsArt::schwaerzung);
    ASSERT_EQ(marken.size(), 4);
    EXPECT_EQ(marken[0].first, 2);
    EXPECT_EQ(marken[1].first, 5);
    EXPECT_EQ(marken[2].first, 9);
    EXPECT_EQ(marken[3].first, 9);
    EXPECT_EQ(meldung(), "4 Treffer zum Schwärzen vorgemerkt");

    // Each mark is an undo step of its own.
    bearbeitung->rueckgaengig();
    EXPECT_EQ(anmerkungen(AnmerkungsArt::schwaerzung).size(), 3);

    // Escape closes the bar and forgets the matches; the text stays.
    editor->suche()._suchleisteSchliessen();
    EXPECT_FALSE(feld->isVisible());
    EXPECT_TRUE(editor->suche().sucher()->treffer().isEmpty());
    editor->suche()._suchleisteOeffnen();
    EXPECT_EQ(feld->text(), "ab");
}

TEST_F(SucheTest, KeinTrefferSperrtDieKnoepfe) {
    editor->suche()._suchleisteOeffnen();
    QTest::keyClicks(el<QLineEdit>("suchfeld"), "  zz  ");
    ASSERT_TRUE(test::warteBis([&] { return zaehler() == "kein Treffer"; }));
    for (const char* k : {"suche_vor", "suche_zurueck", "treffer_schwaerzen"})
        EXPECT_FALSE(el(k)->isEnabled()) << k;
}

TEST(Begriffe, ListeTrenntUndEntfaelltDoppelte) {
    EXPECT_EQ(dokument_werkzeuge::begriffeAus("Beton; beton, Stahl\n\n\tHolz"), QStringList({"Beton", "Stahl", "Holz"}));
    const QString text = QStringLiteral("Stahlbeton und Stahlträger aus stahl");
    struct Fall {
        bool ganz;
        QStringList treffer;
    };
    for (const Fall& f : {Fall{true, {"Stahlbeton", "stahl"}}, Fall{false, {"Stahlbeton", "Stahl", "stahl"}}}) {
        QStringList gefunden;
        for (const TextSpanne& s : dokument_werkzeuge::begriffeFinden(text, {"Stahl", "Stahlbeton"}, f.ganz))
            gefunden << text.mid(s.start, s.ende - s.start);
        EXPECT_EQ(gefunden, f.treffer) << f.ganz;
    }
}

TEST_F(SucheTest, BegriffeGleichNachDemLoeschenEinerSeiteAufDenRichtigenSeiten) {
    // The first page goes; the highlighting starts before the view shows
    // the shorter document.
    editor->_aendern([&] { pdfEditorDienste().loeschen(*bearbeitung, {0}); });
    QFuture<void> lauf = editor->suche()._begriffeHervorheben();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (dialog = begriffeDialog()) != nullptr; }));
    auto* feld = test::element<QPlainTextEdit>(dialog, "begriffe_feld");
    ASSERT_TRUE(feld);
    feld->setPlainText(QStringLiteral("Stahl; Stahlbeton"));
    QTest::mouseClick(test::element(dialog, "begriffe_ok"), Qt::LeftButton);
    test::warteAuf(lauf);
    ASSERT_TRUE(test::warteBis([&] { return !anmerkungen(AnmerkungsArt::hervorheben).isEmpty(); }));
    // Whole words: Stahltraeger on page 9 is no match.
    EXPECT_EQ(anmerkungen(AnmerkungsArt::hervorheben),
              (QList<std::pair<int, QString>>{{2, "Stahl"}, {5, "Stahlbeton"}}));
    EXPECT_EQ(meldung(), "2 Stellen auf 2 Seiten hervorgehoben");
}

TEST_F(SucheTest, BegriffeAbgebrochenAendertNichts) {
    QFuture<void> lauf = editor->suche()._begriffeHervorheben();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(test::warteBis([&] { return (dialog = begriffeDialog()) != nullptr; }));
    QTest::mouseClick(test::element(dialog, "begriffe_ok"), Qt::LeftButton);  // an empty list
    test::warteAuf(lauf);
    EXPECT_TRUE(anmerkungen(AnmerkungsArt::hervorheben).isEmpty());
    EXPECT_EQ(meldung(), QString());
}

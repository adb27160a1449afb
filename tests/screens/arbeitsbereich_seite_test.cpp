// The workspace page driven through its element keys: opening files from
// the start page, switching and closing tabs with the discard question,
// the tab menu, the keyboard table and the way back to the start page.

#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "kern/einstellungen.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "main.h"
#include "plattform/pdf_ansicht.h"
#include "screens/arbeitsbereich.h"
#include "screens/arbeitsbereich_seite.h"
#include "screens/pdf_editor.h"
#include "widgets/navigator.h"
#include "widgets/seitenleiste.h"
#include "widgets/werkzeugleiste.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;

namespace {

// A stand-in editor that counts the calls of its callbacks.
struct Zaehler {
    int speichern = 0;
    int drucken = 0;
    int rueckgaengig = 0;
    int loeschen = 0;
    bool kopierenAntwort = false;
    int kopieren = 0;
    QList<int> zoom;
};

class ArbeitsbereichSeiteTest : public test::BildschirmTest {
protected:
    void SetUp() override {
        test::BildschirmTest::SetUp();
        // The closed paths outlive every page; each test starts without.
        while (Arbeitsbereich::instanz().geschlossenNehmen()) {
        }
        zaehler = std::make_shared<Zaehler>();
        auto z = zaehler;
        ArbeitsbereichSeite::setzeEditorBauer([z](const OffenesDokumentPtr& tab, const EditorAnschluss& a) {
            auto* w = new QWidget;
            EditorAktionen e;
            e.speichern = [z] { ++z->speichern; };
            e.drucken = [z] { ++z->drucken; };
            e.rueckgaengig = [z] { ++z->rueckgaengig; };
            e.loeschen = [z] { ++z->loeschen; };
            e.kopieren = [z] {
                ++z->kopieren;
                return z->kopierenAntwort;
            };
            e.zoom = [z](int s) { z->zoom << s; };
            a.registrieren(e);
            auto reg = a.registrieren;
            auto bearbeitung = tab->bearbeitung;
            QObject::connect(w, &QObject::destroyed, [reg, bearbeitung] {
                reg(std::nullopt);
                if (bearbeitung)
                    bearbeitung->dispose();
            });
            return w;
        });
        for (const char* name : {"Bericht.PDF", "zwei.pdf", "drei.pdf", "a.pdf.pdf"})
            pfade << test::pdfDateiAnlegen(ordner.path(), QString::fromUtf8(name));
    }
    void TearDown() override {
        // Leaves the workspace page and lets every document close.
        if (Navigator* n = Navigator::von(test::element(&fenster, "startseite")))
            if (auto* seite = fenster.findChild<ArbeitsbereichSeite*>())
                n->pop(seite);
        test::ereignisseAbarbeiten();
        ArbeitsbereichSeite::setzeEditorBauer({});
        test::BildschirmTest::TearDown();
    }

    void starten(const QStringList& argumente = {}) { test::appInFenster(fenster, argumente); }
    ArbeitsbereichSeite* seite() { return fenster.findChild<ArbeitsbereichSeite*>(); }
    const QList<OffenesDokumentPtr>& tabs() { return Arbeitsbereich::instanz().dokumente(); }
    QString tabKey(int i) { return QStringLiteral("tab_%1").arg(tabs()[i]->id); }
    QString titel(int i) {
        return test::element<QLabel>(seite(), QStringLiteral("tab_titel_%1").arg(tabs()[i]->id))
            ->property("volltitel")
            .toString();
    }
    // Opens the file through the start page's "PDF öffnen" and its dialog.
    void oeffnenUeberStartseite(const QString& pfad) {
        waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(pfad)};
        const int vorher = static_cast<int>(tabs().size());
        QWidget* start = test::element(&fenster, "startseite");
        QTest::mouseClick(test::element<QAbstractButton>(start, "pdf_oeffnen"), Qt::LeftButton);
        ASSERT_TRUE(test::warteBis([&] { return tabs().size() == vorher + 1; }));
    }
    // Opens the file through the workspace's menu for a further PDF.
    void oeffnenUeberTabNeu(const QString& pfad) {
        waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(pfad)};
        const int vorher = static_cast<int>(tabs().size());
        auto* menue = seite()->findChild<QMenu*>("tab_neu_menue");
        ASSERT_NE(menue, nullptr);
        menue->findChild<QAction*>("neu_oeffnen")->trigger();
        ASSERT_TRUE(test::warteBis([&] { return tabs().size() == vorher + 1; }));
    }
    QWidget* frage() {
        QWidget* f = nullptr;
        test::warteBis([&] {
            f = fenster.findChild<QWidget*>("verwerfen_frage");
            return f && f->isVisible();
        });
        return f;
    }
    void antworten(const char* knopf) {
        QWidget* f = frage();
        ASSERT_NE(f, nullptr);
        QTest::mouseClick(test::element<QAbstractButton>(f, knopf), Qt::LeftButton);
        test::ereignisseAbarbeiten();
    }
    void ungespeichertMachen(int i) {
        struktur_bearbeitung::metadatenSetzen(*tabs()[i]->bearbeitung,
                                              {{QStringLiteral("Title"), QStringLiteral("geändert")}});
        Arbeitsbereich::instanz().aenderungMelden();
        test::ereignisseAbarbeiten();  // the rebuilt tab strip shows
    }
    void taste(int k, Qt::KeyboardModifiers m) {
        QWidget* ziel = QApplication::focusWidget() ? QApplication::focusWidget() : seite();
        QTest::keyClick(ziel, static_cast<Qt::Key>(k), m);
        test::ereignisseAbarbeiten();
    }

    QWidget fenster;
    QTemporaryDir ordner;
    QStringList pfade;
    test::WaehlerAttrappe waehler;
    std::shared_ptr<Zaehler> zaehler;
};

TEST_F(ArbeitsbereichSeiteTest, ZweiDateienWechselnSchliessenMitFrageUndMitDerTastaturWiederOeffnen) {
    starten();
    oeffnenUeberStartseite(pfade[0]);
    ASSERT_NE(seite(), nullptr);
    EXPECT_EQ(test::element<Navigator>(&fenster, "navigator")->currentWidget(), seite());
    oeffnenUeberTabNeu(pfade[1]);
    ASSERT_EQ(tabs().size(), 2);
    EXPECT_EQ(Arbeitsbereich::instanz().aktiverIndex(), 1);
    EXPECT_EQ(titel(0), "Bericht");
    EXPECT_EQ(titel(1), "zwei");

    // Switching shows the other tab's editor; the hidden one stays alive.
    const QString editor0 = QStringLiteral("editor_%1").arg(tabs()[0]->id);
    const QString editor1 = QStringLiteral("editor_%1").arg(tabs()[1]->id);
    QTest::mouseClick(test::element(seite(), tabKey(0)), Qt::LeftButton);
    EXPECT_EQ(Arbeitsbereich::instanz().aktiverIndex(), 0);
    EXPECT_TRUE(test::element(seite(), editor0)->isVisible());
    EXPECT_FALSE(test::element(seite(), editor1)->isVisible());

    // Closing an unsaved tab asks; "Abbrechen" keeps it.
    ungespeichertMachen(0);
    EXPECT_EQ(titel(0), "Bericht *");
    QTest::mouseClick(test::element<QAbstractButton>(seite(), QStringLiteral("tab_zu_%1").arg(tabs()[0]->id)),
                      Qt::LeftButton);
    QWidget* f = frage();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(test::element<QLabel>(f, "verwerfen_frage_text")->text(),
              "Bericht.PDF wurde geändert und noch nicht gespeichert.");
    // While the question is open the keyboard table stays off.
    QTest::keyClick(f, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(zaehler->speichern, 0);
    antworten("verwerfen_frage_abbrechen");
    ASSERT_EQ(tabs().size(), 2);

    // Ctrl+W asks again; "Verwerfen" closes the tab.
    taste(Qt::Key_W, Qt::ControlModifier);
    antworten("verwerfen");
    ASSERT_EQ(tabs().size(), 1);
    EXPECT_EQ(titel(0), "zwei");
    EXPECT_EQ(Arbeitsbereich::instanz().geschlossen(), QStringList({pfade[0]}));
    EXPECT_EQ(Einstellungen::instanz().sitzung, QStringList({pfade[1]}));

    // Ctrl+Shift+T brings it back as a new tab.
    taste(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(test::warteBis([&] { return tabs().size() == 2; }));
    EXPECT_EQ(titel(1), "Bericht");
    EXPECT_TRUE(Arbeitsbereich::instanz().geschlossen().isEmpty());
    EXPECT_EQ(Einstellungen::instanz().sitzung, QStringList({pfade[1], pfade[0]}));
}

// The tab strip, full of tabs, shows the active tab: each document opened
// (through the menu for a further PDF, Ctrl+O, an empty PDF) lands beyond
// the strip's right edge and must be scrolled into view once laid out.
TEST_F(ArbeitsbereichSeiteTest, DerAktiveTabIstImStreifenZuSehen) {
    starten();
    fenster.resize(1600, 860);
    QApplication::setActiveWindow(&fenster);
    QStringList viele;
    for (int i = 0; i < 16; ++i)
        viele << test::pdfDateiAnlegen(ordner.path(), QStringLiteral("Quartalsbericht Abteilung %1.pdf").arg(i + 1));
    oeffnenUeberStartseite(viele[0]);
    const auto aktiverZuSehen = [&] {
        test::ereignisseAbarbeiten();
        QWidget* tab = test::element(seite(), tabKey(Arbeitsbereich::instanz().aktiverIndex()));
        QWidget* sicht = tab->parentWidget()->parentWidget();
        const QRect r(tab->mapTo(sicht, QPoint()), tab->size());
        return tab->isVisible() && sicht->rect().contains(r);
    };
    for (int i = 1; i < 14; ++i) {
        oeffnenUeberTabNeu(viele[i]);
        EXPECT_TRUE(aktiverZuSehen()) << "tab " << i + 1;
    }
    // Ctrl+O with the strip full.
    waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(viele[14])};
    taste(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(test::warteBis([&] { return tabs().size() == 15; }));
    EXPECT_TRUE(aktiverZuSehen()) << "Ctrl+O";
    // An empty PDF from the menu.
    seite()->findChild<QMenu*>("tab_neu_menue")->findChild<QAction*>("neu_leer")->trigger();
    ASSERT_TRUE(test::warteBis([&] { return tabs().size() == 16; }));
    EXPECT_TRUE(aktiverZuSehen()) << "Leeres PDF";
    // Choosing the first tab again brings it back.
    Arbeitsbereich::instanz().waehlen(0);
    EXPECT_TRUE(aktiverZuSehen()) << "back to the first";
}

// After a change of language the tab strip on screen shows its tabs at
// once, not an empty strip until the pointer passes over it.
TEST_F(ArbeitsbereichSeiteTest, NachSprachwechselZeigtDerStreifenSeineTabs) {
    // The documents' own editors, which build their texts anew as well.
    ArbeitsbereichSeite::setzeEditorBauer({});
    starten();
    fenster.resize(1600, 860);
    QStringList viele;
    for (int i = 0; i < 14; ++i)
        viele << test::pdfDateiAnlegen(ordner.path(), QStringLiteral("Quartalsbericht Abteilung %1.pdf").arg(i + 1));
    oeffnenUeberStartseite(viele[0]);
    for (int i = 1; i < 14; ++i)
        oeffnenUeberTabNeu(viele[i]);
    test::ereignisseAbarbeiten();
    QWidget* tab = test::element(seite(), tabKey(13));
    QWidget* streifen = tab->parentWidget()->parentWidget()->parentWidget();
    // What the window shows of the strip, against what it paints when
    // asked to draw it all anew.
    const auto zuSehen = [&] {
        test::ereignisseAbarbeiten();
        const QRect r(streifen->mapTo(&fenster, QPoint()), streifen->size());
        const QImage schirm = fenster.screen()
                                  ->grabWindow(fenster.winId(), r.x(), r.y(), r.width(), r.height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        const QImage neu = fenster.grab(r).toImage().convertToFormat(QImage::Format_RGB32);
        return !schirm.isNull() && schirm == neu;
    };
    ASSERT_TRUE(zuSehen());

    Einstellungen::instanz().sprache = QStringLiteral("en");
    Einstellungen::instanz().speichern();
    // Every widget is told of the change by an event of its own, after
    // which the window may well be painted before anything else runs: the
    // strip built anew holds its tabs, shown and laid out, at once. (Tabs
    // left to be shown later drew the strip empty.)
    QEvent wechsel(QEvent::LanguageChange);
    QApplication::sendEvent(seite(), &wechsel);
    QWidget* neu = test::element(seite(), tabKey(13));
    ASSERT_NE(neu, tab) << "the strip was built anew";
    QWidget* sicht = neu->parentWidget()->parentWidget();
    int zuSehenSofort = 0;
    for (int i = 0; i < tabs().size(); ++i) {
        QWidget* t = test::element(seite(), tabKey(i));
        EXPECT_TRUE(t->isVisible()) << "tab " << i;
        zuSehenSofort += sicht->rect().intersects(QRect(t->mapTo(sicht, QPoint()), t->size())) && t->width() > 0;
    }
    EXPECT_GT(zuSehenSofort, 3);
    test::ereignisseAbarbeiten();
    EXPECT_EQ(test::element(seite(), "tab_zu_" + QString::number(tabs()[13]->id))->toolTip(), "Close tab");
    EXPECT_TRUE(zuSehen());
}

TEST_F(ArbeitsbereichSeiteTest, TastaturErreichtDenEditorDesAktivenTabs) {
    starten();
    oeffnenUeberStartseite(pfade[1]);
    oeffnenUeberTabNeu(pfade[2]);
    oeffnenUeberTabNeu(pfade[3]);
    EXPECT_EQ(titel(2), "a.pdf");
    taste(Qt::Key_S, Qt::ControlModifier);
    taste(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    taste(Qt::Key_Z, Qt::ControlModifier);
    taste(Qt::Key_Delete, Qt::NoModifier);
    taste(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    taste(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(zaehler->speichern, 1);
    EXPECT_EQ(zaehler->drucken, 1);
    EXPECT_EQ(zaehler->rueckgaengig, 1);
    EXPECT_EQ(zaehler->loeschen, 1);
    EXPECT_EQ(zaehler->zoom, QList<int>({1, 0}));

    // Ctrl+Tab on the last tab goes to the first, Ctrl+Shift+Tab back.
    taste(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Arbeitsbereich::instanz().aktiverIndex(), 0);
    taste(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Arbeitsbereich::instanz().aktiverIndex(), 2);

    // Copy that the editor does not take passes on.
    taste(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(zaehler->kopieren, 1);

    // The start choice switches the editor's keys off, not the tab keys;
    // the editors stay as they are behind it.
    QWidget* editor = test::element(seite(), QStringLiteral("editor_%1").arg(tabs()[2]->id));
    QTest::mouseClick(test::element<QAbstractButton>(seite(), "zur_startseite"), Qt::LeftButton);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(Arbeitsbereich::instanz().startGezeigt());
    taste(Qt::Key_S, Qt::ControlModifier);
    taste(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(zaehler->speichern, 1);
    EXPECT_EQ(zaehler->loeschen, 1);
    auto* zurueck = test::element<QPushButton>(seite(), "zurueck_zu_tabs");
    EXPECT_EQ(zurueck->text(), "Zurück zu den 3 offenen PDFs");
    QTest::mouseClick(zurueck, Qt::LeftButton);
    EXPECT_EQ(test::element(seite(), QStringLiteral("editor_%1").arg(tabs()[2]->id)), editor);
    EXPECT_TRUE(editor->isVisible());
    QTest::mouseClick(test::element<QAbstractButton>(seite(), "zur_startseite"), Qt::LeftButton);
    taste(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(Arbeitsbereich::instanz().startGezeigt());
    EXPECT_EQ(Arbeitsbereich::instanz().aktiverIndex(), 0);

    // Focus in a text field: its editing keys stay with it, saving works.
    auto* feld = new QLineEdit(seite());
    feld->show();
    feld->setFocus();
    QApplication::setActiveWindow(&fenster);
    taste(Qt::Key_Z, Qt::ControlModifier);
    taste(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(zaehler->rueckgaengig, 1);
    EXPECT_EQ(zaehler->speichern, 2);
    delete feld;
}

TEST_F(ArbeitsbereichSeiteTest, TabMenueSchliesstAndereUndKopiertDenPfad) {
    starten();
    for (int i = 0; i < 4; ++i)
        i == 0 ? oeffnenUeberStartseite(pfade[i]) : oeffnenUeberTabNeu(pfade[i]);
    ASSERT_EQ(tabs().size(), 4);
    const OffenesDokumentPtr zweiter = tabs()[1];

    auto menueVon = [&](int i) {
        seite()->_tabMenue(i, seite()->mapToGlobal(QPoint(20, 20)));
        QMenu* m = nullptr;
        for (QMenu* k : seite()->findChildren<QMenu*>("tab_menue"))
            if (k->isVisible())
                m = k;
        return m;
    };
    QMenu* m = menueVon(3);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->findChild<QAction*>("tab_andere")->isEnabled());
    EXPECT_FALSE(m->findChild<QAction*>("tab_rechts")->isEnabled());
    EXPECT_FALSE(m->findChild<QAction*>("tab_wieder")->isEnabled());
    m->findChild<QAction*>("tab_pfad")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), pfade[3]);
    m->close();
    test::ereignisseAbarbeiten();

    // "Andere Tabs schließen" on the second of four, two of them unsaved:
    // one question for both, then the second tab alone stays, active.
    ungespeichertMachen(0);
    ungespeichertMachen(2);
    m = menueVon(1);
    m->findChild<QAction*>("tab_andere")->trigger();
    QWidget* f = frage();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(test::element<QLabel>(f, "verwerfen_frage_text")->text(),
              "2 Dokumente wurden geändert und noch nicht gespeichert.");
    antworten("verwerfen");
    ASSERT_TRUE(test::warteBis([&] { return tabs().size() == 1; }));
    EXPECT_EQ(tabs()[0], zweiter);
    EXPECT_EQ(Arbeitsbereich::instanz().geschlossen(), QStringList({pfade[0], pfade[2], pfade[3]}));

    m = menueVon(0);
    EXPECT_FALSE(m->findChild<QAction*>("tab_andere")->isEnabled());
    EXPECT_TRUE(m->findChild<QAction*>("tab_wieder")->isEnabled());
    m->close();
    test::ereignisseAbarbeiten();

    // A new document has no path, so its menu offers none to copy.
    seite()->findChild<QMenu*>("tab_neu_menue")->findChild<QAction*>("neu_leer")->trigger();
    ASSERT_TRUE(test::warteBis([&] { return tabs().size() == 2; }));
    m = menueVon(1);
    EXPECT_EQ(m->findChild<QAction*>("tab_pfad"), nullptr);
    EXPECT_TRUE(m->findChild<QAction*>("tab_schliessen")->isEnabled());
    m->close();
}

TEST_F(ArbeitsbereichSeiteTest, WiederOeffnenUeberspringtGeloeschteDateien) {
    starten();
    oeffnenUeberStartseite(pfade[0]);
    oeffnenUeberTabNeu(pfade[1]);
    oeffnenUeberTabNeu(pfade[2]);
    taste(Qt::Key_W, Qt::ControlModifier);  // closes drei.pdf
    taste(Qt::Key_W, Qt::ControlModifier);  // closes zwei.pdf
    ASSERT_EQ(tabs().size(), 1);
    ASSERT_EQ(Arbeitsbereich::instanz().geschlossen(), QStringList({pfade[2], pfade[1]}));
    QFile::remove(pfade[1]);
    taste(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(test::warteBis([&] { return tabs().size() == 2; }));
    EXPECT_EQ(titel(1), "drei");
    EXPECT_TRUE(Arbeitsbereich::instanz().geschlossen().isEmpty());
}

// A document made here (a blank PDF, a text turned into a PDF) has never
// been saved: closing all asks for it even without a change since.
TEST_F(ArbeitsbereichSeiteTest, AlleSchliessenFragtNachNieGespeichertem) {
    starten();
    oeffnenUeberStartseite(pfade[1]);
    seite()->findChild<QMenu*>("tab_neu_menue")->findChild<QAction*>("neu_leer")->trigger();
    ASSERT_TRUE(test::warteBis([&] { return tabs().size() == 2; }));
    ASSERT_FALSE(tabs()[1]->bearbeitung->ungespeichert());
    // Quitting asks about it as well.
    auto* app = fenster.findChild<VelmorApp*>();
    ASSERT_NE(app, nullptr);
    auto beenden = app->_beenden();
    ASSERT_FALSE(beenden.isFinished());
    QDialog* b = nullptr;
    ASSERT_TRUE(test::warteBis([&] {
        b = fenster.findChild<QDialog*>("beenden_frage");
        return b && b->isVisible();
    }));
    EXPECT_EQ(test::element<QLabel>(b, "beenden_frage_text")->text(), "Nicht gespeichert:\n• Neu.pdf");
    QTest::mouseClick(test::element<QAbstractButton>(b, "beenden_frage_abbrechen"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return beenden.isFinished(); }));
    EXPECT_FALSE(beenden.result());
    test::ereignisseAbarbeiten();
    QTest::mouseClick(test::element<QAbstractButton>(seite(), "zur_startseite"), Qt::LeftButton);
    QTest::mouseClick(test::element<QAbstractButton>(seite(), "alle_schliessen"), Qt::LeftButton);
    QWidget* f = frage();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(test::element<QLabel>(f, "verwerfen_frage_text")->text(),
              "Neu.pdf wurde geändert und noch nicht gespeichert.");
    antworten("verwerfen_frage_abbrechen");
    ASSERT_EQ(tabs().size(), 2);
    QTest::mouseClick(test::element<QAbstractButton>(seite(), "alle_schliessen"), Qt::LeftButton);
    antworten("verwerfen");
    ASSERT_TRUE(test::warteBis([&] { return seite() == nullptr; }));
}

// A file name holding a tab and a line break: the tab's label, its tip and
// the start page's recent list show them as escapes on one line.
TEST_F(ArbeitsbereichSeiteTest, SteuerzeichenImDateinamenWerdenSichtbar) {
    const QString pfad = test::pdfDateiAnlegen(ordner.path(), QStringLiteral("Plan\tA\nneu.pdf"));
    starten();
    oeffnenUeberStartseite(pfad);
    EXPECT_EQ(titel(0), "Plan\\tA\\nneu");
    const auto* label = test::element<QLabel>(seite(), QStringLiteral("tab_titel_%1").arg(tabs()[0]->id));
    EXPECT_FALSE(label->text().contains(u'\t') || label->toolTip().contains(u'\n'));
    QTest::mouseClick(test::element<QAbstractButton>(seite(), "zur_startseite"), Qt::LeftButton);
    // The recent list of the start page and of the start choice.
    const QList<QWidget*> eintraege = fenster.findChildren<QWidget*>("zuletzt_0");
    ASSERT_FALSE(eintraege.isEmpty());
    QStringList texte;
    for (const QWidget* eintrag : eintraege)
        for (const QLabel* l : eintrag->findChildren<QLabel*>())
            texte << l->toolTip();
    EXPECT_TRUE(texte.contains("Plan\\tA\\nneu.pdf")) << texte.join(" | ").toStdString();
}

TEST_F(ArbeitsbereichSeiteTest, AlleSchliessenBehaeltDieSitzungEinzelnSchliessenNicht) {
    starten();
    oeffnenUeberStartseite(pfade[1]);
    oeffnenUeberTabNeu(pfade[2]);
    ungespeichertMachen(0);
    QTest::mouseClick(test::element<QAbstractButton>(seite(), "zur_startseite"), Qt::LeftButton);
    QTest::mouseClick(test::element<QAbstractButton>(seite(), "alle_schliessen"), Qt::LeftButton);
    antworten("verwerfen_frage_abbrechen");
    ASSERT_EQ(tabs().size(), 2);
    QTest::mouseClick(test::element<QAbstractButton>(seite(), "alle_schliessen"), Qt::LeftButton);
    antworten("verwerfen");
    ASSERT_TRUE(test::warteBis([&] { return seite() == nullptr; }));
    EXPECT_EQ(test::element<Navigator>(&fenster, "navigator")->currentWidget()->objectName(), "startseite");
    EXPECT_EQ(Einstellungen::instanz().sitzung, QStringList({pfade[1], pfade[2]}));
    auto* wieder = test::element<QPushButton>(&fenster, "sitzung_wiederherstellen");
    EXPECT_TRUE(wieder->isVisible());
    EXPECT_EQ(wieder->text(), "Letzte Sitzung wiederherstellen (2 PDFs)");

    // Restoring opens both files again as tabs, in their order.
    QTest::mouseClick(wieder, Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return tabs().size() == 2; }));
    EXPECT_EQ(titel(0), "zwei");
    EXPECT_EQ(titel(1), "drei");

    // Closed one by one, the page goes and nothing is left to restore.
    QTest::mouseClick(test::element<QAbstractButton>(seite(), QStringLiteral("tab_zu_%1").arg(tabs()[0]->id)),
                      Qt::LeftButton);
    test::ereignisseAbarbeiten();
    QTest::mouseClick(test::element<QAbstractButton>(seite(), QStringLiteral("tab_zu_%1").arg(tabs()[0]->id)),
                      Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return seite() == nullptr; }));
    EXPECT_TRUE(Einstellungen::instanz().sitzung.isEmpty());
    EXPECT_FALSE(test::element(&fenster, "sitzung_wiederherstellen")->isVisible());
}

TEST_F(ArbeitsbereichSeiteTest, StartargumentUndZuletztListeOeffnenTabs) {
    const QString text = ordner.filePath(QStringLiteral("liesmich.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kein pdf");
    f.close();
    Einstellungen::instanz().zuletzt = {pfade[2]};
    starten({QStringLiteral("--neu"), text, pfade[1]});
    ASSERT_TRUE(test::warteBis([&] { return tabs().size() == 1; }));
    EXPECT_EQ(titel(0), "zwei");
    // The recent list now starts with the opened file.
    EXPECT_EQ(Einstellungen::instanz().zuletzt, QStringList({pfade[1], pfade[2]}));

    // A recent entry opens as a further tab: from the start choice the
    // tab strip's start button brings up (the start page lies covered).
    QTest::mouseClick(test::element(&fenster, "zur_startseite"), Qt::LeftButton);
    test::ereignisseAbarbeiten();
    QWidget* eintrag = test::element(&fenster, "arbeitsbereich_seite")->findChild<QWidget*>("zuletzt_1");
    ASSERT_NE(eintrag, nullptr);
    ASSERT_TRUE(eintrag->isVisible());
    QTest::mouseClick(eintrag, Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return tabs().size() == 2; }));
    EXPECT_EQ(titel(1), "drei");
}

// A file named at start opens without the start page's choices being
// built, laid out and painted first; they are there once the file could
// not be opened, or once the page comes back after the document's tab
// covered it.
class StartdateiTest : public ArbeitsbereichSeiteTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StartdateiTest, StartseiteErscheintErstNachDerStartdatei) {
    const bool beschaedigt = GetParam();
    QString pfad = pfade[1];
    if (beschaedigt) {
        pfad = ordner.filePath(QStringLiteral("kaputt.pdf"));
        QFile f(pfad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.7\n1 0 obj\n<< /Type /Catalog");
        f.close();
    }
    Einstellungen::instanz().speichern();
    fenster.resize(1280, 860);
    appStarten(&fenster, {pfad});
    const auto auswahl = [&] { return fenster.findChild<QWidget*>("start_auswahl"); };
    EXPECT_EQ(auswahl(), nullptr);
    fenster.show();
    if (beschaedigt) {
        ASSERT_TRUE(test::warteBis([&] { return auswahl() && auswahl()->isVisible(); }));
        EXPECT_TRUE(tabs().isEmpty());
        auto* meldung = test::element<QLabel>(&fenster, "meldung");
        ASSERT_NE(meldung, nullptr);
        EXPECT_TRUE(meldung->text().contains("beschädigt")) << meldung->text().toStdString();
    } else {
        ASSERT_TRUE(test::warteBis([&] { return tabs().size() == 1 && seite() && seite()->isVisible(); }));
        EXPECT_EQ(auswahl(), nullptr);
        // Closing the document brings the start page back with its choices.
        QTest::mouseClick(test::element<QAbstractButton>(seite(), "zur_startseite"), Qt::LeftButton);
        QTest::mouseClick(test::element<QAbstractButton>(seite(), "alle_schliessen"), Qt::LeftButton);
        ASSERT_TRUE(test::warteBis([&] { return seite() == nullptr && auswahl() && auswahl()->isVisible(); }));
        EXPECT_NE(test::element(auswahl(), "pdf_oeffnen"), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(ArbeitsbereichSeite, StartdateiTest, ::testing::Bool());

TEST_F(ArbeitsbereichSeiteTest, ZusammenfuehrenSchalterSammeltErst) {
    // Paths before the switch are passed over; those after it are collected
    // and, once none has arrived for a moment, go to the merge screen in
    // natural order; merging them opens one new document.
    starten({pfade[0], QStringLiteral("--zusammenfuehren"), pfade[1], pfade[2], pfade[1]});
    test::ereignisseAbarbeiten();
    QTest::qWait(50);
    EXPECT_TRUE(tabs().isEmpty());
    EXPECT_EQ(seite(), nullptr);
    QWidget* zusammen = nullptr;
    ASSERT_TRUE(test::warteBis([&] {
        zusammen = fenster.findChild<QWidget*>("zusammenfuehren_seite");
        return zusammen && zusammen->isVisible();
    }));
    EXPECT_EQ(test::element<QLabel>(zusammen, "name_0")->toolTip(), "drei.pdf");
    EXPECT_EQ(test::element<QLabel>(zusammen, "name_1")->toolTip(), "zwei.pdf");
    QTest::mouseClick(test::element<QPushButton>(zusammen, "jetzt_zusammenfuehren"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return tabs().size() == 1; }));
    test::ereignisseAbarbeiten();
    EXPECT_EQ(tabs()[0]->bearbeitung->name(), "Zusammengeführt.pdf");
    EXPECT_EQ(tabs()[0]->bearbeitung->seitenzahl(), 2);
}

TEST_F(ArbeitsbereichSeiteTest, StrgOAufDerStartseiteOhneUmschalt) {
    starten();
    QWidget* start = test::element(&fenster, "startseite");
    start->setFocus();
    QTest::keyClick(start, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(waehler.anfragen.isEmpty());
    waehler.oeffnenAntworten << std::nullopt;  // the dialog is cancelled
    QTest::keyClick(start, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(test::warteBis([&] { return waehler.anfragen.size() == 1; }));
    EXPECT_TRUE(tabs().isEmpty());
}

TEST_F(ArbeitsbereichSeiteTest, NachDemLetztenTabWirktStrgOSofort) {
    starten();
    QApplication::setActiveWindow(&fenster);
    oeffnenUeberStartseite(pfade[1]);
    taste(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(test::warteBis([&] { return seite() == nullptr; }));
    // The start page is back and has the keyboard: Ctrl+O asks for a file
    // at once, without a click into the page first, also when the dialogs
    // of opening left no window active.
    QWidget* start = test::element(&fenster, "startseite");
    QWidget* fokus = QApplication::focusWidget();
    ASSERT_NE(fokus, nullptr);
    EXPECT_TRUE(fokus == start || start->isAncestorOf(fokus)) << fokus->objectName().toStdString();
    waehler.oeffnenAntworten << std::nullopt;
    const qsizetype vorher = waehler.anfragen.size();
    QTest::keyClick(fokus, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(test::warteBis([&] { return waehler.anfragen.size() == vorher + 1; }));
}

TEST_F(ArbeitsbereichSeiteTest, GeschuetzteDateiZeigtIhreSeitenImTab) {
    // The tab shows the document in the viewer, as the program does.
    ArbeitsbereichSeite::setzeEditorBauer({});
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"Geheim", "Zweite"}), "geheim", "eigner");
    ASSERT_TRUE(geschuetzt) << "qpdf fehlt";
    const QString pfad = ordner.filePath("Geheim.pdf");
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(*geschuetzt);
    f.close();
    const auto gesichert = arbeitsbereich::dienste();
    int gefragt = 0;
    arbeitsbereich::dienste().passwortErfragen = [&](QWidget*, const QString&, int) {
        ++gefragt;
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("geheim")));
    };
    starten();
    oeffnenUeberStartseite(pfad);
    arbeitsbereich::dienste() = gesichert;
    auto* ansicht = seite()->findChild<PdfAnsicht*>();
    ASSERT_NE(ansicht, nullptr);
    EXPECT_TRUE(test::warteBis([&] { return ansicht->istBereit() || ansicht->fehler(); }));
    EXPECT_FALSE(ansicht->fehler()) << ansicht->fehler().value_or(QString()).toStdString();
    ASSERT_TRUE(ansicht->istBereit());
    EXPECT_EQ(ansicht->dokument()->seitenAnzahl(), 2);
    EXPECT_EQ(gefragt, 1);  // asked once, by the document model
}

TEST_F(ArbeitsbereichSeiteTest, WerkzeugleisteUndSeitenleisteEntstehenErstNachDerErstenSicht) {
    // The window thread builds nothing the first frame does not need: the
    // tool bar and the side panel's content are not there while the first
    // page renders and arrives, and come once that page is painted (the
    // window is wide enough for the side panel to be open).
    QList<bool> gebaut;
    std::optional<bool> beiSeite1;
    const auto leisten = [](QWidget* editor) {
        return editor->findChild<Werkzeugleiste*>() != nullptr || editor->findChild<Seitenleiste*>() != nullptr;
    };
    ArbeitsbereichSeite::setzeEditorBauer([&](const OffenesDokumentPtr& tab, const EditorAnschluss& a) {
        QWidget* editor = ArbeitsbereichSeite::dokumentEditorBauer()(tab, a);
        gebaut << leisten(editor);
        auto* ansicht = editor->findChild<PdfAnsicht*>("hauptansicht");
        if (ansicht)
            QObject::connect(ansicht, &PdfAnsicht::bildEingetroffen, editor, [&, editor](int s) {
                if (s == 1 && !beiSeite1)
                    beiSeite1 = leisten(editor);
            });
        return editor;
    });
    starten();
    oeffnenUeberStartseite(pfade[0]);
    ASSERT_EQ(gebaut, QList<bool>{false});
    auto* editor = test::element(seite(), QStringLiteral("editor_%1").arg(tabs()[0]->id));
    ASSERT_TRUE(test::warteBis([&] {
        const auto* werkzeuge = editor->findChild<Werkzeugleiste*>();
        const auto* seitenleiste = editor->findChild<Seitenleiste*>();
        return werkzeuge && werkzeuge->isVisible() && seitenleiste && seitenleiste->isVisible();
    }));
    ASSERT_TRUE(beiSeite1.has_value());
    EXPECT_FALSE(*beiSeite1);
    auto* ansicht = editor->findChild<PdfAnsicht*>("hauptansicht");
    EXPECT_TRUE(ansicht->seitenMitBild().contains(1));
}

TEST_F(ArbeitsbereichSeiteTest, DerEditorEntstehtImKoerperUndRendertSchonFuerDieBreiteDieErBekommt) {
    // The program's editor; noted is what the page hands it and its main
    // viewer right after it was built, before anything is shown.
    QList<QWidget*> eltern, gebautIn;
    QList<std::optional<QSize>> groessen;
    QList<QSize> vorher;
    QList<int> laufend;
    const ArbeitsbereichSeite::EditorBauer programm = ArbeitsbereichSeite::dokumentEditorBauer();
    ArbeitsbereichSeite::setzeEditorBauer([&](const OffenesDokumentPtr& tab, const EditorAnschluss& a) {
        QWidget* editor = programm(tab, a);
        auto* ansicht = editor->findChild<PdfAnsicht*>("hauptansicht");
        eltern << a.eltern;
        gebautIn << editor->parentWidget();
        groessen << a.groesse;
        vorher << (ansicht ? ansicht->size() : QSize());
        laufend << (ansicht ? ansicht->laufendeRenders() : 0);
        return editor;
    });
    starten();
    // The first editor is built with the page, the second into the page
    // already shown.
    oeffnenUeberStartseite(pfade[0]);
    oeffnenUeberTabNeu(pfade[1]);
    ASSERT_EQ(eltern.size(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* editor = test::element(seite(), QStringLiteral("editor_%1").arg(tabs()[i]->id));
        auto* ansicht = editor->findChild<PdfAnsicht*>("hauptansicht");
        ASSERT_NE(ansicht, nullptr);
        if (i == 1)
            ASSERT_TRUE(test::warteBis([&] { return ansicht->istBereit() && ansicht->seitenMitBild().contains(1); }));
        // Built where it stays, for the size it then has; its first page
        // was asked for before the page was shown, at the width it got.
        ASSERT_NE(eltern[i], nullptr);
        EXPECT_EQ(gebautIn[i], eltern[i]) << i;
        EXPECT_EQ(editor->parentWidget(), eltern[i]) << i;
        ASSERT_TRUE(groessen[i]) << i;
        EXPECT_EQ(*groessen[i], editor->size()) << i;
        EXPECT_GT(laufend[i], 0) << i;
        EXPECT_EQ(vorher[i].width(), ansicht->width()) << i;
    }
}

TEST_F(ArbeitsbereichSeiteTest, BeendenFragtNurBeiUngespeichertenDokumenten) {
    starten();
    auto* app = fenster.findChild<VelmorApp*>();
    ASSERT_NE(app, nullptr);
    auto sofort = app->_beenden();
    ASSERT_TRUE(sofort.isFinished());
    EXPECT_TRUE(sofort.result());

    oeffnenUeberStartseite(pfade[0]);
    oeffnenUeberTabNeu(pfade[1]);
    oeffnenUeberTabNeu(pfade[2]);
    // Saved documents only: no question.
    EXPECT_TRUE(app->_beenden().result());
    ungespeichertMachen(0);
    ungespeichertMachen(2);

    auto antwort = [&](const char* knopf) {
        auto f = app->_beenden();
        QDialog* d = nullptr;
        EXPECT_TRUE(test::warteBis([&] {
            d = fenster.findChild<QDialog*>("beenden_frage");
            return d && d->isVisible();
        }));
        if (!d)
            return false;
        EXPECT_EQ(d->windowTitle(), "Velmor beenden?");
        EXPECT_EQ(test::element<QLabel>(d, "beenden_frage_text")->text(),
                  "Nicht gespeichert:\n• Bericht.PDF\n• drei.pdf");
        if (knopf)
            QTest::mouseClick(test::element<QAbstractButton>(d, knopf), Qt::LeftButton);
        else
            QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_TRUE(test::warteBis([&] { return f.isFinished(); }));
        test::ereignisseAbarbeiten();
        return f.result();
    };
    EXPECT_FALSE(antwort("beenden_frage_abbrechen"));
    EXPECT_FALSE(antwort(nullptr));
    EXPECT_TRUE(antwort("beenden_verwerfen"));
    EXPECT_EQ(tabs().size(), 3);  // the check closes no tab

    // Asked again while its question is open, the check answers from that
    // one question.
    auto erste = app->_beenden();
    ASSERT_TRUE(test::warteBis([&] { return fenster.findChild<QDialog*>("beenden_frage") != nullptr; }));
    auto zweite = app->_beenden();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(fenster.findChildren<QDialog*>("beenden_frage").size(), 1);
    QTest::mouseClick(test::element<QAbstractButton>(fenster.findChild<QDialog*>("beenden_frage"), "beenden_verwerfen"),
                      Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return erste.isFinished() && zweite.isFinished(); }));
    EXPECT_TRUE(erste.result());
    EXPECT_TRUE(zweite.result());
}

}  // namespace

// The back button of the mouse leaves the workspace page only when nothing
// would be lost: with unsaved tabs the page refuses, the editor in front
// asks about its document, "Abbrechen" keeps everything, and after
// "Verwerfen" the next unsaved tab asks too before the page goes. No file
// is written on this path.
TEST_F(ArbeitsbereichSeiteTest, ZurueckMitUngespeichertenTabsFragtJedesDokument) {
    ArbeitsbereichSeite::setzeEditorBauer({});
    starten();
    oeffnenUeberStartseite(pfade[0]);
    oeffnenUeberTabNeu(pfade[1]);
    oeffnenUeberTabNeu(pfade[2]);
    auto* navigator = test::element<Navigator>(&fenster, "navigator");
    const auto zurueck = [&] {
        QWidget* ziel = QApplication::focusWidget() ? QApplication::focusWidget() : seite();
        QTest::mouseClick(ziel, Qt::BackButton);
        test::ereignisseAbarbeiten();
    };
    const auto verlassenFrage = [&]() -> QDialog* {
        QDialog* d = nullptr;
        test::warteBis([&] {
            d = fenster.findChild<QDialog*>("verlassen_frage");
            return d && d->isVisible();
        });
        return d;
    };
    const auto klicken = [&](QDialog* d, const char* knopf) {
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(test::element<QAbstractButton>(d, knopf), Qt::LeftButton);
        ASSERT_TRUE(test::warteBis([&] { return !d->isVisible(); }));
        test::ereignisseAbarbeiten();
    };
    QFile datei0(pfade[0]);
    ASSERT_TRUE(datei0.open(QIODevice::ReadOnly));
    const QByteArray vorher0 = datei0.readAll();
    datei0.close();

    ungespeichertMachen(0);
    ungespeichertMachen(2);
    // The start choice hides the tabs: the tab in front shows before it asks.
    Arbeitsbereich::instanz().waehlen(1);
    Arbeitsbereich::instanz().startZeigen(true);
    test::ereignisseAbarbeiten();
    zurueck();
    EXPECT_FALSE(Arbeitsbereich::instanz().startGezeigt());
    // Tab 2 has nothing unsaved, so the first unsaved one comes forward.
    QDialog* d = verlassenFrage();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Arbeitsbereich::instanz().aktiverIndex(), 0);
    klicken(d, "verlassen_frage_abbrechen");
    EXPECT_EQ(navigator->currentWidget(), seite());
    EXPECT_EQ(tabs().size(), 3);
    EXPECT_TRUE(tabs()[0]->bearbeitung->ungespeichert());

    zurueck();
    klicken(verlassenFrage(), "verwerfen");
    // The other unsaved document asks in its turn; refusing keeps it.
    EXPECT_EQ(Arbeitsbereich::instanz().aktiverIndex(), 2);
    EXPECT_EQ(navigator->currentWidget(), seite());
    klicken(verlassenFrage(), "verlassen_frage_abbrechen");
    EXPECT_TRUE(tabs()[2]->bearbeitung->ungespeichert());
    EXPECT_FALSE(tabs()[0]->bearbeitung->ungespeichert());

    zurueck();
    klicken(verlassenFrage(), "verwerfen");
    ASSERT_TRUE(test::warteBis([&] { return navigator->currentWidget()->objectName() == "startseite"; }));
    ASSERT_TRUE(datei0.open(QIODevice::ReadOnly));
    EXPECT_EQ(datei0.readAll(), vorher0);
}

TEST_F(ArbeitsbereichSeiteTest, ZurueckOhneAenderungenVerlaesstDieSeiteSofort) {
    starten();
    oeffnenUeberStartseite(pfade[0]);
    auto* navigator = test::element<Navigator>(&fenster, "navigator");
    QTest::keyClick(seite(), Qt::Key_Back);
    ASSERT_TRUE(test::warteBis([&] { return navigator->currentWidget()->objectName() == "startseite"; }));
    // The bottom page is never left.
    EXPECT_FALSE(navigator->zurueck());
    EXPECT_EQ(navigator->count(), 1);
}

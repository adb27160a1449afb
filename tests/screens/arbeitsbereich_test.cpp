// The workspace model: adding, choosing and closing tabs, the list of
// closed tabs, the stored tab paths, the editors' callbacks, the unsaved
// test, and the workspace page that zeigen brings up.

#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "screens/arbeitsbereich.h"

#include "kern/einstellungen.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "widgets/navigator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// A model without an engine document: enough for the workspace, which
// reads only its path and its unsaved state. Never disposed.
std::shared_ptr<PdfBearbeitung> modell(const std::optional<QString>& pfad) {
    return PdfBearbeitung::erstellen(pfad ? pfad->section(u'/', -1) : QStringLiteral("Neu.pdf"), LadeErgebnis{},
                                      pfad);
}

OffenesDokumentPtr tab(const std::optional<QString>& pfad) {
    auto t = std::make_shared<OffenesDokument>();
    t->id = Arbeitsbereich::naechsteId();
    t->bearbeitung = modell(pfad);
    return t;
}

class ArbeitsbereichModell : public ::testing::Test {
protected:
    void SetUp() override { Einstellungen::instanz().sitzungMerken({}); }

    // Three tabs a, b, c with paths /d/a.pdf, /d/b.pdf, /d/c.pdf.
    QList<OffenesDokumentPtr> dreiTabs() {
        QList<OffenesDokumentPtr> tabs;
        for (const char* n : {"a", "b", "c"}) {
            tabs << tab(QStringLiteral("/d/%1.pdf").arg(QLatin1String(n)));
            a.hinzufuegen(tabs.last());
        }
        return tabs;
    }

    Arbeitsbereich a;
};

}  // namespace

TEST_F(ArbeitsbereichModell, HinzufuegenMachtAktivUndSpeichertDiePfade) {
    QSignalSpy geaendert(&a, &Arbeitsbereich::geaendert);
    a.startZeigen(true);
    const auto tabs = dreiTabs();
    EXPECT_EQ(geaendert.count(), 4);
    EXPECT_EQ(a.aktiverTab(), 2);
    EXPECT_FALSE(a.startGezeigt());
    EXPECT_EQ(a.aktivesDokument(), tabs[2]);
    EXPECT_EQ(Einstellungen::instanz().sitzung, (QStringList{"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"}));

    // A tab without a path is not stored.
    a.hinzufuegen(tab(std::nullopt));
    EXPECT_EQ(a.sitzungsPfade(), (QStringList{"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"}));
    EXPECT_NE(tabs[0]->id, tabs[1]->id);
}

TEST_F(ArbeitsbereichModell, WaehlenKlemmtUndSpeichertNichts) {
    const auto tabs = dreiTabs();
    a.startZeigen(true);
    QSignalSpy geaendert(&a, &Arbeitsbereich::geaendert);
    a.waehlen(0);
    EXPECT_EQ(a.aktiverTab(), 0);
    EXPECT_FALSE(a.startGezeigt());
    a.waehlen(7);
    EXPECT_EQ(a.aktiverTab(), 2);
    a.waehlen(-3);
    EXPECT_EQ(a.aktiverTab(), 0);
    EXPECT_EQ(geaendert.count(), 3);

    // Save as changed a path: choosing a tab does not store it, the
    // editor's change report does.
    tabs[1]->bearbeitung->dateiSetzen("neu.pdf", QStringLiteral("/e/neu.pdf"));
    a.waehlen(1);
    EXPECT_EQ(Einstellungen::instanz().sitzung, (QStringList{"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"}));
    a.aenderungMelden();
    EXPECT_EQ(Einstellungen::instanz().sitzung, (QStringList{"/d/a.pdf", "/e/neu.pdf", "/d/c.pdf"}));
    EXPECT_EQ(geaendert.count(), 5);
}

TEST_F(ArbeitsbereichModell, SchliessenWaehltDenRichtigenNachbarn) {
    struct Fall {
        int aktiv;
        int schliessen;
        int aktivDanach;
        int dokumentDanach;  // index among the three original tabs
    };
    const QList<Fall> faelle = {
        {0, 0, 0, 1},  // the first tab hands over to its right neighbour
        {2, 2, 1, 1},  // the active tab hands over to its left neighbour
        {2, 0, 1, 2},  // a tab left of the active one: the same tab stays active
        {1, 2, 1, 1},  // a tab right of the active one
    };
    for (const Fall& f : faelle) {
        Arbeitsbereich ab;
        QList<OffenesDokumentPtr> tabs;
        for (int i = 0; i < 3; ++i) {
            tabs << tab(QStringLiteral("/d/%1.pdf").arg(i));
            ab.hinzufuegen(tabs.last());
        }
        ab.waehlen(f.aktiv);
        ab.entfernen(tabs[f.schliessen]);
        EXPECT_EQ(ab.dokumente().size(), 2);
        EXPECT_EQ(ab.aktiverTab(), f.aktivDanach) << f.aktiv << " " << f.schliessen;
        EXPECT_EQ(ab.aktivesDokument(), tabs[f.dokumentDanach]) << f.aktiv << " " << f.schliessen;
    }
}

TEST_F(ArbeitsbereichModell, GeschlosseneTabsUndGespeichertePfade) {
    const auto tabs = dreiTabs();
    const auto ohnePfad = tab(std::nullopt);
    a.hinzufuegen(ohnePfad);
    QSignalSpy geaendert(&a, &Arbeitsbereich::geaendert);

    a.entfernen(ohnePfad);
    EXPECT_TRUE(a.geschlossen().isEmpty());
    EXPECT_EQ(Einstellungen::instanz().sitzung, (QStringList{"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"}));

    a.entfernen(tabs[1]);
    a.entfernen(tabs[0]);
    EXPECT_EQ(a.geschlossen(), (QStringList{"/d/b.pdf", "/d/a.pdf"}));
    EXPECT_EQ(Einstellungen::instanz().sitzung, QStringList{"/d/c.pdf"});

    // A tab that is no longer there changes nothing and says nothing.
    a.entfernen(tabs[0]);
    EXPECT_EQ(geaendert.count(), 3);

    // The same file closed again moves to the end.
    const auto wieder = tab(QStringLiteral("/d/b.pdf"));
    a.hinzufuegen(wieder);
    a.entfernen(wieder);
    EXPECT_EQ(a.geschlossen(), (QStringList{"/d/a.pdf", "/d/b.pdf"}));

    a.entfernen(tabs[2]);
    EXPECT_TRUE(a.dokumente().isEmpty());
    EXPECT_EQ(a.aktiverTab(), 0);
    EXPECT_TRUE(Einstellungen::instanz().sitzung.isEmpty());

    // Reopening takes the most recent path off the list.
    EXPECT_EQ(a.geschlossenNehmen(), "/d/c.pdf");
    EXPECT_EQ(a.geschlossen(), (QStringList{"/d/a.pdf", "/d/b.pdf"}));
}

TEST_F(ArbeitsbereichModell, HoechstensZwanzigGeschlossene) {
    for (int i = 1; i <= 21; ++i) {
        const auto t = tab(QStringLiteral("/d/%1.pdf").arg(i));
        a.hinzufuegen(t);
        a.entfernen(t);
    }
    ASSERT_EQ(a.geschlossen().size(), 20);
    EXPECT_EQ(a.geschlossen().first(), "/d/2.pdf");
    EXPECT_EQ(a.geschlossen().last(), "/d/21.pdf");
    EXPECT_FALSE(a.geschlossen().contains("/d/1.pdf"));
}

TEST_F(ArbeitsbereichModell, AktiveAktionen) {
    const auto tabs = dreiTabs();
    EXPECT_FALSE(a.aktiveAktionen());
    int gespeichert = 0;
    EditorAktionen aktionen;
    aktionen.speichern = [&] { ++gespeichert; };
    a.aktionenSetzen(tabs[2]->id, aktionen);
    ASSERT_TRUE(a.aktiveAktionen());
    a.aktiveAktionen()->speichern();
    EXPECT_EQ(gespeichert, 1);

    // While the start choice is shown there is no active editor.
    a.startZeigen(true);
    EXPECT_FALSE(a.aktiveAktionen());
    a.waehlen(1);
    EXPECT_FALSE(a.aktiveAktionen());
    a.waehlen(2);
    EXPECT_TRUE(a.aktiveAktionen());
    a.aktionenSetzen(tabs[2]->id, std::nullopt);
    EXPECT_FALSE(a.aktiveAktionen());
}

TEST_F(ArbeitsbereichModell, UngespeichertWennEinTabUngespeichertIst) {
    const auto tabs = dreiTabs();
    EXPECT_FALSE(a.ungespeichert());
    struktur_bearbeitung::metadatenSetzen(*tabs[1]->bearbeitung, {{"Title", "Geändert"}});
    EXPECT_TRUE(a.ungespeichert());
    tabs[1]->bearbeitung->alsGespeichertMerken();
    EXPECT_FALSE(a.ungespeichert());
}

TEST_F(ArbeitsbereichModell, SeitenendeLeertDieTabsOhneMeldung) {
    const auto tabs = dreiTabs();
    a.aktionenSetzen(tabs[0]->id, EditorAktionen{});
    a.entfernen(tabs[2]);
    a.seiteBegonnen();
    a.startZeigen(true);
    QSignalSpy geaendert(&a, &Arbeitsbereich::geaendert);
    a.seiteBeendet();
    EXPECT_EQ(geaendert.count(), 0);
    EXPECT_FALSE(a.seiteGezeigt());
    EXPECT_TRUE(a.dokumente().isEmpty());
    EXPECT_EQ(a.aktiverTab(), 0);
    EXPECT_FALSE(a.startGezeigt());
    // What survives the page: the closed paths and the editors' entries.
    EXPECT_EQ(a.geschlossen(), QStringList{"/d/c.pdf"});
    EXPECT_TRUE(a.aktionen().contains(tabs[0]->id));
    // "Alle schließen" keeps the stored paths for the next start.
    EXPECT_EQ(Einstellungen::instanz().sitzung, (QStringList{"/d/a.pdf", "/d/b.pdf"}));
}

TEST(ArbeitsbereichZeigen, BringtDieSeiteEinmalHochUndEndetMitIhr) {
    Arbeitsbereich& a = Arbeitsbereich::instanz();
    Navigator navigator;
    auto* start = new QWidget;
    navigator.addWidget(start);
    int gebaut = 0;
    QPointer<QWidget> seite;
    Arbeitsbereich::setzeSeitenBauer([&](QWidget* eltern) {
        ++gebaut;
        seite = new QWidget(eltern);
        a.seiteBegonnen();
        QObject::connect(seite, &QObject::destroyed, [&a] { a.seiteBeendet(); });
        return seite.data();
    });

    const auto erstes = Arbeitsbereich::zeigen(start, {QByteArray("%PDF"), modell(QStringLiteral("/z/1.pdf"))});
    EXPECT_FALSE(erstes.isFinished());
    EXPECT_EQ(navigator.currentWidget(), seite.data());
    const auto zweites = Arbeitsbereich::zeigen(start, {std::nullopt, modell(QStringLiteral("/z/2.pdf"))});
    EXPECT_TRUE(zweites.isFinished());
    EXPECT_EQ(gebaut, 1);
    ASSERT_EQ(a.dokumente().size(), 2);
    EXPECT_EQ(a.dokumente()[0]->ansicht, QByteArray("%PDF"));
    EXPECT_EQ(a.dokumente()[1]->ansicht, std::nullopt);
    EXPECT_EQ(a.dokumente()[1]->id, a.dokumente()[0]->id + 1);
    EXPECT_EQ(a.aktiverTab(), 1);

    navigator.pop(seite);
    test::warteAuf(erstes);
    EXPECT_EQ(navigator.currentWidget(), start);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(seite.isNull());
    EXPECT_TRUE(a.dokumente().isEmpty());
    Arbeitsbereich::setzeSeitenBauer({});
}

// The merge screen: size texts, ordering by the handle, removing, adding
// and its answer to the shell.

#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "screens/zusammenfuehren_seite.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"
#include "widgets/navigator.h"
#include "widgets/titelleiste.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

DateiDaten datei(const QString& name, qsizetype groesse = 10) { return {QByteArray(groesse, 'x'), name, std::nullopt}; }

QStringList namen(const QList<DateiDaten>& dateien) {
    QStringList n;
    for (const DateiDaten& d : dateien)
        n << d.name;
    return n;
}

// Drags the handle of row `zeile` and lets go just below row `ueber` (or
// above the first row for -1).
void ziehen(ZusammenfuehrenSeite& seite, int zeile, int ueber) {
    QWidget* griff = test::element(&seite, QStringLiteral("griff_%1").arg(zeile));
    QWidget* liste = test::element(&seite, "zusammenfuehren_liste");
    const QPoint ziel = ueber < 0 ? QPoint(0, -5)
                                  : test::element(&seite, QStringLiteral("zeile_%1").arg(ueber))->geometry().bottomLeft() +
                                        QPoint(0, 2);
    const QPoint start = griff->rect().center();
    QTest::mousePress(griff, Qt::LeftButton, {}, start);
    QTest::mouseMove(griff, griff->mapFrom(liste, ziel));
    QTest::mouseRelease(griff, Qt::LeftButton, {}, griff->mapFrom(liste, ziel));
    test::ereignisseAbarbeiten();
}

class Zusammenfuehren : public ::testing::Test {
protected:
    void SetUp() override { Sprache::setzeGewaehlt(QStringLiteral("de")); }
    void TearDown() override { Sprache::setzeGewaehlt(std::nullopt); }
};

}  // namespace

TEST_F(Zusammenfuehren, GroessenTexte) {
    EXPECT_EQ(ZusammenfuehrenSeite::_groesse(datei("a", 1048576)), "1,0 MB");
    EXPECT_EQ(ZusammenfuehrenSeite::_groesse(datei("a", 1048575)), "1024 KB");
    EXPECT_EQ(ZusammenfuehrenSeite::_groesse(datei("a", 1536)), "2 KB");
    EXPECT_EQ(ZusammenfuehrenSeite::_groesse(datei("a", 0)), "0 KB");
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    EXPECT_EQ(ZusammenfuehrenSeite::_groesse(datei("a", 1048576)), "1.0 MB");
}

TEST_F(Zusammenfuehren, GriffZiehenEntfernenUndKnopf) {
    const QList<DateiDaten> anfang{datei("a.pdf"), datei("b.pdf"), datei("c.pdf")};
    ZusammenfuehrenSeite seite(anfang);
    seite.resize(600, 500);
    seite.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&seite));
    auto* los = test::element<QPushButton>(&seite, "jetzt_zusammenfuehren");
    EXPECT_EQ(los->text(), "3 PDFs zusammenführen");
    EXPECT_TRUE(los->isEnabled());

    // The last row's handle dropped above the first row: it becomes file 1,
    // and badges and keys follow the new positions.
    ziehen(seite, 2, -1);
    EXPECT_EQ(namen(seite.dateien()), (QStringList{"c.pdf", "a.pdf", "b.pdf"}));
    EXPECT_EQ(test::element<QLabel>(&seite, "nummer_0")->text(), "1");
    EXPECT_EQ(test::element<QLabel>(&seite, "name_0")->toolTip(), "c.pdf");
    // First row dropped below the last one: to the end.
    ziehen(seite, 0, 2);
    EXPECT_EQ(namen(seite.dateien()), (QStringList{"a.pdf", "b.pdf", "c.pdf"}));
    // A press on the row itself moves nothing: only the handle drags.
    QWidget* name = test::element(&seite, "name_0");
    QTest::mousePress(name, Qt::LeftButton);
    QTest::mouseRelease(name, Qt::LeftButton, {}, QPoint(5, 400));
    test::ereignisseAbarbeiten();
    EXPECT_EQ(namen(seite.dateien()), (QStringList{"a.pdf", "b.pdf", "c.pdf"}));
    // The caller's list stays as it was.
    EXPECT_EQ(namen(anfang), (QStringList{"a.pdf", "b.pdf", "c.pdf"}));

    QTest::mouseClick(test::element<QToolButton>(&seite, "entfernen_1"), Qt::LeftButton);
    test::ereignisseAbarbeiten();
    EXPECT_EQ(namen(seite.dateien()), (QStringList{"a.pdf", "c.pdf"}));
    EXPECT_EQ(test::element<QToolButton>(&seite, "entfernen_1")->toolTip(), "Aus der Liste nehmen");
    QTest::mouseClick(test::element<QToolButton>(&seite, "entfernen_0"), Qt::LeftButton);
    test::ereignisseAbarbeiten();
    EXPECT_EQ(los->text(), "1 PDF zusammenführen");
    EXPECT_FALSE(los->isEnabled());
}

// A file may be called anything, markup too: its name is shown as written.
TEST_F(Zusammenfuehren, NameMitMarkupWieGeschrieben) {
    const QString roh = QStringLiteral("<b>fett</b><br>.pdf");
    ZusammenfuehrenSeite seite({datei(roh)});
    seite.resize(600, 500);
    seite.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&seite));
    auto* name = test::element<QLabel>(&seite, "name_0");
    EXPECT_EQ(name->text(), roh);
    // Laid out as markup it would be one bold word on two lines.
    EXPECT_GE(name->sizeHint().width(), name->fontMetrics().horizontalAdvance(roh));
    EXPECT_LT(name->sizeHint().height(), 2 * name->fontMetrics().height());
}

TEST_F(Zusammenfuehren, WeitereDateienAuchDoppelt) {
    test::WaehlerAttrappe waehler;
    ZusammenfuehrenSeite seite({datei("a.pdf")});
    waehler.oeffnenAntworten << std::nullopt
                             << QList<GewaehlteDatei>{{"b.pdf", std::nullopt, "%PDF-b"}, {"a.pdf", std::nullopt, "%PDF-a"}};
    auto* weitere = test::element<QPushButton>(&seite, "weitere_pdfs");
    EXPECT_EQ(weitere->toolTip(), "Weitere PDFs hinzufügen");
    // Cancelled: nothing changes.
    weitere->click();
    ASSERT_TRUE(test::warteBis([&] { return waehler.anfragen.size() == 1; }));
    test::ereignisseAbarbeiten();
    EXPECT_EQ(seite.dateien().size(), 1);
    weitere->click();
    ASSERT_TRUE(test::warteBis([&] { return seite.dateien().size() == 3; }));
    EXPECT_TRUE(waehler.anfragen[1].mehrere);
    EXPECT_EQ(namen(seite.dateien()), (QStringList{"a.pdf", "b.pdf", "a.pdf"}));
    EXPECT_TRUE(test::element<QPushButton>(&seite, "jetzt_zusammenfuehren")->isEnabled());
}

TEST_F(Zusammenfuehren, AntwortAnDieShell) {
    QWidget fenster;
    auto* layout = new QVBoxLayout(&fenster);
    auto* navigator = new Navigator(&fenster);
    auto* unten = new QWidget;
    navigator->addWidget(unten);
    layout->addWidget(navigator);
    fenster.resize(700, 500);
    fenster.show();

    // Merged: the list in its order.
    auto antwort = ZusammenfuehrenSeite::zeigen(unten, {datei("a.pdf"), datei("b.pdf")});
    auto* seite = qobject_cast<ZusammenfuehrenSeite*>(navigator->currentWidget());
    ASSERT_TRUE(seite);
    QTest::mouseClick(test::element<QPushButton>(seite, "jetzt_zusammenfuehren"), Qt::LeftButton);
    const auto liste = test::warteAuf(antwort);
    ASSERT_TRUE(liste);
    EXPECT_EQ(namen(*liste), (QStringList{"a.pdf", "b.pdf"}));
    EXPECT_EQ(navigator->currentWidget(), unten);

    // Left by the back button: nothing.
    antwort = ZusammenfuehrenSeite::zeigen(unten, {datei("a.pdf"), datei("b.pdf")});
    seite = qobject_cast<ZusammenfuehrenSeite*>(navigator->currentWidget());
    ASSERT_TRUE(seite);
    QTest::mouseClick(test::element<QToolButton>(seite, "zusammenfuehren_zurueck"), Qt::LeftButton);
    EXPECT_EQ(test::warteAuf(antwort), std::nullopt);
}

TEST_F(Zusammenfuehren, EchteDateienInDerGezogenenFolge) {
    // Two manuals of the TeX distribution with outlines; the second is
    // dragged to the top and becomes the start of the merged file.
    const auto lesen = [](const char* pfad) {
        QFile f(QString::fromUtf8(pfad));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray eins = lesen("/usr/share/doc/texlive-doc/dvipdfmx/dvipdfmx.pdf");
    const QByteArray zwei = lesen("/usr/share/doc/texlive-doc/latex/microtype-de/microtype-DE.pdf");
    if (eins.isEmpty() || zwei.isEmpty())
        GTEST_SKIP() << "TeX manuals not installed";
    ZusammenfuehrenSeite seite({{eins, "dvipdfmx.pdf", std::nullopt}, {zwei, "microtype-DE.pdf", std::nullopt}});
    seite.resize(600, 400);
    seite.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&seite));
    ziehen(seite, 1, -1);
    ASSERT_EQ(namen(seite.dateien()), (QStringList{"microtype-DE.pdf", "dvipdfmx.pdf"}));

    const auto m = test::warteAuf(seiten_bearbeitung::zusammenfuehren(seite.dateien(), "Zusammengeführt.pdf"));
    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    const auto [code, meldung] = test::qpdfPruefen(gespeichert.pdf);
    EXPECT_EQ(code, 0) << meldung.toStdString();
    EXPECT_EQ(test::seitenTexte(gespeichert.pdf).size(), 197 + 48);
    // Both outlines, the second one's entries moved behind the first file.
    QList<test::UmrissEintrag> erwartet = test::qpdfUmriss(zwei);
    for (test::UmrissEintrag e : test::qpdfUmriss(eins)) {
        e.seite += e.seite > 0 ? 197 : 0;
        erwartet.append(e);
    }
    EXPECT_EQ(test::qpdfUmriss(gespeichert.pdf), erwartet);
}

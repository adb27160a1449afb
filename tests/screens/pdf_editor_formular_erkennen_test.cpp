// Recognising a form with the system's own recogniser, as a user would:
// from the main menu (one undo step, saved as real fields that other
// readers list and draw, taken back by the undo button), and once by itself
// on opening when the setting asks for it.

#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/engine/schreiben_testhilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "kern/einstellungen.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/pdf_editor.h"

#include <QAction>
#include <QJsonArray>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

// A form drawn without fields: a fill run after "Name:", two empty squares
// (one labelled "Ja"), two bare rules.
QByteArray formularSeite() {
    return test::pdfAusSeiten({test::TestSeite{
        595, 842, 0,
        test::textInhalt("Name: ___________", 72, 700) + test::textInhalt("Ja", 90, 562, 10) +
            "72 600 12 12 re S 72 560 12 12 re S 100 450 200 1 re f 100 380 200 1 re f\n",
        {}}});
}

const QSet<QString> erwartet{"Name", "Kontrollkästchen", "Ja", "Textfeld", "Textfeld 2"};

class FormularErkennenTest : public test::EditorTest {
protected:
    void zeigen() {
        ASSERT_NO_FATAL_FAILURE(oeffnenUndZeigen(formularSeite(), QStringLiteral("Formular.pdf"),
                                                 {.bereit = [this] { return editor->viewer().istBereit(); }}));
    }
    QSet<QString> feldNamen() const {
        QSet<QString> namen;
        for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(*bearbeitung))
            namen.insert(sf.feld->name);
        return namen;
    }
};

}  // namespace

TEST_F(FormularErkennenTest, AusDemMenueGespeichertGezeichnetUndRueckgaengig) {
    ASSERT_NO_FATAL_FAILURE(zeigen());
    const qsizetype schritte = bearbeitung->rueckgaengigStapel().size();
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("formular_erkennen"));
    ASSERT_TRUE(test::warteBis([&] { return !meldung().isEmpty() && !editor->beschaeftigt(); }));
    EXPECT_EQ(meldung(), "5 Felder erkannt. Antippen zum Ausfüllen; mit einem Feldwerkzeug antippen zum "
                         "Umbenennen oder Löschen.");
    EXPECT_EQ(feldNamen(), erwartet);
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1) << "one undo step";

    // Saved: other readers list the fields and draw them.
    const QByteArray pdf = test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf;
    QSet<QString> gelistet;
    for (const QJsonValue& f : test::qpdfJson(pdf, {"acroform"})["acroform"].toObject()["fields"].toArray())
        gelistet.insert(f.toObject()["fullname"].toString());
    EXPECT_EQ(gelistet, erwartet);
    const QImage vorher = test::pdftoppmSeite(formularSeite());
    const QImage nachher = test::pdftoppmSeite(pdf);
    ASSERT_FALSE(nachher.isNull());
    for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(*bearbeitung)) {
        const PdfRechteck& r = sf.feld->rechteck;
        int anders = 0;
        for (int y = int(842 - r.oben); y < int(842 - r.unten); ++y)
            for (int x = int(r.links); x < int(r.rechts); ++x)
                anders += vorher.pixel(x, y) != nachher.pixel(x, y);
        EXPECT_GT(anders, 0) << sf.feld->name.toStdString();
    }

    // The undo button takes them all back.
    QTest::mouseClick(test::element<QToolButton>(editor.get(), "rueckgaengig"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return formular_bearbeitung::alleFelder(*bearbeitung).isEmpty(); }));
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte);
}

TEST_F(FormularErkennenTest, BeimOeffnenErkanntUndGespeichertGeblieben) {
    Einstellungen::instanz().formularErkennenBeimOeffnen = true;
    ASSERT_NO_FATAL_FAILURE(zeigen());
    ASSERT_TRUE(test::warteBis([&] { return formular_bearbeitung::alleFelder(*bearbeitung).size() == 5; }));
    EXPECT_EQ(feldNamen(), erwartet);
    EXPECT_FALSE(bearbeitung->ungespeichert()) << "the tab stays saved";
    EXPECT_TRUE(test::warteBis(
        [&] { return sichtbareMeldung() == "Formular erkannt: 5 Felder sind jetzt ausfüllbar."; }));
}

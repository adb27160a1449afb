// Quitting while a dialog is open over the window: text typed into it is
// asked about like an unsaved document, "Abbrechen" keeps the dialog with
// its text, and quitting ends every dialog the way its "Abbrechen" does
// before the window goes. The document is never changed on the way, and
// no dialog is left on screen.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "hauptfenster.h"
#include "kern/einstellungen.h"
#include "screens/arbeitsbereich_seite.h"
#include "screens/editor/kontext.h"
#include "screens/pdf_editor.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

class OffeneDialogeTest : public test::BildschirmTest {
public:
    void SetUp() override {
        test::BildschirmTest::SetUp();
        Einstellungen::instanz().speichern();
        pfad = test::pdfDateiAnlegen(ordner.path(), QStringLiteral("eins.pdf"));
    }
    void TearDown() override {
        abbauen();
        test::BildschirmTest::TearDown();
    }

    // A fresh window with eins.pdf in its editor: a window lets itself be
    // closed only once.
    void starten() {
        abbauen();
        fenster = std::make_unique<Hauptfenster>(QStringList());
        fenster->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenster.get()));
        ASSERT_TRUE(fenster->dateiUebernehmen(pfad, false));
        ASSERT_TRUE(test::warteBis([&] { return editor() && editor()->isVisible(); }));
    }
    void abbauen() {
        if (!fenster)
            return;
        for (QDialog* d : fenster->findChildren<QDialog*>())
            if (d->isVisible())
                d->reject();
        for (const OffenesDokumentPtr& d : Arbeitsbereich::instanz().dokumente())
            d->bearbeitung->alsGespeichertMerken();
        if (auto* seite = fenster->findChild<ArbeitsbereichSeite*>())
            Navigator::von(seite)->pop(seite);
        test::ereignisseAbarbeiten();
        fenster.reset();
        test::ereignisseAbarbeiten();
    }

    PdfEditor* editor() const { return fenster ? fenster->findChild<PdfEditor*>() : nullptr; }
    void menueWaehlen(const QString& id) {
        QTest::mouseClick(test::element<QToolButton>(editor(), QStringLiteral("menue")), Qt::LeftButton);
        QMenu* menue = nullptr;
        ASSERT_TRUE(test::warteBis([&] { return (menue = editor()->findChild<QMenu*>("hauptmenue")) && menue->isVisible(); }));
        auto* aktion = menue->findChild<QAction*>("menue_" + id);
        ASSERT_TRUE(aktion) << id.toStdString();
        aktion->trigger();
        menue->close();
    }
    // The exit question once it shows; nullptr when the window closed
    // without one.
    QDialog* frage() const {
        QDialog* d = nullptr;
        test::warteBis([&] {
            d = fenster->findChild<QDialog*>("beenden_frage");
            return (d && d->isVisible()) || !fenster->isVisible();
        });
        return fenster->isVisible() ? d : nullptr;
    }
    // Any dialog still on screen, whoever owns it.
    static bool dialogSichtbar() {
        test::ereignisseAbarbeiten();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) && w->isVisible())
                return true;
        return false;
    }

    std::unique_ptr<Hauptfenster> fenster;
    QTemporaryDir ordner;
    QString pfad;
};

struct Fall {
    const char* name;
    // Opens the dialog over the editor as the user does.
    std::function<void(OffeneDialogeTest&)> oeffnen;
    const char* dialog;
    const char* feld;
    // The dialog's title in the question; empty: typing there is nothing
    // to ask about.
    const char* titel;
};

// What the document and the settings hold that one of the dialogs could
// change.
struct Stand {
    Metadaten metadaten;
    qsizetype lesezeichen;  // -1: not loaded
    QString autor;
    std::optional<KennwortSchutz> schutz;
    bool ungespeichert;
};

TEST_F(OffeneDialogeTest, BeendenMitOffenemDialogFragtUndSchliesstIhnWieAbbrechen) {
    const QList<Fall> faelle{
        {"Eigenschaften", [](OffeneDialogeTest& t) { t.menueWaehlen("eigenschaften"); }, "eigenschaften_dialog",
         "eigenschaft_Title", "Dokumenteigenschaften"},
        {"Einstellungen", [](OffeneDialogeTest& t) { t.menueWaehlen("einstellungen"); }, "einstellungen_dialog",
         "einstellung_autor", "Einstellungen"},
        {"Neues Lesezeichen",
         [](OffeneDialogeTest& t) { t.editor()->kontext()._lesezeichenNeu(std::nullopt, std::nullopt); },
         "text_dialog", "text_eingabe", "Neues Lesezeichen"},
        {"Kennwort", [](OffeneDialogeTest& t) { t.menueWaehlen("kennwort"); }, "kennwort_dialog", "kennwort_1", ""},
    };
    const auto stand = [] {
        const PdfBearbeitung& b = *Arbeitsbereich::instanz().dokumente().at(0)->bearbeitung;
        const auto& zeichen = b.daten().lesezeichen;
        return Stand{b.daten().metadaten, zeichen ? zeichen->size() : -1, Einstellungen::instanz().autor,
                     b.daten().schutz, b.ungespeichert()};
    };
    for (const Fall& f : faelle) {
        for (const bool getippt : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (getippt ? " getippt" : " unberührt"));
            ASSERT_NO_FATAL_FAILURE(starten());
            const Stand vorher = stand();
            ASSERT_NO_FATAL_FAILURE(f.oeffnen(*this));
            QPointer<QDialog> dialog = test::offenerDialog(QString::fromLatin1(f.dialog));
            ASSERT_TRUE(dialog);
            QWidget* feld = test::element(dialog, QString::fromLatin1(f.feld));
            ASSERT_TRUE(feld);
            const auto text = [feld] {
                if (auto* z = qobject_cast<QLineEdit*>(feld))
                    return z->text();
                return qobject_cast<QPlainTextEdit*>(feld)->toPlainText();
            };
            if (getippt) {
                feld->setFocus();
                QTest::keyClick(feld, Qt::Key_End);
                QTest::keyClicks(feld, QStringLiteral("xyz"));
            }
            const QString typ = text();

            const bool fragt = getippt && *f.titel;
            if (fragt) {
                fenster->close();
                QDialog* d = frage();
                ASSERT_TRUE(d);
                EXPECT_EQ(test::element<QLabel>(d, "beenden_frage_text")->text(),
                          QStringLiteral("Nicht gespeichert:\n• Eingabe im Dialog „%1“").arg(QString::fromUtf8(f.titel)));
                // In front of the dialog, which waits for the answer.
                EXPECT_EQ(d->parentWidget(), dialog.data());
                QTest::mouseClick(test::element<QAbstractButton>(d, "beenden_frage_abbrechen"), Qt::LeftButton);
                test::ereignisseAbarbeiten();
                EXPECT_TRUE(fenster->isVisible());
                ASSERT_TRUE(dialog && dialog->isVisible());
                EXPECT_EQ(text(), typ);

                fenster->close();
                d = frage();
                ASSERT_TRUE(d);
                QTest::mouseClick(test::element<QAbstractButton>(d, "beenden_verwerfen"), Qt::LeftButton);
            } else {
                fenster->close();
            }
            ASSERT_TRUE(test::warteBis([&] { return !fenster->isVisible(); }));
            EXPECT_FALSE(dialogSichtbar());
            EXPECT_FALSE(dialog) << "the dialog is deleted with its window's close";
            const Stand danach = stand();
            EXPECT_EQ(danach.metadaten, vorher.metadaten);
            EXPECT_EQ(danach.lesezeichen, vorher.lesezeichen);
            EXPECT_EQ(danach.autor, vorher.autor);
            EXPECT_EQ(danach.schutz.has_value(), vorher.schutz.has_value());
            EXPECT_EQ(danach.ungespeichert, vorher.ungespeichert);
        }
    }
}

// A change the dialog made already is the document's own: the question
// names the document as well as the typed text.
TEST_F(OffeneDialogeTest, EineSchonGemachteAenderungWirdMitGenannt) {
    ASSERT_NO_FATAL_FAILURE(starten());
    struktur_bearbeitung::metadatenSetzen(*Arbeitsbereich::instanz().dokumente().at(0)->bearbeitung,
                                          {{QStringLiteral("Title"), QStringLiteral("geändert")}});
    Arbeitsbereich::instanz().aenderungMelden();
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("eigenschaften"));
    QDialog* dialog = test::offenerDialog(QStringLiteral("eigenschaften_dialog"));
    ASSERT_TRUE(dialog);
    fenster->close();
    QDialog* d = frage();
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QLabel>(d, "beenden_frage_text")->text(), "Nicht gespeichert:\n• eins.pdf");
    QTest::mouseClick(test::element<QAbstractButton>(d, "beenden_verwerfen"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return !fenster->isVisible(); }));
    EXPECT_FALSE(dialogSichtbar());
}

}  // namespace

// Undo and redo of each kind of page change bring every view of the editor
// along: the reading view, the thumbnails with their labels and comment
// counts, the comments list, the page number box and the title's unsaved
// mark show the model's state after each step.
#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/geometrie/geometrie_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/seiten_auswahl.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/pdf_editor.h"
#include "widgets/seitenleiste_seiten.h"
#include "widgets/seiten_vorschau.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

// Applies each kind of page change to a three-page document and walks it through undo, redo and
// undo again with the editor's own buttons, comparing the widgets with the model after each step.
// abweichungen() collects the disagreements as texts, and pruefen() polls it in both sidebar tabs
// until none is left for the tab on show. The two are tied by wording: a text that begins with
// "comments" belongs to the comments tab, the others to the pages tab. The cases share one editor,
// so each has to end undone for the next to start from the same pages.
AnmerkungPtr notiz() {
    return Anmerkung::neu({.art = AnmerkungsArt::text, .punkte = {{300, 700}}, .farbe = 0xFFFFC107, .text = "Notiz"});
}

class RueckgaengigAnzeigeTest : public test::EditorTest {
protected:
    // What the editor shows against what the model holds; empty when all
    // agree.
    QStringList abweichungen() {
        QStringList fehler;
        const PdfBearbeitung& b = *bearbeitung;
        const int n = b.seitenzahl();
        const auto* anzeige = test::element<QToolButton>(editor.get(), QStringLiteral("seitenanzeige"));
        if (!anzeige->text().contains(QStringLiteral("von %1").arg(n)))
            fehler << "page box: " + anzeige->text();
        const QString titel = test::element<QLabel>(editor.get(), QStringLiteral("editor_titel"))->property("volltitel").toString();
        // The star has to be there exactly when the model is unsaved, so a star left over after an
        // undo counts as an error just as a missing one does.
        if (titel.endsWith(QStringLiteral(" *")) != b.ungespeichert())
            fehler << "title: " + titel;
        auto* viewer = editor->findChild<PdfAnsichtSteuerung*>();
        // The tests run from left to right, so a missing view or one that is not ready is reported
        // as a deviation before its page count is asked for. That lets the caller keep polling
        // while the view reloads.
        if (!viewer || !viewer->istBereit() || viewer->seitenAnzahl() != n || !editor->kontext()._ansichtAktuell())
            fehler << "reading view not on the model's pages";
        auto* liste = editor->findChild<LeistenSeitenListe*>();
        if (!liste || liste->model()->rowCount() != n)
            fehler << "thumbnail rows";
        // The first page stands for the thumbnails because the cases change it, or put another
        // page in its place. Its cell has to exist for this, which is why pruefen() scrolls the
        // list to the top first.
        auto* zelle = editor->findChild<LeistenZelle*>(QStringLiteral("leiste_seite_0"));
        if (!zelle) {
            fehler << "no thumbnail of the first page";
        } else {
            const SeitenEintrag& e = *b.eintraege()[0];
            const QString text = zelle->findChild<QLabel*>()->property("volltext").toString();
            if (text != seiten_auswahl::seitenNummerText(0, e.beschriftung))
                fehler << "thumbnail label: " + text;
            auto* vorschau = zelle->findChild<SeitenVorschau*>();
            const QuellSeitePtr& seite = vorschau->vorschau().seite();
            // Size and rotation are compared, so turning, cropping and resizing show up here. Two
            // pages of equal size and rotation count as the same, so a move or a deletion among
            // such pages is not noticed by this check.
            if (!seite || seite->breite() != e.seite->breite() || seite->hoehe() != e.seite->hoehe() ||
                seite->drehung() != e.seite->drehung())
                fehler << "thumbnail page";
        }
        int eigene = 0;
        for (const SeitenEintragPtr& e : b.eintraege())
            eigene += int(e->anmerkungen.size());
        int zeilen = 0;
        static const QRegularExpression zeile(QStringLiteral("^kommentar_\\d+_\\d+$"));
        // isVisibleTo() asks whether a row would show if the editor did, so rows inside a tab that
        // is not current do not count. The sum therefore fits the model only while the comments
        // tab is open.
        for (QWidget* w : editor->findChildren<QWidget*>())
            zeilen += zeile.match(w->objectName()).hasMatch() && w->isVisibleTo(editor.get());
        if (zeilen != eigene)
            fehler << QStringLiteral("comments list: %1 rows for %2").arg(zeilen).arg(eigene);
        return fehler;
    }
};

}  // namespace

TEST_F(RueckgaengigAnzeigeTest, JedeAnsichtFolgtRueckgaengigUndWiederholen) {
    const QByteArray pdf = test::pdfMitSeiten({"Eins", "Zwei", "Drei"});
    oeffnen(pdf, QStringLiteral("Schritte.pdf"));
    ASSERT_NO_FATAL_FAILURE(editorZeigen(pdf, {.bereit = [this] { return editor->viewer().istBereit(); }}));
    // The comments list lives in its tab, the thumbnails in theirs: the
    // comments are counted while their tab shows, the rest in the pages tab.
    const auto schritt = [&](std::function<void()> aendern) {
        // Wraps a plain change in _aendern(), whose future gives it the same form as the
        // asynchronous cases. The inner lambda copies the change, as it runs long after this call
        // has returned.
        return [this, aendern] { return editor->kontext()._aendern(aendern); };
    };
    struct Fall {
        const char* name;
        // Asynchronous steps give their future, the others a finished one.
        std::function<QFuture<void>()> aendern;
    };
    const QList<Fall> faelle = {
        {"annotation", schritt([&] { anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, notiz()); })},
        {"delete", schritt([&] { seiten_bearbeitung::loeschen(*bearbeitung, {0}); })},
        {"turn", schritt([&] { seiten_bearbeitung::drehen(*bearbeitung, {0}); })},
        {"move", schritt([&] { seiten_bearbeitung::verschieben(*bearbeitung, 2, 0); })},
        {"labels", schritt([&] {
             struktur_bearbeitung::beschriftungenSetzen(*bearbeitung, 0, 1, NummernStil::roemischKlein, 1, {});
         })},
        {"crop", [&] {
             // Cropping gives a future with a value, which the empty continuation drops so that
             // the case fits the QFuture<void> of the table.
             return geometrie_bearbeitung::zuschneiden(*bearbeitung, {0}, std::nullopt, SeitenRand{50, 50, 50, 50})
                 .then([](int) {});
         }},
        {"size", [&] { return geometrie_bearbeitung::groesseAendern(*bearbeitung, {0}, 300, 300, true, 0.5, 0.5); }},
    };
    const auto pruefen = [&](const QString& wann) {
        for (const char* tab : {"leiste_kommentare", "leiste_seiten"}) {
            QTest::mouseClick(test::element(editor.get(), QString::fromLatin1(tab)), Qt::LeftButton);
            auto* liste = editor->findChild<LeistenSeitenListe*>();
            if (liste)
                liste->verticalScrollBar()->setValue(0);
            QStringList letzte;
            // The views may catch up some time after the model, so the comparison is repeated
            // until it holds or the wait runs out. The last list is kept outside the lambda for
            // the failure text.
            const bool gleich = test::warteBis([&] {
                letzte = abweichungen();
                // Each tab answers for its own part.
                letzte.removeIf([&](const QString& f) {
                    return QString::fromLatin1(tab) == QLatin1String("leiste_kommentare") ? !f.startsWith("comments")
                                                                                            : f.startsWith("comments");
                });
                return letzte.isEmpty();
            });
            EXPECT_TRUE(gleich) << wann.toStdString() << ": " << letzte.join(QStringLiteral("; ")).toStdString();
        }
    };
    for (const Fall& f : faelle) {
        const QFuture<void> fertig = f.aendern();
        ASSERT_TRUE(test::warteBis([&] { return fertig.isFinished(); })) << f.name;
        // As the editor's commands end their asynchronous steps.
        editor->kontext()._aendern([] {});
        pruefen(QStringLiteral("%1, done").arg(QLatin1String(f.name)));
        QTest::mouseClick(test::element(editor.get(), QStringLiteral("rueckgaengig")), Qt::LeftButton);
        pruefen(QStringLiteral("%1, undone").arg(QLatin1String(f.name)));
        QTest::mouseClick(test::element(editor.get(), QStringLiteral("wiederholen")), Qt::LeftButton);
        pruefen(QStringLiteral("%1, redone").arg(QLatin1String(f.name)));
        // The second undo checks that a redone step can be taken back again, and it restores the
        // pages for the next case. Without it the deletion, for example, would leave two pages for
        // the turn that follows.
        QTest::mouseClick(test::element(editor.get(), QStringLiteral("rueckgaengig")), Qt::LeftButton);
        pruefen(QStringLiteral("%1, undone again").arg(QLatin1String(f.name)));
    }
}

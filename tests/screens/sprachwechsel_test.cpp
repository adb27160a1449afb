// After a change of language no text of the editor stays in the language
// before: every label, button, tool tip and placeholder of the reading view,
// its side panel with each of its tabs, and the page organiser is set anew.
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/pdf_editor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace velmor;

namespace {

class SprachwechselTest : public test::EditorTest {
protected:
    // The texts of the visible widgets under the editor that are German
    // sources with an English translation of their own: left over from
    // before the change.
    QStringList deutschGeblieben() const {
        QStringList reste;
        const auto pruefen = [&](const QWidget* w, const QString& art, const QString& text) {
            const QString t = text.trimmed();
            if (t.isEmpty())
                return;
            const std::optional<QString> englisch = sprache::eintrag(QStringLiteral("en"), t);
            if (englisch && *englisch != t)
                reste << QStringLiteral("%1 %2: %3").arg(w->objectName(), art, t);
        };
        for (const QWidget* w : editor->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(editor.get()))
                continue;
            pruefen(w, QStringLiteral("Tipp"), w->toolTip());
            if (const auto* k = qobject_cast<const QAbstractButton*>(w))
                pruefen(w, QStringLiteral("Text"), k->text());
            if (const auto* l = qobject_cast<const QLabel*>(w))
                pruefen(w, QStringLiteral("Text"), l->text());
            if (const auto* e = qobject_cast<const QLineEdit*>(w))
                pruefen(w, QStringLiteral("Platzhalter"), e->placeholderText());
        }
        return reste;
    }
    void englischWaehlen() {
        Einstellungen::instanz().sprache = QStringLiteral("en");
        Einstellungen::instanz().speichern();
        Sprache::setzeGewaehlt(QStringLiteral("en"));
        // As the program does: every widget is told by an event of its own.
        for (QWidget* w : QApplication::allWidgets())
            QCoreApplication::postEvent(w, new QEvent(QEvent::LanguageChange));
        test::ereignisseAbarbeiten();
    }
};

}  // namespace

TEST_F(SprachwechselTest, LeseansichtLeisteUndSeitenordnerWechselnAlleTexte) {
    const QByteArray pdf = test::pdfMitSeiten({"Eins", "Zwei", "Drei"});
    oeffnen(pdf, QStringLiteral("Sprachen.pdf"));
    ASSERT_NO_FATAL_FAILURE(editorZeigen(pdf, {.bereit = [this] { return editor->viewer().istBereit(); }}));
    // Every tab of the side panel once shown, so that each is built.
    for (const char* tab : {"leiste_inhalt", "leiste_kommentare", "leiste_seiten"})
        QTest::mouseClick(test::element(editor.get(), QString::fromLatin1(tab)), Qt::LeftButton);
    test::ereignisseAbarbeiten();
    ASSERT_FALSE(deutschGeblieben().isEmpty()) << "the check finds the German texts before";

    englischWaehlen();
    EXPECT_EQ(deutschGeblieben(), QStringList()) << "reading view";
    for (const char* tab : {"leiste_inhalt", "leiste_kommentare"}) {
        QTest::mouseClick(test::element(editor.get(), QString::fromLatin1(tab)), Qt::LeftButton);
        test::ereignisseAbarbeiten();
        EXPECT_EQ(deutschGeblieben(), QStringList()) << tab;
    }

    QTest::mouseClick(test::element(editor.get(), QStringLiteral("modus_wechseln")), Qt::LeftButton);
    ASSERT_EQ(editor->modus(), EditorModus::seiten);
    test::ereignisseAbarbeiten();
    EXPECT_EQ(deutschGeblieben(), QStringList()) << "page organiser";
}

#include "data/dokument/dokument_laden.h"
#include "gemeinsam/editor_hilfe.h"

#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/meldungen.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/meldungsleiste.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace velmor::test {

namespace {

// Every message the bars of the windows showed since the fixture started,
// in order, with its window. The editor's message is read from here, not
// from the bar: a bar goes by itself after a few seconds, and a busy
// machine may take longer than that to get from the command to the check.
QList<std::pair<QPointer<QWidget>, QString>>& meldungsListe() {
    static QList<std::pair<QPointer<QWidget>, QString>> liste;
    return liste;
}

}  // namespace

void EditorTest::SetUp() {
    BildschirmTest::SetUp();
    meldungsListe().clear();
    meldungsleiste::_beobachten(
        [](QWidget* fenster, const QString& text) { meldungsListe().append({fenster, text}); });
    alteDienste = pdfEditorDienste();
    pdfEditorDienste() = PdfEditorDienste::standard();
}

void EditorTest::TearDown() {
    editorAbbauen();
    BildschirmTest::TearDown();
}

// The editor goes first: it disposes the model, and the events it posts on
// the way may still reach the services.
void EditorTest::editorAbbauen() {
    editor.reset();
    bearbeitung.reset();
    ereignisseAbarbeiten();
    pdfEditorDienste() = alteDienste;
}

void EditorTest::oeffnen(const QByteArray& pdf, const QString& name, std::optional<QString> pfad) {
    bearbeitung = warteAuf(dokument_laden::oeffnen(pdf, name, {}, std::move(pfad)));
}

void EditorTest::editorZeigen(std::optional<QByteArray> ansicht, const EditorFenster& fenster,
                              PdfEditorAnschluss anschluss) {
    anschluss.bearbeitung = bearbeitung;
    anschluss.ansicht = std::move(ansicht);
    editor = std::make_unique<PdfEditor>(std::move(anschluss));
    editor->resize(fenster.groesse);
    editor->show();
    if (fenster.aktiv) {
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get(), haengtNachMs));
    } else {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get(), haengtNachMs));
    }
    if (fenster.bereit)
        ASSERT_TRUE(warteBis(fenster.bereit));
}

void EditorTest::oeffnenUndZeigen(const QByteArray& pdf, const QString& name, const EditorFenster& fenster) {
    oeffnen(pdf, name);
    editorZeigen(pdf, fenster);
}

QStringList gezeigteMeldungen(const QWidget* fenster) {
    // The window itself or one of its dialogs.
    const auto darin = [fenster](const QObject* o) {
        for (; o; o = o->parent())
            if (o == fenster)
                return true;
        return false;
    };
    QStringList texte;
    for (const auto& [w, text] : meldungsListe())
        if (w && darin(w))
            texte << text;
    return texte;
}

QString EditorTest::meldung() const {
    const QStringList texte = gezeigteMeldungen(editor.get());
    return texte.isEmpty() ? QString() : texte.last();
}

QString EditorTest::sichtbareMeldung() const { return editor && editor->isVisible() ? meldung() : QString(); }

QDialog* EditorTest::editorDialog(const char* name) const {
    QDialog* d = nullptr;
    warteBis([&] { return (d = editor->findChild<QDialog*>(QString::fromLatin1(name))) && d->isVisible(); });
    return d;
}

void EditorTest::dialogKlicken(QDialog* d, const char* knopf) {
    ASSERT_TRUE(d);
    QTest::mouseClick(element<QPushButton>(d, QString::fromLatin1(knopf)), Qt::LeftButton);
}

void EditorTest::dialogAntworten(const QString& name, const QString& schluessel) {
    QDialog* d = offenerDialog(name);
    ASSERT_TRUE(d) << name.toStdString();
    QTest::mouseClick(element(d, schluessel), Qt::LeftButton);
}

void EditorTest::textEingeben(const QString& text) {
    QDialog* d = offenerDialog(QStringLiteral("text_dialog"));
    ASSERT_TRUE(d);
    element<QPlainTextEdit>(d, QStringLiteral("text_eingabe"))->setPlainText(text);
    QTest::mouseClick(element(d, QStringLiteral("text_ok")), Qt::LeftButton);
}

void EditorTest::menueWaehlen(const QString& id) {
    QTest::mouseClick(element<QToolButton>(editor.get(), QStringLiteral("menue")), Qt::LeftButton);
    QMenu* menue = nullptr;
    ASSERT_TRUE(warteBis([&] { return (menue = editor->findChild<QMenu*>("hauptmenue")) && menue->isVisible(); }));
    auto* aktion = menue->findChild<QAction*>("menue_" + id);
    ASSERT_TRUE(aktion) << id.toStdString();
    aktion->trigger();
    menue->close();
}

}  // namespace velmor::test

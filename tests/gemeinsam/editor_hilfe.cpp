#include "gemeinsam/editor_hilfe.h"

#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"

#include <QFile>
#include <QTest>

namespace velmor::test {

void dateiSchreiben(const QString& pfad, const QByteArray& daten) {
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << pfad.toStdString();
    f.write(daten);
    f.close();
}

void EditorTest::SetUp() {
    BildschirmTest::SetUp();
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
    bearbeitung = warteAuf(PdfBearbeitung::oeffnen(pdf, name, {}, std::move(pfad)));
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
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    } else {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    if (fenster.bereit)
        ASSERT_TRUE(warteBis(fenster.bereit));
}

void EditorTest::oeffnenUndZeigen(const QByteArray& pdf, const QString& name, const EditorFenster& fenster) {
    oeffnen(pdf, name);
    editorZeigen(pdf, fenster);
}

}  // namespace velmor::test

#pragma once
// Shared set-up of the editor's screen tests: the editor services at their
// defaults for the length of a test, an edit model opened from bytes and
// the editor shown over it.

#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "screens/pdf_editor.h"
#include "screens/editor/dienste.h"

#include <QByteArray>
#include <QDialog>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmor::test {

// How the editor's window is brought up.
struct EditorFenster {
    QSize groesse{1100, 760};
    // Waits for the window to be active (it takes keys and focus), not
    // only exposed.
    bool aktiv = false;
    // What else to wait for once the window shows; nothing when empty.
    std::function<bool()> bereit;
};

class EditorTest : public BildschirmTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The editor's part of TearDown, for fixtures that restore more of
    // their own between it and the settings' reset.
    void editorAbbauen();

    // Opens `pdf` as the edit model under `name`, from `pfad` when given.
    void oeffnen(const QByteArray& pdf, const QString& name, std::optional<QString> pfad = std::nullopt);
    // Shows an editor over the model with `ansicht` as the bytes shown at
    // start and the rest of the connection from `anschluss`.
    void editorZeigen(std::optional<QByteArray> ansicht, const EditorFenster& fenster = {},
                      PdfEditorAnschluss anschluss = {});
    // Both in one: the usual start on a document of its own.
    void oeffnenUndZeigen(const QByteArray& pdf, const QString& name, const EditorFenster& fenster = {});

    // The editor's status message; the one shown only when the label is
    // visible.
    QString meldung() const;
    QString sichtbareMeldung() const;
    // The editor's dialog `name` once it shows; nullptr when it does not.
    QDialog* editorDialog(const char* name) const;
    // Clicks the push button `knopf` of the dialog `d`, which must be there.
    void dialogKlicken(QDialog* d, const char* knopf);
    // Answers the open top-level dialog `name` with its element `schluessel`.
    void dialogAntworten(const QString& name, const QString& schluessel);
    // Types `text` into the open text dialog and confirms it.
    void textEingeben(const QString& text);
    // Opens the main menu with its button and chooses the command `id`
    // (its element key without "menue_").
    void menueWaehlen(const QString& id);

    PdfEditorDienste alteDienste;
    std::shared_ptr<PdfBearbeitung> bearbeitung;
    std::unique_ptr<PdfEditor> editor;
};

}  // namespace velmor::test

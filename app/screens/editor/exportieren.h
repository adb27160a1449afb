#pragma once
// The exports of the open document into other files: Word, Excel and
// PowerPoint packages, plain text and page images. Each writes the
// document unprotected with its own annotations and fields, converts it
// under the busy rule and offers the result in a save dialog; a message
// shows only once the user saved. The document itself never changes.
//
// The copy permission guards the text-bearing exports; the picture
// exports need printing as well. None of these files can carry a
// password: for a document with an open password the user is told so
// first and chooses whether to write the copy without it.

#include "data/umwandlung/export.h"
#include "screens/editor/kontext.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <functional>

namespace velmor {

class EditorExportieren : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    zukunft::Ablauf<void> _wordExport();
    zukunft::Ablauf<void> _excelExport();
    zukunft::Ablauf<void> _powerpointExport();
    // One text with a heading line per page; the message counts its words.
    zukunft::Ablauf<void> _textExport();
    // Asks resolution, format and pages (the marked ones are offered only
    // in the organiser with marked pages); one file per page, named after
    // the document and its zero-padded page number.
    zukunft::Ablauf<void> _bilderExport();

    // The safe stem every proposed file name starts with.
    QString _dateiStamm() const;
    // True when no open password protects the document, or the user
    // agreed that the exported file goes without it.
    zukunft::Ablauf<bool> _ohneSchutzErlaubt();

private:
    using Umwandlung = std::function<QFuture<QByteArray>(QByteArray pdf, export_::ExportFortschritt fortschritt)>;
    // Shared course of the three office packages: `erlaubt` or the refusal,
    // the conversion, the save dialog under the stem + `endung`, and
    // `gespeichert` once saved.
    zukunft::Ablauf<void> _paketExport(bool erlaubt, QString verweigert, Umwandlung umwandeln, QString endung,
                                       QString gespeichert);
    // "Seite {0} von {1} …" in the message bar, from any thread, while the
    // editor lives.
    export_::ExportFortschritt _fortschritt();
};

}  // namespace velmor

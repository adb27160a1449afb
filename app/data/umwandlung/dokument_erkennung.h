#pragma once
// Text recognition of the pages of an edit model: which pages still lack
// text, and the recognised lines of chosen pages stored on the model. The
// editor's command and the batch run the same path.

#include "data/erkennung/ocr.h"

#include <QFuture>
#include <QList>
#include <functional>
#include <memory>

namespace velmor {

class PdfBearbeitung;

namespace dokument_erkennung {

// The 0-based pages, ascending, that neither carry recognised lines (an
// empty list of lines counts as recognised: the page was tried) nor any
// engine text beyond white space.
QFuture<QList<int>> seitenOhneText(std::shared_ptr<PdfBearbeitung> b);

// Recognises the pages `seiten` (0-based, in that order) with `erkenner`
// and stores each page's lines on the model as soon as it is read (no undo
// step). `fortschritt` (position from 1, count) before each page. The
// number of lines stored; a failure keeps the pages read before it.
QFuture<int> seitenErkennen(std::shared_ptr<PdfBearbeitung> b, QList<int> seiten,
                            std::shared_ptr<TextErkenner> erkenner, std::function<void(int, int)> fortschritt = {});

// Runs `arbeit` and then releases the recogniser, also when the work
// failed. The work's failure reaches the caller; a failing release has
// nothing left to report.
QFuture<void> mitFreigabe(std::shared_ptr<TextErkenner> erkenner, std::function<QFuture<void>()> arbeit);

// The batch's recognition: every page without text, with a recogniser of
// its own that is released on every path.
QFuture<void> ohneTextErkennen(std::shared_ptr<PdfBearbeitung> b);

}  // namespace dokument_erkennung
}  // namespace velmor

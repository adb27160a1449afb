// Until the heading detection is built, a document offers no detected
// headings: the table of contents then comes from the bookmarks alone.
#include "data/struktur/inhalt.h"

namespace velmor::inhalt {

QFuture<QList<LesezeichenEintrag>> ueberschriftenErkennen(qint64, int) {
    return QtFuture::makeReadyFuture(QList<LesezeichenEintrag>{});
}

}  // namespace velmor::inhalt

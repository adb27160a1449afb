#pragma once
// Commands over the structure of the document's text: web and e-mail
// addresses written in the page text become links.

#include "screens/editor/kontext.h"

#include <QFuture>
#include <QList>
#include <QMap>

namespace velmor {

class EditorStruktur : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Every web and e-mail address in the page text that no link covers yet
    // becomes an own link annotation, all in one undo step; the message
    // names how many were added. A second run finds them covered.
    QFuture<void> _webadressenVerlinken();

private:
    // The links found per page index of the pages `gesucht` as they stood
    // when the search started, moved to the indices these pages have now.
    QMap<int, QList<AnmerkungPtr>> _aufJetzigeSeiten(const QMap<int, QList<AnmerkungPtr>>& gefunden,
                                                     const QList<QuellSeitePtr>& gesucht) const;
};

}  // namespace velmor

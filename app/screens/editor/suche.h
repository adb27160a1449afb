#pragma once
// The search bar over the main viewer: its widgets, whether it is open, the
// searcher of the shown document and its matches; marking the matches for
// redaction and highlighting a list of terms throughout the document. It
// also keeps the pages the main viewer's document was written from, so that
// a page the viewer shows is found in the model while a newer rendering is
// still on its way.

#include "screens/editor/kontext.h"

#include "data/dokument/quell_dokument.h"
#include "data/schwaerzen/schwaerzen_muster.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
class QWidget;

namespace velmor {

class TextSucher;

class EditorSuche : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Opens the search bar (reading view only) with the focus in its field.
    void _suchleisteOeffnen();
    // Closes it and forgets the matches; the text stays for the next time.
    void _suchleisteSchliessen();
    // The searcher's matches, current match or running state changed.
    void _sucheGeaendert();
    // Every match becomes a pending redaction mark, each its own undo step.
    void _trefferSchwaerzen();
    // Asks for a list of terms and highlights every occurrence in one step.
    QFuture<void> _begriffeHervorheben();
    bool suchleisteOffen() const { return _suchleisteOffen; }
    TextSucher* sucher() const { return _sucher; }
    // The model's page of a page the viewer shows (0-based), none when it is
    // gone.
    std::optional<int> _modellSeite(int gezeigt) const;
    // The viewer shows exactly the model's current pages.
    bool _viewerZeigtModell() const;
    // The pages whose text the commands over the page text read, in the
    // model's order: those of the shown document while the reading view
    // shows exactly the model's pages (pending text edits are in its
    // text), else the model's engine pages.
    QList<MusterSeite> _textSeiten() const;
    // The bar's texts, colours and match count from the searcher's state.
    void _suchleisteAktualisieren();
    // A new searcher for the document the main viewer shows now; an open
    // bar's text is searched again.
    void _sucherErneuern();

    // The place of the bar in the reading view (the reading view makes it),
    // the search field once the bar is built, and the pages the main
    // viewer's document was written from (set when the viewer is ready).
    QWidget*& suchPlatz() { return _suchPlatz; }
    QLineEdit* suchfeld() const { return _suchfeld; }
    std::optional<QList<QuellSeitePtr>>& viewerSeiten() { return _viewerSeiten; }

private:
    void _suchleisteBauen();
    void _suchtextGeaendert(const QString& text);

    QWidget* _suchPlatz = nullptr;
    bool _suchleisteOffen = false;
    QLineEdit* _suchfeld = nullptr;
    QLabel* _suchTreffer = nullptr;
    QProgressBar* _suchLaeuft = nullptr;
    QToolButton* _suchZurueck = nullptr;
    QToolButton* _suchVor = nullptr;
    QToolButton* _schwaerzenKnopf = nullptr;
    TextSucher* _sucher = nullptr;
    // The pages the main viewer's document was written from.
    std::optional<QList<QuellSeitePtr>> _viewerSeiten;
};

}  // namespace velmor

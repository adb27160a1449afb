#pragma once
// The workspace page: the tab strip (home button, one tab per open
// document, the menu for a further document) and below it the editor of
// the active tab, or the start choice when the user returns to it without
// closing tabs. It asks before unsaved changes are discarded, closes itself
// when the last tab closes, and owns the keyboard table while it is on
// screen.

#include "screens/arbeitsbereich.h"
#include "screens/arbeitsbereich_tasten.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace velmor {

class Navigator;
class StartAuswahl;

// What a tab's editor gets besides its tab: the change callback and the
// registration of its callbacks for the keyboard table (none removes them).
struct EditorAnschluss {
    // The widget the editor goes into: built inside it, the editor takes
    // the style sheet once instead of being restyled when it is added.
    QWidget* eltern = nullptr;
    // The size the editor will have once shown, when the page knows it.
    std::optional<QSize> groesse;
    std::function<void()> geaendert;
    std::function<void(std::optional<EditorAktionen>)> registrieren;
};

class ArbeitsbereichSeite : public QWidget {
    Q_OBJECT
public:
    // Builds the editor of a tab. The editor enters its callbacks when it
    // starts, removes them and disposes the tab's document when it ends.
    using EditorBauer = std::function<QWidget*(const OffenesDokumentPtr& tab, const EditorAnschluss& anschluss)>;
    // Replaces the editor of the tabs (the document editor, or a test's
    // stand-in); the default (also for an empty function) is the
    // document editor (PdfEditor).
    static void setzeEditorBauer(EditorBauer bauer);
    // The document editor's builder (the default).
    static EditorBauer dokumentEditorBauer();
    // Makes Arbeitsbereich::zeigen push this page.
    static void registrieren();

    explicit ArbeitsbereichSeite(QWidget* parent = nullptr);
    ~ArbeitsbereichSeite() override;

    // ---- the operations of the page; each completes when it is done ----
    // Asks before discarding the unsaved ones among `tabs`; true when they
    // may go (at once when none is unsaved).
    QFuture<bool> _verwerfenErlaubt(const QList<OffenesDokumentPtr>& tabs);
    QFuture<void> _schliessen(const OffenesDokumentPtr& tab);
    QFuture<void> _mehrereSchliessen(const QList<OffenesDokumentPtr>& tabs);
    QFuture<void> _alleSchliessen();
    QFuture<void> _wiederOeffnen();
    // Opens the tab menu of the tab at `index` at the global position.
    void _tabMenue(int index, const QPoint& global);
    // Runs the item of the add menu: oeffnen, scannen, zusammenfuehren,
    // bilder, leer; anything else opens a PDF.
    void _neu(const QString& wert);

    // True until the page starts to close.
    bool aufSchirm() const { return _aufSchirm; }

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
    void changeEvent(QEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;

private:
    void _geaendert();
    void _aktualisieren();
    void _tabsBauen();
    // Scrolls the tab strip so that the active tab shows whole.
    void _aktivenTabZeigen();
    void _editorenAbgleichen();
    // The size an editor gets once the page is shown: the body's, or, while
    // the page is still being built inside the navigator, the navigator's
    // less the tab strip. None when neither is known.
    std::optional<QSize> _editorGroesse() const;
    void _texte();
    void _schliessenSeite();
    // Ends the page's part in the workspace (once): keyboard table and
    // listener off, the workspace's tabs forgotten.
    void _beenden();
    // The keyboard table: true when the key was handled.
    bool _tastatur(QKeyEvent* ereignis);
    // The command of the key while the page is on top; none otherwise.
    std::optional<tastatur::Treffer> _treffer(const QKeyEvent& ereignis) const;
    bool _ausfuehren(const tastatur::Treffer& treffer);

    bool _aufSchirm = true;
    QPointer<Navigator> _navigator;
    bool _beendet = false;
    QWidget* _leiste = nullptr;
    QToolButton* _start = nullptr;
    QScrollArea* _tabRolle = nullptr;
    QWidget* _tabFlaeche = nullptr;
    QHBoxLayout* _tabZeile = nullptr;
    QToolButton* _neuKnopf = nullptr;
    QMenu* _neuMenue = nullptr;
    QStackedWidget* _koerper = nullptr;
    // Built when first shown.
    StartAuswahl* _startAuswahl = nullptr;
    StartAuswahl* _startAuswahlHolen();
    QPushButton* _zurueck = nullptr;
    QPushButton* _alleZu = nullptr;
    QHash<qint64, QPointer<QWidget>> _editoren;
    struct Tastendruck {
        const QEvent* ereignis;
        int taste;
        Qt::KeyboardModifiers tasten;
        ulong zeit;
        bool operator==(const Tastendruck&) const = default;
    };
    std::optional<Tastendruck> _letzteTaste;
};

}  // namespace velmor

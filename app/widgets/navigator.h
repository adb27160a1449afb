#pragma once
// The stack of full-screen pages of one window: the start page at the
// bottom, pages such as the workspace or the merge screen pushed on top.
// The page on top is the one shown.
//
// Leaving the top page by the back button of the mouse or the back key is a
// request the page may refuse (for example while it holds unsaved work):
// the navigator then announces the refusal, and whoever guards the work
// asks the user and leaves the page itself when the user agrees.

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QStackedWidget>
#include <functional>
#include <memory>

namespace velmor {

class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Shows `seite` on top and takes it over. The future completes when the
    // page leaves the stack: popped, or deleted by itself.
    QFuture<void> push(QWidget* seite);
    // Takes `seite` off the stack and deletes it; the page below shows again.
    void pop(QWidget* seite);

    // The root navigator of the window that holds `kontext` (the outermost
    // navigator above it); nullptr when there is none.
    static Navigator* von(const QWidget* kontext);

    // Whether the page may be left now; a page without one always may.
    using Waechter = std::function<bool()>;
    void setzeWaechter(QWidget* seite, Waechter waechter);
    // A request to leave the top page: popped when its guard lets it (the
    // bottom page is never left); otherwise, with `ablehnungMelden`,
    // verlassenAbgelehnt is emitted for it. True when the page was popped.
    bool zurueck(bool ablehnungMelden = true);
    // The page on the stack that holds `kontext` (or is it); nullptr when
    // none does.
    QWidget* seiteVon(const QWidget* kontext) const;

signals:
    // The page refused a request to leave it.
    void verlassenAbgelehnt(QWidget* seite);

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void _beenden(QWidget* seite);
    void _nachVorne(QWidget* seite);

    // The pages on the stack and the promises of their push.
    QHash<QWidget*, std::shared_ptr<QPromise<void>>> _offen;
    QHash<QWidget*, Waechter> _waechter;
};

}  // namespace velmor

#pragma once
// The stack of full-screen pages of one window: the start page at the
// bottom, pages such as the workspace or the merge screen pushed on top.
// The page on top is the one shown.

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QStackedWidget>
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

private:
    void _beenden(QWidget* seite);
    void _nachVorne(QWidget* seite);

    // The pages on the stack and the promises of their push.
    QHash<QWidget*, std::shared_ptr<QPromise<void>>> _offen;
};

}  // namespace velmor

#pragma once
// A wrapper around a dialog's content that owns the dialog's helper objects
// (value holders, models, validators: anything but widgets, which their
// parents own) and deletes them, in list order and each once, when the
// wrapper goes, that is when its dialog is deleted. Dialogs opened with
// open() set Qt::WA_DeleteOnClose, so closing them by a button, by Escape
// or by the window's close button all end here.
//
// A dialog takes its result out of these objects before it closes.

#include <QList>
#include <QObject>
#include <QWidget>

namespace velmor {

class Freigeben : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `objekte` (created without a parent, never
    // widgets) and shows `inhalt` unchanged, filling the wrapper.
    Freigeben(QList<QObject*> objekte, QWidget* inhalt, QWidget* parent = nullptr);
    ~Freigeben() override;

    QWidget* inhalt() const { return _inhalt; }

private:
    QList<QObject*> _objekte;
    QWidget* _inhalt;
};

}  // namespace velmor

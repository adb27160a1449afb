/*
 * Works on the dialogs below a window by walking Qt's tree of child objects. sichtbare collects
 * the visible ones, abbrechen ends exactly that list, and eingabeGetippt looks into a single
 * dialog. Nothing is remembered between calls, so an answer holds only for the moment it was
 * asked.
 */
#include "widgets/offene_dialoge.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <algorithm>

namespace velmor::offene_dialoge {

QList<QDialog*> sichtbare(QWidget* fenster) {
    QList<QDialog*> dialoge;
    QWidget* w = fenster ? fenster->window() : nullptr;
    if (!w)
        return dialoge;
    // Depth first in the order they were made: a dialog opened over another
    // is its child and comes after it, a later sibling after an earlier one.
    for (QDialog* d : w->findChildren<QDialog*>())
        if (d->isVisible())
            dialoge.prepend(d);
    // Prepending reversed the search order: A with B opened over it comes out as B, A.
    return dialoge;
}

bool eingabeGetippt(const QDialog* dialog) {
    if (!dialog)
        return false;
    // findChildren also descends into dialogs opened over this one; their fields have a different
    // window().
    const auto eigenes = [dialog](const QWidget* feld) { return feld->window() == dialog; };
    const QList<QLineEdit*> zeilen = dialog->findChildren<QLineEdit*>();
    if (std::any_of(zeilen.begin(), zeilen.end(), [&](const QLineEdit* e) {
            return eigenes(e) && e->isModified() && !e->isReadOnly() && e->echoMode() == QLineEdit::Normal;
        }))
        return true;
    const QList<QPlainTextEdit*> texte = dialog->findChildren<QPlainTextEdit*>();
    if (std::any_of(texte.begin(), texte.end(), [&](const QPlainTextEdit* e) {
            return eigenes(e) && !e->isReadOnly() && e->document()->isModified();
        }))
        return true;
    const QList<QTextEdit*> reich = dialog->findChildren<QTextEdit*>();
    return std::any_of(reich.begin(), reich.end(), [&](const QTextEdit* e) {
        return eigenes(e) && !e->isReadOnly() && e->document()->isModified();
    });
}

void abbrechen(QWidget* fenster) {
    // Ending one dialog can delete another in the list; its QPointer is then null and both loops
    // skip it.
    QList<QPointer<QDialog>> dialoge;
    for (QDialog* d : sichtbare(fenster))
        dialoge << d;
    for (const QPointer<QDialog>& d : dialoge)
        if (d && d->isVisible())
            d->reject();
    for (const QPointer<QDialog>& d : dialoge)
        if (d && d->isVisible())
            d->hide();
}

}  // namespace velmor::offene_dialoge

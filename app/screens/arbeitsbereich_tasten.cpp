/*
 * Maps a key press and the page's state to at most one command, and tells whether the focus sits
 * in an editable text input. The table keeps no state and runs nothing: the caller fills a Lage,
 * asks befehl and carries out the Treffer it gets back. Combinations with Control or Meta are
 * decided completely in the first switch, the remaining keys in the second. No result means that
 * the key is left to whoever handles it next.
 */
#include "screens/arbeitsbereich_tasten.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace velmor::tastatur {

std::optional<Treffer> befehl(QEvent::Type typ, int taste, Qt::KeyboardModifiers tasten, const Lage& lage) {
    if (typ != QEvent::KeyPress)
        return std::nullopt;
    const bool strg = tasten & (Qt::ControlModifier | Qt::MetaModifier);
    const bool umschalt = tasten & Qt::ShiftModifier;
    const bool alt = tasten & Qt::AltModifier;
    const bool frei = !lage.textFokus;
    const bool a = lage.aktionen;
    auto wenn = [](bool bedingung, Treffer t) -> std::optional<Treffer> {
        if (bedingung)
            return t;
        return std::nullopt;
    };

    if (strg) {
        // Shift+Tab arrives as Backtab.
        const bool rueckTab = taste == Qt::Key_Backtab || (taste == Qt::Key_Tab && umschalt);
        switch (taste) {
        case Qt::Key_O:
            return Treffer{Befehl::oeffnen};
        case Qt::Key_S:
            return wenn(a, {umschalt ? Befehl::speichernUnter : Befehl::speichern});
        case Qt::Key_P:
            return wenn(a, {Befehl::drucken});
        case Qt::Key_F:
            return wenn(a, {Befehl::suchen});
        case Qt::Key_K:
            return wenn(a, {Befehl::befehlsSuche});
        case Qt::Key_C:
            return wenn(frei, {Befehl::kopieren});
        case Qt::Key_X:
            return wenn(frei, {Befehl::ausschneiden});
        case Qt::Key_V:
            return wenn(frei, {Befehl::einfuegen});
        case Qt::Key_W:
        case Qt::Key_F4:
            // While the start choice covers the active tab, closing is refused, so a tab the user
            // does not see cannot go.
            return wenn(!lage.startGezeigt && lage.tabs > 0, {Befehl::tabSchliessen});
        case Qt::Key_T:
            return wenn(umschalt && lage.geschlossenDa, {Befehl::tabWiederOeffnen});
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            if (lage.tabs < 2)
                return std::nullopt;
            const int n = lage.tabs;
            const int aktiv = qBound(0, lage.aktiverTab, n - 1);
            // Wraps at both ends. With three tabs, back from 0 gives (0 + 3 - 1) % 3 = 2 and
            // forward from 2 gives (2 + 1) % 3 = 0. Adding n first matters because -1 % 3 is -1 in
            // C++.
            return Treffer{Befehl::tabWaehlen, rueckTab ? (aktiv + n - 1) % n : (aktiv + 1) % n};
        }
        case Qt::Key_Z:
            // In a text field the key stays unclaimed, which leaves undo to the field itself.
            return wenn(frei && a, {umschalt ? Befehl::wiederholen : Befehl::rueckgaengig});
        case Qt::Key_Y:
            return wenn(frei && a, {Befehl::wiederholen});
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return wenn(frei && a, {Befehl::zoomSchritt, 1});
        case Qt::Key_Minus:
            return wenn(frei && a, {Befehl::zoomSchritt, -1});
        case Qt::Key_0:
            return wenn(frei && a, {Befehl::zoomSchritt, 0});
        case Qt::Key_1:
            return wenn(frei && a && lage.zoomVorgabe, {Befehl::zoomVorgabe, 0, QStringLiteral("echt")});
        case Qt::Key_2:
            return wenn(frei && a && lage.zoomVorgabe, {Befehl::zoomVorgabe, 0, QStringLiteral("breite")});
        default:
            return std::nullopt;
        }
    }
    switch (taste) {
    case Qt::Key_Left:
        return wenn(alt && frei && a && lage.verlauf, {Befehl::verlauf, -1});
    case Qt::Key_Right:
        return wenn(alt && frei && a && lage.verlauf, {Befehl::verlauf, 1});
    case Qt::Key_Delete:
        return wenn(frei && a, {Befehl::loeschen});
    case Qt::Key_Escape:
        return wenn(frei && a, {Befehl::escape});
    default:
        return std::nullopt;
    }
}

std::optional<Treffer> befehl(const QKeyEvent& ereignis, const Lage& lage) {
    return befehl(ereignis.type(), ereignis.key(), ereignis.modifiers(), lage);
}

bool istTextFokus(const QWidget* fokus) {
    // Walks up from the focus, because it may rest on an inner child of the input. The nearest
    // line edit, text edit or spin box decides by its read-only state; a combo box that is not
    // editable lets the walk go on. A null focus gives false.
    for (const QWidget* w = fokus; w; w = w->parentWidget()) {
        if (auto* l = qobject_cast<const QLineEdit*>(w))
            return !l->isReadOnly();
        if (auto* t = qobject_cast<const QTextEdit*>(w))
            return !t->isReadOnly();
        if (auto* t = qobject_cast<const QPlainTextEdit*>(w))
            return !t->isReadOnly();
        if (auto* s = qobject_cast<const QAbstractSpinBox*>(w))
            return !s->isReadOnly();
        if (auto* c = qobject_cast<const QComboBox*>(w))
            if (c->isEditable())
                return true;
        // A window ends the walk: what lies behind a dialog does not count as its surroundings.
        if (w->isWindow())
            break;
    }
    return false;
}

}  // namespace velmor::tastatur

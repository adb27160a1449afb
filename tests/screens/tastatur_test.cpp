// The keyboard table of the workspace page: which key gives which command
// under which condition.

#include "screens/arbeitsbereich_tasten.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::tastatur;

namespace {

constexpr auto S = Qt::ControlModifier;
constexpr auto SU = Qt::ControlModifier | Qt::ShiftModifier;

// Baseline for the tests: three tabs with the middle one active, so a step forward (2) and a step
// back (0) both land on a real tab without wrapping. It returns by value, so each test can switch
// off single fields in its own copy.
Lage editor() {
    Lage l;
    l.aktionen = true;
    l.zoomVorgabe = true;
    l.verlauf = true;
    l.tabs = 3;
    l.aktiverTab = 1;
    l.geschlossenDa = true;
    return l;
}

// Fixes the event type to a key press and hands back the table's answer, where an empty optional
// means the key gives no command in that state.
std::optional<Treffer> druck(int taste, Qt::KeyboardModifiers m, const Lage& l = editor()) {
    return befehl(QEvent::KeyPress, taste, m, l);
}

TEST(Tastatur, KuerzelMitStrgFuehrenZumBefehl) {
    struct Fall {
        int taste;
        Qt::KeyboardModifiers tasten;
        Treffer erwartet;
    };
    // The tab rows rest on the baseline's active tab 1: Ctrl+Tab expects 1 + 1 = 2 and the way
    // back 1 - 1 = 0. Qt reports Shift+Tab as Key_Backtab, hence that key code in the second row.
    // The keypad rows carry KeypadModifier as well, which must not keep a key from matching.
    const Fall faelle[] = {
        {Qt::Key_O, S, {Befehl::oeffnen}},
        {Qt::Key_O, SU, {Befehl::oeffnen}},
        {Qt::Key_S, SU, {Befehl::speichernUnter}},
        {Qt::Key_S, S, {Befehl::speichern}},
        {Qt::Key_P, SU, {Befehl::drucken}},
        {Qt::Key_F, S, {Befehl::suchen}},
        {Qt::Key_K, S, {Befehl::befehlsSuche}},
        {Qt::Key_C, S, {Befehl::kopieren}},
        {Qt::Key_X, S, {Befehl::ausschneiden}},
        {Qt::Key_V, S, {Befehl::einfuegen}},
        {Qt::Key_W, S, {Befehl::tabSchliessen}},
        {Qt::Key_F4, S, {Befehl::tabSchliessen}},
        {Qt::Key_T, SU, {Befehl::tabWiederOeffnen}},
        {Qt::Key_Tab, S, {Befehl::tabWaehlen, 2}},
        {Qt::Key_Backtab, SU, {Befehl::tabWaehlen, 0}},
        {Qt::Key_Z, SU, {Befehl::wiederholen}},
        {Qt::Key_Z, S, {Befehl::rueckgaengig}},
        {Qt::Key_Y, S, {Befehl::wiederholen}},
        {Qt::Key_Equal, S, {Befehl::zoomSchritt, 1}},
        {Qt::Key_Plus, S | Qt::KeypadModifier, {Befehl::zoomSchritt, 1}},
        {Qt::Key_Minus, S, {Befehl::zoomSchritt, -1}},
        {Qt::Key_0, S | Qt::KeypadModifier, {Befehl::zoomSchritt, 0}},
        {Qt::Key_1, S, {Befehl::zoomVorgabe, 0, "echt"}},
        {Qt::Key_2, S, {Befehl::zoomVorgabe, 0, "breite"}},
        // The Windows key counts as Ctrl, Alt is not looked at.
        {Qt::Key_S, Qt::MetaModifier, {Befehl::speichern}},
        {Qt::Key_S, S | Qt::AltModifier, {Befehl::speichern}},
        // Without Ctrl.
        {Qt::Key_Left, Qt::AltModifier, {Befehl::verlauf, -1}},
        {Qt::Key_Right, Qt::AltModifier, {Befehl::verlauf, 1}},
        {Qt::Key_Delete, Qt::NoModifier, {Befehl::loeschen}},
        {Qt::Key_Escape, Qt::NoModifier, {Befehl::escape}},
    };
    for (const Fall& f : faelle) {
        // The whole hit is compared, number and preset text included, so a right command with a
        // wrong step still fails. The ASSERT has to come before the dereference, since it leaves
        // the test when the optional is empty.
        const auto t = druck(f.taste, f.tasten);
        ASSERT_TRUE(t) << "Taste " << f.taste;
        EXPECT_EQ(*t, f.erwartet) << "Taste " << f.taste;
    }
}

TEST(Tastatur, NichtImTabelleOderLoslassenWirdIgnoriert) {
    EXPECT_FALSE(druck(Qt::Key_T, S));          // Ctrl+T without Shift
    EXPECT_FALSE(druck(Qt::Key_Q, S));
    EXPECT_FALSE(druck(Qt::Key_A, Qt::NoModifier));
    EXPECT_FALSE(druck(Qt::Key_Left, Qt::NoModifier));
    // Ctrl+S gives a command on press, so only the event type can make this one empty. It calls
    // befehl directly because druck always sends a press.
    EXPECT_FALSE(befehl(QEvent::KeyRelease, Qt::Key_S, S, editor()));
}

TEST(Tastatur, TextfeldBehaeltSeineBearbeitungstasten) {
    Lage l = editor();
    l.textFokus = true;
    for (int taste : {Qt::Key_C, Qt::Key_X, Qt::Key_V, Qt::Key_Z, Qt::Key_Y, Qt::Key_Equal, Qt::Key_Minus, Qt::Key_0,
                      Qt::Key_1, Qt::Key_2})
        EXPECT_FALSE(druck(taste, S, l)) << taste;
    EXPECT_FALSE(druck(Qt::Key_Delete, Qt::NoModifier, l));
    EXPECT_FALSE(druck(Qt::Key_Escape, Qt::NoModifier, l));
    EXPECT_FALSE(druck(Qt::Key_Left, Qt::AltModifier, l));
    // Saving, printing and the tab keys still work.
    EXPECT_EQ(druck(Qt::Key_S, S, l)->befehl, Befehl::speichern);
    // Ctrl+P without Shift gives the same command as the Ctrl+Shift+P row in the table above.
    EXPECT_EQ(druck(Qt::Key_P, S, l)->befehl, Befehl::drucken);
    EXPECT_EQ(druck(Qt::Key_Tab, S, l)->befehl, Befehl::tabWaehlen);
}

TEST(Tastatur, OhneEditorNurDieKuerzelDesArbeitsbereichs) {
    // While the start choice shows, the workspace has no active editor.
    Lage l = editor();
    // Tab count, active tab and the closed-tab flag keep their baseline values, so the tab switch
    // below still counts from tab 1 and expects 2.
    l.aktionen = false;
    l.zoomVorgabe = false;
    l.verlauf = false;
    l.startGezeigt = true;
    for (int taste : {Qt::Key_S, Qt::Key_P, Qt::Key_F, Qt::Key_K, Qt::Key_Z, Qt::Key_Y, Qt::Key_0, Qt::Key_1})
        EXPECT_FALSE(druck(taste, S, l)) << taste;
    EXPECT_FALSE(druck(Qt::Key_Delete, Qt::NoModifier, l));
    EXPECT_FALSE(druck(Qt::Key_W, S, l));  // the start choice hides the active tab
    EXPECT_EQ(*druck(Qt::Key_Tab, S, l), (Treffer{Befehl::tabWaehlen, 2}));
    EXPECT_EQ(druck(Qt::Key_O, S, l)->befehl, Befehl::oeffnen);
    // Copy still reaches the page, which lets the key pass on without editor.
    EXPECT_EQ(druck(Qt::Key_C, S, l)->befehl, Befehl::kopieren);
}

TEST(Tastatur, TabWechselLaeuftImKreis) {
    Lage l = editor();
    l.aktiverTab = 2;
    EXPECT_EQ(druck(Qt::Key_Tab, S, l)->zahl, 0);
    l.aktiverTab = 0;
    // Back from tab 0 wraps to the last of three, 2. Here the key is Key_Tab with Shift, which
    // must act like Key_Backtab.
    EXPECT_EQ(druck(Qt::Key_Tab, SU, l)->zahl, 2);
    l.aktiverTab = 7;  // clamped to the last tab
    // The 7 becomes 2 first, and the step from there wraps to 0. Without the clamp, 8 modulo 3
    // would give 2, so the expected 0 tells the two apart.
    EXPECT_EQ(druck(Qt::Key_Tab, S, l)->zahl, 0);
    l.tabs = 1;
    l.aktiverTab = 0;
    // A single tab gives no command at all, rather than a switch to itself.
    EXPECT_FALSE(druck(Qt::Key_Tab, S, l));
    l.geschlossenDa = false;
    EXPECT_FALSE(druck(Qt::Key_T, SU, l));
    l.tabs = 0;
    // The active index is still 0 here, so the tab count of 0 is what has to block closing.
    EXPECT_FALSE(druck(Qt::Key_W, S, l));
}

TEST(Tastatur, ZoomVorgabeUndVerlaufNurMitIhrenRueckrufen) {
    Lage l = editor();
    l.zoomVorgabe = false;
    l.verlauf = false;
    EXPECT_FALSE(druck(Qt::Key_1, S, l));
    EXPECT_FALSE(druck(Qt::Key_2, S, l));
    EXPECT_FALSE(druck(Qt::Key_Left, Qt::AltModifier, l));
    // Ctrl+0 is a zoom step, not a preset, so it must survive while Ctrl+1 and Ctrl+2 fall away.
    EXPECT_TRUE(druck(Qt::Key_0, S, l));
}

TEST(Tastatur, TextfokusErkennt) {
    // The window is never shown and nothing is focused: istTextFokus judges the widget it is
    // handed. The children belong to the window on the stack and go with it.
    QWidget fenster;
    auto* layout = new QVBoxLayout(&fenster);
    auto* feld = new QLineEdit(&fenster);
    auto* nurLesen = new QLineEdit(&fenster);
    nurLesen->setReadOnly(true);
    auto* text = new QPlainTextEdit(&fenster);
    auto* knopf = new QPushButton(&fenster);
    // The casts give the braced list one common element type, which the range-for needs to deduce
    // it.
    for (QWidget* w : {static_cast<QWidget*>(feld), static_cast<QWidget*>(nurLesen), static_cast<QWidget*>(text),
                       static_cast<QWidget*>(knopf)})
        layout->addWidget(w);
    EXPECT_TRUE(istTextFokus(feld));
    EXPECT_FALSE(istTextFokus(nurLesen));
    // The viewport is a child widget and no QPlainTextEdit itself, so a check of its own type
    // alone would miss it.
    EXPECT_TRUE(istTextFokus(text->viewport()));  // inside the text field
    EXPECT_FALSE(istTextFokus(knopf));
    // Qt reports a null focus widget when nothing has the focus, so null must be accepted and
    // count as no text field.
    EXPECT_FALSE(istTextFokus(nullptr));
}

}  // namespace

/*
 * Turns the light or dark setting into colours and puts them on the whole application. anwenden
 * picks the brightness, has velmorTheme fill a Theme, and sets from it the style, the palette and
 * the style sheet, in that order. The theme in force is kept in one global that aktuell hands out,
 * next to the brightness last applied and the palette found before the first change. Widgets join
 * in through the dynamic properties "betonung" and "rolle", which the style sheet selects on.
 */
#include "theme.h"

#include <QApplication>
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QEvent>
#include <QStyle>
#include <QStyleFactory>
#include <optional>

namespace velmor {

namespace {

// A colour in style sheet notation. Alpha stays on QColor's scale of 0 to 255: an opaque 0x12304A
// gives "#12304a", while 0x191C20 with alpha 20 gives "rgba(25, 28, 32, 20)".
QString farbe(const QColor& c) {
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The palette the platform gave before the first theme was applied: it
// tells whether the system is set to light or dark.
std::optional<QPalette> g_systemPalette;
// Empty until the first anwenden, so that call goes through even when it asks for the light theme
// g_aktuell already holds.
std::optional<Helligkeit> g_angewendet;
Theme g_aktuell = theme::velmorTheme(Helligkeit::hell);

}  // namespace

QPalette Theme::palette() const {
    QPalette p;
    const bool dunkel = helligkeit == Helligkeit::dunkel;
    // Active and Inactive get the same colours, so a window does not change its look when it loses
    // the focus.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, flaeche);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::Base, dunkel ? flaecheHoch : QColor(0xFF, 0xFF, 0xFF));
        p.setColor(g, QPalette::AlternateBase, flaecheHoeher);
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::Button, flaecheHoch);
        p.setColor(g, QPalette::ButtonText, text);
        p.setColor(g, QPalette::BrightText, fehler);
        p.setColor(g, QPalette::Highlight, primaer);
        p.setColor(g, QPalette::HighlightedText, aufPrimaer);
        p.setColor(g, QPalette::Link, sekundaer);
        p.setColor(g, QPalette::LinkVisited, sekundaer.darker(120));
        // Tool tips are inverted against the window: light on a dark theme, dark on a light one.
        // The style sheet uses the same pairs for "meldung".
        p.setColor(g, QPalette::ToolTipBase, dunkel ? QColor(0xE1, 0xE2, 0xE8) : QColor(0x2E, 0x31, 0x35));
        p.setColor(g, QPalette::ToolTipText, dunkel ? QColor(0x2E, 0x31, 0x35) : QColor(0xF0, 0xF0, 0xF7));
        p.setColor(g, QPalette::PlaceholderText, textLeise);
        p.setColor(g, QPalette::Light, flaecheHoeher.lighter(110));
        p.setColor(g, QPalette::Midlight, flaecheHoeher);
        p.setColor(g, QPalette::Mid, umrissLeise);
        p.setColor(g, QPalette::Dark, umriss);
        p.setColor(g, QPalette::Shadow, QColor(0, 0, 0, dunkel ? 160 : 60));
    }
    // Alpha 97 of 255 is about 38 percent, so disabled text lets the surface behind it show
    // through.
    QColor aus = text;
    aus.setAlpha(97);
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, aus);
    p.setColor(QPalette::Disabled, QPalette::Window, flaeche);
    // Reads back what the loop has set, so it has to come after it.
    p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, QPalette::Base));
    p.setColor(QPalette::Disabled, QPalette::Button, flaecheHoch);
    p.setColor(QPalette::Disabled, QPalette::Highlight, umrissLeise);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, aus);
    return p;
}

// Qt matches property selectors when it polishes a widget, so "betonung" and "rolle" belong on it
// before it is first shown; a later change needs a new polish. Where two rules weigh the same the
// later one wins, which is why pressed follows hover and disabled follows both.
QString Theme::stilBlatt() const {
    QColor schwebe = text;
    schwebe.setAlpha(20);
    QColor gedrueckt = text;
    gedrueckt.setAlpha(36);
    // Brightening scales the HSV value, and the light theme's primary is so dark that it needs the
    // bigger step: its value of 74 becomes about 100.
    QColor primaerSchwebe = primaer.lighter(helligkeit == Helligkeit::dunkel ? 108 : 135);
    QColor aus = text;
    aus.setAlpha(31);
    QColor ausText = text;
    ausText.setAlpha(97);
    // The arg calls fill the lowest open numbers first: nine colours for %1 to %9, nine for %10 to
    // %18, then %19 and %20. A new colour must sit in the place its number has. A focused field
    // swaps 1 pixel of padding for border, 1 + 6 against 2 + 5, so its content does not move.
    QString s = QStringLiteral(R"(
*[betonung] { border-radius: 20px; padding: 9px 22px; font-weight: 600; min-height: 22px; }
*[betonung="gefuellt"] { background: %1; color: %2; border: none; }
*[betonung="gefuellt"]:hover { background: %3; }
*[betonung="tonal"] { background: %4; color: %5; border: none; }
*[betonung="tonal"]:hover { background: %6; }
*[betonung="umrandet"] { background: transparent; color: %1; border: 1px solid %7; }
*[betonung="text"] { background: transparent; color: %1; border: none; padding: 8px 14px; }
*[betonung="umrandet"]:hover, *[betonung="text"]:hover { background: %8; }
*[betonung]:pressed { background: %9; }
*[betonung]:disabled { background: %10; color: %11; border: none; }
*[rolle="karte"] { background: %12; border: 1px solid %13; border-radius: 14px; }
*[rolle="eintrag"] { background: transparent; border-radius: 10px; }
*[rolle="eintrag"]:hover { background: %8; }
*[rolle="ueberschrift"] { color: %14; font-weight: 600; }
*[rolle="leise"] { color: %15; }
*[rolle="titelleiste"] { background: %16; border-bottom: 1px solid %13; }
*[rolle="tabs"] { background: %16; border-bottom: 1px solid %13; }
*[rolle="feld"] { border: 1px solid %19; border-radius: 6px; padding: 6px 8px; background: %12; }
*[rolle="feld"]:focus { border: 2px solid %20; padding: 5px 7px; }
QComboBox[rolle="feld"]::drop-down { border: none; width: 22px; }
*[rolle="meldung"] { background: %17; color: %18; border-radius: 8px; padding: 12px 18px; }
)")
                    .arg(farbe(primaer), farbe(aufPrimaer), farbe(primaerSchwebe), farbe(tonal), farbe(aufTonal),
                         farbe(tonal.darker(108)), farbe(umriss), farbe(schwebe), farbe(gedrueckt))
                    .arg(farbe(aus), farbe(ausText), farbe(flaecheHoch), farbe(umrissLeise), farbe(text),
                         farbe(textLeise), farbe(flaecheHoeher),
                         farbe(helligkeit == Helligkeit::dunkel ? QColor(0xE1, 0xE2, 0xE8) : QColor(0x2E, 0x31, 0x35)),
                         farbe(helligkeit == Helligkeit::dunkel ? QColor(0x2E, 0x31, 0x35) : QColor(0xF0, 0xF0, 0xF7)))
                    .arg(farbe(umriss), farbe(primaer));
    // A styled drop-down list draws no arrow of its own, and its open list
    // (drawn as an item view, auswahlListe) takes its highlight from here.
    s += QStringLiteral(R"(
QComboBox[rolle="feld"] { padding-right: 28px; }
QComboBox[rolle="feld"]::drop-down { subcontrol-origin: padding; subcontrol-position: center right; border: none; width: 26px; }
QComboBox[rolle="feld"]::down-arrow { image: url(%1); width: 10px; height: 6px; }
QComboBox[rolle="feld"] QAbstractItemView { background: %2; color: %3; border: 1px solid %4; outline: none;
    selection-background-color: %5; selection-color: %6; }
QComboBox[rolle="feld"] QAbstractItemView::item { min-height: 26px; padding: 0 6px; }
)")
             .arg(helligkeit == Helligkeit::dunkel ? QStringLiteral(":/assets/symbole/auswahl_pfeil_dunkel.png")
                                                   : QStringLiteral(":/assets/symbole/auswahl_pfeil_hell.png"),
                  farbe(flaecheHoch), farbe(text), farbe(umrissLeise), farbe(tonal), farbe(aufTonal));
    return s;
}

namespace theme {

Theme velmorTheme(Helligkeit helligkeit) {
    // A scheme of tones around the brand colour 0xFF12304A; the primary and
    // secondary colours are fixed, the surfaces are neutral tones of its hue.
    Theme t;
    t.helligkeit = helligkeit;
    t.sekundaer = QColor(0x1A, 0xA3, 0xD6);
    // Both branches set the same twelve colours; only sekundaer is shared. A colour added to one
    // branch is needed in the other too.
    if (helligkeit == Helligkeit::hell) {
        t.primaer = QColor(0x12, 0x30, 0x4A);
        t.aufPrimaer = QColor(0xFF, 0xFF, 0xFF);
        t.tonal = QColor(0xD3, 0xE4, 0xF5);
        t.aufTonal = QColor(0x0E, 0x1D, 0x2A);
        t.flaeche = QColor(0xF7, 0xF9, 0xFC);
        t.flaecheHoch = QColor(0xFF, 0xFF, 0xFF);
        t.flaecheHoeher = QColor(0xEC, 0xEF, 0xF4);
        t.text = QColor(0x19, 0x1C, 0x20);
        t.textLeise = QColor(0x5A, 0x60, 0x68);
        t.umriss = QColor(0x73, 0x77, 0x7F);
        t.umrissLeise = QColor(0xD6, 0xDB, 0xE2);
        t.fehler = QColor(0xBA, 0x1A, 0x1A);
    } else {
        t.primaer = QColor(0xBF, 0xE6, 0xF6);
        t.aufPrimaer = QColor(0x0B, 0x1D, 0x2B);
        t.tonal = QColor(0x36, 0x48, 0x5A);
        t.aufTonal = QColor(0xD3, 0xE4, 0xF5);
        t.flaeche = QColor(0x11, 0x14, 0x18);
        t.flaecheHoch = QColor(0x1C, 0x20, 0x25);
        t.flaecheHoeher = QColor(0x26, 0x2A, 0x30);
        t.text = QColor(0xE1, 0xE2, 0xE8);
        t.textLeise = QColor(0xA9, 0xAF, 0xB8);
        t.umriss = QColor(0x8C, 0x91, 0x99);
        t.umrissLeise = QColor(0x3A, 0x3F, 0x46);
        t.fehler = QColor(0xFF, 0xB4, 0xAB);
    }
    return t;
}

// Any text other than "hell" and "dunkel" follows the system.
Helligkeit helligkeitFuer(const QString& darstellung) {
    if (darstellung == u"hell")
        return Helligkeit::hell;
    if (darstellung == u"dunkel")
        return Helligkeit::dunkel;
    if (!g_systemPalette)
        g_systemPalette = QApplication::palette();
    // Judged by the stored palette, because the application's own one is the theme's after the
    // first anwenden and would only confirm itself. A window of 0x111418 has lightness 20 and
    // counts as dark, 0xF7F9FC has about 249 and counts as light.
    return g_systemPalette->color(QPalette::Window).lightness() < 128 ? Helligkeit::dunkel : Helligkeit::hell;
}

void anwenden(const QString& darstellung) {
    // Has to happen here: with "hell" or "dunkel" helligkeitFuer returns without storing the
    // palette, and setPalette below would then replace it for good.
    if (!g_systemPalette)
        g_systemPalette = QApplication::palette();
    const Helligkeit h = helligkeitFuer(darstellung);
    // Compares the resulting brightness, not the setting: going from "dunkel" to a dark system
    // restyles nothing.
    if (g_angewendet == h)
        return;
    g_angewendet = h;
    // Replaced before the application is restyled, since widgets may call aktuell while they
    // handle the palette change.
    g_aktuell = velmorTheme(h);
    // create returns null for a style it does not know; the current style then stays. The
    // application takes ownership of the new one.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(g_aktuell.palette());
    qApp->setStyleSheet(g_aktuell.stilBlatt());
}

// The reference is to the one global, so its colours change with the next anwenden; copy the theme
// to keep the old ones.
const Theme& aktuell() { return g_aktuell; }

void auswahlListe(QComboBox* liste) {
    liste->setProperty("rolle", QStringLiteral("feld"));
    // With this delegate the open list is drawn as item view rows, which the style sheet's ::item
    // rule can reach. The combo box owns it as its parent.
    liste->setItemDelegate(new QStyledItemDelegate(liste));
}

// Meant for a changeEvent: true for the two changes after which texts or colours fixed at build
// time are out of date.
bool neuAufbauen(const QEvent* ereignis) {
    return ereignis->type() == QEvent::LanguageChange || ereignis->type() == QEvent::PaletteChange;
}

}  // namespace theme
}  // namespace velmor

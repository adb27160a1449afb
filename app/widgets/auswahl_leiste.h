#pragma once
// Two small elements around the tool bar.
//
// AuswahlLeiste: the floating bar over the selected annotation with its
// quick changes: colour dots, text, letter case, conversion between shape
// and measurement, multi-selection, alignment of several selected
// annotations and deletion. Built anew each time the page overlay builds;
// it reads the tool state then and reports every action through the
// editor's callbacks. Without a selection it is empty and takes no space.
// Element keys: "auswahl_leiste", "leiste_farbe_<label>", "leiste_text",
// "leiste_schreibweise" (items "schreibweise_<art>"), "leiste_messung"
// (items "messung_<ziel>"), "leiste_mehrfach", "leiste_ausrichten" (items
// "ausrichten_<value>"), "leiste_loeschen".
//
// EinklappbareLeiste: the tool bar of a window narrower than 600 pixels.
// Collapsed, the tool bar is one row that scrolls sideways
// ("leiste_eine_zeile"); expanded, it wraps onto as many lines as it needs.
// The toggle "leiste_aufklappen" calls the editor, which keeps the flag.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/anmerkungen/ausrichtung.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QScrollArea;
class QToolButton;

namespace velmor {

class Werkzeugleiste;

struct AuswahlLeistenRueckrufe {
    // "strecke", "linienzug", "flaeche", "umfang" or "ohne".
    std::function<void(const QString& ziel)> messungUmwandeln;
    // "gross", "klein", "satz" or "woerter".
    std::function<void(const QString& art)> schreibweise;
    // Only `farbe` is passed.
    std::function<void(const AnmerkungsSteuerung::StilAenderung&)> stil;
    std::function<void()> auswahlLoeschen;
    std::function<void()> auswahlText;
    std::function<void(Ausrichtung)> ausrichten;
};

class AuswahlLeiste : public QWidget {
    Q_OBJECT
public:
    static constexpr int hoehe = 44;

    AuswahlLeiste(AnmerkungsSteuerung* steuerung, AuswahlLeistenRueckrufe rueckrufe, QWidget* parent = nullptr);

    // Icon key and translated label of an alignment action.
    static std::pair<QString, QString> ausrichtungBeschreibung(Ausrichtung a);
    // The least number of selected annotations for which it is offered.
    static int ausrichtungMindestens(Ausrichtung a);
    // "ausrichtung" value names as keys: "links", "mitteWaagrecht", …
    static QString ausrichtungName(Ausrichtung a);
    // The translated label of a measurement target.
    static QString messZielName(const QString& ziel);

private:
    QPointer<AnmerkungsSteuerung> _steuerung;
    AuswahlLeistenRueckrufe _r;
};

class EinklappbareLeiste : public QWidget {
    Q_OBJECT
public:
    // Below this window width the editor shows the tool bar in this wrapper.
    static constexpr int schmalGrenze = 600;

    // Takes `werkzeugleiste` as its child.
    EinklappbareLeiste(bool aufgeklappt, std::function<void()> aufklappen, Werkzeugleiste* werkzeugleiste,
                       QWidget* parent = nullptr);

    bool aufgeklappt() const { return _aufgeklappt; }

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void _texteSetzen();

    bool _aufgeklappt;
    std::function<void()> _aufklappen;
    QToolButton* _knopf = nullptr;
};

}  // namespace velmor

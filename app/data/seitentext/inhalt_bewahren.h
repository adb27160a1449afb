#pragma once
// Writing a page whose text was changed without the engine writing its
// whole content again. The engine writes every object of a content stream
// it touches anew, from positions it holds in single precision, with the
// kerns of a run summed: untouched lines then move by fractions of a pixel.
// Instead the engine writes only the new objects, as a stream of their own
// after the page's content, and leaves the page's own streams as they are.
// A hidden annotation names the text objects the changes replaced (by their
// place among the page's text objects); the save pass after the engine
// (data/dokument/inhalt_bewahren_nachtrag.h) takes exactly their showing
// operators out of the page's streams and the annotation off the page.

#include "plattform/engine_arbeiter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <optional>

namespace velmor {

namespace inhalt_bewahren {

// The key of the hidden annotation that carries the plan.
inline constexpr const char* k_plan = "VelmorInhalt";

// What the save pass needs: how many text objects the page's own streams
// show, how many objects the new stream after them holds (none: there is
// no new stream), and the places (0-based, in drawing order) and font
// sizes of the text objects that go.
struct Plan {
    int alte = 0;
    int neue = 0;
    QList<std::pair<int, double>> weg;
    // A text object that goes, of which the save keeps what it can: only
    // the codes that start from `von` to before `bis` along its baseline
    // (text space × size, as the engine places them from the object's
    // origin) leave its operator, for a move of their advance; the new
    // objects at `neue` (places among the new stream's text objects) that
    // stand for the rest are then left out. Where the operator cannot be
    // cut so, the object goes whole and they stay.
    struct Schnitt {
        int stelle = 0;
        double von = 0;
        double bis = 0;
        QList<int> neue;
    };
    QList<Schnitt> schnitte;

    QByteArray text() const;
    // None for a text that is no plan.
    static std::optional<Plan> aus(const QByteArray& text);
};

}  // namespace inhalt_bewahren

namespace anmerkungen_schreiben {

// A page whose text is being changed and whose own streams are to be kept.
// While it lives on the engine thread, the page-text changes add their new
// objects at the end of the page rather than at their place in the drawing
// order (the engine counts an object put between the page's own to their
// stream and would write that stream again; the new stream is drawn after
// the page's own anyway), and tell it which objects they take away.
class BewahrteSeite {
public:
    explicit BewahrteSeite(FPDF_PAGE seite);
    ~BewahrteSeite();
    BewahrteSeite(const BewahrteSeite&) = delete;
    BewahrteSeite& operator=(const BewahrteSeite&) = delete;

    enum class Geschrieben {
        ja,
        // Nothing written: the caller writes the page as the engine does.
        vonDerEngine,
    };

    // Writes the page at `index`, keeping its own streams: the new objects
    // move to a fresh load of the page and are written there, with the
    // plan. Nothing is written when the page's old objects are not where
    // they were or the fresh page does not hold them. `gleichnamig`: the
    // page holds fonts of one base name, the new text in them is marked for
    // the save (gleichnamige_schriften.h).
    Geschrieben schreiben(FPDF_DOCUMENT dokument, int index, bool gleichnamig);

    // Called before an object is taken out of a page (and destroyed).
    static void _entfernt(FPDF_PAGEOBJECT objekt);
    // Before an object goes whose words the new objects `amOrt` draw
    // where it drew them: the save may keep those in its operator and
    // take out only the codes from `von` to `bis` (see Plan::Schnitt).
    static void _teilweise(FPDF_PAGEOBJECT objekt, double von, double bis, const QList<FPDF_PAGEOBJECT>& amOrt);

private:
    struct Stand {
        FPDF_PAGEOBJECT objekt = nullptr;
        int typ = 0;
        float groesse = 0;
        bool weg = false;
        std::optional<std::pair<double, double>> schnitt;
        QList<FPDF_PAGEOBJECT> amOrt;
    };
    FPDF_PAGE _seite;
    QList<Stand> _vorher;
    QHash<FPDF_PAGEOBJECT, qsizetype> _stelle;
    BewahrteSeite* _aussen;
};

// Puts a new object into the page at `index` of the drawing order (at the
// end while a BewahrteSeite lives, or where the index is not valid).
void _objektEinfuegen(FPDF_PAGE seite, FPDF_PAGEOBJECT objekt, int index);

// The page's objects in drawing order.
QList<FPDF_PAGEOBJECT> _seitenObjekte(FPDF_PAGE seite);

}  // namespace anmerkungen_schreiben
}  // namespace velmor

#pragma once
// Colours inside form XObjects that hold text, changed in the saved file by
// rewriting each form's own content stream token by token. The engine
// writes a form's content back as it read it, and unpacking such a form
// onto the page makes the engine write its text anew, which loses
// characters: the colour operators are replaced, every other byte stays.

#include "data/pdf/pdf_nachtrag.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <functional>
#include <optional>

namespace velmor::formen_farben {

// The colour (0x00RRGGBB) a colour (channels 0..255) takes.
using Abbildung = std::function<quint32(int r, int g, int b)>;

// Which images a form keeps unconverted counts among those left: none
// (images are not part of the change), those in colour, or all of them.
enum class Bilder { keine, bunte, alle };

// The colour spaces a content stream may name with cs/CS: how many
// components a colour has in each. 1 is grey, 3 RGB, 4 CMYK; a space that
// is not a plain device, calibrated or ICC space is missing.
using Farbraeume = QHash<QByteArray, int>;

struct InhaltErgebnis {
    QByteArray inhalt;
    // Inline images left as they were that the rule counts.
    int bilderUebrig = 0;
    // The XObjects the stream draws (Do), by name, with how often.
    QHash<QByteArray, int> gezeichnet;
    // Bytes at the end of `inhalt` that are operands of no operator yet:
    // a page's streams are one content, and some writers end a stream
    // between an operator's operands and the operator.
    qsizetype offen = 0;
};

// The content stream with every fill and stroke colour (g G rg RG k K, and
// sc scn SC SCN in a space of `raeume` or a device space, whose cs/CS then
// becomes the mapped initial colour) mapped by `farbe`; every other byte as
// it was. None when a colour is set in a space it cannot map (patterns,
// separations, indexed or unknown spaces) or the stream does not parse.
std::optional<InhaltErgebnis> inhaltUmfaerben(QByteArrayView inhalt, const Farbraeume& raeume,
                                               const Abbildung& farbe, Bilder bilder);

struct FormErgebnis {
    PdfNachtrag nachtrag;
    // Forms holding text that could not be rewritten, and images inside
    // rewritten ones that stayed as they were (as `bilder` says).
    int uebersprungen = 0;
    // Image XObjects of rewritten forms written anew.
    int bilder = 0;
    bool operator==(const FormErgebnis&) const = default;
};

// Rewrites every form XObject reachable from the pages' resources that
// holds text (BT), or lies inside one that does, with its content stream
// read through no filter or Flate, and the images they draw. Forms
// without text are the engine's
// concern: it unpacks them onto the page. The pages `seiten` (0-based),
// which the engine did not write, get their content streams, all their
// forms and their images rewritten as well.
FormErgebnis formenUmfaerben(const PdfRoh& roh, const Abbildung& farbe, Bilder bilder,
                             const QList<int>& seiten = {});

}  // namespace velmor::formen_farben

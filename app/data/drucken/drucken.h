#pragma once
// Local printing: the application's end of the printing channel. It lists
// the host's printers, asks for a printer's page metrics, opens its
// properties dialog, and prints a job: the host starts it, every placement
// of every sheet is rendered here to a BGRA bitmap and each sheet goes to
// the host as one message of tiles with their targets in device pixels;
// then the job ends, or is aborted after the first failure. Everything runs
// on the user-interface thread, one channel call after the other.

#include "data/drucken/druck_layout.h"
#include "plattform/kanal_codec.h"

#include <QByteArray>
#include <QFuture>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class AnsichtDokument;
class KanalBote;

struct DruckerListe {
    QStringList liste;
    QString standard;  // "" when the host names none
};

// A target rectangle on the sheet in device pixels, relative to the
// printable area.
struct DruckZiel {
    int breite = 0;
    int hoehe = 0;
    int x = 0;
    int y = 0;
    bool operator==(const DruckZiel&) const = default;
};

// One rendered placement: breite x hoehe pixels, 4 bytes each (blue, green,
// red, alpha), rows from the top.
struct GerenderterPlatz {
    int breite = 0;
    int hoehe = 0;
    QByteArray pixel;
    DruckZiel ziel;
};

// The resolution a job renders for.
struct RenderMasse {
    int breite = 0;
    int dpiX = 0;
    int dpiY = 0;
    int hoehe = 0;
};

// Called before each sheet: (sheet number from 1, sheet count).
using DruckFortschritt = std::function<void(int blatt, int anzahl)>;

class Drucker {
public:
    static inline const QString kanalName = QStringLiteral("de.zomp.velmor_pdf/drucken");

    // The application's end of the messenger shared with the host (null:
    // no host; every call then fails as not offered).
    static void verbinden(KanalBote* bote);

    // Host errors, and a host that does not offer printing, fail with
    // DruckFehler carrying the host's message.
    static QFuture<DruckerListe> druckerListe();
    // None when the host cannot reach the printer.
    static QFuture<std::optional<DruckerPapier>> papier(const QString& drucker, bool quer);
    // True when the user confirmed the printer's properties dialog.
    static QFuture<bool> eigenschaften(const QString& drucker);
    // Prints `auftrag` from `dokument`; the number of sheet sides sent (0
    // when the host started no job). After `beginnen`, any failure sends
    // `abbrechen` and then reaches the caller unchanged.
    static QFuture<int> auftragDrucken(std::shared_ptr<AnsichtDokument> dokument, DruckAuftrag auftrag,
                                       DruckFortschritt fortschritt, QString titel);

    // The metrics of a `papier` or `beginnen` reply; missing paper sizes are
    // the printable area's, missing offsets 0, a duplex other than 1-3 none.
    static DruckerPapier _papierAus(const KanalWert& antwort);
    // The sending loop over `blaetter`; `beenden` after the last.
    static QFuture<int> _blaetterSenden(std::shared_ptr<AnsichtDokument> dokument, QList<DruckBlatt> blaetter,
                                        DruckerPapier papier, DruckAnmerkungen anmerkungen,
                                        DruckFortschritt fortschritt, bool grau);
};

namespace drucken {

// Renders one placement at up to 300 dpi (lower for placements beyond
// 60,000,000 pixels). ZustandsFehler "Seite {0} nicht gerendert" when the
// page does not render; DruckFehler for a placement or printer without a
// usable size.
QFuture<GerenderterPlatz> platzRendern(std::shared_ptr<AnsichtDokument> dokument, DruckPlatz platz,
                                       RenderMasse masse, DruckAnmerkungen anmerkungen);

// The bitmap turned a quarter turn clockwise (width and height swap).
QByteArray bgraDrehen(const QByteArray& bgra, int breite, int hoehe);

// Grey, one byte a pixel, rows padded to whole 32-bit words (as images
// of 8 bits keep them): (B·29 + G·150 + R·77) >> 8 of each pixel. A
// quarter of the bytes of the rendered sheet go to the host, and the
// rendered bitmap is only read, never copied first.
QByteArray grauAus(const QByteArray& bgra, int breite, int hoehe);

// The bytes of one row of a grey bitmap `breite` pixels wide.
inline qsizetype grauZeile(int breite) { return (qsizetype(breite) + 3) & ~qsizetype(3); }

// The resolution and bitmap size a placement renders at (see platzRendern).
struct RenderGroesse {
    double dpi = 0;
    int breite = 0;  // on the sheet (before an upright render of a turned page)
    int hoehe = 0;
};
RenderGroesse renderGroesse(const DruckPlatz& platz, const RenderMasse& masse);
DruckZiel zielRechteck(const DruckPlatz& platz, const RenderMasse& masse);

}  // namespace drucken

}  // namespace velmor

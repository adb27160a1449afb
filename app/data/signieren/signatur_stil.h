#pragma once
// The visible stamp of a certificate signature: its style (which graphic,
// which lines), the JSON form the stores keep, and the one layout that both
// the PDF appearance and the preview in the signing dialog draw, so the
// preview shows what the file will show.

#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/unterschrift.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace velmor {

// Stored by its value name.
enum class SignaturGrafik { keine, name, unterschrift, bild };

QString signaturGrafikName(SignaturGrafik grafik);

// The values a copy replaces; what is left out keeps the field.
struct StilAenderung {
    std::optional<SignaturGrafik> grafik;
    std::optional<bool> beschriftung;
    std::optional<bool> datum;
    std::optional<bool> grund;
    std::optional<bool> ort;
    std::optional<bool> aussteller;
    std::shared_ptr<const Unterschrift> unterschrift;
    std::optional<QByteArray> bildDatei;
    std::optional<QString> nameText;
    std::optional<QString> zusatz;
};

// A value: every change is a copy. The signature and the picture stay while
// another graphic is chosen, so switching back brings them again.
struct SignaturStil {
    SignaturGrafik grafik = SignaturGrafik::name;
    // The opening line "Digital signiert von" and the labels of the lines.
    bool beschriftung = true;
    bool datum = true;
    // These two only allow the lines; their texts come with each signing.
    bool grund = true;
    bool ort = true;
    bool aussteller = false;
    std::shared_ptr<const Unterschrift> unterschrift;
    // The picture file's own bytes, in any format the image codec reads.
    std::optional<QByteArray> bildDatei;
    // Replaces the certificate's name when it is not blank.
    QString nameText;
    // One stamp line per line that is not blank.
    QString zusatz;

    bool operator==(const SignaturStil& o) const;

    // A copy can never clear the signature or the picture.
    SignaturStil kopie(const StilAenderung& aenderung) const;
    QString angezeigterName(const QString& zertifikatName) const;

    // Keys in the order "grafik", "beschriftung", "datum", "grund", "ort",
    // "aussteller", "unterschrift" and "bild" (standard Base64) when set,
    // "nameText" and "zusatz" when not empty.
    nlohmann::ordered_json toJson() const;
    // Unusable values fall back to the defaults one by one; only a
    // signature object its reader rejects or a "bild" text that is no
    // Base64 fails, with FormatFehler.
    static SignaturStil fromJson(const nlohmann::ordered_json& map);
};

struct GrafikRechteck {
    double h = 0;
    double w = 0;
    double x = 0;
    double y = 0;
};

struct StempelZeile {
    bool fett = false;
    double groesse = 0;
    QString text;
    // The start of the baseline.
    double x = 0;
    double y = 0;
};

// Points from the stamp's lower-left corner, y upwards.
struct SignaturAufbau {
    std::optional<GrafikRechteck> grafik;
    QList<StempelZeile> zeilen;
};

namespace signatur_stil {

// The most characters kept of the stamp's own name and additional text.
inline constexpr qsizetype hoechstensZeichen = 2000;

// The stamp laid out in a box of `breite` × `hoehe` points as it stands on
// the page (the caller swaps them for quarter-turned pages). `verhaeltnis`:
// width ÷ height of the signature or picture, none when there is none.
SignaturAufbau signaturAufbau(const SignaturStil& stil, const QString& aussteller,
                              std::optional<double> verhaeltnis, const QString& grund, const QString& name,
                              const QString& ort, double breite, double hoehe, const QDateTime& zeit);

// Advance width in Helvetica at 1 point: the standard-14 metrics of the
// WinAnsi glyphs of printable ASCII, German letters as their base letter
// (ß as B), anything else as 556; bold 6 % wider.
double helveticaBreite(const QString& text, bool fett = false);

// Date and time to the second in the active language's form, in the time's
// own zone, and that zone's offset: "05.03.2026 09:07:02 +01:00".
QString signaturDatum(const QDateTime& zeit);

// Width ÷ height of the graphic: the signature's stored ratio, or that of
// the picture (`bild` when already decoded); none for text and name and
// when there is nothing to show.
std::optional<double> grafikVerhaeltnis(const SignaturStil& stil, const BildDatenPtr& bild = nullptr);

// The picture a PDF embeds: the signature's cleared picture, or the image
// file upright by its EXIF orientation and at most `bildGrenze` pixels on
// its longer side, as straight RGBA. Null for drawn signatures, other
// graphics and files that do not decode.
BildDatenPtr signaturBild(const SignaturStil& stil);

constexpr int bildGrenze = 1000;

}  // namespace signatur_stil

}  // namespace velmor

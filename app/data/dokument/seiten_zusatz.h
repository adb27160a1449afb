#pragma once
// Page additions: a header or footer text, a rotated watermark text in the
// middle of the page, or a background behind the page content, stamped onto
// a page when the document is written. Kept per page entry of the document
// model until then.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace velmor {

// Where an addition goes.
class ZusatzLage {
public:
    enum Wert : quint8 { obenLinks, obenMitte, obenRechts, untenLinks, untenMitte, untenRechts, mitte, hintergrund };

    constexpr ZusatzLage(Wert w) : _wert(w) {}
    constexpr operator Wert() const { return _wert; }

    // "untenMitte"
    QString name() const;
    // "ZusatzLage.untenMitte"
    QString textform() const;
    // The German label of a header or footer place ("Oben links"),
    // untranslated: callers show it through sprache::tr. Watermark and
    // background are never listed and give the empty text.
    QString bezeichnung() const;

private:
    Wert _wert;
};

// One page addition; an immutable value.
struct SeitenZusatz {
    // The JPEG file of a background picture; only for a background picture.
    std::optional<QByteArray> bild;
    // Pixel size of that picture; 0 without one.
    int bildBreite = 0;
    int bildHoehe = 0;
    // Text with the placeholders {seite}, {seiten}, {datum}, {datei}, {nr};
    // empty for backgrounds.
    QString text;
    ZusatzLage lage = ZusatzLage::untenMitte;
    // Font size in points.
    double groesse = 10;
    // 32-bit ARGB; the alpha byte is the opacity.
    quint32 farbe = 0xFF000000;
    // Text rotation in degrees, counter-clockwise.
    double winkel = 0;
    // Margin in points between page edge and header or footer.
    double rand = 28;
    // {nr} on the first page.
    int startnummer = 1;
    // Minimum digits of {nr}, filled with leading zeros; 0: none.
    int stellen = 0;

    bool operator==(const SeitenZusatz&) const = default;

    // The text for page `seite` (from 1) of `anzahl` pages of the file
    // `datei`: {seite}, {seiten}, {datum} (dd.mm.yyyy of `heute`), {datei}
    // and {nr} replaced in this order, literally and case-sensitively.
    QString fuerSeite(const QString& datei, int seite, int anzahl, const QDate& heute = QDate::currentDate()) const;

    // text, lage, groesse, farbe, winkel, rand (always 28), startnummer,
    // stellen, and with a picture bild (Base64), bildBreite, bildHoehe.
    nlohmann::ordered_json toJson() const;
};

// Where a text addition goes on a page: its rotation in degrees and the
// origin of its baseline, in unrotated page space from the lower-left
// corner of the page box.
struct ZusatzPlatz {
    double winkel = 0;
    double x = 0;
    double y = 0;
};

namespace seiten_zusatz {

// The place of a text of measured width `textBreite` on a page box of
// `breite` × `hoehe` turned by `viertel` quarter turns: placed as the user
// sees the turned page (28 pt from its edges, a watermark centred and
// turned by its angle) and turned with the page, so that it reads upright.
ZusatzPlatz zusatzPlatz(const SeitenZusatz& zusatz, int viertel, double breite, double hoehe, double textBreite);

// The image matrix (a, b, c, d, e, f) that fits a picture of
// `bildBreite` × `bildHoehe` pixels centred and upright into the shown
// page box (x0, y0, breite, hoehe) turned by `viertel` quarter turns.
std::array<double, 6> hintergrundMatrix(int bildBreite, int bildHoehe, int viertel, double x0, double y0,
                                        double breite, double hoehe);

}  // namespace seiten_zusatz

}  // namespace velmor

#pragma once
// The system's own annotations and their companions: the 29 kinds, replies,
// review states, annotations of other programs and decoded images. All of
// them are immutable. Anmerkung, FremdeAnmerkung and BildDaten are told apart
// by identity, not by value: they only exist behind std::shared_ptr<const …>,
// and the document model finds, replaces and removes them by pointer, so
// callers pass back the very pointer they took from the model.
//
// The derived geometry (outlines, heads, labels), the measurement values and
// the hit tests and transforms are further operations of Anmerkung; they
// live in anmerkung_formen.cpp, anmerkung_messung.cpp and
// anmerkung_treffer.cpp.

#include "kern/pdf_geometrie.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace velmor {

// One of the 29 kinds, in their fixed order; the position is the kind's
// index, the name is what the JSON form stores. Converts to and from its
// enumerator, so `art == AnmerkungsArt::rechteck` and `switch (art)` work.
class AnmerkungsArt {
public:
    enum Wert : quint8 {
        freihand,
        linie,
        pfeil,
        rechteck,
        ellipse,
        hervorheben,
        unterstreichen,
        durchstreichen,
        text,
        notiz,
        messung,
        unterschrift,
        bild,
        flaeche,
        umfang,
        winkel,
        polylinie,
        zaehlen,
        stempel,
        wolke,
        textkasten,
        legende,
        vieleck,
        einfuegen,
        ersetzen,
        anhang,
        ton,
        link,
        schwaerzung,
    };
    static constexpr int anzahl = 29;

    constexpr AnmerkungsArt(Wert w) : _wert(w) {}
    constexpr operator Wert() const { return _wert; }

    int index() const { return _wert; }
    // "rechteck"
    QString name() const;
    // "AnmerkungsArt.rechteck" (not `text`: that name is a kind)
    QString textform() const;

    // A measurement whose values are computed at a scale.
    bool istMessung() const;
    // The tool's opacity applies.
    bool hatDeckkraft() const;
    // Created by placing vertices one by one.
    bool perPunkte() const;
    // Text markup made of one rectangle per text line.
    bool istMarkierung() const;
    // May be drawn filled.
    bool fuellbar() const;
    // Created by one tap at a point.
    bool perTipp() const;
    // Carries a user text that can be edited.
    bool hatText() const;
    // Resized by its four corner handles.
    bool hatEckgriffe() const;

    // All kinds in index order.
    static const std::array<AnmerkungsArt, anzahl>& alle();
    // Exact match against the 29 names; none otherwise.
    static std::optional<AnmerkungsArt> ausName(const QString& name);

private:
    Wert _wert;
};

// The review status of a comment.
class KommentarStatus {
public:
    enum Wert : quint8 { keiner, angenommen, abgelehnt, abgebrochen, erledigt };
    static constexpr int anzahl = 5;

    constexpr KommentarStatus(Wert w) : _wert(w) {}
    constexpr operator Wert() const { return _wert; }

    int index() const { return _wert; }
    QString name() const;
    // "KommentarStatus.angenommen"
    QString textform() const;
    // The state name of PDF review notes: "None", "Accepted", …
    QString pdfName() const;
    // The German label, untranslated: callers show it through sprache::tr.
    QString bezeichnung() const;

    static const std::array<KommentarStatus, anzahl>& alle();
    // The status whose pdfName matches the trimmed text, ignoring case;
    // keiner when none does.
    static KommentarStatus ausPdf(const QString& text);

private:
    Wert _wert;
};

// A reply to a comment.
struct Antwort {
    QString autor;
    QString text;
    QDateTime zeit;
    // Microseconds within the millisecond of `zeit` (0 … 999). QDateTime
    // stops at milliseconds; replies written with microseconds keep them
    // through a read and a write.
    int mikrosekunden = 0;

    bool operator==(const Antwort& o) const = default;
    // Earlier first, microseconds included.
    bool frueherAls(const Antwort& o) const;

    // {"autor", "text", "zeit"}; the time in UTC, e.g. 2025-03-07T14:05:09.120Z.
    nlohmann::ordered_json toJson() const;
    // A missing "autor" or "text" is empty, a missing or unreadable "zeit"
    // is 1 January 2000, 00:00 local time; a value of the wrong type throws
    // FormatFehler.
    static Antwort fromJson(const nlohmann::ordered_json& j);
};

// A decoded image: width × height × 4 bytes, rows from the top, each pixel
// red, green, blue, alpha, not premultiplied. `jpeg` keeps the original JPEG
// file when it needs no rotation, so writers can embed it unchanged.
class BildDaten {
    struct Zugang {
        explicit Zugang() = default;
    };

public:
    const QByteArray pixel;
    const int breite;
    const int hoehe;
    const std::optional<QByteArray> jpeg;

    static std::shared_ptr<const BildDaten> neu(QByteArray pixel, int breite, int hoehe,
                                                std::optional<QByteArray> jpeg = std::nullopt);

    BildDaten(Zugang, QByteArray pixel, int breite, int hoehe, std::optional<QByteArray> jpeg);
    BildDaten(const BildDaten&) = delete;
    BildDaten& operator=(const BildDaten&) = delete;
};
using BildDatenPtr = std::shared_ptr<const BildDaten>;

class Anmerkung;
using AnmerkungPtr = std::shared_ptr<const Anmerkung>;
// A polyline: stroked from point to point. A segment has two points.
using Linienzug = QList<PdfPunkt>;

// The seventeen fields of an annotation, in declaration order. `art`,
// `punkte`, `farbe` and `breite` are required; the rest have the defaults of
// a new annotation. Built with designated initialisers:
//   Anmerkung::neu({.art = AnmerkungsArt::linie, .punkte = {{0, 0}, {9, 9}},
//                   .farbe = 0xFFD32F2F, .breite = 2})
struct AnmerkungsFelder {
    AnmerkungsArt art;
    QString ebene;
    QString autor;
    QList<Antwort> antworten;
    KommentarStatus status = KommentarStatus::keiner;
    QList<PdfPunkt> punkte;
    bool gefuellt = false;
    double deckkraft = 1;
    // Signature strokes, (u, v) from 0 to 1 across the box as seen upright.
    QList<QList<PdfPunkt>> striche;
    // Clockwise quarter turns of the page's display rotation at placing.
    int drehung = 0;
    BildDatenPtr bild;
    std::optional<QByteArray> datei;
    // 32-bit ARGB, alpha in the top byte.
    quint32 farbe = 0;
    double breite = 0;
    QString text;
    double groesse = 12;
    // N of the drawing scale 1:N.
    double massstab = 100;
};

// What Anmerkung::kopie replaces; an absent field keeps the current value
// (so a copy can never clear `bild` or `datei`: a null `bild` keeps it).
struct AnmerkungsAenderung {
    std::optional<QList<Antwort>> antworten;
    std::optional<QString> autor;
    BildDatenPtr bild;
    std::optional<double> breite;
    std::optional<QByteArray> datei;
    std::optional<double> deckkraft;
    std::optional<QString> ebene;
    std::optional<quint32> farbe;
    std::optional<bool> gefuellt;
    std::optional<double> massstab;
    std::optional<QList<PdfPunkt>> punkte;
    std::optional<KommentarStatus> status;
    std::optional<QString> text;
};

// One annotation of the system's own, in page space.
class Anmerkung : public AnmerkungsFelder {
    struct Zugang {
        explicit Zugang() = default;
    };

public:
    static AnmerkungPtr neu(AnmerkungsFelder felder);

    // Only through neu: every annotation is born behind a const pointer.
    Anmerkung(Zugang, AnmerkungsFelder felder);
    Anmerkung(const Anmerkung&) = delete;
    Anmerkung& operator=(const Anmerkung&) = delete;

    // A new annotation with the given fields replaced; `art`, `groesse`,
    // `striche` and `drehung` are always kept.
    AnmerkungPtr kopie(const AnmerkungsAenderung& aenderung) const;

    // ---- JSON form -------------------------------------------------------
    nlohmann::ordered_json toJson() const;
    // Throws FormatFehler when a required key is missing, the kind is
    // unknown or any known key has a value of the wrong type.
    static AnmerkungPtr fromJson(const nlohmann::ordered_json& j);
    // toJson as compact text (no white space), UTF-8.
    QByteArray jsonText() const;
    // Parses a stored text; malformed JSON, a value that is no object and
    // every failure of fromJson throw FormatFehler.
    static AnmerkungPtr ausJsonText(const QByteArray& text);
    // The test of a stored /VelmorDaten text: the annotation when the text
    // is an object that fromJson accepts and whose "punkte" is not empty and
    // holds only finite coordinates; null otherwise. Never throws.
    static AnmerkungPtr ausVelmorDaten(const QByteArray& text);
    // Whether the numbers its drawn appearance is built from stay where
    // every reader can hold them: points within a million points of the
    // origin, width and font size up to the side of the largest page
    // (14,400 points), a valid scale and a finite opacity. What comes from
    // a file is taken only then, so that a save cannot write a box of
    // 3.4e38 points.
    bool inGrenzen() const;

    // ---- Frame -----------------------------------------------------------
    // The box of the points.
    PdfRechteck rahmen() const;
    // Corners of rahmen: top-left, top-right, bottom-left, bottom-right
    // (handles 0 … 3; the opposite of handle i is 3 − i).
    std::array<PdfPunkt, 4> rahmenEcken() const;

    // ---- Shapes (anmerkung_formen.cpp) -------------------------------------
    // Free text and the box of a text box or callout read from the first
    // point to the right and downwards as seen on the page turned by
    // `drehung`, so that they stand upright for the reader they were typed
    // for.
    PdfRechteck textRechteck() const;
    PdfRechteck kastenRechteck() const;
    // Two open strokes meeting at the tip.
    QList<Linienzug> pfeilSpitze() const;
    // Empty, or the pointer and its head.
    QList<Linienzug> legendenPfeil() const;
    // A tick across each end of a distance.
    QList<Linienzug> messEnden() const;
    // 17 points from the first leg to the second, the shorter way.
    Linienzug winkelBogen() const;
    QList<Linienzug> messLinien() const;
    // Lower-left corner of the measurement label.
    PdfPunkt messBeschriftungsPunkt() const;
    PdfRechteck messBeschriftungsRechteck() const;
    QList<PdfRechteck> markierungsRechtecke() const;
    // The caret of a replace mark as an `einfuegen`; null without a line.
    AnmerkungPtr ersatzZeichen() const;
    std::array<PdfPunkt, 3> einfuegeZeichen() const;
    // Cubic Bézier arcs, four points each: of their nominal length, longer
    // where a cloud would otherwise pass maxWolkenBoegen; none for a box
    // without a finite size.
    QList<std::array<PdfPunkt, 4>> wolkenBoegen() const;
    static constexpr int maxWolkenBoegen = 2000;
    // Title line and second line of a stamp.
    std::pair<QString, QString> stempelZeilen() const;
    // A box-relative position inside the box of the points, turned by
    // `drehung`.
    PdfPunkt inhaltPunkt(double u, double v) const;
    QList<Linienzug> pdfStriche() const;
    PdfRechteck umriss() const;

    // ---- Measurement (anmerkung_messung.cpp) --------------------------------
    double papierLaengeMm() const;
    double messLaengeMeter() const;
    double polylinieMeter() const;
    double umfangMeter() const;
    double flaecheQm() const;
    double winkelGrad() const;
    // The label in the active language's number form.
    QString messText() const;

    // ---- Hit testing and transforms (anmerkung_treffer.cpp) ----------------
    bool getroffen(const PdfPunkt& p) const;
    // Corner handle i (0 … 3) dragged by (dx, dy) from this state.
    AnmerkungPtr eckeGezogen(int i, double dx, double dy) const;
    AnmerkungPtr verschoben(double dx, double dy) const;
    // Every point p ↦ p·f + (dx, dy); widths and font size scale with f,
    // the drawing scale is divided by f (f > 0) so real values stay.
    AnmerkungPtr transformiert(double f, double dx, double dy) const;
    // A box annotation scaled about the centre of its box.
    AnmerkungPtr skaliert(double f) const;
    // Top-left and bottom-right of a box that is breite × hoehe as seen on a
    // page shown turned by q clockwise quarter turns, centred on `mitte`.
    static QList<PdfPunkt> rahmenUm(const PdfPunkt& mitte, int q, double breite, double hoehe);
};

// The fields of an annotation of another program.
struct FremdeAnmerkungsFelder {
    // /NM, by which the save pass finds it again.
    QString name;
    QList<Antwort> antworten;
    QList<Antwort> eigeneAntworten;
    KommentarStatus status = KommentarStatus::keiner;
    bool textGeaendert = false;
    bool statusGeaendert = false;
    // The own replies differ from those the file held: the file's own reply
    // notes give way to the list, also when it became empty.
    bool antwortenGeaendert = false;
    bool entfernt = false;
    // PDF subtype as PDFium numbers it (1 Text, 3 FreeText, … 28 Redact).
    int typ = 0;
    PdfRechteck rechteck;
    QString text;
    QString autor;
    std::optional<quint32> farbe;
};

struct FremdeAnmerkungsAenderung {
    std::optional<QList<Antwort>> eigeneAntworten;
    std::optional<bool> entfernt;
    std::optional<KommentarStatus> status;
    std::optional<QString> text;
};

class FremdeAnmerkung;
using FremdeAnmerkungPtr = std::shared_ptr<const FremdeAnmerkung>;

class FremdeAnmerkung : public FremdeAnmerkungsFelder {
    struct Zugang {
        explicit Zugang() = default;
    };

public:
    static FremdeAnmerkungPtr neu(FremdeAnmerkungsFelder felder);

    FremdeAnmerkung(Zugang, FremdeAnmerkungsFelder felder);
    FremdeAnmerkung(const FremdeAnmerkung&) = delete;
    FremdeAnmerkung& operator=(const FremdeAnmerkung&) = delete;

    // The change flags become true when a differing text or status is given
    // and are never cleared.
    FremdeAnmerkungPtr kopie(const FremdeAnmerkungsAenderung& aenderung) const;
    // The kind label, translated.
    QString typName() const;
    // antworten and eigeneAntworten, earliest first.
    QList<Antwort> alleAntworten() const;
};

namespace anmerkung {

// A box-relative position (u left to right, v top to bottom, as seen upright
// on a page turned by q clockwise quarter turns) in page space.
PdfPunkt rahmenPunkt(const PdfRechteck& box, int q, double u, double v);
// The page-space steps of one unit to the right and one unit down as read
// on a page shown turned by q clockwise quarter turns.
std::pair<PdfPunkt, PdfPunkt> leseAchsen(int q);

double _abstand(const PdfPunkt& a, const PdfPunkt& b);
double _abstandZuStrecke(const PdfPunkt& p, const PdfPunkt& a, const PdfPunkt& b);
// Even-odd rule; fewer than three vertices are never inside.
bool _imVieleck(const PdfPunkt& p, const QList<PdfPunkt>& ecken);

}  // namespace anmerkung

}  // namespace velmor

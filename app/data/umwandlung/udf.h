#pragma once
// UDF documents (the word-processor format of the Turkish judiciary's
// document system): recognising them by name, reading them into a small
// layout model and typesetting that model as PDF.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <variant>

namespace velmor::udf {

// One run of text in one formatting. `text` holds no line break or tab and
// is never empty; `farbe` is alpha, red, green, blue from the top byte down.
struct UdfLauf {
    QString text;
    double groesse = 12;
    QString familie = QStringLiteral("Times New Roman");
    bool fett = false;
    bool kursiv = false;
    bool unterstrichen = false;
    quint32 farbe = 0xFF000000u;

    bool operator==(const UdfLauf&) const = default;
};

// An inline image: the image file's bytes and its size in points when given.
struct UdfBild {
    QByteArray daten;
    std::optional<double> breite;
    std::optional<double> hoehe;

    bool operator==(const UdfBild&) const = default;
};

// A tab between runs.
struct UdfTab {
    bool operator==(const UdfTab&) const = default;
};

using UdfElement = std::variant<UdfLauf, UdfBild, UdfTab>;

// The common base of paragraphs and tables.
class UdfBlock {
public:
    virtual ~UdfBlock() = default;
};

using UdfBloecke = QList<std::shared_ptr<const UdfBlock>>;

class UdfAbsatz : public UdfBlock {
public:
    QList<UdfElement> laeufe;
    int ausrichtung = 0;  // 0 left, 1 centred, 2 right, 3 justified
    double linksEinzug = 0;
    double rechtsEinzug = 0;
    double ersteZeile = 0;  // 0 to 500
    double abstandOben = 0;
    double abstandUnten = 0;
    QList<double> tabs;  // ascending

    // Every item a text run that is blank after trimming (also: no items).
    bool leer() const;
};

class UdfTabelle : public UdfBlock {
public:
    // Rows of cells of blocks; rows may differ in their number of cells.
    QList<QList<UdfBloecke>> zeilen;
    bool rahmen = false;
    // Relative widths, exactly one per column, or none.
    std::optional<QList<double>> spaltenBreiten;
};

struct UdfDokument {
    UdfBloecke bloecke;
    UdfBloecke kopf;
    UdfBloecke fuss;
    bool quer = false;  // A4 landscape instead of portrait
    QList<double> raender{42.5, 42.5, 42.5, 14.2};  // left, top, right, bottom
    std::optional<QString> pruefcode;

    // The page size in points.
    double seitenBreite() const;
    double seitenHoehe() const;
};

// Tables nest at most this deep; the content of deeper tables is read as
// plain paragraphs of the innermost table cell kept.
inline constexpr int maxTabellenTiefe = 4;
// Bounds of the archive: each member read and all of them together.
inline constexpr qint64 maxMitgliedBytes = 32ll << 20;
inline constexpr qint64 maxGesamtBytes = 48ll << 20;
// Runs cite the document text by offset and length; together they may cite
// the text twice over and a little more, never unboundedly often.
inline constexpr qint64 zitatZugabe = 1ll << 20;
// Table cells as laid out: every row gets as many cells as the longest
// row, so the grid is counted, not only the cells the file names.
inline constexpr qint64 maxTabellenZellen = 250000;

// True when the name ends in ".udf" in any letter case.
bool istUdf(const QString& name);

// The document in the file's bytes; FormatFehler "Keine gültige UDF-Datei"
// when they are no ZIP archive, lack a well-formed content.xml, or inflate
// past the bounds above.
UdfDokument udfLesen(const QByteArray& daten);

// The font files found on the system, per family and style slot (0 regular,
// 1 bold, 2 italic, 3 bold italic): each the Qt family the file registered.
struct UdfSchriften {
    QList<std::optional<QString>> serif{std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    QList<std::optional<QString>> sans{std::nullopt, std::nullopt, std::nullopt, std::nullopt};

    static UdfSchriften vomSystem();
    // The font family for the run's family, weight and slant, or none.
    std::optional<QString> schrift(const UdfLauf& lauf) const;
};

// True for a table and for a paragraph that is not blank.
bool sichtbar(const UdfBlock& block);

// The document typeset as PDF with `name` as its title.
QFuture<QByteArray> udfDokumentZuPdf(const UdfDokument& dokument, const UdfSchriften& schriften,
                                     const QString& name);

// The same layout typeset with the given document information (key
// without slash, text; empty values left out). Any flowing text made into
// a PDF goes through here.
QFuture<QByteArray> satzZuPdf(const UdfDokument& dokument, const UdfSchriften& schriften,
                              const QList<QPair<const char*, QString>>& info);

// The information every PDF made from another format carries: the title
// (left out when empty), creator and producer "Velmor PDF", creation date.
QList<QPair<const char*, QString>> velmorInfo(const QString& titel);

// The PDF with a new document information of those entries, as one
// incremental update.
QByteArray infoNachtragen(const QByteArray& pdf, const QList<QPair<const char*, QString>>& eintraege);

// Reads and typesets the UDF file; content that is no UDF document fails
// with FormatFehler.
QFuture<QByteArray> udfZuPdf(const QByteArray& daten, const QString& name);

}  // namespace velmor::udf

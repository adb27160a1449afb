#pragma once
// What the three office exports share: the ZIP container of an Open XML
// package, the text rule for XML parts, and the pages read through the
// engine (text lines, plain text, a rendered picture) one job at a time.

#include "data/seitentext/text_aenderung.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QXmlStreamWriter;

namespace velmor::office_paket {

// One archive entry: its name (UTF-8 in the archive) and its bytes.
using Eintrag = QPair<QString, QByteArray>;

// The ZIP archive of the entries in list order, each compressed with
// Deflate (JPEG pictures at the fastest level). ZustandsFehler when the
// archive cannot be built.
QByteArray zipSchreiben(const QList<Eintrag>& eintraege);

// The text as an XML part may hold it: control characters other than tab,
// line feed and carriage return, unpaired surrogates and the non-characters
// U+FFFE and U+FFFF are left out, since XML 1.0 forbids them and a package
// holding one no longer opens. Escaping is the XML writer's work.
QString xmlZeichen(const QString& text);

// "&", "<", ">" and the double quote escaped (in this order), then the
// characters of `xmlZeichen` left out: text to be placed into XML by hand.
QString xmlText(const QString& text);

// A writer into `ziel` with the declaration every part starts with
// (UTF-8, standalone) and no line breaks anywhere.
void teilBeginnen(QXmlStreamWriter& w);
// Closes every open element. The writer ends a document with a line
// break, which a part does not have.
void teilBeenden(QXmlStreamWriter& w);

// Namespaces and relationship types the three packages share.
namespace ns {
inline const QString inhaltsTypen = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
inline const QString beziehungen = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
inline const QString r = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString a = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
inline const QString typDokument = r + QStringLiteral("/officeDocument");
inline const QString typStile = r + QStringLiteral("/styles");
inline const QString typBild = r + QStringLiteral("/image");
inline const QString typKern =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties");
}  // namespace ns

// `[Content_Types].xml`: the defaults (extension, type) and the overrides
// (part name, type) in order.
QByteArray inhaltsTypen(const QList<QPair<QString, QString>>& vorgaben,
                        const QList<QPair<QString, QString>>& ueberschreibungen);

// A relationships part: (Id, type, target) in order.
struct Beziehung {
    QString id, typ, ziel;
};
QByteArray beziehungen(const QList<Beziehung>& liste);

// `docProps/core.xml` with the title and the creator "Velmor PDF".
QByteArray kernEigenschaften(const QString& titel);

// The integer nearest to x, halves away from zero.
qint64 naechste(double x);

// A page's picture with the page's displayed size in points (after its
// rotation); `bild` is null when the engine drew nothing. The pixels are
// blue, green, red and a fourth byte without meaning (QImage::Format_RGB32
// on this machine): the page is opaque.
struct SeitenBild {
    QImage bild;
    double breite = 0;
    double hoehe = 0;
};
// From the displayed page size in points, the pixel size to render at.
using PixelGroesse = std::function<QSize(double breite, double hoehe)>;

// Renders the page with the 0-based index on opaque white with annotations
// and form fields at the size `groesse` gives; a page that does not load
// gives a null picture of size 0.
QFuture<SeitenBild> seiteRendern(qint64 handle, int index, PixelGroesse groesse);
// The displayed size of the page in points (width, height); 0 × 0 for a
// page that does not load.
QFuture<QSizeF> seitenGroesse(qint64 handle, int index);
// The page's plain text, all characters with the engine's line breaks; ""
// when the engine gives none.
QFuture<QString> seitenText(qint64 handle, int index);
// The page's text lines as the Parts of text editing read them, relative
// to the page origin; page index 0-based.
QFuture<QList<TextZeile>> textZeilen(qint64 handle, int index);

// Baseline JPEG of the picture with that quality. Any thread. Empty when
// the codec fails.
QByteArray jpegKodieren(const QImage& bild, int qualitaet);

// Opens the bytes on the engine, runs `arbeit` on the open document and
// closes it again, after success and after a failure alike (which then
// reaches the caller unchanged).
template <typename T>
zukunft::Ablauf<T> mitDokument(QByteArray pdf, std::function<QFuture<T>(const EngineDokumentInfo&)> arbeit) {
    QFuture<EngineDokumentInfo> offenF = EngineArbeiter::instanz().dokumentOeffnen(pdf);
    const EngineDokumentInfo info = co_await zukunft::warten(offenF);
    std::exception_ptr fehler;
    std::optional<T> ergebnis;
    try {
        QFuture<T> arbeitF = arbeit(info);
        ergebnis = co_await zukunft::warten(arbeitF);
    } catch (...) {
        fehler = std::current_exception();
    }
    QFuture<void> zuF = EngineArbeiter::instanz().dokumentSchliessen(info.handle);
    co_await zukunft::warten(zuF);
    if (fehler)
        std::rethrow_exception(fehler);
    co_return std::move(*ergebnis);
}

}  // namespace velmor::office_paket

#pragma once
// The comment summary: for every page with comments a sheet (or several)
// with a picture of the page, numbered red markers at the places of its
// comments and, beside it, the numbered list of those comments.

#include "data/dokument/pdf_bearbeitung.h"
#include "kern/pdf_geometrie.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>

namespace velmor {

// One comment of the summary.
struct ZusammenfassungsZeile {
    QString art;
    QString autor;
    QString inhalt;
    // German label, empty for none.
    QString status;
    // The top-left corner of the comment, in page space.
    PdfPunkt stelle;
};

namespace kommentar_zusammenfassung {

inline constexpr int zeilenProBlatt = 22;
inline constexpr double bildBreiteMax = 408.6628;
inline constexpr double bildHoeheMax = 509.28;
inline constexpr double pixelProPunkt = 2.5;
inline constexpr int laengsterInhalt = 400;

// The report over `pdf` (the document as saved, with its annotations and
// without protection): the pages of `seiten` with comments that the bytes
// hold, in page order. `fortschritt(fertig, gesamt)` is called before each
// page. The engine document opened from the bytes is closed on every path.
QFuture<QByteArray> kommentarZusammenfassung(QByteArray pdf, QList<SeitenEintragPtr> seiten, QString dokumentName,
                                             std::function<void(int, int)> fortschritt = {});

// The comments of a page, higher on the page first, then from the left.
QList<ZusammenfassungsZeile> seitenKommentare(const SeitenEintrag& seite);

// Kind, author and status joined by " · ", then the content on a line of
// its own, cut to 399 characters and "…" when longer than 400.
QString _zeile(const ZusammenfassungsZeile& zeile);

// The picture box of a page w × h points and the picture's pixel size.
struct BildMass {
    double breite = 0;
    double hoehe = 0;
    int pixelBreite = 0;
    int pixelHoehe = 0;
};
BildMass _bildMass(double w, double h);
// The top-left corner of the marker of a comment at `stelle` on a page
// w × h, in the picture box, kept inside it.
QPointF _markerEcke(const PdfPunkt& stelle, double w, double h, const BildMass& box);

}  // namespace kommentar_zusammenfassung
}  // namespace velmor

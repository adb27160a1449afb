#pragma once
// The sheets of the comment reports: A4 landscape with margins of 28 points,
// painted with QPainter in points into a PDF, in the embeddable system font
// when there is one, with the document information set by the system's own
// metadata pass (so the producer is the system's, not Qt's).

#include <QByteArray>
#include <QFont>
#include <QPainter>
#include <QString>
#include <memory>

class QBuffer;
class QPdfWriter;

namespace velmor {

class BerichtPdf {
public:
    static constexpr double breite = 841.89;
    static constexpr double hoehe = 595.28;
    static constexpr double rand = 28;
    static constexpr double innenBreite = breite - 2 * rand;
    static constexpr double innenHoehe = hoehe - 2 * rand;

    // `titel` becomes the document's title.
    explicit BerichtPdf(QString titel);
    ~BerichtPdf();
    BerichtPdf(const BerichtPdf&) = delete;
    BerichtPdf& operator=(const BerichtPdf&) = delete;

    // The report font at that size (points).
    static QFont schrift(double punkte, bool fett = false);
    // The device whose metrics the layout uses.
    QPaintDevice& geraet();
    // Starts the next sheet and gives the painter, in points from the
    // sheet's top-left corner.
    QPainter& neueSeite();
    // Ends the report: its bytes with title, creator and producer set.
    QByteArray fertig();

private:
    QString _titel;
    std::unique_ptr<QBuffer> _puffer;
    std::unique_ptr<QPdfWriter> _schreiber;
    std::unique_ptr<QPainter> _maler;
    int _seiten = 0;
};

}  // namespace velmor

#pragma once
// Visual compare of two PDF documents: both versions of each page rendered
// at the same pixel size, every pixel classed as ink or paper, and a
// difference picture (ink in both grey, only in the old version red, only
// in the new one blue) placed on a page of a new PDF with a caption.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>

namespace velmor::vergleich {

struct PixelVergleich {
    double anteil = 0;     // changed share of the ink, 0 … 1
    qint64 entfernt = 0;   // ink only in the old version
    qint64 hinzu = 0;      // ink only in the new version
    QByteArray rgba;       // the difference picture, red, green, blue, alpha
};

struct Unterschied {
    double anteil = 0;
    qint64 entfernt = 0;
    qint64 hinzu = 0;
    int seite = 0;  // 1-based
};

struct VergleichsErgebnis {
    QByteArray pdf;
    QList<Unterschied> unterschiede;
};

// Compares page by page. A page that only one of the documents has is
// compared with an empty page and counts as wholly changed (share 1). The
// pages are rendered at 2400 pixels on the old page's longer side (the new
// page stretched to that size); the pixels are compared off the calling
// thread. `fortschritt` (done, total) before each page.
QFuture<VergleichsErgebnis> pdfsVergleichen(QByteArray alt, QByteArray neu, QString altName,
                                            std::function<void(int erledigt, int gesamt)> fortschritt,
                                            QString neuName);

// Two BGRA buffers of the same size compared pixel by pixel; a pixel is ink
// when its lightness (29 B + 150 G + 77 R) / 256 is below 200.
PixelVergleich pixelVergleichen(const QByteArray& alt, const QByteArray& neu);

}  // namespace velmor::vergleich

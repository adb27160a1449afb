#pragma once
// PDF to PowerPoint: one 16:9 slide per page, each holding the rendered
// page as a JPEG picture, centred and as large as the slide allows.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>

namespace velmor::powerpoint_export {

// One slide's picture: its pixel size (at least 1 × 1) and its JPEG bytes.
struct FolienBild {
    int breite = 1;
    int hoehe = 1;
    QByteArray jpeg;
};

// The .pptx of the PDF; `fortschritt` (done, total) before each page. A
// page the engine does not draw gets no slide.
QFuture<QByteArray> pdfAlsPowerPoint(QByteArray pdf, QString titel,
                                     std::function<void(int erledigt, int gesamt)> fortschritt = {});

// The package of the slides.
QByteArray pptxErzeugen(const QList<FolienBild>& bilder, const QString& titel);

// The theme part: the colour, font and format schemes named "Velmor".
QByteArray thema();

}  // namespace velmor::powerpoint_export

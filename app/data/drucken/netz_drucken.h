#pragma once
// Sending the chosen pages of a document to a network printer: one PDF job
// when the printer takes PDF (or names no formats), else one JPEG job per
// page at 300 dpi, strictly one after the other.

#include "data/drucken/ipp.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

namespace velmor {

class AnsichtDokument;

// The job the network print dialog hands back.
struct NetzDruckAuftrag {
    NetzDrucker drucker;   // with the attributes the dialog queried
    QList<int> seiten;     // 0-based, in print order, repeats allowed, never empty
    int kopien = 1;        // 1 … 999
    bool grau = false;
};

// (done, total) before each job goes out; a single PDF job reports (1, 1).
using NetzDruckFortschritt = std::function<void(int erledigt, int gesamt)>;

namespace netz_drucken {

// Sends the job through `klient`; `dokument` is the open engine document of
// `pdf` (the same content), `name` the job's base name. Gives the number of
// pages sent once every job has been accepted. Fails with DruckFehler
// "Der Drucker nimmt weder PDF noch JPEG an. Bitte im System einrichten."
// before anything is sent, "Seite ließ sich nicht aufbereiten", or with
// whatever the client fails with; JPEG jobs accepted before a failure stay
// with the printer. The caller keeps the client and the document alive
// until the future has finished.
QFuture<int> netzDrucken(IppKlient& klient, const NetzDruckAuftrag& auftrag,
                         std::shared_ptr<AnsichtDokument> dokument, NetzDruckFortschritt fortschritt,
                         QByteArray pdf, QString name);

// The pixel size of a page of `breite` × `hoehe` points at 300 dpi, or
// less when that would exceed 60 million pixels.
QSize _jpegGroesse(double breite, double hoehe);
// BGRA pixels turned grey in place (alpha kept).
void _grauMachen(QByteArray& bgra);
// The page (0-based) rendered at _jpegGroesse on white, annotations and
// fields drawn, encoded as JPEG off the calling thread.
QFuture<QByteArray> _seiteAlsJpeg(std::shared_ptr<AnsichtDokument> dokument, int index, bool grau);
// A new PDF of these pages (0-based) in this order.
QFuture<QByteArray> _teilPdf(std::shared_ptr<AnsichtDokument> dokument, QList<int> seiten);

}  // namespace netz_drucken

}  // namespace velmor

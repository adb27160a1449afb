#pragma once
// Large buffers that are filled at once: a whole file read into memory, a
// page image the engine draws into. Fresh memory is mapped page by page as
// it is first written, and on a virtual machine each of those faults costs
// dearly (reading a 70 MB file spent most of its time there). Backed by huge
// pages, where the system offers them, a buffer takes a few hundred faults
// instead of tens of thousands.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSize>
#include <optional>

namespace velmor::grosse_puffer {

// Buffers from this size on are worth the advice.
inline constexpr qsizetype abGroesse = 4 << 20;

// Asks the system to back the memory with huge pages, before it is first
// written. Nothing for small buffers or where there are none.
void grosseSeitenRaten(void* anfang, qsizetype laenge);

// The whole file from its current position: its size read in one go into
// a buffer advised as above; what it grew by meanwhile is appended, what it
// shrank by is cut. None when reading fails.
std::optional<QByteArray> ganzLesen(QFile& datei);

// A new image whose memory is advised as above (uninitialised).
QImage bild(const QSize& groesse, QImage::Format format);

}  // namespace velmor::grosse_puffer

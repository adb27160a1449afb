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

// The whole file as bytes that stay in the file: a read-only mapping that
// brings in only the parts that are read, so a large document costs the
// memory of what its reader and the engine touch instead of its size. The
// bytes stay valid for the rest of the process (every copy of the array
// points into the mapping, and nothing can tell when the last one goes).
// A file that another program truncates while mapped never stops the
// process: what lies past its new end reads as zeros, which the readers
// take as a damaged file. A file replaced by a new one (the way this
// program and most others save) keeps its old bytes. Small files, and
// files that cannot be mapped, are read whole as by ganzLesen. None when
// reading fails.
std::optional<QByteArray> abbilden(QFile& datei);

// Whether `daten` lies in a mapping made by abbilden, which is never
// unmapped, so that holding on to the pointer is safe.
bool dauerhaft(const char* daten);

// A new byte array of `groesse` uninitialised bytes, advised as above.
QByteArray feld(qsizetype groesse);

// Room for `groesse` bytes in `bytes` (as QByteArray::reserve), advised as
// above when the array gets new memory for it.
void platzSchaffen(QByteArray& bytes, qsizetype groesse);

// A new image whose memory is advised as above (uninitialised). Without
// `grosseSeiten` the image still gets memory of its own, in ordinary pages:
// where the system has no free huge page at hand, the first write into an
// advised buffer waits while it compacts memory for one, which costs more
// than the small pages would (up to 15 ms for one page image here, against
// 2-3 ms in small pages). Work someone waits for takes that path; memory
// made ahead, off that path, takes the advice.
QImage bild(const QSize& groesse, QImage::Format format, bool grosseSeiten = true);

// Hands memory that was freed back to the system. The allocator keeps what
// a thread freed for that thread's later use, so a large read that built
// and dropped its tables on a worker leaves the process that much larger
// for good; called when such a read is done, off the window's thread.
void freienSpeicherZurueckgeben();
// Only the free top of the calling thread's own arena, without walking the
// others: cheap enough at the end of every large read on a worker.
void eigeneArenaKuerzen();
// The allocator's rules for this program: blocks under `mmapAb` come from
// its arenas, free memory up to `behaltenBis` is kept for reuse while the
// program works. Once per process; freienSpeicherZurueckgeben sets them too.
inline constexpr int mmapAb = 32 << 20;
inline constexpr int behaltenBis = 64 << 20;
void speicherRegelnSetzen();

}  // namespace velmor::grosse_puffer

#pragma once
// The only place where the system asks the user for files and folders. Every
// function is asynchronous, shows no message of its own and answers a
// cancelled dialog with none, an empty list or false. The dialogs are the
// platform picker's (plattform/datei_waehler.h), which tests replace.

#include "kern/datei_daten.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmor::datei_dialoge {

// One PDF file.
QFuture<std::optional<DateiDaten>> pdfWaehlen();
// Several PDF files in the order the picker gives; empty when cancelled.
QFuture<QList<DateiDaten>> pdfsWaehlen();
// One PDF or UDF file.
QFuture<std::optional<DateiDaten>> pdfOderUdfWaehlen();
// One file with one of the extensions (without dots) as text: UTF-8 (or
// UTF-16 after a byte-order mark) with invalid sequences replaced by
// U+FFFD, and bytes that are no UTF-8 read as Latin-1
// (text_umwandeln::textDekodieren).
QFuture<std::optional<QString>> textWaehlen(const QStringList& endungen);
// One image file's bytes.
QFuture<std::optional<QByteArray>> bildDateiWaehlen();
// Several image files' bytes, in picker order; empty when cancelled.
QFuture<QList<QByteArray>> bildDateienWaehlen();
// One file of any type.
QFuture<std::optional<BenannteDatei>> beliebigeDateiWaehlen();
// One file with one of the extensions.
QFuture<std::optional<BenannteDatei>> dateiWaehlen(const QStringList& endungen);

// Save dialog "PDF speichern" with `vorschlag` filled in; none when
// cancelled, else the chosen file's path (the empty text when the place is
// no file on a file system).
QFuture<std::optional<QString>> pdfSpeichern(const QByteArray& daten, const QString& vorschlag);
// Save dialog "Speichern" with the safe form of `name`; true when saved.
QFuture<bool> bytesSpeichern(const QByteArray& daten, const QString& name);
// Save dialog "Speichern" with `name` unchanged; the text as UTF-8 without
// a byte-order mark; true when saved.
QFuture<bool> textSpeichern(const QString& text, const QString& name);
// One file: the save dialog, giving the safe name when saved. Several: a
// folder dialog, each file under its safe name, numbered " (2)", " (3)", …
// when the name is taken, giving "{0} Dateien in {1}". None when the list is
// empty or the dialog was cancelled. A failed write ends the operation with
// its error; files written before stay. The dialogs start in `startOrdner`
// when it is given (the folder of the files the outputs were made from).
QFuture<std::optional<QString>> dateienSpeichern(const QList<BenannteDatei>& dateien,
                                                 const std::optional<QString>& startOrdner = std::nullopt);

// Overwrites the file at `pfad`: the bytes go to a new file beside it,
// `pfad` + ".velmor-tmp." and six random characters, created exclusively
// (never a link or a file that was there), reach the disk, and the
// temporary file is renamed onto the target. A file the user may not
// write is refused before anything is written. When anything fails, the
// existing file stays untouched, the temporary file is removed, and the
// future fails with DateiFehler naming `pfad` and the reason.
//
// New bytes that start with all that the file holds (an update appended to
// it) leave the copy of the file's bytes to the kernel; only the rest is
// written from here.
QFuture<void> dateiUeberschreiben(const QString& pfad, const QByteArray& daten);

// The file at `pfad` exists and must not be written: the user lacks the
// right, the file system is read-only, or the file's mode gives no one the
// right to write (which the superuser's rights would pass over).
bool schreibgeschuetzt(const QString& pfad);

// "Vertrag.PDF" + "seiten_1-3" → "Vertrag_seiten_1-3.pdf": the name cut at
// its last ".pdf" (any case, not at position 0), "_", the suffix, ".pdf".
QString dateinameMitZusatz(const QString& name, const QString& zusatz);

// Folder dialog titled `titel`, starting in `startOrdner` when given; the
// chosen folder, none when cancelled.
QFuture<std::optional<QString>> ordnerWaehlen(const QString& titel,
                                              const std::optional<QString>& startOrdner = std::nullopt);
// Writes one file into `ordner` under the safe form of its name, numbered
// " (2)", " (3)", … when the name is taken, off the calling thread; fails
// with the write's error.
QFuture<void> inOrdnerSpeichern(const QString& ordner, const BenannteDatei& datei);

}  // namespace velmor::datei_dialoge

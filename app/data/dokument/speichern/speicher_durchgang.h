#pragma once
// The own incremental passes of a save: the bytes as they go from pass to
// pass, how one pass runs, and the checks of what a pass or a whole save
// gives back.

#include "data/pdf/pdf_nachtrag.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace velmor::speicher_durchgang {

// The bytes of a save as they go from pass to pass, and the names of the
// passes skipped so far.
struct SpeicherStand {
    QByteArray daten;
    QStringList uebersprungen;
    // Characters left out of new text that was written (SpeicherErgebnis).
    QStringList ohneZeichen;
    // In a save that appends to the opened file: that file as read once,
    // which `daten` starts with. The passes that take the file as read
    // (RohDurchgang) read only the updates past it and look only at them.
    std::shared_ptr<const PdfRoh> basis;
};
// An own pass that gives the whole file after it.
using EigenerDurchgang = std::function<QByteArray(const QByteArray&)>;
// An own pass that gives only the update it appends (empty when it has
// nothing to change), so that a large file is neither copied nor rewritten.
using NachtragsDurchgang = std::function<PdfNachtrag(const QByteArray&)>;
// The same for a pass that takes the file as read (on the save's basis when
// it has one), so that the passes do not each read the whole file again.
using RohDurchgang = std::function<PdfNachtrag(const PdfRoh&)>;

// A pass that gives the whole file as one that gives its update.
NachtragsDurchgang alsNachtrag(EigenerDurchgang f);

// Runs one own incremental pass on a background worker with its own copy of
// the bytes. Its update is appended to the bytes when it is one the writer
// can read on (a whole file must leave the bytes before its update
// unchanged); anything else counts as a format error of the pass. With
// `tolerant`, a format error (or a service this build lacks) keeps the bytes
// from before the pass and adds `name` to `uebersprungen`; every other
// failure fails the future.
QFuture<void> eigenerDurchgang(std::shared_ptr<SpeicherStand> stand, const QString& name, bool tolerant,
                               EigenerDurchgang f);
// Passes that take the file as read, run one after the other as each would
// run alone (the same updates, the same passes skipped, the same failure),
// in one go on one worker: the file is read again only after a pass
// appended to it, so passes that find nothing to do cost no read of it.
struct RohSchritt {
    QString name;
    bool tolerant = true;
    RohDurchgang f;
};
QFuture<void> eigeneDurchgaenge(std::shared_ptr<SpeicherStand> stand, QList<RohSchritt> schritte);
QFuture<void> eigenerDurchgang(std::shared_ptr<SpeicherStand> stand, const QString& name, bool tolerant,
                               NachtragsDurchgang f);
QFuture<void> eigenerDurchgang(std::shared_ptr<SpeicherStand> stand, const QString& name, bool tolerant,
                               RohDurchgang f);

// FormatFehler unless `neu` is a non-empty file whose cross-reference chain
// the incremental writer reads, and, for an incremental update, starts with
// the bytes of `alt`. With `basis` (a version `alt` starts with, as read),
// only the chain past it is read again.
void ergebnisPruefen(const QByteArray& alt, const QByteArray& neu, bool inkrementell,
                     const std::shared_ptr<const PdfRoh>& basis = nullptr);
// The same for a `neu` known to start with the `altGroesse` bytes of the
// older version, without comparing them again.
void endePruefen(qsizetype altGroesse, const QByteArray& neu, bool inkrementell,
                 const std::shared_ptr<const PdfRoh>& basis = nullptr);
// The check of a save that appended to `basis`: ZustandsFehler "Gespeicherte
// Datei ist nicht lesbar" unless the updates past it lead back to it through
// their cross-reference sections, every object they name stands whole where
// they say, and the trailer's catalog leads to a page tree of `seiten`
// pages. Reads the updates and what they reference, not the file before.
void nachtraegePruefen(const QByteArray& daten, const std::shared_ptr<const PdfRoh>& basis, int seiten);
// FormatFehler unless the update belongs on a file of `basisGroesse` bytes
// and ends in its own cross-reference section and end marker; checked
// without the file, so its cost is the update's.
void nachtragPruefen(qsizetype basisGroesse, const PdfNachtrag& nachtrag);

}  // namespace velmor::speicher_durchgang

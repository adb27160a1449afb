#pragma once
// The platform's file picker: the open, save and folder dialogs of the
// system. Only the library datei_dialoge talks to it. The process-wide
// picker can be replaced, so tests answer the dialogs themselves and never
// wait on a real one.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velmor {

// Which files an open dialog offers.
struct DateiFilter {
    enum class Art { Beliebig, Endungen, Bilder };
    Art art = Art::Beliebig;
    // Extensions without dots, for Art::Endungen; matched in any letter case.
    QStringList endungen;

    bool operator==(const DateiFilter&) const = default;
};

// One file chosen in an open dialog, read by the picker.
struct GewaehlteDatei {
    // The file name as the picker reports it.
    QString name;
    // Absolute path; none when the location is no file on a file system.
    std::optional<QString> pfad;
    QByteArray daten;

    bool operator==(const GewaehlteDatei&) const = default;
};

class DateiWaehler {
public:
    virtual ~DateiWaehler() = default;

    // Open dialog for one file, or several when `mehrere`; none when
    // cancelled. Completes with the files in the order the dialog gives.
    // A file that cannot be read fails the future with DateiFehler.
    virtual QFuture<std::optional<QList<GewaehlteDatei>>> oeffnen(const DateiFilter& filter, bool mehrere) = 0;

    // Save dialog titled `titel` with `vorschlag` filled in, offering the
    // files of the suggestion's extension. Writes `daten` to the chosen file
    // (atomically) and completes with its location: the path, or the empty
    // text when the location is no file on a file system; none when
    // cancelled. A failed write fails with DateiFehler. It starts in
    // `ordner`, else where datei_waehler::startOrdner says.
    virtual QFuture<std::optional<QString>> speichern(const QString& titel, const QString& vorschlag,
                                                      const QByteArray& daten,
                                                      const std::optional<QString>& ordner = std::nullopt) = 0;

    // Folder dialog starting in `ordner` (else as the save dialog); the
    // chosen folder's path, none when cancelled.
    virtual QFuture<std::optional<QString>> ordnerWaehlen(const QString& titel,
                                                          const std::optional<QString>& ordner = std::nullopt) = 0;

    // The process-wide picker: the system's dialogs unless replaced.
    static DateiWaehler& instanz();
    // Replaces the process-wide picker (not owned); nullptr restores the
    // system's dialogs.
    static void setzeInstanz(DateiWaehler* waehler);
};

namespace datei_waehler {

// The extensions of the image-file category (those Qt can read among the
// common ones), lower case, without dots.
QStringList bildEndungen();

// Where the system's dialogs start: the folder `quelle` gives when a dialog
// opens (the workspace gives the folder of the document in front), none:
// where the toolkit starts them, the program's working folder.
void setzeStartOrdner(std::function<std::optional<QString>()> quelle);
std::optional<QString> startOrdner();

// The glob pattern that matches the extension in any letter case
// ("pdf" → "*.[pP][dD][fF]").
QString endungsMuster(const QString& endung);

}  // namespace datei_waehler
}  // namespace velmor

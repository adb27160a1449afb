#pragma once
// The download of a newer version. This platform has no installer the
// program could start, so the program never runs what it downloads: the
// control offers the download address instead, and a download (checked
// against the version file's SHA-256) lands in a private folder of its own.

#include "data/update/version.h"
#include "kern/fehler.h"

#include <QFuture>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace velmor {

// A download that failed; its message is shown translated.
class UpdateFehler : public Fehler {
public:
    using Fehler::Fehler;
};

namespace selbst_update {

// Whether this platform can install a downloaded update: never here.
QFuture<bool> selbstUpdateMoeglich();
// The download's file name, from the last segment of its address; none
// for a name that is not a plain installer name.
std::optional<QString> updateDateiname(const QString& adresse);
// Downloads the file of `info` into a new private folder (mode 0700),
// digesting it while it arrives, and completes with its path once its
// SHA-256 matches. `fortschritt` hears received / total, or -1 without a
// total. Fails with UpdateFehler; a failed download leaves no file.
QFuture<QString> updateLaden(const UpdateInfo& info, std::function<void(double)> fortschritt);

// For tests: another idle limit between two pieces of the download (and for
// its head); zero restores the default.
void ruhefristSetzen(std::chrono::milliseconds frist);

}  // namespace selbst_update
}  // namespace velmor

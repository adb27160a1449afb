#pragma once
// The version check: a small JSON version file on the update server tells
// whether a newer version exists, and where its download lies. The server's
// host is a build setting (VELMOR_UPDATE_HOST), empty by default; with no
// host nothing is ever sent and every check ends in `fehler`.

#include <QFuture>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace velmor {

enum class UpdateStand { aktuell, neu, fehler };

struct UpdateInfo {
    // The download's address; empty when the file names none.
    QString download;
    // The download's size in bytes, 0 when unknown (for the progress only).
    qint64 groesse = 0;
    QString hinweis;
    // Lower-case hex SHA-256 of the download, empty when unknown.
    QString sha256;
    QString version;
    bool operator==(const UpdateInfo&) const = default;
};

struct UpdatePruefung {
    std::optional<UpdateInfo> info;  // only with `neu`
    UpdateStand stand = UpdateStand::fehler;
    bool operator==(const UpdatePruefung&) const = default;
};

namespace version {

// The own version, without its build number.
inline constexpr char16_t k_eigeneVersion[] = u"0.56.0";
// The key of this platform's download in the version file.
inline constexpr char16_t k_plattform[] = u"linux";
// A version file larger than this is not a version file.
inline constexpr qint64 k_hoechstGroesse = 64 * 1024;

// Fetches and evaluates the version file; never fails. Without `client`
// a manager of its own is used and deleted afterwards.
QFuture<UpdatePruefung> updatePruefen(QNetworkAccessManager* client = nullptr);
// Evaluates the text of a version file; never fails.
UpdatePruefung updateLesen(const QString& text);
// Positive when `v` is newer than the own version, 0 when equal in the
// first three parts, negative when older.
qint64 versionVergleichen(const QString& v);
// The UpdateInfo of a check with the default client, or none.
QFuture<std::optional<UpdateInfo>> nachUpdateSehen();
// Whether the download may be fetched and checked by the program itself:
// a full SHA-256 and an https address on the update server.
bool selbstUpdate(const UpdateInfo& info);

// The update server's host (with an optional ":port"); empty: no server.
QString host();
// For tests: another host, and another limit for the server's answer.
// An empty host restores the build setting; a zero limit restores 8 s.
void hostSetzen(const QString& host);
void fristSetzen(std::chrono::milliseconds frist);
std::chrono::milliseconds frist();

}  // namespace version
}  // namespace velmor

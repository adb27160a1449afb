/*
 * Sends records over a local stream socket and waits for one answer byte after each, using only
 * the C++ library and POSIX calls. senden opens a single Verbindung, keeps it for all the
 * arguments and builds a record of tag, length and path for each one before it writes and waits.
 * The first answer changes how a later failure is reported: before it a broken exchange means no
 * answer, after it the hand-over counts as done. standardSocket only composes the socket's path
 * from the environment and does not look whether it exists.
 */
#include "uebergabe.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace velmor::uebergabe {

namespace {

constexpr int maxVersuche = 100;

using Uhr = std::chrono::steady_clock;

// Owns the descriptor from connect to the end of senden; -1 stands for every way of failing to
// connect, so offen() is the one check needed before writing.
class Verbindung {
public:
    explicit Verbindung(const std::string& pfad) {
        sockaddr_un adresse{};
        // A path that would fill sun_path to the last byte is turned down too, since the zeroed
        // address must keep a closing NUL.
        if (pfad.size() >= sizeof adresse.sun_path)
            return;
        adresse.sun_family = AF_UNIX;
        std::memcpy(adresse.sun_path, pfad.data(), pfad.size());
        _fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (_fd < 0)
            return;
        if (connect(_fd, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0) {
            close(_fd);
            _fd = -1;
        }
    }
    ~Verbindung() {
        if (_fd >= 0)
            close(_fd);
    }
    bool offen() const { return _fd >= 0; }

    // send may take only part of the bytes, so the loop goes on behind what was taken.
    // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE that would end the
    // process.
    bool schreiben(const std::string& bytes) {
        size_t geschrieben = 0;
        while (geschrieben < bytes.size()) {
            const ssize_t n = send(_fd, bytes.data() + geschrieben, bytes.size() - geschrieben, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            geschrieben += size_t(n);
        }
        return true;
    }

    // One answer byte; none when the instance went away or `ms` passed.
    std::optional<char> antwort(int ms) {
        // The end of the wait is fixed once, so a signal that interrupts poll or recv does not
        // start the time anew.
        const Uhr::time_point frist = Uhr::now() + std::chrono::milliseconds(ms);
        while (true) {
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - Uhr::now()).count();
            if (rest <= 0)
                return std::nullopt;
            pollfd p{_fd, POLLIN, 0};
            const int bereit = poll(&p, 1, int(rest));
            if (bereit < 0 && errno == EINTR)
                continue;
            if (bereit <= 0)
                return std::nullopt;
            char a = 0;
            const ssize_t n = recv(_fd, &a, 1, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n != 1)
                return std::nullopt;
            return a;
        }
    }

private:
    int _fd = -1;
};

// Highest byte first whatever the machine's own order: 258 becomes 00 00 01 02.
void grossEndian(uint32_t wert, std::string& ziel) {
    for (int i = 3; i >= 0; --i)
        ziel.push_back(char((wert >> (8 * i)) & 0xFF));
}

}  // namespace

Ausgang senden(const std::string& socket, const std::vector<std::string>& argumente, const std::string& arbeitsordner) {
    Verbindung v(socket);
    if (!v.offen())
        return Ausgang::keinServer;
    // Looked up before the first record is built, because the switch also changes the tag of
    // arguments that stand before it.
    bool zusammen = false;
    for (const std::string& a : argumente)
        zusammen = zusammen || a == zusammenSchalter;
    const uint32_t tag = zusammen ? tagZusammenfuehren : tagOeffnen;
    const int warten = zusammen ? 20000 : 3000;
    bool geantwortet = false;
    for (const std::string& argument : argumente) {
        if (argument == zusammenSchalter)
            continue;
        // The running instance has a working folder of its own.
        std::string pfad = argument;
        if (!pfad.empty() && pfad.front() != '/')
            pfad = arbeitsordner + (arbeitsordner.empty() || arbeitsordner.back() != '/' ? "/" : "") + pfad;
        if (pfad.size() > size_t(maxPfadBytes))
            continue;
        std::string satz;
        grossEndian(tag, satz);
        grossEndian(uint32_t(pfad.size()), satz);
        satz += pfad;
        for (int versuch = 1;; ++versuch) {
            const std::optional<char> a = v.schreiben(satz) ? v.antwort(warten) : std::nullopt;
            if (!a)
                return geantwortet ? Ausgang::uebergeben : Ausgang::keineAntwort;
            geantwortet = true;
            // Only 1 settles the record; another byte leads to the next try on the same
            // connection, with 99 pauses at most, about 9.9 s.
            if (*a == 1 || versuch >= maxVersuche)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return Ausgang::uebergeben;
}

std::optional<std::string> standardSocket() {
    const char* ordner = std::getenv("XDG_RUNTIME_DIR");
    if (!ordner || !*ordner || ordner[0] != '/')
        return std::nullopt;
    std::string pfad = ordner;
    while (pfad.size() > 1 && pfad.back() == '/')
        pfad.pop_back();
    return pfad + "/VelmorPDF.Einzelinstanz";
}

}  // namespace velmor::uebergabe

#pragma once
// The later start's side of the hand-over to the running instance, free of
// Qt: the program's first step runs it before any library of the window is
// loaded, so a later start costs little more than its process (see
// einzelinstanz.h for the records and answers).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor::uebergabe {

enum class Ausgang {
    keinServer,    // nobody listens on the socket
    uebergeben,    // the running instance answered (took or refused for good)
    keineAntwort,  // connected, but no answer came in time
};

inline constexpr const char* zusammenSchalter = "--zusammenfuehren";

// The records both sides speak: a tag, the path's length (both 32-bit,
// big-endian) and the path.
inline constexpr uint32_t tagOeffnen = 0x56454C4D;          // "VELM"
inline constexpr uint32_t tagZusammenfuehren = 0x56454C5A;  // "VELZ"
inline constexpr int kopfBytes = 8;
inline constexpr int64_t maxPfadBytes = 128 * 1024;

// Hands every argument but the merge switch over as an absolute path (a
// relative one taken from `arbeitsordner`), tagged as a merge when the
// switch stands anywhere among them. A record the instance refuses is sent
// again after 100 ms, at most 100 times; an answer is waited for 3 s (20 s
// with the merge switch) while the instance may still be starting. With no
// arguments the connection alone wakes the instance.
Ausgang senden(const std::string& socket, const std::vector<std::string>& argumente, const std::string& arbeitsordner);

// The instance's socket as the window's single-instance server names it,
// when it can be told without Qt: in the user's runtime folder named by
// XDG_RUNTIME_DIR. None otherwise.
std::optional<std::string> standardSocket();

}  // namespace velmor::uebergabe

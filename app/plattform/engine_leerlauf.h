#pragma once
// How long the engine thread waits without a job before its idle hooks run
// (EngineArbeiter::imLeerlauf). The program keeps the default; a test whose
// steps must not be split by an idle (a loaded machine can leave more than
// a second between two of its jobs) sets it long, and short where it waits
// for an idle itself.

#include <chrono>
#include <optional>

namespace velmor::engine_leerlauf {

// None: EngineArbeiter::leerlaufNach. The engine takes the new time at once.
void setzeFrist(std::optional<std::chrono::milliseconds> frist);
std::chrono::milliseconds frist();

}  // namespace velmor::engine_leerlauf

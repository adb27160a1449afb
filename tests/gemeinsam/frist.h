#pragma once
// How long any one wait of a test may take (for a program it started, a
// signal, a future) before the test counts as hung. Only a hung test ever
// gets there: a busy machine makes work slower, never a pass a failure.

namespace velmor::test {

inline constexpr int haengtNachMs = 600'000;

}  // namespace velmor::test

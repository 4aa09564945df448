// Where the error trap says a failure happened ("Error NN in line LLL").
//
// A failure that carries no place of its own is reported at the session's
// ErrorLocation. It is set in two ways:
//   - ErrorScope, for a stretch of code: the place holds until the scope
//     ends, and the one before comes back when it ends normally. A failure
//     leaves the place where it arose, so the trap still reports it there.
//   - ErrorStep, for the step a longer sequence (start-up, the game's entry,
//     the player file's reads and writes) has reached: it stays after the
//     function returns, and failures further on report it until another
//     step or scope says otherwise.
#pragma once

#include <exception>

#include "door/session.h"

namespace door {

class [[nodiscard]] ErrorScope {
 public:
  ErrorScope(Session& s, int location) : ErrorScope(s) { s.end.ErrorLocation = location; }
  // Keeps the place as it stands: steps taken inside do not outlast the scope.
  explicit ErrorScope(Session& s)
      : s_(s), saved_(s.end.ErrorLocation), exceptions_(std::uncaught_exceptions()) {}
  ~ErrorScope() {
    if (!kept_ && std::uncaught_exceptions() == exceptions_) s_.end.ErrorLocation = saved_;
  }
  // The place now set outlasts the scope, as a step would.
  void Keep() { kept_ = true; }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;

 private:
  Session& s_;
  int saved_;
  int exceptions_;
  bool kept_ = false;
};

inline void ErrorStep(Session& s, int location) {
  s.end.ErrorLocation = location;
}

}  // namespace door

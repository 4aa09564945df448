// Waiting for the data lock while another node holds it, as a caller waits
// at a prompt: the caller is told why nothing happens, the carrier watch,
// the sysop's hot keys and the time limit keep running, and the wait lasts
// as long as a prompt would wait for the caller before giving up.
#pragma once

#include <chrono>
#include <cstdint>

#include "door/session.h"
#include "machine/data_lock.h"

namespace door {

// Shown on the caller's bottom row and the sysop's status line.
inline constexpr const char* kBusyNodeNote =
    "Another node is using the game's files; please wait...";

class BusyNodeWait final : public machine::LockWaiter {
 public:
  explicit BusyNodeWait(Session& s) : s_(s) {}
  bool KeepWaiting(std::chrono::milliseconds pause) override;
  void Finished() override;

 private:
  Session& s_;
  std::chrono::milliseconds waited_{0};
  Moment started_{};
};

// Takes the note away from both screens, when it is shown: a wait is over,
// or the session ends from inside one (F10, say).
void TakeAwayBusyNote(Session& s);

// The data lock of `dir`, waited for as a session waits (see above).
class SessionDataLock {
 public:
  // Had at last: the node that held it is not stuck after all.
  SessionDataLock(Session& s, const std::string& dir) : wait_(s), lock_(dir, wait_) {
    s.lock_wait.LockGaveUp = false;
  }

 private:
  BusyNodeWait wait_;
  machine::DataLock lock_;
};

}  // namespace door

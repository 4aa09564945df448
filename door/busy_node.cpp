// The wait for a data lock another node holds.
#include "door/busy_node.h"

#include <string>

#include "door/key_source.h"
#include "door/terminal.h"

namespace door {
namespace {

// Holds take milliseconds: a wait shorter than this is not worth a word.
constexpr std::chrono::milliseconds kQuietWait{1000};
// Once a wait has run out in this session, the node that holds the lock is
// stuck; later waits (the error trap's store) give it only this long.
constexpr std::chrono::milliseconds kWaitAfterGivingUp{2000};
// How often the hot keys and the carrier are looked at while waiting.
constexpr std::chrono::milliseconds kLongestPause{100};

// The caller's bottom row that every terminal has, 24, written and put back
// without moving the caller's cursor; the play screens leave it empty.
void NoteToCaller(Session& s, const std::string& note) {
  QueueForCaller(s, "\x1b[s\x1b[24;1H" + note + "\x1b[K\x1b[u");
}

}  // namespace

bool BusyNodeWait::KeepWaiting(std::chrono::milliseconds pause) {
  if (waited_.count() == 0) started_ = Now(s_.clock);
  if (s_.lock_wait.LockGaveUp && waited_ >= kWaitAfterGivingUp) return false;
  if (!s_.lock_wait.LockGaveUp && Now(s_.clock) - started_ >= kIdleLimit) {
    s_.lock_wait.LockGaveUp = true;
    return false;
  }
  // After giving up once, the short wait is not worth a word either.
  if (waited_ >= kQuietWait && !s_.lock_wait.BusyNoteShown && !s_.lock_wait.LockGaveUp) {
    s_.lock_wait.BusyNoteShown = true;
    DrawStatusNote(s_, kBusyNodeNote);
    NoteToCaller(s_, kBusyNodeNote);
    UpdateCaller(s_);
  }
  pause = std::min(pause, kLongestPause);
  s_.clock.Sleep(static_cast<int>(pause.count()));
  waited_ += pause;
  // The caller's keys stay on the line for the prompt that follows; the
  // sysop's are read, so the hot keys act.
  PollSysopKeys(s_);
  // A drop to the shell meanwhile draws the status line anew.
  if (s_.lock_wait.BusyNoteShown) DrawStatusNote(s_, kBusyNodeNote);
  CheckCarrier(s_);
  CheckTimeLimit(s_);
  return true;
}

void BusyNodeWait::Finished() {
  TakeAwayBusyNote(s_);
}

void TakeAwayBusyNote(Session& s) {
  if (!s.lock_wait.BusyNoteShown) return;
  s.lock_wait.BusyNoteShown = false;
  DrawStatusNote(s, "");
  NoteToCaller(s, "");
  UpdateCaller(s);
}

}  // namespace door

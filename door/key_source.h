// The door's one key source: every keyboard of the sysop's and the caller's
// line, read in one place. Keys are always read, from start-up on; whether
// F7, F10 and Alt+D act on what they stand for is Session::HotKeysOn alone.
//
// A keyboard is a term::SysopKeyboard: a descriptor to poll and a key
// read that does not wait. The console is the first. Another terminal the
// sysop attaches to a running session plugs in with AddSysopKeyboard and is
// read in every wait and every operation exactly as the console is (its hot
// keys act too); RemoveSysopKeyboard takes it out before it is destroyed. A
// keyboard that reports Gone is skipped from then on; only the console's
// own going away ends a local game.
#pragma once

#include <optional>

#include "door/session.h"
#include "term/console.h"
#include "term/key.h"

namespace door {

void AddSysopKeyboard(Session& s, term::SysopKeyboard& keyboard);
void RemoveSysopKeyboard(Session& s, term::SysopKeyboard& keyboard);

// Reads every sysop keyboard without waiting. With the hot keys on, F10 and
// Alt+D (and F7 in a remote session) run their handlers here; every other
// key waits in Session::LocalKeys. A console whose terminal has gone ends a
// local game through SessionEnd (before start-up is done, through
// ReturnToBbs); in a remote call the caller plays on without it.
void PollSysopKeys(Session& s);
// Whether the console's terminal has hung up, read now (its keys are queued,
// none acted on); the first time, a local game ends as PollSysopKeys says.
bool ConsoleHasGone(Session& s);
// The oldest sysop key read and not yet taken.
std::optional<term::Key> TakeSysopKey(Session& s);
// One byte from the caller, when the session is remote and one is waiting.
std::optional<uint8_t> TakeCallerByte(Session& s);
// Whether the caller has typed keys the door has not read yet.
bool CallerTypedAhead(Session& s);
// Drops what the caller has typed ahead (up to a few kilobytes a call, so a
// flood that goes on is dropped turn by turn, never read in one long loop).
void DropCallerTypeAhead(Session& s);
// True while a sysop keyboard is there to type on.
bool SysopPresent(const Session& s);
// True while a key can still come: the caller's line is open, or a sysop
// keyboard is there, and no hang-up signal has come.
bool AnyoneCanAnswer(const Session& s);
// Brings the caller's screen up to date, then waits up to a second for any key source.
// `woke` carries over between calls so a source that polls readable without
// yielding a key is not polled in a spin.
void WaitForKeys(Session& s, bool& woke);

}  // namespace door

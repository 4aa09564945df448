// The one key source: the sysop's keyboards and the caller's line, read in
// one place and waited on in one poll. See key_source.h for the seam a
// second sysop keyboard plugs into.
#include "door/key_source.h"

#include <algorithm>
#include <vector>

#include "door/session_end.h"
#include "door/terminal.h"
#include "machine/hang_up.h"

namespace door {
namespace {

// The console's terminal has hung up. A local game has nobody left to play
// it: it ends as F10 would end it, the record stored and the maze-save
// question taken as N (nobody can answer it now). A remote caller plays on;
// the console is simply headless from here.
void ConsoleLost(Session& s) {
  if (s.keys.ConsoleLost || !s.console.Gone()) return;
  s.keys.ConsoleLost = true;
  s.keys.LocalKeys.clear();
  if (!s.start.LocalMode || s.Ending) return;
  if (!s.sysop.HotKeysOn) ReturnToBbs(s);  // still starting: nothing to keep yet
  SessionEnd(s);
}

}  // namespace

bool ConsoleHasGone(Session& s) {
  while (!s.console.Gone()) {
    std::optional<term::Key> key = s.console.PollKey();
    if (!key) break;
    s.keys.LocalKeys.push_back(*key);
  }
  ConsoleLost(s);
  return s.console.Gone();
}

void AddSysopKeyboard(Session& s, term::SysopKeyboard& keyboard) {
  if (std::find(s.keys.SysopKeyboards.begin(), s.keys.SysopKeyboards.end(), &keyboard) ==
      s.keys.SysopKeyboards.end()) {
    s.keys.SysopKeyboards.push_back(&keyboard);
  }
}

void RemoveSysopKeyboard(Session& s, term::SysopKeyboard& keyboard) {
  std::erase(s.keys.SysopKeyboards, &keyboard);
}

void PollSysopKeys(Session& s) {
  // A handler run from here (the chat, the shell) polls again inside; it
  // works on a copy, so a keyboard added or removed meanwhile is harmless.
  const std::vector<term::SysopKeyboard*> keyboards = s.keys.SysopKeyboards;
  for (term::SysopKeyboard* keyboard : keyboards) {
    if (std::find(s.keys.SysopKeyboards.begin(), s.keys.SysopKeyboards.end(), keyboard) ==
        s.keys.SysopKeyboards.end()) {
      continue;
    }
    while (!keyboard->Gone()) {
      std::optional<term::Key> key = keyboard->PollKey();
      if (!key) break;
      if (s.sysop.HotKeysOn && ActOnHotKey(s, *key)) continue;
      s.keys.LocalKeys.push_back(*key);
    }
  }
  ConsoleLost(s);
}

std::optional<term::Key> TakeSysopKey(Session& s) {
  if (s.keys.LocalKeys.empty()) return std::nullopt;
  term::Key key = s.keys.LocalKeys.front();
  s.keys.LocalKeys.pop_front();
  return key;
}

std::optional<uint8_t> TakeCallerByte(Session& s) {
  if (!Remote(s) || s.line->BytesWaiting() <= 0) return std::nullopt;
  std::optional<uint8_t> b = s.line->ReadByte();
  if (b) s.keys.LastCallerKey = Now(s.clock);
  return b;
}

bool CallerTypedAhead(Session& s) {
  return !s.answers.TypeAhead.empty() || (Remote(s) && s.line->BytesWaiting() > 0);
}

void DropCallerTypeAhead(Session& s) {
  constexpr int kDroppedAtOnce = 4096;
  s.answers.TypeAhead.clear();
  for (int i = 0; i < kDroppedAtOnce && TakeCallerByte(s); ++i) {
  }
}

bool SysopPresent(const Session& s) {
  return std::any_of(s.keys.SysopKeyboards.begin(), s.keys.SysopKeyboards.end(),
                     [&](const term::SysopKeyboard* k) {
                       // A headless console reads no keys, though it has not "gone".
                       if (k == &s.console && s.console.Headless()) return false;
                       return !k->Gone();
                     });
}

bool AnyoneCanAnswer(const Session& s) {
  if (machine::HangUpSignalled(s.HangUpSignal)) return false;
  return s.line != nullptr || SysopPresent(s);
}

void WaitForKeys(Session& s, bool& woke) {
  UpdateCaller(s);
  // A source that polls readable and then yields nothing (a partial key
  // sequence, a hang-up not yet seen as one) must not turn into a spin.
  if (woke) s.clock.Sleep(20);
  std::vector<int> fds;
  fds.reserve(s.keys.SysopKeyboards.size() + 1);
  if (s.line) fds.push_back(s.line->PollFd());
  for (const term::SysopKeyboard* keyboard : s.keys.SysopKeyboards) {
    if (!keyboard->Gone()) fds.push_back(keyboard->PollFd());
  }
  woke = s.clock.WaitReadable(fds, 1000);
}

}  // namespace door

// The nodes' console sockets as vorrel's main uses them (see node_console_setup.h).
#include "game/node_console_setup.h"

#include <unistd.h>

#include <cmath>
#include <iostream>

#include "door/key_source.h"
#include "door/session_end.h"
#include "door/terminal.h"
#include "machine/basic_text.h"

namespace game {
namespace {

// How the caller reached this door, in the words of `vorrel --nodes`.
std::string LineKind(const door::Session& s) {
  if (s.start.LocalMode) return "local";
  switch (s.start.Link) {
    case door::CallerLink::Stdio:
      return "standard I/O";
    case door::CallerLink::Connect:
      return "socket";
    case door::CallerLink::FromDropFile:
      break;
  }
  return s.start.ComPortName.rfind("socket ", 0) == 0 ? "telnet socket" : "serial";
}

nodes::attach::NodeStatus StatusOf(const door::Session& s, const Game& g) {
  nodes::attach::NodeStatus st;
  st.caller = machine::TrimRight(s.PlayerName);
  st.line = LineKind(s);
  st.maze = g.MazeLoaded ? g.MazeNumber : 0;
  st.room = g.MazeLoaded && g.p.Loaded ? g.p.Me.CurrentRoom : 0;
  if (s.sysop.ClockRunning) st.minutes_left = static_cast<int>(door::MinutesLeft(s).count());
  const std::chrono::seconds idle = door::Now(s.clock) - s.keys.LastCallerKey;
  st.idle_seconds = static_cast<int>(std::max<int64_t>(idle.count(), 0));
  return st;
}

}  // namespace

void PublishNodeConsole(door::Session& s, Game& g, nodes::NodeConsole& console) {
  s.keys.Shared = &console;
  // An attached terminal's keyboard is read by the key source as the console's is.
  console.OnAttach([&s](term::SysopKeyboard& k) { door::AddSysopKeyboard(s, k); },
                   [&s](term::SysopKeyboard& k) { door::RemoveSysopKeyboard(s, k); });
  s.PublishConsole = [&s, &g, &console] {
    std::optional<int> wanted;
    if (s.start.Door32) wanted = s.start.Node;
    // Standard error may be the screen of the caller (standard I/O) or of
    // the sysop's drawn console; a note there would only garble it.
    const bool quiet =
        door::StandardErrorIsCallers(s) || (isatty(STDERR_FILENO) && !console.Headless());
    console.Publish(
        wanted, [&s, &g] { return StatusOf(s, g); },
        [quiet](const std::string& note) {
          if (!quiet) std::cerr << "vorrel: " << note << "\n";
        });
  };
}

}  // namespace game

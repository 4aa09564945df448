// Session start-up: the banner, the command line, the door configuration
// file and the BBS's drop file, the serial port, the colour mode, the name
// rule, the clock and the two start-up questions.
#include "door/start_up.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "door/drop_file.h"
#include "door/error_scope.h"
#include "door/session_end.h"
#include "door/terminal.h"
#include "machine/basic_text.h"
#include "machine/caller_links.h"
#include "machine/errors.h"
#include "machine/record_file.h"
#include "machine/serial_link.h"
#include "term/utf8_line.h"

namespace door {
namespace {

// "A multi-player maze adventure for the BBS" and "Vanterro, 1990", stored
// with the key character first and every character shifted up by it, so
// the maker's line can't be changed with a text editor.
constexpr char kStoredBanner[] =
    "\x41\x82\x61\xae\xb6\xad\xb5\xaa\x6e\xb1\xad\xa2\xba\xa6\xb3\x61\xae\xa2\xbb\xa6\x61\xa2"
    "\xa5\xb7\xa6\xaf\xb5\xb6\xb3\xa6\x61\xa7\xb0\xb3\x61\xb5\xa9\xa6\x61\x83\x83\x94\x97\xa2"
    "\xaf\xb5\xa6\xb3\xb3\xb0\x6d\x61\x72\x7a\x7a\x71";

constexpr size_t kBanner1Length = 41, kBanner2Length = 14;
constexpr size_t kMaxLocalName = 255;

// A text file's contents; a missing one is error 53 at `location`.
std::string ReadText(const std::string& path, int location) {
  std::optional<std::string> text = machine::ReadWholeFile(path);
  if (!text) throw machine::FileError(machine::err::kFileNotFound, path + ": not found", location);
  return std::move(*text);
}

// The one local line input of the door: the sysop's name at a "LOCAL"
// start, read from the sysop's keyboards before any hot key is live.
std::string ReadLocalName(Session& s) {
  s.screen.Print("What is your name? ");
  s.console.Present(s.screen);
  std::string name;
  bool woke = false;
  for (;;) {
    // A terminal that has gone ends the start here, as a hang-up signal does.
    PollSysopKeys(s);
    CheckCarrier(s);
    std::optional<term::Key> key = TakeSysopKey(s);
    if (!key) {
      WaitForKeys(s, woke);
      continue;
    }
    woke = false;
    if (key->extended) continue;
    if (key->code == term::plain::kEnter) break;
    if (key->code == term::plain::kBackspace || key->code == term::plain::kRubOut) {
      if (!name.empty()) {
        name.pop_back();
        s.screen.Print(s.caller.LocalErase);
      }
    } else if (key->code >= 32 && name.size() < kMaxLocalName) {
      name.push_back(static_cast<char>(key->code));
      s.screen.Print(std::string(1, static_cast<char>(key->code)));
    }
    s.console.Present(s.screen);
  }
  s.screen.NewLine();
  return name;
}

// The caller's time from a number of minutes, clamped so a silly number
// can't overflow the clock.
std::chrono::seconds Allowance(double minutes) {
  return std::chrono::seconds{
      static_cast<int64_t>(std::floor(std::clamp(minutes, -1e7, 1e7) * 60))};
}

// The start cannot go on: `why` becomes the line main prints on standard
// error once the terminal is handed back, and the run ends at once.
[[noreturn]] void RefuseStart(Session& s, const std::string& why) {
  if (s.StartFailure.empty()) s.StartFailure = why;
  ReturnToBbs(s);
}

// A local game needs the sysop's terminal: without one nobody could answer,
// so it ends at once instead of waiting for keys that cannot come. The play
// screen and the status line need all of 80x25.
void RequireConsole(Session& s) {
  if (s.console.Headless()) {
    RefuseStart(s,
                "a local game needs the sysop's terminal, and standard output is not a terminal; "
                "start it from a terminal, or give the door configuration file for a caller");
  }
  if (!s.console.BigEnough()) {
    RefuseStart(s,
                "a local game needs a terminal of at least 80 columns by 25 rows; enlarge "
                "this one and start again");
  }
}

// The "LOCAL" start's mode: local colours, nothing for a caller.
void SetLocalStartMode(Session& s) {
  s.caller.AnsiMode = true;
  s.caller.LocalColours = true;
  s.caller.EscapeChar.clear();
  for (auto& seq : s.caller.ColourSequences) seq.clear();
  s.caller.ClearSequence.clear();
}

// A problem with what the BBS handed over that the door works around; the
// sysop finds it on standard error. Under standard I/O a terminal there is
// the caller's screen, which it must not clutter.
void Note(Session& s, const std::string& text) {
  TellSysop(s, text);
}

// Turns the thin line on when the session wants it and the caller's
// terminal can take it, and otherwise keeps a copy of a colour caller's
// screen for a repaint. Plain callers and those of no stated mode get every
// byte as it is: without colour mode there is no cursor positioning to
// send only the changes with, or to repaint a screen with.
void StartThinLine(Session& s) {
  if (!Remote(s)) return;
  const bool colour = s.caller.AnsiMode && !s.caller.EscapeChar.empty();
  if (s.start.ThinWanted && !colour) {
    Note(s, "--thin (THIN=1) is ignored: the caller's terminal is not in colour mode");
  }
  if (!colour) return;
  if (s.start.ThinWanted) {
    s.caller.Thin = std::make_unique<term::ThinScreen>();
  } else {
    s.caller.CallerCopy = std::make_unique<term::CallerModel>();
  }
}

// Nothing can go on: the reason goes to standard error for the sysop and,
// through the error trap, into the error log, and the session ends.
[[noreturn]] void StartUpFailure(Session& s, int number, const std::string& why) {
  if (s.StartFailure.empty()) s.StartFailure = why;
  throw machine::FileError(number, why, s.ErrorLocation);
}

std::string DropFilePath(const Session& s) {
  return s.start.DropFileOverride.empty() ? s.start.ConfigLines[3] : s.start.DropFileOverride;
}

void WrapForUtf8(Session& s) {
  if (s.start.Utf8Caller && s.line) s.line = term::Utf8Line(std::move(s.line));
}

std::unique_ptr<machine::CallerLine> OpenPlatformLine(const LineRequest& r) {
  switch (r.kind) {
    case LineRequest::Kind::TelnetSocket:
      return machine::AdoptTelnetSocket(r.fd);
    case LineRequest::Kind::SerialDescriptor:
      return machine::AdoptSerialLine(r.fd);
    case LineRequest::Kind::Connect:
      return machine::ConnectSocketLine(r.host, r.port);
    case LineRequest::Kind::Stdio:
      break;
  }
  return machine::StdioLine();
}

// Opens a line other than a named serial port. A line that cannot be had
// is a device error for the trap (StartFailureText says it plainly).
void OpenLinkLine(Session& s, const LineRequest& r) {
  try {
    s.line = s.OpenLink ? s.OpenLink(r) : OpenPlatformLine(r);
  } catch (const machine::FileError& e) {
    throw machine::FileError(e.number, e.what(), where::kSerialPort);
  }
  WrapForUtf8(s);
  s.PortOpen = true;
}

// The line the command line names: standard I/O or a socket to connect to.
void OpenOptionLine(Session& s) {
  LineRequest r;
  if (s.start.Link == CallerLink::Stdio) {
    r.kind = LineRequest::Kind::Stdio;
    s.start.ComPortName = "stdio";
    s.start.ConnectSpeed = "Stdio";
  } else {
    r.kind = LineRequest::Kind::Connect;
    r.host = s.start.ConnectHost;
    r.port = s.start.ConnectPort;
    s.start.ComPortName = s.start.ConnectHost + ":" + std::to_string(s.start.ConnectPort);
    s.start.ConnectSpeed = "Socket";
  }
  OpenLinkLine(s, r);
}

void RemoteSetUp(Session& s) {
  s.start.TimeAllowance = Allowance(kRemoteMinutes);
  s.start.ComPortName = s.start.DropFileLines[29];
  static constexpr int kSpeeds[4] = {2400, 300, 1200, 9600};
  double code = machine::Val(s.start.DropFileLines[2]);
  if (code != 0 && code != 1 && code != 2 && code != 3) {
    throw machine::FileError(machine::err::kBadSpeedCode,
                             "speed code " + s.start.DropFileLines[2] + " outside 0 to 3",
                             where::kDropFile);
  }
  const int speed = kSpeeds[static_cast<int>(code)];
  // The port runs at the caller's speed, unless the configuration fixes it at 19200.
  const int port_speed = s.start.ConfigLines[4] == "19200" ? 19200 : speed;
  if (s.start.DropFileLines[6] == "COLOR") {
    SetColourMode(s);
  } else if (s.start.DropFileLines[6] == "MONO") {
    SetPlainMode(s);
  }
  s.caller.SendLineFeed = true;
  const bool seven_even = !s.start.DropFileLines[27].empty() && s.start.DropFileLines[27][0] == '7';
  s.start.ConnectSpeed = std::to_string(speed);
  ErrorScope at(s, where::kSerialPort);
  if (s.start.Link != CallerLink::FromDropFile) {
    OpenOptionLine(s);
    return;
  }
  s.line = s.OpenLine ? s.OpenLine(s.start.ComPortName, port_speed, seven_even)
                      : machine::OpenSerialLink(s.start.ComPortName, port_speed, seven_even);
  WrapForUtf8(s);
  s.PortOpen = true;
}

// The remote set-up from DOOR32.SYS: the caller's name, time, colour and the
// line the BBS handed over (or the one the command line names instead).
void Door32SetUp(Session& s, std::string_view text) {
  const Door32 d = ParseDoor32(text);
  s.start.Door32 = true;
  s.start.Node = d.node;
  for (const std::string& note : d.notes) Note(s, note);
  if (!d.comm_type) {
    StartUpFailure(s, machine::err::kPastEnd,
                   "the drop file " + DropFilePath(s) +
                       " is a DOOR32.SYS without a comm type on its first line; the BBS must "
                       "write 0 (local), 1 (serial) or 2 (telnet) there");
  }
  s.PlayerName = d.caller_name;
  s.start.DropFileLines[1] = d.caller_name;

  const bool on_option_line = s.start.Link != CallerLink::FromDropFile;
  if (*d.comm_type == CommType::Local && !on_option_line) {
    s.start.LocalMode = true;
    s.start.ConnectSpeed = "Local";
    const long long minutes = d.time_left.value_or(0);
    s.start.TimeAllowance =
        Allowance(static_cast<double>(minutes > 0 && minutes < 999 ? minutes : 999));
    RequireConsole(s);
    return;
  }
  if (!on_option_line && d.handle == kNoHandle) {
    StartUpFailure(s, machine::err::kDeviceUnavailable,
                   "DOOR32.SYS names no inherited line (handle -1); when the caller is on "
                   "standard input and output start the door with --stdio, when on a socket "
                   "to connect to with --socket PORT");
  }
  // Without a name a remote caller would become SYSOP, with the sysop's
  // rights: that is for the console only.
  if (d.caller_name.empty()) {
    StartUpFailure(s, machine::err::kPastEnd,
                   "DOOR32.SYS has no caller name (lines 6 and 7 are empty or missing); the "
                   "BBS must write the caller's real name or handle there");
  }
  s.start.TimeAllowance = Allowance(static_cast<double>(RemoteAllowance(d)));
  if (WantsColour(d)) {
    SetColourMode(s);
  } else {
    SetPlainMode(s);
  }
  s.caller.SendLineFeed = true;
  const std::optional<long long> baud = ParseWholeNumber(d.baud);
  ErrorScope at(s, where::kSerialPort);
  if (on_option_line) {
    OpenOptionLine(s);
  } else {
    LineRequest r;
    r.kind = *d.comm_type == CommType::Serial ? LineRequest::Kind::SerialDescriptor
                                              : LineRequest::Kind::TelnetSocket;
    r.fd = d.handle;
    s.start.ComPortName =
        (*d.comm_type == CommType::Serial ? "serial " : "socket ") + std::to_string(d.handle);
    s.start.ConnectSpeed = *d.comm_type == CommType::Serial ? "Serial" : "Telnet";
    OpenLinkLine(s, r);
  }
  if (baud && *baud > 0 && *baud < 10000000) s.start.ConnectSpeed = std::to_string(*baud);
}

void ApplyNameRule(Session& s) {
  if (s.PlayerName.empty()) s.PlayerName = "SYSOP";
  size_t dot = s.PlayerName.find('.');
  if (dot != std::string::npos) s.PlayerName[dot] = ' ';
  s.PlayerName = machine::TrimRight(s.PlayerName);
}

void Instructions(Session& s) {
  ClearScreen(s, "");
  ErrorScope at(s, where::kInstructions);
  for (const std::string& line : SplitLines(ReadText("INSTR.VRL", where::kInstructions))) {
    SendLine(s, line);
  }
  PauseForKey(s);
  ClearScreen(s, "");
}

// A door start: the door configuration file, then the drop file it names.
void DoorFileStart(Session& s) {
  ErrorScope config(s, where::kConfigFile);
  s.start.ConfigLines = ParseDoorConfig(ReadText(s.start.Argument, where::kConfigFile));
  s.start.BbsName = s.start.ConfigLines[0];

  ErrorScope drop_file(s, where::kDropFile);
  const std::string drop_path = DropFilePath(s);
  const std::string drop = ReadText(drop_path, where::kDropFile);
  if (IsDoor32Name(drop_path) || LooksLikeDoor32(drop)) {
    Door32SetUp(s, drop);
    return;
  }
  // Lines past entry 35 are read and dropped; no used entry sees them.
  s.start.DropFileLines = ParseDropFile(drop);
  s.PlayerName = s.start.DropFileLines[1];
  // A line named on the command line makes the call remote whatever
  // entry 28 says: the sysop has said where the caller is.
  if (s.start.DropFileLines[28] == "LOCAL" && s.start.Link == CallerLink::FromDropFile) {
    s.start.LocalMode = true;
    s.start.ConnectSpeed = "Local";
    s.start.TimeAllowance = Allowance(machine::Val(s.start.DropFileLines[5]));
    RequireConsole(s);
  } else {
    RemoteSetUp(s);
  }
}

// The one line standard error gets for a start that failed with `e`: what
// is wrong and what to do about it.
std::string StartFailureText(const Session& s, const machine::FileError& e) {
  const bool missing = e.number == machine::err::kFileNotFound;
  switch (e.location >= 0 ? e.location : s.ErrorLocation) {
    case where::kConfigFile:
      if (missing) {
        return "the door configuration file " + s.start.Argument +
               " is not there; give its path as the last argument (see vorrel --help), or "
               "LOCAL for a game at the console";
      }
      return "the door configuration file " + s.start.Argument + " cannot be read (" + e.what() +
             "); check its path and permissions";
    case where::kDropFile:
      if (missing) {
        return "the drop file " + DropFilePath(s) + " is not there; " +
               (s.start.DropFileOverride.empty()
                    ? "line 4 of " + s.start.Argument + " must name the drop file the BBS writes"
                    : std::string("--drop must name the drop file the BBS writes"));
      }
      if (e.number == machine::err::kBadSpeedCode) {
        return "the drop file " + DropFilePath(s) + " has " + e.what() +
               " on its line 2; the BBS must write 0 (2400), 1 (300), 2 (1200) or 3 (9600)";
      }
      return "the drop file " + DropFilePath(s) + " cannot be read (" + e.what() +
             "); check its path and permissions";
    case where::kSerialPort:
      if (s.start.Link == CallerLink::Connect) {
        return "cannot reach the caller's line at " + s.start.ComPortName + " (" + e.what() +
               "); check that the BBS listens there before it starts the door";
      }
      if (s.start.Door32) {
        return std::string("the caller's line from DOOR32.SYS cannot be used (") + e.what() +
               "); check that the BBS hands the door its socket or line";
      }
      return "the caller's port " + s.start.ComPortName + " cannot be opened (" + e.what() +
             "); check entry 29 of the drop file and the port's permissions";
    default:
      return e.what();
  }
}

}  // namespace

void PrepareBanner(Session& s) {
  const std::string_view stored(kStoredBanner, sizeof kStoredBanner - 1);
  const uint8_t key = static_cast<uint8_t>(stored[0]);
  std::string plain;
  for (char c : stored.substr(1)) plain.push_back(static_cast<char>(static_cast<uint8_t>(c) - key));
  s.start.BannerLine1 = plain.substr(0, kBanner1Length);
  s.start.BannerLine2 = plain.substr(kBanner1Length, kBanner2Length);
}

void StartSession(Session& s, const DoorOptions& options) {
  static_cast<DoorOptions&>(s.start) = options;
  PrepareBanner(s);
  s.screen.Clear();
  if (s.start.Argument.empty()) s.start.Argument = "LOCAL";
  s.random.Seed(s.clock.SecondsSinceMidnight());
  s.screen.SetColour(13, 0);
  ErrorStep(s, where::kStartUp);

  if (s.start.Argument != "LOCAL") {
    try {
      DoorFileStart(s);
      StartThinLine(s);
    } catch (const machine::FileError& e) {
      if (s.StartFailure.empty()) s.StartFailure = StartFailureText(s, e);
      throw;
    }
  } else {
    s.start.LocalMode = true;
    RequireConsole(s);
    s.PlayerName = ReadLocalName(s);
    SetLocalStartMode(s);
    s.start.ConnectSpeed = "Local";
    s.start.TimeAllowance = Allowance(999);
    s.start.BbsName = "DOS";
  }

  s.keys.LastCallerKey = Now(s.clock);
  if (s.PublishConsole) s.PublishConsole();
  s.sysop.HotKeysOn = true;
  ApplyNameRule(s);
  StartClock(s);

  if (machine::UpperCase(ReadAnswer(
          s, "You must have ANSI.SYS installed to continue.  Continue anyway? (Y/n) ")) == "N")
    SessionEnd(s);

  SendLine(s, "Please make sure your NUM LOCK key is on.");
  PauseForKey(s);

  if (machine::UpperCase(ReadAnswer(s, "Would you like instructions? (y/N) ", {.max = 1})) == "Y")
    Instructions(s);
  // The roster is read next, by the layer above.
  ErrorStep(s, where::kRoster);
}

}  // namespace door

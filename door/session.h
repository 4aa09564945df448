// One run of the door: the machine pieces it talks to, and its state in the
// parts that use it (start-up's findings, the caller's terminal, the answer
// reader, the key source, the sysop's controls). Passed explicitly; nothing
// of it is global.
#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/caller_line.h"
#include "machine/clock.h"
#include "machine/random.h"
#include "machine/shell.h"
#include "term/ansi_interpreter.h"
#include "term/console.h"
#include "term/key.h"
#include "term/screen.h"
#include "term/thin_screen.h"

namespace door {

// Ends the run: thrown by ReturnToBbs and caught in main (and in tests).
struct SessionOver {
  int status = 0;
};

// Where in the program an error arose; the error trap reports and logs it.
namespace where {
inline constexpr int kNone = 0;
inline constexpr int kStartUp = 100;
inline constexpr int kConfigFile = 110;
inline constexpr int kDropFile = 120;
inline constexpr int kSerialPort = 130;
inline constexpr int kInstructions = 140;
inline constexpr int kDataFiles = 145;  // the start-up check that the data files can be written
inline constexpr int kRoster = 150;
inline constexpr int kPlayerFile = 200;
inline constexpr int kMessageFile = 300;
inline constexpr int kMazeList = 400;
inline constexpr int kRoomFile = 410;
inline constexpr int kDisplayFiles = 500;
inline constexpr int kGame = 600;
inline constexpr int kShell = 700;
inline constexpr int kSessionEnd = 800;
}  // namespace where

// The twelve colour names of the door.
enum class Colour {
  Blue,
  Green,
  Red,
  LightRed,
  White,
  LightGreen,
  LightCyan,
  Yellow,
  Warning,
  BrightWhite,
  Reverse,
  BlinkingWhite,
};

// A caller's line other than the serial port a classic drop file names:
// what DOOR32.SYS or the command line says the BBS handed over.
struct LineRequest {
  enum class Kind {
    TelnetSocket,      // an inherited socket on which the door speaks telnet
    SerialDescriptor,  // an inherited, already opened serial line
    Stdio,             // the door's own standard input and output
    Connect,           // a socket the door connects to: plain bytes
  };
  Kind kind = Kind::Stdio;
  int fd = -1;  // the inherited descriptor
  std::string host;
  int port = 0;
};

// Where the command line says the caller is; FromDropFile keeps the drop
// file's word (its serial port, or DOOR32.SYS's descriptor).
enum class CallerLink { FromDropFile, Stdio, Connect };

// A moment on the session's clock (its Now(), in seconds), which goes on
// across midnight; deadlines and the time limit are kept as these.
struct SessionClock {
  using rep = int64_t;
  using period = std::ratio<1>;
  using duration = std::chrono::seconds;
  using time_point = std::chrono::time_point<SessionClock>;
  static constexpr bool is_steady = true;
};
using Moment = SessionClock::time_point;

inline Moment Now(const machine::Clock& clock) {
  return Moment{std::chrono::seconds{clock.Now()}};
}

// What the command line asks of the start, handed to StartSession.
struct DoorOptions {
  // The one argument: the door configuration file, or "LOCAL" (or nothing)
  // for a game at the console.
  std::string Argument{};
  CallerLink Link = CallerLink::FromDropFile;
  std::string ConnectHost = "127.0.0.1";  // with CallerLink::Connect
  int ConnectPort = 0;
  bool Utf8Caller = false;         // the caller's terminal speaks UTF-8, not CP437
  std::string DropFileOverride{};  // a drop file path in place of configuration line 4
  bool ThinWanted = false;         // send the caller only what changed on the screen
};

// What start-up makes of the options (kept as they were given, the
// argument "LOCAL" when there was none), the door configuration file and
// the BBS's drop file: written while the session starts, read from then on.
struct StartUp : DoorOptions {
  std::array<std::string, 5> ConfigLines;     // lines 1..5 of the door configuration file at [0..4]
  std::array<std::string, 36> DropFileLines;  // entries 1..35; [0] unused
  // What DOOR32.SYS said, when the drop file was one.
  bool Door32 = false;
  int Node = 1;

  bool LocalMode = false;
  std::string BbsName;
  std::string ConnectSpeed;  // as the status line names the link: "2400", "Local", "Telnet"
  std::chrono::seconds TimeAllowance{0};  // the caller's time for this call
  std::string ComPortName;                // the caller's line, as the sysop is told of it
  std::string ProgramTitle = "Vorrel!";
  std::string VersionText = "Version 2.3";
  std::string BannerLine1;
  std::string BannerLine2;
};

// The caller's terminal as the door drives it: the mode's sequences, the
// bytes not yet written, the lines counted towards the page pause, and the
// copy of the caller's screen a thin line or a repaint works from.
struct CallerTerminal {
  // Erases the character before the cursor, on the local screen and on the caller's.
  static constexpr std::string_view LocalErase = "\x1d \x1d";
  static constexpr std::string_view RemoteErase = "\b \b";

  bool AnsiMode = false;
  bool LocalColours = false;  // colour mode and "LOCAL" starts set local colours and clear
  bool SendLineFeed = false;
  std::string EscapeChar;                       // ESC in colour mode, else empty
  std::array<std::string, 12> ColourSequences;  // by Colour; empty outside colour mode
  std::string ClearSequence;
  int LineCount = 0;
  // While set, a full count of lines does not pause (the shell's drop and
  // return are one message; their pause comes after it).
  bool PagePauseHeld = false;
  std::string Buffer;  // bytes for the caller not yet written (one write per operation)
  // The caller's screen when only changes are sent (a colour caller who
  // asked for it); null otherwise, and the bytes go out as they are.
  std::unique_ptr<term::ThinScreen> Thin;
  // Otherwise, for a colour caller, what the bytes sent draw there: what
  // Ctrl+R repaints the caller's screen from.
  std::unique_ptr<term::CallerModel> CallerCopy;
};

// What ReadAnswer keeps between and during its calls.
struct AnswerReader {
  std::string TypeAhead;  // keys stacked with ';' for the next answers
  Moment IdleDeadline{};  // when the prompt now waiting sends the caller back
  // The answer a prompt is waiting for, while ReadAnswer waits (a chat that
  // cuts in discards it); null between prompts.
  std::string* Typing = nullptr;
};

// Where keys come from (door/key_source.h).
struct KeySource {
  explicit KeySource(term::SysopKeyboard* console) : SysopKeyboards{console} {}
  std::deque<term::Key> LocalKeys;  // sysop keys read and not yet taken
  // Every keyboard of the sysop's that the key source reads: the console
  // first, then any terminal attached later.
  std::vector<term::SysopKeyboard*> SysopKeyboards;
  // The console's keyboards told apart, when it has several (a node console
  // with terminals attached); null for a console of one keyboard.
  const term::SharedKeyboards* Shared = nullptr;
  bool ConsoleLost = false;  // the console's terminal has hung up and was dealt with
  Moment LastCallerKey{};    // when the caller last typed
};

// Which of the sysop's hot keys has its handler running, and a second press
// of it held until that is done (door/sysop.cpp's alone).
struct HotKeyHandlers {
  bool InChat = false;
  bool HeldChat = false;  // F7 pressed during a chat: runs when that chat is over
  bool InShell = false;
  bool HeldShell = false;  // Alt+D pressed during a drop to the shell
  bool InSysopReturn = false;
};

// The sysop's controls: the caller's time limit and its figure on the
// status line, and the hot keys.
struct SysopControls {
  Moment TimeLimitEnd{};
  bool ClockRunning = false;             // StartClock has run: the time checks and the figure apply
  bool WarningArmed = false;             // the three-minute warning is still to come
  std::chrono::minutes MinutesShown{0};  // the figure the status line shows now
  // Start-up has installed the hot keys: F7, F10 and Alt+D act. Keys are
  // read before it as well; until then these three are ordinary keys.
  bool HotKeysOn = false;
  HotKeyHandlers Handlers;
};

// Waiting for the data lock while another node holds it (door/busy_node.h).
struct LockWait {
  bool BusyNoteShown = false;  // the caller is being told to wait
  // A wait has run out once: the node that holds the lock is stuck, so the
  // session's later waits (the error trap's store above all) are short.
  bool LockGaveUp = false;
};

// The error trap and the end (door/session_end.cpp, door/error_scope.h):
// where the program is, what the trap and the end have done so far, and
// why the start failed.
struct EndState {
  int ErrorLocation = where::kNone;
  bool Ending = false;  // SessionEnd has begun at least once
  // The local maze save was tried: a failed one is reported once by the
  // trap, whose own end then goes on to the banner without asking again.
  bool MazeSaveTried = false;
  bool Trapping = false;
  // Why the start failed, said once on standard error by main when the run
  // is over (what is wrong and what to do); empty when the start went well.
  std::string StartFailure;
};

struct Session {
 private:
  StartUp start_;
  friend StartUp& WriteStartUp(Session& s);

 public:
  Session(term::Screen& screen, term::Console& console, machine::Clock& clock,
          machine::Random& random, machine::Shell& shell)
      : screen(screen),
        console(console),
        clock(clock),
        random(random),
        shell(shell),
        ansi(screen),
        keys(&console) {}

  // The machine.
  term::Screen& screen;
  term::Console& console;
  machine::Clock& clock;
  machine::Random& random;
  machine::Shell& shell;
  term::AnsiInterpreter ansi;  // the local screen's interpreter for pictures
  std::unique_ptr<machine::CallerLine>
      line;  // the caller; null until opened, and in local sessions
  // Opens the caller's line by name, speed and framing (7 bits even parity
  // when true); unset means the real serial port. Tests hand in a fake here.
  std::function<std::unique_ptr<machine::CallerLine>(const std::string& port, int speed,
                                                     bool seven_even)>
      OpenLine;
  // Opens a caller's line of another kind; unset means the platform's own.
  std::function<std::unique_ptr<machine::CallerLine>(const LineRequest&)> OpenLink;
  // Set by main's SIGHUP/SIGTERM handler to the signal's number: the line or
  // the terminal is gone. The door clears a SIGHUP that was the sysop's
  // terminal closing in a remote call (the caller plays on).
  volatile std::sig_atomic_t* HangUpSignal = nullptr;

  // Start-up's findings: written while the session starts, through
  // WriteStartUp (door/start_up.h) alone, and only read from then on.
  const StartUp& start = start_;
  CallerTerminal caller;
  AnswerReader answers;
  KeySource keys;
  SysopControls sysop;

  // The caller's name: start-up's, then the stored record's once it is read.
  std::string PlayerName;

  // Whether the caller's line is open: the end drops it (DTR) only then.
  bool PortOpen = false;

  LockWait lock_wait;
  EndState end;

  // Hooks that the layers above hand the door, so that no call points up.
  // SessionEnd step 1: store the player record (set once it is loaded).
  std::function<void()> StorePlayer;
  // SessionEnd step 2: the local maze save (set once a maze is loaded). The
  // door asks the sysop first and calls this only on "Y".
  std::function<void()> SaveMazeState;
  // Set while the caller answers a prompt of a screen drawn by position (the
  // play screen): the lines of a chat or of the sysop's drop to the shell
  // scroll such a screen, so it is drawn anew, prompt included, after them.
  std::function<void()> RedrawAfterChat;
  // Start-up, once the node's number is known: opens the sysop's console to
  // attached terminals (unset: nothing to open).
  std::function<void()> PublishConsole;
};

}  // namespace door

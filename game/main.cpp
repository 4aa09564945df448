// vorrel: the door. Builds the machine's pieces and one Session, then runs
// the session's flow under the error trap; the exit status comes from how
// the session ended (0 when the caller goes back to the BBS).
//
// Command line: options, then the door configuration file (or LOCAL) as the
// last argument, used verbatim; see Usage().
//
// Environment: VORREL_SEED=<number> fixes the dice, so scripted end-to-end
// runs repeat exactly.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "door/session_end.h"
#include "door/start_up.h"
#include "game/init_data_dir.h"
#include "game/node_console_setup.h"
#include "game/play.h"
#include "league/bulletin_files.h"
#include "league/league.h"
#include "machine/clock.h"
#include "term/console.h"
#include "machine/random.h"
#include "term/screen.h"
#include "machine/settings.h"
#include "machine/shell.h"
#include "machine/version.h"
#include "players/data_access.h"
#include "players/messages.h"
#include "players/players.h"

namespace {

// Set to the signal on SIGHUP or SIGTERM: the caller's line or the terminal
// is gone (and, for `vorrel --attach`, on the others that would end it).
volatile std::sig_atomic_t hang_up = 0;

void OnHangUp(int sig) {
  hang_up = sig;
}

void InstallSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnHangUp;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting poll wakes up and sees the flag
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write fails with EFBIG and the save that made
  // it takes its failed path (its temporary file removed), instead of the
  // signal ending the door mid-save with the terminal still in raw mode.
  std::signal(SIGXFSZ, SIG_IGN);
}

// `vorrel --attach` holds the terminal in its own mode on the alternate
// screen: every signal that would end it ends its watch instead, so the
// terminal is handed back and the reason said. (Ctrl+C reaches it as a key,
// the terminal being raw; these come from elsewhere.)
void InstallAttachSignals() {
  InstallSignals();
  struct sigaction sa {};
  sa.sa_handler = OnHangUp;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                  SIGPOLL, SIGPWR})
    sigaction(sig, &sa, nullptr);
}

const char kUsage[] =
    "usage: vorrel [options] <door configuration file>\n"
    "       vorrel LOCAL          a game at the console (also with no argument)\n"
    "\n"
    "The last argument is always the door configuration file, used exactly as given.\n"
    "Options (before it):\n"
    "  --stdio              the caller is on standard input and output (a BBS's\n"
    "                       standard I/O door); the door draws no sysop screen\n"
    "  --socket [HOST:]PORT connect to the caller's line at HOST:PORT (HOST\n"
    "                       127.0.0.1 when left out); plain bytes, no telnet\n"
    "  --utf8               the caller's terminal speaks UTF-8 instead of CP437\n"
    "  --thin               send a colour caller only what changed on the screen\n"
    "                       (THIN=1 in vorrel.cfg does the same for every caller)\n"
    "  --drop FILE          the drop file, in place of line 4 of the configuration file\n"
    "  --init DIR           make DIR a data directory from the installed sample data\n"
    "  --league-key         make this BBS's league key once and print its line for\n"
    "                       the members file (alone)\n"
    "  --league-run [-v]    the league's exchange over every LEAGUE_LINK= (alone)\n"
    "  --league-export DIR  write this BBS's league packet into DIR (alone)\n"
    "  --league-import DIR  take the league packets found in DIR (alone)\n"
    "  --bulletins DIR      write the score bulletins into DIR (alone)\n"
    "  --help, -h           this text\n"
    "  --version            the program's version\n"
    "The sysop's own commands, alone on the line: vorrel --nodes [--json] lists\n"
    "the doors running here; vorrel --attach [NODE] shows one's sysop screen.\n"
    "Without --stdio or --socket the drop file says where the caller is: the\n"
    "serial port of a classic drop file, or DOOR32.SYS's inherited socket or line.\n";

// After a wrong command line: the usage alone, the options being one
// --help away.
const char kUsageLine[] =
    "usage: vorrel [options] <door configuration file>   (vorrel --help lists the options)\n";

struct Options {
  door::CallerLink link = door::CallerLink::FromDropFile;
  std::string host = "127.0.0.1";
  int port = 0;
  bool utf8 = false;
  bool thin = false;
  std::string drop;
  std::string argument;
};

// A TCP port, 1 to 65535, in decimal and nothing else.
std::optional<int> PortNumber(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 65535) return std::nullopt;
  return n;
}

// Fills `o` from argv; false (after a message) when the line is wrong.
bool ParseOptions(const std::vector<std::string>& args, Options& o) {
  if (args.empty()) return true;
  o.argument = args.back();
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string& a = args[i];
    // A value may not be the last argument: that is the configuration file.
    const bool has_value = i + 2 < args.size();
    if (a == "--stdio") {
      o.link = door::CallerLink::Stdio;
    } else if (a == "--utf8") {
      o.utf8 = true;
    } else if (a == "--thin") {
      o.thin = true;
    } else if (a == "--drop" && has_value) {
      o.drop = args[++i];
    } else if (a == "--socket" && has_value) {
      const std::string& where = args[++i];
      const size_t colon = where.rfind(':');
      if (colon != std::string::npos) {
        o.host = where.substr(0, colon);
        if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
          o.host = o.host.substr(1, o.host.size() - 2);
      }
      std::optional<int> port =
          PortNumber(colon == std::string::npos ? where : where.substr(colon + 1));
      if (!port || o.host.empty()) {
        std::cerr << "vorrel: --socket needs [HOST:]PORT with a port of 1 to 65535, not \"" << where
                  << "\"\n";
        return false;
      }
      o.link = door::CallerLink::Connect;
      o.port = *port;
    } else {
      const bool option = a.rfind("--", 0) == 0;
      std::cerr << "vorrel: " << a
                << (a == "--drop" || a == "--socket"
                        ? " needs a value before the configuration file"
                    : option ? ": no such option"
                             : ": the door configuration file goes last, after the options")
                << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (!args.empty() && args[0] == "--init") {
    if (args.size() == 2) return game::InitDataDirectoryCommand(args[1]);
    std::cerr << "vorrel: --init takes one argument, the data directory to make\n" << kUsageLine;
    return 2;
  }
  // Alone on the line: a word after it is an argument too many, whatever it
  // looks like.
  if (args.size() > 1 && (args[0] == "--version" || args[0] == "--help" || args[0] == "-h")) {
    std::cerr << "vorrel: " << args[0] << " stands alone: \"" << args[1]
              << "\" is one argument too many\n"
              << kUsageLine;
    return 2;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "vorrel " << machine::kReleaseVersion << "\n";
    return 0;
  }
  if (std::optional<int> status = league::RunLeagueCommand(args)) return *status;
  if (std::optional<int> status = league::RunBulletinsCommand(args)) return *status;
  if (args.size() <= 2 && !args.empty() && (args[0] == "--nodes" || args[0] == "--attach")) {
    if (args[0] == "--attach") {
      InstallAttachSignals();
    } else {
      InstallSignals();
    }
    return *game::RunNodeCommand(args, &hang_up);
  }
  // An option alone has lost its configuration file; as a file name it
  // would only end in "not found". (A file whose name begins with "-" is
  // still reached as ./-name.)
  if (args.size() == 1 && args[0].size() > 1 && args[0][0] == '-') {
    const bool known = args[0] == "--stdio" || args[0] == "--utf8" || args[0] == "--thin" ||
                       args[0] == "--socket" || args[0] == "--drop";
    std::cerr << "vorrel: " << args[0]
              << (known ? " goes before the door configuration file" : ": no such option") << "\n"
              << kUsageLine;
    return 2;
  }
  Options options;
  if (!ParseOptions(args, options)) {
    std::cerr << kUsageLine;
    return 2;
  }

  InstallSignals();
  machine::SystemClock clock;
  machine::SystemRandom random;
  if (const char* seed = std::getenv("VORREL_SEED")) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(seed, &end, 10);
    if (end != seed && *end == '\0') random.FixSeed(value);
  }
  machine::SystemShell shell;
  term::Screen screen;
  // Under standard I/O the terminal is the caller's: no sysop screen on it.
  std::unique_ptr<term::Console> console =
      term::MakeTerminalConsole(options.link == door::CallerLink::Stdio);
  // Every sysop terminal: the local one and one attached through the node's socket.
  nodes::NodeConsole node_console(*console, &hang_up);
  nodes::NodeShell node_shell(node_console, shell);
  door::Session s(screen, node_console, clock, random, node_shell);
  s.HangUpSignal = &hang_up;
  const door::DoorOptions door_options{
      .Argument = options.argument,
      .Link = options.link,
      .ConnectHost = options.host,
      .ConnectPort = options.port,
      .Utf8Caller = options.utf8,
      .DropFileOverride = options.drop,
      .ThinWanted = options.thin || machine::SettingIsOn(".", "THIN", false),
  };
  players::PlayerContext p;
  // Outlives the body: the error trap's SessionEnd still calls the maze-save
  // hook that refers to it after a failure has unwound the body.
  game::Game g(s, p);
  game::PublishNodeConsole(s, g, node_console);

  int status = 0;
  std::string fault;
  try {
    status = door::RunSession(s, [&] {
      door::StartSession(s, door_options);
      players::CheckDataWritable(s, p.Directory);
      players::LoadRoster(s, p);
      players::SessionStartChecks(s, p);
      players::CheckMailbox(s, p);
      game::GameEntry(g);
    });
  } catch (const std::exception& e) {
    // The last resort, for what the error trap does not know: a fault of
    // the program, no file or device failure.
    door::LogInternalError(s);
    fault = std::string("internal error ") + std::to_string(machine::err::kInternalError) + " (" +
            e.what() + "); the session ended without storing the player";
  }
  // The closing banner is out and the caller's line closed before the
  // bulletins are written, so the caller waits for none of it.
  if (s.StartFailure.empty() && fault.empty()) league::RefreshBulletins(p.Directory, clock);
  // The terminal is handed back before anything is said on it.
  console.reset();
  door::TellSysop(s, s.StartFailure);
  door::TellSysop(s, fault);
  return s.StartFailure.empty() && fault.empty() ? status : 1;
}

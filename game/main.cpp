// vorrel: the door. Builds the machine's pieces and one Session, then runs
// the session's flow under the error trap; the exit status comes from how
// the session ended (0 when the caller goes back to the BBS).
//
// Command line: options, then the door configuration file (or LOCAL) as the
// last argument, used verbatim; or one of the sysop's commands alone. The
// options are the table in game/options.cpp.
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
#include "game/options.h"
#include "game/play.h"
#include "league/bulletin_files.h"
#include "league/league.h"
#include "machine/clock.h"
#include "machine/command_line.h"
#include "machine/errors.h"
#include "machine/random.h"
#include "machine/settings.h"
#include "machine/shell.h"
#include "nodes/attach_client.h"
#include "players/data_access.h"
#include "players/messages.h"
#include "players/players.h"
#include "term/console.h"
#include "term/screen.h"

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

struct Options {
  door::CallerLink link = door::CallerLink::FromDropFile;
  std::string host = "127.0.0.1";
  int port = 0;
  bool utf8 = false;
  bool thin = false;
  std::string drop;
  std::string argument;
};

// Fills `o` from the session options of `line`; false (after a message)
// when one of their values is wrong.
bool SessionOptions(const machine::CommandLine& line, Options& o) {
  o.argument = line.file.value_or("");
  for (const machine::CommandLine::Given& given : line.before_file) {
    switch (game::ActionOf(*given.option)) {
      case game::Action::kStdio:
        o.link = door::CallerLink::Stdio;
        break;
      case game::Action::kUtf8:
        o.utf8 = true;
        break;
      case game::Action::kThin:
        o.thin = true;
        break;
      case game::Action::kDrop:
        o.drop = given.value;
        break;
      case game::Action::kSocket: {
        const std::string& where = given.value;
        const size_t colon = where.rfind(':');
        if (colon != std::string::npos) {
          o.host = where.substr(0, colon);
          if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
            o.host = o.host.substr(1, o.host.size() - 2);
        }
        std::optional<int64_t> port = machine::WholeNumber(
            colon == std::string::npos ? where : where.substr(colon + 1), 1, 65535);
        if (!port || o.host.empty()) {
          std::cerr << "vorrel: --socket needs [HOST:]PORT with a port of 1 to 65535, not \""
                    << where << "\"\n";
          return false;
        }
        o.link = door::CallerLink::Connect;
        o.port = static_cast<int>(*port);
        break;
      }
      default:
        break;
    }
  }
  return true;
}

// One of the sysop's commands, alone on the line: its exit status.
int RunCommand(const machine::CommandLine& line) {
  if (std::optional<int> status = machine::AnswerHelpOrVersion(game::kCommandLine, line, std::cout))
    return *status;
  const std::string argument = line.argument.value_or("");
  switch (game::ActionOf(*line.command)) {
    case game::Action::kInit:
      return game::InitDataDirectoryCommand(argument);
    case game::Action::kLeagueKey:
      return league::RunLeagueCommand(league::LeagueCommand::kKey, line.command->name, "", false);
    case game::Action::kLeagueRun:
      return league::RunLeagueCommand(league::LeagueCommand::kRun, line.command->name, "",
                                      line.flag);
    case game::Action::kLeagueExport:
      return league::RunLeagueCommand(league::LeagueCommand::kExport, line.command->name, argument,
                                      line.flag);
    case game::Action::kLeagueImport:
      return league::RunLeagueCommand(league::LeagueCommand::kImport, line.command->name, argument,
                                      line.flag);
    case game::Action::kBulletins:
      return league::RunBulletinsCommand(argument);
    case game::Action::kNodes:
      InstallSignals();
      return nodes::ListNodes(line.flag);
    case game::Action::kAttach:
      InstallAttachSignals();
      return nodes::AttachToNode(
          line.number ? std::optional<int>(static_cast<int>(*line.number)) : std::nullopt,
          &hang_up);
    default:
      break;
  }
  return 2;
}

}  // namespace

// The door's options: the command line's, with THIN from vorrel.cfg. The
// file is read here once, before the terminal is taken, so a line with a bad
// value is said (and logged) and the door goes on with the default.
door::DoorOptions DoorOptionsOf(const Options& options) {
  bool thin_setting = false;
  try {
    const machine::Settings settings = machine::SettingsOf(".");
    for (const std::string& problem : settings.Problems()) door::TellSysop(options.link, problem);
    thin_setting = settings.On(machine::setting::kThin);
  } catch (const machine::FileError&) {
    // The session's own reading of the data directory reports it.
  }
  return door::DoorOptions{
      .Argument = options.argument,
      .Link = options.link,
      .ConnectHost = options.host,
      .ConnectPort = options.port,
      .Utf8Caller = options.utf8,
      .DropFileOverride = options.drop,
      .ThinWanted = options.thin || thin_setting,
  };
}

int main(int argc, char** argv) {
  const machine::CommandLine line =
      machine::ParseCommandLine(game::kCommandLine, {argv + 1, argv + argc});
  if (!line.error.empty()) {
    std::cerr << "vorrel: " << line.error << "\n" << game::kCommandLine.usage_line;
    return 2;
  }
  if (line.command) return RunCommand(line);
  Options options;
  if (!SessionOptions(line, options)) {
    std::cerr << game::kCommandLine.usage_line;
    return 2;
  }
  const door::DoorOptions door_options = DoorOptionsOf(options);

  InstallSignals();
  machine::SystemClock clock;
  machine::SystemRandom random;
  if (std::optional<uint64_t> seed = machine::FixedSeed()) random.FixSeed(*seed);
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

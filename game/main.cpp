// vorrel: the door. Builds the machine's pieces and one Session, then runs
// the session's flow under the error trap; the exit status comes from how
// the session ended (0 when the caller goes back to the BBS).
//
// Environment: VORREL_SEED=<number> fixes the dice, so scripted end-to-end
// runs repeat exactly.
#include <csignal>
#include <cstdlib>
#include <string>

#include "door/session_end.h"
#include "door/start_up.h"
#include "game/play.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "players/messages.h"
#include "players/players.h"

namespace {

// Set on SIGHUP or SIGTERM: the caller's line or the terminal is gone.
volatile std::sig_atomic_t hang_up = 0;

void OnHangUp(int) {
  hang_up = 1;
}

void InstallSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnHangUp;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting poll wakes up and sees the flag
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  InstallSignals();
  platform::SystemClock clock;
  platform::SystemRandom random;
  if (const char* seed = std::getenv("VORREL_SEED")) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(seed, &end, 10);
    if (end != seed && *end == '\0') random.FixSeed(value);
  }
  platform::SystemShell shell;
  platform::Screen screen;
  std::unique_ptr<platform::Console> console = platform::MakeTerminalConsole(false);
  door::Session s(screen, *console, clock, random, shell);
  s.HangUpSignal = &hang_up;
  players::PlayerContext p;
  const std::string argument = argc > 1 ? argv[1] : "";

  return door::RunSession(s, [&] {
    door::StartSession(s, argument);
    players::LoadRoster(s, p);
    players::SessionStartChecks(s, p);
    players::CheckMailbox(s, p);
    game::Game g(s, p);
    game::GameEntry(g);
  });
}

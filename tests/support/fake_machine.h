// The machine a door session runs on in a test, all of it fake: the local
// screen, the sysop's console, a clock that moves only when told to (or
// when something waits on it), a scripted random source, a shell, and the
// session on them. A fixture inherits it and has the pieces by name.
#pragma once

#include <new>
#include <type_traits>

#include "door/session.h"
#include "machine/random.h"
#include "term/screen.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_random.h"
#include "tests/support/fake_shell.h"

namespace test_support {

// `Console` is FakeConsole, or a console of the test's own; one made from a
// clock gets this clock (its keys come when the clock reaches them).
// `Random` is FakeRandom, or a reference to a random source the test keeps
// for itself (its dice), handed in first.
template <class Console = FakeConsole, class Random = FakeRandom>
struct FakeMachine {
  explicit FakeMachine(FakeClock start = FakeClock()) requires(!std::is_reference_v<Random>)
      : clock(start) {}
  explicit FakeMachine(Random dice,
                       FakeClock start = FakeClock()) requires(std::is_reference_v<Random>)
      : clock(start), random(dice) {}
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;

  // A new session on the same fakes, for the next case of a table; the
  // screen is cleared with it.
  void Renew() {
    screen = term::Screen();
    s.~Session();
    new (&s) door::Session(screen, console, clock, random, shell);
  }

  term::Screen screen;
  FakeClock clock;
  Console console = MakeConsole(clock);
  Random random;
  FakeShell shell;
  door::Session s{screen, console, clock, random, shell};

 private:
  static Console MakeConsole(const machine::Clock& c) {
    if constexpr (std::is_constructible_v<Console, const machine::Clock&>) {
      return Console(c);
    } else {
      return Console();
    }
  }
};

}  // namespace test_support

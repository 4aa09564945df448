// A failure the error trap does not know (no file or device error) leaves
// the session for main's last resort: "VORREL.ERR" gains its line, at the
// place where the failure arose, and nothing is stored on the way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "tests/game/whole_session.h"
#include "tests/support/fake_random.h"
#include "tests/support/write_fault.h"

namespace {

using whole_session::Call;
using whole_session::DataDir;

struct SeamGuard {
  ~SeamGuard() { test_support::SetWriteFault(nullptr); }
};

struct Case {
  const char* name;
  std::function<void(Call&)> inject;
  const char* log_prefix;
};

TEST(LastResort, AFaultOfTheProgramIsLoggedWhereItAroseAndStoresNothing) {
  const Case cases[] = {
      {"opening the caller's line",
       [](Call& call) {
         call.s.OpenLine = [](const std::string&, int,
                              bool) -> std::unique_ptr<machine::CallerLine> {
           throw std::logic_error("injected fault");
         };
       },
       "Vorrel! ERROR 51 at line 130 on 06-14-1991 at "},
      {"storing the new player",
       [](Call&) {
         test_support::SetWriteFault([](const std::string& path) -> int {
           if (path.find(players::kPlayerFileName) != std::string::npos)
             throw std::logic_error("injected fault");
           return 0;
         });
       },
       "Vorrel! ERROR 51 at line 200 on 06-14-1991 at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeamGuard guard;
    DataDir dir;
    const std::string players_before = dir.Read(players::kPlayerFileName);
    test_support::FakeRandom random;
    Call call(random);
    c.inject(call);
    // As main runs the session: the fault passes the error trap.
    std::string what;
    try {
      call.Run("\r nn 1\r");
    } catch (const std::exception& e) {
      door::LogInternalError(call.s);
      what = e.what();
    }
    EXPECT_EQ(what, "injected fault");
    const std::string log = dir.Read("VORREL.ERR");
    EXPECT_EQ(log.rfind(c.log_prefix, 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(dir.Read(players::kPlayerFileName), players_before);
  }
}

}  // namespace

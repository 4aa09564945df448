// The place the error trap reports: a scope gives it back on a normal
// return, and a failure leaves it where the failure arose. Each case ends
// in a failure the trap catches, and reads the place off its log line.
#include "door/error_scope.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "door/session_end.h"
#include "door_fixture.h"
#include "machine/errors.h"

namespace door_test {
namespace {

using door::ErrorScope;
using door::ErrorStep;
namespace where = door::where;

class ErrorPlace : public DoorTest {
 protected:
  // Runs `body` in a remote call, and the place the log line gives for
  // the failure it ends in; -1 when nothing was logged.
  int LoggedPlace(const std::function<void()>& body) {
    Fresh();
    Remote();
    line->Type("x");  // past the pause after the closing banner
    door::RunSession(s, body);
    std::smatch m;
    const std::string log = ReadFile("VORREL.ERR");
    if (!std::regex_search(log, m, std::regex("ERROR 61 at line (\\d+) on "))) return -1;
    return std::stoi(m[1]);
  }
  [[noreturn]] static void Fail() { throw machine::FileError(61, "disk full"); }
};

TEST_F(ErrorPlace, ScopesGiveThePlaceBackOnANormalReturnAndStepsStay) {
  struct Case {
    const char* what;
    std::function<void()> body;
    int place;
  };
  const Case cases[] = {
      {"inside a scope inside another",
       [&] {
         ErrorStep(s, where::kGame);
         ErrorScope files(s, where::kDisplayFiles);
         ErrorScope mail(s, where::kMessageFile);
         Fail();
       },
       where::kMessageFile},
      {"after the inner scope's return",
       [&] {
         ErrorStep(s, where::kGame);
         ErrorScope files(s, where::kDisplayFiles);
         { ErrorScope mail(s, where::kMessageFile); }
         Fail();
       },
       where::kDisplayFiles},
      {"after a step inside a holding scope",
       [&] {
         ErrorStep(s, where::kGame);
         ErrorScope files(s, where::kDisplayFiles);
         {
           ErrorScope held(s);
           ErrorStep(s, where::kPlayerFile);
         }
         Fail();
       },
       where::kDisplayFiles},
      {"after a kept scope",
       [&] {
         ErrorStep(s, where::kGame);
         ErrorScope files(s, where::kDisplayFiles);
         {
           ErrorScope kept(s, where::kRoomFile);
           kept.Keep();
         }
         Fail();
       },
       where::kRoomFile},
      {"after all the scopes",
       [&] {
         ErrorStep(s, where::kGame);
         {
           ErrorScope files(s, where::kDisplayFiles);
           ErrorScope mail(s, where::kMessageFile);
         }
         Fail();
       },
       where::kGame},
  };
  for (const Case& c : cases) EXPECT_EQ(LoggedPlace(c.body), c.place) << c.what;
}

TEST_F(ErrorPlace, AFailureLeavesThePlaceWhereItArose) {
  // A failure that carries no place of its own is reported at the last
  // step, through the scopes it leaves.
  EXPECT_EQ(LoggedPlace([&] {
              ErrorStep(s, where::kGame);
              ErrorScope mail(s, where::kMessageFile);
              ErrorScope held(s);
              ErrorStep(s, where::kPlayerFile);
              Fail();
            }),
            where::kPlayerFile);
  // A scope that ends normally while a failure is being handled still
  // gives its place back.
  EXPECT_EQ(LoggedPlace([&] {
              ErrorStep(s, where::kPlayerFile);
              try {
                Fail();
              } catch (const machine::FileError&) {
                { ErrorScope files(s, where::kDisplayFiles); }
                throw;
              }
            }),
            where::kPlayerFile);
}

}  // namespace
}  // namespace door_test

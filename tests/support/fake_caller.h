// Shared by the tests of several folders: a remote door session whose caller
// is a scripted FakeLine.
#pragma once

#include <memory>

#include "door/session.h"
#include "machine/caller_line.h"
#include "tests/support/fake_line.h"

namespace test_support {

// Makes `s` a remote session with an open line and hours of time left; the
// returned line is the caller. A script that runs out hangs up, so a test
// ends instead of waiting for keys that never come.
inline test_support::FakeLine* AttachFakeCaller(door::Session& s) {
  s.start.LocalMode = false;
  s.PortOpen = true;
  s.caller.SendLineFeed = true;
  s.sysop.TimeLimitEnd = door::Now(s.clock) + std::chrono::hours{10};
  auto fake = std::make_unique<test_support::FakeLine>();
  fake->hang_up_when_empty = true;
  test_support::FakeLine* line = fake.get();
  s.line = std::move(fake);
  return line;
}

}  // namespace test_support

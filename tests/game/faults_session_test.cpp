// Every file write of a whole session fails in turn (no space, permission
// denied, I/O error) through the record-file layer's write seam. Each run
// must end through the error trap with its "VORREL.ERR" line and leave
// every data file parsing, each record as it was before the session or as
// one of the good run's writes made it. A fault that stays (a full disk)
// also fails the log's own append and the trap's store of the player: the
// run must still end cleanly.
//
// VORREL_FAULT_SUMMARY=1 prints a figure line per fault kind (bench/faults.sh).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/data_check.h"
#include "tests/game/whole_session.h"
#include "tests/support/fake_random.h"
#include "tests/support/write_fault.h"

namespace {

using whole_session::Call;
using whole_session::DataDir;

// A remote caller: a new player, the mailbox, the maze list, a message sent
// to the old player, three steps east into the goal, and a key at every
// pause of the end.
const std::string kRemoteGame =
    "\r nn 1\r6MOLD TIMER\rHello there\rline two\rline three\ry888" + std::string(8, ' ');
// The sysop at the console: the same walk, and "y" to keep the maze.
const std::string kLocalGame = "\r nn 1\r6888" + std::string(8, 'y');

// Clears the write seam whatever the test's outcome.
struct SeamGuard {
  ~SeamGuard() { test_support::SetWriteFault(nullptr); }
};

struct Kind {
  const char* name;
  int errno_value;
  int error_number;
};
const Kind kKinds[] = {
    {"no space", ENOSPC, 61},
    {"permission denied", EACCES, 70},
    {"I/O error", EIO, 57},
};

struct GoodRun {
  std::vector<std::string> writes;  // the path of each write, in order
  data_check::Versions versions;    // every record as it was before or after any write
};

GoodRun RunGood(bool local, const std::string& keys) {
  SeamGuard guard;
  GoodRun good;
  DataDir dir(local);
  data_check::AddVersions(good.versions, data_check::Take(dir.Path()));
  test_support::SetWriteFault([&](const std::string& path) {
    good.writes.push_back(path);
    data_check::AddVersions(good.versions, data_check::Take(dir.Path()));
    return 0;
  });
  test_support::FakeRandom random;
  Call call(random, local);
  EXPECT_EQ(call.Run(keys), 0);
  test_support::SetWriteFault(nullptr);
  data_check::AddVersions(good.versions, data_check::Take(dir.Path()));
  EXPECT_FALSE(dir.Exists("VORREL.ERR")) << dir.Read("VORREL.ERR");
  EXPECT_TRUE(data_check::Problems(dir.Path()).empty());
  return good;
}

struct Outcome {
  bool damaged = false;
};

// Fails write k (and, when `stays`, every write after it) with `kind`.
void RunFaulted(bool local, const std::string& keys, const GoodRun& good, const Kind& kind, int k,
                bool stays, Outcome& outcome) {
  SCOPED_TRACE(std::string(kind.name) + ", write " + std::to_string(k) + " (" + good.writes[k - 1] +
               ")" + (stays ? ", and every write after it" : ""));
  SeamGuard guard;
  DataDir dir(local);
  int count = 0;
  test_support::SetWriteFault([&](const std::string&) {
    ++count;
    return count == k || (stays && count > k) ? kind.errno_value : 0;
  });
  test_support::FakeRandom random;
  Call call(random, local);
  EXPECT_EQ(call.Run(keys), 0);
  test_support::SetWriteFault(nullptr);

  const std::string number = std::to_string(kind.error_number);
  if (!local) {
    EXPECT_NE(call.Sent().find("Error  " + number + " in line "), std::string::npos);
  }
  const std::string log = dir.Read("VORREL.ERR");
  if (stays) {
    // The log's append failed too; nothing half-written is left of it.
    EXPECT_TRUE(log.empty()) << log;
  } else {
    EXPECT_TRUE(std::regex_match(log, std::regex("Vorrel! ERROR " + number +
                                                 " at line [0-9]+ on 06-14-1991 at "
                                                 "[0-9]{2}:[0-9]{2}:[0-9]{2}\r\n")))
        << log;
  }

  data_check::Snapshot after = data_check::Take(dir.Path());
  std::vector<std::string> problems = data_check::Problems(after);
  // The caller's own record is stored by the trap's end with whatever the
  // game had reached at the fault, which no good run need have written; it
  // must parse, and it must be the caller's.
  std::vector<std::string> unexpected =
      data_check::UnexpectedRecords(after, good.versions, {"VORREL.USR#2"});
  const std::string players = after["VORREL.USR"];
  if (players.size() >= 2 * data_check::kPlayerLength) {
    EXPECT_EQ(machine::GetText(players, 88, 20), machine::PadRight("NEW CALLER", 20));
  }
  EXPECT_TRUE(problems.empty()) << data_check::Joined(problems);
  EXPECT_TRUE(unexpected.empty()) << data_check::Joined(unexpected);
  if (!problems.empty() || !unexpected.empty()) outcome.damaged = true;
}

void RunSeries(bool local, const std::string& keys) {
  GoodRun good = RunGood(local, keys);
  ASSERT_GE(good.writes.size(), local ? 3u : 5u) << "the script no longer reaches its writes";
  if (local) {
    ASSERT_EQ(good.writes.back().substr(good.writes.back().size() - 5), "1.MAZ")
        << "the sysop's maze save is the last write";
  }
  const bool summary = std::getenv("VORREL_FAULT_SUMMARY") != nullptr;
  if (summary) {
    std::string names;
    for (const std::string& w : good.writes) names += " " + w.substr(w.find_last_of('/') + 1);
    std::printf("faults %s session: %zu writes:%s\n", local ? "local" : "remote",
                good.writes.size(), names.c_str());
  }
  for (const Kind& kind : kKinds) {
    int runs = 0, damaged = 0;
    for (bool stays : {false, true}) {
      for (int k = 1; k <= static_cast<int>(good.writes.size()); ++k) {
        Outcome outcome;
        RunFaulted(local, keys, good, kind, k, stays, outcome);
        ++runs;
        if (outcome.damaged) ++damaged;
      }
    }
    if (summary) {
      std::printf("faults %s session, %s: runs %d, runs with damaged files %d\n",
                  local ? "local" : "remote", kind.name, runs, damaged);
    }
  }
}

TEST(FaultsSession, EveryWriteOfARemoteGameFailsInTurn) {
  RunSeries(false, kRemoteGame);
}

TEST(FaultsSession, EveryWriteOfALocalGameWithItsMazeSaveFailsInTurn) {
  RunSeries(true, kLocalGame);
}

}  // namespace

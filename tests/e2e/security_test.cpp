// A hostile caller, end to end: the real vorrel with its standard I/O on a
// second pseudo-terminal, the sysop's, so its console is live through
// ncurses, and the caller on the first. The caller sends title strings,
// clear-screen sequences, 8-bit C1 bytes and the bytes of the sysop's hot
// keys as commands and inside a message; the sysop's terminal must never
// carry them as such, and no chat, shell or return to the BBS may start.
// A name and a text with "../", "%s" and quotes go into their record fields
// verbatim and nowhere else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "machine/basic_text.h"
#include "machine/record_file.h"
#include "tests/e2e/data_check.h"
#include "tests/e2e/drained_terminal.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/way_in.h"

namespace e2e {
namespace {

// What a caller might send to reach the sysop's terminal or keyboard: OSC
// title strings (7- and 8-bit), erase display, a C1 CSI, the xterm and PC
// codes of F7, F10 and Alt+D.
const std::string kHostile = std::string("\x1b]0;PWNED\x07\x1b]2;X\x1b\\\x1b[2J\x9b") + "2J" +
                             "\x9d" + "0;T\x9c\x1b[18~\x1b[21~\x1b" + "d" + std::string(1, '\0') +
                             "A" + std::string(1, '\0') + "D" + std::string(1, '\0') + " ";

// The same for a message line, where ';' would split the line into answers
// typed ahead, and a bell would rub out what it follows.
const std::string kHostileLine =
    "\x1b]0 PWNED\x1b[2J\x9b" + std::string("2J\x9d") + "0T\x9c\x1b[21~";

// Code points of a UTF-8 stream; an invalid byte comes back as -1.
std::vector<long> CodePoints(const std::string& s) {
  std::vector<long> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
      out.push_back(-1);
      ++i;
      continue;
    }
    long cp = extra == 0 ? c : c & (0x3f >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xc0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3f);
    }
    out.push_back(ok ? cp : -1);
    i += ok ? static_cast<size_t>(extra) + 1 : 1;
  }
  return out;
}

class Security : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"MAZES.DAT", "1.MAZ", "RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL",
                          "SCR2.VRL", "WINNER.VRL", "LOSER.VRL"})
      h.CopyFromSource(std::string("data/") + f, f);
    Call call;
    call.name = kName;
    h.WriteDoorFiles(call);
  }

  void Answer(const std::string& keys, const std::string& next) {
    h.Mark();
    h.SendKeys(keys);
    ASSERT_TRUE(h.WaitForBytes(next)) << "after " << keys << ": " << h.Describe();
  }

  static constexpr const char* kName = "O'Brien \"%s\" ../x";
  static constexpr const char* kText = "Hi %s %n ../../etc/x \"q\" 'r' `id`";
  PtyHarness h;
  DrainedTerminal sysop;
};

TEST_F(Security, HostileBytesNeverReachTheSysopsTerminalAndNamesStayInTheirFields) {
  ASSERT_FALSE(sysop.Path().empty());
  const std::filesystem::path parent = std::filesystem::path(h.Dir()).parent_path();
  const bool x_before = std::filesystem::exists(parent / "x");
  // The door's standard I/O on the sysop's terminal, which becomes its
  // controlling terminal; its standard error stays in the harness's file.
  h.Start("DOOR.CFG", {"/bin/sh", "-c", "exec \"$0\" \"$@\" <>\"$SYSOP_TTY\" >&0"},
          {{"SYSOP_TTY", sysop.Path()}, {"TERM", "xterm"}, {"VORREL_SEED", "3"}});
  ASSERT_TRUE(PlayToRoomPrompt(h));

  // Every hostile byte as a command of its own, then once more inside a
  // message to everyone, with a text of paths, formats and quotes.
  for (char c : kHostile) {
    h.Mark();
    h.SendKeys(std::string(1, c));
    ASSERT_TRUE(h.WaitUntilIdle()) << h.Describe();
  }
  Answer("M", "for ALL): ");
  Answer("A\r", "1> ");
  // No ';' here: it would split the line into answers typed ahead.
  Answer(kHostileLine + "\r", "2> ");
  Answer(std::string(kText) + "\r", "3> ");
  Answer("\r", "(Y/n/Abort): ");
  Answer("y", "Your Command: ");
  Answer("Q", " to continue: ");
  EXPECT_EQ(AnswerPausesUntilExit(h), 0) << h.Describe();

  const std::string terminal = sysop.Bytes();
  ASSERT_FALSE(terminal.empty()) << "the console was not live";
  EXPECT_EQ(terminal.find("\x1b]"), std::string::npos) << "an OSC reached the sysop's terminal";
  EXPECT_EQ(terminal.find("PWNED\x07"), std::string::npos);
  for (long cp : CodePoints(terminal)) {
    ASSERT_NE(cp, -1) << "a raw 8-bit byte reached the sysop's terminal";
    ASSERT_FALSE(cp >= 0x80 && cp <= 0x9f) << "a C1 control reached the sysop's terminal";
  }
  // No hot key ran: no chat, no shell, no return to the BBS.
  EXPECT_EQ(h.Raw().find("Sysop"), std::string::npos) << h.Describe();
  EXPECT_EQ(terminal.find("Sysop, press"), std::string::npos);

  // The name and the text sit in their fields, verbatim (upper-cased, the
  // name's first dot a blank, as the name rule has it).
  std::string players = h.ReadFile("VORREL.USR").value_or("");
  ASSERT_EQ(players.size(), data_check::kPlayerLength);
  EXPECT_EQ(machine::GetText(players, 0, 20), "O'BRIEN \"%S\"  ./X   ");
  std::string messages = h.ReadFile("VORREL.MSG").value_or("");
  ASSERT_EQ(messages.size(), data_check::kMessageLength);
  EXPECT_EQ(machine::GetText(messages, 133, 75), machine::PadRight(kText, 75));
  EXPECT_EQ(machine::TrimRight(machine::GetText(messages, 58, 75)),
            "]0 PWNED[2J\x9b" + std::string("2J\x9d") + "0T\x9c[21~")
      << "the line as typed, without the escapes the door does not take";
  EXPECT_TRUE(data_check::Problems(h.Dir()).empty());

  // Nothing was made outside the data directory, nor under a typed name.
  for (const std::string& n : data_check::FileNames(h.Dir())) {
    EXPECT_EQ(n.find_first_of("%\"'"), std::string::npos) << n;
  }
  EXPECT_EQ(std::filesystem::exists(parent / "x"), x_before);
  EXPECT_FALSE(std::filesystem::exists(parent / "X"));
}

}  // namespace
}  // namespace e2e

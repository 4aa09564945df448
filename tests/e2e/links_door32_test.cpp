// The door on today's Linux BBSes, end to end: a DOOR32.SYS naming an
// inherited socket with a real telnet client at the far end, the caller on
// the door's standard I/O through a pseudo-terminal in line mode, a socket
// the door connects back to, a UTF-8 caller's screen in libvterm, the bad
// hand-overs, and SIGHUP on every kind of line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pty_harness.h"
#include "way_in.h"

namespace e2e {
namespace {

// A DOOR32.SYS: comm type, handle, time left, emulation.
std::string Door32(const std::string& comm, const std::string& handle,
                   const std::string& time_left = "60", const std::string& emulation = "1") {
  return comm + "\r\n" + handle + "\r\n38400\r\nTest BBS 1.0\r\n1\r\nJoe Real\r\nJOE CALLER\r\n" +
         "20\r\n" + time_left + "\r\n" + emulation + "\r\n1\r\n";
}

// The data directory with the sample maze and a configuration file whose
// drop file is door32.sys.
void Prepare(PtyHarness& h) {
  for (const char* f :
       {"MAZES.DAT", "1.MAZ", "RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL"}) {
    h.CopyFromSource(std::string("data/") + f, f);
  }
  h.WriteFile("DOOR.CFG", "Test BBS\r\nx\r\nx\r\n" + h.PathOf("door32.sys") + "\r\n38400\r\n");
}

// The door with one end of a socket pair as its inherited descriptor 5;
// the harness holds the other end.
void StartOnInheritedSocket(PtyHarness& h, DoorStart how = {}) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  how.inherit.push_back({sv[1], 5});
  h.StartDoor(how);
  ::close(sv[1]);
  h.UseLine(sv[0]);
}

class Links : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(h); }

  void Answer(const std::string& keys, const std::string& next) {
    h.Mark();
    h.SendKeys(keys);
    ASSERT_TRUE(h.WaitForBytes(next)) << "after " << keys << ": " << h.Describe();
  }
  // Enter at the graphics question, a key at the pause, "n" to instructions.
  void AnswerStartUp() { ASSERT_TRUE(PlayTo(h, Prompt::kMailbox)); }
  // The mailbox and title pauses, maze 1, then the quit command to the end.
  void PlayAndQuit() {
    ASSERT_TRUE(PlayToRoomPrompt(h, {.from = Prompt::kMailbox}));
    Answer("Q", " to continue: ");
    Answer(" ", "reloads . . .");
    ASSERT_TRUE(h.WaitForBytes(" to continue: ")) << h.Describe();
    h.SendKeys(" ");
    EXPECT_EQ(h.WaitForExit(5000), std::optional<int>(0)) << h.Describe();
    EXPECT_FALSE(h.ReadFile("VORREL.ERR")) << *h.ReadFile("VORREL.ERR");
  }

  PtyHarness h;
};

TEST_F(Links, InheritedSocketWithARealTelnetClient) {
  LocalListener bbs;
  h.WriteFile("door32.sys", Door32("2", "5"));
  h.StartClient({"telnet", "127.0.0.1", std::to_string(bbs.port)});
  const int call = bbs.Accept();
  ASSERT_GE(call, 0) << "telnet did not connect";
  DoorStart how;
  how.inherit.push_back({call, 5});
  h.StartDoor(how);
  ::close(call);
  AnswerStartUp();
  PlayAndQuit();
  // The client's negotiations were answered, not taken as keys: every
  // answer above arrived as typed, and no telnet command shows as text.
  EXPECT_EQ(h.Screen().find("\u00ff"), std::string::npos) << h.Screen();
  EXPECT_NE(h.Raw().find("Would you like instructions? (y/N) n"), std::string::npos);
}

TEST_F(Links, StandardIoThroughAPseudoTerminalThatStartsInLineModeWithEcho) {
  h.WriteFile("door32.sys", Door32("0", "-1"));
  h.SetLineCooked();
  DoorStart how;
  how.args = {"--stdio", "DOOR.CFG"};
  how.stdio_on_pty = true;
  h.StartDoor(how);
  // A single key at the pause gets through without Enter, and nothing is
  // echoed twice: the door has put its terminal in raw mode.
  AnswerStartUp();
  EXPECT_NE(h.Raw().find("(y/N) n"), std::string::npos);
  EXPECT_EQ(h.Raw().find("(y/N) nn"), std::string::npos);
  // No sysop screen is drawn on the caller's terminal: the first thing the
  // caller sees is the door's own status-free line.
  EXPECT_EQ(h.Raw().find("\x1b[?1049h"), std::string::npos);
  PlayAndQuit();
  // The terminal is handed back as it came.
  int fd = ::open(h.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  struct termios t;
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  ::close(fd);
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
}

TEST_F(Links, ASocketTheDoorConnectsBackToCarriesPlainBytes) {
  LocalListener bbs;
  h.WriteFile("door32.sys", Door32("2", "-1"));
  DoorStart how;
  how.args = {"--socket", std::to_string(bbs.port), "DOOR.CFG"};
  h.StartDoor(how);
  const int line = bbs.Accept();
  ASSERT_GE(line, 0) << h.Describe();
  h.UseLine(line);
  AnswerStartUp();
  PlayAndQuit();
  EXPECT_EQ(h.Raw().find('\xff'), std::string::npos);  // no telnet on this line
}

TEST_F(Links, AUtf8CallersViewInAnIndependentTerminalEmulator) {
  LocalListener bbs;
  h.WriteFile("door32.sys", Door32("2", "-1"));
  h.SetCallerUtf8();
  DoorStart how;
  how.args = {"--utf8", "--socket", "127.0.0.1:" + std::to_string(bbs.port), "DOOR.CFG"};
  h.StartDoor(how);
  const int line = bbs.Accept();
  ASSERT_GE(line, 0) << h.Describe();
  h.UseLine(line);
  // A typed UTF-8 character is read as its CP437 byte and echoed back as UTF-8.
  ASSERT_TRUE(PlayTo(h, Prompt::kNumLock, {.graphics = "\xc3\xb1\r"}));
  EXPECT_NE(h.Screen().find("Continue anyway? (Y/n) \xc3\xb1"), std::string::npos) << h.Screen();
  ASSERT_TRUE(PlayToRoomPrompt(h, {.from = Prompt::kNumLock}));
  // The room view's blocks arrive as the glyphs, never as raw CP437 bytes.
  const std::string screen = h.Screen();
  EXPECT_TRUE(
      screen.find("\u2588") != std::string::npos || screen.find("\u2591") != std::string::npos ||
      screen.find("\u2592") != std::string::npos || screen.find("\u2593") != std::string::npos ||
      screen.find("\u2580") != std::string::npos || screen.find("\u2584") != std::string::npos)
      << screen;
  for (unsigned char c : h.Raw()) ASSERT_NE(c, 0xdb) << "a raw CP437 full block";
}

// A telnet client's odd bytes over the inherited socket: negotiations alone,
// a command cut off at the end of a read, CR NUL, and 0xFF in the typed
// answer and in the caller's name. None of it is a key, and 0xFF goes out
// doubled.
TEST_F(Links, ATelnetClientsNegotiationsAndIacBytesAreNeverKeys) {
  const std::string iac = "\xff";
  std::string door32 = Door32("2", "5");
  door32.replace(door32.find("JOE CALLER"), 10,
                 "JO\xff"
                 "E");
  h.WriteFile("door32.sys", door32);
  StartOnInheritedSocket(h);
  ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
  h.Mark();
  h.SendKeys(iac + "\xfb\x18" + iac + "\xfa\x1f" + std::string("\0\x50\0\x19", 4) + iac + "\xf0" +
             iac + "\xfd");
  ASSERT_TRUE(h.WaitForBytes(iac + "\xfe\x18")) << "terminal type refused";
  ASSERT_TRUE(h.WaitUntilIdle()) << h.Describe();
  EXPECT_EQ(h.BytesSinceMark(), iac + "\xfe\x18") << "only the refusal, no echo";
  // The cut-off DO ECHO ends; a 255 typed as IAC IAC, then Enter as CR NUL.
  h.Mark();
  h.SendKeys("\x01" + iac + iac + std::string("\r\0", 2));
  ASSERT_TRUE(h.WaitForBytes(" to continue: ")) << h.Describe();
  EXPECT_EQ(h.BytesSinceMark().rfind(iac + iac + "\r\n", 0), 0u) << "the 255 echoed doubled";
  ASSERT_TRUE(h.WaitUntilIdle()) << h.Describe();  // the NUL after CR was no key for the pause
  EXPECT_EQ(h.BytesSinceMark().find("instructions"), std::string::npos);
  ASSERT_TRUE(PlayToRoomPrompt(h, {.from = Prompt::kNumLock}));
  // The players' list shows the caller's name.
  Answer("P", "JO" + iac + iac + "E");
  EXPECT_EQ(h.Raw().find("JO" + iac + "E"), std::string::npos) << "a 255 not doubled";
}

TEST(LinksSighup, EndsTheDoorLikeALostCarrierOnEveryLine) {
  for (const std::string kind : {"serial", "inherited socket", "standard I/O", "connect-back"}) {
    SCOPED_TRACE(kind);
    PtyHarness h;
    Prepare(h);
    LocalListener bbs;
    DoorStart how;
    if (kind == "serial") {
      h.WriteDoorFiles();  // the classic drop file on the pseudo-terminal
      h.StartDoor(how);
    } else if (kind == "inherited socket") {
      h.WriteFile("door32.sys", Door32("2", "5"));
      StartOnInheritedSocket(h);
    } else if (kind == "standard I/O") {
      h.WriteFile("door32.sys", Door32("2", "-1"));
      how.args = {"--stdio", "DOOR.CFG"};
      how.stdio_on_pty = true;
      h.StartDoor(how);
    } else {
      h.WriteFile("door32.sys", Door32("2", "-1"));
      how.args = {"--socket", std::to_string(bbs.port), "DOOR.CFG"};
      h.StartDoor(how);
      const int line = bbs.Accept();
      ASSERT_GE(line, 0) << h.Describe();
      h.UseLine(line);
    }
    ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
    h.Signal(SIGHUP);
    EXPECT_EQ(h.WaitForExit(2000), std::optional<int>(0)) << h.Describe();
    // Like a lost carrier: no error, nothing stored, nothing more sent.
    EXPECT_FALSE(h.ReadFile("VORREL.ERR"));
    EXPECT_EQ(h.ReadFile("VORREL.USR").value_or(""), "");
    EXPECT_EQ(h.Raw().find("reloads . . ."), std::string::npos);
  }
}

TEST(LinksBadInput, WhatCannotGoOnEndsCleanlyWithAReason) {
  struct Case {
    const char* what;
    std::string door32;
    const char* says;
  };
  const Case cases[] = {
      {"missing lines", "2\r\n5\r\n", "no caller name"},
      {"a handle that is no open descriptor", Door32("2", "77"), "77"},
      {"no handle and no option", Door32("2", "-1"), "--stdio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyHarness h;
    Prepare(h);
    h.WriteFile("door32.sys", c.door32);
    h.Start();
    EXPECT_EQ(h.WaitForExit(3000), std::optional<int>(1)) << h.Describe();
    EXPECT_NE(h.DoorStderr().find(c.says), std::string::npos) << h.DoorStderr();
    EXPECT_TRUE(h.ReadFile("VORREL.ERR")) << "the error log has the reason's number";
  }
}

TEST(LinksBadInput, SillyTimesAndAnUnknownEmulationGetSoundDefaults) {
  struct Case {
    const char* time_left;
    const char* emulation;
  };
  for (const Case& c : {Case{"0", "1"}, Case{"-5", "1"}, Case{"32699", "1"}, Case{"60", "7"}}) {
    SCOPED_TRACE(std::string(c.time_left) + " minutes, emulation " + c.emulation);
    PtyHarness h;
    Prepare(h);
    h.WriteFile("door32.sys", Door32("2", "5", c.time_left, c.emulation));
    StartOnInheritedSocket(h);
    ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
    h.Mark();
    h.SendKeys("\r");
    // The session goes on (not sent back for lack of time), in colour.
    ASSERT_TRUE(h.WaitForBytes("Please make sure your NUM LOCK key is on.")) << h.Describe();
    ASSERT_TRUE(h.WaitForBytes("\x1b[0;30;47mANY KEY")) << h.Describe();
    EXPECT_EQ(h.Raw().find("time is up"), std::string::npos);
  }
}

}  // namespace
}  // namespace e2e

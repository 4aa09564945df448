// The sysop's console of a headless node, end to end: the door runs with
// the caller on a pseudo-terminal (standard I/O or an inherited DOOR32
// telnet socket) and no sysop screen; `vorrel --attach` runs in a terminal
// of its own (a second pseudo-terminal read through libvterm) and must show
// the door's screen and work as its sysop's keyboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "nodes/attach_protocol.h"
#include "pty_harness.h"
#include "term/cp437.h"
#include "term/screen.h"
#include "tests/e2e/way_in.h"

namespace e2e {
namespace {

namespace attach = nodes::attach;
using Clock = std::chrono::steady_clock;

const std::string kVorrel = std::string(VORREL_BINARY_DIR) + "/vorrel";

int MsLeft(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A program in a terminal of its own: a pseudo-terminal of `rows` x 80 whose
// screen libvterm keeps (UTF-8, as the sysop's terminal speaks).
class Terminal {
 public:
  // Without `controlling`, the terminal is not the program's controlling
  // terminal, so closing it sends no hang-up signal (as under a wrapper).
  // `wrapper` goes before the program (e.g. setpriv, to run it as another user).
  Terminal(const std::string& dir, std::vector<std::string> args, int rows = 25,
           std::vector<std::pair<std::string, std::string>> env = {}, bool controlling = true,
           const std::vector<std::string>& wrapper = {})
      : rows_(rows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    const std::string slave = ptsname(master_);
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &ws);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    vt_ = vterm_new(rows, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // The alternate screen as a sysop's terminal has it: a program that
    // leaves its full-screen mode brings the terminal's own lines back.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      if (chdir(dir.c_str()) != 0) _exit(126);
      int t = open(slave.c_str(), O_RDWR | (controlling ? 0 : O_NOCTTY));
      if (controlling) ioctl(t, TIOCSCTTY, 0);
      dup2(t, 0);
      dup2(t, 1);
      dup2(t, 2);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      args.insert(args.begin(), kVorrel);
      args.insert(args.begin(), wrapper.begin(), wrapper.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool WaitForText(const std::string& text, int timeout_ms = 5000) {
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (Screen().find(text) != std::string::npos) return true;
      if (MsLeft(end) == 0) return false;
      Pump(std::min(MsLeft(end), 50));
    }
  }
  void SendKeys(const std::string& bytes) {
    ssize_t ignored = write(master_, bytes.data(), bytes.size());
    (void)ignored;
  }
  void Kill(int sig) { kill(pid_, sig); }
  // Closes the terminal, as a sysop closing its window does.
  void Close() {
    close(master_);
    master_ = -1;
  }
  std::optional<int> WaitForExit(int timeout_ms = 5000) {
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int st = 0;
      if (!status_ && waitpid(pid_, &st, WNOHANG) == pid_)
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      if (status_) {
        Pump(0);
        return status_;
      }
      if (MsLeft(end) == 0) return std::nullopt;
      if (!Pump(20)) usleep(5000);
    }
  }
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  std::string Row(int row) const {
    std::string out;
    for (int c = 1; c <= 80; ++c) {
      VTermScreenCell cell = Cell(row, c);
      if (cell.chars[0] == 0) {
        out.push_back(' ');
      } else {
        term::AppendUtf8(out, static_cast<char32_t>(cell.chars[0]));
      }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  std::string Screen() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) out += Row(r) + "\n";
    return out;
  }

  bool Pump(int wait_ms) {
    if (master_ < 0) {
      usleep(static_cast<useconds_t>(wait_ms) * 1000);
      return false;
    }
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return false;
    char buf[8192];
    bool got = false;
    for (;;) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got = true;
      vterm_input_write(vt_, buf, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  int rows_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// A DOOR32.SYS naming an inherited telnet socket (descriptor 5) and a node.
std::string Door32(int node, const std::string& name = "JOE CALLER") {
  return "2\r\n5\r\n38400\r\nTest BBS 1.0\r\n1\r\nJoe Real\r\n" + name + "\r\n20\r\n60\r\n1\r\n" +
         std::to_string(node) + "\r\n";
}

void Prepare(PtyHarness& h, const std::string& drop = "DROP.TXT") {
  for (const char* f :
       {"MAZES.DAT", "1.MAZ", "RMVIEWS.VRL", "MONSTERS.VRL", "SCR.VRL", "SCR2.VRL"}) {
    h.CopyFromSource(std::string("data/") + f, f);
  }
  h.WriteDoorFiles();
  if (drop != "DROP.TXT")
    h.WriteFile("DOOR.CFG", "Test BBS\r\nx\r\nx\r\n" + h.PathOf(drop) + "\r\n38400\r\n");
}

// The door with DOOR32.SYS's inherited telnet socket; the harness holds the far end.
void StartDoor32(PtyHarness& h, int node, const std::string& name = "JOE CALLER") {
  Prepare(h, "door32.sys");
  h.WriteFile("door32.sys", Door32(node, name));
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  DoorStart how;
  how.inherit.push_back({sv[1], 5});
  h.StartDoor(how);
  close(sv[1]);
  h.UseLine(sv[0]);
}

// A further node of the BBS: a door in `dir` (another harness's data
// directory), its caller on this harness's socket.
void StartDoor32In(PtyHarness& h, const PtyHarness& home, int node, const std::string& name) {
  const std::string n = std::to_string(node);
  home.WriteFile("door32_" + n + ".sys", Door32(node, name));
  home.WriteFile("DOOR" + n + ".CFG",
                 "Test BBS\r\nx\r\nx\r\n" + home.PathOf("door32_" + n + ".sys") + "\r\n38400\r\n");
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  DoorStart how;
  how.args = {home.PathOf("DOOR" + n + ".CFG")};
  how.wrapper = {"sh", "-c", "cd \"$0\" && exec \"$@\"", home.Dir()};
  how.inherit.push_back({sv[1], 5});
  h.StartDoor(how);
  close(sv[1]);
  h.UseLine(sv[0]);
}

// The door under standard I/O with the caller's terminal on the pseudo-terminal.
void StartStdio(PtyHarness& h) {
  Prepare(h);
  DoorStart how;
  how.args = {"--stdio", "DOOR.CFG"};
  how.stdio_on_pty = true;
  h.StartDoor(how);
}

void Answer(PtyHarness& h, const std::string& keys, const std::string& next) {
  h.Mark();
  h.SendKeys(keys);
  ASSERT_TRUE(h.WaitForBytes(next)) << "after " << keys << ": " << h.Describe();
}

// A raw connection to a node's socket, as a program of the test's own.
int ConnectRaw(const std::string& dir, int node) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string path = dir + "/nodes/" + std::to_string(node) + ".sock";
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The frames a connection gets within the time after sending `hello`.
std::vector<attach::Message> Exchange(int fd, attach::Mode mode, int timeout_ms = 3000) {
  // A door that refuses at once may have closed before the hello arrives.
  std::string hello = attach::HelloFrame(mode);
  ssize_t sent = send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
  (void)sent;
  attach::FrameReader reader;
  std::vector<attach::Message> got;
  auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (MsLeft(end) > 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, std::min(MsLeft(end), 100)) <= 0) {
      if (!got.empty()) break;  // the answer is in and the door has gone quiet
      continue;
    }
    char buf[8192];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
    while (auto m = reader.Next()) got.push_back(*m);
  }
  return got;
}

// The door's own screen model, as a terminal attached for a moment receives it.
term::Screen DoorModel(const std::string& dir, int node) {
  term::Screen model;
  int fd = ConnectRaw(dir, node);
  EXPECT_GE(fd, 0);
  if (fd < 0) return model;
  for (const attach::Message& m : Exchange(fd, attach::Mode::Attach)) {
    if (m.type == attach::Type::Screen) {
      EXPECT_TRUE(attach::ApplyScreen(m, model));
    }
  }
  close(fd);
  return model;
}

// The PC colour a libvterm cell shows (ncurses' default pair is grey on black).
int PcColour(const VTermColor& c, int fallback) {
  if (!VTERM_COLOR_IS_INDEXED(&c) || VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
    return fallback;
  static const int kCursesToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kCursesToPc[c.indexed.idx & 7] | (c.indexed.idx & 8);
}

// Where the attached terminal differs from the door's model (glyph, and
// colours where they show), or empty; row 24's hint columns aside.
std::string Mismatch(const term::Screen& model, const Terminal& t) {
  for (int r = 1; r <= term::kRows; ++r) {
    for (int c = 1; c <= term::kColumns; ++c) {
      if (r == 24 && c >= 20 && c <= 60) continue;
      const term::Cell& want = model.At(r, c);
      VTermScreenCell got = t.Cell(r, c);
      char32_t glyph = want.ch == 0 ? U' ' : term::Cp437ToUnicode(want.ch);
      char32_t shown = got.chars[0] == 0 ? U' ' : static_cast<char32_t>(got.chars[0]);
      const std::string at = "row " + std::to_string(r) + " column " + std::to_string(c);
      if (shown != glyph) return at + ": glyph";
      if (glyph != U' ' && PcColour(got.fg, 7) != want.attr.foreground) return at + ": foreground";
      if (PcColour(got.bg, 0) != want.attr.background) return at + ": background";
    }
  }
  return "";
}

TEST(Attach, TheAttachedScreenIsTheDoorsScreenModelCellForCell) {
  PtyHarness h;
  StartDoor32(h, 3);
  ASSERT_TRUE(PlayToRoomPrompt(h));
  Answer(h, "8", "Your Command: ");
  Answer(h, "6", "Your Command: ");
  Answer(h, "4", "Your Command: ");

  ASSERT_TRUE(h.WaitUntilIdle()) << h.Describe();  // the turn drawn whole
  const term::Screen model = DoorModel(h.Dir(), 3);
  Terminal t(h.Dir(), {"--attach", "3"});
  // Row 24 carries the detach hint for a few seconds; every other cell is the model's.
  std::string mismatch = "nothing drawn";
  for (auto end = Clock::now() + std::chrono::seconds(10); !mismatch.empty() && MsLeft(end) > 0;) {
    t.Pump(50);
    mismatch = Mismatch(model, t);
  }
  EXPECT_EQ(mismatch, "") << t.Screen();
  EXPECT_NE(t.Screen().find("Your Command:"), std::string::npos) << t.Screen();
  EXPECT_EQ(t.Row(25).substr(0, 20), " <ALT-D>=Drop to DOS");
}

TEST(Attach, F10FromTheAttachedTerminalSendsTheCallerBackAndStoresTheRecord) {
  PtyHarness h;
  StartStdio(h);
  ASSERT_TRUE(PlayToRoomPrompt(h));
  Answer(h, "8", "Your Command: ");
  Terminal t(h.Dir(), {"--attach"});
  ASSERT_TRUE(t.WaitForText("Your Command:")) << t.Screen() << h.DoorStderr();
  h.Mark();
  t.SendKeys("\x1b[21~");  // F10
  ASSERT_TRUE(h.WaitForBytes("has requested that you ")) << h.Describe();
  ASSERT_TRUE(h.WaitForText("Returning to Test BBS.")) << h.Describe();
  ASSERT_TRUE(h.WaitForBytes(" to continue: ")) << h.Describe();
  h.SendKeys(" ");
  EXPECT_EQ(h.WaitForExit(), std::optional<int>(0)) << h.Describe();
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(0)) << t.Screen();
  EXPECT_NE(t.Screen().find("the session on node 1 has ended"), std::string::npos) << t.Screen();
  std::optional<std::string> players = h.ReadFile("VORREL.USR");
  ASSERT_TRUE(players);
  ASSERT_EQ(players->size(), 88u);
  EXPECT_EQ(players->substr(0, 10), "JOE CALLER");
  EXPECT_FALSE(h.ReadFile("nodes/1.sock")) << "the socket is removed at the end";
}

TEST(Attach, ChatBothWaysAndTheAttachedTerminalKilledMidChatEndsIt) {
  PtyHarness h;
  StartDoor32(h, 1);
  ASSERT_TRUE(PlayToRoomPrompt(h));
  Terminal t(h.Dir(), {"--attach", "1"});
  ASSERT_TRUE(t.WaitForText("Your Command:")) << t.Screen();
  t.SendKeys("\x1b[18~");  // F7
  ASSERT_TRUE(h.WaitForText("<Chat Mode Activated>")) << h.Describe();
  ASSERT_TRUE(t.WaitForText("Sysop, press ESC to exit.")) << t.Screen();
  t.SendKeys("hello from the sysop\r");
  ASSERT_TRUE(h.WaitForText("hello from the sysop")) << h.Describe();
  h.SendKeys("hi back");
  ASSERT_TRUE(t.WaitForText("hi back")) << t.Screen();

  h.Mark();
  t.Kill(SIGKILL);
  t.WaitForExit();
  // Sent, though the play screen drawn anew after it soon covers it.
  ASSERT_TRUE(h.WaitForBytes("<Chat Mode Deactivated>")) << h.Describe();
  // The caller plays on: the interrupted prompt takes a command again.
  ASSERT_TRUE(h.WaitForBytes("Your Command: ")) << h.Describe();
  Answer(h, "8", "Your Command: ");
  EXPECT_TRUE(h.Running());
}

TEST(Attach, AltDRunsTheShellInTheAttachedTerminalAndTheCallerResumes) {
  PtyHarness h;
  StartStdio(h);
  ASSERT_TRUE(PlayToRoomPrompt(h));
  Terminal t(h.Dir(), {"--attach", "1"}, 25, {{"SHELL", "/bin/sh"}, {"PS1", "sh$ "}});
  ASSERT_TRUE(t.WaitForText("Your Command:")) << t.Screen();
  t.SendKeys(
      "\x1b"
      "d");  // Alt+D
  ASSERT_TRUE(h.WaitForText("Sysop has dropped to DOS.  Please wait...")) << h.Describe();
  ASSERT_TRUE(t.WaitForText("Type EXIT to return")) << t.Screen();
  // Keys typed before the shell reads its terminal may be flushed by it, as
  // at any terminal: a sysop waits for the prompt.
  ASSERT_TRUE(t.WaitForText("sh$")) << t.Screen();
  t.SendKeys("echo MARK$((40+2))\r");
  ASSERT_TRUE(t.WaitForText("MARK42")) << t.Screen();
  h.Mark();
  t.SendKeys("exit\r");
  // Sent, though the play screen drawn anew after it soon covers it.
  ASSERT_TRUE(h.WaitForBytes("Sysop has returned from DOS, You may now resume...")) << h.Describe();
  ASSERT_TRUE(t.WaitForText("<F7>=Chat On")) << t.Screen();
  ASSERT_TRUE(h.WaitForBytes("Your Command: ")) << h.Describe();
  Answer(h, "8", "Your Command: ");
}

TEST(Attach, DetachAndReattachLeaveTheCallerAsItWas) {
  PtyHarness h;
  StartDoor32(h, 2);
  ASSERT_TRUE(PlayToRoomPrompt(h));
  {
    Terminal t(h.Dir(), {"--attach", "2"}, 26);
    ASSERT_TRUE(t.WaitForText("Your Command:")) << t.Screen();
    ASSERT_TRUE(t.WaitForText("detaches from node 2\n")) << t.Screen();
    EXPECT_NE(t.Row(26).find("Ctrl+] detaches from node 2"), std::string::npos) << t.Screen();
    ASSERT_TRUE(h.WaitUntilIdle()) << h.Describe();  // the prompt's last bytes read
    h.Mark();
    t.SendKeys("\x1d");  // Ctrl+]
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(0));
    EXPECT_NE(t.Screen().find("detached from node 2"), std::string::npos) << t.Screen();
  }
  ASSERT_TRUE(h.WaitUntilIdle()) << h.Describe();  // the detach handled
  EXPECT_EQ(h.BytesSinceMark(), "") << "the caller sees nothing of a detach";
  Answer(h, "6", "Your Command: ");
  // Closing the attached terminal is a detach too, with a hang-up signal or without.
  for (bool controlling : {true, false}) {
    Terminal t(h.Dir(), {"--attach", "2"}, 25, {}, controlling);
    ASSERT_TRUE(t.WaitForText("Your Command:")) << t.Screen();
    t.Close();
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(0)) << "controlling terminal: " << controlling;
  }
  Terminal again(h.Dir(), {"--attach", "2"});
  ASSERT_TRUE(again.WaitForText("Your Command:")) << again.Screen();
  Answer(h, "4", "Your Command: ");
  ASSERT_TRUE(again.WaitForText("JOE CALLER")) << again.Screen();
  EXPECT_TRUE(h.Running());
}

TEST(Attach, ASecondAttachIsRefusedAndTheFirstKeepsWorking) {
  PtyHarness h;
  StartDoor32(h, 1);
  ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
  Terminal first(h.Dir(), {"--attach"});
  ASSERT_TRUE(first.WaitForText("Continue anyway?")) << first.Screen();
  Terminal second(h.Dir(), {"--attach", "1"});
  EXPECT_EQ(second.WaitForExit(), std::optional<int>(1));
  EXPECT_NE(second.Screen().find("already has a sysop's terminal attached"), std::string::npos)
      << second.Screen();
  h.Mark();
  first.SendKeys("\r");
  EXPECT_TRUE(h.WaitForBytes("Please make sure your NUM LOCK key is on.")) << h.Describe();
}

TEST(Attach, TheCallerHangingUpEndsTheAttachedTerminalWithTheSession) {
  PtyHarness h;
  StartDoor32(h, 1);
  ASSERT_TRUE(PlayToRoomPrompt(h));
  Terminal t(h.Dir(), {"--attach"});
  ASSERT_TRUE(t.WaitForText("Your Command:")) << t.Screen();
  h.HangUp();
  EXPECT_EQ(h.WaitForExit(), std::optional<int>(0)) << h.Describe();
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(0)) << t.Screen();
  EXPECT_NE(t.Screen().find("the session on node 1 has ended"), std::string::npos) << t.Screen();
  EXPECT_FALSE(h.ReadFile("nodes/1.sock"));
}

TEST(Attach, ALocalGameShowsOnBothConsolesAndTakesBothKeyboards) {
  PtyHarness h;
  Prepare(h);
  // The harness's terminal is the sysop's own console here, drawn by ncurses.
  h.SetCallerUtf8();
  {
    int slave = open(h.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &ws);
    close(slave);
  }
  DoorStart how;
  how.args = {"LOCAL"};
  how.stdio_on_pty = true;
  how.env = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
  h.StartDoor(how);
  ASSERT_TRUE(h.WaitForText("What is your name?")) << h.Describe();
  h.SendKeys("SYSOP\r");
  ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();

  Terminal t(h.Dir(), {"--attach"});
  ASSERT_TRUE(t.WaitForText("Continue anyway? (Y/n)")) << t.Screen();
  ASSERT_TRUE(t.WaitForText("(Local)")) << t.Screen();
  t.SendKeys("\r");  // the attached keyboard answers one question
  ASSERT_TRUE(h.WaitForText("Please make sure your NUM LOCK key is on.")) << h.Describe();
  ASSERT_TRUE(t.WaitForText("Please make sure your NUM LOCK key is on.")) << t.Screen();
  h.SendKeys(" ");  // and the console's the next
  ASSERT_TRUE(t.WaitForText("Would you like instructions? (y/N)")) << t.Screen();
  t.SendKeys("n");
  ASSERT_TRUE(h.WaitForText("Sorry, no new mail.")) << h.Describe();
  ASSERT_TRUE(t.WaitForText("Sorry, no new mail.")) << t.Screen();
  // Both consoles draw the one screen; row 24 of the attached one has its hint.
  auto differs = [&] {
    for (int r = 1; r <= 25; ++r) {
      if (r != 24 && t.Row(r) != h.Row(r)) return r;
    }
    return 0;
  };
  for (auto end = Clock::now() + std::chrono::seconds(5); differs() != 0 && MsLeft(end) > 0;) {
    h.WaitForText("(nothing comes)", 20);
    t.Pump(20);
  }
  EXPECT_EQ(differs(), 0) << "console:\n" << h.Screen() << "attached:\n" << t.Screen();
}

TEST(Attach, AStaleSocketOfAKilledDoorIsReplaced) {
  {
    PtyHarness h;
    StartDoor32(h, 4);
    ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
    h.Signal(SIGKILL);
    h.WaitForExit();
    struct stat st {};
    ASSERT_EQ(lstat(h.PathOf("nodes/4.sock").c_str(), &st), 0) << "a killed door leaves it";
    // The next call on node 4 runs in the same directory.
    PtyHarness next;
    StartDoor32In(next, h, 4, "JOE CALLER");
    ASSERT_TRUE(next.WaitForText("Continue anyway? (Y/n)")) << next.Describe();
    Terminal t(h.Dir(), {"--attach", "4"});
    ASSERT_TRUE(t.WaitForText("Continue anyway?")) << t.Screen() << next.DoorStderr();
    EXPECT_EQ(next.DoorStderr().find("held by another"), std::string::npos) << next.DoorStderr();
  }
}

TEST(Attach, AnotherUsersConnectionIsRefusedEvenWithTheModeWidened) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  PtyHarness h;
  StartDoor32(h, 1);
  ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
  // Only the credentials check is left to refuse it.
  ASSERT_EQ(chmod(h.Dir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(h.PathOf("nodes").c_str(), 0777), 0);
  ASSERT_EQ(chmod(h.PathOf("nodes/1.sock").c_str(), 0777), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    char verdict = 'x';
    if (setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0) {
      int fd = ConnectRaw(h.Dir(), 1);
      if (fd < 0) {
        verdict = 'c';  // could not even connect: the mode was not widened enough
      } else {
        verdict = 'r';
        for (const attach::Message& m : Exchange(fd, attach::Mode::Attach, 2000)) {
          if (m.type != attach::Type::Refused) verdict = 'a';
        }
      }
    }
    ssize_t ignored = write(report[1], &verdict, 1);
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  char verdict = '?';
  ASSERT_EQ(read(report[0], &verdict, 1), 1);
  close(report[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(verdict, 'r') << "r: refused, a: accepted, c: no connection, x: no setuid";
  h.Mark();
  h.SendKeys("\r");
  EXPECT_TRUE(h.WaitForBytes("NUM LOCK")) << "the door carries on: " << h.Describe();
}

// What a command prints on standard output, run in `dir`.
std::string Output(const std::string& dir, const std::string& args) {
  std::string cmd = "cd " + dir + " && " + kVorrel + " " + args + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(Attach, AnotherUserIsToldTheDoorsAreNotTheirsNotThatNoneRuns) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  PtyHarness h;
  StartDoor32(h, 1);
  ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
  ASSERT_EQ(chmod(h.Dir().c_str(), 0755), 0);
  const std::string as_nobody =
      "--version >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups " + kVorrel +
      " --nodes 2>&1";
  const std::string said = Output(h.Dir(), as_nobody + "; echo status $?");
  EXPECT_EQ(said.find("No door is running"), std::string::npos) << said;
  EXPECT_NE(said.find("is the doors' own user's"), std::string::npos) << said;
  EXPECT_NE(said.find("status 1"), std::string::npos) << "[" << said << "]";
}

TEST(Attach, NodesListsThreeRunningDoors) {
  PtyHarness one, two, three;
  StartDoor32(one, 1, "ANNE ONE");
  ASSERT_TRUE(one.WaitForText("Continue anyway?")) << one.Describe();
  ASSERT_TRUE(PlayToRoomPrompt(one));
  // The other two share the first one's data directory, as nodes of one BBS do.
  StartDoor32In(two, one, 2, "BERT TWO");
  StartDoor32In(three, one, 7, "CARL SEVEN");
  for (PtyHarness* h : {&two, &three})
    ASSERT_TRUE(h->WaitForText("Continue anyway?")) << h->Describe();
  Terminal watcher(one.Dir(), {"--attach", "7"});
  ASSERT_TRUE(watcher.WaitForText("Continue anyway?")) << watcher.Screen();

  const std::string plain = Output(one.Dir(), "--nodes");
  EXPECT_NE(plain.find("Node  Caller"), std::string::npos) << plain;
  EXPECT_NE(plain.find("   1  ANNE ONE              telnet socket     1"), std::string::npos)
      << plain;
  EXPECT_NE(plain.find("   2  BERT TWO              telnet socket     0     0"), std::string::npos)
      << plain;
  const size_t seven = plain.find("   7  CARL SEVEN");
  ASSERT_NE(seven, std::string::npos) << plain;
  EXPECT_EQ(plain.find("attached"), plain.find('\n', seven) - 8) << "only node 7: " << plain;

  const std::string json = Output(one.Dir(), "--nodes --json");
  EXPECT_NE(json.find("{\"node\": 1, \"caller\": \"ANNE ONE\", \"line\": \"telnet socket\", "
                      "\"maze\": 1, \"room\": "),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"node\": 7, \"caller\": \"CARL SEVEN\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"attached\": true"), std::string::npos) << json;
  EXPECT_EQ(json.find("\"attached\": true"), json.rfind("\"attached\": true")) << json;
}

// The BBS runs its doors as a user of its own; root and a third user look on.
constexpr uid_t kBbsUser = 65534, kOtherUser = 65533;

std::vector<std::string> AsUser(uid_t uid) {
  const std::string n = std::to_string(uid);
  return {"setpriv", "--reuid=" + n, "--regid=" + n, "--clear-groups"};
}

// The data directory and all in it become `uid`'s, as the BBS's user's files are.
void GiveTo(const PtyHarness& h, uid_t uid) {
  const std::string cmd = "chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " " +
                          h.Dir() + " && chmod 0755 " + h.Dir();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// StartDoor32, the door running as `uid`.
void StartDoor32As(PtyHarness& h, int node, uid_t uid) {
  Prepare(h, "door32.sys");
  h.WriteFile("door32.sys", Door32(node));
  GiveTo(h, uid);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  DoorStart how;
  how.wrapper = AsUser(uid);
  how.inherit.push_back({sv[1], 5});
  h.StartDoor(how);
  close(sv[1]);
  h.UseLine(sv[0]);
}

TEST(Attach, RootListsAndAttachesToTheBbsUsersDoorAndAnotherUserIsStillRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root beside the BBS's user";
  PtyHarness h;
  StartDoor32As(h, 1, kBbsUser);
  ASSERT_TRUE(PlayToRoomPrompt(h));

  const std::string listed = Output(h.Dir(), "--nodes; echo status $?");
  EXPECT_NE(listed.find("   1  JOE CALLER"), std::string::npos) << listed;
  EXPECT_NE(listed.find("status 0"), std::string::npos) << listed;
  {
    Terminal root(h.Dir(), {"--attach", "1"});
    ASSERT_TRUE(root.WaitForText("Your Command:")) << root.Screen();
    root.SendKeys("\x1d");  // Ctrl+]
    EXPECT_EQ(root.WaitForExit(), std::optional<int>(0)) << root.Screen();
  }

  // With every mode widened only the credentials are left to refuse a
  // third user: the sysop's terminal refuses a door not of its own user.
  ASSERT_EQ(chmod(h.PathOf("nodes").c_str(), 0777), 0);
  ASSERT_EQ(chmod(h.PathOf("nodes/1.sock").c_str(), 0777), 0);
  Terminal other(h.Dir(), {"--attach", "1"}, 25, {}, true, AsUser(kOtherUser));
  EXPECT_EQ(other.WaitForExit(), std::optional<int>(1)) << other.Screen();
  EXPECT_NE(other.Screen().find("held by another user"), std::string::npos) << other.Screen();
  Answer(h, "8", "Your Command: ");
}

TEST(Attach, ALooseNodesFolderOfTheDoorsUserIsClosedToOtherUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be two users";
  PtyHarness h;
  ASSERT_EQ(mkdir(h.PathOf("nodes").c_str(), 0700), 0);
  ASSERT_EQ(chmod(h.PathOf("nodes").c_str(), 0777), 0);
  StartDoor32As(h, 1, kBbsUser);
  ASSERT_TRUE(h.WaitForText("Continue anyway? (Y/n)")) << h.Describe();
  struct stat st {};
  ASSERT_EQ(stat(h.PathOf("nodes").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_NE(h.DoorStderr().find("was mode 0777"), std::string::npos) << h.DoorStderr();
  // Another user can no more take the live node's socket away.
  Output(h.Dir(),
         "--version >/dev/null; setpriv --reuid=65533 --regid=65533 --clear-groups "
         "rm -f nodes/1.sock");
  EXPECT_EQ(lstat(h.PathOf("nodes/1.sock").c_str(), &st), 0);
  const std::string listed = Output(h.Dir(), "--nodes");
  EXPECT_NE(listed.find("   1  JOE CALLER"), std::string::npos) << listed;
}

TEST(Attach, NodesAndAttachRefuseANodesFolderThatIsALink) {
  PtyHarness running, linked;
  StartDoor32(running, 1);
  ASSERT_TRUE(running.WaitForText("Continue anyway? (Y/n)")) << running.Describe();
  // A door refuses to publish through such a link; the sysop's commands
  // must not look through it either.
  ASSERT_EQ(symlink(running.PathOf("nodes").c_str(), linked.PathOf("nodes").c_str()), 0);
  const std::string said = Output(linked.Dir(), "--nodes 2>&1; echo status $?");
  EXPECT_NE(said.find("\"nodes\" here is a symbolic link"), std::string::npos) << said;
  EXPECT_EQ(said.find("JOE CALLER"), std::string::npos) << said;
  EXPECT_NE(said.find("status 1"), std::string::npos) << said;
  Terminal t(linked.Dir(), {"--attach", "1"});
  EXPECT_EQ(t.WaitForExit(), std::optional<int>(1)) << t.Screen();
  EXPECT_NE(t.Screen().find("\"nodes\" here is a symbolic link"), std::string::npos) << t.Screen();
}

// Whatever signal ends it, the attached terminal is the sysop's own again
// (the door's screen was on the alternate screen) and says why; the caller
// plays on.
TEST(Attach, EverySignalThatEndsTheWatchGivesTheTerminalBackAndSaysWhy) {
  PtyHarness h;
  StartDoor32(h, 1);
  ASSERT_TRUE(PlayToRoomPrompt(h));
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM}) {
    Terminal t(h.Dir(), {"--attach", "1"});
    ASSERT_TRUE(t.WaitForText("Your Command:")) << t.Screen();
    t.Kill(sig);
    EXPECT_EQ(t.WaitForExit(), std::optional<int>(128 + sig)) << strsignal(sig);
    const std::string screen = t.Screen();
    EXPECT_EQ(screen.find("Your Command:"), std::string::npos) << strsignal(sig) << "\n" << screen;
    std::string lines;  // the rows run on, so a line wrapped at column 80 reads whole
    for (int r = 1; r <= 25; ++r) lines += t.Row(r);
    EXPECT_NE(lines.find(std::string("detached from node 1 on SIG") + sigabbrev_np(sig) + " (" +
                         strsignal(sig) + "); the caller plays on"),
              std::string::npos)
        << screen;
  }
  Answer(h, "8", "Your Command: ");
}

}  // namespace
}  // namespace e2e

// The door's node socket in process: how a door picks and guards its
// socket, and what it does with a terminal that attaches, misbehaves or
// stops reading.
#include "nodes/node_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/file_lock.h"
#include "nodes/node_socket.h"
#include "tests/support/fake_console.h"

namespace nodes {
namespace {

namespace attach = nodes::attach;
using Clock = std::chrono::steady_clock;

// Each test in a data directory of its own, as the door's current directory.
class NodeConsoleTest : public ::testing::Test {
 protected:
  // The door finds its "nodes" folder and vorrel.cfg by relative paths, so changing the current
  // directory is what separates the tests. That directory belongs to the whole process, so these
  // tests cannot run side by side in threads.
  void SetUp() override {
    char tmpl[] = "/tmp/vorrel_nodes_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  // The directory is left before it is removed; otherwise the next SetUp would ask for a current
  // path that no longer exists.
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  // The status callback gives node 0 and not attached on purpose: the console has to fill in both
  // itself. Notes pile up over all calls in a test, so the tests count them from the start or
  // clear them.
  std::optional<int> Publish(NodeConsole& c, std::optional<int> wanted) {
    return c.Publish(
        wanted, [] { return attach::NodeStatus{0, "JOE", "local", 1, 2, 3, 4, false}; },
        [this](const std::string& n) { notes.push_back(n); });
  }

  // Connects a raw client to `node` and says hello.
  int Client(int node, attach::Mode mode = attach::Mode::Attach) {
    // Release hands the bare descriptor to the test, which then has to close it itself.
    int fd = nodes::Connect(node).Release();
    EXPECT_GE(fd, 0);
    if (fd >= 0) Send(fd, attach::HelloFrame(mode));
    return fd;
  }
  static void Send(int fd, const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a connection the door has already dropped into an error; a
    // SIGPIPE would end the whole test program. A partial send counts as a failure.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Lets the door serve its socket until `done` holds (or five seconds pass).
  template <class Done>
  bool ServeUntil(NodeConsole& c, Done done) {
    // Test and door share one thread, so a client is accepted, read and answered only while these
    // calls are being made. A test that merely waited for the door would wait for ever.
    for (auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
      // The console's own keys and the attached keyboard's, as the key source reads them.
      if (std::optional<term::Key> k = c.PollKey()) keys.push_back(*k);
      if (std::optional<term::Key> k = c.Keyboard().PollKey()) keys.push_back(*k);
      if (done()) return true;
      // The wait is short because `done` may depend on the client's own socket, which this
      // descriptor does not watch.
      pollfd p{c.PollFd(), POLLIN, 0};
      poll(&p, 1, 10);
    }
    return false;
  }
  // Frames that have reached the client so far.
  static std::vector<attach::Message> Take(int fd, attach::FrameReader& r, bool* closed = nullptr) {
    std::vector<attach::Message> got;
    char buf[8192];
    for (;;) {
      // A result below 0 means nothing is waiting just now, and 0 means the door closed the
      // connection. Bytes sent before the close are delivered first, so a last message is still
      // read.
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      // The flag is only ever set, never cleared, so it can be carried through repeated calls.
      if (n == 0 && closed) *closed = true;
      if (n <= 0) break;
      r.Feed(std::string_view(buf, static_cast<size_t>(n)));
    }
    while (auto m = r.Next()) got.push_back(*m);
    return got;
  }

  std::string dir_;
  std::filesystem::path old_;
  // The consoles are locals of the test bodies and work through this one, so it has to be a member
  // of the fixture to outlive them.
  test_support::FakeConsole local;
  term::Screen screen;
  std::vector<std::string> notes;
  std::vector<term::Key> keys;
};

TEST_F(NodeConsoleTest, TheSocketIsPrivateFromTheStartAndGoesWithTheDoor) {
  {
    // The inner block ends the console's life before the last check, as removing the socket is the
    // destructor's work.
    NodeConsole c(local, nullptr);
    ASSERT_EQ(Publish(c, 5), 5);
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link to a socket would not pass for one.
    ASSERT_EQ(lstat("nodes/5.sock", &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(lstat("nodes", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(notes.empty());
  }
  EXPECT_FALSE(std::filesystem::exists("nodes/5.sock"));
}

TEST_F(NodeConsoleTest, ANodeNumberHeldElsewhereGivesTheLowestFreeOne) {
  NodeConsole first(local, nullptr);
  ASSERT_EQ(Publish(first, 1), 1);
  NodeConsole second(local, nullptr);
  // A node stays taken for as long as its console object lives. The first still holds 1, so the
  // second gets 2, and the third below gets 3.
  EXPECT_EQ(Publish(second, 1), 2);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "node 1 is held by another running door; this door's console is node 2");
  NodeConsole third(local, nullptr);
  EXPECT_EQ(Publish(third, std::nullopt), 3) << "no number asked for: the lowest free";
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1],
            "the drop file names no node; this door's console is node 3 (vorrel --attach 3)");
}

// Another door picking its number holds the folder's lock: this one waits
// a while, then goes without a console rather than race it for a socket.
TEST_F(NodeConsoleTest, ADoorThatCannotHaveTheFoldersLockPublishesNothing) {
  ASSERT_EQ(mkdir("nodes", 0700), 0);
  // The lock file lies inside the folder, so the folder must be made first. With a wait of 0 the
  // test either has the lock at once or fails.
  machine::FileLock other("nodes/.lock", {.mode = 0600}, std::chrono::milliseconds{0});
  ASSERT_TRUE(other.Held());
  NodeConsole c(local, nullptr);
  EXPECT_EQ(Publish(c, 1), std::nullopt);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0],
            "the lock of the \"nodes\" folder cannot be had; the sysop's console is not published");
  EXPECT_FALSE(std::filesystem::exists("nodes/1.sock"));

  // The same console is asked again, so a failed attempt must not leave it unable to publish
  // later.
  other.Release();
  notes.clear();
  EXPECT_EQ(Publish(c, 1), 1) << "free again";
}

TEST_F(NodeConsoleTest, AStaleSocketIsReplacedAndAnythingElseIsLeftAlone) {
  ASSERT_EQ(mkdir("nodes", 0700), 0);
  // What a killed door leaves: a socket file nobody listens on.
  int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, "nodes/3.sock");
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Closing a bound socket does not remove its file. Nobody answers there any more, and that is
  // what tells it from the socket of a running door.
  close(stale);
  std::ofstream("nodes/1.sock") << "not a socket";
  ASSERT_EQ(symlink("/tmp", "nodes/2.sock"), 0);

  NodeConsole c(local, nullptr);
  EXPECT_EQ(Publish(c, 3), 3);
  EXPECT_TRUE(notes.empty());
  NodeConsole d(local, nullptr);
  // Number 1 is a plain file, 2 a link and 3 is held by the first console, so 4 is the lowest
  // free.
  EXPECT_EQ(Publish(d, 1), 4) << "neither the file nor the link is taken for a stale socket";
  // Reading the text back shows that the file was neither emptied nor replaced, which its mere
  // existence would not.
  std::ifstream kept("nodes/1.sock");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "not a socket");
  EXPECT_TRUE(std::filesystem::is_symlink("nodes/2.sock"));
}

TEST_F(NodeConsoleTest, ConsoleOffInTheSettingsPublishesNothing) {
  // The setting is in place before the console is made, so it counts whether it is read there or
  // in Publish.
  std::ofstream("vorrel.cfg") << "CONSOLE = 0\n";
  NodeConsole c(local, nullptr);
  EXPECT_EQ(Publish(c, 1), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists("nodes"));
  // Without a node socket there is nothing more to watch, so callers poll the local console's own
  // descriptor.
  EXPECT_EQ(c.PollFd(), local.PollFd());
}

TEST_F(NodeConsoleTest, AFolderOfAnotherKindIsNotUsed) {
  // The target is a real folder, so a check that followed the link would accept it. The link
  // itself has to be looked at.
  ASSERT_EQ(symlink("/tmp", "nodes"), 0);
  NodeConsole c(local, nullptr);
  EXPECT_EQ(Publish(c, 1), std::nullopt);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("not a folder of this user's own"), std::string::npos) << notes[0];
}

TEST_F(NodeConsoleTest, AnAttachedTerminalGetsTheScreenAndItsKeysAreTheSysops) {
  NodeConsole c(local, nullptr);
  ASSERT_EQ(Publish(c, 1), 1);
  screen.Print("Your Command: ");
  // Nobody is attached yet. The console has to keep this screen, because a terminal gets it on
  // arrival and not at the next Present.
  c.Present(screen);
  int fd = Client(1);
  ASSERT_TRUE(ServeUntil(c, [&] { return c.Attached(); }));
  attach::FrameReader r;
  term::Screen copy;
  std::vector<attach::Message> got;
  ASSERT_TRUE(ServeUntil(c, [&] {
    // The frames may arrive over several passes, so they are gathered until both the welcome and
    // the screen are there. The welcome must come first.
    for (auto& m : Take(fd, r)) got.push_back(m);
    return got.size() >= 2;
  }));
  EXPECT_EQ(attach::ParseWelcome(got[0]), 1);
  ASSERT_TRUE(attach::ApplyScreen(got[1], copy));
  EXPECT_EQ(copy.Dump().substr(0, 14), "Your Command: ");

  // Both keys travel in one write, so the door has to take every frame out of what it reads and
  // keep their order.
  Send(fd, attach::KeyFrame(term::Extended(term::scan::kF7)) + attach::KeyFrame(term::Plain('x')));
  ASSERT_TRUE(ServeUntil(c, [&] { return keys.size() == 2; }));
  EXPECT_EQ(keys[0], term::Extended(term::scan::kF7));
  // The number is kept so that the same keyboard can be asked about after its terminal has gone. 0
  // stands for the local keyboard, which is always present.
  const int keyboard = c.LastKeyboard();
  EXPECT_NE(keyboard, 0);
  EXPECT_TRUE(c.KeyboardPresent(keyboard));

  // A key of the local keyboard is the local one's.
  local.Type("y");
  EXPECT_EQ(c.PollKey(), term::Plain('y'));
  EXPECT_EQ(c.LastKeyboard(), 0);

  close(fd);
  ASSERT_TRUE(ServeUntil(c, [&] { return !c.Attached(); }));
  EXPECT_FALSE(c.KeyboardPresent(keyboard));
  EXPECT_TRUE(c.KeyboardPresent(0));
}

TEST_F(NodeConsoleTest, ASecondTerminalIsRefusedAndAStatusQueryIsAnswered) {
  NodeConsole c(local, nullptr);
  ASSERT_EQ(Publish(c, 1), 1);
  int first = Client(1);
  // Without this wait, the second terminal could be served first and take the place.
  ASSERT_TRUE(ServeUntil(c, [&] { return c.Attached(); }));
  int second = Client(1);
  attach::FrameReader r;
  std::vector<attach::Message> got;
  bool closed = false;
  // Waiting for the close, not for the first frame, proves that the refused terminal is also
  // disconnected and got nothing but the refusal.
  ASSERT_TRUE(ServeUntil(c, [&] {
    for (auto& m : Take(second, r, &closed)) got.push_back(m);
    return closed;
  }));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(attach::ParseRefused(got[0]),
            "node 1 already has a sysop's terminal attached; one at a time");

  // A status query does not need the single place for a terminal, so it is answered while the
  // first one is attached.
  int query = Client(1, attach::Mode::Status);
  attach::FrameReader q;
  got.clear();
  ASSERT_TRUE(ServeUntil(c, [&] {
    for (auto& m : Take(query, q)) got.push_back(m);
    return !got.empty();
  }));
  std::optional<attach::NodeStatus> st = attach::ParseStatus(got[0]);
  ASSERT_TRUE(st);
  // The callback in Publish supplied node 0 and false; the 1 and the true come from the console.
  EXPECT_EQ(*st, (attach::NodeStatus{1, "JOE", "local", 1, 2, 3, 4, true}));
  EXPECT_TRUE(c.Attached()) << "the first terminal stays";
  close(first);
  close(second);
  close(query);
}

TEST_F(NodeConsoleTest, AConnectionThatBreaksTheProtocolIsDropped) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"garbage first", std::string("\xff\xff\xff\xff", 4)},
      {"no hello first", attach::KeyFrame(term::Plain('a'))},
      {"a key with a bad flag", attach::HelloFrame(attach::Mode::Attach) +
                                    attach::Frame(attach::Type::Key, std::string("\x07\x41", 2))},
      {"a screen from the terminal",
       attach::HelloFrame(attach::Mode::Attach) + attach::Frame(attach::Type::Screen, "x")},
      {"a second hello",
       attach::HelloFrame(attach::Mode::Attach) + attach::HelloFrame(attach::Mode::Attach)},
  };
  NodeConsole c(local, nullptr);
  ASSERT_EQ(Publish(c, 1), 1);
  // One console takes all the cases in turn, so each broken connection must also leave it able to
  // accept the next.
  for (const auto& [name, bytes] : cases) {
    int fd = nodes::Connect(1).Release();
    ASSERT_GE(fd, 0);
    Send(fd, bytes);
    attach::FrameReader r;
    bool closed = false;
    EXPECT_TRUE(ServeUntil(c, [&] {
      // The frames are thrown away: where a good hello comes first, the door may send a welcome
      // before it meets the bad frame.
      Take(fd, r, &closed);
      return closed;
    })) << name;
    EXPECT_FALSE(c.Attached()) << name;
    // The keys are collected while serving, so this shows that nothing from a broken frame reached
    // the game.
    EXPECT_TRUE(keys.empty()) << name;
    close(fd);
  }
}

TEST_F(NodeConsoleTest, ATerminalThatStopsReadingIsDroppedAndNeverWaitedFor) {
  NodeConsole c(local, nullptr);
  ASSERT_EQ(Publish(c, 1), 1);
  int fd = Client(1);
  ASSERT_TRUE(ServeUntil(c, [&] { return c.Attached(); }));
  // Every cell changes every time: far more than the bound, never read. A
  // Present that waited for the terminal would hang here.
  int presents = 0;
  for (; presents < 2000 && c.Attached(); ++presents) {
    screen.MoveTo(1, 1);
    // One glyph fewer than the 2000 cells keeps the print position from running past the bottom
    // right corner. The letter changes with each pass, so no cell can be skipped as unchanged.
    for (int i = 0; i < 80 * 25 - 1; ++i)
      screen.PutGlyph(static_cast<uint8_t>('A' + presents % 26));
    c.Present(screen);
  }
  EXPECT_FALSE(c.Attached()) << "still attached after " << presents << " whole screens";
  // An update is about 1999 * 2 bytes, or 4 KB, so the terminal must be dropped before roughly 800
  // KB have piled up for it.
  EXPECT_LT(presents, 200);
  close(fd);
}

}  // namespace
}  // namespace nodes

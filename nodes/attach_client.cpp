// `vorrel --nodes` and `vorrel --attach` (see attach_client.h).
#include "nodes/attach_client.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "machine/hang_up.h"
#include "machine/shell.h"
#include "nodes/attach_protocol.h"
#include "nodes/node_socket.h"
#include "term/console.h"
#include "term/cp437.h"
#include "term/screen.h"

namespace nodes {
namespace {

namespace attach = nodes::attach;

constexpr int kQueryMs = 1500;
constexpr int kHandshakeMs = 5000;
constexpr int kKeySendMs = 2000;
// Ctrl+]: leaves the node as it is.
constexpr uint8_t kDetachKey = 29;
constexpr auto kHintTime = std::chrono::seconds(5);

struct Listing {
  int node = 0;
  std::optional<attach::NodeStatus> status;  // nothing when the door did not answer
};

std::vector<Listing> LiveNodes() {
  std::vector<Listing> live;
  for (int node : nodes::Listed()) {
    machine::UniqueFd fd = nodes::Connect(node);
    if (!fd) continue;  // a stale socket: nobody listens there
    live.push_back({node, nodes::QueryStatus(fd.Get(), kQueryMs)});
  }
  return live;
}

std::string JsonText(std::string_view utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 32) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

void PrintJson(const std::vector<Listing>& live) {
  std::cout << "[";
  for (size_t i = 0; i < live.size(); ++i) {
    const Listing& l = live[i];
    std::cout << (i ? ",\n " : "\n ") << "{\"node\": " << l.node;
    if (const auto& s = l.status) {
      std::cout << ", \"caller\": " << JsonText(term::Cp437ToUtf8(s->caller))
                << ", \"line\": " << JsonText(s->line) << ", \"maze\": " << s->maze
                << ", \"room\": " << s->room << ", \"minutes_left\": " << s->minutes_left
                << ", \"idle_seconds\": " << s->idle_seconds
                << ", \"attached\": " << (s->attached ? "true" : "false")
                << ", \"answering\": true}";
    } else {
      std::cout << ", \"answering\": false}";
    }
  }
  std::cout << (live.empty() ? "]\n" : "\n]\n");
}

std::string Padded(std::string text, size_t width, bool right) {
  if (text.size() >= width) return text;
  std::string pad(width - text.size(), ' ');
  return right ? pad + text : text + pad;
}

void PrintColumns(const std::vector<Listing>& live) {
  if (live.empty()) {
    std::cout << "No door is running in this directory.\n";
    return;
  }
  std::cout << "Node  Caller                Line           Maze  Room  Minutes  Idle  Sysop\n";
  for (const Listing& l : live) {
    std::cout << Padded(std::to_string(l.node), 4, true) << "  ";
    if (!l.status) {
      std::cout << "(busy: not answering just now)\n";
      continue;
    }
    const attach::NodeStatus& s = *l.status;
    // The caller's name is padded by its CP437 length, which is its width on screen.
    std::cout << term::Cp437ToUtf8(Padded(s.caller, 20, false)) << "  " << Padded(s.line, 13, false)
              << Padded(std::to_string(s.maze), 6, true) << Padded(std::to_string(s.room), 6, true)
              << Padded(std::to_string(s.minutes_left), 9, true)
              << Padded(std::to_string(s.idle_seconds), 6, true) << "  "
              << (s.attached ? "attached" : "-") << "\n";
  }
}

// Polls for up to `ms`; false, at once, when a signal has set the flag,
// before the wait or during it. Signals are let in only inside the wait, so
// one that comes just before it cannot leave it sleeping its whole time.
bool WaitUnlessSignalled(pollfd* fds, nfds_t count, int ms,
                         const volatile std::sig_atomic_t* flag) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  bool go_on = !machine::HangUpSignalled(flag);
  if (go_on) {
    const timespec timeout{ms / 1000, (ms % 1000) * 1000000L};
    ppoll(fds, count, &timeout, &old);
    go_on = !machine::HangUpSignalled(flag);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return go_on;
}

}  // namespace

// Whether the doors' folder cannot be looked into as the doors would have
// it, said on standard error. It is their user's alone: to another user it
// hides the doors that run, and "no door is running" would be untrue. A
// door never publishes through a link, so a link is not followed here either.
bool FolderUnusable() {
  struct stat st {};
  if (lstat(nodes::kFolder, &st) == 0 && !S_ISDIR(st.st_mode)) {
    std::cerr << "vorrel: \"" << nodes::kFolder << "\" here is "
              << (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a folder")
              << "; the doors publish their consoles only in a folder of that name\n";
    return true;
  }
  if (access(nodes::kFolder, R_OK | X_OK) == 0 || errno != EACCES) return false;
  std::cerr << "vorrel: the folder \"" << nodes::kFolder
            << "\" here is the doors' own user's; run this as that user (or root)\n";
  return true;
}

int ListNodes(bool json) {
  if (FolderUnusable()) return 1;
  std::vector<Listing> live = LiveNodes();
  if (json) {
    PrintJson(live);
  } else {
    PrintColumns(live);
  }
  return 0;
}

namespace {

// Connects and is welcomed; the reason on standard error when not. What
// came after the welcome stays in `reader`.
machine::UniqueFd Handshake(int node, attach::FrameReader& reader) {
  machine::UniqueFd fd = nodes::Connect(node);
  if (!fd) {
    if (errno == EPERM) {
      std::cerr << "vorrel: node " << node
                << "'s socket is held by another user; only the door's own user or root may "
                   "attach\n";
    } else {
      std::cerr << "vorrel: no door is running as node " << node << " here (see vorrel --nodes)\n";
    }
    return {};
  }
  std::optional<attach::Message> m;
  if (nodes::SendAll(fd.Get(), attach::HelloFrame(attach::Mode::Attach), kHandshakeMs))
    m = nodes::Receive(fd.Get(), reader, kHandshakeMs);
  if (m && attach::ParseWelcome(*m) == node) return fd;
  if (std::optional<std::string> why = m ? attach::ParseRefused(*m) : std::nullopt) {
    std::cerr << "vorrel: " << *why << "\n";
  } else {
    std::cerr << "vorrel: node " << node << " did not answer\n";
  }
  return {};
}

std::optional<int> OnlyNode() {
  std::vector<int> live;
  for (int node : nodes::Listed()) {
    if (nodes::Connect(node)) live.push_back(node);
  }
  if (live.size() == 1) return live[0];
  if (live.empty()) {
    std::cerr << "vorrel: no door is running in this directory\n";
  } else {
    std::cerr << "vorrel: " << live.size() << " doors are running here (nodes";
    for (int n : live) std::cerr << " " << n;
    std::cerr << "); name one: vorrel --attach NODE\n";
  }
  return std::nullopt;
}

// The attached terminal: its copy of the door's screen, and what it shows.
class Watch {
 public:
  Watch(int fd, int node, term::TerminalConsole& console, attach::FrameReader reader)
      : fd_(fd),
        console_(console),
        reader_(std::move(reader)),
        hint_(" Ctrl+] detaches from node " + std::to_string(node) + " "),
        hint_until_(Clock::now() + kHintTime) {
    console_.SetFooter(hint_);
  }
  enum class End { Detached, Ended, Lost };
  End Run(const volatile std::sig_atomic_t* hang_up);

 private:
  using Clock = std::chrono::steady_clock;
  bool ReadSocket();
  bool Handle(const attach::Message& m);
  void Draw();
  bool SendKeys(bool& detach);
  void RunShell();

  int fd_;
  term::TerminalConsole& console_;
  term::Screen model_, display_;
  attach::FrameReader reader_;
  std::string hint_;
  Clock::time_point hint_until_;
  bool ended_ = false;
  bool shell_asked_ = false;  // this keyboard sent Alt+D: a shell may be asked for
};

Watch::End Watch::Run(const volatile std::sig_atomic_t* hang_up) {
  // The screen may have come with the welcome.
  while (std::optional<attach::Message> m = reader_.Next()) {
    if (!Handle(*m)) return ended_ ? End::Ended : End::Lost;
  }
  Draw();
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {console_.PollFd(), POLLIN, 0}};
    const auto now = Clock::now();
    int wait = 1000;
    if (now < hint_until_) {
      wait = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(hint_until_ - now).count() + 1);
    }
    if (!WaitUnlessSignalled(p, p[1].fd >= 0 ? 2 : 1, wait, hang_up)) return End::Detached;
    bool changed = p[0].revents != 0;
    if (changed && !ReadSocket()) return ended_ ? End::Ended : End::Lost;
    bool detach = false;
    if (!SendKeys(detach)) return End::Lost;
    if (detach) return End::Detached;
    // A terminal that has gone can't type a detach key: its going is one.
    if (console_.PollFd() < 0) return End::Detached;
    // Drawn at every wake, not only on an update: Present is where a
    // resized terminal is noticed and drawn anew, and it draws nothing
    // when nothing changed.
    Draw();
  }
}

bool Watch::ReadSocket() {
  char buf[8192];
  ssize_t got = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) return false;
  reader_.Feed(std::string_view(buf, static_cast<size_t>(got)));
  while (std::optional<attach::Message> m = reader_.Next()) {
    if (!Handle(*m)) return false;
  }
  return !reader_.Broken();
}

bool Watch::Handle(const attach::Message& m) {
  switch (m.type) {
    case attach::Type::Screen:
      return attach::ApplyScreen(m, model_);
    case attach::Type::RunShell:
      // Only in answer to this keyboard's Alt+D.
      if (!shell_asked_) return false;
      RunShell();
      return true;
    case attach::Type::Ended:
      ended_ = true;
      return false;
    default:
      return false;
  }
}

void Watch::RunShell() {
  shell_asked_ = false;
  // The door's screen has the banner that says how to come back.
  Draw();
  console_.Suspend(display_);
  machine::SystemShell shell;
  bool started = shell.Run();
  console_.Resume();
  nodes::SendAll(fd_, attach::Frame(attach::Type::ShellDone, std::string(1, started ? 1 : 0)),
                 kKeySendMs);
}

bool Watch::SendKeys(bool& detach) {
  std::string frames;
  while (std::optional<term::Key> k = console_.PollKey()) {
    if (!k->extended && k->code == kDetachKey) {
      detach = true;
      break;
    }
    if (k->extended && k->code == term::scan::kAltD) shell_asked_ = true;
    frames += attach::KeyFrame(*k);
  }
  return frames.empty() || nodes::SendAll(fd_, frames, kKeySendMs);
}

// The door's screen, with the detach hint over the status line at first.
void Watch::Draw() {
  const bool hint = Clock::now() < hint_until_;
  for (int r = 1; r <= term::kRows; ++r) {
    for (int c = 1; c <= term::kColumns; ++c) {
      term::Cell want = model_.At(r, c);
      const int start = (term::kColumns - static_cast<int>(hint_.size())) / 2 + 1;
      if (hint && r == 24 && c >= start && c < start + static_cast<int>(hint_.size()))
        want = term::Cell{static_cast<uint8_t>(hint_[static_cast<size_t>(c - start)]),
                          term::Attribute{0, 7, false}};
      if (!(display_.At(r, c) == want)) display_.SetCell(r, c, want);
    }
  }
  if (model_.Bells() != display_.Bells()) display_.Print("\a");
  display_.MoveTo(model_.Row(), model_.Column());
  display_.ShowCursor(model_.CursorVisible());
  console_.Present(display_);
}

// Says which signal ended the watch; the exit status. A hang-up is the
// terminal closing, which is a detach like Ctrl+]; any other signal is an
// interruption and gives 128 + its number, as a shell reports it.
int SignalEnd(int sig, int node, bool attached) {
  const char* name = sigabbrev_np(sig);
  const char* what = strsignal(sig);
  std::cerr << "vorrel: " << (attached ? "detached from node " : "did not attach to node ") << node
            << " on SIG" << (name ? name : std::to_string(sig).c_str()) << " ("
            << (what ? what : "a signal") << ")" << (attached ? "; the caller plays on\n" : "\n");
  return sig == SIGHUP ? 0 : 128 + sig;
}

bool TerminalBigEnough() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
  if (ws.ws_row >= term::kRows && ws.ws_col >= term::kColumns) return true;
  std::cerr << "vorrel: --attach needs a terminal of at least " << term::kColumns << "x"
            << term::kRows << "; this one is " << ws.ws_col << "x" << ws.ws_row << "\n";
  return false;
}

}  // namespace

int AttachToNode(std::optional<int> node, const volatile std::sig_atomic_t* hang_up) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "vorrel: --attach shows the node's screen in a terminal; standard input and "
                 "output are not one\n";
    return 1;
  }
  if (!TerminalBigEnough()) return 1;
  if (FolderUnusable()) return 1;
  if (!node) node = OnlyNode();
  if (!node) return 1;
  attach::FrameReader reader;
  machine::UniqueFd fd = Handshake(*node, reader);
  if (!fd) return machine::HangUpSignalled(hang_up) ? SignalEnd(*hang_up, *node, false) : 1;
  Watch::End end;
  {
    std::unique_ptr<term::TerminalConsole> console = term::MakeTerminalConsole(false);
    Watch watch(fd.Get(), *node, *console, std::move(reader));
    end = watch.Run(hang_up);
  }
  // The terminal is the sysop's own again from here on.
  fd.Reset();
  switch (end) {
    case Watch::End::Detached:
      if (machine::HangUpSignalled(hang_up)) return SignalEnd(*hang_up, *node, true);
      std::cout << "vorrel: detached from node " << *node << "; the caller plays on.\n";
      return 0;
    case Watch::End::Ended:
      std::cout << "vorrel: the session on node " << *node << " has ended.\n";
      return 0;
    case Watch::End::Lost:
      break;
  }
  std::cerr << "vorrel: the connection to node " << *node << " was lost\n";
  return 1;
}

}  // namespace nodes

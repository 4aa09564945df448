// The door's console with its node socket (see node_console.h).
#include "nodes/node_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/errors.h"
#include "machine/file_lock.h"
#include "machine/hang_up.h"
#include "machine/settings.h"
#include "nodes/node_socket.h"

namespace nodes {
namespace {

namespace attach = nodes::attach;

// Connections that are not the attached terminal: status queries and
// refused second terminals, each gone within moments.
constexpr size_t kMaxPeers = 8;
// How long a connection may take to say who it is and be answered.
constexpr std::chrono::seconds kHandshakeTime{5};
// Keys waiting from the attached terminal; a flood beyond is dropped.
constexpr size_t kMaxKeys = 256;
// What one Service reads from one connection at most.
constexpr size_t kMaxReadPerService = size_t{64} * 1024;
// The kernel's own buffer for an attached terminal, kept small so that
// kMaxUnsent, not the kernel, decides when it has stalled.
constexpr int kSocketBuffer = 32 * 1024;
// The last words to an attached terminal when the door ends.
constexpr int kGoodbyeMs = 200;

void EpollSet(int epoll, int op, int fd, uint32_t events) {
  epoll_event e{};
  e.events = events;
  e.data.fd = fd;
  epoll_ctl(epoll, op, fd, &e);
}

// How long a door waits for another that is picking its number.
constexpr std::chrono::milliseconds kFolderLockWait{2000};

// A lock on "nodes/.lock" while a door picks its number, so two doors
// starting together can't both take one stale socket. Nothing when it
// cannot be had in time.
std::optional<machine::FileLock> LockFolder() {
  try {
    machine::FileLock lock(std::string(nodes::kFolder) + "/.lock",
                           {.mode = 0600, .follow_links = false, .read_only_serves = false},
                           kFolderLockWait);
    if (lock.Held()) return lock;
  } catch (const machine::FileError&) {
    // Not published, as when another door keeps the lock.
  }
  return std::nullopt;
}

// The "nodes" folder exists, is this user's own, not a link to elsewhere,
// and closed to everyone else: one that another user may write lets them
// remove a live node's socket, so a loose mode is narrowed (and said).
bool FolderReady(std::string& why, const std::function<void(const std::string&)>& note) {
  if (mkdir(nodes::kFolder, 0700) != 0 && errno != EEXIST) {
    why = std::string("cannot make the folder \"") + nodes::kFolder + "\": " + std::strerror(errno);
    return false;
  }
  // Opened without following a link, then checked and narrowed through the
  // descriptor: what is checked is what is changed.
  const machine::UniqueFd fd(open(nodes::kFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd || fstat(fd.Get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    why = std::string("\"") + nodes::kFolder + "\" is not a folder of this user's own";
    return false;
  }
  const mode_t mode = st.st_mode & 07777;
  bool narrowed = true;
  if (mode != 0700) narrowed = fchmod(fd.Get(), 0700) == 0;
  const int error = errno;
  if (!narrowed) {
    why = std::string("the folder \"") + nodes::kFolder +
          "\" cannot be made 0700: " + std::strerror(error);
    return false;
  }
  if (mode != 0700) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
    note(std::string("the folder \"") + nodes::kFolder + "\" was mode " + octal +
         "; it is the doors' alone and is now 0700");
  }
  return true;
}

}  // namespace

NodeConsole::NodeConsole(term::Console& local, const volatile std::sig_atomic_t* hang_up)
    : local_(local), hang_up_(hang_up) {}

NodeConsole::~NodeConsole() {
  if (controller_ != nullptr && controller_->fd) {
    // Best effort, and brief: the screen's last state and the end.
    if (screen_ != nullptr) controller_->out += sender_.Update(*screen_);
    controller_->out += attach::Frame(attach::Type::Ended);
    nodes::SendAll(controller_->fd.Get(), controller_->out, kGoodbyeMs);
  }
  peers_.clear();
  if (listen_) {
    // Only our own socket goes: a file that has been replaced meanwhile is not ours.
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) unlink(path_.c_str());
  }
}

bool NodeConsole::TryBind(int node) {
  const std::string path = nodes::SocketPath(node);
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    // Never trusted: only a socket nobody answers on is taken for stale and
    // replaced; anything else there keeps its number.
    if (!S_ISSOCK(st.st_mode)) return false;
    if (nodes::Connect(node) || (errno != ECONNREFUSED && errno != ENOENT)) return false;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  machine::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  // The socket is made with mode 0600 from the start, not narrowed after.
  mode_t old_mask = umask(0177);
  int bound = bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(old_mask);
  if (bound != 0 || listen(fd.Get(), 8) != 0 || lstat(path.c_str(), &st) != 0) return false;
  listen_ = std::move(fd);
  path_ = path;
  inode_ = st.st_ino;
  node_ = node;
  return true;
}

std::optional<int> NodeConsole::Publish(std::optional<int> wanted,
                                        std::function<attach::NodeStatus()> status,
                                        const std::function<void(const std::string&)>& note) {
  if (listen_) return node_;
  if (!machine::SettingOn(".", machine::setting::kConsole)) return std::nullopt;
  // 0 for none; a number no socket may have counts as none.
  int asked = wanted.value_or(0);
  if (asked < 1 || asked > nodes::kMaxNode) asked = 0;
  std::string why;
  if (!FolderReady(why, note)) {
    note(why + "; the sysop's console is not published (CONSOLE=0 in " +
         machine::kSettingsFileName + " turns it off)");
    return std::nullopt;
  }
  {
    const std::optional<machine::FileLock> lock = LockFolder();
    if (!lock) {
      note(std::string("the lock of the \"") + nodes::kFolder +
           "\" folder cannot be had; the sysop's console is not published");
      return std::nullopt;
    }
    if (asked != 0) TryBind(asked);
    for (int n = 1; !listen_ && n <= nodes::kMaxNode; ++n) {
      if (n != asked) TryBind(n);
    }
  }
  if (!listen_) {
    note("no node socket could be made in \"" + std::string(nodes::kFolder) +
         "\"; the sysop's console is not published");
    return std::nullopt;
  }
  if (asked != 0 && asked != *node_) {
    note("node " + std::to_string(asked) +
         " is held by another running door; this door's console is node " + std::to_string(*node_));
  } else if (asked == 0) {
    note("the drop file names no node; this door's console is node " + std::to_string(*node_) +
         " (vorrel --attach " + std::to_string(*node_) + ")");
  }
  epoll_.Reset(epoll_create1(EPOLL_CLOEXEC));
  if (!epoll_) {
    listen_.Reset();
    unlink(path_.c_str());
    node_.reset();
    return std::nullopt;
  }
  EpollSet(epoll_.Get(), EPOLL_CTL_ADD, listen_.Get(), EPOLLIN);
  status_ = std::move(status);
  WatchLocal();
  return node_;
}

void NodeConsole::WatchLocal() {
  if (!epoll_) return;
  int fd = local_.PollFd();
  if (fd == local_fd_) return;
  if (local_fd_ >= 0) epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, local_fd_, nullptr);
  local_fd_ = -1;
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = fd;
  if (fd >= 0 && epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &e) == 0) local_fd_ = fd;
}

int NodeConsole::PollFd() const {
  return epoll_ ? epoll_.Get() : local_.PollFd();
}

void NodeConsole::Service() {
  if (!epoll_) return;
  WatchLocal();
  epoll_event events[16];
  int n = epoll_wait(epoll_.Get(), events, 16, 0);
  for (int i = 0; i < n; ++i) {
    const int fd = events[i].data.fd;
    if (fd == listen_.Get()) {
      Accept();
      continue;
    }
    auto it =
        std::find_if(peers_.begin(), peers_.end(), [&](auto& p) { return p->fd.Get() == fd; });
    if (it == peers_.end()) continue;
    Peer& peer = **it;
    if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Read(peer);
    if (peer.fd && (events[i].events & EPOLLOUT)) Write(peer);
  }
  Sweep();
}

void NodeConsole::Accept() {
  for (;;) {
    machine::UniqueFd fd(accept4(listen_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) return;
    // Only the door's own user or root: the file mode alone is not trusted.
    if (!nodes::PeerAllowed(fd.Get())) {
      nodes::SendAll(fd.Get(), attach::RefusedFrame("permission denied: not the door's own user"),
                     0);
      continue;
    }
    if (peers_.size() >= kMaxPeers) continue;
    setsockopt(fd.Get(), SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
    EpollSet(epoll_.Get(), EPOLL_CTL_ADD, fd.Get(), EPOLLIN);
    auto peer = std::make_unique<Peer>();
    peer->fd = std::move(fd);
    peer->deadline = std::chrono::steady_clock::now() + kHandshakeTime;
    peers_.push_back(std::move(peer));
  }
}

void NodeConsole::Read(Peer& peer) {
  size_t taken = 0;
  while (peer.fd && taken < kMaxReadPerService) {
    char buf[4096];
    ssize_t got = recv(peer.fd.Get(), buf, sizeof buf, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {
      Drop(peer);
      return;
    }
    taken += static_cast<size_t>(got);
    peer.reader.Feed(std::string_view(buf, static_cast<size_t>(got)));
    while (peer.fd) {
      std::optional<attach::Message> m = peer.reader.Next();
      if (!m) break;
      Handle(peer, *m);
    }
    if (peer.fd && peer.reader.Broken()) Drop(peer);
  }
}

void NodeConsole::Handle(Peer& peer, const attach::Message& m) {
  if (peer.closing) return;
  if (!peer.greeted) {
    std::optional<attach::Mode> mode = attach::ParseHello(m);
    if (!mode) {
      Drop(peer);
      return;
    }
    peer.greeted = true;
    Greet(peer, *mode);
    return;
  }
  if (&peer != controller_) {
    Drop(peer);
    return;
  }
  if (m.type == attach::Type::Key) {
    std::optional<term::Key> key = attach::ParseKey(m);
    if (!key) {
      Drop(peer);
    } else if (keys_.size() < kMaxKeys && !shell_remote_) {
      keys_.push_back(*key);
    }
  } else if (m.type == attach::Type::ShellDone && m.payload.size() == 1 &&
             static_cast<uint8_t>(m.payload[0]) <= 1) {
    shell_done_ = m.payload[0] == 1;
  } else {
    Drop(peer);
  }
}

void NodeConsole::Greet(Peer& peer, attach::Mode mode) {
  if (mode == attach::Mode::Status) {
    attach::NodeStatus st = status_ ? status_() : attach::NodeStatus{};
    st.node = *node_;
    st.attached = controller_ != nullptr;
    Queue(peer, attach::StatusFrame(st));
    peer.closing = true;
  } else if (controller_ != nullptr) {
    Queue(peer, attach::RefusedFrame("node " + std::to_string(*node_) +
                                     " already has a sysop's terminal attached; one at a time"));
    peer.closing = true;
  } else {
    controller_ = &peer;
    peer.keyboard = next_keyboard_++;
    if (add_keyboard_) add_keyboard_(keyboard_);
    sender_.Reset();
    Queue(peer, attach::WelcomeFrame(*node_));
    if (screen_ != nullptr) Queue(peer, sender_.Update(*screen_));
  }
  if (peer.fd) Write(peer);
}

void NodeConsole::Queue(Peer& peer, const std::string& frame) {
  if (!peer.fd) return;
  peer.out += frame;
}

void NodeConsole::Write(Peer& peer) {
  while (peer.fd && !peer.out.empty()) {
    ssize_t n = send(peer.fd.Get(), peer.out.data(), peer.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      peer.out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Drop(peer);
    return;
  }
  if (!peer.fd) return;
  if (peer.out.size() > kMaxUnsent) {
    Drop(peer);
    return;
  }
  if (peer.out.empty() && peer.closing) {
    Drop(peer);
    return;
  }
  const bool want_output = !peer.out.empty();
  if (want_output != peer.watching_output) {
    EpollSet(epoll_.Get(), EPOLL_CTL_MOD, peer.fd.Get(), EPOLLIN | (want_output ? EPOLLOUT : 0u));
    peer.watching_output = want_output;
  }
}

void NodeConsole::Drop(Peer& peer) {
  if (!peer.fd) return;
  epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, peer.fd.Get(), nullptr);
  peer.fd.Reset();
  if (&peer == controller_) {
    controller_ = nullptr;
    // What the leaving terminal typed and the door has not taken goes with it.
    keys_.clear();
    if (remove_keyboard_) remove_keyboard_(keyboard_);
  }
}

void NodeConsole::Sweep() {
  const auto now = std::chrono::steady_clock::now();
  for (auto& p : peers_) {
    if (p->fd && p.get() != controller_ && now > p->deadline) Drop(*p);
  }
  peers_.erase(std::remove_if(peers_.begin(), peers_.end(), [](const auto& p) { return !p->fd; }),
               peers_.end());
}

void NodeConsole::Present(const term::Screen& screen) {
  local_.Present(screen);
  screen_ = &screen;
  Service();
  if (controller_ == nullptr) return;
  std::string frame = sender_.Update(screen);
  if (frame.empty()) return;
  Queue(*controller_, frame);
  Write(*controller_);
  Sweep();
}

std::optional<term::Key> NodeConsole::PollKey() {
  if (std::optional<term::Key> k = local_.PollKey()) {
    last_keyboard_ = 0;
    return k;
  }
  Service();
  return std::nullopt;
}

std::optional<term::Key> NodeConsole::TakeAttachedKey() {
  Service();
  if (keys_.empty() || controller_ == nullptr) return std::nullopt;
  term::Key k = keys_.front();
  keys_.pop_front();
  last_keyboard_ = controller_->keyboard;
  return k;
}

bool NodeConsole::KeyboardPresent(int keyboard) const {
  return keyboard == 0 || (controller_ != nullptr && controller_->keyboard == keyboard);
}

void NodeConsole::Suspend(const term::Screen& shown) {
  shell_remote_ = last_keyboard_ != 0 && KeyboardPresent(last_keyboard_);
  if (!shell_remote_) local_.Suspend(shown);
}

void NodeConsole::Resume() {
  if (!shell_remote_) local_.Resume();
  shell_remote_ = false;
}

bool NodeConsole::RunAttachedShell() {
  const int keyboard = last_keyboard_;
  if (!KeyboardPresent(keyboard)) return true;
  shell_done_.reset();
  Queue(*controller_, attach::Frame(attach::Type::RunShell));
  Write(*controller_);
  // As with a shell at the local console the door waits for the sysop; a
  // terminal that leaves ends the wait as an exit from the shell would.
  while (!shell_done_ && KeyboardPresent(keyboard)) {
    if (machine::HangUpSignalled(hang_up_)) break;
    // Not the epoll descriptor: the local keyboard's keys wait unread
    // meanwhile and would keep it readable.
    pollfd p[2] = {{controller_->fd.Get(),
                    static_cast<short>(POLLIN | (controller_->out.empty() ? 0 : POLLOUT)), 0},
                   {listen_.Get(), POLLIN, 0}};
    poll(p, 2, 1000);
    Service();
  }
  keys_.clear();
  return shell_done_.value_or(true);
}

}  // namespace nodes

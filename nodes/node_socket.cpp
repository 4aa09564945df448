// The nodes' console sockets: naming, connecting and the credential check.
#include "nodes/node_socket.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "machine/basic_text.h"

namespace nodes {
namespace {

namespace attach = nodes::attach;

int MillisecondsLeft(std::chrono::steady_clock::time_point end) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<long long>(left.count(), 0));
}

}  // namespace

std::string SocketPath(int node) {
  return std::string(kFolder) + "/" + std::to_string(node) + ".sock";
}

namespace {

std::optional<uid_t> PeerUser(int fd) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
    return std::nullopt;
  return cred.uid;
}

}  // namespace

bool PeerAllowed(int fd) {
  std::optional<uid_t> uid = PeerUser(fd);
  return uid && (*uid == geteuid() || *uid == 0);
}

bool DoorAllowed(int fd) {
  std::optional<uid_t> uid = PeerUser(fd);
  // Root watches the doors of whichever user the BBS runs them as; anyone
  // else only doors of their own (or root's).
  return uid && (*uid == geteuid() || *uid == 0 || geteuid() == 0);
}

machine::UniqueFd Connect(int node) {
  const std::string path = SocketPath(node);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return {};
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  machine::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int e = errno;
    fd.Reset();
    errno = e;
    return {};
  }
  if (!DoorAllowed(fd.Get())) {
    fd.Reset();
    errno = EPERM;
    return {};
  }
  return fd;
}

std::vector<int> Listed() {
  std::vector<int> found;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(kFolder), closedir);
  if (!dir) return found;
  while (dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name.size() < 6 || name.size() > 9 || name.substr(name.size() - 5) != ".sock") continue;
    std::string_view digits = name.substr(0, name.size() - 5);
    if (digits[0] == '0') continue;
    const std::optional<uint64_t> node = machine::ParseDigits(digits, 4);
    if (node && *node <= kMaxNode) found.push_back(static_cast<int>(*node));
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool SendAll(int fd, std::string_view bytes, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd p{fd, POLLOUT, 0};
    int left = MillisecondsLeft(end);
    if (left == 0 || poll(&p, 1, left) <= 0 || (p.revents & (POLLERR | POLLHUP))) return false;
  }
  return true;
}

std::optional<attach::Message> Receive(int fd, attach::FrameReader& reader, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (std::optional<attach::Message> m = reader.Next()) return m;
    if (reader.Broken()) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int left = MillisecondsLeft(end);
    if (left == 0) return std::nullopt;
    int ready = poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) return std::nullopt;
    if (ready <= 0) return std::nullopt;
    char buf[4096];
    ssize_t got = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return std::nullopt;
    reader.Feed(std::string_view(buf, static_cast<size_t>(got)));
  }
}

std::optional<attach::NodeStatus> QueryStatus(int fd, int timeout_ms) {
  attach::FrameReader reader;
  if (!SendAll(fd, attach::HelloFrame(attach::Mode::Status), timeout_ms)) return std::nullopt;
  std::optional<attach::Message> m = Receive(fd, reader, timeout_ms);
  if (!m) return std::nullopt;
  return attach::ParseStatus(*m);
}

}  // namespace nodes

// The pseudo-terminal harness: fork and exec of the real door, the master
// side pumped into libvterm, and the emulated screen read back as UTF-8.
#include "pty_harness.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "term/cp437.h"

namespace e2e {
namespace {

// The emulated screen has this fixed size. Row, Screen and ColoursAt count from 1 while libvterm
// counts from 0, hence their subtractions.
constexpr int kRows = 25, kColumns = 80;

// The message reads errno, so this has to follow the failing call before another call can change
// it.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". Fractions of a
// millisecond are cut off, so the wait loops treat 0.9 ms left as expired.
int MsLeft(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The wrapper of DoorStart::under_wrapper: it leads the session, so a hang-up
// of the terminal signals only it, and it ignores that; the door runs as its
// child in the foreground process group and its exit status is passed on.
void RunUnderWrapper(char** argv) {
  ::signal(SIGHUP, SIG_IGN);
  pid_t door = fork();
  if (door < 0) _exit(124);
  // An ignored signal stays ignored across exec, so without the reset below the door would start
  // out deaf to SIGHUP.
  if (door == 0) {
    ::signal(SIGHUP, SIG_DFL);
    execvp(argv[0], argv);
    _exit(127);
  }
  // The harness's descriptors (the master side above all) would otherwise
  // live on in the wrapper, which never execs, and keep the line up.
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  int st = 0;
  while (waitpid(door, &st, 0) < 0 && errno == EINTR) {
  }
  // A death by signal is passed on as 128 plus its number, the same coding Reap uses: SIGKILL (9)
  // gives 137. _exit skips the exit handlers and stdio buffers copied from the test process.
  _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
}

}  // namespace

PtyHarness::PtyHarness() {
  char tmpl[] = "/tmp/vorrel_e2e_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) Fail("mkdtemp");
  dir_ = tmpl;

  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) Fail("posix_openpt");
  slave_path_ = ptsname(master_);
  // Holding the slave side open keeps the line up before the door has opened it and after the door
  // has closed it. O_NOCTTY stops it from becoming the test's own controlling terminal, and
  // O_CLOEXEC keeps it out of the door.
  slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) Fail("open " + slave_path_);
  // The line carries bytes unchanged; the door sets the same raw mode.
  struct termios t;
  tcgetattr(slave_, &t);
  cfmakeraw(&t);
  tcsetattr(slave_, TCSANOW, &t);
  // Pump reads until nothing is left and would block there on a blocking descriptor; SendKeys
  // likewise relies on getting EAGAIN when the line is full.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  vt_ = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

// The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads it
// back. Listeners in parallel tests therefore do not collide.
LocalListener::LocalListener() {
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    Fail("listen on 127.0.0.1");
  }
  port = ntohs(a.sin_port);
}

LocalListener::~LocalListener() {
  if (fd >= 0) ::close(fd);
}

// Gives -1 when nobody connects in time. The accepted socket belongs to the caller, who can hand
// it to UseLine.
int LocalListener::Accept(int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return -1;
  return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

// The door is killed and reaped before its directory goes, so it cannot write there during the
// removal and leaves no zombie.
PtyHarness::~PtyHarness() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  if (client_ > 0) {
    ::kill(client_, SIGKILL);
    ::waitpid(client_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  if (vt_) vterm_free(vt_);
  // The overload with an error code does not report a failed removal by throwing, which would end
  // the program if it left a destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void PtyHarness::WriteFile(const std::string& name, const std::string& contents) const {
  std::ofstream out(PathOf(name), std::ios::binary);
  out << contents;
}

// A file that cannot be opened gives nullopt, while an empty one gives an empty string.
std::optional<std::string> PtyHarness::ReadFile(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PtyHarness::CopyFromSource(const std::string& source_path, const std::string& as_name) const {
  std::filesystem::copy_file(std::string(VORREL_SOURCE_DIR) + "/" + source_path, PathOf(as_name),
                             std::filesystem::copy_options::overwrite_existing);
}

void PtyHarness::WriteDoorFiles(const Call& call) const {
  WriteFile("DOOR.CFG", call.bbs_name + "\r\nunused\r\nunused\r\n" + PathOf("DROP.TXT") + "\r\n" +
                            call.port_speed + "\r\n");
  // The index is the line number in the drop file: entry 0 is never written, and entries left
  // unset become blank lines, so the later ones keep their places.
  std::string entries[36];
  entries[1] = call.name;
  entries[2] = call.speed_code;
  entries[5] = call.allowance;
  entries[6] = call.graphics;
  entries[27] = call.data_bits;
  entries[28] = call.local;
  // Unless the call names another port, the door is sent to this harness's own terminal.
  entries[29] = call.port.value_or(slave_path_);
  std::string drop;
  for (int i = 1; i <= 35; ++i) drop += entries[i] + "\r\n";
  WriteFile("DROP.TXT", drop);
}

void PtyHarness::Start(const std::string& argument, const std::vector<std::string>& wrapper,
                       const std::vector<std::pair<std::string, std::string>>& env) {
  DoorStart how;
  how.args = {argument};
  how.wrapper = wrapper;
  how.env = env;
  StartDoor(how);
}

namespace {

// faketime names its shared memory and semaphore after its own pid and
// removes them when it ends; one killed leaves them behind, and a later
// faketime that gets the same pid then fails to start ("sem_open: File
// exists"). Those of processes that are gone are removed first.
void RemoveStaleFaketimeFiles() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    const std::string name = entry.path().filename().string();
    for (const char* prefix : {"faketime_shm_", "sem.faketime_sem_"}) {
      const std::string p(prefix);
      if (name.compare(0, p.size(), p) != 0) continue;
      const std::string pid = name.substr(p.size());
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      if (::kill(std::stoi(pid), 0) != 0 && errno == ESRCH)
        std::filesystem::remove(entry.path(), ec);
    }
  }
}

}  // namespace

void PtyHarness::StartDoor(const DoorStart& how) {
  if (!how.wrapper.empty() && how.wrapper[0] == "faketime") RemoveStaleFaketimeFiles();
  const std::string binary =
      how.program.empty() ? std::string(VORREL_BINARY_DIR) + "/vorrel" : how.program;
  std::vector<std::string> args = how.wrapper;
  args.push_back(binary);
  args.insert(args.end(), how.args.begin(), how.args.end());
  const std::string out = PathOf("door.stdout"), err = PathOf("door.stderr");
  if (how.stdio_on_pty) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(how.rows);
    ws.ws_col = static_cast<unsigned short>(how.columns);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }

  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    // A session of its own and no controlling terminal: the door reaches
    // the caller only through the port its drop file names (or, under
    // standard I/O, the terminal it is given).
    setsid();
    if (chdir(dir_.c_str()) != 0) _exit(126);
    for (const auto& [from, to] : how.inherit) {
      // dup2 leaves close-on-exec off, except onto itself, where it does nothing.
      if (from == to ? fcntl(to, F_SETFD, 0) < 0 : dup2(from, to) < 0) _exit(125);
    }
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (how.stdio_on_pty) {
      int t = ::open(slave_path_.c_str(), O_RDWR);  // the first terminal opened is the session's
      ::ioctl(t, TIOCSCTTY, 0);
      dup2(t, 0);
      dup2(t, 1);
      if (how.stderr_on_pty) dup2(t, e);
      setenv("TERM", "xterm-256color", 1);
    } else {
      int in = ::open("/dev/null", O_RDONLY);
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(o, 1);
    }
    dup2(e, 2);
    for (const auto& [name, value] : how.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (how.under_wrapper) RunUnderWrapper(argv.data());
    execvp(argv[0], argv.data());
    _exit(127);
  }
}

// Runs a second program with the slave side as its standard I/O and controlling terminal. Its exit
// status is not collected for the test; the destructor kills and reaps it.
void PtyHarness::StartClient(const std::vector<std::string>& argv_in) {
  client_ = fork();
  if (client_ < 0) Fail("fork");
  if (client_ == 0) {
    setsid();
    if (chdir(dir_.c_str()) != 0) _exit(126);
    int t = ::open(slave_path_.c_str(), O_RDWR);
    ::ioctl(t, TIOCSCTTY, 0);
    dup2(t, 0);
    dup2(t, 1);
    dup2(t, 2);
    std::vector<std::string> args = argv_in;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
}

// Takes ownership of fd in place of the pseudo-terminal: Pump and SendKeys then work on it, and
// HangUp or the destructor closes it.
void PtyHarness::UseLine(int fd) {
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
  if (master_ >= 0) ::close(master_);
  master_ = fd;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// Undoes the raw mode set in the constructor: a typed CR arrives as LF, LF goes out as CR LF, and
// input is echoed and held until the line is complete. It needs the slave side still open.
void PtyHarness::SetLineCooked() {
  struct termios t;
  tcgetattr(slave_, &t);
  t.c_iflag |= ICRNL | IXON;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
  t.c_cflag = (t.c_cflag & ~CSIZE) | CS8;
  tcsetattr(slave_, TCSANOW, &t);
}

// The guard matters because kill with pid 0 would signal the test's own process group.
void PtyHarness::Signal(int sig) const {
  if (pid_ > 0) ::kill(pid_, sig);
}

bool PtyHarness::Pump(int wait_ms) {
  if (master_ < 0) return false;
  struct pollfd p {
    master_, POLLIN, 0
  };
  if (::poll(&p, 1, wait_ms) <= 0 || !(p.revents & POLLIN)) return false;
  bool got = false;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    got = true;
    raw_.append(buf, static_cast<size_t>(n));
    // The line is CP437 (unless the caller's terminal decodes UTF-8):
    // controls and ASCII go in as they are, the upper half as the Unicode
    // glyphs a PC would show.
    std::string utf8;
    if (utf8_) utf8.assign(buf, static_cast<size_t>(n));
    for (ssize_t i = 0; i < n && !utf8_; ++i) {
      uint8_t b = static_cast<uint8_t>(buf[i]);
      if (b < 0x80) {
        utf8.push_back(static_cast<char>(b));
      } else {
        term::AppendUtf8(utf8, term::Cp437ToUnicode(b));
      }
    }
    vterm_input_write(vt_, utf8.data(), utf8.size());
  }
  return got;
}

// Collects the exit status once; later calls return early, since a reaped pid may already belong
// to another process. With block false, a running door leaves status_ unset.
void PtyHarness::Reap(bool block) {
  if (pid_ <= 0 || status_) return;
  int st = 0;
  struct rusage usage {};
  pid_t r = wait4(pid_, &st, block ? 0 : WNOHANG, &usage);
  if (r != pid_) return;
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  // A wrapper's figures include the door it waited for.
  cpu_seconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Searches the whole present screen, so text left from an earlier step matches too. The 50 ms
// slices let it notice the door's end well before the deadline.
bool PtyHarness::WaitForText(const std::string& text, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (Screen().find(text) != std::string::npos) return true;
    if (MsLeft(deadline) == 0) return false;
    if (!Pump(std::min(MsLeft(deadline), 50))) {
      Reap(false);
      if (status_) {
        Pump(0);  // the last bytes it wrote
        return Screen().find(text) != std::string::npos;
      }
    }
  }
}

// Searches the raw bytes, escape sequences included, from mark_ on. Mark before sending keys, or
// an earlier copy of the prompt may match. Text split over two reads is found, because raw_
// accumulates.
bool PtyHarness::WaitForBytes(const std::string& bytes, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (raw_.find(bytes, mark_) != std::string::npos) return true;
    if (MsLeft(deadline) == 0) return false;
    if (!Pump(std::min(MsLeft(deadline), 50))) {
      Reap(false);
      if (status_) {
        Pump(0);
        return raw_.find(bytes, mark_) != std::string::npos;
      }
    }
  }
}

int PtyHarness::WaitForAnyBytes(const std::vector<std::string>& texts, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto arrived = [&] {
    for (size_t i = 0; i < texts.size(); ++i) {
      if (raw_.find(texts[i], mark_) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  };
  for (;;) {
    if (int got = arrived(); got >= 0) return got;
    if (MsLeft(deadline) == 0) return -1;
    if (!Pump(std::min(MsLeft(deadline), 50))) {
      Reap(false);
      if (status_) {
        Pump(0);
        return arrived();
      }
    }
  }
}

long PtyHarness::Sleeps() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

std::optional<bool> PtyHarness::InPoll() const {
  const std::string proc = "/proc/" + std::to_string(pid_);
  std::ifstream wchan(proc + "/wchan");
  std::string where;
  std::getline(wchan, where);
  if (where == "do_sys_poll") return true;
  if (!where.empty() && where != "0") return false;
  // A kernel that keeps the wait channel to itself shows "0" for a sleeper.
  std::ifstream stat(proc + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name_end = line.rfind(')');
  const bool asleep = name_end != std::string::npos && line.compare(name_end, 4, ") S ") == 0;
  return asleep ? std::nullopt : std::optional<bool>(false);
}

bool PtyHarness::WaitUntilIdle(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Asleep in poll() twice in a row with no wake-up between: it is waiting
  // for keys, not passing through.
  for (int settled = 0; settled < 2 && sleeps_at_keys_ >= 0;) {
    if (MsLeft(deadline) == 0) return false;
    Reap(false);
    if (status_) break;
    const long before = Sleeps();
    const std::optional<bool> in_poll = InPoll();
    if (!in_poll) {
      sleeps_at_keys_ = -1;
      break;
    }
    Pump(std::min(MsLeft(deadline), 5));
    settled = *in_poll && before > sleeps_at_keys_ && InPoll() == true && Sleeps() == before
                  ? settled + 1
                  : 0;
  }
  if (sleeps_at_keys_ < 0) {
    // Nothing in /proc tells: the door has had a fair while.
    const auto until = std::min(deadline, Clock::now() + std::chrono::milliseconds(300));
    while (MsLeft(until) > 0) Pump(std::min(MsLeft(until), 20));
    return true;
  }
  // The pseudo-terminal hands on what the door wrote a moment later.
  while (Pump(10)) {
  }
  return true;
}

void PtyHarness::SendKeys(const std::string& bytes) {
  sleeps_at_keys_ = pid_ > 0 && !status_ ? Sleeps() : -1;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        Pump(10);
        continue;
      }
      Fail("write to the caller's line");
    }
    done += static_cast<size_t>(n);
  }
}

// With master_ at -1, Pump returns at once, which is why WaitForExit sleeps by itself after a
// hang-up.
void PtyHarness::HangUp() {
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

// nullopt means the door is still running at the deadline; it is not killed here.
std::optional<int> PtyHarness::WaitForExit(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    Reap(false);
    if (status_) {
      Pump(0);
      return status_;
    }
    if (MsLeft(deadline) == 0) return std::nullopt;
    // Keep the line drained so the door never blocks on a full buffer.
    if (!Pump(std::min(MsLeft(deadline), 20)) && master_ < 0) {
      ::usleep(static_cast<useconds_t>(std::min(MsLeft(deadline), 20)) * 1000);
    }
  }
}

std::string PtyHarness::Row(int row) const {
  std::string out;
  for (int c = 0; c < kColumns; ++c) {
    VTermScreenCell cell;
    VTermPos pos{row - 1, c};
    vterm_screen_get_cell(screen_, pos, &cell);
    if (cell.chars[0] == 0) {
      out.push_back(' ');
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) {
        term::AppendUtf8(out, static_cast<char32_t>(cell.chars[i]));
      }
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::pair<int, int> PtyHarness::ColoursAt(int row, int column) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  auto index = [](const VTermColor& c) {
    // Default colours are tested first and give -1, as do RGB colours; only palette colours give
    // their index.
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    return VTERM_COLOR_IS_INDEXED(&c) ? static_cast<int>(c.indexed.idx) : -1;
  };
  return {index(cell.fg), index(cell.bg)};
}

std::string PtyHarness::Screen() const {
  std::string out;
  // Each row ends in a newline, so text that wraps onto the next row is not found as one piece.
  for (int r = 1; r <= kRows; ++r) out += Row(r) + "\n";
  return out;
}

std::string PtyHarness::Describe() const {
  return "caller's screen:\n" + Screen() + "door's stderr:\n" + DoorStderr();
}

}  // namespace e2e

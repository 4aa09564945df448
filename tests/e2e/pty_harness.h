// Runs the real vorrel as a BBS would: in a data directory of its own, with
// a door configuration file and a drop file whose port is the slave side of
// a pseudo-terminal. The harness is the caller's modem: it reads the master
// side into libvterm, an independent terminal emulator, and types keys.
//
// The door's standard input is /dev/null and its output goes to files, so
// its console is headless (as under most Linux BBSes): only the caller's
// line can answer it. Other hand-overs are there too: the pseudo-terminal as
// the door's standard I/O, an inherited descriptor, a caller's terminal
// program (telnet) running on the pseudo-terminal, or a socket as the line.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// What the BBS writes for one call. The drop file's port (entry 29) is the
// pseudo-terminal's slave path unless `port` is set.
struct Call {
  std::string bbs_name = "Test BBS";
  std::string port_speed = "38400";  // door configuration line 5
  std::string name = "JOE CALLER";   // drop-file entry 1
  std::string speed_code = "0";      // 2
  std::string allowance = "60";      // 5
  std::string graphics = "COLOR";    // 6
  std::string data_bits = "8";       // 27
  std::string local;                 // 28 ("LOCAL" for a call at the BBS's console)
  std::optional<std::string> port;   // 29
};

// How StartDoor runs the door.
struct DoorStart {
  std::string program;                           // the build tree's vorrel when empty
  std::vector<std::string> args = {"DOOR.CFG"};  // after the program's name
  std::vector<std::string> wrapper;              // before it (e.g. faketime)
  std::vector<std::pair<std::string, std::string>> env;
  // Descriptors of the harness the door inherits: {harness fd, door's fd}.
  std::vector<std::pair<int, int>> inherit;
  // The pseudo-terminal's slave is the door's standard input and output and
  // its controlling terminal, as a BBS's standard I/O door has it, or as the
  // sysop's own terminal is (without --stdio the door draws its console on
  // it, for TERM=xterm-256color unless `env` says otherwise).
  bool stdio_on_pty = false;
  // Standard error on the pseudo-terminal too (else the file door.stderr).
  bool stderr_on_pty = false;
  // The terminal's size, as TIOCGWINSZ reports it to the door.
  int rows = 25, columns = 80;
  // The door runs under a parent that leads the terminal's session and
  // ignores SIGHUP, as under make or a wrapper script: a hang-up of the
  // terminal sends the door no signal, it sees only the descriptors.
  bool under_wrapper = false;
};

// A TCP socket listening on 127.0.0.1 at a free port.
struct LocalListener {
  LocalListener();
  ~LocalListener();
  LocalListener(const LocalListener&) = delete;
  LocalListener& operator=(const LocalListener&) = delete;
  // The next connection within the time, or -1.
  int Accept(int timeout_ms = 5000);
  int fd = -1;
  int port = 0;
};

class PtyHarness {
 public:
  PtyHarness();
  ~PtyHarness();
  PtyHarness(const PtyHarness&) = delete;
  PtyHarness& operator=(const PtyHarness&) = delete;

  // The data directory, and files in it.
  const std::string& Dir() const { return dir_; }
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
  void WriteFile(const std::string& name, const std::string& contents) const;
  // The file's contents, or std::nullopt when it does not exist.
  std::optional<std::string> ReadFile(const std::string& name) const;
  // Copies a file of the source tree (e.g. "data/SCR.VRL") into the data directory.
  void CopyFromSource(const std::string& source_path, const std::string& as_name) const;
  // Writes "DOOR.CFG" and "DROP.TXT" for the call.
  void WriteDoorFiles(const Call& call = {}) const;
  // The slave side's path, as entry 29 names it.
  const std::string& SlavePath() const { return slave_path_; }

  // Starts `vorrel <argument>` in the data directory. `wrapper` goes before
  // the program (e.g. {"faketime", "-f", "+0 x60"}); `env` is added to the
  // environment.
  void Start(const std::string& argument = "DOOR.CFG", const std::vector<std::string>& wrapper = {},
             const std::vector<std::pair<std::string, std::string>>& env = {});
  void StartDoor(const DoorStart& how);
  // Runs a caller's terminal program (e.g. telnet) on the pseudo-terminal:
  // what it shows is read as the door's output would be, keys go to it.
  void StartClient(const std::vector<std::string>& argv);
  // From now on the caller's end of the line is `fd` (a socket), not the
  // pseudo-terminal; the harness owns it.
  void UseLine(int fd);
  // The caller's terminal decodes UTF-8 instead of CP437.
  void SetCallerUtf8() { utf8_ = true; }
  // The pseudo-terminal as a fresh one starts: line mode with echo.
  void SetLineCooked();
  // Sends the door a signal.
  void Signal(int sig) const;

  // Reads what the door sends until `text` is on the emulated screen (true),
  // or the time runs out or the door has ended without it (false).
  bool WaitForText(const std::string& text, int timeout_ms = 5000);
  // Reads until `text` has arrived on the wire since the last Mark().
  bool WaitForBytes(const std::string& bytes, int timeout_ms = 5000);
  // Reads until one of `texts` has arrived on the wire since the last Mark():
  // its index (the first of the list when several have), or -1 when the time
  // runs out or the door has ended without any of them.
  int WaitForAnyBytes(const std::vector<std::string>& texts, int timeout_ms = 5000);
  // Waits until the door has taken the keys typed last and waits for more:
  // it has slept since they were typed and sleeps in poll() again, and what
  // it sent before that has been read. False when the time runs out first.
  // What must not come is checked after this, not after a guessed pause.
  bool WaitUntilIdle(int timeout_ms = 5000);
  // Starts a new stretch for WaitForBytes and BytesSinceMark.
  void Mark() { mark_ = raw_.size(); }
  std::string BytesSinceMark() const { return raw_.substr(mark_); }
  // Types bytes as the caller.
  void SendKeys(const std::string& bytes);
  // Hangs up: closes the master side.
  void HangUp();

  // Waits for the door to end and gives its exit status (128 + signal when
  // killed); std::nullopt when it is still running after the timeout.
  std::optional<int> WaitForExit(int timeout_ms = 5000);
  bool Running() const { return pid_ > 0 && !status_; }
  pid_t Pid() const { return pid_; }
  // The CPU seconds (user and system) the door used, once it has ended.
  double CpuSeconds() const { return cpu_seconds_; }

  // Everything received on the line so far.
  const std::string& Raw() const { return raw_; }
  // The emulated 80x25 screen as UTF-8, one line per row, trailing blanks cut.
  std::string Screen() const;
  std::string Row(int row) const;  // 1-based
  // The palette numbers of a cell's foreground and background (1-based
  // position), -1 for a colour that is not from the palette (the default).
  std::pair<int, int> ColoursAt(int row, int column) const;
  // The door's standard error (its headless console says why it stopped).
  std::string DoorStderr() const { return ReadFile("door.stderr").value_or(""); }
  // A failure message for tests: the screen and the door's stderr.
  std::string Describe() const;

 private:
  // Reads what is waiting (up to `wait_ms` for the first byte); false when
  // nothing came.
  bool Pump(int wait_ms);
  void Reap(bool block);
  // The door's count of voluntary sleeps (-1 when /proc does not say), and
  // whether it sleeps in poll() now (std::nullopt when /proc does not say).
  long Sleeps() const;
  std::optional<bool> InPoll() const;

  std::string dir_;
  int master_ = -1;
  int slave_ = -1;  // held open so the line stays up until the door has it
  std::string slave_path_;
  pid_t pid_ = -1;
  pid_t client_ = -1;
  bool utf8_ = false;
  std::optional<int> status_;
  double cpu_seconds_ = 0;
  std::string raw_;
  size_t mark_ = 0;
  long sleeps_at_keys_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

}  // namespace e2e

// The door's console as every sysop terminal sees it: the local console
// (drawn or headless) and, through the node's console socket, one attached
// terminal that shows the same screen and whose keys count as the sysop's.
//
// Everything happens on the door's one thread without blocking: the socket
// and the attached terminal's connection are gathered with the local
// keyboard in one epoll descriptor, which is what the door's waits poll, so
// a key from either keyboard wakes the same wait. Output to the attached
// terminal is queued and written as the socket takes it; a terminal that
// stops reading is dropped once kMaxUnsent bytes wait for it, and the
// caller never waits for it.
#pragma once

#include <chrono>
#include <csignal>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/shell.h"
#include "machine/unique_fd.h"
#include "nodes/attach_protocol.h"
#include "term/console.h"

namespace nodes {

// Output queued for an attached terminal beyond which it is taken to have
// stalled and is dropped: some sixteen whole screens.
inline constexpr size_t kMaxUnsent = size_t{64} * 1024;

class NodeConsole final : public term::Console, public term::SharedKeyboards {
 public:
  NodeConsole(term::Console& local, const volatile std::sig_atomic_t* hang_up);
  ~NodeConsole() override;
  NodeConsole(const NodeConsole&) = delete;
  NodeConsole& operator=(const NodeConsole&) = delete;

  // Opens the node's console socket in the current directory's "nodes"
  // folder: as node `wanted` when given and no live door holds it, else the
  // lowest free number. `note` gets what the sysop should know. Nothing
  // when the socket cannot be had (said through `note`).
  std::optional<int> Publish(std::optional<int> wanted,
                             std::function<nodes::attach::NodeStatus()> status,
                             const std::function<void(const std::string&)>& note);
  std::optional<int> Node() const { return node_; }
  bool Attached() const { return controller_ != nullptr; }

  // The attached terminal's keyboard, a keyboard of the sysop's beside the
  // console's: handed to `add` when a terminal attaches and to `remove`
  // when it leaves (the door's key source reads it meanwhile).
  term::SysopKeyboard& Keyboard() { return keyboard_; }
  void OnAttach(std::function<void(term::SysopKeyboard&)> add,
                std::function<void(term::SysopKeyboard&)> remove) {
    add_keyboard_ = std::move(add);
    remove_keyboard_ = std::move(remove);
  }

  // Runs the sysop's shell in the attached terminal whose Alt+D asked for
  // it and waits until it ends there, or the terminal leaves. False when
  // that terminal could not start one.
  bool RunAttachedShell();

  bool Headless() const override { return local_.Headless(); }
  bool Gone() const override { return local_.Gone(); }
  void Present(const term::Screen& screen) override;
  // The local keyboard's keys; the socket is served meanwhile.
  std::optional<term::Key> PollKey() override;
  int PollFd() const override;
  void Suspend(const term::Screen& shown) override;
  void Resume() override;
  bool BigEnough() const override { return local_.BigEnough(); }
  int LastKeyboard() const override { return last_keyboard_; }
  bool KeyboardPresent(int keyboard) const override;
  // True from Suspend to Resume when the sysop's shell runs on an attached
  // terminal, not on this one.
  bool ShellElsewhere() const { return shell_remote_; }

 private:
  class AttachedKeyboard final : public term::SysopKeyboard {
   public:
    explicit AttachedKeyboard(NodeConsole& console) : console_(console) {}
    std::optional<term::Key> PollKey() override { return console_.TakeAttachedKey(); }
    int PollFd() const override { return console_.epoll_.Get(); }

   private:
    NodeConsole& console_;
  };

  struct Peer {
    machine::UniqueFd fd;  // empty once dropped
    nodes::attach::FrameReader reader;
    std::string out;
    bool greeted = false;  // its Hello has come
    bool closing = false;  // closes once its output is written
    int keyboard = 0;      // its number while it is the attached terminal
    std::chrono::steady_clock::time_point deadline;
    bool watching_output = false;
  };

  // Handles whatever the socket and the connections have, without waiting.
  void Service();
  std::optional<term::Key> TakeAttachedKey();
  void Accept();
  void Read(Peer& peer);
  void Handle(Peer& peer, const nodes::attach::Message& m);
  void Greet(Peer& peer, nodes::attach::Mode mode);
  void Queue(Peer& peer, const std::string& frame);
  void Write(Peer& peer);
  void Drop(Peer& peer);
  void Sweep();
  void WatchLocal();
  bool TryBind(int node);

  term::Console& local_;
  const volatile std::sig_atomic_t* hang_up_;
  std::function<nodes::attach::NodeStatus()> status_;
  std::optional<int> node_;
  std::string path_;
  ino_t inode_ = 0;
  machine::UniqueFd epoll_;
  machine::UniqueFd listen_;
  int local_fd_ = -1;  // the local keyboard's descriptor as registered
  std::vector<std::unique_ptr<Peer>> peers_;
  Peer* controller_ = nullptr;
  int next_keyboard_ = 1;
  int last_keyboard_ = 0;
  std::deque<term::Key> keys_;
  nodes::attach::ScreenSender sender_;
  const term::Screen* screen_ = nullptr;
  bool shell_remote_ = false;
  std::optional<bool> shell_done_;
  AttachedKeyboard keyboard_{*this};
  std::function<void(term::SysopKeyboard&)> add_keyboard_, remove_keyboard_;
};

// The shell of a door with a NodeConsole: in the attached terminal when its
// Alt+D asked for it, else the local one.
class NodeShell final : public machine::Shell {
 public:
  NodeShell(NodeConsole& console, machine::Shell& local) : console_(console), local_(local) {}
  bool Run() override {
    return console_.ShellElsewhere() ? console_.RunAttachedShell() : local_.Run();
  }

 private:
  NodeConsole& console_;
  machine::Shell& local_;
};

}  // namespace nodes

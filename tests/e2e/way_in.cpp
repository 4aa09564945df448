// The walk of way_in.h: each prompt waited for since the keys that answered
// the one before, so that a prompt shown earlier is never taken for it.
#include "tests/e2e/way_in.h"

#include <chrono>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr const char* kPause = "to continue: ";  // after "Press ANY KEY"
constexpr const char* kMazeList = "Maze # to run: ";
const std::vector<std::string> kMailboxPrompts = {"(N/r/a): ", "(N/d/r/a): ", kPause};
// More than any test's mailbox holds: a door that asks for ever is stuck.
constexpr int kMostMailboxPrompts = 500;

class Walk {
 public:
  Walk(PtyHarness& h, const WayIn& way) : h_(h), way_(way) {}

  // Waits for `text` since the last keys; on the screen, without its
  // trailing blanks (the screen's rows have none).
  bool Wait(const std::string& text) {
    return way_.on_screen ? h_.WaitForText(Screened(text), way_.timeout_ms)
                          : h_.WaitForBytes(text, way_.timeout_ms);
  }
  // Which of `texts` has come (the first of the list when several have), or -1.
  int WaitForAny(const std::vector<std::string>& texts) {
    if (!way_.on_screen) return h_.WaitForAnyBytes(texts, way_.timeout_ms);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(way_.timeout_ms);
    for (;;) {
      const std::string screen = h_.Screen();
      for (size_t i = 0; i < texts.size(); ++i) {
        if (screen.find(Screened(texts[i])) != std::string::npos) return static_cast<int>(i);
      }
      if (std::chrono::steady_clock::now() >= deadline || !h_.Running()) return -1;
      h_.WaitForText(Screened(texts[0]), 20);
    }
  }
  // Types `keys`: what comes from now on answers them.
  void Answer(const std::string& keys) {
    h_.Mark();
    h_.SendKeys(keys);
  }
  // Whether the wire has brought `text` since the last keys.
  bool Came(const std::string& text) const {
    return h_.BytesSinceMark().find(text) != std::string::npos;
  }
  ::testing::AssertionResult Missing(const std::string& what) const {
    return ::testing::AssertionFailure() << "the way in stopped before " << what << "\n"
                                         << h_.Describe();
  }

 private:
  static std::string Screened(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  PtyHarness& h_;
  const WayIn& way_;
};

}  // namespace

::testing::AssertionResult PlayTo(PtyHarness& h, Prompt until, const WayIn& way) {
  const Prompt from = way.from.value_or(way.name.empty() ? Prompt::kGraphics : Prompt::kName);
  if (from > until) return ::testing::AssertionFailure() << "the walk would end before it begins";
  const auto done = ::testing::AssertionSuccess;
  Walk w(h, way);

  if (from <= Prompt::kName) {
    if (!w.Wait("What is your name? ")) return w.Missing("the name question");
    if (until == Prompt::kName) return done();
    w.Answer(way.name + "\r");
  }
  if (from <= Prompt::kGraphics) {
    if (!w.Wait("Continue anyway? (Y/n) ")) return w.Missing("the graphics question");
    if (until == Prompt::kGraphics) return done();
    w.Answer(way.graphics);
  }
  if (from <= Prompt::kNumLock) {
    if (!w.Wait("NUM LOCK key is on.") || !w.Wait(kPause)) return w.Missing("the NUM LOCK pause");
    if (until == Prompt::kNumLock) return done();
    w.Answer(" ");
  }
  if (from <= Prompt::kInstructions) {
    if (!w.Wait("Would you like instructions? (y/N) ")) {
      return w.Missing("the instructions question");
    }
    if (until == Prompt::kInstructions) return done();
    w.Answer(way.instructions);
  }
  bool at_title = false;
  if (from <= Prompt::kMailbox) {
    if (from < Prompt::kMailbox && !w.Wait("Checking your mailbox...")) {
      return w.Missing("the mailbox");
    }
    if (w.WaitForAny(kMailboxPrompts) < 0) return w.Missing("the mailbox's first prompt");
    if (until == Prompt::kMailbox) return done();
    if (way.on_screen) {
      w.Answer(" ");  // the pause of an empty mailbox
    } else {
      // Each message is passed by and each pause answered, until the title.
      for (int prompts = 0; !at_title; ++prompts) {
        const int got = w.WaitForAny(kMailboxPrompts);
        if (got < 0 || prompts == kMostMailboxPrompts) return w.Missing("the end of the mailbox");
        at_title = got == 2 && w.Came("Presents:");
        if (!at_title) w.Answer(got == 2 ? " " : "N");
      }
    }
  }
  if (from <= Prompt::kTitle) {
    if (!at_title && (!w.Wait("Presents:") || !w.Wait(kPause))) return w.Missing("the title");
    if (until == Prompt::kTitle) return done();
    w.Answer(" ");
  }
  if (from <= Prompt::kMazeList && !way.maze.empty()) {
    const int got =
        way.may_resume ? w.WaitForAny({kMazeList, way.first_turn}) : (w.Wait(kMazeList) ? 0 : -1);
    if (got < 0) return w.Missing("the maze list");
    if (got == 1) return until == Prompt::kRoomPrompt ? done() : w.Missing("the maze list");
    if (until == Prompt::kMazeList) return done();
    w.Answer(way.maze);
  }
  if (way.maze.empty() && from <= Prompt::kMazeList) {
    if (w.WaitForAny({way.first_turn, kMazeList}) != 0) {
      return w.Missing("the stored maze's first turn (no maze list)");
    }
    return done();
  }
  if (!w.Wait(way.first_turn)) return w.Missing("the first turn");
  return done();
}

std::optional<int> AnswerPausesUntilExit(PtyHarness& h, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (h.WaitForAnyBytes({"ANY KEY"}, 100) == 0) {
      h.Mark();
      h.SendKeys(" ");
    } else if (std::optional<int> status = h.WaitForExit(0)) {
      return status;
    }
  }
  return h.WaitForExit(0);
}

}  // namespace e2e

// The way into a game as a caller walks it, from the door's first question
// to the first command prompt: the name (a local game's), the graphics
// question, the NUM LOCK pause, the instructions question, the mailbox, the
// title, the maze list. Every end-to-end test that plays goes in this way;
// what a test does differently at one prompt it does itself and lets the
// walk go on from the next.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/e2e/pty_harness.h"

namespace e2e {

// The door's prompts on the way in, in the order it shows them.
enum class Prompt {
  kName,          // "What is your name?" (a local game without a drop file's name)
  kGraphics,      // "Continue anyway? (Y/n)"
  kNumLock,       // "Please make sure your NUM LOCK key is on." and its pause
  kInstructions,  // "Would you like instructions? (y/N)"
  kMailbox,       // the mailbox's first message or its pause
  kTitle,         // the title screen's pause
  kMazeList,      // "Maze # to run:"
  kRoomPrompt,    // the first turn's prompt
};

struct WayIn {
  // The first prompt still to come (or there since the last Mark()); kName
  // when `name` is set, else kGraphics.
  std::optional<Prompt> from = std::nullopt;
  std::string name = "";  // typed at the name question (Enter follows), when it is asked
  std::string graphics = "\r";
  std::string instructions = "n";
  // Typed at the maze list; empty when the stored maze resumes without it.
  std::string maze = "1\r";
  // The list may come or not (a character still in its maze plays on there).
  bool may_resume = false;
  // What the first turn shows.
  std::string first_turn = "Your Command: ";
  // Follows the emulated screen instead of the wire: the sysop's console
  // of a local game and the thin line draw only what changes, so a prompt
  // need not arrive in one piece. The mailbox must then be empty.
  bool on_screen = false;
  int timeout_ms = 5000;  // for each prompt
};

// Answers the door's prompts from `way.from` on until `until` is waiting
// (left unanswered); on the wire, each message of the mailbox is passed by.
// On failure, says which prompt did not come and shows the door's screen.
::testing::AssertionResult PlayTo(PtyHarness& h, Prompt until, const WayIn& way = {});

inline ::testing::AssertionResult PlayToRoomPrompt(PtyHarness& h, const WayIn& way = {}) {
  return PlayTo(h, Prompt::kRoomPrompt, way);
}

// The way out: a key at every "ANY KEY" pause until the door has ended; its
// exit status, or std::nullopt when it still runs when the time is up.
std::optional<int> AnswerPausesUntilExit(PtyHarness& h, int timeout_ms = 10000);

}  // namespace e2e

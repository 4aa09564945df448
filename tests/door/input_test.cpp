// ReadAnswer's keys, echo, limits and type-ahead; the idle time-out; the
// carrier watch and the way back to the BBS.
#include <gtest/gtest.h>

#include "door_fixture.h"
#include "tests/support/fake_clock.h"

namespace door_test {
namespace {

class Input : public DoorTest {
 protected:
  // Reads one answer with the given settings after `typed` arrived.
  std::string Answer(const std::string& typed, int max_length = 0, bool no_echo = false,
                     bool end_full_line = false) {
    line->Type(typed);
    return door::ReadAnswer(s, "? ",
                            {.max = max_length, .echo = !no_echo, .end_full_line = end_full_line});
  }
  // The answers that what was typed ahead makes, read without a key more.
  std::vector<std::string> AnswersTypedAhead() {
    std::vector<std::string> out;
    while (door::CallerTypedAhead(s)) out.push_back(door::ReadAnswer(s, ""));
    return out;
  }
};

TEST_F(Input, AnswersFromTheCallersLine) {
  struct Case {
    const char* name;
    std::string typed;
    int max_length;
    bool no_echo;
    std::string answer, echo;
    std::vector<std::string> typed_ahead;  // the next answers, from the keys kept
  };
  std::string long_line(300, 'x');
  const Case cases[] = {
      {"line", "abc\r", 0, false, "abc", "abc\r\n", {}},
      {"one key ends by itself", "y", 1, false, "y", "y", {}},
      {"Enter alone at a one-key prompt", "\r", 1, false, "", "\r\n", {}},
      {"no echo", "x", 1, true, "x", "", {}},
      {"no echo, no line break", "ab\r", 0, true, "ab", "", {}},
      {"backspace, empty one ignored", "\bab\b\r", 0, false, "a", "ab\b \b\r\n", {}},
      {"BEL erases", "ab\a\r", 0, false, "a", "ab\b \b\r\n", {}},
      {"DEL erases", "ab\x7f\r", 0, false, "a", "ab\b \b\r\n", {}},
      {"control characters ignored",
       "a\x01\x1b\x0c"
       "b\r",
       0,
       false,
       "ab",
       "ab\r\n",
       {}},
      {"stacking", "N;E;E\r", 0, false, "N", "N;E;E\r\n", {"E", "E"}},
      {"empty stacked answer", "A;;B\r", 0, false, "A", "A;;B\r\n", {"", "B"}},
      {"no stacking at a full one-key answer", ";", 1, false, ";", ";", {}},
      {"255 kept, the rest echoed",
       long_line + "\r",
       0,
       false,
       std::string(255, 'x'),
       long_line + "\r\n",
       {}},
      {"high bytes are characters", "\x81\xdb\r", 0, false, "\x81\xdb", "\x81\xdb\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Remote();
    s.caller.LineCount = 7;
    EXPECT_EQ(Answer(c.typed, c.max_length, c.no_echo), c.answer);
    EXPECT_EQ(Sent(), "? " + c.echo);
    EXPECT_EQ(s.caller.LineCount, c.echo.find('\n') == std::string::npos ? 0 : 1);
    EXPECT_EQ(AnswersTypedAhead(), c.typed_ahead);
  }
}

TEST_F(Input, AFullAnswerHasItsLineEndedWhenAsked) {
  struct Case {
    const char* name;
    std::string typed;
    bool end_full_line;
    std::string answer, echo;
  };
  const Case cases[] = {
      {"full, ended", "123", true, "123", "123\r\n"},
      {"full, left standing", "123", false, "123", "123"},
      {"Enter ends the line once", "12\r", true, "12", "12\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Remote();
    EXPECT_EQ(Answer(c.typed, 3, false, c.end_full_line), c.answer);
    EXPECT_EQ(Sent(), "? " + c.echo);
  }
}

TEST_F(Input, StackedKeysFeedTheNextCallsWithoutWaiting) {
  Remote();
  Answer("A;;B\r");
  const int64_t start = clock.Now();
  EXPECT_EQ(Answer(""), "");
  EXPECT_EQ(Answer(""), "B");
  EXPECT_EQ(clock.Now(), start);  // no wait at all

  // One-key prompts take the kept keys one at a time, Enter included.
  Answer("X;E\r");
  EXPECT_EQ(Answer("", 1), "E");
  EXPECT_EQ(Answer("", 1), "");
  EXPECT_FALSE(door::CallerTypedAhead(s));
}

TEST_F(Input, TheSysopsKeyboardWinsAndItsSpecialKeysAreIgnored) {
  Remote();
  console.Press(term::Extended(term::scan::kUp));
  console.Press(term::Extended(term::scan::kF1));
  console.Type("L");
  EXPECT_EQ(Answer("R", 1), "L");
  EXPECT_EQ(Sent(), "? L");
  EXPECT_EQ(ScreenText(1, 1, 3), "? L");
}

TEST_F(Input, IdleTimeOutAtFiveMinutes) {
  struct Case {
    int64_t answered_after;
    bool ends;
  };
  for (Case c : {Case{299, false}, Case{300, false}, Case{301, true}}) {
    SCOPED_TRACE(c.answered_after);
    Remote();
    line->TypeAt(clock.Now() + c.answered_after, "ok\r");
    std::string answer;
    EXPECT_EQ(Ends([&] { answer = door::ReadAnswer(s, "? "); }), c.ends);
    if (c.ends) {
      EXPECT_EQ(Sent(), "? No input in 5 minutes! You will now be returned to the BBS.\r\n");
      EXPECT_TRUE(ScreenHas("No input in 5 minutes! You will now be returned to the BBS."));
      EXPECT_TRUE(line->dtr_raised);
    } else {
      EXPECT_EQ(answer, "ok");
    }
  }
}

TEST_F(Input, WaitsArePollsOfASecondNotSpins) {
  // The fixture's clock, counted.
  struct CountingClock final : machine::Clock {
    explicit CountingClock(test_support::FakeClock& c) : inner(c) {}
    int64_t Now() const override { return inner.Now(); }
    int64_t EpochSeconds() const override { return inner.EpochSeconds(); }
    double SecondsSinceMidnight() const override { return inner.SecondsSinceMidnight(); }
    std::string DateText() const override { return inner.DateText(); }
    std::string TimeText() const override { return inner.TimeText(); }
    bool WaitReadable(std::span<const int> fds, int ms) override {
      ++waits;
      EXPECT_LE(ms, 1000);
      return inner.WaitReadable(fds, ms);
    }
    void Sleep(int ms) override { inner.Sleep(ms); }
    test_support::FakeClock& inner;
    int waits = 0;
  } counting(clock);
  door::Session t(screen, console, counting, random, shell);
  auto l = std::make_unique<TimedLine>(clock);
  l->TypeAt(clock.Now() + 60, "\r");
  t.line = std::move(l);
  t.PortOpen = true;
  door::ReadAnswer(t, "");
  EXPECT_GE(counting.waits, 59);
  EXPECT_LE(counting.waits, 61);
}

TEST_F(Input, LocalSessionsNeverTimeOutNorReadTheLine) {
  s.start.LocalMode = true;
  s.sysop.HotKeysOn = true;
  console.PressAt(clock.Now() + 3600, term::Plain('k'));
  EXPECT_EQ(door::ReadAnswer(s, "? ", {.max = 1}), "k");
}

TEST_F(Input, CarrierLossEndsWithTheLocalMessageOnly) {
  for (bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "signal" : "carrier");
    Remote();
    s.start.BbsName = "The Board";
    volatile std::sig_atomic_t flag = 0;
    s.HangUpSignal = &flag;
    line->TypeAt(clock.Now() + 10, "late\r");
    clock.Advance(0);
    door::SendPrompt(s, "? ");
    Sent();
    if (by_signal) {
      flag = 1;
    } else {
      line->carrier = false;
    }
    EXPECT_TRUE(Ends([&] { door::ReadAnswer(s, ""); }));
    EXPECT_EQ(Sent(), "");
    // Row 5, column INT((51 - 9) / 2) = 21, light red on black.
    EXPECT_EQ(ScreenText(5, 21, 49), "Carrier has been Dropped - Returning to The Board");
    EXPECT_EQ(screen.At(5, 21).attr, (term::Attribute{12, 0, false}));
    EXPECT_TRUE(line->closed);
    EXPECT_TRUE(line->dtr_raised);
  }
}

TEST_F(Input, ReturnToBbsClosesRaisesDtrAndEndsWithStatusZero) {
  Remote();
  try {
    door::ReturnToBbs(s);
    FAIL() << "returned";
  } catch (const door::SessionOver& over) {
    EXPECT_EQ(over.status, 0);
  }
  EXPECT_TRUE(line->closed);
  EXPECT_TRUE(line->dtr_raised);
}

}  // namespace
}  // namespace door_test

// The telnet layer: what a client's bytes give as data and as answers.
#include "machine/telnet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace machine {
namespace {

// These are char rather than int so that they can stand in the braced lists and compare equal to
// bytes taken from a std::string, even where char is signed. Option 0, binary transmission, is
// written as a plain 0 in the tests.
constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb';
constexpr char SB = '\xfa', SE = '\xf0', NOP = '\xf1', AYT = '\xf6', GA = '\xf9';
constexpr char ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// Building from a list keeps NUL bytes, at which a string literal would be cut short, and keeps a
// hex escape from swallowing a following letter such as 'a'.
std::string S(std::initializer_list<char> bytes) {
  return std::string(bytes);
}

struct Case {
  const char* name;
  // One Telnet object takes these in turn, so a command or line end may be split between two
  // elements; data and replies below are the totals over all of them.
  std::vector<std::string> reads;  // what each read from the socket brings
  std::string data;
  std::string replies;
};

// The case by name, with the bytes of each read escaped.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name << ":";
  for (const std::string& r : c.reads) *os << " " << ::testing::PrintToString(r);
}

class TelnetCases : public ::testing::TestWithParam<Case> {};

TEST_P(TelnetCases, DataAndAnswers) {
  const Case& c = GetParam();
  Telnet t;  // no greeting sent: every negotiation starts from "off"
  std::string data, replies;
  // Feed appends to both strings, so the results of several reads add up.
  for (const std::string& r : c.reads) t.Feed(r, data, replies);
  EXPECT_EQ(data, c.data);
  EXPECT_EQ(replies, c.replies);
}

// A CR gives its Enter at once, and a directly following LF or NUL is then swallowed: in CR CR LF
// the first CR is one Enter and the second, with its LF, another. A command in between does not
// end that wait, but an escaped 0xFF does, being data, so the LF after it stays. Inside a
// subnegotiation a doubled IAC is content and IAC SE ends it; another command such as IAC WILL
// also ends it and is itself obeyed. An answer is sent only when a request changes an option's
// state or has to be refused.
const Case kCases[] = {
    {"PlainText", {"look 8\x82"}, "look 8\x82", ""},
    {"IacIacIsByte255", {S({'J', IAC, IAC, 'o'})}, "J\xffo", ""},
    {"IacIacSplit", {S({'J', IAC}), S({IAC, 'o'})}, "J\xffo", ""},
    {"CrNulIsOneEnter", {S({'y', '\r', '\0', 'n'})}, "y\rn", ""},
    {"CrLfIsOneEnter", {"y\r\nn"}, "y\rn", ""},
    {"CrLfSplitAcrossReads", {"y\r", "\nn"}, "y\rn", ""},
    {"LoneLfStays", {"a\nb"}, "a\nb", ""},
    {"CrCrIsTwoEnters", {"\r\r\n"}, "\r\r", ""},
    {"CrThenLetter", {"\rx"}, "\rx", ""},
    {"CrCommandLfStillOneEnter", {S({'\r', IAC, NOP, '\n'})}, "\r", ""},
    {"LfAfterIacIacIsData", {S({'\r', IAC, IAC, '\n'})}, "\r\xff\n", ""},
    {"DoEchoAgreed", {S({IAC, DO, ECHO})}, "", S({IAC, WILL, ECHO})},
    {"DoSgaAgreed", {S({IAC, DO, SGA})}, "", S({IAC, WILL, SGA})},
    {"WillSgaAgreed", {S({IAC, WILL, SGA})}, "", S({IAC, DO, SGA})},
    {"DoTerminalTypeRefused", {S({IAC, DO, TTYPE})}, "", S({IAC, WONT, TTYPE})},
    {"WillWindowSizeRefused", {S({IAC, WILL, NAWS})}, "", S({IAC, DONT, NAWS})},
    {"ClientEchoRefused", {S({IAC, WILL, ECHO})}, "", S({IAC, DONT, ECHO})},
    {"RefusalOfWhatIsOffUnanswered", {S({IAC, DONT, ECHO, IAC, WONT, NAWS})}, "", ""},
    {"AgreementNotAnsweredTwice", {S({IAC, DO, ECHO, IAC, DO, ECHO})}, "", S({IAC, WILL, ECHO})},
    {"SwitchedOnThenOff",
     {S({IAC, DO, ECHO, IAC, DONT, ECHO})},
     "",
     S({IAC, WILL, ECHO, IAC, WONT, ECHO})},
    {"CommandSplitEveryByte", {S({'a', IAC}), S({DO}), S({ECHO, 'b'})}, "ab", S({IAC, WILL, ECHO})},
    {"SubnegotiationConsumed",
     {S({'a', IAC, SB, TTYPE, 0, 'x', IAC, IAC, 'y', IAC, SE, 'b'})},
     "ab",
     ""},
    {"SubnegotiationSplit",
     {S({'a', IAC, SB, NAWS, 0}), S({80, 0, 25, IAC}), S({SE, 'b'})},
     "ab",
     ""},
    {"UnclosedSubnegotiationEndsAtACommand",
     {S({IAC, SB, NAWS, 0, 80, IAC, WILL, SGA, 'z'})},
     "z",
     S({IAC, DO, SGA})},
    {"OtherCommandsDropped",
     {S({'a', IAC, NOP, 'b', IAC, AYT, IAC, GA, IAC, SE, IAC, 'A', 'c'})},
     "abc",
     ""},
    {"OnlyNegotiations",
     {S({IAC, WILL, TTYPE, IAC, WILL, NAWS, IAC, DO, ECHO, IAC, DO, SGA})},
     "",
     S({IAC, DONT, TTYPE, IAC, DONT, NAWS, IAC, WILL, ECHO, IAC, WILL, SGA})},
};

// The case names become part of the test names, so each must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Client, TelnetCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The door's own offers, and the client agreeing to them: no answer comes
// back to an agreement, or there would be a loop.
TEST(Telnet, GreetingAgreedWithoutFurtherAnswers) {
  Telnet t;
  EXPECT_EQ(t.Greeting(),
            S({IAC, WILL, ECHO, IAC, WILL, SGA, IAC, WILL, 0, IAC, DO, SGA, IAC, DO, 0}));
  std::string data, replies;
  // These are replies to the offers just made, so they settle the options silently. Without the
  // greeting, the same IAC DO ECHO would be answered with IAC WILL ECHO, as the table's cases
  // show.
  t.Feed(S({IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, SGA, IAC, DO, 0, IAC, WILL, 0}), data, replies);
  EXPECT_EQ(replies, "");
  EXPECT_EQ(data, "");
  // The two directions of an option are kept apart: LocalOn is set by the client's DO, RemoteOn by
  // its WILL, which is why SGA is checked in both.
  EXPECT_TRUE(t.LocalOn(ECHO));
  EXPECT_TRUE(t.LocalOn(SGA));
  EXPECT_TRUE(t.RemoteOn(SGA));
  EXPECT_EQ(t.Greeting(), "");  // nothing is offered twice
}

TEST(Telnet, GreetingRefusedWithoutFurtherAnswers) {
  Telnet t;
  t.Greeting();
  std::string data, replies;
  // A refusal puts an offered option back to off without an answer. That is why the later DO
  // counts as a new request and gets its WILL.
  t.Feed(S({IAC, DONT, ECHO, IAC, WONT, SGA, IAC, DONT, 0}), data, replies);
  EXPECT_EQ(replies, "");
  EXPECT_FALSE(t.LocalOn(ECHO));
  EXPECT_FALSE(t.RemoteOn(SGA));
  // Asked again later, the door agrees again.
  t.Feed(S({IAC, DO, ECHO}), data, replies);
  EXPECT_EQ(replies, S({IAC, WILL, ECHO}));
}

TEST(Telnet, ClientFlippingAnOptionGetsBoundedAnswers) {
  Telnet t;
  std::string flood, data, replies;
  // Answering every command here would take 10000 × 3 answers of 3 bytes, or 90000 bytes. The
  // limit checked below is 96 bytes, or 32 answers, however long the client goes on.
  for (int i = 0; i < 10000; ++i) flood += S({IAC, DO, ECHO, IAC, DONT, ECHO, IAC, DO, TTYPE});
  t.Feed(flood, data, replies);
  EXPECT_EQ(data, "");
  EXPECT_LE(replies.size(), 2u * 16u * 3u);
  // Running out of answers must not stop the data: plain text still comes through after the flood.
  t.Feed("ok", data, replies);
  EXPECT_EQ(data, "ok");
}

TEST(Telnet, EscapeDoublesIacAndFeedsBack) {
  const std::string name = S({'Z', IAC, 'o', IAC, IAC, '\xfe'});
  // Only 0xFF is doubled: the three in the name turn its 6 bytes into 9. The final 0xFE is a
  // command code only after an IAC, so it goes out as it is.
  EXPECT_EQ(Telnet::Escape(name), S({'Z', IAC, IAC, 'o', IAC, IAC, IAC, IAC, '\xfe'}));
  Telnet t;
  std::string data, replies;
  t.Feed(Telnet::Escape(name), data, replies);
  EXPECT_EQ(data, name);
  EXPECT_EQ(replies, "");
}

TEST(Telnet, BareCrIsCrNulUntilBinaryIsAgreed) {
  Telnet t;
  const std::string out = S({'a', '\r', 'b', '\r', '\n', IAC, '\r'});
  // A CR already followed by LF is left alone, while one before another byte gets a NUL. The CR at
  // the very end counts as bare too, so Encode does not hold it back to see what the next call
  // brings.
  EXPECT_EQ(t.Encode(out), S({'a', '\r', '\0', 'b', '\r', '\n', IAC, IAC, '\r', '\0'}));
  t.Greeting();
  std::string data, replies;
  // This accepts the greeting's IAC WILL 0, which makes the door's sending side binary. The NULs
  // then go away, but IAC is still doubled, since commands can occur in binary mode too.
  t.Feed(S({IAC, DO, 0}), data, replies);
  EXPECT_EQ(t.Encode(out), S({'a', '\r', 'b', '\r', '\n', IAC, IAC, '\r'}));
}

// Garbage heavy in IAC, CR, NUL and command bytes: however it is cut into
// reads, the data and answers are the same as in one piece, and nothing of a
// command reaches the data (the only 0xFF data is an escaped one).
TEST(Telnet, GarbageCutAnywhereGivesTheSameResult) {
  // The fixed seed makes each run produce the same input, so a failing round can be repeated.
  std::mt19937 gen(7);
  const char pool[] = {IAC, IAC,  IAC,  DO,   DONT, WILL, WONT, SB,
                       SE,  '\r', '\n', '\0', 'a',  1,    3,    24};
  for (int round = 0; round < 200; ++round) {
    std::string in;
    int len = static_cast<int>(gen() % 300);
    for (int i = 0; i < len; ++i) {
      // One byte in four is drawn from all 256 values, the rest from the pool, where IAC has three
      // places out of sixteen and so commands are frequent.
      in.push_back(gen() % 4 == 0 ? static_cast<char>(gen() % 256) : pool[gen() % sizeof pool]);
    }
    Telnet whole;
    std::string data, replies;
    whole.Feed(in, data, replies);

    // A fresh object is needed, because the first may have ended in the middle of a command or
    // with options switched on.
    Telnet cut;
    std::string data2, replies2;
    for (size_t pos = 0; pos < in.size();) {
      size_t n = 1 + gen() % 5;
      // substr shortens the last piece by itself: with 7 bytes, pos 5 and n 4 it gives 2 bytes,
      // and pos then becomes 9, which ends the loop.
      cut.Feed(std::string_view(in).substr(pos, n), data2, replies2);
      pos += n;
    }
    ASSERT_EQ(data2, data) << "round " << round;
    ASSERT_EQ(replies2, replies) << "round " << round;
    // Decoding can only shrink the input, as when IAC IAC or CR LF becomes one byte.
    EXPECT_LE(data.size(), in.size());
  }
}

TEST(Telnet, CommandBytesWithoutIacAreData) {
  Telnet t;
  std::string data, replies;
  // Only an IAC opens a command, so the same codes without one must reach the data unchanged and
  // draw no answer.
  const std::string in = S({DO, ECHO, WILL, SB, SE, '\xf4'});
  t.Feed(in, data, replies);
  EXPECT_EQ(data, in);
  EXPECT_EQ(replies, "");
}

}  // namespace
}  // namespace machine

// Terminal byte sequences against the PC keys they must give.
#include "term/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace term {
namespace {

struct Case {
  const char* name;
  // A std::string and not a C string, so that NulDropped can carry a zero byte by giving its
  // length.
  std::string bytes;
  // The complete list in order: a key too many fails the case just as a missing one does, and an
  // empty list means that nothing may come out.
  std::vector<Key> keys;
  bool flush = false;  // the terminal goes quiet after the bytes
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Takes keys until none is ready. That can mean that the bytes are used up or that a sequence is
// still incomplete; Pending tells the two apart.
std::vector<Key> Decode(KeyDecoder& d) {
  std::vector<Key> out;
  while (std::optional<Key> k = d.Next()) out.push_back(*k);
  return out;
}

class KeyTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyTable, DecodesWholeAndSplit) {
  const Case& c = GetParam();
  // Byte by byte, as a slow link delivers them, must give the same keys.
  for (bool bytewise : {false, true}) {
    // A new decoder for each pass, so bytes that the first pass leaves waiting cannot join those
    // of the second.
    KeyDecoder d;
    if (bytewise) {
      // Built with a length of one so that a zero byte is really fed; as a C string it would be
      // empty.
      for (char b : c.bytes) d.Feed(std::string(1, b));
    } else {
      d.Feed(c.bytes);
    }
    // Stands for the silence that settles an ambiguous start: a lone ESC becomes key 27 and ESC O
    // becomes Alt+O, while the unfinished "\x1b[1" is thrown away. It has to come before Decode,
    // because a lone ESC gives no key until then.
    if (c.flush) d.Flush();
    EXPECT_EQ(Decode(d), c.keys) << (bytewise ? "byte by byte" : "at once");
    // After a flush nothing may be left waiting. Without one this passes whatever Pending says, as
    // cases like HalfSequenceWaits end in the middle of a sequence.
    EXPECT_FALSE(d.Pending() && c.flush);
  }
}

// The PC's codes for the arrows, in the order of the final letters A, B, C and D that terminals
// send for them.
const Key kUp = Extended(72), kDown = Extended(80), kRight = Extended(77), kLeft = Extended(75);

// In the xterm forms the second parameter gives the modifier: 2 is Shift, 3 Alt, 5 Ctrl. So
// "\x1b[18;2~" is Shift+F7, and since Shift+F1 is 84, that is 84 + 6 = 90. A sequence without a PC
// key must vanish whole, or its tail would be typed as letters: of "\x1b[200~x" only the x
// remains. A second ESC settles the first without a flush, which is why EscapeThenKeyAfterSilence
// gives 27 and then the arrow.
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyTable,
    ::testing::Values(
        Case{"Letters", "aZ1 ~", {Plain('a'), Plain('Z'), Plain('1'), Plain(' '), Plain('~')}},
        Case{"EnterFromCrOrLf", "\r\n", {Plain(13), Plain(13)}},
        Case{"BackspaceFromDelOrBs", "\x7f\b", {Plain(8), Plain(8)}},
        Case{"ControlKeysPassThrough", "\t\x03\x07", {Plain(9), Plain(3), Plain(7)}},
        Case{"NulDropped", std::string("\0a", 2), {Plain('a')}},
        Case{"ArrowsCsi", "\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
        Case{"ArrowsSs3", "\x1bOA\x1bOB\x1bOC\x1bOD", {kUp, kDown, kRight, kLeft}},
        Case{"ShiftArrowIsArrow", "\x1b[1;2A", {kUp}},
        Case{"CtrlAndAltArrows", "\x1b[1;5D\x1b[1;3C", {Extended(115), Extended(157)}},
        Case{"HomeEndForms",
             "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
             {Extended(71), Extended(79), Extended(71), Extended(79), Extended(71), Extended(79),
              Extended(71), Extended(79)}},
        Case{"EditingKeys",
             "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
             {Extended(82), Extended(83), Extended(73), Extended(81)}},
        Case{"FunctionKeysXterm",
             "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
             {Extended(59), Extended(60), Extended(61), Extended(62), Extended(63), Extended(64),
              Extended(65), Extended(66), Extended(67), Extended(68)}},
        Case{"FunctionKeysVt220",
             "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
             {Extended(59), Extended(60), Extended(61), Extended(62)}},
        Case{"FunctionKeysLinuxConsole",
             "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
             {Extended(59), Extended(60), Extended(61), Extended(62), Extended(63)}},
        Case{"ShiftFunctionKeysXterm",
             "\x1b[1;2P\x1b[1;2S\x1b[18;2~\x1b[21;2~\x1bO2P",
             {Extended(84), Extended(87), Extended(90), Extended(93), Extended(84)}},
        Case{"ShiftFunctionKeysLinuxConsole",
             "\x1b[25~\x1b[31~\x1b[34~",
             {Extended(86), Extended(90), Extended(93)}},
        Case{"CtrlAndAltFunctionKeys", "\x1b[21;5~\x1b[18;3~", {Extended(103), Extended(110)}},
        Case{"F11F12", "\x1b[23~\x1b[24~", {Extended(133), Extended(134)}},
        Case{"AltLetters",
             "\x1b"
             "d\x1b"
             "D\x1bh\x1bl\x1br\x1bq\x1bz",
             {Extended(32), Extended(32), Extended(35), Extended(38), Extended(19), Extended(16),
              Extended(44)}},
        Case{"AltDigits",
             "\x1b"
             "1\x1b"
             "0",
             {Extended(120), Extended(129)}},
        Case{"KeypadApplicationMode",
             "\x1bOM\x1bOp\x1bOy\x1bOk",
             {Plain(13), Plain('0'), Plain('9'), Plain('+')}},
        Case{"LoneEscapeAfterSilence", "\x1b", {Plain(27)}, true},
        Case{"EscapeThenKeyAfterSilence", "\x1b\x1b[A", {Plain(27), kUp}},
        Case{"EscOAloneIsAltO", "\x1bO", {Extended(24)}, true},
        Case{"HalfSequenceDroppedOnSilence", "\x1b[1", {}, true},
        Case{"HalfSequenceWaits", "\x1b[1", {}},
        Case{"UnknownCsiDroppedWhole",
             "\x1b[99~\x1b[?1;2c\x1b[200~x\x1b[1;2;3A\x1b[E\x1b[1;7A",
             {Plain('x')}},
        Case{"UnknownSs3DroppedWhole",
             "\x1bOZ"
             "a",
             {Plain('a')}},
        Case{"AltPunctuationDropped",
             "\x1b.\x1b\x7f"
             "a",
             {Plain('a')}},
        Case{"BrokenSequenceGivesFollowingKey", "\x1b[1\r", {Plain(13)}},
        Case{"Utf8Text",
             "\xc3\xa9\xe2\x96\x88\xe2\x98\xba",
             {Plain(0x82), Plain(0xDB), Plain(0x01)}},
        Case{"Utf8WithoutCp437FormDropped",
             "\xe2\x82\xac"
             "a\xf0\x9f\x98\x80",
             {Plain('a')}},
        Case{"AltWithUtf8DroppedWhole",
             "\x1b\xc3\xa9"
             "a",
             {Plain('a')}},
        Case{"MalformedUtf8Dropped",
             "\xc3"
             "a\x80"
             "b",
             {Plain('a'), Plain('b')}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Asks for keys between the bytes of one left-arrow sequence, which the table does not do: there
// decoding starts after the last byte.
TEST(KeyDecoder, EscapeWaitsForMoreBytes) {
  KeyDecoder d;
  d.Feed("\x1b");
  EXPECT_TRUE(d.Pending());
  // Asking too early must neither lose the held ESC nor settle it as a key, or the bytes that
  // follow would come out as a typed [ and D.
  EXPECT_EQ(d.Next(), std::nullopt);
  d.Feed("[");
  EXPECT_EQ(d.Next(), std::nullopt);
  d.Feed("D");
  EXPECT_EQ(d.Next(), Extended(75));
  // The final letter completes the sequence by itself, so no Flush is needed and nothing stays
  // behind.
  EXPECT_FALSE(d.Pending());
}

}  // namespace
}  // namespace term

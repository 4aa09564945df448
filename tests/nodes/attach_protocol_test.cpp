// The attach protocol's frames: the door's screen updates carry exactly the
// cells that changed, and every reader refuses what breaks a rule without
// acting on any of it.
#include "nodes/attach_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nodes::attach {
namespace {

using term::Extended;
using term::Plain;
namespace scan = term::scan;

// Builds frames with the sending functions or from raw bytes, cuts them out of a stream with
// FrameReader and hands each Message to the parser for its type. ScreenSender remembers the screen
// it last sent, so its updates have to be applied in order to one copy, which ApplyScreen does.
// Refusal is total: ApplyScreen returns false and leaves the cells alone, a typed parser returns
// nothing, and a FrameReader that met a bad frame gives no more.
Message Read(const std::string& frame) {
  FrameReader r;
  r.Feed(frame);
  std::optional<Message> m = r.Next();
  EXPECT_TRUE(m.has_value());
  return m.value_or(Message{});
}

// Compares the cells alone; the cursor and the bell count need checks of their own. Rows and
// columns count from 1.
bool SameCells(const Screen& a, const Screen& b) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c)
      if (!(a.At(r, c) == b.At(r, c))) return false;
  return true;
}

TEST(ScreenSender, SendsEverythingFirstThenOnlyWhatChanged) {
  Screen door, copy;
  door.SetColour(14, 1);
  door.MoveTo(24, 2);
  door.Print("JOE CALLER");
  ScreenSender sender;
  std::string first = sender.Update(door);
  ASSERT_TRUE(ApplyScreen(Read(first), copy));
  EXPECT_TRUE(SameCells(door, copy));
  EXPECT_EQ(copy.Row(), 24);
  // Ten characters printed from column 2 leave the cursor at 2 + 10 = 12.
  EXPECT_EQ(copy.Column(), 12);

  EXPECT_EQ(sender.Update(door), "") << "nothing changed, nothing sent";

  door.MoveTo(5, 40);
  door.Print("x");
  door.MoveTo(5, 42);  // one unchanged cell between: still one run
  door.Print("y");
  // Carrying the unchanged cell at column 41 costs two bytes, while a second run header would cost
  // three.
  std::string second = sender.Update(door);
  // Header, cursor and flags, one run header, three cells.
  EXPECT_EQ(second.size(), kHeaderSize + 3 + 3 + 3 * 2);
  ASSERT_TRUE(ApplyScreen(Read(second), copy));
  EXPECT_TRUE(SameCells(door, copy));

  door.MoveTo(1, 1);
  std::string cursor_only = sender.Update(door);
  // This frame is never applied to copy. That does no harm, because each screen frame carries the
  // whole cursor position and not a movement.
  EXPECT_EQ(cursor_only.size(), kHeaderSize + 3);
  // The bell changes no cell, yet an update must go out for it, or the sysop's terminal would stay
  // silent.
  door.Print("\a");
  uint64_t bells = copy.Bells();
  ASSERT_TRUE(ApplyScreen(Read(sender.Update(door)), copy));
  EXPECT_EQ(copy.Bells(), bells + 1);

  sender.Reset();
  // "x" and "y" were printed since the first update, but the size is the same: a whole screen
  // sends its blank cells too.
  EXPECT_EQ(sender.Update(door).size(), first.size()) << "after a reset, the whole screen again";
}

TEST(ApplyScreen, RefusesABrokenFrameWithoutChangingACell) {
  struct Case {
    const char* name;
    std::string payload;
  };
  // A payload is the cursor row, cursor column and flags, then runs of row, column and count, each
  // followed by that many pairs of character and attribute. A run at column 80 (0x50) with two
  // cells would need column 81. The lengths are given because some payloads hold NUL bytes, and
  // the literals are split before "A" and "B" because a hex escape would swallow them as digits.
  const std::vector<Case> cases = {
      {"too short", std::string("\x01\x01", 2)},
      {"cursor row 0", std::string("\x00\x01\x01", 3)},
      {"cursor row 26", std::string("\x1a\x01\x01", 3)},
      {"cursor column 81", std::string("\x01\x51\x01", 3)},
      {"unknown flag", std::string("\x01\x01\x04", 3)},
      {"run on row 26", std::string("\x01\x01\x01\x1a\x01\x01"
                                    "A\x07",
                                    8)},
      {"run from column 0", std::string("\x01\x01\x01\x01\x00\x01"
                                        "A\x07",
                                        8)},
      {"run past column 80", std::string("\x01\x01\x01\x01\x50\x02"
                                         "A\x07"
                                         "B\x07",
                                         10)},
      {"empty run", std::string("\x01\x01\x01\x01\x01\x00", 6)},
      {"cells cut off", std::string("\x01\x01\x01\x01\x01\x02"
                                    "A\x07"
                                    "B",
                                    9)},
      {"run header cut off", std::string("\x01\x01\x01\x01\x01\x01"
                                         "A\x07\x02",
                                         9)},
  };
  for (const Case& c : cases) {
    Screen s;
    s.MoveTo(3, 3);
    // With text on the screen, a refusal that cleared it would be noticed too.
    s.Print("keep");
    Screen before = s;
    EXPECT_FALSE(ApplyScreen(Message{Type::Screen, c.payload}, s)) << c.name;
    EXPECT_TRUE(SameCells(before, s)) << c.name;
  }
  // A good run before a bad one is not applied either.
  Screen s;
  // The "Z" at row 1, column 1 is a valid run, but the next one asks for five cells from column
  // 80. The whole payload has to be checked before the first cell is written.
  EXPECT_FALSE(ApplyScreen(Message{Type::Screen, std::string("\x01\x01\x01\x01\x01\x01"
                                                             "Z\x07\x01\x50\x05",
                                                             11)},
                           s));
  EXPECT_EQ(s.CharAt(1, 1), ' ');
}

TEST(FrameReader, CutsFramesSplitAnywhereAndStaysBrokenAfterABadOne) {
  const std::string stream =
      KeyFrame(Plain('a')) + KeyFrame(Extended(scan::kF10)) + Frame(Type::Ended);
  FrameReader r;
  std::vector<Message> got;
  for (char c : stream) {
    // Fed one byte at a time, Next has to return nothing until a frame is complete and must keep
    // the part it already has.
    r.Feed(std::string(1, c));
    while (std::optional<Message> m = r.Next()) got.push_back(*m);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(ParseKey(got[1]), Extended(scan::kF10));
  EXPECT_EQ(got[2].type, Type::Ended);

  // Each bad start is three bytes long with nothing after it, so the reader must condemn it at
  // once and not wait for more. After that it cannot tell where the next frame begins, so even a
  // good key frame is ignored.
  for (const std::string& bad : {std::string("\x00\x00\x00", 3), std::string("\x0a\x00\x00", 3),
                                 std::string("\x05\x01\x20", 3)}) {
    FrameReader broken;
    broken.Feed(bad);
    EXPECT_FALSE(broken.Next());
    EXPECT_TRUE(broken.Broken());
    broken.Feed(KeyFrame(Plain('a')));
    EXPECT_FALSE(broken.Next()) << "nothing after a broken frame";
  }
}

TEST(Messages, TypedParsersTakeTheirOwnFramesAndRefuseOthers) {
  EXPECT_EQ(ParseHello(Read(HelloFrame(Mode::Status))), Mode::Status);
  EXPECT_FALSE(ParseHello(Message{Type::Hello, std::string("\x02\x01", 2)})) << "another version";
  EXPECT_FALSE(ParseHello(Message{Type::Hello, std::string("\x01\x03", 2)}));
  // 300 does not fit in one byte, so a node number cut to its low byte would come back as 44.
  EXPECT_EQ(ParseWelcome(Read(WelcomeFrame(300))), 300);
  EXPECT_FALSE(ParseKey(Message{Type::Key, std::string("\x01\x00", 2)})) << "extended NUL";
  // The first byte of a key frame tells a plain key (0) from an extended one (1); 2 is neither.
  EXPECT_FALSE(ParseKey(Message{Type::Key, std::string("\x02\x41", 2)}));
  EXPECT_EQ(ParseRefused(Read(RefusedFrame("bad\x1b[2Jnews"))), "bad?[2Jnews");

  NodeStatus st{3, "JOE CALLER", "telnet socket", 2, 123, 33, 12, true};
  EXPECT_EQ(ParseStatus(Read(StatusFrame(st))), st);
  // The sender does this cleaning: ParseStatus itself refuses a control byte, as the "J\x07OE"
  // case below shows. Without it, an odd caller name would cost the sysop the whole status.
  st.caller = "EVIL\x1b[2J";
  EXPECT_EQ(ParseStatus(Read(StatusFrame(st)))->caller, "EVIL [2J") << "no control byte passes";
  // The payload is eight fields split by newlines. In turn these have seven fields, node 0, a
  // number with a letter after it, a control byte in the name, and a last field that is neither 0
  // nor 1.
  for (const char* bad : {"3\nJOE\nserial\n2\n1\n33\n12", "0\nJOE\nserial\n2\n1\n33\n12\n0",
                          "3\nJOE\nserial\n2x\n1\n33\n12\n0", "3\nJ\x07OE\nserial\n2\n1\n33\n12\n0",
                          "3\nJOE\nserial\n2\n1\n33\n12\nyes"}) {
    EXPECT_FALSE(ParseStatus(Message{Type::Status, bad})) << bad;
  }
}

}  // namespace
}  // namespace nodes::attach

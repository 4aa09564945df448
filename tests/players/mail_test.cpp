// The message file and the mail dialogues: the record layout, numbering and
// slot reuse, damaged files, sending, and the three ways a mailbox check
// shows a message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "mail_world.h"
#include "players/messages.h"

namespace {

using mail_test::Count;
using mail_test::Find;
using mail_test::MailWorld;
using mail_test::Msg;
using players::MessageRecord;

std::string SingleBytes(float f) {
  std::string b(4, '\0');
  std::memcpy(b.data(), &f, 4);  // the test machine is little-endian, like the file
  return b;
}

TEST(MessageRecord, FieldsSitAtTheirOffsets) {
  MessageRecord m;
  m.MessageTo = "ANN";
  m.MessageFrom = "Game Control";
  m.MessageTime = "21:05:40";
  m.MessageDate = "06-14-1991";
  m.MessageLine1 = "one";
  m.MessageLine2 = std::string(80, 'x');  // cut to its 75
  m.MessageLine3 = "three";
  m.MessageNumber = 6;
  std::string rec = players::EncodeMessage(m);

  std::string expected = machine::PadRight("ANN", 20) + machine::PadRight("Game Control", 20) +
                         "21:05:40" + "06-14-1991" + machine::PadRight("one", 75) +
                         std::string(75, 'x') + machine::PadRight("three", 75) + SingleBytes(6);
  ASSERT_EQ(rec.size(), 287u);
  EXPECT_EQ(rec, expected);

  MessageRecord back = players::DecodeMessage(rec);
  EXPECT_EQ(back.MessageTo, machine::PadRight("ANN", 20));
  EXPECT_EQ(back.MessageFrom, machine::PadRight("Game Control", 20));
  EXPECT_EQ(back.MessageTime, "21:05:40");
  EXPECT_EQ(back.MessageDate, "06-14-1991");
  EXPECT_EQ(back.MessageLine2, std::string(75, 'x'));
  EXPECT_EQ(back.MessageNumber, 6);
  // A short buffer decodes without reading past its end.
  EXPECT_EQ(players::DecodeMessage(rec.substr(0, 30)).MessageNumber, 0);
}

TEST(HighestMessageNumber, MissingFileIsZeroAndStaysMissing) {
  MailWorld w;
  w.p.HighestMessageNumber = 4;  // never lowered
  EXPECT_EQ(players::HighestMessageNumber(w.p), 0);
  EXPECT_EQ(w.p.HighestMessageNumber, 4);
  EXPECT_FALSE(std::filesystem::exists(w.MessagePath()));
}

// Every slot counts, free ones too; numbers no message could have are left
// out, and a torn tail is not a record.
TEST(HighestMessageNumber, CountsFreeSlotsAndIgnoresImpossibleNumbers) {
  MailWorld w;
  std::string bytes;
  for (float n : {3.0f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity(), -40.0f, 3e38f, 2.5f, 16777216.0f})
    bytes += players::EncodeMessage(Msg("ALL", "ANN", "x", n));
  bytes += players::EncodeMessage(Msg(players::kEmptySlot, "ANN", "x", 7));
  bytes += std::string(100, '\xff');
  w.MessageBytes(bytes);
  EXPECT_EQ(players::HighestMessageNumber(w.p), 7);
  EXPECT_EQ(w.p.HighestMessageNumber, 7);
}

TEST(StoreMessage, FirstMessageTakesSlotOneWithNumberOne) {
  MailWorld w;
  w.Players({{"ANN"}, {"BOB"}});
  w.p.Roster = players::LoadPlayerList(w.dir);
  players::StoreMessage(w.s, w.p, 1, "Game Control", "BOB killed you off 06-14-1991", "", "");
  players::StoreMessage(w.s, w.p, 0, "Game Control", "BOB killed off ANN on 06-14-1991", "", "");

  auto stored = w.Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].MessageTo, machine::PadRight("ANN", 20));
  EXPECT_EQ(stored[0].MessageFrom, machine::PadRight("Game Control", 20));
  EXPECT_EQ(stored[0].MessageTime, "21:05:40");
  EXPECT_EQ(stored[0].MessageDate, "06-14-1991");
  EXPECT_EQ(machine::TrimRight(stored[0].MessageLine1), "BOB killed you off 06-14-1991");
  EXPECT_EQ(stored[0].MessageLine2, std::string(75, ' '));
  EXPECT_EQ(stored[0].MessageNumber, 1);
  EXPECT_EQ(stored[1].MessageTo, machine::PadRight("ALL", 20));
  EXPECT_EQ(stored[1].MessageNumber, 2);
  EXPECT_EQ(w.p.HighestMessageNumber, 2);
}

TEST(StoreMessage, ReusesTheFirstFreeSlotWithTheNextNumber) {
  MailWorld w;
  w.Messages({Msg("ANN", "BOB", "1", 1), Msg("ANN", "BOB", "2", 2), Msg("ANN", "BOB", "3", 3),
              Msg("ANN", "BOB", "4", 4), Msg("ANN", "BOB", "5", 5)});
  // Slot 2 deleted in a mailbox check.
  w.Players({{"ANN"}, {"BOB"}});
  w.Me("ANN");
  w.Type("NDNNN");
  players::CheckMailbox(w.s, w.p);
  ASSERT_EQ(machine::TrimRight(w.Stored()[1].MessageTo), players::kEmptySlot);

  players::StoreMessageTo(w.s, w.p, "BOB", "ANN", "six", "", "");
  auto stored = w.Stored();
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(machine::TrimRight(stored[1].MessageTo), "BOB");
  EXPECT_EQ(stored[1].MessageNumber, 6);
  // Only the recipient of a free slot matters: with slot 2 taken, the next
  // one goes on the end.
  players::StoreMessageTo(w.s, w.p, "BOB", "ANN", "seven", "", "");
  ASSERT_EQ(w.Stored().size(), 6u);
  EXPECT_EQ(w.Stored()[5].MessageNumber, 7);
}

// A damaged file: slots with impossible numbers and garbage, a torn tail.
// The new message gets a distinct, larger number and no whole slot changes.
TEST(StoreMessage, DamagedFileKeepsItsSlotsAndStillNumbersUp) {
  MailWorld w;
  std::string garbage(287, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + 1);
  std::string bytes = players::EncodeMessage(Msg("ALL", "ANN", "hi", 3e38f)) + garbage +
                      players::EncodeMessage(Msg("BOB", "ANN", "yo", 9)) +
                      players::EncodeMessage(Msg("BOB", "ANN", "??", -2)) + "torn";
  w.MessageBytes(bytes);

  players::StoreMessageTo(w.s, w.p, "ALL", "BOB", "hello", "", "");
  std::string after = w.StoredBytes();
  ASSERT_EQ(after.size(), 5u * 287);
  EXPECT_EQ(after.substr(0, 4 * 287), bytes.substr(0, 4 * 287));
  EXPECT_EQ(w.Stored()[4].MessageNumber, 10);
  EXPECT_EQ(players::HighestMessageNumber(w.p), 10);
}

// A slot of zeros was never written: it takes the next message, while a
// damaged one keeps its bytes, and the scan at the start names only the
// damaged ones and the cut tail.
TEST(StoreMessage, AZeroFilledSlotIsFreeAndDamageIsNamed) {
  MailWorld w;
  std::string garbage(287, '\x01');
  std::string bytes = players::EncodeMessage(Msg("BOB", "ANN", "one", 1)) + garbage +
                      std::string(287, '\0') + players::EncodeMessage(Msg("BOB", "ANN", "two", 2)) +
                      "cut";
  w.MessageBytes(bytes);
  EXPECT_EQ(players::FindMessageDamage(w.p.Directory).Describe(),
            "VORREL.MSG: 1 damaged record at 287 shown as far as they can be read; the last 3 "
            "bytes hold no record and were left out");

  players::StoreMessageTo(w.s, w.p, "ANN", "BOB", "three", "", "");
  auto stored = w.Stored();
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(w.StoredBytes().substr(287, 287), garbage);
  EXPECT_EQ(machine::TrimRight(stored[2].MessageLine1), "three");
  EXPECT_EQ(stored[2].MessageNumber, 3);
}

// --- Sending ----------------------------------------------------------------

class SendMailTest : public ::testing::Test {
 protected:
  SendMailTest() {
    w.Players({{"ANN"}, {"BOB"}, {"CARL SMITH"}});
    w.Me("BOB");
  }
  MailWorld w;
};

TEST_F(SendMailTest, NameTypedInLowerCaseIsFound) {
  w.Type("carl smith\rfirst\rsecond\r\rY");
  players::SendMail(w.s, w.p);

  std::string sent = w.Sent();
  EXPECT_NE(Find(sent,
                 "Input the Name of the user you wish\r\n"
                 "to send a message to? (L to List Users, Q to Quit or A for ALL): "),
            std::string::npos);
  size_t checking = Find(sent, "Checking Users...");
  size_t sending = Find(sent, "Sending message to CARL SMITH          \r\n\r\n");
  size_t compose = Find(sent, "Enter up to 3 lines of text at 75 characters in length.\r\n" +
                                  std::string(78, '=') + "\r\n1> ");
  size_t confirm = Find(sent, "Is this what you want? (Y/n/Abort): ");
  EXPECT_LT(checking, sending);
  EXPECT_LT(sending, compose);
  EXPECT_LT(compose, confirm);
  EXPECT_NE(confirm, std::string::npos);

  auto stored = w.Stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].MessageTo, machine::PadRight("CARL SMITH", 20));
  EXPECT_EQ(stored[0].MessageFrom, machine::PadRight("BOB", 20));
  EXPECT_EQ(machine::TrimRight(stored[0].MessageLine1), "first");
  EXPECT_EQ(machine::TrimRight(stored[0].MessageLine2), "second");
  EXPECT_EQ(machine::TrimRight(stored[0].MessageLine3), "");
}

// The player file is read at the lookup, not only before the name was
// asked: the two ways in, the dialogue and a reply, both wait for the caller.
TEST_F(SendMailTest, APlayerWhoJoinedDuringTheWaitIsFound) {
  struct Case {
    const char* way;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"typed name", [&] { players::SendMail(w.s, w.p); }},
      {"reply", [&] { players::CheckMailbox(w.s, w.p); }},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(w.MessagePath());
    w.Players({{"BOB"}});
    if (std::string(c.way) == "reply") {
      w.Messages({Msg("BOB", "NEWBIE", "hello", 1)});
      w.Type("R");
    } else {
      w.Type("NEWBIE\r");
    }
    w.Type("hi\r\r\rY");
    // The new player's node stores its record while this caller types.
    w.line->on_read = [&](size_t) {
      w.Players({{"BOB"}, {"NEWBIE"}});
      w.line->on_read = nullptr;
    };
    c.run();
    w.line->on_read = nullptr;
    EXPECT_EQ(Count(w.Sent(), "User not found"), 0) << c.way;
    bool sent = false;
    for (const auto& m : w.Stored()) sent = sent || machine::TrimRight(m.MessageTo) == "NEWBIE";
    EXPECT_TRUE(sent) << c.way;
  }
}

TEST_F(SendMailTest, TrailingBlankFindsNobodyAndTheDialogueStartsOver) {
  w.Type("ANN \rQ\r");
  players::SendMail(w.s, w.p);
  std::string sent = w.Sent();
  size_t miss = Find(sent, "User not found... Try again!");
  ASSERT_NE(miss, std::string::npos);
  EXPECT_NE(Find(sent, "Input the Name of the user you wish", miss), std::string::npos);
  EXPECT_EQ(Find(sent, "Sending message to"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(w.MessagePath()));
}

// The confirmation: N writes all three lines again, Abort goes back to the
// name, anything else stores; empty answers and Q leave without a message.
TEST_F(SendMailTest, ConfirmationRecomposesAbortsOrStores) {
  w.Type(
      "A\rdraft\r\r\rn"   // public, recomposed
      "better\r\r\ra"     // abandoned: back to the name
      "a\rfinal\r\r\r\r"  // public again, Enter alone stores
  );
  players::SendMail(w.s, w.p);
  EXPECT_EQ(Count(w.Sent(), "Enter up to 3 lines"), 3);
  EXPECT_EQ(Count(w.Sent(), "Input the Name of the user"), 2);
  auto stored = w.Stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(machine::TrimRight(stored[0].MessageTo), "ALL");
  EXPECT_EQ(machine::TrimRight(stored[0].MessageLine1), "final");

  w.Type("\r");
  players::SendMail(w.s, w.p);
  w.Type("q\r");
  players::SendMail(w.s, w.p);
  EXPECT_EQ(w.Stored().size(), 1u);
}

TEST_F(SendMailTest, FullLineEndsByItselfAndListShowsTheUsers) {
  std::string full(75, 'z');
  // "L" lists the users (a key for its pause), then the dialogue starts over.
  w.Type(
      "L\r"
      " "
      "A\r" +
      full + "two\r\rY");
  players::SendMail(w.s, w.p);
  std::string sent = w.Sent();
  size_t list = Find(sent, "User List");
  ASSERT_NE(list, std::string::npos);
  EXPECT_NE(Find(sent, "CARL SMITH", list), std::string::npos);
  // The 75th character ends line 1; the break is printed and line 2 follows.
  EXPECT_NE(Find(sent, full + "\r\n2> "), std::string::npos);
  auto stored = w.Stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(machine::TrimRight(stored[0].MessageTo), "ALL");
  EXPECT_EQ(stored[0].MessageLine1, full);
  EXPECT_EQ(machine::TrimRight(stored[0].MessageLine2), "two");
}

// --- The mailbox check ------------------------------------------------------

class CheckMailboxTest : public ::testing::Test {
 protected:
  CheckMailboxTest() { w.Players({{"ANN"}, {"BOB"}, {"SYSOP"}}); }
  MailWorld w;
};

TEST_F(CheckMailboxTest, EmptyOrMissingFileHasNoNewMail) {
  w.Type("x");
  players::CheckMailbox(w.s, w.p);
  std::string sent = w.Sent();
  EXPECT_NE(Find(sent, "Checking your mailbox...\r\n"), std::string::npos);
  EXPECT_NE(Find(sent, "Sorry, no new mail.\r\n\r\nPress ANY KEY to continue: "),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(w.MessagePath()));
}

// The sysop sees every message with delete rights, then again as the
// addressee or as a public reader; free slots are not messages.
TEST_F(CheckMailboxTest, SysopSeesEveryMessageAndPublicOnesTwice) {
  w.Messages({Msg("BOB", "ANN", "to bob", 1), Msg(players::kEmptySlot, "ANN", "gone", 2),
              Msg("ALL", "ANN", "to all", 3), Msg("SYSOP", "BOB", "to sysop", 4)});
  w.Me("SYSOP");
  w.Type("NNNNN");
  players::CheckMailbox(w.s, w.p);

  std::string sent = w.Sent();
  const char* headings[] = {
      "To  : BOB  Sysop Status     Msg #: 1\r\n",     "To  : ALL  Sysop Status     Msg #: 3\r\n",
      "To  : ALL  (Public Message)     Msg #: 3\r\n", "To  : SYSOP  Sysop Status     Msg #: 4\r\n",
      "To  : SYSOP                    Msg #: 4\r\n",
  };
  size_t at = 0;
  for (const char* h : headings) {
    at = Find(sent, h, at);
    ASSERT_NE(at, std::string::npos) << h;
  }
  EXPECT_EQ(Count(sent, "(N/d/r/a): "), 4);
  EXPECT_EQ(Count(sent, "Reply, Again, or Next?  (N/r/a): "), 1);
  EXPECT_EQ(Find(sent, "gone"), std::string::npos);
  EXPECT_EQ(Find(sent, "Sorry, no new mail."), std::string::npos);
  EXPECT_EQ(w.p.Me.LastMessageRead, 4);
}

// The addressee may delete personal mail and their own public messages; a
// public message of another sender cannot be deleted, and the last public
// message read is shown again.
TEST_F(CheckMailboxTest, AddresseeAndPublicReader) {
  w.Messages({Msg("ANN", "SYSOP", "to ann", 1), Msg("ALL", "ANN", "old news", 2),
              Msg("ALL", "ANN", "last read", 3), Msg("BOB", "ANN", "to bob", 4),
              Msg("ALL", "BOB", "mine", 5)});
  w.Me("BOB", 3);
  w.Type(
      "D"
      "D"
      "a"
      "N");
  players::CheckMailbox(w.s, w.p);

  std::string sent = w.Sent();
  size_t last_read = Find(sent, "To  : ALL  (Public Message)     Msg #: 3\r\n");
  size_t personal =
      Find(sent, "To  : BOB                      Msg #: 4\r\nFrom: ANN                 \r\n");
  size_t mine = Find(sent, "To  : ALL  (Public Message)     Msg #: 5\r\n");
  ASSERT_NE(last_read, std::string::npos);
  ASSERT_NE(personal, std::string::npos);
  ASSERT_NE(mine, std::string::npos);
  EXPECT_LT(last_read, personal);
  EXPECT_LT(personal, mine);
  EXPECT_EQ(Count(sent, "Msg #: 5"), 2);  // "A" showed it once more
  EXPECT_EQ(Find(sent, "to ann"), std::string::npos);
  EXPECT_EQ(Find(sent, "old news"), std::string::npos);
  EXPECT_NE(Find(sent, "Time: 10:00:00/06-13-1991\r\n" + std::string(75, '=') + "\r\nto bob" +
                           std::string(69, ' ') + "\r\n"),
            std::string::npos);
  EXPECT_NE(Find(sent, "Reply, Again, or Next?  (N/r/a): ", last_read), std::string::npos);
  EXPECT_NE(Find(sent, "Reply, Again, Delete, or Next?  (N/d/r/a): ", personal), std::string::npos);

  auto stored = w.Stored();
  EXPECT_EQ(machine::TrimRight(stored[2].MessageTo), "ALL");  // not BOB's to delete
  EXPECT_EQ(machine::TrimRight(stored[3].MessageTo), players::kEmptySlot);
  EXPECT_EQ(machine::TrimRight(stored[4].MessageTo), "ALL");
  EXPECT_EQ(w.p.Me.LastMessageRead, 5);
}

TEST_F(CheckMailboxTest, ReplyToPersonalMailSendsThenDeletes) {
  w.Messages({Msg("BOB", "ANN", "lunch?", 1)});
  w.Me("BOB");
  w.Type(
      "R"
      "sure\r\r\rY");
  players::CheckMailbox(w.s, w.p);

  EXPECT_NE(Find(w.Sent(), "Sending message to ANN"), std::string::npos);
  auto stored = w.Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(machine::TrimRight(stored[0].MessageTo), players::kEmptySlot);
  EXPECT_EQ(machine::TrimRight(stored[1].MessageTo), "ANN");
  EXPECT_EQ(machine::TrimRight(stored[1].MessageFrom), "BOB");
  EXPECT_EQ(machine::TrimRight(stored[1].MessageLine1), "sure");
  EXPECT_EQ(stored[1].MessageNumber, 2);
}

// A reply to someone else's public message is public and the original stays;
// a reply to the game's announcements finds no user and falls back to the
// ordinary dialogue.
TEST_F(CheckMailboxTest, RepliesToPublicMessagesAndAnnouncements) {
  w.Messages({Msg("ALL", "ANN", "hello all", 1), Msg("ALL", "Game Control", "ANN won", 2)});
  w.Me("BOB");
  w.Type(
      "R"
      "hi ann\r\r\rY"
      "R"
      "Q\r");
  players::CheckMailbox(w.s, w.p);

  size_t miss = Find(w.Sent(), "User not found... Try again!");
  ASSERT_NE(miss, std::string::npos);
  EXPECT_NE(Find(w.Sent(), "Input the Name of the user you wish", miss), std::string::npos);
  auto stored = w.Stored();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(machine::TrimRight(stored[0].MessageTo), "ALL");
  EXPECT_EQ(machine::TrimRight(stored[1].MessageTo), "ALL");
  EXPECT_EQ(machine::TrimRight(stored[2].MessageTo), "ALL");
  EXPECT_EQ(machine::TrimRight(stored[2].MessageLine1), "hi ann");
  EXPECT_EQ(stored[2].MessageNumber, 3);
}

// Garbage in the file: control bytes never reach the caller, an impossible
// number is shown but does not become the player's place, and nothing stored
// changes unless the player deletes it.
TEST_F(CheckMailboxTest, DamagedSlotsAreShownSafely) {
  MessageRecord hostile = Msg("ALL", "ANN\x1b[2J", "\x1b]0;owned\x07 text\r\n", 3e38f);
  std::string bytes = players::EncodeMessage(hostile) + std::string(287, '\x1b') +
                      players::EncodeMessage(Msg("ALL", "ANN", "later", 4)) + "tail";
  w.MessageBytes(bytes);
  w.Me("BOB", 1);
  w.Type("NN");
  players::CheckMailbox(w.s, w.p);

  std::string sent = w.Sent();
  EXPECT_EQ(Find(sent, "\x1b"), std::string::npos);
  EXPECT_EQ(Find(sent, "\x07"), std::string::npos);
  EXPECT_NE(Find(sent, "Msg #: 3E+38"), std::string::npos);
  EXPECT_NE(Find(sent, "later"), std::string::npos);
  EXPECT_EQ(w.p.Me.LastMessageRead, 4);
  EXPECT_EQ(w.StoredBytes(), bytes);
}

// A personal message whose number is no message number (a NaN or an
// infinity in the file, 0, a fraction, out of range) is shown, but the
// reader's place stays where it was.
TEST_F(CheckMailboxTest, AnUnsoundNumberNeverMovesTheReadersPlace) {
  const float inf = std::numeric_limits<float>::infinity();
  int shown = 0;
  for (float n :
       {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.0f, -0.0f, 2.5f, -3.0f, 3e38f}) {
    w.MessageBytes(players::EncodeMessage(Msg("BOB", "ANN", "damaged", n)));
    w.Me("BOB", 5);
    w.Type("N");
    players::CheckMailbox(w.s, w.p);
    EXPECT_EQ(Count(w.Sent(), "damaged"), ++shown) << n;
    EXPECT_EQ(w.p.Me.LastMessageRead, 5) << n;
  }
}

TEST(CheckMailboxColours, MessageScreenInColour) {
  MailWorld w(/*colour=*/true);
  w.Players({{"BOB"}});
  w.Messages({Msg("BOB", "ANN", "hi", 7)});
  w.Type("N");
  players::CheckMailbox(w.s, w.p);
  const std::string esc = "\x1b";
  std::string screen =
      esc + "[2J" + esc + "[H" + esc + "[0;32;40mTo  : " + esc +
      "[0;1;37;40mBOB                      Msg #: 7\r\n" + esc + "[0;32;40mFrom: " + esc +
      "[0;1;37;40m" + machine::PadRight("ANN", 20) + "\r\n" + esc + "[0;32;40mTime: " + esc +
      "[0;1;37;40m10:00:00/06-13-1991\r\n" + esc + "[0;34;40m" + std::string(75, '=') + "\r\n" +
      esc + "[0;37;40m" + machine::PadRight("hi", 75) + "\r\n" + std::string(75, ' ') + "\r\n" +
      std::string(75, ' ') + "\r\n\r\n" + esc +
      "[0;1;33;40mReply, Again, Delete, or Next?  (N/d/r/a): " + esc + "[0;1;37;40m";
  EXPECT_NE(Find(w.Sent(), screen), std::string::npos) << w.Sent();
}

}  // namespace

// The reader's place in the public mail across a whole session: what the
// mailbox check at the session start read stays read through the maze
// selection's re-read of a resumed character's record, to the record stored
// at the end.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/whole_session.h"
#include "tests/support/fake_random.h"

namespace {

using whole_session::Call;
using whole_session::DataDir;

players::MessageRecord Public(int number) {
  players::MessageRecord m;
  m.MessageTo = "ALL";
  m.MessageFrom = "SOMEBODY";
  m.MessageTime = "10:00:00";
  m.MessageDate = "06-13-1991";
  m.MessageLine1 = "Public message " + std::to_string(number);
  m.MessageNumber = static_cast<float>(number);
  return m;
}

TEST(MailPlace, AResumedCharacterKeepsWhatTheSessionStartRead) {
  DataDir dir;
  players::PlayerRecord old = players::DecodePlayer(dir.Read(players::kPlayerFileName));
  old.MazeInPlay = 1;
  old.CurrentRoom = 1;
  old.Facing = 2;
  dir.Write(players::kPlayerFileName, players::EncodePlayer(old));
  dir.Write(players::kMessageFileName, players::EncodeMessage(Public(1)) +
                                           players::EncodeMessage(Public(2)) +
                                           players::EncodeMessage(Public(3)));
  dir.WriteDropFile("OLD TIMER");
  test_support::FakeRandom random;
  Call call(random);

  // The start-up, three messages passed by with N, the title, Q, and a key
  // for each pause of the end.
  EXPECT_EQ(call.Run("\r nNNN Q  "), 0);

  EXPECT_NE(call.Sent().find("Public message 3"), std::string::npos);
  EXPECT_EQ(call.p.Me.LastMessageRead, 3);
  players::PlayerRecord after = players::DecodePlayer(dir.Read(players::kPlayerFileName));
  EXPECT_EQ(after.LastMessageRead, 3);
  EXPECT_EQ(after.MazeInPlay, 1) << "the character was resumed";
}

}  // namespace

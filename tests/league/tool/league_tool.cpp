// A helper for the league's shell tests and bench: writes announcements
// through the game's own message writer, lists what a BBS stored, and lays
// down a league of many BBSes' packets.
//   league_tool announce DIR TEXT     a public "Game Control" announcement
//   league_tool mail DIR              line 1 of every "League Control" message
//   league_tool table DIR             the BBS ids of DIR's league file
//   league_tool many N DIR INBOX      N member BBSes, each with a signed packet
//                                     in INBOX, listed in DIR/members
#include <iostream>
#include <string>

#include "league/league.h"
#include "league/packet.h"
#include "machine/basic_text.h"
#include "machine/data_lock.h"
#include "machine/record_file.h"
#include "players/messages.h"

int main(int argc, char** argv) {
  const std::string command = argc > 2 ? argv[1] : "";
  const std::string dir = argc > 2 ? argv[2] : "";
  if (command == "announce" && argc == 4) {
    machine::SystemClock clock;
    players::MessageRecord m;
    m.MessageTo = "ALL";
    m.MessageFrom = "Game Control";
    m.MessageDate = clock.DateText();
    m.MessageTime = clock.TimeText();
    m.MessageLine1 = argv[3];
    machine::DataLock lock(dir);
    players::PutMessage(dir, m);
    return 0;
  }
  if (command == "mail" && argc == 3) {
    std::string bytes = machine::ReadWholeFile(dir + "/" + players::kMessageFileName).value_or("");
    for (size_t at = 0; at + players::kMessageRecordLength <= bytes.size();
         at += players::kMessageRecordLength) {
      players::MessageRecord m =
          players::DecodeMessage(std::string_view(bytes).substr(at, players::kMessageRecordLength));
      if (machine::TrimRight(m.MessageFrom) == league::kLeagueControl)
        std::cout << machine::TrimRight(m.MessageLine1) << "\n";
    }
    return 0;
  }
  if (command == "table" && argc == 3) {
    for (const league::LeagueBbs& b : league::LoadLeague(dir).Bbses) std::cout << b.Id << "\n";
    return 0;
  }
  if (command == "many" && argc == 5) {
    const int n = std::stoi(dir);
    const std::string data = argv[3], inbox = argv[4];
    machine::SystemClock clock;
    std::string members;
    for (int i = 1; i <= n; ++i) {
      league::SigningKey key = league::SigningKey::Generate();
      league::Packet p;
      p.League = "Bench League";
      p.BbsId = "bbs" + std::to_string(i);
      p.BbsName = "Bench BBS number " + std::to_string(i);
      p.Sequence = static_cast<uint64_t>(clock.EpochSeconds());
      char t[32];
      std::time_t now = static_cast<std::time_t>(clock.EpochSeconds());
      std::tm tm{};
      gmtime_r(&now, &tm);
      std::strftime(t, sizeof t, "%Y-%m-%dT%H:%M:%SZ", &tm);
      p.Time = t;
      for (int j = 0; j < 10; ++j)
        p.Players.push_back(
            {"PLAYER " + std::to_string(j), static_cast<uint32_t>(i * 10 + j), true});
      members += p.BbsId + " " + key.PublicHex() + " " + p.BbsName + "\n";
      machine::ReplaceFile(inbox + "/" + p.BbsId + "-" + std::to_string(p.Sequence) + ".vl2",
                           league::EncodePacket(p, key));
    }
    machine::ReplaceFile(data + "/members", members);
    return 0;
  }
  std::cerr << "usage: league_tool announce DIR TEXT | mail DIR | table DIR | many N DIR INBOX\n";
  return 2;
}

// The message file "VORREL.MSG": 287-byte records of mail between players
// and the game's announcements.
#pragma once

#include <string>
#include <string_view>

#include "door/session.h"
#include "players/players.h"

namespace players {

inline constexpr size_t kMessageRecordLength = 287;
inline constexpr const char* kMessageFileName = "VORREL.MSG";
inline constexpr const char* kEmptySlot = "[>EMPTY<]";
// Who the game's own announcements (a win, a death, a kill) are from.
inline constexpr const char* kGameControl = "Game Control";

// Where each field of a record stands, and its width.
namespace message_layout {
inline constexpr size_t kToOffset = 0, kNameWidth = 20;
inline constexpr size_t kFromOffset = 20;
inline constexpr size_t kTimeOffset = 40, kTimeWidth = 8;
inline constexpr size_t kDateOffset = 48, kDateWidth = 10;
inline constexpr size_t kLine1Offset = 58, kLine2Offset = 133, kLine3Offset = 208, kLineWidth = 75;
inline constexpr size_t kNumberOffset = 283;
}  // namespace message_layout

struct MessageRecord {
  std::string MessageTo;    // 20
  std::string MessageFrom;  // 20
  std::string MessageTime;  // 8, HH:MM:SS
  std::string MessageDate;  // 10, MM-DD-YYYY
  // 75 each
  std::string MessageLine1, MessageLine2, MessageLine3;
  float MessageNumber = 0;
};

std::string EncodeMessage(const MessageRecord& m);
MessageRecord DecodeMessage(std::string_view bytes);

// The largest message number in the message file (0 for none), reading every
// record; raises p.HighestMessageNumber to it.
float HighestMessageNumber(PlayerContext& p);

// Stores one message in the first free slot, else appended, numbered one
// above the highest. `to_record` is a player record number, or 0 for "ALL".
void StoreMessage(door::Session& s, PlayerContext& p, int to_record, const std::string& from,
                  const std::string& line1, const std::string& line2, const std::string& line3);
// The same addressed by a stored name ("ALL" for a public message).
void StoreMessageTo(door::Session& s, PlayerContext& p, const std::string& to_name,
                    const std::string& from, const std::string& line1, const std::string& line2,
                    const std::string& line3);

// The store itself, for callers that hold the data lock of `dir` already:
// puts `m` into the first free slot (else appended), numbered one above the
// highest of the file and of `highest`; returns the number given.
float PutMessage(const std::string& dir, MessageRecord m, float highest = 0);
// Whether a stored message number is a sound whole number (a damaged file
// can hold anything).
bool SaneMessageNumber(float n);
// Whether a stored slot can be one the game wrote: printable text and a
// sound number.
bool SoundMessageRecord(std::string_view rec);

// The slots of the message file that cannot be read as the layout says
// (zero-filled ones are free, not damaged), and a cut record at its end.
FileDamage FindMessageDamage(const std::string& dir);

// The M command and the reply.
void SendMail(door::Session& s, PlayerContext& p);
// The mailbox check at the session start and on the C command.
void CheckMailbox(door::Session& s, PlayerContext& p);
// The player list and scoreboard (P command, and "L" in SendMail).
void ShowScoreboard(door::Session& s, PlayerContext& p);

}  // namespace players

// The message file "VORREL.MSG": mail between players and the game's
// announcements, 287 bytes a record, numbered from 1.
//
// A slot whose recipient is "[>EMPTY<]" is free and is reused before the
// file grows. Message numbers only rise; a free slot keeps its old number,
// which still counts towards the highest.
#include "players/messages.h"

#include <cmath>

#include "door/terminal.h"
#include "platform/basic_text.h"
#include "platform/record_file.h"

namespace players {
namespace {

// Field offsets and widths of one record.
constexpr size_t kToOffset = 0, kNameWidth = 20;
constexpr size_t kFromOffset = 20;
constexpr size_t kTimeOffset = 40, kTimeWidth = 8;
constexpr size_t kDateOffset = 48, kDateWidth = 10;
constexpr size_t kLine1Offset = 58, kLine2Offset = 133, kLine3Offset = 208, kLineWidth = 75;
constexpr size_t kNumberOffset = 283;

// Above 2^24 a single no longer holds every whole number, so "highest + 1"
// could equal "highest". Numbers outside 0 .. 2^24 - 1, and fractions, can
// only come from a damaged file; they are left out of the highest so the next
// message still gets a distinct, larger number.
constexpr float kLargestSaneNumber = 16777215.0f;

bool SaneNumber(float n) {
  return std::isfinite(n) && n >= 0 && n <= kLargestSaneNumber && n == std::floor(n);
}

std::string MessagePath(const PlayerContext& p) {
  return p.Directory + "/" + kMessageFileName;
}

}  // namespace

std::string EncodeMessage(const MessageRecord& m) {
  std::string rec(kMessageRecordLength, ' ');
  platform::PutText(rec, kToOffset, kNameWidth, m.MessageTo);
  platform::PutText(rec, kFromOffset, kNameWidth, m.MessageFrom);
  platform::PutText(rec, kTimeOffset, kTimeWidth, m.MessageTime);
  platform::PutText(rec, kDateOffset, kDateWidth, m.MessageDate);
  platform::PutText(rec, kLine1Offset, kLineWidth, m.MessageLine1);
  platform::PutText(rec, kLine2Offset, kLineWidth, m.MessageLine2);
  platform::PutText(rec, kLine3Offset, kLineWidth, m.MessageLine3);
  platform::PutSingle(rec, kNumberOffset, m.MessageNumber);
  return rec;
}

MessageRecord DecodeMessage(std::string_view bytes) {
  MessageRecord m;
  m.MessageTo = platform::GetText(bytes, kToOffset, kNameWidth);
  m.MessageFrom = platform::GetText(bytes, kFromOffset, kNameWidth);
  m.MessageTime = platform::GetText(bytes, kTimeOffset, kTimeWidth);
  m.MessageDate = platform::GetText(bytes, kDateOffset, kDateWidth);
  m.MessageLine1 = platform::GetText(bytes, kLine1Offset, kLineWidth);
  m.MessageLine2 = platform::GetText(bytes, kLine2Offset, kLineWidth);
  m.MessageLine3 = platform::GetText(bytes, kLine3Offset, kLineWidth);
  m.MessageNumber = platform::GetSingle(bytes, kNumberOffset);
  return m;
}

float HighestMessageNumber(PlayerContext& p) {
  // Reading only: a missing file stays missing.
  platform::RecordFile file = platform::RecordFile::ReadOnly(MessagePath(p), kMessageRecordLength);
  float highest = 0;
  int slots = file.Count();
  for (int n = 1; n <= slots; ++n) {
    std::optional<std::string> rec = file.Read(n);
    if (!rec) break;
    float number = platform::GetSingle(*rec, kNumberOffset);
    if (SaneNumber(number) && number > highest) highest = number;
  }
  if (highest > p.HighestMessageNumber) p.HighestMessageNumber = highest;
  return highest;
}

}  // namespace players

// The message file "VORREL.MSG": mail between players and the game's
// announcements, 287 bytes a record, numbered from 1.
//
// A slot whose recipient is "[>EMPTY<]" is free and is reused before the
// file grows. Message numbers only rise; a free slot keeps its old number,
// which still counts towards the highest.
#include "players/messages.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "door/error_scope.h"
#include "door/terminal.h"
#include "machine/basic_text.h"
#include "machine/record_file.h"
#include "players/data_hold.h"
#include "players/screen_text.h"

namespace players {
namespace {

using namespace message_layout;

// Messages are numbered from 1. Above 2^24 a single no longer holds every
// whole number, so "highest + 1" could equal "highest". Numbers outside
// 1 .. 2^24 - 1, and fractions, can only come from a damaged file: they are
// left out of the highest, so the next message still gets a distinct, larger
// number, and they never become a reader's place. That includes 0, which is
// also what the codec makes of a NaN or an infinity.
constexpr float kLargestSaneNumber = 16777215.0f;

bool SaneNumber(float n) {
  return std::isfinite(n) && n >= 1 && n <= kLargestSaneNumber && n == std::floor(n);
}

std::string MessagePath(const PlayerContext& p) {
  return p.Directory + "/" + kMessageFileName;
}

bool IsFree(const MessageRecord& m) {
  return machine::TrimRight(m.MessageTo) == kEmptySlot;
}

// A slot of zeros is what a file grown by hand or by a file system's repair
// holds: nothing was ever stored there, so it is as free as an emptied one.
bool ZeroFilled(std::string_view rec) {
  return rec.find_first_not_of('\0') == std::string_view::npos;
}

// Whether a stored slot can be one the game wrote: text of printable bytes
// and a sound number. Typed text never holds a control byte.
bool SoundMessage(std::string_view rec) {
  return !machine::HasControlByte(rec.substr(0, kNumberOffset)) &&
         SaneNumber(machine::GetSingle(rec, kNumberOffset));
}

// One answer read in bright white, as typed.
std::string AskText(door::Session& s, door::AnswerOptions options) {
  door::SetColour(s, door::Colour::BrightWhite);
  return door::ReadAnswer(s, "", options);
}

// The same, upper-cased.
std::string Ask(door::Session& s, int max_length) {
  return machine::UpperCase(AskText(s, {.max = max_length}));
}

void NewScreen(door::Session& s) {
  door::ClearScreen(s, "");
}

// Frees slot n: only the recipient changes, every other stored byte stays.
// Another node may have deleted the message shown and filled the slot with
// a new one meanwhile; that one is left alone.
void DeleteSlot(door::Session& s, PlayerContext& p, int n, const MessageRecord& shown) {
  DataHold lock(s, p.Directory);
  machine::RecordFile file(MessagePath(p), kMessageRecordLength);
  std::optional<std::string> rec = file.Read(n);
  if (!rec) return;
  MessageRecord now = DecodeMessage(*rec);
  if (IsFree(now) || EncodeMessage(now) != EncodeMessage(shown)) return;
  machine::PutText(*rec, kToOffset, kNameWidth, kEmptySlot);
  file.Write(n, *rec);
}

// The send dialogue. `reply_to` starts it at the name lookup (a reply);
// `public_reply` sends that reply to everyone.
void RunSendMail(door::Session& s, PlayerContext& p, std::optional<std::string> reply_to,
                 bool public_reply) {
  for (;;) {
    std::string answer;
    std::string to;
    if (reply_to) {
      answer = *reply_to;
      reply_to.reset();
    } else {
      public_reply = false;
      p.Roster = LoadPlayerList(p.Directory);
      NewScreen(s);
      door::SendColouredLine(s, door::Colour::Green, "Input the Name of the user you wish");
      door::SendColoured(s, door::Colour::Green,
                         "to send a message to? (L to List Users, Q to Quit or A for ALL): ");
      answer = Ask(s, 20);
      if (answer.empty() || answer == "Q") {
        door::SendLine(s, "");
        return;
      }
      if (answer == "L") {
        ShowScoreboard(s, p);
        continue;
      }
      if (answer == "A") to = "ALL";
    }

    if (to.empty()) {
      door::SendColouredLine(s, door::Colour::Red, "Checking Users...");
      // Read again after the wait for the name: a player who joined on
      // another node meanwhile is found too.
      p.Roster = LoadPlayerList(p.Directory);
      // The answer is compared as typed: a trailing blank finds nobody.
      const RosterEntry* found = nullptr;
      for (const RosterEntry& e : p.Roster) {
        if (machine::TrimRight(e.Name) == answer) {
          found = &e;
          break;
        }
      }
      if (!found) {
        door::SendLine(s, "User not found... Try again!");
        // The dialogue clears the screen at once; without a moment here the
        // caller would never read why.
        door::Delay(s, 2000);
        continue;
      }
      to = found->Name;
      NewScreen(s);
      door::SendLine(s, "Sending message to " + Shown(to));
      door::SendLine(s, "");
      if (public_reply) to = "ALL";
    }

    for (;;) {
      door::SendColouredLine(s, door::Colour::Blue,
                             "Enter up to 3 lines of text at 75 characters in length.");
      door::SendColouredLine(s, door::Colour::Red, std::string(78, '='));
      std::array<std::string, 3> lines;
      for (int i = 0; i < 3; ++i) {
        door::SendColoured(s, door::Colour::Yellow, std::to_string(i + 1) + "> ");
        // A full line ends without Enter, so the break is ours to print.
        lines[i] = AskText(s, {.max = 75, .end_full_line = true});
      }
      door::SendColoured(s, door::Colour::Red, "Is this what you want? (Y/n/Abort): ");
      std::string key = Ask(s, 1);
      if (key == "N") continue;
      if (key == "A") break;
      StoreMessageTo(s, p, to, p.Me.PlayerName, lines[0], lines[1], lines[2]);
      return;
    }
  }
}

// How one message is shown in a check.
struct Showing {
  std::string heading;
  bool may_delete = false;
  bool public_of_other = false;
};

// Shows slot n until the caller moves on; returns true when it was deleted.
bool ShowMessage(door::Session& s, PlayerContext& p, int n, const MessageRecord& m,
                 const Showing& how) {
  for (;;) {
    NewScreen(s);
    door::SendColoured(s, door::Colour::Green, "To  : ");
    door::SendColouredLine(s, door::Colour::BrightWhite,
                           Shown(how.heading) + "     Msg #: " + machine::Digits(m.MessageNumber));
    door::SendColoured(s, door::Colour::Green, "From: ");
    door::SendColouredLine(s, door::Colour::BrightWhite, Shown(m.MessageFrom));
    door::SendColoured(s, door::Colour::Green, "Time: ");
    door::SendColouredLine(s, door::Colour::BrightWhite,
                           Shown(m.MessageTime) + "/" + Shown(m.MessageDate));
    door::SendColouredLine(s, door::Colour::Blue, std::string(75, '='));
    door::SetColour(s, door::Colour::White);
    door::SendLine(s, Shown(m.MessageLine1));
    door::SendLine(s, Shown(m.MessageLine2));
    door::SendLine(s, Shown(m.MessageLine3));
    door::SendLine(s, "");
    door::SendColoured(s, door::Colour::Yellow,
                       how.may_delete ? "Reply, Again, Delete, or Next?  (N/d/r/a): "
                                      : "Reply, Again, or Next?  (N/r/a): ");
    // Enter ends the line itself; a key that fills the field does not.
    std::string key = machine::UpperCase(AskText(s, {.max = 1, .end_full_line = true}));

    if (key == "A") continue;
    if (key == "R")
      RunSendMail(s, p, machine::TrimRight(m.MessageFrom), how.public_of_other);
    else if (key.empty() || key == "N")
      return false;
    if (!how.may_delete) return false;
    DeleteSlot(s, p, n, m);
    return true;
  }
}

}  // namespace

bool SaneMessageNumber(float n) {
  return SaneNumber(n);
}

bool SoundMessageRecord(std::string_view rec) {
  return rec.size() >= kMessageRecordLength && SoundMessage(rec);
}

std::string EncodeMessage(const MessageRecord& m) {
  std::string rec(kMessageRecordLength, ' ');
  machine::PutText(rec, kToOffset, kNameWidth, m.MessageTo);
  machine::PutText(rec, kFromOffset, kNameWidth, m.MessageFrom);
  machine::PutText(rec, kTimeOffset, kTimeWidth, m.MessageTime);
  machine::PutText(rec, kDateOffset, kDateWidth, m.MessageDate);
  machine::PutText(rec, kLine1Offset, kLineWidth, m.MessageLine1);
  machine::PutText(rec, kLine2Offset, kLineWidth, m.MessageLine2);
  machine::PutText(rec, kLine3Offset, kLineWidth, m.MessageLine3);
  machine::PutSingle(rec, kNumberOffset, m.MessageNumber);
  return rec;
}

MessageRecord DecodeMessage(std::string_view bytes) {
  MessageRecord m;
  m.MessageTo = machine::GetText(bytes, kToOffset, kNameWidth);
  m.MessageFrom = machine::GetText(bytes, kFromOffset, kNameWidth);
  m.MessageTime = machine::GetText(bytes, kTimeOffset, kTimeWidth);
  m.MessageDate = machine::GetText(bytes, kDateOffset, kDateWidth);
  m.MessageLine1 = machine::GetText(bytes, kLine1Offset, kLineWidth);
  m.MessageLine2 = machine::GetText(bytes, kLine2Offset, kLineWidth);
  m.MessageLine3 = machine::GetText(bytes, kLine3Offset, kLineWidth);
  m.MessageNumber = machine::GetSingle(bytes, kNumberOffset);
  return m;
}

float HighestMessageNumber(PlayerContext& p) {
  // Reading only: a missing file stays missing.
  machine::RecordFile file = machine::RecordFile::ReadOnly(MessagePath(p), kMessageRecordLength);
  float highest = 0;
  int slots = file.Count();
  for (int n = 1; n <= slots; ++n) {
    std::optional<std::string> rec = file.Read(n);
    if (!rec) break;
    float number = machine::GetSingle(*rec, kNumberOffset);
    if (SaneNumber(number) && number > highest) highest = number;
  }
  if (highest > p.HighestMessageNumber) p.HighestMessageNumber = highest;
  return highest;
}

void StoreMessage(door::Session& s, PlayerContext& p, int to_record, const std::string& from,
                  const std::string& line1, const std::string& line2, const std::string& line3) {
  if (to_record == 0) {
    StoreMessageTo(s, p, "ALL", from, line1, line2, line3);
    return;
  }
  if (to_record < 0 || to_record > p.PlayerCount()) p.Roster = LoadPlayerList(p.Directory);
  // A record that does not exist has nobody to read the message.
  if (to_record < 0 || to_record > p.PlayerCount()) return;
  StoreMessageTo(s, p, p.Roster[to_record - 1].Name, from, line1, line2, line3);
}

void StoreMessageTo(door::Session& s, PlayerContext& p, const std::string& to_name,
                    const std::string& from, const std::string& line1, const std::string& line2,
                    const std::string& line3) {
  door::ErrorScope mail(s, door::where::kMessageFile);
  MessageRecord m;
  m.MessageTo = to_name;
  m.MessageFrom = from;
  m.MessageTime = s.clock.TimeText();
  m.MessageDate = s.clock.DateText();
  m.MessageLine1 = line1;
  m.MessageLine2 = line2;
  m.MessageLine3 = line3;
  // The slot and the number are chosen and taken in one hold, so two nodes
  // never write into one slot nor give out one number twice.
  DataHold lock(s, p.Directory);
  p.HighestMessageNumber = PutMessage(p.Directory, std::move(m), p.HighestMessageNumber);
}

float PutMessage(const std::string& dir, MessageRecord m, float highest) {
  machine::RecordFile file(dir + "/" + kMessageFileName, kMessageRecordLength);
  int slots = file.Count();
  int slot = 0;
  for (int n = 1; n <= slots; ++n) {
    std::optional<std::string> rec = file.Read(n);
    if (!rec) break;
    MessageRecord stored = DecodeMessage(*rec);
    if (SaneNumber(stored.MessageNumber) && stored.MessageNumber > highest)
      highest = stored.MessageNumber;
    if (slot == 0 && (IsFree(stored) || ZeroFilled(*rec))) slot = n;
  }
  // Appending at the whole-record count also covers a torn tail: the partial
  // record left by a damaged file is overwritten and the file is whole again.
  if (slot == 0) slot = slots + 1;
  m.MessageNumber = highest + 1;
  file.Write(slot, EncodeMessage(m));
  return m.MessageNumber;
}

FileDamage FindMessageDamage(const std::string& dir) {
  machine::RecordFile file =
      machine::RecordFile::ReadOnly(dir + "/" + kMessageFileName, kMessageRecordLength);
  FileDamage damage;
  damage.file = kMessageFileName;
  // The mailbox still shows what such a slot holds, made safe: a damaged
  // number or a stray byte must not hide a message from its reader.
  damage.fate = "shown as far as they can be read";
  constexpr int kRun = 512;
  const int slots = file.Count();
  long long read = 0;
  for (int first = 1; first <= slots; first += kRun) {
    const std::string run = file.ReadRun(first, std::min(kRun, slots - first + 1));
    if (run.empty()) break;
    for (size_t at = 0; at < run.size(); at += kMessageRecordLength, read += kMessageRecordLength) {
      std::string_view rec(run.data() + at, kMessageRecordLength);
      if (!ZeroFilled(rec) && !SoundMessage(rec)) damage.Add(read);
    }
  }
  struct stat st;
  if (::stat(file.Path().c_str(), &st) == 0 && st.st_size > read)
    damage.tail_bytes = st.st_size - read;
  return damage;
}

void SendMail(door::Session& s, PlayerContext& p) {
  door::ErrorScope mail(s, door::where::kMessageFile);
  RunSendMail(s, p, std::nullopt, false);
}

void CheckMailbox(door::Session& s, PlayerContext& p) {
  door::ErrorScope mail(s, door::where::kMessageFile);
  NewScreen(s);
  door::SendColouredLine(s, door::Colour::LightRed, "Checking your mailbox...");
  p.Roster = LoadPlayerList(p.Directory);
  HighestMessageNumber(p);
  machine::RecordFile file = machine::RecordFile::ReadOnly(MessagePath(p), kMessageRecordLength);

  const std::string me = machine::TrimRight(p.Me.PlayerName);
  const bool sysop = IsSysop(p);
  int shown = 0;
  // Replies written during the check may add slots; they wait for the next check.
  const int slots = file.Count();
  for (int n = 1; n <= slots; ++n) {
    std::optional<std::string> rec = file.Read(n);
    if (!rec) break;
    MessageRecord m = DecodeMessage(*rec);
    const std::string to = machine::TrimRight(m.MessageTo);
    // A number from a damaged slot would stop all later public mail if the
    // player's place moved to it.
    auto read_up_to = [&] {
      if (SaneNumber(m.MessageNumber)) p.Me.LastMessageRead = m.MessageNumber;
    };
    auto show = [&](const Showing& how) {
      ++shown;
      if (ShowMessage(s, p, n, m, how)) m.MessageTo = kEmptySlot;
    };

    if (IsFree(m)) continue;
    if (sysop) {
      show({to + "  Sysop Status", true, false});
      read_up_to();
    }
    if (IsFree(m)) continue;
    if (!me.empty() && machine::TrimRight(m.MessageTo) == me) {
      // Headed by the name as the session holds it: the stored field, blanks and all.
      show({p.Me.PlayerName, true, false});
      read_up_to();
    }
    if (IsFree(m)) continue;
    if (machine::TrimRight(m.MessageTo) == "ALL" && m.MessageNumber >= p.Me.LastMessageRead) {
      read_up_to();
      bool own = machine::TrimRight(m.MessageFrom) == me;
      show({"ALL  (Public Message)", own, !own});
    }
  }

  if (shown == 0) {
    door::SendLine(s, "Sorry, no new mail.");
    door::SendLine(s, "");
    door::PauseForKey(s);
  }
  door::SendLine(s, "");
}

}  // namespace players

// The session's hold of the data lock, and the side file of player records
// that could not be stored for want of it.
//
// The side file is a string of entries of 180 bytes: the record number (a
// little-endian 32-bit integer), the record as its session last read or
// wrote it, and the record it would have stored. Sessions that cannot have
// the data lock may add to it at the same moment, so each entry goes in
// with one appending write under an flock() of the side file itself, which
// is also what the merge holds while it reads the file and removes it.
#include "players/data_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "machine/basic_text.h"
#include "machine/errors.h"
#include "machine/file_lock.h"
#include "machine/record_file.h"
#include "machine/unique_fd.h"
#include "players/messages.h"
#include "players/players.h"

namespace players {
namespace {

constexpr size_t kEntryLength = 4 + 2 * kPlayerRecordLength;
// A merging node holds the side file's lock for a few reads and writes; a
// node that stops meanwhile must not keep a record out for good.
constexpr std::chrono::milliseconds kSideLockWait{2000};

std::string SidePath(const std::string& dir) {
  return (dir.empty() ? std::string(".") : dir) + "/" + kSetAsideFileName;
}

// Whether `fd` is still the file the side file's name leads to: the merge
// removes the file it read, and an entry added to it after that is lost.
bool StillNamed(int fd, const std::string& path) {
  struct stat open_file {
  }, named{};
  return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open_file.st_ino == named.st_ino && open_file.st_dev == named.st_dev;
}

void LockSide(int fd, const std::string& path) {
  try {
    machine::TimedWait waiter(kSideLockWait);
    machine::WaitForLock(fd, waiter, path);
  } catch (const machine::FileError&) {
    // As below: a lock that cannot be had at all is no reason to lose a record.
  }
  // Written all the same: one appending write of a whole entry never mixes
  // with another's, and a stuck merge is the rarer loss.
}

}  // namespace

DataHold::DataHold(door::Session& s, const std::string& dir) : lock_(s, dir) {
  MergeSetAside(dir);
}

void SetAside(const std::string& dir, int n, const PlayerRecord& base, const PlayerRecord& mine) {
  const std::string path = SidePath(dir);
  std::string entry(4, '\0');
  const uint32_t number = static_cast<uint32_t>(n);
  for (int i = 0; i < 4; ++i) entry[i] = static_cast<char>((number >> (8 * i)) & 0xff);
  entry += EncodePlayer(base);
  entry += EncodePlayer(mine);
  for (;;) {
    machine::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd) machine::ThrowErrno(errno, path);
    LockSide(fd.Get(), path);
    if (!StillNamed(fd.Get(), path)) continue;
    const ssize_t put = ::write(fd.Get(), entry.data(), entry.size());
    if (put != static_cast<ssize_t>(entry.size())) {
      machine::ThrowErrno(put < 0 ? errno : ENOSPC, path);
    }
    if (::fdatasync(fd.Get()) != 0) machine::ThrowErrno(errno, path);
    if (!fd.Close()) machine::ThrowErrno(errno, path);
    return;
  }
}

void MergeSetAside(const std::string& dir) {
  const std::string path = SidePath(dir);
  // The common case costs one system call.
  if (::access(path.c_str(), F_OK) != 0) return;
  machine::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return;
  // A node adding an entry right now: the next hold merges it.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || !StillNamed(fd.Get(), path)) return;
  std::optional<std::string> side = machine::ReadWholeFile(path);
  if (!side) return;

  machine::RecordFile file = OpenPlayerFile(dir);
  PlayerContext messages;
  messages.Directory = dir;
  for (size_t at = 0; at + kEntryLength <= side->size(); at += kEntryLength) {
    const std::string_view entry = std::string_view(*side).substr(at, kEntryLength);
    uint32_t number = 0;
    for (int i = 0; i < 4; ++i)
      number |= static_cast<uint32_t>(static_cast<uint8_t>(entry[i])) << (8 * i);
    const int n = static_cast<int>(number);
    const PlayerRecord base = DecodePlayer(entry.substr(4, kPlayerRecordLength));
    PlayerRecord mine = DecodePlayer(entry.substr(4 + kPlayerRecordLength, kPlayerRecordLength));
    std::optional<std::string> rec = file.Read(n);
    if (!rec) continue;
    const PlayerRecord now = DecodePlayer(*rec);
    // A record number is never given to another player; a name that does
    // not match is a side file from another directory, not this player.
    if (machine::TrimRight(machine::UpperCase(now.PlayerName)) !=
        machine::TrimRight(machine::UpperCase(mine.PlayerName))) {
      continue;
    }
    SettleOwnRecord(mine, base, now, mine.LastPlayDate,
                    [&] { return HighestMessageNumber(messages); });
    file.Write(n, EncodePlayer(mine));
  }
  file.Sync();
  if (::unlink(path.c_str()) != 0) machine::ThrowErrno(errno, path);
}

}  // namespace players

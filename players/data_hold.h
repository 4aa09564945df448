// The data lock as a session takes it, and the player records that wait
// beside the player file for it.
//
// A session that cannot have the lock at its end (another node holds it
// and is stuck) does not lose its player: the record goes to the side file
// "VORREL.USR.pending", and the next session anywhere to take the lock
// writes it into the player file, settled against what the file holds then
// exactly as the session's own store would have been.
#pragma once

#include <string>

#include "door/busy_node.h"
#include "door/session.h"
#include "players/player_file.h"

namespace players {

inline constexpr const char* kSetAsideFileName = "VORREL.USR.pending";

// The data lock of `dir`, waited for as the caller waits (door/busy_node.h);
// once it is had, records set aside are merged in.
class DataHold {
 public:
  DataHold(door::Session& s, const std::string& dir);

 private:
  door::SessionDataLock lock_;
};

// Adds record n to the side file: `mine` as the session would store it,
// `base` as the session last read or wrote it. Needs no data lock.
void SetAside(const std::string& dir, int n, const PlayerRecord& base, const PlayerRecord& mine);

// Writes every record set aside in `dir` into the player file and removes
// the side file. Run under the data lock.
void MergeSetAside(const std::string& dir);

}  // namespace players

// The nodes' console sockets: one Unix-domain socket per running door in
// the "nodes" folder of the data directory, named by its node number
// ("nodes/3.sock"). Paths are relative to the data directory, the door's
// and the sysop's current directory, so they stay short whatever the
// directory's own path.
//
// Only the door's own user (or root) may talk to a door, and a sysop's
// terminal talks only to a door of its own user (or root; root's terminal
// to any door): both ends check the other's credentials, not just the
// socket's file mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/unique_fd.h"
#include "nodes/attach_protocol.h"

namespace nodes {

inline constexpr const char kFolder[] = "nodes";
// Node numbers a console socket may have.
inline constexpr int kMaxNode = 9999;

std::string SocketPath(int node);

// Whether the peer of a connected Unix socket runs as this process's user
// or as root: who a door lets in.
bool PeerAllowed(int fd);
// Whether the door at the other end of a connected socket is one this
// process may talk to: its own user's or root's, or any door when this
// process is root.
bool DoorAllowed(int fd);

// Connects to node's socket; an empty UniqueFd (errno set) when nobody
// listens there or the listener is a door DoorAllowed refuses. The
// descriptor is blocking and close-on-exec.
machine::UniqueFd Connect(int node);

// The node numbers that have a socket in the folder, in order (live or stale).
std::vector<int> Listed();

// Writes all of `bytes` within the time; false when the peer is gone or slow.
bool SendAll(int fd, std::string_view bytes, int timeout_ms);

// The next whole frame within the time; nothing when the peer has gone,
// broke the protocol or said nothing in time.
std::optional<nodes::attach::Message> Receive(int fd, nodes::attach::FrameReader& reader,
                                              int timeout_ms);

// Asks the door on a connected socket for its status line; nothing when it
// does not answer in time.
std::optional<nodes::attach::NodeStatus> QueryStatus(int fd, int timeout_ms);

}  // namespace nodes

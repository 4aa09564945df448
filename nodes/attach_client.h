// The sysop's side of the node sockets: `vorrel --nodes` lists the doors
// running in the current directory, `vorrel --attach [NODE]` shows one
// node's sysop screen in this terminal and sends this keyboard's keys as
// the sysop's.
#pragma once

#include <csignal>
#include <optional>

namespace nodes {

// Lists the running doors, in columns or (json) as a JSON array. Exit status.
int ListNodes(bool json);

// Attaches this terminal to `node` (the only running door when not given)
// until the detach key, the end of the session, or the terminal's hang-up.
// Exit status.
int AttachToNode(std::optional<int> node, const volatile std::sig_atomic_t* hang_up);

}  // namespace nodes

// What vorrel's main adds for the nodes' console sockets: the sysop's own
// commands (--nodes, --attach) and the hook that publishes a session's
// console with the game's view of it.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "nodes/node_console.h"
#include "door/session.h"
#include "game/game.h"

namespace game {

// `--nodes [--json]` or `--attach [NODE]` as the whole command line: the
// exit status; nothing when the command line is something else.
std::optional<int> RunNodeCommand(const std::vector<std::string>& args,
                                  const volatile std::sig_atomic_t* hang_up);

// Sets the session's PublishConsole hook: the node's socket opens with the
// session's node number, and answers status queries from the session and
// the game.
void PublishNodeConsole(door::Session& s, Game& g, nodes::NodeConsole& console);

}  // namespace game

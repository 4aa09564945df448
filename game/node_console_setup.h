// What vorrel's main adds for the nodes' console sockets: the hook that
// publishes a session's console with the game's view of it.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "door/session.h"
#include "game/game.h"
#include "nodes/node_console.h"

namespace game {

// Sets the session's PublishConsole hook: the node's socket opens with the
// session's node number, and answers status queries from the session and
// the game.
void PublishNodeConsole(door::Session& s, Game& g, nodes::NodeConsole& console);

}  // namespace game

// The game's operations, from the title screen to the end of a game.
#pragma once

#include <optional>
#include <string>

#include "game/game.h"

namespace game {

// Title screen, maze choice or resume, loading; then the command loop.
[[noreturn]] void GameEntry(Game& g);

// The room view.
void ViewSetup(Game& g);
void DrawFrame(Game& g);
void RoomView(Game& g);
void DrawMarkers(Game& g);
void DrawPicture(Game& g, const std::string& code);
// Whether a stored character in `room` of maze `maze` stands where the
// player's character stands.
bool StandsWithPlayer(const Game& g, int room, int maze);
// Whether the character the last room view found here still stands here as
// the player file holds it now (read again only when it has changed).
bool OtherPlayerStillHere(Game& g);
// Says who is in the room with the character: the monster at 13,3, another
// player's character at 14,3 while it still stands here.
void AnnounceCompany(Game& g);

// The command loop.
[[noreturn]] void CommandLoop(Game& g);
// The beep: the bell as the pending sequence, then an empty line.
void Beep(Game& g);

// How the command loop goes on after a monster reaction or a fight.
enum class Continue {
  kArrival,         // the pending move, from its start
  kMoveOrBump,      // the move made or refused (after a fight with another player's character)
  kGoalAndFatigue,  // the goal and fatigue (the player ran away, or a fight command ended)
  kTurnEnd,         // straight to TurnEnd (a monster attacked)
};

// Monster encounters and fights.
Continue MonsterReaction(Game& g);
// The F command; false when there is nobody to fight (the loop beeps).
bool FightCommand(Game& g);
// The fixed delays of fights: the short pause and one and a half of it.
void ShortPause(Game& g);
void LongPause(Game& g);

// Treasures, pitfalls and the shop.
// The G command; false when there is no chest here (the loop beeps).
bool TakeChest(Game& g);
void PitfallCheck(Game& g);
void TrapDoor(Game& g);
void WeaponShop(Game& g);

// Endings.
[[noreturn]] void WinGame(Game& g);
[[noreturn]] void LoseGame(Game& g);
// The kill-off of player `victim_record`'s stored character, when the player
// file still shows it in the player's room of this maze: under the data lock
// its record gets maze 0 and gold 0; then its gold comes to the player and
// both announcements are sent. False, with nothing changed, when another
// node has taken the character out of the room meanwhile.
bool KillOff(Game& g, int victim_record);
// The two halves of KillOff, for a fight that makes the record change in the
// same hold of the data lock as the blow that decides it. KillOffRecord runs
// under a lock the caller holds and gives the victim's record as it was, or
// nothing; KillOffSettle pays and announces, with the lock given back.
std::optional<players::PlayerRecord> KillOffRecord(Game& g, int victim_record);
void KillOffSettle(Game& g, int victim_record, const players::PlayerRecord& victim);
void ShowDisplayFile(Game& g, const std::string& name);

}  // namespace game

// The game's operations, from the title screen to the end of a game.
#pragma once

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

// The command loop.
[[noreturn]] void CommandLoop(Game& g);
// The beep: the bell as the pending sequence, then an empty line.
void Beep(Game& g);

// How the command loop goes on after a monster reaction or a fight.
enum class Continue {
  kArrival,       // Arrival from its step 1, with the pending move
  kArrivalStep2,  // Arrival from step 2 (after a fight with another player's character)
  kArrivalStep4,  // Arrival from step 4 (the player ran away, or a fight command ended)
  kTurnEnd,       // straight to TurnEnd (a monster attacked)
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
void KillOff(Game& g, int victim_record);
void ShowDisplayFile(Game& g, const std::string& name);

}  // namespace game

// The fixed table of the 36 room pictures' codes.
#include "game/game.h"

namespace game {

const std::array<std::string, 37>& RoomCodes() {
  static const std::array<std::string, 37> codes = [] {
    std::array<std::string, 37> c;
    c[1] = "000000";
    c[2] = "001000";
    c[3] = "010000";
    c[4] = "011000";
    for (int v = 0; v < 32; ++v) {
      std::string code = "1";
      for (int bit = 4; bit >= 0; --bit) code.push_back((v >> bit) & 1 ? '1' : '0');
      c[5 + v] = code;
    }
    return c;
  }();
  return codes;
}

}  // namespace game

// The system random source.
#include "machine/random.h"

#include <cstring>

namespace machine {

void SystemRandom::Seed(double seed) {
  if (fixed_) return;
  uint64_t bits;
  std::memcpy(&bits, &seed, sizeof bits);
  std::random_device rd;
  engine_.seed(bits ^ (static_cast<uint64_t>(rd()) << 32) ^ rd());
}

double SystemRandom::Rnd() {
  // 24 bits, like a single-precision RND, so INT(RND * n) never reaches n.
  return static_cast<double>(engine_() >> 40) / static_cast<double>(1ULL << 24);
}

}  // namespace machine

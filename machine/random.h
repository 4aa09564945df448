// The one random source: RND, uniform in [0, 1).
#pragma once

#include <random>

namespace machine {

class Random {
 public:
  virtual ~Random() = default;
  virtual void Seed(double seed) = 0;
  // Uniform in [0, 1).
  virtual double Rnd() = 0;
  // INT(RND * n) + k: k to k + n - 1.
  int Between(int n, int k) { return static_cast<int>(Rnd() * n) + k; }
};

class SystemRandom final : public Random {
 public:
  void Seed(double seed) override;
  double Rnd() override;
  // Makes the sequence repeatable (for scripted test runs): later Seed calls
  // are ignored.
  void FixSeed(uint64_t seed) {
    engine_.seed(seed);
    fixed_ = true;
  }

 private:
  std::mt19937_64 engine_{12345};
  bool fixed_ = false;
};

}  // namespace machine

// The keys of the league: each BBS signs its packets with an Ed25519 key of
// its own (OpenSSL 3's EVP interface), and the other BBSes check them
// against the public keys listed in their members file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace league {

// A public key as the members file writes it: 64 lower-case hex digits.
inline constexpr size_t kPublicKeyHexLength = 64;
// A signature as a packet writes it: 128 lower-case hex digits.
inline constexpr size_t kSignatureHexLength = 128;

// A private key in memory; it is never printed or logged.
class SigningKey {
 public:
  SigningKey() = default;
  ~SigningKey();
  SigningKey(SigningKey&& other) noexcept;
  SigningKey& operator=(SigningKey&& other) noexcept;
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  static SigningKey Generate();
  // The key of a PEM text (PKCS #8, as Save writes it), or an empty key.
  static SigningKey FromPem(std::string_view pem);
  std::string Pem() const;

  bool Empty() const { return key_ == nullptr; }
  std::string PublicHex() const;
  // Hex Ed25519 signature of `data`.
  std::string Sign(std::string_view data) const;

 private:
  void* key_ = nullptr;  // EVP_PKEY*
};

// Whether `signature_hex` is a good signature of `data` by `public_hex`.
bool Verify(std::string_view public_hex, std::string_view data, std::string_view signature_hex);

bool ValidPublicKeyHex(std::string_view hex);

// The first 16 hex digits of SHA-256(data): a short identity of a text.
std::string ShortDigest(std::string_view data);

}  // namespace league

#include "league/signing.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace league {
namespace {

EVP_PKEY* Key(void* k) {
  return static_cast<EVP_PKEY*>(k);
}

std::string Hex(const unsigned char* bytes, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::vector<unsigned char>> FromHex(std::string_view hex, size_t bytes) {
  if (hex.size() != bytes * 2) return std::nullopt;
  std::vector<unsigned char> out(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return out;
}

using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

SigningKey::~SigningKey() {
  EVP_PKEY_free(Key(key_));
}

SigningKey::SigningKey(SigningKey&& other) noexcept : key_(other.key_) {
  other.key_ = nullptr;
}

SigningKey& SigningKey::operator=(SigningKey&& other) noexcept {
  if (this != &other) {
    EVP_PKEY_free(Key(key_));
    key_ = other.key_;
    other.key_ = nullptr;
  }
  return *this;
}

SigningKey SigningKey::Generate() {
  SigningKey k;
  k.key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!k.key_) throw std::runtime_error("could not make an Ed25519 key");
  return k;
}

SigningKey SigningKey::FromPem(std::string_view pem) {
  SigningKey k;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return k;
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  if (key && EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  k.key_ = key;
  return k;
}

std::string SigningKey::Pem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio ||
      !PEM_write_bio_PrivateKey(bio.get(), Key(key_), nullptr, nullptr, 0, nullptr, nullptr))
    throw std::runtime_error("could not write the key");
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  std::string out(data, static_cast<size_t>(n));
  OPENSSL_cleanse(data, static_cast<size_t>(n));
  return out;
}

std::string SigningKey::PublicHex() const {
  unsigned char raw[32];
  size_t n = sizeof raw;
  if (!EVP_PKEY_get_raw_public_key(Key(key_), raw, &n) || n != sizeof raw)
    throw std::runtime_error("could not read the public key");
  return Hex(raw, n);
}

std::string SigningKey::Sign(std::string_view data) const {
  MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char sig[64];
  size_t n = sizeof sig;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, Key(key_)) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char*>(data.data()),
                     data.size()) != 1)
    throw std::runtime_error("could not sign the packet");
  return Hex(sig, n);
}

bool ValidPublicKeyHex(std::string_view hex) {
  return FromHex(hex, 32).has_value();
}

bool Verify(std::string_view public_hex, std::string_view data, std::string_view signature_hex) {
  std::optional<std::vector<unsigned char>> pub = FromHex(public_hex, 32);
  std::optional<std::vector<unsigned char>> sig = FromHex(signature_hex, 64);
  if (!pub || !sig) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pub->data(), pub->size()),
      EVP_PKEY_free);
  MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), sig->data(), sig->size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

std::string ShortDigest(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
  return Hex(md, 8);
}

}  // namespace league

// The keyed digest that signs a league packet: HMAC-SHA256 from libcrypto.
#pragma once

#include <string>
#include <string_view>

namespace league {

// Lower-case hex of HMAC-SHA256(key, data), 64 characters.
std::string HmacSha256Hex(std::string_view key, std::string_view data);

// Compares two digests in time that does not depend on where they differ.
bool SameDigest(std::string_view a, std::string_view b);

}  // namespace league

// Standard Base64 (RFC 4648: A-Z, a-z, 0-9, "+", "/", with "=" padding). The handler decodes the
// ping image from its Base64 text once, and the bridge page writes its nonce with it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace service {

// bytes in standard Base64, padded with "=" to a multiple of 4 characters.
std::string Base64Encode(std::span<const uint8_t> bytes);

// The bytes of text, or none when text is not padded standard Base64: a length that is not a
// multiple of 4, a character outside the alphabet, "=" anywhere but at the end, or set bits in
// the padding.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace service

// Hexadecimal digits: writing a byte's two digits in lower case (the escapes of the command
// line's report and of JSON text, the face ids) and reading a digit of either case (a request
// target's percent-escapes). Called by app/command_line.cpp, service/json.cpp,
// service/face_id.cpp and service/handler.cpp.
#pragma once

#include <string_view>

namespace platform {

inline constexpr std::string_view kHexDigits = "0123456789abcdef";

// The lower-case digit of value's low four bits.
constexpr char HexDigit(unsigned value) {
  return kHexDigits[value & 0xF];
}

// The value of a hexadecimal digit, either case; -1 for any other character.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace platform

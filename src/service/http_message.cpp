// SetStandardHeaders; BodyOf: the bytes of a response in one string, whichever form its body has.
#include "service/http_message.h"

#include <new>

namespace service {

void SetStandardHeaders(Response& response) {
  response.Set("Cache-Control", "no-store");
  response.Set("X-Content-Type-Options", "nosniff");
}

std::string BodyOf(const Response& response) {
  if (response.Shared) return *response.Shared;
  if (!response.File) return response.Body;
  const fonts::FileRange& range = *response.File;
  if (!range.File || range.Length <= 0) return {};
  try {
    std::string bytes(static_cast<size_t>(range.Length), '\0');
    auto read = range.File->readAt(
        range.Offset, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    if (!read) return {};
    return bytes;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace service

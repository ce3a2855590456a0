// Shared answer bodies (Response::Shared: the list of one scan, sent to every page that asks)
// sent the way file answers are: the server (server.cpp) asks SealedRangeOf for the bytes of each
// such answer and, where it gives a range, sends that from the sealed file in the system's memory
// by its zero-copy call (platform/file_send.h), so the bytes are not copied into the socket for
// every answer. The bytes on the wire are the same either way.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "fonts/file_of.h"

namespace service {

// Below this a shared body is written as it stands: one copy of it costs less than the calls
// that send a file.
inline constexpr size_t kLeastSealedBody = 16 * 1024;

// The whole of a sealed file (platform/sealed_file.h) that holds bytes, made on the first call
// for these very bytes and kept while they live (the last few such: one per scan state in use).
// None for bytes under kLeastSealedBody, or where the system has no sealed files or could not make
// one (then it is not tried again for the same bytes). Safe from any thread; never throws.
std::optional<fonts::FileRange> SealedRangeOf(const std::shared_ptr<const std::string>& bytes);

}  // namespace service

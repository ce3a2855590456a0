// Shared answer bodies (Response::Shared: the list of one scan, sent to every page that asks)
// sent the way file answers are: the server (server.cpp) asks SealingOf for the bytes of each
// such answer and, where it gives a range, sends that from the sealed file in the system's memory
// by its zero-copy call (platform/file_send.h), so the bytes are not copied into the socket for
// every answer; where none is made yet it sends the bytes as they stand and has SealedRangeOf
// make the copy on a worker. The bytes on the wire are the same either way.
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
// None too while another call is making the copy of these bytes.
std::optional<fonts::FileRange> SealedRangeOf(const std::shared_ptr<const std::string>& bytes);

// What SealedRangeOf would give, without making a copy: the copy once it is made, and whether
// one is still to be made (no call has tried for these bytes yet). The server asks this for an
// answer, sends the bytes as they stand while there is no copy, and has the copy made beside
// it: at 50,000 fonts the copy of the first list took some 15 ms ahead of its first byte.
struct Sealing {
  std::optional<fonts::FileRange> made;
  bool toMake = false;
};
Sealing SealingOf(const std::shared_ptr<const std::string>& bytes);

}  // namespace service

// Bytes held in a file of the system's memory, sealed so that they can never change, for the
// answers the HTTP server sends to many clients as they stand (the list of one scan): sent from
// such a file by the system's zero-copy call (file_send.h), they are not copied into each
// connection's socket. service/shared_body.cpp makes one per set of shared bytes.
#pragma once

#include <memory>
#include <string_view>

#include "platform/read_only_file.h"

namespace platform {

// A read-only file that holds bytes and can be neither written, shrunk nor grown (a sealed memfd
// on Linux); none where the system has no such file, or it could not be made. Never throws.
std::unique_ptr<const ReadOnlyFile> SealedFileOf(std::string_view bytes);

}  // namespace platform

// RecordOf: a face's record, a small new sfnt file holding at most eight of its tables ('OS/2',
// 'cmap', 'fvar', 'head', 'hhea', 'maxp', 'name' and a 'post' cut to its 32-byte header) with a
// fresh table directory and checksums, so that a page can describe the face without downloading
// the font. The service's record route calls it from its request tasks.
//
// The record's size is known from the directory alone, so a face whose record would pass
// kMaxRecordBytes is refused before a byte of its tables is read: a request for the record of a
// huge font never makes the service read and hold the font.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "fonts/face.h"

namespace fonts {

class FontFile;

// The largest record handed out.
inline constexpr int64_t kMaxRecordBytes = 4 * 1024 * 1024;

// The tables a record holds when the face has them, in the record's order (ascending tags).
inline constexpr std::array<std::string_view, 8> kRecordTables = {"OS/2", "cmap", "fvar", "head",
                                                                  "hhea", "maxp", "name", "post"};
// A face that lacks any of these has no record.
inline constexpr std::array<std::string_view, 6> kRequiredTables = {"OS/2", "cmap", "head",
                                                                    "hhea", "maxp", "name"};

// Why a face has no record. None: it cannot have one (damaged, not an sfnt we accept, a required
// table missing, the file unreadable now). TooLarge: it would pass kMaxRecordBytes; nothing of it
// was read.
enum class RecordRefusal { None, TooLarge };

// The face's record, or why there is none. Opens the face's file by its Path.
std::expected<std::vector<uint8_t>, RecordRefusal> RecordOf(const Face& face);
// The same from a file already open on the face's Path.
std::expected<std::vector<uint8_t>, RecordRefusal> RecordOf(const Face& face, const FontFile& file);

}  // namespace fonts

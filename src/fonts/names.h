// The 'name' table: its records, the text of a record in the platform and encoding it declares,
// cleaning a name for display, and picking the one text that stands for a name ID. faceOf and
// makerInfo call these for every face.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fonts/face.h"
#include "fonts/font_file.h"

namespace fonts {

// The most bytes of a 'name' table read for one face; strings beyond are skipped.
inline constexpr int64_t kMaxNameTable = 4 * 1024 * 1024;

// Platform IDs the reader knows.
inline constexpr int kPlatformUnicode = 0;
inline constexpr int kPlatformMacintosh = 1;
inline constexpr int kPlatformWindows = 3;
inline constexpr int kLanguageMacEnglish = 0;
inline constexpr int kLanguageWindowsEnglishUS = 0x0409;

struct NameRecord {
  int platform = 0;                // platformID
  int encoding = 0;                // encodingID
  int lang = 0;                    // languageID
  int id = 0;                      // nameID
  std::span<const uint8_t> bytes;  // the string, inside the owning NameTable's data
};

// The records of one 'name' table together with the bytes they point into. Movable (the
// records keep pointing at the same buffer), never copied.
struct NameTable {
  NameTable() = default;
  NameTable(NameTable&&) = default;
  NameTable& operator=(NameTable&&) = default;
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  std::vector<uint8_t> data;
  std::vector<NameRecord> records;  // table order
};

// Reads the records with one read of at most kMaxNameTable bytes; no table gives no records.
// Fails only when that read fails.
std::expected<NameTable, std::string> NameRecords(const FontFile& file, const Table* table);
// The records of 'name' table bytes already in memory (what NameRecords does after its read).
std::vector<NameRecord> ParseNameRecords(std::span<const uint8_t> data);

// UTF-16BE to UTF-8; none for an odd number of bytes. Unpaired surrogates become U+FFFD.
// Surrogate-free text is written directly; anything with a surrogate goes through
// Utf16BeByConverter, which gives the same answer for every input by the general route
// (platform::Utf8).
std::optional<std::string> Utf16Be(std::span<const uint8_t> bytes);
std::optional<std::string> Utf16BeByConverter(std::span<const uint8_t> bytes);

// The legacy decoder of a Macintosh encoding ID, when the reader decodes that encoding.
std::optional<int> MacEncodingIndex(int encodingID);

// The record's text in the platform and encoding it declares (the language is never looked at);
// none when it is not decoded or does not decode cleanly.
std::optional<std::string> TextOf(const NameRecord& record);

// Separators (C0 controls, DEL and the white space of JavaScript's \s) dropped at either end and
// each inner run of them made one space; none when the input is none or nothing is left.
std::optional<std::string> CleanName(const std::optional<std::string>& text);

// The cleaned text standing for name ID id: the first English record (Macintosh English or
// Windows English, United States) that decodes, else the last record that decodes.
std::optional<std::string> NameOf(const std::vector<NameRecord>& records, int id);

// How many string bytes one NameOf or makerInfo call decodes at most. A 4 MiB table can point
// 65535 records at one 64 KiB string; without a budget that would be gigabytes of decoding and
// text for one face. Real fonts stay far below it.
inline constexpr size_t kDecodeBudget = 256 * 1024;

}  // namespace fonts

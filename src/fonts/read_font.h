// ReadFont: the reader's entry for the catalogue. Given one file's path it says whether the file
// is a font file at all and gives either the faces it describes or why it was skipped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fonts/face.h"
#include "fonts/font_file.h"
#include "fonts/kinds.h"

namespace fonts {

struct FontRead {
  std::vector<Face> faces;           // non-empty only when isFont and there is no reason
  std::optional<SkipReason> reason;  // why a font file gave no face
  bool isFont = false;               // false: not a font file, pass over it without a trace
};

FontRead ReadFont(const std::string& path);

// ReadFont on a file already opened for path, so that a caller can count what it costs
// (FontFile::reads, FontFile::bytesRead): tests and benchmarks.
FontRead ReadOpenFont(const FontFile& file, const std::string& path);

}  // namespace fonts

// libFuzzer target for the font reader: arbitrary bytes become a font file on disk and go
// through ReadFont as the catalogue's scan would give them, then every face through what the
// service asks of it. Any crash, hang, sanitizer report or broken promise of a Face is a finding.
//
// The file is named ".dfont" so that bytes no magic test claims still reach the resource-map
// reader; sfnt, collection and skipped kinds are decided by their magic first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fonts/bytes.h"
#include "fonts/features.h"
#include "fonts/file_of.h"
#include "fonts/read_font.h"
#include "fonts/record.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

const std::string& scratchPath() {
  static const std::string path = [] {
    // Memory-backed where the system has it: the file is rewritten for every input.
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) folder = "/dev/shm";
    std::filesystem::path p = folder / ("read_font_fuzz-" + std::to_string(getpid()) + ".dfont");
    return p.string();
  }();
  return path;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchPath();
  // Registered once the path exists, so it runs before the path is destroyed: no scratch file
  // is left behind when the run ends.
  static const bool cleanup = (std::atexit([] { std::remove(scratchPath().c_str()); }), true);
  (void)cleanup;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  const fonts::FontRead read = fonts::ReadFont(path);
  check(read.faces.empty() || (read.isFont && !read.reason));
  size_t served = 0;
  for (const fonts::Face& face : read.faces) {
    check(!face.Family.empty() || !face.FullName.empty() || !face.PostscriptName.empty());
    check(face.Weight >= 1 && face.Weight <= 1000);
    check((face.Index == -1) == (face.Kind == fonts::Kind::Otf || face.Kind == fonts::Kind::Ttf));
    check(face.End <= static_cast<int64_t>(size));

    // What the service asks of a face once it is listed, and what each answer promises; only
    // for the first few faces, since each call reopens and rereads the file and a collection
    // can hold 256 of them.
    if (++served > 4) continue;
    if (auto record = fonts::RecordOf(face)) {
      check(!face.Damaged);
      check(record->size() % 4 == 0 && record->size() <= fonts::kMaxRecordBytes);
      const fonts::Bytes r(*record);
      check(r.u32(0) == face.Version);
      check(r.u16(4) >= 6 && r.u16(4) <= 8);
    }
    if (auto tags = fonts::FeaturesOf(face)) {
      check(!face.Damaged);
      for (size_t i = 0; i < tags->size(); ++i) {
        check((*tags)[i].size() == 4);
        check(i == 0 || (*tags)[i - 1] < (*tags)[i]);
      }
    }
    if (auto bytes = fonts::FileOf(face)) {
      const int64_t want =
          face.Kind == fonts::Kind::Dfont ? face.End - face.Base : static_cast<int64_t>(size);
      check(!bytes->empty() && static_cast<int64_t>(bytes->size()) == want);
    }
  }
  return 0;
}

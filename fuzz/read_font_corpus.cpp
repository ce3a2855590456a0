// Writes the fixture seeds of read_font_fuzz (fuzz/corpus/read_font_fuzz/) from the test
// builder: one small file per shape the reader must handle, sound or flawed. Run it again after
// changing the builder, through the native build's target (cmake/fixtures.cmake):
//   cmake --build --preset native --target fuzz_corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/sfnt_builder.h"

using namespace fixtures;

// The folder must be the only argument; any other count exits with 2 before a folder or file is
// made.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  Face plain = NamedFace("Fuzz Sans", "Bold Italic",
                         {.usWeightClass = 700, .fsType = 8, .fsSelection = 0x21});
  Face otf = NamedFace("Fuzz Cff");
  // These four bytes are ASCII "OTTO", the tag of an sfnt with CFF outlines; the fvar table added
  // next is what marks a font as variable.
  otf.version = 0x4F54544F;
  otf.tables.push_back({"fvar", Bytes(16), {}, {}});
  Face mac = WithNames(NamedFace("x"),
                       {MacName(1, Text("Caf\x8E")), MacName(1, Text("\x83\x53\x83\x56"), 1, 11),
                        MacName(4, Text("\xA4\xA4"), 2, 19), MacName(6, Text("\xB9\xD9"), 3, 23),
                        MacName(16, Text("\xCB\xCE"), 25, 33), WinName(8, "Maker", 0x40C),
                        WinName(11, "https://x.test")});
  Face damaged = NamedFace("Damaged");
  damaged.tables.push_back({"glyf", Bytes(8), {}, 0x00FFFFFF});
  Face shortTables = NamedFace("Short", "Regular", {.length = 5}, {.length = 45});
  // Left at its defaults and used only as the middle member of collection.ttc, between two named
  // faces.
  Face empty;
  Face lyingNames = NamedFace("Lying");
  // Taken by reference, so the new bytes land in the face itself. The name table then holds one
  // record but states 900.
  for (Table& t : lyingNames.tables) {
    if (t.tag == "name") t.bytes = NameTable({WinName(1, "Lying")}, {.statedCount = 900});
  }

  // Six bytes are written, then zeros pad to 76: the 12-byte header and room for four 16-byte
  // directory records, against a stated 1025.
  Bytes manyTables = Text("OTTO");
  PutU16(manyTables, 1025);
  manyTables.resize(12 + 64, 0);
  // Tag, version and count take 12 bytes; the 88 zero bytes after them have room for 22 four-byte
  // offsets, not 5000.
  Bytes ttc5000 = Text("ttcf");
  PutU32(ttc5000, 0x00010000);
  PutU32(ttc5000, 5000);
  ttc5000.resize(100, 0);

  // The stated map offset is 16 below 2^31, so adding 16 or more to it passes the signed 32-bit
  // range. The last seed gives its length because the text holds NUL bytes, which would end a
  // plain literal early; 11 is one byte short of an sfnt header.
  const std::vector<std::pair<std::string, Bytes>> seeds = {
      {"plain.ttf", Sfnt(plain)},
      {"cff-variable.otf", Sfnt(otf)},
      {"mac-names.ttf", Sfnt(mac)},
      {"damaged.ttf", Sfnt(damaged)},
      {"short-tables.ttf", Sfnt(shortTables)},
      {"lying-name-count.ttf", Sfnt(lyingNames)},
      {"collection.ttc", Collection({plain, empty, otf})},
      {"collection-5000.ttc", ttc5000},
      {"resources.dfont",
       ResourceFile({{"FOND", Bytes(6)}, {"sfnt", Sfnt(plain)}, {"sfnt", Sfnt(mac)}})},
      {"resource-map-outside.dfont", ResourceFileOf({plain}, {.statedMapOffset = 0x7FFFFFF0})},
      {"resource-length-lies.dfont", ResourceFileOf({plain}, {.statedDataLength = 0x7FFFFFFF})},
      {"1025-tables.otf", manyTables},
      {"otto-11-bytes.otf", Text(std::string("OTTO\0\1\0\0\0\0\0", 11))},
  };
  for (const auto& [name, bytes] : seeds) {
    // Binary mode keeps Windows from widening 0x0A bytes into line breaks of two. A file of the
    // same name is replaced, while other files in the folder stay.
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}

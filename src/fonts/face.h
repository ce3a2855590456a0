// The records the font reader makes: one font face (Face), one entry of its sfnt table directory
// (Table), and who made it (Maker). Every folder above fonts/ reads them.
//
// The reader makes a Face for every named face of a file; the catalogue then sets Origin and
// Source once and from then on the face is shared read-only (std::shared_ptr<const Face>) by the
// families, the scan cache and the request handlers. A Face is never written out whole: every
// output (the font list, the hand-out log) builds its own form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/kinds.h"

namespace fonts {

// Where a face came from, as the catalogue decides it. None is a face whose place says nothing
// (a Windows Fonts folder without the site's lists); the font list writes it as null.
enum class Origin { None, Own, Optional, System };

// The text of an origin in the font list; empty for None.
constexpr std::string_view TextOf(Origin origin) {
  switch (origin) {
    case Origin::None:
      return "";
    case Origin::Own:
      return "own";
    case Origin::Optional:
      return "optional";
    case Origin::System:
      return "system";
  }
  return {};
}

struct Table {
  std::string Tag;     // the four tag bytes as Latin-1 text ("name", "OS/2" ...)
  int64_t Offset = 0;  // absolute position in the file: the face's Base plus the stored offset
  int64_t Length = 0;  // as stored (unpadded)
};

struct Maker {
  std::string Code;          // OS/2 achVendID, trailing spaces cut; empty when unusable
  std::string Manufacturer;  // best-ranked name ID 8 text
  std::string URL;           // best-ranked name ID 11 text
  std::string Words;         // every ID 8 then every ID 11 text, "\n"-joined, lower-cased
};

struct Face {
  std::string Path;    // the file's path exactly as the catalogue gave it
  int64_t Index = -1;  // -1 for a whole-file face; else its position in the collection/resource map
  fonts::Kind Kind = fonts::Kind::Ttf;
  int64_t Dir = 0;            // position of the face's table directory
  int64_t Base = 0;           // what the directory's offsets count from (non-zero only for "dfont")
  int64_t End = 0;            // where the face's bytes end
  uint32_t Version = 0;       // the directory's first four bytes, as read
  std::vector<Table> Tables;  // directory order, duplicates and damaged entries kept
  bool Damaged = false;       // some entry ends beyond End
  std::string Family;
  std::string Style;
  std::string FullName;
  std::string PostscriptName;
  int64_t Weight = 400;  // 1..1000
  bool Italic = false;
  bool Variable = false;  // the directory has an 'fvar' entry
  int64_t FsType = -1;    // OS/2 fsType, -1 when the table is too short
  fonts::Maker Maker;
  fonts::Origin Origin = fonts::Origin::None;  // set by the catalogue
  std::string Source;                          // set by the catalogue: where the file was found
};

}  // namespace fonts

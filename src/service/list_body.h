// The font list: what the site's pages read to learn which fonts the PC has. ListOf turns one
// scan's Result into the list Body and, beside it, the id table byID through which the per-face
// routes find a face again. GET /v1/fonts answers the Body (with "app" and "version" ahead of
// its keys) and --list prints it alone.
//
// Every record is written with its keys in field order and every key present: empty optional
// texts and no origin become null, empty lists stay [].
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/records.h"
#include "fonts/face.h"
#include "service/face_id.h"
#include "service/id_table.h"
#include "service/json.h"

namespace service {

struct HiddenJSON {
  int64_t Families = 0;  // "families": distinct family keys of the hidden faces
  int64_t Fonts = 0;     // "fonts": distinct face names among them
};

// A face as the list shows it. Its texts are views into Face, the scan's own shared object,
// which the record holds: a list of thousands of faces copies none of their texts, and a
// copied record still refers to the same Face.
struct FaceJSON {
  FaceIDText ID;              // "id": FaceIDOf
  catalogue::FacePtr Face;    // whose texts the views below are
  std::string_view Family;    // "family": the face's; when empty, its family's Name is written
  std::string_view Style;     // "style"
  std::string_view FullName;  // "fullName"
  std::string_view PostscriptName;             // "postscriptName"
  int64_t Weight = 400;                        // "weight"
  bool Italic = false;                         // "italic"
  bool Variable = false;                       // "variable"
  std::optional<int64_t> Index;                // "index": null for a whole-file face
  fonts::Kind Format = fonts::Kind::Ttf;       // "format": the face's Kind
  fonts::Origin Origin = fonts::Origin::None;  // "origin": null for None
  std::string_view Source;                     // "source": null when empty
};

// A family as the list shows it. Its texts are views into the scan's Result (the Body holds
// it) and, for the maker, into one of its faces: tens of thousands of families copy none of them.
// Its faces are a view too, into the Body's FaceBlocks.
struct FamilyJSON {
  std::string_view Name;                       // "name"
  fonts::Origin Origin = fonts::Origin::None;  // "origin": null for None
  std::span<const std::string> Sources;        // "sources"
  const fonts::Maker* Maker = nullptr;  // "maker": code, manufacturer, url, words; none: empty
  std::span<const FaceJSON> Faces;      // "faces"
};

struct Body {
  catalogue::OS OS = catalogue::OS::Linux;                      // "os"
  catalogue::ReadFrom ReadFrom = catalogue::ReadFrom::Folders;  // "read_from": the Result's How
  std::vector<FamilyJSON> Families;                             // "families"
  int64_t Skipped = 0;  // "skipped": how many files yielded no face
  HiddenJSON Hidden;    // "hidden"
  // The Result the families' views are into, held as long as the Body (and every copy of it).
  std::shared_ptr<const catalogue::Result> Scan;
  // Where the families' faces are: the faces of each run of families that ListOf made at once,
  // in one block, so that a list of 50,000 families allocates a few blocks for its faces rather
  // than one for each family (tasks making the list at once queued on the allocator's locks for
  // those). Shared by every copy of the Body.
  std::shared_ptr<const std::vector<std::vector<FaceJSON>>> FaceBlocks;
};

// One scan's list and id table; they are stored and replaced together.
struct FontList {
  Body body;
  IDTable byID;
};

// The Body and id table of a Result, in the catalogue's order: nothing sorted, filtered or
// merged. A later face with an id already in the table replaces the earlier one there (both
// stay listed). The Body holds result, whose texts it shows. Cannot fail.
FontList ListOf(const catalogue::SharedResult& result);

// The maker shown for a family, where it lies: the whole Maker of the first face with a vendor
// code or a manufacturer, else the first face's Maker as it is; none (an empty Maker) for no
// faces.
const fonts::Maker* MakerOf(const std::vector<catalogue::FacePtr>& faces);

// The Body's keys and values, written into an object the caller has begun (GET /v1/fonts puts
// "app" and "version" ahead of them).
void WriteBodyFields(JSONWriter& w, const Body& body);

// The Body as one JSON object: compact, or indented by two spaces for --list.
std::string BodyJSON(const Body& body, bool indented = false);

}  // namespace service

/*
 * Runs kindOf over one table of first bytes and file names and checks the container, the skip
 * reason and recognised() for each row. Several rows share their bytes and differ only in the
 * name, or set the two against each other, so a reordered test or a lost suffix check in kindOf
 * fails under the name of its row.
 */
#include "fonts/kinds.h"

#include <gtest/gtest.h>

#include "fixtures/print_enums.h"
#include "fixtures/sfnt_builder.h"

namespace fonts {
namespace {

struct KindCase {
  std::string head;  // raw first bytes
  std::string name;
  std::optional<Kind> kind;
  std::optional<SkipReason> reason;
};

TEST(KindsTest, FirstMatchingTestDecides) {
  using namespace std::string_literals;
  // The explicit length keeps the zero bytes, which would otherwise end the string; the s suffix
  // does the same for the literals below.
  const std::string gzip("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8);
  const std::string sfnt("\x00\x01\x00\x00\x00\x0A\x00\x80", 8);
  const KindCase cases[] = {
      {"OTTO\x00\x0A"s, "a.otf", Kind::Otf, {}},
      {sfnt, "a.ttf", Kind::Ttf, {}},
      {"true\x00\x01"s, "a", Kind::Ttf, {}},
      {"ttcf\x00\x01\x00\x00"s, "a.ttc", Kind::Ttc, {}},
      {"wOFF\x00\x01\x00\x00"s, "a.woff", {}, SkipReason::Woff},
      {"wOF2OTTO"s, "a.woff2", {}, SkipReason::Woff},
      {"\x80\x01\x10\x00\x00\x00%!PS"s, "a.pfb", {}, SkipReason::Type1},
      {"\x80\x01"s, "a.pfb", {}, {}},  // fewer than 4 bytes: only the name counts
      {"%!PS-AdobeFont-1.0: Nimbus"s, "a.pfa", {}, SkipReason::Type1},
      {"%!FontType1-1.0: X"s, "a.t1", {}, SkipReason::Type1},
      {"%!PS-Adobe-3.0 EPSF"s, "a.ps", {}, {}},
      {"\x01"
       "fcp\x00\x00\x00\x09"s,
       "a.pcf",
       {},
       SkipReason::Bitmap},
      {"STARTFONT 2.1\n"s, "a.bdf", {}, SkipReason::Bitmap},
      {gzip, "a.pcf.gz", {}, SkipReason::Bitmap},
      {gzip, "A.BDF.GZ", {}, SkipReason::Bitmap},
      {gzip, "a.gz", {}, {}},
      {"MZ\x90\x00"s, "sserife.fon", {}, SkipReason::Bitmap},
      {"MZ\x90\x00"s, "program.exe", {}, {}},
      {"\x00\x00\x01\x00\x00\x00"s, "Helvetica.DFONT", Kind::Dfont, {}},
      {sfnt, "misnamed.dfont", Kind::Ttf, {}},  // magic before name
      {"abc"s, "short.dfont", Kind::Dfont, {}},
      {"OTT"s, "short.otf", {}, {}},
      {"just some text"s, "readme.txt", {}, {}},
  };
  for (const KindCase& c : cases) {
    const fixtures::Bytes head = fixtures::Text(c.head);
    const FileKind got = kindOf(head, c.name);
    EXPECT_EQ(got.kind, c.kind) << c.name;
    EXPECT_EQ(got.reason, c.reason) << c.name;
    // Both sides test whether a value is present, not what it is, so Kind::Otf counts as
    // recognised although its enum value is 0.
    EXPECT_EQ(got.recognised(), c.kind || c.reason) << c.name;
  }
}

}  // namespace
}  // namespace fonts

#include "fonts/kinds.h"

#include <gtest/gtest.h>

#include "fixtures/sfnt_builder.h"

namespace fonts {
namespace {

struct KindCase {
  std::string head;  // raw first bytes
  std::string name;
  std::string kind;
  std::string reason;
};

TEST(KindsTest, FirstMatchingTestDecides) {
  using namespace std::string_literals;
  const std::string gzip("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8);
  const std::string sfnt("\x00\x01\x00\x00\x00\x0A\x00\x80", 8);
  const KindCase cases[] = {
      {"OTTO\x00\x0A"s, "a.otf", "otf", ""},
      {sfnt, "a.ttf", "ttf", ""},
      {"true\x00\x01"s, "a", "ttf", ""},
      {"ttcf\x00\x01\x00\x00"s, "a.ttc", "ttc", ""},
      {"wOFF\x00\x01\x00\x00"s, "a.woff", "", "woff"},
      {"wOF2OTTO"s, "a.woff2", "", "woff"},
      {"\x80\x01\x10\x00\x00\x00%!PS"s, "a.pfb", "", "type1"},
      {"\x80\x01"s, "a.pfb", "", ""},  // fewer than 4 bytes: only the name counts
      {"%!PS-AdobeFont-1.0: Nimbus"s, "a.pfa", "", "type1"},
      {"%!FontType1-1.0: X"s, "a.t1", "", "type1"},
      {"%!PS-Adobe-3.0 EPSF"s, "a.ps", "", ""},
      {"\x01"
       "fcp\x00\x00\x00\x09"s,
       "a.pcf", "", "bitmap"},
      {"STARTFONT 2.1\n"s, "a.bdf", "", "bitmap"},
      {gzip, "a.pcf.gz", "", "bitmap"},
      {gzip, "A.BDF.GZ", "", "bitmap"},
      {gzip, "a.gz", "", ""},
      {"MZ\x90\x00"s, "sserife.fon", "", "bitmap"},
      {"MZ\x90\x00"s, "program.exe", "", ""},
      {"\x00\x00\x01\x00\x00\x00"s, "Helvetica.DFONT", "dfont", ""},
      {sfnt, "misnamed.dfont", "ttf", ""},  // magic before name
      {"abc"s, "short.dfont", "dfont", ""},
      {"OTT"s, "short.otf", "", ""},
      {"just some text"s, "readme.txt", "", ""},
  };
  for (const KindCase& c : cases) {
    const fixtures::Bytes head = fixtures::Text(c.head);
    const FileKind got = kindOf(head, c.name);
    EXPECT_EQ(got.kind, c.kind) << c.name;
    EXPECT_EQ(got.reason, c.reason) << c.name;
    EXPECT_EQ(got.recognised, !c.kind.empty() || !c.reason.empty()) << c.name;
  }
}

}  // namespace
}  // namespace fonts

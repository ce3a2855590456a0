/*
 * Checks how one scan's Result turns into the list JSON and the id table. Small builders make
 * faces, families and Results in memory, with no font file read; ListOf makes the list, and the
 * tests compare its JSON as text or look faces up by id. The cases cover an empty scan, a full
 * record, fallbacks and escapes, duplicate ids, lifetime after the Result is gone, and a large
 * list compared with its families listed one at a time. Expected texts are literals, so key order,
 * spacing and escapes count too.
 */
#include "service/list_body.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "service/face_id.h"

namespace service {
namespace {

using catalogue::FacePtr;

// Meant for designated initializers: a test names just the fields it cares about, in the order
// declared here as C++ requires, and the rest keep these defaults.
struct FaceSpec {
  std::string path;
  // -1 marks a face that is a whole file, listed as "index":null; 0 and up are positions in a
  // collection. So 0 is a real index and can't stand for none.
  int64_t index = -1;
  std::string family = "Fam";
  fonts::Kind kind = fonts::Kind::Ttf;
  fonts::Origin origin = fonts::Origin::Own;
  std::string source = "Installed by you";
  fonts::Maker maker{};
};

// Style and PostscriptName are the same for every face, and Weight, Italic and Variable keep the
// Face's own defaults. Each call makes a new object, so two faces from one spec are equal in
// content but differ as pointers, which the id table tests rely on.
FacePtr makeFace(const FaceSpec& spec) {
  auto f = std::make_shared<fonts::Face>();
  f->Path = spec.path;
  f->Index = spec.index;
  f->Kind = spec.kind;
  f->Family = spec.family;
  f->Style = "Regular";
  f->FullName = spec.family + " Regular";
  f->PostscriptName = "Fam-Regular";
  f->Origin = spec.origin;
  f->Source = spec.source;
  f->Maker = spec.maker;
  return f;
}

// The faces are shared pointers, so the family refers to the caller's own Face objects and a test
// can later compare pointers with them. Key stays unset.
catalogue::Family family(std::string name, std::vector<FacePtr> faces,
                         std::vector<std::string> sources = {"Installed by you"},
                         fonts::Origin origin = fonts::Origin::Own) {
  catalogue::Family f;
  f.Name = std::move(name);
  f.Origin = origin;
  f.Sources = std::move(sources);
  f.Faces = std::move(faces);
  return f;
}

// Starts as a Windows registry scan with nothing skipped or hidden; tests that need other values
// change the fields afterwards.
catalogue::Result result(std::vector<catalogue::Family> families) {
  catalogue::Result r;
  r.OS = catalogue::OS::Windows;
  r.How = catalogue::ReadFrom::Registry;
  r.Families = std::move(families);
  return r;
}

// The FontList is a temporary that lives until BodyJSON has returned. That is long enough, as the
// returned string owns its text while the Body holds only views.
std::string listed(const catalogue::Result& r) {
  return BodyJSON(ListOf(r).body);
}

// The face the list's id table gives for id; none when it has none.
FacePtr underID(const FontList& list, std::string_view id) {
  // The table answers with a pointer to its stored FacePtr, null for an unknown id, so it is
  // tested before being read. The return copies the shared pointer, not the face.
  const FacePtr* found = list.byID.find(id);
  return found ? *found : nullptr;
}

TEST(ListOf, EmptyScanKeepsEveryKey) {
  catalogue::Result r = result({});
  r.Files = 12;  // not carried
  EXPECT_EQ(listed(r), R"({"os":"windows","read_from":"registry","families":[],"skipped":0,)"
                       R"("hidden":{"families":0,"fonts":0}})");
  // The same Result is changed and listed again; each call to listed makes a fresh list, so
  // nothing carries over from the previous text.
  r.OS = catalogue::OS::Linux;
  r.How = catalogue::ReadFrom::Fontconfig;
  // Only the count reaches the list: three files skipped for three different reasons give
  // "skipped":3, with no path or reason shown.
  r.Skipped = {{"/a.pfb", fonts::SkipReason::Type1},
               {"/b.pcf.gz", fonts::SkipReason::Bitmap},
               {"/c.woff2", fonts::SkipReason::Woff}};
  r.Hidden = {2, 5};
  EXPECT_EQ(listed(r), R"({"os":"linux","read_from":"fontconfig","families":[],"skipped":3,)"
                       R"("hidden":{"families":2,"fonts":5}})");
  // Skipped and Hidden still have the values set above, so just the start of the text is compared
  // here.
  r.OS = catalogue::OS::Macos;
  r.How = catalogue::ReadFrom::Folders;
  EXPECT_TRUE(listed(r).starts_with(R"({"os":"macos","read_from":"folders",)")) << listed(r);
}

// Compares the whole text, so a key added, dropped or moved fails here. The id is written out as a
// literal, which also catches a change in how ids are computed from a face.
TEST(ListOf, WritesEveryFieldInOrder) {
  auto face = std::make_shared<fonts::Face>();
  face->Path = R"(C:\Windows\Fonts\arial.ttf)";
  face->Kind = fonts::Kind::Ttf;
  face->Family = "Arial";
  face->Style = "Bold Italic";
  face->FullName = "Arial Bold Italic";
  face->PostscriptName = "Arial-BoldItalicMT";
  face->Weight = 700;
  face->Italic = true;
  face->Variable = true;
  face->Origin = fonts::Origin::System;
  face->Source = "Windows";
  // The words hold a real newline; the expected raw string has a backslash and an n, the JSON
  // escape for it.
  face->Maker = {"MONO", "Monotype", "http://m.example", "monotype\nhttp://m.example"};
  face->Version = 0x00010000;  // never carried, nor Dir, Base, End, Tables, FsType
  face->FsType = 8;
  catalogue::Family fam = family("Arial", {face}, {"Windows"}, fonts::Origin::System);
  fam.Key = "arial";  // not carried
  EXPECT_EQ(listed(result({fam})),
            R"({"os":"windows","read_from":"registry","families":[{"name":"Arial",)"
            R"("origin":"system","sources":["Windows"],"maker":{"code":"MONO",)"
            R"("manufacturer":"Monotype","url":"http://m.example",)"
            R"("words":"monotype\nhttp://m.example"},"faces":[{"id":"9beaa3b47fae3128",)"
            R"("family":"Arial","style":"Bold Italic","fullName":"Arial Bold Italic",)"
            R"("postscriptName":"Arial-BoldItalicMT","weight":700,"italic":true,)"
            R"("variable":true,"index":null,"format":"ttf","origin":"system",)"
            R"("source":"Windows"}]}],"skipped":0,"hidden":{"families":0,"fonts":0}})");
}

// A table of families, each with pieces its JSON must contain. Pieces are used rather than whole
// texts so that a case shows only the rule it is about and needs no id.
TEST(ListOf, FamilyAndFaceEdgeCases) {
  const fonts::Maker none{};
  // Has a url and words but neither code nor manufacturer, so it never wins over a later face that
  // has one of them; it is shown only when no face qualifies.
  const fonts::Maker wordsOnly{"", "", "http://first.example", "words of the first"};
  const fonts::Maker second{"", "Second Foundry", "http://second.example", "second foundry"};
  // Has a code and nothing else. In the case that uses it, it stands between an empty maker and a
  // full one: it must win over both, with its empty texts left empty rather than filled from the
  // third face.
  const fonts::Maker codeOnly{"ABCD", "", "", ""};

  struct Case {
    const char* name;
    catalogue::Family family;
    // Expected pieces of the family's JSON, written compactly.
    std::vector<std::string> contains;
  };
  // In the first case the piece "family":"Shown Name" can come only from the face's record, since
  // the family's own name is written under "name".
  const Case cases[] = {
      {"empty face family shows the family's name",
       family("Shown Name", {makeFace({.path = "/a.ttf", .family = ""})}),
       {R"("faces":[{"id":)", R"("family":"Shown Name")"}},
      {"no sources, no origins",
       family("F", {makeFace({.path = "/a.ttf", .origin = fonts::Origin::None, .source = ""})}, {},
              fonts::Origin::None),
       {R"({"name":"F","origin":null,"sources":[],)", R"("origin":null,"source":null})"}},
      {"optional origin and the other formats",
       family("F",
              {makeFace(
                   {.path = "/a.otf", .kind = fonts::Kind::Otf, .origin = fonts::Origin::Optional}),
               makeFace({.path = "/b.dfont", .index = 0, .kind = fonts::Kind::Dfont})},
              {}, fonts::Origin::Optional),
       {R"({"name":"F","origin":"optional",)", R"("format":"otf","origin":"optional",)",
        R"("index":0,"format":"dfont","origin":"own",)"}},
      {"collection faces have indexes",
       family("F", {makeFace({.path = "/c.ttc", .index = 0, .kind = fonts::Kind::Ttc}),
                    makeFace({.path = "/c.ttc", .index = 1, .kind = fonts::Kind::Ttc})}),
       {R"("index":0,"format":"ttc")", R"("index":1,"format":"ttc")"}},
      {"maker from the second face",
       family("F", {makeFace({.path = "/a.ttf", .maker = wordsOnly}),
                    makeFace({.path = "/b.ttf", .maker = second})}),
       {R"("maker":{"code":"","manufacturer":"Second Foundry","url":"http://second.example",)"
        R"("words":"second foundry"})"}},
      {"a vendor code alone chooses the face",
       family("F", {makeFace({.path = "/a.ttf", .maker = none}),
                    makeFace({.path = "/b.ttf", .maker = codeOnly}),
                    makeFace({.path = "/c.ttf", .maker = second})}),
       {R"("maker":{"code":"ABCD","manufacturer":"","url":"","words":""})"}},
      {"no maker anywhere: the first face's, url and words kept",
       family("F", {makeFace({.path = "/a.ttf", .maker = wordsOnly}),
                    makeFace({.path = "/b.ttf", .maker = none})}),
       {R"("maker":{"code":"","manufacturer":"","url":"http://first.example",)"
        R"("words":"words of the first"})"}},
      {"html characters in names",
       family("A&B <Display>", {makeFace({.path = "/a.ttf", .family = "A&B <Display>"})}),
       {R"("name":"A\u0026B \u003cDisplay\u003e")", R"("family":"A\u0026B \u003cDisplay\u003e")"}},
  };
  for (const auto& c : cases) {
    std::string text = listed(result({c.family}));
    // EXPECT rather than ASSERT, so one run reports every missing piece of every case.
    for (const auto& piece : c.contains)
      EXPECT_NE(text.find(piece), std::string::npos)
          << c.name << "\n  missing: " << piece << "\n  in: " << text;
  }
}

TEST(ListOf, IdsAndTheIdTable) {
  FacePtr ttc0 = makeFace({.path = "/c.ttc", .index = 0, .kind = fonts::Kind::Ttc});
  FacePtr ttc1 = makeFace({.path = "/c.ttc", .index = 1, .kind = fonts::Kind::Ttc});
  FacePtr whole = makeFace({.path = "/c.ttc"});
  FacePtr first = makeFace({.path = "/same.otf", .kind = fonts::Kind::Otf});
  FacePtr again = makeFace({.path = "/same.otf", .kind = fonts::Kind::Otf});
  FacePtr upper = makeFace({.path = "/SAME.otf", .kind = fonts::Kind::Otf});
  FontList list = ListOf(result(
      {family("A", {ttc0, ttc1, whole}), family("B", {first}), family("C", {again, upper})}));

  const auto& fams = list.body.Families;
  // The sizes are asserted before indexing, because reading past the end of a vector or span is
  // undefined.
  ASSERT_EQ(fams.size(), 3u);
  ASSERT_EQ(fams[0].Faces.size(), 3u);
  ASSERT_EQ(fams[2].Faces.size(), 2u);
  EXPECT_EQ(fams[0].Faces[0].Index, 0);
  EXPECT_EQ(fams[0].Faces[1].Index, 1);
  EXPECT_EQ(fams[0].Faces[2].Index, std::nullopt);
  EXPECT_NE(fams[0].Faces[0].ID.view(), fams[0].Faces[1].ID.view());
  EXPECT_NE(fams[0].Faces[0].ID.view(), fams[0].Faces[2].ID.view());
  // The same path and index twice: both listed under one id, the later face in the table.
  EXPECT_EQ(fams[1].Faces[0].ID.view(), fams[2].Faces[0].ID.view());
  EXPECT_NE(fams[2].Faces[0].ID.view(), fams[2].Faces[1].ID.view());

  EXPECT_EQ(list.byID.size(), 5u);
  EXPECT_EQ(underID(list, FaceID(*ttc0)), ttc0);
  EXPECT_EQ(underID(list, FaceID(*ttc1)), ttc1);
  EXPECT_EQ(underID(list, FaceID(*whole)), whole);
  // The pointers are compared, not the contents: first and again are alike in every field, so only
  // their addresses show that the later one took the place.
  EXPECT_EQ(underID(list, FaceID(*first)), again);
  EXPECT_EQ(underID(list, FaceID(*upper)), upper);
  for (const auto& fam : fams)
    for (const auto& f : fam.Faces) {
      // The id a record carries must be the one FaceID computes from its face. The lookup below
      // compares ids instead of pointers, since for the record of first the table rightly gives
      // again.
      EXPECT_EQ(f.ID.view(), FaceID(*f.Face));
      ASSERT_NE(underID(list, f.ID.view()), nullptr) << f.ID.view();
      EXPECT_EQ(FaceID(*underID(list, f.ID.view())), f.ID.view());
    }
}

// The list refers to the scan's faces and families rather than copying their texts: it must
// stay whole after the Result it was made from is gone (the scan cache keeps only the list),
// and a copy of the Body must write the same text.
TEST(ListOf, TheListOutlivesItsResult) {
  // Both are declared outside the block so that they outlast the Result and the faces made in it.
  FontList list;
  std::string written;
  {
    // Long texts, so that none fits inside a string object of its own.
    FacePtr face =
        makeFace({.path = "/a/rather/long/path/to/a/font/file.ttf",
                  .family = "A Family Name Longer Than Any Small String",
                  .source = "A source label that is long enough too",
                  .maker = {"LONG", "A manufacturer with a long name", "https://a.long.example/url",
                            "words of the maker that are long enough not to fit"}});
    // An empty family name makes the record show its family's Name, which lies in the Result and
    // not in the Face. Holding the faces alone would therefore not keep this text alive; the Body
    // must hold the Result as well.
    FacePtr unnamed = makeFace({.path = "/b.ttf", .family = ""});
    catalogue::SharedResult scan =
        result({family("A Family Name Longer Than Any Small String", {face},
                       {"A source label that is long enough too"}),
                family("Shown For The Unnamed Face Of This Family", {unnamed})});
    list = ListOf(scan);
    // Written while the test still holds the scan, as the text to compare with once only the list
    // holds it.
    written = BodyJSON(list.body);
    const FaceJSON& listed = list.body.Families[0].Faces[0];
    EXPECT_EQ(listed.Face, face);
    // Equal data() addresses prove that no copy was made; equal texts alone would not.
    EXPECT_EQ(listed.FullName.data(), face->FullName.data());  // a view, not a copy
    const FamilyJSON& first = list.body.Families[0];
    EXPECT_EQ(first.Name.data(), scan->Families[0].Name.data());
    EXPECT_EQ(first.Sources.data(), scan->Families[0].Sources.data());
    // Points to the Maker inside the face itself, so it stays valid only while that face is held.
    EXPECT_EQ(first.Maker, &face->Maker);
  }  // the Result and the faces are now held by the list alone
  // The copied families' face spans still point into the original's face blocks, which stay alive
  // because the copy shares them.
  const Body copy = list.body;
  // Drops the original's hold, so that the copy alone keeps the Result and the face blocks;
  // otherwise the comparison below could pass on what the original still held.
  list = {};
  EXPECT_EQ(BodyJSON(copy), written);
  // Equality with the earlier text would also hold if both were wrong, so the expected names,
  // source and maker are looked for as literals.
  EXPECT_NE(written.find(R"("family":"Shown For The Unnamed Face Of This Family")"),
            std::string::npos);
  EXPECT_NE(written.find(R"("source":"A source label that is long enough too")"),
            std::string::npos);
  EXPECT_NE(written.find(R"("name":"A Family Name Longer Than Any Small String","origin":"own",)"
                         R"("sources":["A source label that is long enough too"],)"
                         R"("maker":{"code":"LONG","manufacturer":"A manufacturer with a long )"
                         R"(name","url":"https://a.long.example/url","words":"words of the )"
                         R"(maker that are long enough not to fit"})"),
            std::string::npos);
}

// The text between the families' brackets of a body's JSON.
std::string familiesPart(const std::string& json, bool indented) {
  // The caller must say which form json is in, as the brackets are found by their exact spacing.
  // In the indented form each family keeps its own leading newline, so parts of either form can be
  // joined with a bare comma.
  const std::string open = indented ? "\"families\": [" : "\"families\":[";
  const std::string close = indented ? "\n  ],\n  \"skipped\"" : "],\"skipped\"";
  const size_t from = json.find(open) + open.size();
  return json.substr(from, json.find(close, from) - from);
}

// A list of thousands of faces is made and written in runs at once: it must be the list that
// family after family gives, to the byte, in both forms, and its id table must keep the later
// of two faces with one id even when they fall in different runs.
TEST(ListOf, ALargeListIsTheSumOfItsFamilies) {
  std::vector<catalogue::Family> families;
  FacePtr early = makeFace({.path = "/dup.otf", .family = "Early"});
  FacePtr late = makeFace({.path = "/dup.otf", .family = "Late"});
  // Family f gets f % 4 + 1 faces. For example f = 5 has two, indexes 0 and 1 of /fonts/f5.ttc,
  // while f = 8 has one whole file, /fonts/f8.ttf. The remainders by 11, 7, 13 and 3 vary the
  // names, sources and makers independently of the face count.
  for (int f = 0; f < 4000; ++f) {
    std::vector<FacePtr> faces;
    // One to four faces (a whole file when one, else a collection), some with texts that need
    // escapes or are empty.
    for (int i = 0; i <= f % 4; ++i)
      faces.push_back(makeFace({.path = "/fonts/f" + std::to_string(f) + (f % 4 ? ".ttc" : ".ttf"),
                                .index = f % 4 ? i : -1,
                                .family = f % 11 ? "Fam \"" + std::to_string(f) + "\" <&>" : "",
                                .source = f % 7 ? "Installed by you" : "",
                                .maker = {"V" + std::to_string(f % 13), "", "", ""}}));
    // The two faces of /dup.otf go into the first and the last family, as far apart as the list
    // allows, so that they are unlikely to be handled together.
    if (f == 0) faces.push_back(early);
    if (f == 3999) faces.push_back(late);
    families.push_back(family("Family " + std::to_string(f), std::move(faces),
                              {"Installed by you", f % 3 ? "Windows" : "x"}));
  }
  // Takes a copy, because families is read again below to list each one alone.
  const catalogue::Result whole = result(families);
  const FontList list = ListOf(whole);

  std::string compact, indented;
  for (size_t i = 0; i < families.size(); ++i) {
    // A list of one family is the reference: its part of the text, joined to the others by commas,
    // must give the large list's text.
    const FontList alone = ListOf(result({families[i]}));
    compact += (i ? "," : "") + familiesPart(BodyJSON(alone.body), false);
    indented += (i ? "," : "") + familiesPart(BodyJSON(alone.body, true), true);
  }
  const std::string gotCompact = BodyJSON(list.body);
  const std::string gotIndented = BodyJSON(list.body, true);
  // Megabytes each: a difference is shown where it starts.
  auto same = [](const std::string& got, const std::string& want) {
    // The four-iterator mismatch stops at the end of the shorter text, so when one is the start of
    // the other, at is the shorter length and both substr calls stay in range.
    const size_t at = static_cast<size_t>(
        std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
    // EXPECT_TRUE on the comparison keeps both whole texts out of the message. It shows up to 80
    // bytes starting 40 before the difference: at = 100 shows bytes 60 to 139, and at = 10 starts
    // from 0.
    EXPECT_TRUE(got == want) << "they differ at byte " << at << ": got \""
                             << got.substr(at > 40 ? at - 40 : 0, 80) << "\", want \""
                             << want.substr(at > 40 ? at - 40 : 0, 80) << "\"";
  };
  same(familiesPart(gotCompact, false), compact);
  same(familiesPart(gotIndented, true), indented);
  EXPECT_TRUE(gotCompact.ends_with(R"(],"skipped":0,"hidden":{"families":0,"fonts":0}})"));
  EXPECT_TRUE(
      gotIndented.ends_with("\n  ],\n  \"skipped\": 0,\n  \"hidden\": {\n"
                            "    \"families\": 0,\n    \"fonts\": 0\n  }\n}"));

  // Late is in the last family, so it must be the one found, whatever order the runs finish in.
  EXPECT_EQ(underID(list, FaceID(*late)), late);
  size_t faces = 0;
  for (const auto& fam : list.body.Families)
    for (const auto& face : fam.Faces) {
      ++faces;
      ASSERT_NE(underID(list, face.ID.view()), nullptr) << face.ID.view();
      EXPECT_EQ(FaceID(*underID(list, face.ID.view())), face.ID.view());
    }
  // 1000 families each of one, two, three and four faces make 10000, plus early and late.
  EXPECT_EQ(faces, 10002u);
  EXPECT_EQ(list.byID.size(), faces - 1);  // the two faces of /dup.otf share one id
}

// Pins the whole indented text: two spaces a level, a space after each colon, an empty list kept
// as [] on one line, and no newline at the end.
TEST(BodyJSON, IndentedForm) {
  catalogue::Result r = result({family("F", {makeFace({.path = "/a.ttf"})}, {})});
  r.How = catalogue::ReadFrom::Folders;
  FontList list = ListOf(r);
  // Taken from the list rather than written out, so this test depends on layout and not on how ids
  // are computed.
  const std::string id = list.body.Families[0].Faces[0].ID.text();
  EXPECT_EQ(BodyJSON(list.body, true),
            "{\n"
            "  \"os\": \"windows\",\n"
            "  \"read_from\": \"folders\",\n"
            "  \"families\": [\n"
            "    {\n"
            "      \"name\": \"F\",\n"
            "      \"origin\": \"own\",\n"
            "      \"sources\": [],\n"
            "      \"maker\": {\n"
            "        \"code\": \"\",\n"
            "        \"manufacturer\": \"\",\n"
            "        \"url\": \"\",\n"
            "        \"words\": \"\"\n"
            "      },\n"
            "      \"faces\": [\n"
            "        {\n"
            "          \"id\": \"" +
                id +
                "\",\n"
                "          \"family\": \"Fam\",\n"
                "          \"style\": \"Regular\",\n"
                "          \"fullName\": \"Fam Regular\",\n"
                "          \"postscriptName\": \"Fam-Regular\",\n"
                "          \"weight\": 400,\n"
                "          \"italic\": false,\n"
                "          \"variable\": false,\n"
                "          \"index\": null,\n"
                "          \"format\": \"ttf\",\n"
                "          \"origin\": \"own\",\n"
                "          \"source\": \"Installed by you\"\n"
                "        }\n"
                "      ]\n"
                "    }\n"
                "  ],\n"
                "  \"skipped\": 0,\n"
                "  \"hidden\": {\n"
                "    \"families\": 0,\n"
                "    \"fonts\": 0\n"
                "  }\n"
                "}");
}

}  // namespace
}  // namespace service

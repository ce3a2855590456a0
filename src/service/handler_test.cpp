/*
 * Drives whole requests through a Helper and checks the response record that comes back: status,
 * headers, body, scan count and logged hand-outs. Most tests build a Handler fixture, whose helper
 * scans made-up faces, reads a fake clock and logs into a recorder, and send requests through
 * serve, which adds the checks common to all answers. A few tests build their own helper where the
 * fixture's options do not fit, such as a huge file or a log that throws. State carries over
 * within a test: a scan stays held for later requests until ?fresh or the clock makes it stale, so
 * the order of the calls decides the expected counts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/files.h"
#include "fixtures/sfnt_verify.h"
#include "fonts/record.h"
#include "service/helper.h"
#include "service/service_test_fixture.h"

namespace service {
namespace {

using namespace service::testing;

// The exact image expected from /v1/ping.gif, 84 hex digits for 42 bytes. PingImage compares it as
// text through hexOf, so a mismatch prints readably.
const std::string kPingHex =
    "474946383961010001008000000000"
    "00ffffff21f90401000000002c000000"
    "000100010000020144003b";

// Two lower-case digits for each byte, high half first: 0x3b becomes "3b".
std::string hexOf(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Taken as unsigned char because a plain char may be signed: a byte of 0x80 or more would then
  // be negative, and c >> 4 would index before the start of digits.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// A helper wired to members the test can steer and read. Each test gets a new fixture, so scan
// counts and hand-outs start from nothing. The callbacks capture this and look at the members at
// call time, which is why a test can set failScan or move the clock after the helper exists.
class Handler : public ::testing::Test {
 public:
  Handler() {
    Options o;
    o.Scan = [this] {
      // Counted before the possible throw, so a failed scan counts as well; the test of a throwing
      // scan relies on this.
      ++scans;
      if (failScan) throw std::runtime_error("scan failed");
      return faces.result();
    };
    // Two allowed origins, so that tests can tell a lookup in the list from a comparison with its
    // first entry.
    o.Origins = {kSite, "http://localhost:3000"};
    o.Version = "0.1.3";
    o.Kind = "app";
    o.Background = true;
    o.Log = handOuts.func();
    o.Now = [this] { return clock.now(); };
    helper = New(std::move(o));
  }

  // The answer, checked for what every answer carries: the two standard headers and, unless it
  // is a 204, a Content-Length that gives the body's length (the GET's body for a HEAD).
  Response serve(const Request& req) {
    Response res = helper->ServeHTTP(req);
    EXPECT_EQ(Header(res, "Cache-Control"), "no-store") << req.Target;
    EXPECT_EQ(Header(res, "X-Content-Type-Options"), "nosniff") << req.Target;
    // Headers are kept as a list of pairs, which would hold a name twice without complaint; the
    // set catches a step that adds a header another step had already written.
    std::set<std::string> names;
    for (const auto& [name, value] : res.Headers)
      EXPECT_TRUE(names.insert(name).second) << name << " set twice";
    // The length is not checked here for HEAD, since there is no body to measure;
    // HeadHasTheHeadersAndEffectsOfGet compares it with the GET's.
    if (req.Method == "HEAD") {
      // No body in any form: a HEAD answer neither holds the list nor keeps a file open.
      EXPECT_EQ(BodyOf(res), "") << req.Target;
      EXPECT_FALSE(res.Shared) << req.Target;
      EXPECT_FALSE(res.File) << req.Target;
    } else if (res.Status != 204) {
      // BodyOf is used rather than res.Body, because a list answer holds its bytes in Shared and a
      // file answer in File, and both leave Body empty.
      EXPECT_EQ(Header(res, "Content-Length"), std::to_string(BodyOf(res).size())) << req.Target;
    }
    return res;
  }

  std::string idOf(const catalogue::FacePtr& face) { return FaceID(*face); }

  FixtureFaces faces;
  FakeClock clock;
  HandOuts handOuts;
  // Scans begun so far, failed ones included. Tests that run several requests compare it before
  // and after instead of resetting it.
  std::atomic<int> scans{0};
  bool failScan = false;
  // Declared last and so destroyed first: the fixture lets go of the helper while the members its
  // callbacks point into still exist.
  std::shared_ptr<Helper> helper;
};

// The exact bytes of an error answer. The code goes in unescaped, so it must hold no character
// that JSON would escape. For "failed" the result is 18 bytes long, the number one test below
// states outright.
std::string errorBody(std::string_view code) {
  return R"({"error":")" + std::string(code) + R"("})";
}

// The Host header must name this machine and the port the request reached. It is lower-cased and
// then compared as a whole with three spellings, so capitals pass while a missing port, a leading
// zero in the port, a trailing dot or a leading space does not.
TEST_F(Handler, HostCheck) {
  const std::string p = std::to_string(kPort);
  struct Case {
    std::string host;
    bool passes;
  };
  const Case cases[] = {
      {"127.0.0.1:" + p, true},
      {"localhost:" + p, true},
      {"LOCALHOST:" + p, true},
      {"LocalHost:" + p, true},
      {"[::1]:" + p, true},
      {"localhost", false},
      {"127.0.0.1", false},
      {"[::1]", false},
      {"", false},
      {"127.0.0.1:" + std::to_string(kPort + 1), false},
      {"127.0.0.1:0" + p, false},
      {"127.0.0.1:" + p + ".", false},
      {"localhost.:" + p, false},
      {"192.168.1.10:" + p, false},
      {"evil.example:" + p, false},
      {"localhost.evil.example:" + p, false},
      {"::1:" + p, false},
      {"127.0.0.2:" + p, false},
      {" 127.0.0.1:" + p, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    // A request from nowhere, and a pre-flight of an allowed origin: the host check comes first.
    Request plain = With(Get("/v1/hello"), [&](Request& r) { r.Host = c.host; });
    Request preflight = With(plain, [](Request& r) {
      r.Method = "OPTIONS";
      r.Origin = kSite;
    });
    for (const Request& req : {plain, preflight}) {
      Response res = serve(req);
      if (c.passes) {
        // Only "not 421" is asked, because the two requests end differently once past the check:
        // the plain one with 200, the pre-flight with 204.
        EXPECT_NE(res.Status, 421);
      } else {
        EXPECT_EQ(res.Status, 421);
        EXPECT_EQ(BodyOf(res), errorBody("wrong_host"));
        // The refusal is made before any CORS header is added, so even the pre-flight of an
        // allowed origin learns nothing about origins from a wrong host.
        EXPECT_EQ(Header(res, "Vary"), std::nullopt);
        EXPECT_EQ(Header(res, "Access-Control-Allow-Origin"), std::nullopt);
      }
    }
  }
  // Neither hello nor a pre-flight needs the list, so a whole table of requests leaves the count
  // at zero.
  EXPECT_EQ(scans, 0);
}

// Who may reach the routes. An Origin header, when present, decides alone; Sec-Fetch-Site counts
// only without one. Hello is the target because it answers 200 without a scan, so the status
// depends on the gate only.
TEST_F(Handler, TheGate) {
  const std::string own = "http://127.0.0.1:" + std::to_string(kPort);
  struct Case {
    const char* name;
    std::optional<std::string> origin;
    std::optional<std::string> fetchSite;
    bool tls;
    bool passes;
    bool cors;  // gets Access-Control-Allow-Origin
  };
  // A service page passes only if its origin equals scheme, host and port as this request arrived:
  // the http origin fails once tls is true. Such a page passes without CORS headers, since its
  // origin is not among the options' Origins and same-origin reads need none. An empty or "null"
  // origin is still an origin, and it is refused rather than treated as absent.
  const Case cases[] = {
      {"allowed origin", kSite, "cross-site", false, true, true},
      {"second allowed origin", "http://localhost:3000", std::nullopt, false, true, true},
      {"foreign origin", "https://evil.example", std::nullopt, false, false, false},
      {"allowed origin with a trailing slash", std::string(kSite) + "/", std::nullopt, false, false,
       false},
      {"allowed origin in capitals", "HTTPS://MORVANTA.COM", std::nullopt, false, false, false},
      {"empty origin", "", std::nullopt, false, false, false},
      {"null origin", "null", std::nullopt, false, false, false},
      {"own page", own, "same-origin", false, true, false},
      {"own page, any fetch site", own, "cross-site", false, true, false},
      {"own page by the wrong scheme", own, std::nullopt, true, false, false},
      {"own page over TLS", "https://127.0.0.1:" + std::to_string(kPort), std::nullopt, true, true,
       false},
      {"own page on another port", "http://127.0.0.1:1", std::nullopt, false, false, false},
      {"no origin, no fetch site (a prober)", std::nullopt, std::nullopt, false, true, false},
      {"no origin, none", std::nullopt, "none", false, true, false},
      {"no origin, same-origin", std::nullopt, "same-origin", false, true, false},
      {"no origin, empty fetch site", std::nullopt, "", false, true, false},
      {"no origin, cross-site", std::nullopt, "cross-site", false, false, false},
      {"no origin, same-site", std::nullopt, "same-site", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request req = With(Get("/v1/hello"), [&](Request& r) {
      r.Origin = c.origin;
      r.SecFetchSite = c.fetchSite;
      r.TLS = c.tls;
    });
    Response res = serve(req);
    if (c.passes) {
      EXPECT_EQ(res.Status, 200);
      EXPECT_EQ(Header(res, "Vary"), "Origin");
    } else {
      EXPECT_EQ(res.Status, 403);
      EXPECT_EQ(BodyOf(res), errorBody("origin_not_allowed"));
      // CORS headers are added after the gate, so a request refused there has no Vary.
      EXPECT_EQ(Header(res, "Vary"), std::nullopt);
    }
    // The header must echo the request's own origin, which shows that the second allowed origin
    // gets itself back and not the first.
    EXPECT_EQ(Header(res, "Access-Control-Allow-Origin"),
              c.cors ? c.origin : std::optional<std::string>());
    EXPECT_EQ(Header(res, "Access-Control-Allow-Private-Network"),
              c.cors ? std::optional<std::string>("true") : std::nullopt);
  }
}

// A pre-flight is answered before the path is looked at, so an unknown path, an open one and a
// malformed id all get the same 204.
TEST_F(Handler, PreflightOfAnAllowedOriginToAnyPath) {
  for (const char* path : {"/v1/fonts", "/nowhere", "/bridge", "/v1/record/zz"}) {
    SCOPED_TRACE(path);
    Request req = With(Get(path), [](Request& r) {
      r.Method = "OPTIONS";
      r.Origin = kSite;
    });
    Response res = serve(req);
    EXPECT_EQ(res.Status, 204);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Vary", "Origin"},
        {"Access-Control-Allow-Origin", kSite},
        {"Access-Control-Allow-Private-Network", "true"},
        {"Access-Control-Allow-Methods", "GET, HEAD"},
        {"Access-Control-Allow-Headers", "content-type"},
        {"Access-Control-Max-Age", "600"},
    };
    // The whole list is compared, order included. This also proves that nothing extra is sent,
    // above all no Content-Length, which a 204 must not have.
    EXPECT_EQ(res.Headers, want);
    EXPECT_EQ(BodyOf(res), "");
  }
  EXPECT_EQ(scans, 0);
}

// Which headers stand on which answer, row by row.
TEST_F(Handler, HeadersOfEveryKindOfAnswer) {
  const std::string id = idOf(faces.full);
  struct Case {
    const char* name;
    Request req;
    int status;
    // With none, the body is left to the other tests and only status and headers are checked.
    std::optional<std::string> error;  // the error code, for refusals
    bool vary;
    bool cors;
    // Empty stands for a missing Content-Type, since the check below reads an absent header as "".
    std::string type;
  };
  // The request comes in by value, so from and method can be nested in a row and each changes its
  // own copy.
  auto from = [](Request r, std::optional<std::string> origin) {
    r.Origin = std::move(origin);
    return r;
  };
  auto method = [](Request r, std::string m) {
    r.Method = std::move(m);
    return r;
  };
  const std::string json = "application/json; charset=utf-8";
  // The rows follow the order of the steps. A wrong method is refused after the host check but
  // before the gate, so a foreign origin gets 405 with Vary, not 403; it also comes before the
  // open paths, so PUT to /bridge is 405. The bridge and the ping image return before CORS is
  // added, so even an allowed origin gets neither Vary nor an allow header. Methods are
  // case-sensitive: "get" is not GET.
  const Case cases[] = {
      {"421", With(Get("/v1/fonts"), [](Request& r) { r.Host = "evil.example"; }), 421,
       "wrong_host", false, false, json},
      {"403 of a pre-flight", method(from(Get("/v1/fonts"), "https://evil.example"), "OPTIONS"),
       403, "origin_not_allowed", false, false, json},
      {"403 of the gate", from(Get("/v1/fonts"), "https://evil.example"), 403, "origin_not_allowed",
       false, false, json},
      {"204 pre-flight", method(from(Get("/v1/fonts"), kSite), "OPTIONS"), 204, std::nullopt, true,
       true, ""},
      {"405 allowed", method(from(Get("/v1/fonts"), kSite), "POST"), 405, "method_not_allowed",
       true, true, json},
      {"405 foreign", method(from(Get("/v1/fonts"), "https://evil.example"), "DELETE"), 405,
       "method_not_allowed", true, false, json},
      {"405 of a method in small letters", method(Get("/v1/fonts"), "get"), 405,
       "method_not_allowed", true, false, json},
      {"405 without origin", method(Get("/bridge"), "PUT"), 405, "method_not_allowed", true, false,
       json},
      {"bridge to a foreign origin", from(Get("/bridge"), "https://evil.example"), 200,
       std::nullopt, false, false, "text/html; charset=utf-8"},
      {"bridge to an allowed origin", from(Get("/bridge"), kSite), 200, std::nullopt, false, false,
       "text/html; charset=utf-8"},
      {"ping to a foreign origin", from(Get("/v1/ping.gif"), "https://evil.example"), 200,
       std::nullopt, false, false, "image/gif"},
      {"200 list", from(Get("/v1/fonts"), kSite), 200, std::nullopt, true, true, json},
      {"200 list without origin", Get("/v1/fonts"), 200, std::nullopt, true, false, json},
      {"200 record", from(Get("/v1/record/" + id), kSite), 200, std::nullopt, true, true,
       "application/octet-stream"},
      {"404", from(Get("/v1/nothing"), kSite), 404, "not_found", true, true, json},
      {"422", from(Get("/v1/record/" + idOf(faces.damaged)), kSite), 422, "no_record", true, true,
       json},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response res = serve(c.req);
    EXPECT_EQ(res.Status, c.status);
    if (c.error) {
      EXPECT_EQ(BodyOf(res), errorBody(*c.error));
    }
    EXPECT_EQ(Header(res, "Vary"), c.vary ? std::optional<std::string>("Origin") : std::nullopt);
    EXPECT_EQ(Header(res, "Access-Control-Allow-Origin"),
              c.cors ? c.req.Origin : std::optional<std::string>());
    EXPECT_EQ(Header(res, "Access-Control-Allow-Private-Network"),
              c.cors ? std::optional<std::string>("true") : std::nullopt);
    EXPECT_EQ(Header(res, "Content-Type").value_or(""), c.type);
    // The 204 is the one answer without a length; refusals carry one too.
    EXPECT_EQ(Header(res, "Content-Length").has_value(), c.status != 204);
  }
}

TEST_F(Handler, EveryRouteAndErrorCode) {
  const std::string full = idOf(faces.full);
  // Ids are matched in lower case only, so the same id in capitals must be unknown. An id made of
  // digits alone would not change here and would prove nothing, hence the assertion that follows.
  const std::string upper = [&] {
    std::string s = full;
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  }();
  ASSERT_NE(upper, full) << "the fixture's id needs a letter";
  // An id of the right form that no face has.
  const std::string unknown = full == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
  struct Case {
    std::string target;
    int status;
    std::string body;  // exact, or for 200 octet-stream answers checked below
  };
  // The 404 rows fail at different points. An id of 15 or 17 characters, or in capitals, matches
  // the route and is refused by the id check. A further slash matches no route at all.
  // "/v1/record/" fails as well: what follows "/v1/" is 7 characters, and the route wants more
  // than 7, so that the id is never empty. The damaged face shows that the kinds judge a file
  // separately: no record and no features, yet the file itself is handed out.
  const Case cases[] = {
      {"/v1/features/" + full, 200, R"({"features":["kern","liga"]})"},
      {"/v1/features/" + idOf(faces.gone), 200, R"({"features":[]})"},
      {"/v1/features/" + idOf(faces.damaged), 422, errorBody("unreadable")},
      {"/v1/record/" + idOf(faces.damaged), 422, errorBody("no_record")},
      {"/v1/file/" + idOf(faces.damaged), 200, ""},
      {"/v1/file/" + idOf(faces.cut), 422, errorBody("unreadable")},
      {"/v1/record/" + unknown, 404, errorBody("not_found")},
      {"/v1/record/" + upper, 404, errorBody("not_found")},
      {"/v1/record/" + full.substr(0, 15), 404, errorBody("not_found")},
      {"/v1/record/" + full + "0", 404, errorBody("not_found")},
      {"/v1/record/" + full + "/", 404, errorBody("not_found")},
      {"/v1/features/" + full + "/x", 404, errorBody("not_found")},
      {"/v1/record/", 404, errorBody("not_found")},
      {"/v1/records/" + full, 404, errorBody("not_found")},
      {"/v1/RECORD/" + full, 404, errorBody("not_found")},
      {"/", 404, errorBody("not_found")},
      {"/v1/fonts/", 404, errorBody("not_found")},
      {"/v1/hello/", 404, errorBody("not_found")},
      {"/v1", 404, errorBody("not_found")},
      {"/bridge/", 404, errorBody("not_found")},
      {"//v1/fonts", 404, errorBody("not_found")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Response res = serve(With(Get(c.target), [](Request& r) { r.Origin = kSite; }));
    EXPECT_EQ(res.Status, c.status);
    // An empty body in the table means that only the status is compared, as for the damaged file,
    // whose answer is font bytes.
    if (!c.body.empty()) {
      EXPECT_EQ(BodyOf(res), c.body);
    }
  }
}

TEST_F(Handler, RecordAndFileAnswers) {
  Response record = serve(Get("/v1/record/" + idOf(faces.full)));
  ASSERT_EQ(record.Status, 200);
  EXPECT_EQ(Header(record, "Content-Type"), "application/octet-stream");
  // Reads record.Body directly, because a record is built in memory for this answer and placed
  // there, unlike a list or a file.
  auto sfnt = fixtures::VerifySfnt(
      std::span(reinterpret_cast<const uint8_t*>(record.Body.data()), record.Body.size()));
  ASSERT_TRUE(sfnt.has_value()) << sfnt.error();
  // The record of the full face holds just these six tables, so what else the font contains, such
  // as its outlines, does not leave by this route.
  EXPECT_EQ(sfnt->tags(),
            (std::vector<std::string>{"OS/2", "cmap", "head", "hhea", "maxp", "name"}));

  Response file = serve(Get("/v1/file/" + idOf(faces.full)));
  ASSERT_EQ(file.Status, 200);
  EXPECT_EQ(Header(file, "Content-Type"), "application/octet-stream");
  // The file route changes nothing: the bytes equal those the fixture wrote.
  EXPECT_EQ(BodyOf(file), std::string(faces.fullBytes.begin(), faces.fullBytes.end()));
}

TEST_F(Handler, TheListAndHello) {
  // Hello before any scan: "os" is null, and it starts none.
  Response hello = serve(Get("/v1/hello"));
  EXPECT_EQ(
      BodyOf(hello),
      R"({"app":"morvanta-helper","background":true,"kind":"app","os":null,"version":"0.1.3"})");
  EXPECT_EQ(Header(hello, "Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(scans, 0);

  Response list = serve(Get("/v1/fonts"));
  ASSERT_EQ(list.Status, 200);
  // Only the start and the end are pinned; the families between depend on the fixture's faces. The
  // keys here follow the order in which FontsJSON writes them, not the ascending order of hello.
  EXPECT_TRUE(BodyOf(list).starts_with(
      R"({"app":"morvanta-helper","version":"0.1.3","os":"linux","read_from":"fontconfig","families":[{"name":"Cut",)"))
      << BodyOf(list);
  EXPECT_TRUE(BodyOf(list).ends_with(R"(],"skipped":0,"hidden":{"families":0,"fonts":0}})"));
  EXPECT_EQ(BodyOf(list).find('\n'), std::string::npos);
  EXPECT_EQ(scans, 1);

  hello = serve(Get("/v1/hello"));
  // The same question after the list: hello now finds a held scan and takes "os" from it, still
  // without scanning.
  EXPECT_EQ(
      BodyOf(hello),
      R"({"app":"morvanta-helper","background":true,"kind":"app","os":"linux","version":"0.1.3"})");
  EXPECT_EQ(scans, 1);
}

// One scan's list is written once: every answer for that scan carries the same bytes by
// reference, and a new scan (here ?fresh) brings new bytes that are written anew.
TEST_F(Handler, TheListIsWrittenOncePerScan) {
  Response first = serve(Get("/v1/fonts"));
  Response second = serve(Get("/v1/fonts"));
  ASSERT_TRUE(first.Shared && second.Shared);
  // Comparing pointers, not text, is what shows that the list was not written a second time; equal
  // text would also come from two writings.
  EXPECT_EQ(first.Shared.get(), second.Shared.get());
  EXPECT_TRUE(first.Body.empty());
  // Written anew from the held scan, to prove that the shared bytes are that scan's list and not
  // merely stable.
  EXPECT_EQ(*first.Shared, FontsJSON(helper->options(), helper->scans().last()->list.body));
  EXPECT_EQ(scans, 1);

  Response fresh = serve(Get("/v1/fonts?fresh"));
  ASSERT_TRUE(fresh.Shared);
  EXPECT_EQ(scans, 2);
  EXPECT_NE(fresh.Shared.get(), first.Shared.get());
  EXPECT_EQ(*fresh.Shared, *first.Shared);  // the same fonts, so the same bytes
  // The fresh scan replaces the held one, so a plain request afterwards gets the new bytes.
  EXPECT_EQ(serve(Get("/v1/fonts")).Shared.get(), fresh.Shared.get());
}

// The file answer is a range of a file the handler opened and checked: GET carries it for the
// server to send, HEAD gives its length and holds nothing. A file far too big to read into
// memory (sparse, so it costs no disk) is answered at once, which only a handler that never
// reads the bytes can do.
TEST(HandlerFile, AnswersARangeAndHeadReadsNothing) {
  fixtures::TempFolder folder;
  const std::string path = folder.write("huge.ttf", fixtures::Pattern(64, 9));
  // 6 * 2^30 is 6442450944, above the 4294967296 values of a 32-bit count. The shift is done in
  // uintmax_t because it would overflow an int.
  constexpr auto kHuge = std::uintmax_t{6} << 30;  // more than a 32-bit count or most RAM
  std::filesystem::resize_file(path, kHuge);
  fonts::Face f;
  f.Kind = fonts::Kind::Ttf;
  // The face claims the whole extended file, so the expected range starts at 0 and has the full
  // length.
  f.End = static_cast<int64_t>(kHuge);
  auto face = Share(f, path, "Huge");
  Options o;
  o.Scan = [face] {
    catalogue::Result r;
    r.Families = {FamilyOf(face)};
    return r;
  };
  auto helper = New(std::move(o));
  const std::string target = "/v1/file/" + FaceID(*face);

  // HEAD goes first, while no scan is held, so the route has to scan before it can find the id.
  Response head = helper->ServeHTTP(With(Get(target), [](Request& r) { r.Method = "HEAD"; }));
  EXPECT_EQ(head.Status, 200);
  EXPECT_EQ(Header(head, "Content-Length"), std::to_string(kHuge));
  EXPECT_FALSE(head.File);
  EXPECT_TRUE(head.Body.empty());

  Response got = helper->ServeHTTP(Get(target));
  EXPECT_EQ(got.Status, 200);
  EXPECT_EQ(Header(got, "Content-Length"), std::to_string(kHuge));
  // Asserted, not expected: the next lines read through File and would be undefined without one.
  ASSERT_TRUE(got.File);
  EXPECT_EQ(got.File->Offset, 0);
  EXPECT_EQ(got.File->Length, static_cast<int64_t>(kHuge));
  EXPECT_TRUE(got.Body.empty());
}

// An empty Kind drops the key entirely instead of sending an empty string. No scan is configured,
// and hello needs none.
TEST(HandlerHello, LeavesKindOutWhenEmpty) {
  Options o;
  o.Version = "9";
  auto helper = New(std::move(o));
  EXPECT_EQ(helper->ServeHTTP(Get("/v1/hello")).Body,
            R"({"app":"morvanta-helper","background":false,"os":null,"version":"9"})");
}

TEST_F(Handler, FreshAndTheQuery) {
  struct Case {
    const char* target;
    bool rescans;
  };
  // Only the decoded name counts, so "fresh=0" rescans just like "fresh". "%66" is "f", so
  // "%66resh" matches. In "%zz&fresh" the first name cannot be decoded and is passed over, and the
  // search goes on to the second. "a=fresh" has the word as a value only, and "Fresh" differs in
  // case.
  const Case cases[] = {
      {"/v1/fonts", false},         {"/v1/fonts?", false},          {"/v1/fonts?fresh", true},
      {"/v1/fonts?fresh=0", true},  {"/v1/fonts?fresh=", true},     {"/v1/fonts?a=1&fresh", true},
      {"/v1/fonts?%66resh", true},  {"/v1/fonts?freshness", false}, {"/v1/fonts?nofresh=1", false},
      {"/v1/fonts?a=fresh", false}, {"/v1/fonts?Fresh", false},     {"/v1/fonts?%zz&fresh", true},
  };
  // Puts a scan in place. The clock then stands still, so it cannot go stale and any further scan
  // is due to the query.
  serve(Get("/v1/fonts"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const int before = scans;
    EXPECT_EQ(serve(Get(c.target)).Status, 200);
    EXPECT_EQ(scans - before, c.rescans ? 1 : 0);
  }
}

TEST_F(Handler, ThePathIsDecodedBeforeRouting) {
  struct Case {
    const char* target;
    int status;
    bool blocks;
  };
  // "%2F" becomes a slash before matching and so separates path segments like a plain one. "%4" is
  // cut short and "%g0" is not hexadecimal: both are 400. "?fresh" has an empty path, and an
  // absolute URL does not begin with a slash. "/v1/record/%30" has the id "0": the right shape for
  // the route, so it may block, but not 16 digits, so 404.
  const Case cases[] = {
      {"/v1/%66onts", 200, true},
      {"/v1%2Ffonts", 200, true},
      {"/v1/hell%6F", 200, false},
      {"/%62ridge", 200, false},
      {"/v1/fonts%", 400, false},
      {"/v1/fonts%4", 400, false},
      {"/v1/fonts%zz", 400, false},
      {"/v1/fonts%g0", 400, false},
      {"*", 400, false},
      {"", 400, false},
      {"v1/fonts", 400, false},
      {"http://127.0.0.1/v1/fonts", 400, false},
      {"?fresh", 400, false},
      {"/v1/fonts?%zz", 200, true},  // the query is not the path
      {"/v1/record/%30", 404, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Request req = Get(c.target);
    Response res = serve(req);
    EXPECT_EQ(res.Status, c.status);
    if (c.status == 400) {
      EXPECT_EQ(BodyOf(res), errorBody("bad_request"));
      // The target is judged before host and origin, so this refusal has no CORS headers.
      EXPECT_EQ(Header(res, "Vary"), std::nullopt);
    }
    // An undecodable target does not block: its 400 needs neither a scan nor a file.
    EXPECT_EQ(Helper::Blocks(req), c.blocks);
  }
}

TEST_F(Handler, BlocksOnlyForTheListAndThePerFaceRoutes) {
  const std::string id = idOf(faces.full);
  struct Case {
    const char* method;
    std::string target;
    bool blocks;
  };
  // The decision rests on method and path alone. "/v1/features/x" counts as blocking although its
  // id will be refused, since the id is not checked here; OPTIONS and POST on the list are
  // answered before any route and so never wait.
  const Case cases[] = {
      {"GET", "/v1/fonts", true},        {"HEAD", "/v1/fonts?fresh", true},
      {"GET", "/v1/record/" + id, true}, {"HEAD", "/v1/file/" + id, true},
      {"GET", "/v1/features/x", true},   {"GET", "/v1/hello", false},
      {"GET", "/bridge", false},         {"GET", "/v1/ping.gif", false},
      {"OPTIONS", "/v1/fonts", false},   {"POST", "/v1/fonts", false},
      {"GET", "/v1/fonts/", false},      {"GET", "/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(Helper::Blocks(With(Get(c.target), [&](Request& r) { r.Method = c.method; })),
              c.blocks);
  }
}

// The I/O thread's attempt gives the list only while a young scan is held, and then exactly
// what ServeHTTP gives (hand-out included); anything that would scan or read a file is left to
// ServeHTTP, and the attempt itself never scans.
TEST_F(Handler, AtOnceAnswersOnlyWhatNeedsNoWait) {
  const std::string full = idOf(faces.full);
  const Request list = Get("/v1/fonts");
  EXPECT_FALSE(helper->ServeAtOnce(list)) << "no scan held yet";
  EXPECT_EQ(scans, 0);
  const Response first = serve(list);
  ASSERT_EQ(scans, 1);
  // Empties the recorder of the first answer's hand-out, so that the next reading shows only what
  // the attempt logged.
  handOuts.taken();

  auto now = helper->ServeAtOnce(list);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->Status, 200);
  // Compared as a list, so the order of the headers must agree as well.
  EXPECT_EQ(now->Headers, first.Headers);
  EXPECT_EQ(BodyOf(*now), BodyOf(first));
  const auto logged = handOuts.taken();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].Kind, HandOutKind::List);

  // The first asks for a new scan; the other three would read a font file, and are declined before
  // their id is even looked up, although a scan is held.
  const Request waits[] = {Get("/v1/fonts?fresh"), Get("/v1/record/" + full),
                           Get("/v1/file/" + full), Get("/v1/features/" + full)};
  for (const Request& r : waits) EXPECT_FALSE(helper->ServeAtOnce(r)) << r.Target;
  // Refusals and the routes that never wait are answered as ServeHTTP answers them.
  const Request quick[] = {With(list, [](Request& r) { r.Host = "evil.example"; }),
                           With(list, [](Request& r) { r.Origin = "https://evil.example"; }),
                           Get("/v1/hello"), Get("/nowhere")};
  for (const Request& r : quick) {
    auto got = helper->ServeAtOnce(r);
    ASSERT_TRUE(got) << r.Target;
    // serve takes the path that may wait, so this compares the two entry points on the same
    // request.
    EXPECT_EQ(got->Status, serve(r).Status) << r.Target;
  }
  // Twenty seconds is enough to make the held scan stale for the list. The attempt then declines
  // rather than giving the old list or scanning, as the unchanged count shows.
  clock.advance(std::chrono::seconds(20));
  EXPECT_FALSE(helper->ServeAtOnce(list)) << "the held scan is too old";
  EXPECT_EQ(scans, 1);
}

TEST_F(Handler, HeadHasTheHeadersAndEffectsOfGet) {
  const std::string targets[] = {
      "/v1/fonts",
      "/v1/hello",
      "/v1/record/" + idOf(faces.full),
      "/v1/file/" + idOf(faces.full),
      "/v1/features/" + idOf(faces.full),
      "/v1/record/" + idOf(faces.damaged),
      "/bridge",
      "/v1/ping.gif",
      "/nowhere",
  };
  // With a scan already held, the GET and the HEAD of the list both use it and their answers can
  // be compared. The log is then emptied so that each reading covers one request.
  serve(Get("/v1/fonts"));
  handOuts.taken();
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    Request getReq = With(Get(target), [](Request& r) { r.Origin = kSite; });
    Request headReq = With(getReq, [](Request& r) { r.Method = "HEAD"; });
    Response g = serve(getReq);
    auto gotLogs = handOuts.taken();
    Response h = serve(headReq);
    auto headLogs = handOuts.taken();
    EXPECT_EQ(h.Status, g.Status);
    EXPECT_EQ(BodyOf(h), "");
    // A HEAD answer must state the length of the body the GET really carried, for errors too.
    EXPECT_EQ(Header(h, "Content-Length"), std::to_string(BodyOf(g).size()));
    if (target == "/bridge") {
      // Its policy carries a new nonce each time; everything else is alike.
      ASSERT_EQ(h.Headers.size(), g.Headers.size());
      for (size_t i = 0; i < h.Headers.size(); ++i) {
        // Names are compared in order even for the bridge; only the value of the policy header is
        // let off.
        EXPECT_EQ(h.Headers[i].first, g.Headers[i].first);
        if (h.Headers[i].first != "Content-Security-Policy") {
          EXPECT_EQ(h.Headers[i].second, g.Headers[i].second);
        }
      }
    } else {
      EXPECT_EQ(h.Headers, g.Headers);
    }
    // Asserted because the loop indexes both logs. A HEAD is logged as a hand-out just like the
    // GET, though it carries no bytes.
    ASSERT_EQ(headLogs.size(), gotLogs.size());
    for (size_t i = 0; i < headLogs.size(); ++i) {
      EXPECT_EQ(headLogs[i].Kind, gotLogs[i].Kind);
      EXPECT_EQ(headLogs[i].Families, gotLogs[i].Families);
      EXPECT_EQ(headLogs[i].Face, gotLogs[i].Face);
    }
  }
  // HEAD of the list scans as GET does.
  clock.advance(std::chrono::seconds(20));
  // The clock has moved past the held scan's age, so this HEAD must bring a new scan.
  const int before = scans;
  serve(With(Get("/v1/fonts"), [](Request& r) { r.Method = "HEAD"; }));
  EXPECT_EQ(scans, before + 1);
}

// The log tells what left the service. Hello, feature tags, the open paths and refusals are served
// without an entry.
TEST_F(Handler, HandsOutOnlyTheListRecordsAndFiles) {
  const std::string full = idOf(faces.full);
  serve(Get("/v1/fonts"));
  serve(Get("/v1/hello"));
  serve(Get("/v1/features/" + full));
  serve(Get("/v1/record/" + full));
  serve(With(Get("/v1/file/" + full), [](Request& r) { r.Method = "HEAD"; }));
  serve(Get("/v1/record/" + idOf(faces.damaged)));  // 422: not handed out
  serve(Get("/v1/file/" + idOf(faces.cut)));        // 422
  serve(Get("/v1/record/0000000000000000"));        // 404
  serve(Get("/bridge"));
  serve(Get("/v1/ping.gif"));
  serve(With(Get("/v1/fonts"), [](Request& r) { r.Origin = "https://evil.example"; }));
  serve(With(Get("/v1/fonts"), [](Request& r) { r.Host = "evil.example"; }));
  auto calls = handOuts.taken();
  // The three are the list, the record and the HEAD of the file. The two requests refused by gate
  // and host check never reach a route, so they leave no entry.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].Kind, HandOutKind::List);
  // The number of families in the list. Record and file entries name a face instead, and the list
  // entry has none.
  EXPECT_EQ(calls[0].Families, 4);
  EXPECT_EQ(calls[0].Face, nullptr);
  EXPECT_EQ(calls[1].Kind, HandOutKind::Record);
  EXPECT_EQ(calls[1].Face, faces.full);
  EXPECT_EQ(calls[2].Kind, HandOutKind::File);
  EXPECT_EQ(calls[2].Face, faces.full);
}

TEST_F(Handler, AFileGoneSinceTheScanIsNotFound) {
  const std::string id = idOf(faces.gone);
  // Makes the scan and shows that the face can be served while its file exists.
  ASSERT_EQ(serve(Get("/v1/record/" + id)).Status, 200);
  // The scan stays held and still knows the id. The route asks for the file's status before it
  // looks at the kind, so all three kinds answer 404 and not 422.
  std::filesystem::remove(fixtures::PathOf(faces.gone->Path));
  for (const char* kind : {"record", "features", "file"}) {
    SCOPED_TRACE(kind);
    Response res = serve(Get(std::string("/v1/") + kind + "/" + id));
    EXPECT_EQ(res.Status, 404);
    EXPECT_EQ(BodyOf(res), errorBody("not_found"));
  }
}

TEST(HandlerRecordLimit, FourMebibytesIsHandedOutAndNoMore) {
  // The record of the six required tables is 12 + 6 * 16 bytes of directory and the tables,
  // each padded to 4; name takes up the rest. A record is always a multiple of 4 bytes, so one
  // byte more of name makes the smallest record above the limit.
  fixtures::LaidFace laid = RecordFace();
  // 12 + 96 for the directory and 216 for the five other tables, 324 in all.
  const int64_t others = 12 + 6 * 16 + 96 + 20 + 56 + 36 + 8;
  // With a limit of 4 MiB this is 4194304 - 324 = 4193980, a multiple of 4, so the exact record
  // needs no padding. One byte more is padded to four and gives 4194308.
  const int64_t nameLength = fonts::kMaxRecordBytes - others;
  // Needs name to be the last table, both in the list and in the file: the bytes are cut at its
  // offset and the long name is appended there.
  laid.face.Tables.back().Length = 0;
  laid.bytes.resize(static_cast<size_t>(laid.face.Tables.back().Offset), 0);
  // One byte longer than the exact face needs, so that both faces lie within the same file and the
  // larger is refused for its size, not for missing bytes.
  auto name = fixtures::Pattern(static_cast<size_t>(nameLength + 1), 9);
  laid.bytes.insert(laid.bytes.end(), name.begin(), name.end());
  fixtures::TempFolder folder;
  const std::string path = folder.write("big.ttf", laid.bytes);

  fonts::Face exact = laid.face;
  exact.Tables.back().Length = nameLength;
  fonts::Face over = laid.face;
  over.Tables.back().Length = nameLength + 1;
  // Without a different index the two faces could not be told apart by id.
  over.Index = 1;  // same file, another id
  auto exactFace = Share(exact, path, "Exact");
  auto overFace = Share(over, path, "Over");

  Options o;
  // Captures by reference, which holds because both faces are declared before the helper and
  // outlive it.
  o.Scan = [&] {
    catalogue::Result r;
    r.Families = {FamilyOf(exactFace), FamilyOf(overFace)};
    return r;
  };
  auto helper = New(std::move(o));
  Response ok = helper->ServeHTTP(Get("/v1/record/" + FaceID(*exactFace)));
  EXPECT_EQ(ok.Status, 200);
  EXPECT_EQ(Header(ok, "Content-Length"), std::to_string(fonts::kMaxRecordBytes));
  EXPECT_EQ(BodyOf(ok).size(), static_cast<size_t>(fonts::kMaxRecordBytes));
  Response big = helper->ServeHTTP(Get("/v1/record/" + FaceID(*overFace)));
  EXPECT_EQ(big.Status, 422);
  EXPECT_EQ(BodyOf(big), errorBody("too_large"));
  // A file has no such limit.
  EXPECT_EQ(helper->ServeHTTP(Get("/v1/file/" + FaceID(*overFace))).Status, 200);
}

TEST_F(Handler, PingImage) {
  Response res = serve(Get("/v1/ping.gif"));
  EXPECT_EQ(res.Status, 200);
  EXPECT_EQ(hexOf(BodyOf(res)), kPingHex);
  EXPECT_EQ(BodyOf(res).size(), 42u);
  EXPECT_EQ(Header(res, "Content-Type"), "image/gif");
  // Lets a page of another site load the image, in line with the route being open to any origin.
  EXPECT_EQ(Header(res, "Cross-Origin-Resource-Policy"), "cross-origin");
  EXPECT_EQ(Header(res, "Content-Length"), "42");
}

TEST_F(Handler, TheBridgeAnswer) {
  // Asked twice, because one answer cannot show that the nonce changes.
  Response a = serve(Get("/bridge"));
  Response b = serve(Get("/bridge"));
  ASSERT_EQ(a.Status, 200);
  EXPECT_EQ(Header(a, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(Header(a, "Referrer-Policy"), "no-referrer");
  std::string nonces[2];
  int i = 0;
  for (const Response* res : {&a, &b}) {
    const std::string policy = Header(*res, "Content-Security-Policy").value_or("");
    const std::string start = "script-src 'nonce-";
    const size_t at = policy.find(start);
    ASSERT_NE(at, std::string::npos) << policy;
    // 24 characters ending in "==" is the base64 form of 16 bytes: five full groups of three and
    // one byte left over.
    const std::string nonce = policy.substr(at + start.size(), 24);
    EXPECT_TRUE(nonce.ends_with("==")) << nonce;
    // Script and style must name the same nonce, since the page is written with a single one.
    EXPECT_NE(policy.find("style-src 'nonce-" + nonce + "'"), std::string::npos);
    // The same nonce in both attributes of the page.
    size_t found = 0;
    for (size_t p = BodyOf(*res).find("nonce=\"" + nonce + "\""); p != std::string::npos;
         p = BodyOf(*res).find("nonce=\"" + nonce + "\"", p + 1))
      ++found;
    EXPECT_EQ(found, 2u);
    nonces[i++] = nonce;
  }
  // A repeated nonce would let a value read from one page work in the next.
  EXPECT_NE(nonces[0], nonces[1]);
  // The page receives the allowed origins as a JSON array, in the order of the options.
  EXPECT_NE(BodyOf(a).find(R"(["https://morvanta.com","http://localhost:3000"])"),
            std::string::npos);
}

TEST_F(Handler, ACrashAfterTheGateAnswersFailed) {
  // The hand-out operation runs inside the guard; std::bad_alloc is caught like any other.
  Options o;
  o.Scan = [this] { return faces.result(); };
  o.Origins = {kSite};
  // Throws after the scan or the record has succeeded, so the failure comes from inside a route
  // that was about to answer 200.
  o.Log = [](const HandOut&) { throw std::bad_alloc(); };
  auto throwing = New(std::move(o));
  for (const std::string& target : {std::string("/v1/fonts"), "/v1/record/" + idOf(faces.full)}) {
    SCOPED_TRACE(target);
    Response res = throwing->ServeHTTP(With(Get(target), [](Request& r) { r.Origin = kSite; }));
    EXPECT_EQ(res.Status, 500);
    EXPECT_EQ(BodyOf(res), errorBody("failed"));
    EXPECT_EQ(Header(res, "Content-Type"), "application/json; charset=utf-8");
    // The length belongs to the error body, not to the list or record that was being prepared.
    EXPECT_EQ(Header(res, "Content-Length"), "18");
    // These headers were set before the route began and are restored with the answer as it stood
    // then. The outermost guard is told only whether the request is a HEAD, so it could not name
    // the origin; seeing it here shows that the inner one caught the throw.
    EXPECT_EQ(Header(res, "Vary"), "Origin");
    EXPECT_EQ(Header(res, "Access-Control-Allow-Origin"), kSite);
    EXPECT_EQ(Header(res, "Cache-Control"), "no-store");
    EXPECT_EQ(Header(res, "X-Content-Type-Options"), "nosniff");
  }
}

TEST_F(Handler, AScanThatThrowsAnswersFailedAndTheNextRequestScansAgain) {
  failScan = true;
  Response res = serve(Get("/v1/fonts"));
  EXPECT_EQ(res.Status, 500);
  EXPECT_EQ(BodyOf(res), errorBody("failed"));
  EXPECT_EQ(Header(res, "Vary"), "Origin");
  res = serve(Get("/v1/record/" + idOf(faces.full)));
  EXPECT_EQ(res.Status, 500);
  // The failed scan left nothing held, so the record request had to scan for itself and failed in
  // turn. The error is not remembered.
  EXPECT_EQ(scans, 2);
  failScan = false;
  EXPECT_EQ(serve(Get("/v1/fonts")).Status, 200);
  // Once scanning works again the next request recovers with the same helper, with no restart or
  // ?fresh.
  EXPECT_EQ(scans, 3);
}

}  // namespace
}  // namespace service

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "service/helper.h"
#include "service/service_test_fixture.h"

namespace service {
namespace {

using namespace service::testing;
using namespace std::chrono_literals;

// Polls until done() holds, for at most 20 s (a guard against a hang, not a timing check).
template <typename Done>
bool eventually(Done done) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A gate a scan waits at until the test opens it.
struct Gate {
  std::promise<void> opened;
  std::shared_future<void> waiting = opened.get_future().share();
  void open() { opened.set_value(); }
};

// The scans a test lets happen, one step per scan: what it gives, whether it waits at its
// gate first, whether it then throws.
class Scans {
 public:
  struct Step {
    catalogue::Result result;
    bool waits = false;
    bool throws = false;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  };

  // Scan number n (counting from 1).
  Step& step(int n) {
    std::lock_guard lock(mu_);
    while (static_cast<int>(steps_.size()) < n) steps_.emplace_back();
    return steps_[static_cast<size_t>(n - 1)];
  }
  void open(int n) { step(n).gate->open(); }
  int started() const { return started_; }

  std::function<catalogue::Result()> func() {
    return [this] {
      const int n = ++started_;
      Step s = step(n);
      if (s.waits) s.gate->waiting.wait();
      if (s.throws) throw std::runtime_error("scan " + std::to_string(n) + " failed");
      return s.result;
    };
  }

 private:
  std::mutex mu_;
  std::deque<Step> steps_;
  std::atomic<int> started_{0};
};

constexpr int64_t kFirst = 1, kSecond = 2;

// A result told apart from others by a number carried into its body (a default result has 0).
catalogue::Result namedResult(int64_t marker) {
  catalogue::Result r;
  r.Hidden.Families = marker;
  return r;
}

class ScanCache : public ::testing::Test {
 public:
  std::shared_ptr<Helper> make(std::chrono::nanoseconds maxAge = 15s) {
    Options o;
    o.Scan = scans.func();
    o.MaxAge = maxAge;
    o.Now = [this] { return clock.now(); };
    return New(std::move(o));
  }
  Scans scans;
  FakeClock clock;
};

TEST_F(ScanCache, TenConcurrentReadsShareOneScan) {
  auto helper = make();
  scans.step(1).waits = true;
  scans.step(1).result = namedResult(kFirst);
  std::vector<std::future<StatePtr>> reads;
  for (int i = 0; i < 10; ++i)
    reads.push_back(std::async(std::launch::async, [&] { return helper->scans().Read(false); }));
  ASSERT_TRUE(eventually([&] { return scans.started() == 1 && helper->scans().waiting() == 9; }));
  scans.open(1);
  std::vector<StatePtr> states;
  for (auto& r : reads) states.push_back(r.get());
  for (const StatePtr& s : states) EXPECT_EQ(s, states.front());
  EXPECT_EQ(states.front()->list.body.Hidden.Families, kFirst);
  EXPECT_EQ(scans.started(), 1);
  EXPECT_EQ(helper->scans().waiting(), 0);
}

TEST_F(ScanCache, AgeCountsFromTheEndOfTheScanAndIsStrictlyBelowMaxAge) {
  struct Case {
    std::chrono::nanoseconds age;
    bool rescans;
  };
  const Case cases[] = {
      {0s, false}, {14s, false}, {15s - 1ns, false}, {15s, true}, {16s, true}, {1h, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age.count());
    Scans local;
    Options o;
    o.Scan = [&] {
      auto r = local.func()();
      clock.advance(30s);  // a long scan: the age counts from its end, not its start
      return r;
    };
    o.Now = [this] { return clock.now(); };
    auto helper = New(std::move(o));
    StatePtr first = helper->scans().Read(false);
    clock.advance(c.age);
    StatePtr again = helper->scans().Read(false);
    EXPECT_EQ(local.started(), c.rescans ? 2 : 1);
    EXPECT_EQ(again == first, !c.rescans);
    // The per-face routes and hello never rescan, however old the state.
    EXPECT_EQ(helper->scans().last(), again);
  }
}

TEST_F(ScanCache, FreshAlwaysScansWhenNoneIsUnderWay) {
  auto helper = make();
  StatePtr first = helper->scans().Read(false);
  StatePtr second = helper->scans().Read(true);
  EXPECT_NE(first, second);
  EXPECT_EQ(scans.started(), 2);
  EXPECT_EQ(helper->scans().last(), second);
}

TEST_F(ScanCache, FreshDuringAScanWaitsForThatScan) {
  auto helper = make();
  helper->scans().Read(false);
  scans.step(2).waits = true;
  scans.step(2).result = namedResult(kSecond);
  auto rescan = std::async(std::launch::async, [&] { return helper->scans().Read(true); });
  ASSERT_TRUE(eventually([&] { return scans.started() == 2; }));
  auto fresh = std::async(std::launch::async, [&] { return helper->scans().Read(true); });
  ASSERT_TRUE(eventually([&] { return helper->scans().waiting() == 1; }));
  scans.open(2);
  StatePtr got = fresh.get();
  EXPECT_EQ(got, rescan.get());
  EXPECT_EQ(got->list.body.Hidden.Families, kSecond);
  EXPECT_EQ(scans.started(), 2);
}

TEST_F(ScanCache, ReadyWaitsForTheScanUnderWay) {
  auto helper = make();
  scans.step(1).waits = true;
  scans.step(1).result = namedResult(kFirst);
  auto request = std::async(std::launch::async, [&] { return helper->scans().Read(false); });
  ASSERT_TRUE(eventually([&] { return scans.started() == 1; }));
  auto ready = std::async(std::launch::async, [&] { return helper->Ready(); });
  ASSERT_TRUE(eventually([&] { return helper->scans().waiting() == 1; }));
  scans.open(1);
  EXPECT_EQ(ready.get()->Hidden.Families, kFirst);
  request.get();
  EXPECT_EQ(scans.started(), 1);
  // With a state in place Ready still scans anew.
  EXPECT_EQ(helper->Ready()->Hidden.Families, 0);
  EXPECT_EQ(scans.started(), 2);
}

TEST_F(ScanCache, AFirstScanThatThrowsReachesEveryWaiterAndLeavesNoScanUnderWay) {
  auto helper = make();
  scans.step(1).waits = true;
  scans.step(1).throws = true;
  std::vector<std::future<StatePtr>> reads;
  reads.push_back(std::async(std::launch::async, [&] { return helper->scans().Read(false); }));
  ASSERT_TRUE(eventually([&] { return scans.started() == 1; }));
  reads.push_back(std::async(std::launch::async, [&] { return helper->scans().Read(true); }));
  reads.push_back(std::async(std::launch::async, [&] { return helper->scans().Read(false); }));
  ASSERT_TRUE(eventually([&] { return helper->scans().waiting() == 2; }));
  scans.open(1);
  for (auto& r : reads) EXPECT_THROW(r.get(), std::runtime_error);
  EXPECT_EQ(helper->scans().waiting(), 0);
  EXPECT_EQ(helper->scans().last(), nullptr);
  // The next request starts a new scan, which works.
  scans.step(2).result = namedResult(kSecond);
  EXPECT_EQ(helper->scans().Read(false)->list.body.Hidden.Families, kSecond);
  EXPECT_EQ(scans.started(), 2);
}

TEST_F(ScanCache, ARescanThatThrowsLeavesThePreviousState) {
  auto helper = make();
  scans.step(1).result = namedResult(kFirst);
  StatePtr first = helper->scans().Read(false);
  scans.step(2).waits = true;
  scans.step(2).throws = true;
  auto starter = std::async(std::launch::async, [&] { return helper->scans().Read(true); });
  ASSERT_TRUE(eventually([&] { return scans.started() == 2; }));
  auto waiter = std::async(std::launch::async, [&] { return helper->scans().Read(true); });
  ASSERT_TRUE(eventually([&] { return helper->scans().waiting() == 1; }));
  scans.open(2);
  EXPECT_EQ(starter.get(), first);
  EXPECT_EQ(waiter.get(), first);
  EXPECT_EQ(helper->scans().last(), first);
  EXPECT_EQ(helper->scans().Read(true)->list.body.Hidden.Families, 0);  // scan 3 runs
  EXPECT_EQ(scans.started(), 3);
}

// The routes over the cache: which requests wait for a scan and which table they use.
class RoutesOverTheCache : public ScanCache {
 public:
  std::shared_ptr<Helper> make() {
    Options o;
    o.Scan = scans.func();
    o.Now = [this] { return clock.now(); };
    return New(std::move(o));
  }
  // The answer of a request that must not wait for the scan under way.
  static Response atOnce(const std::shared_ptr<Helper>& helper, const Request& req) {
    auto answer = std::async(std::launch::async, [&] { return helper->ServeHTTP(req); });
    if (answer.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << req.Target << " waited for the scan";
      std::abort();  // the scan's gate stays shut; the test cannot go on
    }
    return answer.get();
  }
  FixtureFaces faces;
};

TEST_F(RoutesOverTheCache, HelloDuringTheFirstScanAnswersAtOnce) {
  auto helper = make();
  scans.step(1).waits = true;
  scans.step(1).result = faces.result();
  auto list = std::async(std::launch::async, [&] { return helper->ServeHTTP(Get("/v1/fonts")); });
  ASSERT_TRUE(eventually([&] { return scans.started() == 1; }));
  Response hello = atOnce(helper, Get("/v1/hello"));
  EXPECT_NE(hello.Body.find(R"("os":null)"), std::string::npos) << hello.Body;
  for (const char* open : {"/bridge", "/v1/ping.gif"})
    EXPECT_EQ(atOnce(helper, Get(open)).Status, 200);

  // A per-face request before any scan has finished waits for the first one.
  auto record = std::async(std::launch::async, [&] {
    return helper->ServeHTTP(Get("/v1/record/" + FaceID(*faces.full)));
  });
  ASSERT_TRUE(eventually([&] { return helper->scans().waiting() == 1; }));
  scans.open(1);
  EXPECT_EQ(list.get().Status, 200);
  EXPECT_EQ(record.get().Status, 200);
  EXPECT_EQ(scans.started(), 1);
}

TEST_F(RoutesOverTheCache, PerFaceRequestsDuringARescanUseThePreviousTable) {
  auto helper = make();
  scans.step(1).result = faces.result();
  const std::string record = "/v1/record/" + FaceID(*faces.full);
  ASSERT_EQ(helper->ServeHTTP(Get("/v1/fonts")).Status, 200);
  // The rescan finds the face gone from the catalogue.
  scans.step(2).waits = true;
  scans.step(2).result = namedResult(kSecond);
  auto rescan =
      std::async(std::launch::async, [&] { return helper->ServeHTTP(Get("/v1/fonts?fresh")); });
  ASSERT_TRUE(eventually([&] { return scans.started() == 2; }));
  EXPECT_EQ(atOnce(helper, Get(record)).Status, 200);
  EXPECT_EQ(atOnce(helper, Get("/v1/features/" + FaceID(*faces.full))).Status, 200);
  scans.open(2);
  EXPECT_EQ(rescan.get().Status, 200);
  EXPECT_EQ(helper->ServeHTTP(Get(record)).Status, 404);
  // However old the state grows, per-face requests never rescan.
  clock.advance(1h);
  EXPECT_EQ(helper->ServeHTTP(Get(record)).Status, 404);
  EXPECT_EQ(scans.started(), 2);
}

// A scan that offers its list before it ends: list requests waiting for it, and those that come
// while it still runs, are answered with that list at once; per-face requests still wait for
// the scan, and once it ends every list comes from its state.
TEST_F(RoutesOverTheCache, AnOfferedListAnswersTheListRequestsBeforeTheScanEnds) {
  std::vector<int64_t> logged;
  std::mutex logMu;
  Options o;
  o.Scan = scans.func();
  o.Now = [this] { return clock.now(); };
  o.Log = [&](const HandOut& h) {
    std::lock_guard lock(logMu);
    if (h.Kind == HandOutKind::List) logged.push_back(h.Families);
  };
  auto helper = New(std::move(o));
  scans.step(1).waits = true;
  scans.step(1).result = faces.result();
  auto ready = std::async(std::launch::async, [&] { return helper->Ready(); });
  ASSERT_TRUE(eventually([&] { return scans.started() == 1; }));
  // Nothing to offer to before a list request waits; an offer then is kept for later ones.
  auto waiting =
      std::async(std::launch::async, [&] { return helper->ServeHTTP(Get("/v1/fonts")); });
  auto record = std::async(std::launch::async, [&] {
    return helper->ServeHTTP(Get("/v1/record/" + FaceID(*faces.full)));
  });
  ASSERT_TRUE(eventually([&] { return helper->scans().waiting() == 2; }));
  EXPECT_FALSE(helper->ServeAtOnce(Get("/v1/fonts")));
  helper->scans().Offer({std::make_shared<const std::string>("{\"early\":true}"), 7});
  ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
  const Response early = waiting.get();
  EXPECT_EQ(early.Status, 200);
  auto sent = [](const Response& r) { return r.Shared ? *r.Shared : r.Body; };
  EXPECT_EQ(sent(early), "{\"early\":true}");
  const Response later = atOnce(helper, Get("/v1/fonts?fresh"));
  EXPECT_EQ(sent(later), "{\"early\":true}");
  // The offered list answers only lists: the per-face table is the scan's.
  EXPECT_EQ(record.wait_for(0s), std::future_status::timeout);
  EXPECT_FALSE(helper->ServeAtOnce(Get("/v1/fonts")));

  scans.open(1);
  EXPECT_EQ(record.get().Status, 200);
  ready.get();
  const Response after = helper->ServeHTTP(Get("/v1/fonts"));
  EXPECT_EQ(sent(after), *helper->scans().last()->listJSON);
  EXPECT_NE(sent(after), sent(early));
  // An offer with no scan under way changes nothing.
  helper->scans().Offer({std::make_shared<const std::string>("{}"), 1});
  EXPECT_EQ(sent(helper->ServeHTTP(Get("/v1/fonts"))), sent(after));
  std::lock_guard lock(logMu);
  EXPECT_EQ(logged,
            (std::vector<int64_t>{7, 7, static_cast<int64_t>(faces.result().Families.size()),
                                  static_cast<int64_t>(faces.result().Families.size())}));
}

TEST(NewDefaults, FillsWhatIsMissingAndKeepsWhatIsGiven) {
  struct Case {
    std::chrono::nanoseconds given, kept;
  };
  for (const Case& c : {Case{0s, 15s}, Case{5s, 5s}, Case{1ms, 1ms}}) {
    Options o;
    o.MaxAge = c.given;
    EXPECT_EQ(New(std::move(o))->options().MaxAge, c.kept);
  }
  auto defaults = New({});
  EXPECT_EQ(defaults->options().Origins,
            (std::vector<std::string>{MH_DEFAULT_ORIGIN_0, MH_DEFAULT_ORIGIN_1}));
  ASSERT_TRUE(defaults->options().Log);
  defaults->options().Log(
      HandOut{HandOutKind::List, 1, nullptr});  // does nothing, and does not throw
  ASSERT_TRUE(defaults->options().Now);
  EXPECT_EQ(defaults->scans().last(), nullptr);
  EXPECT_EQ(defaults->scans().waiting(), 0);

  Options given;
  given.Origins = {"http://localhost:8080"};
  given.Version = "1.2.3";
  given.Kind = "";
  auto kept = New(std::move(given));
  EXPECT_EQ(kept->options().Origins, std::vector<std::string>{"http://localhost:8080"});
  EXPECT_EQ(kept->options().Version, "1.2.3");
  EXPECT_FALSE(kept->options().Scan);
}

}  // namespace
}  // namespace service

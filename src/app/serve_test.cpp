/*
 * Runs serveUntil with its collaborators faked, so no socket, browser or real 15 s wait is
 * involved, while the log capture and the pid file in a temporary folder are real. Each test
 * scripts what listening answers, lets the loop run and then compares the log lines and what the
 * fakes recorded. Once a port is claimed the loop blocks until the stop, so those tests run it on
 * a second thread; a script that ends in another app's hello, or a wait that reports the stop,
 * returns by itself and is called directly. Tests of the service options use that short path too:
 * they keep the options handed to newHelper and call their operations after the loop has returned.
 */
#include "app/serve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <span>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "fixtures/log_capture.h"
#include "platform/process.h"
#include "platform/stop.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Compared with the pid file's whole content, so a line break or padding in the file would fail
// the tests.
const std::string kOwnID = std::to_string(platform::CurrentProcessID());

// The port loop decides on Kind and Port alone: Kind "app" ends it, while another one, the empty
// string included, makes it wait and try again.
service::Hello helloOf(std::string kind, std::string version, int port) {
  service::Hello h;
  h.App = service::kAppName;
  h.Kind = std::move(kind);
  h.Version = std::move(version);
  h.Port = port;
  return h;
}

// Fakes for every collaborator, with what they were asked recorded. Listen answers from a
// script; the last answer repeats.
struct Fakes {
  fixtures::LogCapture log;
  fixtures::TempFolder data;
  app a;
  // Needs at least one answer before the loop starts, since listen takes the front without
  // checking.
  std::deque<Claimed> script;
  // One entry per failed try, so its size counts the tries that found no port.
  std::vector<std::chrono::milliseconds> waits;
  // What the fake wait returns; true plays a stop that comes between two tries.
  bool stopInWait = false;
  std::vector<std::pair<std::string, size_t>> opened;  // address, log lines written before
  // Filled when the loop calls newHelper, before a port is tried, and kept after the loop has
  // ended.
  service::Options options;
  service::Body body;
  // The families in body are spans into this vector, and copies of body still point here, so it
  // must neither be resized nor go away while a body is in use.
  std::vector<service::FaceJSON> faces = std::vector<service::FaceJSON>(4);  // the body's
  // Shared rather than a plain member because the loop detaches the thread that sets it: that
  // thread may still run when the Fakes are gone.
  std::shared_ptr<std::atomic<bool>> served = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<int>> siteFetches = std::make_shared<std::atomic<int>>(0);
  std::vector<std::optional<catalogue::OSLists>> scannedWith;
  // The hand-out batch's callbacks, held instead of timed; a test runs one by hand to make the
  // batch write.
  std::vector<std::function<void()>> timers;
  std::string pidDuringReady;

  Fakes() {
    a.data = data.path();
    a.log = log.logger();
    a.ports = {36001, 36002, 36003};
    a.origins = {"https://a.example", "https://www.a.example"};
    // Not Windows, so the scan operation leaves the site's lists alone unless a test changes this.
    a.env.OS = catalogue::OS::Linux;
    a.site = "https://a.example";
    body.ReadFrom = catalogue::ReadFrom::Fontconfig;
    body.Families.resize(2);
    // Three faces and one: the start line must add them up to 4 fonts in 2 families.
    body.Families[0].Faces = std::span(faces).first(3);
    body.Families[1].Faces = std::span(faces).last(1);
  }

  // Static, and the closure holds only the flag, so the detached thread never touches the Fakes.
  // It returns at once; the loop stays up because it waits for the stop, not for the server.
  static Claimed claim(uint16_t port, std::shared_ptr<std::atomic<bool>> served) {
    return Claim{
        port, [served](std::shared_ptr<service::Helper>, platform::StopToken) { *served = true; }};
  }

  // Most of these closures capture this, so the Fakes must outlive the loop and any later call of
  // the options. The retry delay keeps its default of 15 s, which is what wait then records.
  ServeSeams seams() {
    ServeSeams s;
    s.listen = [this](const std::vector<uint16_t>& ports) {
      EXPECT_EQ(ports, a.ports);
      Claimed next = script.front();
      if (script.size() > 1) script.pop_front();
      return next;
    };
    // A null Helper is enough: the loop only passes it on to ready and serve, both fakes, and an
    // early list offered to it finds no Helper and is dropped.
    s.newHelper = [this](service::Options o) {
      options = std::move(o);
      return std::shared_ptr<service::Helper>();
    };
    // Called after a port is claimed and before the start lines, which makes it the moment to look
    // at the pid file while the loop is serving.
    s.ready = [this](const std::shared_ptr<service::Helper>&) {
      if (const auto pid = PidPathOf(a)) pidDuringReady = fixtures::ContentsOf(*pid);
      return std::make_shared<const service::Body>(body);
    };
    // Returns at once, so a scripted 15 s wait costs no time. It ignores the token: only
    // stopInWait ends a loop that finds no port.
    s.wait = [this](platform::StopToken, std::chrono::milliseconds d) {
      waits.push_back(d);
      return stopInWait;
    };
    s.openURL = [this](const std::string& address) {
      opened.emplace_back(address, log.lines().size());
    };
    s.siteLists = [fetches = siteFetches](const std::string&) -> std::optional<catalogue::OSLists> {
      // The first fetch fails, the later ones succeed.
      if ((*fetches)++ == 0) return std::nullopt;
      return catalogue::OSLists{catalogue::WindowsLists{{"arial"}, {}}};
    };
    s.scan = [this](const catalogue::Env&, const std::optional<catalogue::OSLists>& lists,
                    const std::function<void(service::EarlyList)>&) {
      scannedWith.push_back(lists);
      return catalogue::Result{};
    };
    s.timer = [this](std::chrono::milliseconds, std::function<void()> fire) {
      timers.push_back(std::move(fire));
    };
    return s;
  }

  // serveUntil on its own thread until the listening line is written, then the stop.
  void serveThenStop(bool open) {
    // The script must end in an answer that ends the port loop, such as a claim. With a last
    // answer of taken ports the fake wait would let the loop spin forever, and the join below
    // would hang.
    platform::StopSource stop;
    std::thread loop(
        [&] { serveUntil(stop.get_token(), a, open, "https://a.example/app/fonts/", seams()); });
    // Bounded at 500 times 10 ms, about 5 s. A stop that arrives before the page is opened does no
    // harm, as the loop looks at the stop only after that step.
    for (int i = 0; i < 500; ++i) {
      const auto lines = log.lines();
      if (!lines.empty() && lines.back().starts_with("Listening")) break;
      std::this_thread::sleep_for(10ms);
    }
    stop.request_stop();
    // The fakes' plain members are written on the loop's thread without a lock; tests may read
    // them only after this join.
    loop.join();
  }
};

// The ports come from the app's own list; the error text in the script never reaches the log.
const std::string kTakenLine =
    "Ports [36001 36002 36003] are taken by other programs: trying again every 15 seconds.";
const std::string kOtherLine =
    "Another Morvanta helper runs on port 36002, probably in a Terminal window: this one starts "
    "once it stops.";
const std::string kStartLine =
    "Started (version 0.1.3): 2 font families (4 fonts) found, read through fontconfig.";
const std::string kListeningLine =
    "Listening on port 36003, for pages of https://a.example, https://www.a.example.";

TEST(ServeUntil, WaitsForATakenPortThenServesUntilTheStop) {
  Fakes f;
  f.script = {std::string("ports taken by other programs"),
              std::string("ports taken by other programs"), Fakes::claim(36003, f.served)};
  f.serveThenStop(true);
  // The taken line once, however many tries; each retry after the 15 s wait.
  EXPECT_EQ(f.log.lines(),
            (std::vector<std::string>{kTakenLine, kStartLine, kListeningLine, "Stopped."}));
  EXPECT_EQ(f.waits, (std::vector<std::chrono::milliseconds>{15s, 15s}));
  EXPECT_TRUE(*f.served);
  // The page opens after the start and listening lines, once.
  ASSERT_EQ(f.opened.size(), 1u);
  // Three lines stood in the log at that moment: taken, started and listening.
  EXPECT_EQ(f.opened[0], std::make_pair(std::string("https://a.example/app/fonts/"), size_t{3}));
  // The pid file held this process's id, without a line break, and is gone at the end.
  EXPECT_EQ(f.pidDuringReady, kOwnID);
  EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(PidPathOf(f.a).value())));
}

TEST(ServeUntil, EachChangeOfSituationWritesItsLineAgain) {
  Fakes f;
  const std::string taken = "ports taken by other programs";
  // Six answers, five of them failures, so five waits. A line is compared only with the one just
  // before it: the repeats of the first two situations are silent, but the other helper's return
  // after the taken ports is written again.
  f.script = {helloOf("terminal", "9.9", 36002), helloOf("terminal", "9.9", 36002), taken, taken,
              helloOf("", "1.0", 36002),         Fakes::claim(36003, f.served)};
  f.serveThenStop(false);
  EXPECT_EQ(f.log.lines(), (std::vector<std::string>{kOtherLine, kTakenLine, kOtherLine, kStartLine,
                                                     kListeningLine, "Stopped."}));
  EXPECT_EQ(f.waits.size(), 5u);
  EXPECT_TRUE(f.opened.empty());  // the login item opens nothing
}

TEST(ServeUntil, AnotherAppOnAPortEndsThisOne) {
  for (const bool open : {false, true}) {
    // The same version and an older one: neither changes the outcome, since only the kind is
    // looked at.
    for (const std::string version : {"0.1.3", "0.0.9"}) {
      Fakes f;
      f.script = {helloOf("app", version, 36002)};
      serveUntil(platform::StopToken(), f.a, open, "https://a.example/app/fonts/", f.seams());
      EXPECT_EQ(
          f.log.lines(),
          (std::vector<std::string>{"Morvanta Helper runs already (port 36002): this one stops."}));
      EXPECT_EQ(f.opened.size(), open ? 1u : 0u) << version;
      EXPECT_TRUE(f.waits.empty());
      EXPECT_FALSE(*f.served);
      EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(PidPathOf(f.a).value())));
    }
  }
}

TEST(ServeUntil, AnotherAppKeepsItsPidFile) {
  // The instance that serves wrote its id first; removal finds it by that id, so a second start
  // that gives way leaves the file as it found it.
  Fakes f;
  fixtures::WriteFile(PidPathOf(f.a).value(), "4242");
  f.script = {helloOf("app", "0.1.3", 36002)};
  auto seams = f.seams();
  // Copied first, because the replacement below calls it.
  auto listen = seams.listen;
  std::string during;
  seams.listen = [&](const std::vector<uint16_t>& ports) {
    during = fixtures::ContentsOf(PidPathOf(f.a).value());
    return listen(ports);
  };
  serveUntil(platform::StopToken(), f.a, false, "", seams);
  // While it looked for a port, this start had put its own id in the file; giving way must bring
  // the earlier "4242" back.
  EXPECT_EQ(during, kOwnID);
  EXPECT_EQ(fixtures::ContentsOf(PidPathOf(f.a).value()), "4242");

  // One written meanwhile by yet another process stays as well.
  Fakes g;
  g.script = {helloOf("app", "0.1.3", 36002)};
  auto other = g.seams();
  auto listenOther = other.listen;
  other.listen = [&](const std::vector<uint16_t>& ports) {
    // Overwritten after this start wrote its own id, so the file no longer names this process and
    // must not be restored or removed.
    fixtures::WriteFile(PidPathOf(g.a).value(), "5151");
    return listenOther(ports);
  };
  serveUntil(platform::StopToken(), g.a, false, "", other);
  EXPECT_EQ(fixtures::ContentsOf(PidPathOf(g.a).value()), "5151");
}

TEST(ServeUntil, AStopWhileWaitingEndsWithoutStopped) {
  Fakes f;
  f.script = {std::string("ports taken by other programs")};
  f.stopInWait = true;
  // Opening is asked for here, to show that a stop before any claim also skips the page.
  serveUntil(platform::StopToken(), f.a, true, "https://a.example/app/fonts/", f.seams());
  EXPECT_EQ(f.log.lines(), (std::vector<std::string>{kTakenLine}));
  EXPECT_TRUE(f.opened.empty());
  EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(PidPathOf(f.a).value())));
}

TEST(ServeUntil, APidFileOfAnotherProcessIsLeftAlone) {
  Fakes f;
  f.script = {Fakes::claim(36003, f.served)};
  auto seams = f.seams();
  auto ready = seams.ready;
  // Another instance writes its id while this one serves.
  seams.ready = [&](const std::shared_ptr<service::Helper>& h) {
    // The space and line break around the id show that the file is left byte for byte as the other
    // process wrote it.
    fixtures::WriteFile(PidPathOf(f.a).value(), " 4242\n");
    return ready(h);
  };
  platform::StopSource stop;
  std::thread loop([&] { serveUntil(stop.get_token(), f.a, false, "", seams); });
  // The claim is the first answer, so two lines mean started and listening; ready, and with it the
  // foreign id, came before both.
  for (int i = 0; i < 500 && f.log.lines().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  stop.request_stop();
  loop.join();
  EXPECT_EQ(fixtures::ContentsOf(PidPathOf(f.a).value()), " 4242\n");
}

// Without a data folder (no absolute base for one) the loop serves all the same, and writes no pid
// file anywhere: in particular not under the working folder.
TEST(ServeUntil, WithoutADataFolderServesWithoutAPidFile) {
  Fakes f;
  f.a.data.reset();
  f.script = {Fakes::claim(36001, f.served)};
  // A file left here earlier would make the same check at the end say nothing about this run.
  ASSERT_FALSE(std::filesystem::exists("helper.pid"));
  f.serveThenStop(false);
  EXPECT_TRUE(*f.served);
  EXPECT_EQ(f.log.lines().back(), "Stopped.");
  EXPECT_EQ(PidPathOf(f.a), std::nullopt);
  EXPECT_EQ(f.pidDuringReady, "");
  EXPECT_FALSE(std::filesystem::exists("helper.pid"));
  // The temporary folder still exists though the app no longer names it, and nothing may have been
  // written there either.
  EXPECT_TRUE(std::filesystem::is_empty(fixtures::PathOf(f.data.path())));
}

#ifndef _WIN32
TEST(ServeUntil, PidFileIsPrivate) {
  Fakes f;
  f.script = {helloOf("app", "0.1.3", 36001)};
  auto seams = f.seams();
  mode_t mode = 0;
  // The mode is read while listening, as the file is gone once the loop returns. If the file
  // cannot be read the mode stays 0 and the test fails.
  seams.listen = [&](const std::vector<uint16_t>&) -> Claimed {
    struct stat st;
    if (::stat(PidPathOf(f.a).value().c_str(), &st) == 0) mode = st.st_mode & 0777;
    return helloOf("app", "0.1.3", 36001);
  };
  serveUntil(platform::StopToken(), f.a, false, "", seams);
  EXPECT_EQ(mode, 0600u);
}
#endif

TEST(ServeUntil, OptionsGivenToTheHelper) {
  Fakes f;
  f.script = {helloOf("app", "0.1.3", 36001)};
  serveUntil(platform::StopToken(), f.a, false, "", f.seams());
  EXPECT_EQ(f.options.Origins, f.a.origins);
  EXPECT_EQ(f.options.Version, "0.1.3");
  EXPECT_EQ(f.options.Kind, "app");
  EXPECT_TRUE(f.options.Background);
  EXPECT_EQ(f.options.MaxAge, std::chrono::nanoseconds(0));  // New makes it 15 s
  ASSERT_TRUE(f.options.Scan);
  ASSERT_TRUE(f.options.Log);
}

TEST(ServeUntil, ScanFetchesTheSiteListsOnWindowsUntilOneFetchSucceeds) {
  for (const catalogue::OS os : {catalogue::OS::Windows, catalogue::OS::Linux}) {
    Fakes f;
    f.a.env.OS = os;
    f.script = {helloOf("app", "0.1.3", 36001)};
    serveUntil(platform::StopToken(), f.a, false, "", f.seams());
    // The loop has already returned; the fetched lists live in a cell that the scan operation
    // itself shares.
    for (int i = 0; i < 4; ++i) f.options.Scan();
    ASSERT_EQ(f.scannedWith.size(), 4u);
    if (os == catalogue::OS::Windows) {
      // The first fetch failed, the second gave the lists; they serve from then on.
      EXPECT_EQ(*f.siteFetches, 2);
      EXPECT_FALSE(f.scannedWith[0]);
      for (int i = 1; i < 4; ++i) {
        ASSERT_TRUE(f.scannedWith[i]);
        ASSERT_TRUE(f.scannedWith[i]->Windows);
        EXPECT_EQ(f.scannedWith[i]->Windows->System, std::vector<std::string>{"arial"});
      }
    } else {
      EXPECT_EQ(*f.siteFetches, 0);
      for (const auto& lists : f.scannedWith) EXPECT_FALSE(lists);
    }
  }
}

TEST(ServeUntil, HandOutOperationLogsListsAndBatchesFaces) {
  Fakes f;
  f.script = {helloOf("app", "0.1.3", 36001)};
  serveUntil(platform::StopToken(), f.a, false, "", f.seams());
  auto face = std::make_shared<fonts::Face>();
  face->Family = "Noto Sans";
  face->Style = "Bold";
  f.options.Log({service::HandOutKind::List, 12, nullptr});
  f.options.Log({service::HandOutKind::Record, 0, face});
  f.options.Log({service::HandOutKind::List, 12, nullptr});
  f.options.Log({service::HandOutKind::File, 0, face});
  // Two faces handed out, one timer: both wait in the same batch, whatever their kind.
  ASSERT_EQ(f.timers.size(), 1u);
  // Running the timer writes the batch, which is why both font lines follow the two list lines
  // although the hand-outs alternated.
  f.timers[0]();
  EXPECT_EQ(f.log.lines(), (std::vector<std::string>{
                               "Morvanta Helper runs already (port 36001): this one stops.",
                               "The page read the list of installed fonts (12 families).",
                               "The page read the list of installed fonts (12 families).",
                               "Handed the description of 1 font to the page: Noto Sans Bold",
                               "Handed the font file of 1 font to the page: Noto Sans Bold",
                           }));
}

TEST(ServeUntil, TheServersFailuresGoToTheLog) {
  Fakes f;
  f.script = {helloOf("app", "0.1.3", 36001)};
  serveUntil(platform::StopToken(), f.a, false, "", f.seams());
  ASSERT_TRUE(f.options.LogLine);
  f.options.LogLine("A connection failed and was closed: field value too large");
  EXPECT_EQ(f.log.lines(), (std::vector<std::string>{
                               "Morvanta Helper runs already (port 36001): this one stops.",
                               "A connection failed and was closed: field value too large",
                           }));
}

TEST(ReadThrough, TextPerReadFrom) {
  using catalogue::ReadFrom;
  EXPECT_EQ(ReadThrough(ReadFrom::Registry), "the font folders and the registry of Windows");
  EXPECT_EQ(ReadThrough(ReadFrom::CoreText),
            "Core Text: the list programs and browsers on this Mac see");
  EXPECT_EQ(ReadThrough(ReadFrom::Fontconfig), "fontconfig");
  EXPECT_EQ(ReadThrough(ReadFrom::Folders), "the font folders");
}

TEST(WaitOrStop, EndsAtOnceOnTheStopAndOtherwiseAfterTheDelay) {
  platform::StopSource stopped;
  stopped.request_stop();
  // The 60 s is far longer than the test should take: a wait that missed the stop would show as a
  // long delay and then false.
  EXPECT_TRUE(WaitOrStop(stopped.get_token(), 60s));
  platform::StopSource later;
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    later.request_stop();
  });
  EXPECT_TRUE(WaitOrStop(later.get_token(), 60s));
  stopper.join();
  // The unnamed source lives until the whole expression is done, so the wait runs its 10 ms with a
  // source that could still stop it, and reports that none came.
  EXPECT_FALSE(WaitOrStop(platform::StopSource().get_token(), 10ms));
}

}  // namespace
}  // namespace app

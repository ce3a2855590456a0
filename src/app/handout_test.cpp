/*
 * Checks the wording of the hand-out line, the choice of a face's name, and the batching that
 * gathers hand-outs into one window. Most batch tests swap the real timer for one that stores its
 * callbacks, so a window ends exactly when the test fires them and no time passes. The last test
 * runs the real timer against eight threads at once. Log lines are read back from a capture whose
 * logger is handed to the batch.
 */
#include "app/handout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fixtures/log_capture.h"

namespace app {
namespace {

// A timer the test fires by hand, remembering the delay it was started with.
struct ManualTimer {
  std::vector<std::function<void()>> pending;
  std::vector<std::chrono::milliseconds> delays;
  // The returned function keeps a pointer to this object, so the timer must outlive each batch
  // that can still call add; the tests declare it before the batch for that reason.
  StartTimer seam() {
    return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      delays.push_back(delay);
      pending.push_back(std::move(fire));
    };
  }
  // The callbacks are moved out before they run, so one that started a new timer would append to
  // pending without disturbing this loop, and would wait for the next fireAll.
  void fireAll() {
    auto fires = std::move(pending);
    pending.clear();
    for (auto& fire : fires) fire();
  }
};

// Numbering starts at 1, so names(7) ends in "Face 7", the first name past the six that are shown
// and thus the "1 more" of the expected line.
std::vector<std::string> names(int n, const std::string& stem = "Face ") {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(stem + std::to_string(i));
  return out;
}

TEST(HandOutLine, SubjectCountAndTail) {
  const struct {
    std::string word;
    std::vector<std::string> names;
    std::string line;
  } cases[] = {
      {"record", {"A Regular"}, "Handed the description of 1 font to the page: A Regular"},
      {"file", {"A Regular"}, "Handed the font file of 1 font to the page: A Regular"},
      {"file", {"A", "B"}, "Handed the font files of 2 fonts to the page: A, B"},
      {"record", names(6),
       "Handed the description of 6 fonts to the page: Face 1, Face 2, Face 3, Face 4, Face 5, "
       "Face 6"},
      {"record", names(7),
       "Handed the description of 7 fonts to the page: Face 1, Face 2, Face 3, Face 4, Face 5, "
       "Face 6 and 1 more"},
      {"file", names(8),
       "Handed the font files of 8 fonts to the page: Face 1, Face 2, Face 3, Face 4, Face 5, "
       "Face 6 and 2 more"},
      {"record", {"A", "A", "A"}, "Handed the description of 3 fonts to the page: A, A, A"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HandOutLine(c.word, c.names), c.line) << c.word << " " << c.names.size();
}

TEST(FaceName, FirstNameThatIsThere) {
  auto face = [](std::string family, std::string style, std::string full, std::string ps,
                 std::string path) {
    fonts::Face f;
    f.Family = std::move(family);
    f.Style = std::move(style);
    f.FullName = std::move(full);
    f.PostscriptName = std::move(ps);
    f.Path = std::move(path);
    return f;
  };
#ifdef _WIN32
  const std::string path = "C:\\Windows\\Fonts\\arial.ttf";
#else
  const std::string path = "/usr/share/fonts/arial.ttf";
#endif
  // The full name and the PostScript name differ from "Family Style" in these cases, so a result
  // shows which step of the fallback gave it. A style without a family is passed over just like a
  // family without a style.
  const struct {
    fonts::Face face;
    std::string name;
  } cases[] = {
      {face("Arial", "Bold", "Arial Bold Full", "Arial-Bold", path), "Arial Bold"},
      {face("Arial", "", "Arial Full", "Arial-PS", path), "Arial Full"},
      {face("", "Bold", "", "Arial-PS", path), "Arial-PS"},
      // A family but nothing else: the file names it.
      {face("Arial", "", "", "", path), "arial.ttf"},
      {face("", "", "", "", "bare.otf"), "bare.otf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FaceName(c.face), c.name);
}

TEST(Batch, OneWindowGivesOneLinePerWordRecordFirst) {
  fixtures::LogCapture log;
  ManualTimer timer;
  auto b = NewBatch(log.logger(), timer.seam());
  // "file" arrives first on purpose: the record line still leads because flush fixes the order. R1
  // is added twice and counted twice, as repeats are kept.
  b->add("file", "F1");
  b->add("record", "R1");
  b->add("file", "F2");
  b->add("record", "R1");
  // One timer for the window, of 1.5 s, however many hand-outs arrive in it.
  ASSERT_EQ(timer.pending.size(), 1u);
  EXPECT_EQ(timer.delays[0], std::chrono::milliseconds(1500));
  EXPECT_TRUE(log.lines().empty());
  timer.fireAll();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Handed the description of 2 fonts to the page: R1, R1",
                             "Handed the font files of 2 fonts to the page: F1, F2",
                         }));
}

TEST(Batch, HandOutAfterTheFlushStartsANewWindow) {
  fixtures::LogCapture log;
  ManualTimer timer;
  auto b = NewBatch(log.logger(), timer.seam());
  b->add("record", "A");
  timer.fireAll();
  // An empty flush (a stray timer) writes nothing.
  b->flush();
  EXPECT_EQ(log.lines().size(), 1u);
  b->add("record", "B");
  // fireAll emptied pending, so a count of 1 here means that the flush cleared the running flag
  // and this add started another timer.
  ASSERT_EQ(timer.pending.size(), 1u);  // a fresh timer
  b->add("file", "C");
  EXPECT_EQ(timer.pending.size(), 1u);
  timer.fireAll();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Handed the description of 1 font to the page: A",
                             "Handed the description of 1 font to the page: B",
                             "Handed the font file of 1 font to the page: C",
                         }));
}

TEST(Batch, GoneBeforeItsTimerFiresWritesNothing) {
  fixtures::LogCapture log;
  ManualTimer timer;
  auto b = NewBatch(log.logger(), timer.seam());
  b->add("record", "A");
  // This drops the only strong reference. The stored callback holds a weak one, so its lock fails
  // and flush is never reached.
  b.reset();
  timer.fireAll();
  EXPECT_TRUE(log.lines().empty());
}

// The real timer, in real time: hand-outs from many threads within one window give one line per
// word, never more than two lines in the window.
TEST(Batch, RealTimerManyHandOutsAtMostTwoLines) {
  fixtures::LogCapture log;
  auto b = NewBatch(log.logger());
  std::vector<std::thread> threads;
  // Each thread makes 25 hand-outs: i runs from 0 to 24, giving 12 odd values for "record" and 13
  // even ones for "file". Eight threads make 96 and 104, and with six names shown the record line
  // ends in 90 more.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      std::string name = "T";
      name += std::to_string(t);
      for (int i = 0; i < 25; ++i) b->add(i % 2 ? "record" : "file", name);
    });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(log.lines().empty());  // nothing before the window has passed
  // The window of 1500 ms counts from the first add, so this wait leaves at least 700 ms for the
  // detached thread to wake and write.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("Handed the description of 96 fonts to the page: ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" and 90 more")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("Handed the font files of 104 fonts to the page: ")) << lines[1];
}

}  // namespace
}  // namespace app

#include "app/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"
#include "platform/file_writes.h"
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/text.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace app {
namespace {

// The log's path inside folder.
std::string logIn(const fixtures::TempFolder& folder) {
  return platform::JoinPath({folder.path(), "helper.log"});
}

TEST(LogLine, DateTimeMessageAndOneLineBreak) {
  const struct {
    platform::LocalTime t;
    std::string_view message, line;
  } cases[] = {
      {{2026, 1, 2, 3, 4, 5}, "Started.", "2026/01/02 03:04:05 Started.\n"},
      {{2026, 12, 31, 23, 59, 59},
       "ends with a break\n",
       "2026/12/31 23:59:59 ends with a break\n"},
      {{999, 10, 10, 0, 0, 0}, "", "0999/10/10 00:00:00 \n"},
      {{2026, 6, 7, 8, 9, 10}, "two\nlines", "2026/06/07 08:09:10 two\nlines\n"},
      {{2026, 6, 7, 8, 9, 10}, "\n\n", "2026/06/07 08:09:10 \n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogLine(c.t, c.message), c.line);
}

TEST(Logger, StampsWithTheClockGiven) {
  fixtures::TempFolder folder;
  const std::string path = platform::JoinPath({folder.path(), "x.log"});
  auto file = platform::AppendFile::Open(path);
  ASSERT_TRUE(file);
  int calls = 0;
  Logger log(std::move(*file), [&] { return platform::LocalTime{2026, 3, 4, 5, 6, ++calls}; });
  log.Log("first");
  log.Log("second\n");
  EXPECT_EQ(fixtures::ContentsOf(path), "2026/03/04 05:06:01 first\n2026/03/04 05:06:02 second\n");
}

// Lines logged with LogSoon keep their place among the others: the next Log writes them ahead of
// its own line at once; with no Log after them the logger writes them by itself, and whatever is
// still queued when the logger goes is written then.
TEST(Logger, LinesLoggedSoonKeepTheirOrderAndAreWrittenWithoutAnotherCall) {
  const platform::LocalTime t{2026, 5, 6, 7, 8, 9};
  fixtures::TempFolder folder;
  const std::string path = logIn(folder);
  {
    auto file = platform::AppendFile::Open(path);
    ASSERT_TRUE(file);
    Logger log(path, std::move(*file), [&] { return t; });
    log.Log("first");
    log.LogSoon("soon one");
    log.LogSoon("soon two");
    log.Log("then");
    EXPECT_EQ(fixtures::ContentsOf(path), LogLine(t, "first") + LogLine(t, "soon one") +
                                              LogLine(t, "soon two") + LogLine(t, "then"));

    log.LogSoon("by itself");
    const std::string want = LogLine(t, "then") + LogLine(t, "by itself");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fixtures::ContentsOf(path).ends_with(want) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fixtures::ContentsOf(path).ends_with(want)) << "not written within 5 s";

    log.LogSoon("as the logger goes");
  }
  EXPECT_TRUE(fixtures::ContentsOf(path).ends_with(LogLine(t, "by itself") +
                                                   LogLine(t, "as the logger goes")));
}

// Lines written together in one batch move the log at the same line as one at a time would:
// the log filled to exactly 1 MiB by the lines that fit, the next one the first of the new log.
TEST(Logger, LinesWrittenTogetherMoveTheLogAtTheSameLine) {
  const platform::LocalTime t{2026, 5, 6, 7, 8, 9};
  const std::string line = LogLine(t, "soon");
  fixtures::TempFolder folder;
  const std::string path = logIn(folder), rolled = RolledLogPath(path);
  const std::string before(kMaxLogSize - 2 * line.size(), 'x');
  fixtures::WriteFile(path, before);
  {
    auto file = platform::AppendFile::Open(path);
    ASSERT_TRUE(file);
    Logger log(path, std::move(*file), [&] { return t; });
    for (int i = 0; i < 3; ++i) log.LogSoon("soon");
  }
  EXPECT_EQ(fixtures::ContentsOf(rolled), before + line + line);
  EXPECT_EQ(fixtures::ContentsOf(path), line);
}

TEST(OpenLog, Appends) {
  fixtures::TempFolder folder;
  const std::string path = platform::JoinPath({folder.path(), "Zo\xc3\xab", "helper.log"});
  ASSERT_TRUE(platform::MakeFolders(platform::JoinPath({folder.path(), "Zo\xc3\xab"})));
  openLog(path)->Log("one");
  openLog(path)->Log("two");
  const std::string text = fixtures::ContentsOf(path);
  const std::regex twoLines(
      "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d one\n"
      "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d two\n");
  EXPECT_TRUE(std::regex_match(text, twoLines)) << text;
}

// At start a log larger than 1 MiB is emptied; a smaller one is kept, and the first line moves
// it aside when that line would take it past 1 MiB.
TEST(OpenLog, EmptiesOnlyALogLargerThanOneMebibyte) {
  const size_t line = std::string("2026/01/01 00:00:00 opened\n").size();
  const struct {
    size_t size;
    bool emptied, moved;
  } cases[] = {
      {kMaxLogSize + 1, true, false},
      {kMaxLogSize, false, true},
      {kMaxLogSize - line + 1, false, true},
      {kMaxLogSize - line, false, false},
      {0, false, false},
  };
  for (const auto& c : cases) {
    fixtures::TempFolder folder;
    const std::string path = logIn(folder);
    fixtures::WriteFile(path, std::string(c.size, 'x'));
    openLog(path)->Log("opened");
    const std::string text = fixtures::ContentsOf(path);
    EXPECT_EQ(text.size(), (c.emptied || c.moved ? 0 : c.size) + line) << c.size;
    EXPECT_TRUE(text.ends_with(" opened\n")) << c.size;
    const std::string rolled = RolledLogPath(path);
    EXPECT_EQ(std::filesystem::exists(fixtures::PathOf(rolled)), c.moved) << c.size;
    if (c.moved) {
      EXPECT_EQ(fixtures::ContentsOf(rolled), std::string(c.size, 'x'));
    }
  }
}

TEST(Logger, MovesTheLogAsideBeforeALineThatWouldTakeItPastOneMebibyte) {
  const platform::LocalTime t{2026, 5, 6, 7, 8, 9};
  const std::string line = LogLine(t, "next");
  const struct {
    uint64_t before;
    bool moved;
  } cases[] = {
      {kMaxLogSize - line.size(), false},  // ends at exactly 1 MiB: appended
      {kMaxLogSize - line.size() + 1, true},
      {kMaxLogSize, true},
      // Grown past the limit by another copy of the program writing the same log.
      {kMaxLogSize + 4096, true},
  };
  for (const auto& c : cases) {
    fixtures::TempFolder folder;
    const std::string path = logIn(folder), rolled = RolledLogPath(path);
    fixtures::WriteFile(path, std::string(c.before, 'x'));
    fixtures::WriteFile(rolled, "an older log\n");
    auto file = platform::AppendFile::Open(path);
    ASSERT_TRUE(file);
    Logger log(path, std::move(*file), [&] { return t; });
    log.Log("next");
    if (c.moved) {
      EXPECT_EQ(fixtures::ContentsOf(path), line) << c.before;
      EXPECT_EQ(fixtures::ContentsOf(rolled), std::string(c.before, 'x')) << c.before;
    } else {
      EXPECT_EQ(fixtures::ContentsOf(path).size(), kMaxLogSize) << c.before;
      EXPECT_EQ(fixtures::ContentsOf(rolled), "an older log\n") << c.before;
    }
    // The logger goes on in the new file, never in the one moved aside.
    log.Log("after");
    EXPECT_TRUE(fixtures::ContentsOf(path).ends_with(" after\n")) << c.before;
  }
}

// About 3 MiB of lines: a logger without a path, which never moves its file aside, keeps them all.
TEST(Logger, LinesFromManyThreadsStayWhole) {
  fixtures::TempFolder folder;
  auto file = platform::AppendFile::Open(logIn(folder));
  ASSERT_TRUE(file);
  auto log = std::make_shared<Logger>(std::move(*file));
  constexpr int kThreads = 16, kLines = 400;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        // Long lines of one repeated letter: a line mixed with another shows other letters.
        const std::string body(200 + t * 37, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i)
          log->Log(std::to_string(t) + ":" + std::to_string(i) + ":" + body);
      });
    }
  }
  std::istringstream lines(fixtures::ContentsOf(logIn(folder)));
  const std::regex whole("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d (\\d+):(\\d+):([a-z]+)");
  std::set<std::pair<int, int>> seen;
  std::map<int, int> last;  // each thread's lines stand in the order it logged them
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line.substr(0, 80);
    const int t = std::stoi(m[1]), i = std::stoi(m[2]);
    ASSERT_EQ(m[3].str(), std::string(200 + t * 37, static_cast<char>('a' + t)))
        << line.substr(0, 80);
    EXPECT_TRUE(seen.insert({t, i}).second) << "twice: " << t << ":" << i;
    EXPECT_TRUE(!last.contains(t) || last[t] < i) << "out of order: " << t << ":" << i;
    last[t] = i;
  }
  EXPECT_EQ(seen.size(), size_t{kThreads} * kLines);
}

// A full log that cannot be moved aside: held open by a reader that does not let it move (as
// Windows' readers do), it is copied to helper.log.1; with not even that possible (a folder in
// the way), it is only emptied. Either way it stays small and the line is written.
TEST(Logger, AFullLogThatCannotBeMovedIsCopiedOrEmptied) {
  const platform::LocalTime t{2026, 5, 6, 7, 8, 9};
  const std::string earlier = std::string(kMaxLogSize - 10, 'x') + "\n";
  for (const bool folderInTheWay : {false, true}) {
    fixtures::TempFolder folder;
    const std::string path = logIn(folder), rolled = RolledLogPath(path);
    fixtures::WriteFile(path, earlier);
    if (folderInTheWay) {
      ASSERT_TRUE(platform::MakeFolders(rolled));
      fixtures::WriteFile(platform::JoinPath({rolled, "kept"}), "kept");
    }
    auto file = platform::AppendFile::Open(path);
    ASSERT_TRUE(file);
    Logger log(path, std::move(*file), [&] { return t; });
    {
      std::ifstream reader(fixtures::PathOf(path), std::ios::binary);
      ASSERT_TRUE(reader.is_open());
      log.Log("next");
    }
    EXPECT_EQ(fixtures::ContentsOf(path), LogLine(t, "next")) << folderInTheWay;
    if (folderInTheWay)
      EXPECT_EQ(fixtures::ContentsOf(platform::JoinPath({rolled, "kept"})), "kept");
    else
      EXPECT_TRUE(fixtures::ContentsOf(rolled) == earlier) << "helper.log.1 is not the full log";
  }
}

// Enough lines from many threads to fill the log once and go on in a new one: every line is in
// one of the two files, whole and once, and neither is larger than the limit. Logged with Log,
// and with Log and LogSoon in turn (read once the logger is gone, which writes what is queued).
void noLineIsLostOrCutWhenTheLogIsMovedAside(bool soon) {
  fixtures::TempFolder folder;
  const std::string path = logIn(folder);
  auto log = openLog(path);
  constexpr int kThreads = 8, kLines = 400;  // about 1.1 MiB in all
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t, soon] {
        const std::string body(200 + t * 37, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i) {
          const std::string message = std::to_string(t) + ":" + std::to_string(i) + ":" + body;
          if (soon && i % 2 == (t % 2))
            log->LogSoon(message);
          else
            log->Log(message);
        }
      });
    }
  }
  if (soon) log.reset();
  const std::regex whole("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d (\\d+):(\\d+):([a-z]+)");
  std::set<std::pair<int, int>> seen;
  std::map<int, int> last;  // each thread's lines stand in the order it logged them
  for (const std::string& file : {RolledLogPath(path), path}) {
    const std::string text = fixtures::ContentsOf(file);
    EXPECT_LE(text.size(), kMaxLogSize) << file;
    ASSERT_FALSE(text.empty()) << file << " was not written";
    EXPECT_TRUE(text.ends_with('\n')) << file << " ends in a cut line";
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, whole)) << file << ": " << line.substr(0, 80);
      const int t = std::stoi(m[1]), i = std::stoi(m[2]);
      ASSERT_EQ(m[3].str(), std::string(200 + t * 37, static_cast<char>('a' + t)));
      EXPECT_TRUE(seen.insert({t, i}).second) << "twice: " << t << ":" << i;
      EXPECT_TRUE(!last.contains(t) || last[t] < i) << "out of order: " << t << ":" << i;
      last[t] = i;
    }
  }
  EXPECT_EQ(seen.size(), size_t{kThreads} * kLines);
}

TEST(Logger, NoLineIsLostOrCutWhenTheLogIsMovedAside) {
  for (const bool soon : {false, true}) {
    SCOPED_TRACE(soon ? "Log and LogSoon" : "Log");
    noLineIsLostOrCutWhenTheLogIsMovedAside(soon);
  }
}

// However much is logged, the folder holds the log and one older log, each at most 1 MiB.
TEST(Logger, StaysSmallHoweverMuchIsLogged) {
  fixtures::TempFolder folder;
  const std::string path = logIn(folder);
  auto log = openLog(path);
  const std::string message(1000, 'm');
  for (int i = 0; i < 5000; ++i) log->Log(std::to_string(i) + message);  // about 5 MiB
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(fixtures::PathOf(folder.path())))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"helper.log", "helper.log.1"}));
  const size_t kept = fixtures::ContentsOf(RolledLogPath(path)).size();
  EXPECT_LE(kept, kMaxLogSize);
  EXPECT_GT(kept, kMaxLogSize - 1100) << "moved aside before it was full";
  EXPECT_LE(fixtures::ContentsOf(path).size(), kMaxLogSize);
  EXPECT_TRUE(fixtures::ContentsOf(path).ends_with("4999" + message + "\n"));
}

// Another copy of the program, writing the same log, moved it aside and started a new one. This
// copy writes on in the moved file until that is full, then goes on in the new log at the path:
// it never moves the other copy's new log over the older one.
TEST(Logger, GoesOnInTheNewLogWhenAnotherCopyMovedItAside) {
  fixtures::TempFolder folder;
  const std::string path = logIn(folder), rolled = RolledLogPath(path);
  auto log = openLog(path);
  log->Log("before");
  ASSERT_TRUE(platform::RenameOver(path, rolled));
  auto other = openLog(path);
  other->Log("other copy");
  log->Log("after");
  // The moved file filled up by the other copy's earlier lines: the next line goes to the path.
  const std::string moved = fixtures::ContentsOf(rolled);
  fixtures::WriteFile(rolled, moved + std::string(kMaxLogSize - moved.size() - 5, 'x') + "\n");
  log->Log("full");
  const std::string older = fixtures::ContentsOf(rolled), newer = fixtures::ContentsOf(path);
  EXPECT_TRUE(older.starts_with(moved) && older.size() == kMaxLogSize - 4) << older.size();
  EXPECT_NE(moved.find(" after\n"), std::string::npos);
  EXPECT_TRUE(newer.find(" other copy\n") != std::string::npos && newer.ends_with(" full\n"))
      << newer;
}

// Redirects this process's standard error into a file for the life of the object.
class StandardErrorToFile {
 public:
  explicit StandardErrorToFile(const std::string& path) {
#ifdef _WIN32
    saved_ = GetStdHandle(STD_ERROR_HANDLE);
    file_ = CreateFileW(platform::Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, file_);
#else
    saved_ = ::dup(2);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
#endif
  }
  ~StandardErrorToFile() {
#ifdef _WIN32
    SetStdHandle(STD_ERROR_HANDLE, saved_);
    CloseHandle(file_);
#else
    ::dup2(saved_, 2);
    ::close(saved_);
#endif
  }

 private:
#ifdef _WIN32
  HANDLE saved_, file_;
#else
  int saved_;
#endif
};

TEST(OpenLog, FallsBackToStandardErrorWithoutAFile) {
  fixtures::TempFolder folder;
  const std::string blocked = folder.write("blocked", fixtures::Text("not a folder"));
  const std::string missing = platform::JoinPath({folder.path(), "missing"});
  const struct {
    const char* what;
    std::optional<std::string> path;
  } cases[] = {
      {"no data folder", std::nullopt},
      {"a file where the folder should be", platform::JoinPath({blocked, "helper.log"})},
      // The entry makes the data folder; the log never makes one of its own.
      {"a folder not made", platform::JoinPath({missing, "helper.log"})},
  };
  for (const auto& c : cases) {
    const std::string captured = platform::JoinPath({folder.path(), "stderr.txt"});
    {
      StandardErrorToFile redirect(captured);
      openLog(c.path)->Log("to standard error");
    }
    EXPECT_TRUE(fixtures::ContentsOf(captured).ends_with(" to standard error\n"))
        << c.what << ": " << fixtures::ContentsOf(captured);
  }
  EXPECT_EQ(fixtures::ContentsOf(blocked), "not a folder");
  EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(missing)));
}

#ifndef _WIN32
// The data folder deleted under a running program: standard error hears of it once, however many
// lines are dropped, and the log goes on by itself once the folder is there again. (Windows does
// not delete the folder of a file that is open.)
TEST(Logger, SaysOnceWhenItsFolderIsGoneAndResumesWhenItIsBack) {
  fixtures::TempFolder root;
  const std::string data = platform::JoinPath({root.path(), "data"});
  ASSERT_TRUE(platform::MakeFolders(data));
  const std::string path = platform::JoinPath({data, "helper.log"});
  const std::string captured = platform::JoinPath({root.path(), "stderr.txt"});
  auto log = openLog(path);
  log->Log("first");
  {
    StandardErrorToFile redirect(captured);
    std::filesystem::remove_all(fixtures::PathOf(data));
    for (int i = 0; i < 5; ++i) log->Log("dropped");
    ASSERT_TRUE(platform::MakeFolders(data));
    log->Log("back");
  }
  const std::string said = fixtures::ContentsOf(captured);
  EXPECT_NE(said.find("cannot write its log " + path), std::string::npos) << said;
  EXPECT_EQ(said.find("cannot write"), said.rfind("cannot write"))
      << "said more than once: " << said;
  const std::string text = fixtures::ContentsOf(path);
  EXPECT_TRUE(text.ends_with(" back\n") && text.find("dropped") == std::string::npos) << text;
}

// A full disk: every write fails; standard error hears of it once, with the system's reason.
TEST(Logger, SaysOnceWhenTheDiskIsFull) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fixtures::TempFolder root;
  const std::string captured = platform::JoinPath({root.path(), "stderr.txt"});
  auto file = platform::AppendFile::Open("/dev/full");
  ASSERT_TRUE(file) << file.error();
  Logger log("/dev/full", std::move(*file));
  {
    StandardErrorToFile redirect(captured);
    for (int i = 0; i < 20; ++i) log.Log("a line the disk has no room for");
  }
  const std::string said = fixtures::ContentsOf(captured);
  EXPECT_EQ(said, "Morvanta Helper cannot write its log /dev/full (write: " +
                      std::string(std::strerror(ENOSPC)) +
                      "): its lines are dropped until it can.\n");
}
#endif

}  // namespace
}  // namespace app

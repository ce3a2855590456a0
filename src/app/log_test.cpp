#include "app/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/text.h"
#else
#include <fcntl.h>
#include <unistd.h>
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

TEST(OpenLog, EmptiesOnlyALogLargerThanOneMebibyte) {
  const struct {
    size_t size;
    bool emptied;
  } cases[] = {{(1 << 20) + 1, true}, {1 << 20, false}, {(1 << 20) - 1, false}, {0, false}};
  for (const auto& c : cases) {
    fixtures::TempFolder folder;
    const std::string path = logIn(folder);
    fixtures::WriteFile(path, std::string(c.size, 'x'));
    openLog(path)->Log("opened");
    const std::string text = fixtures::ContentsOf(path);
    const size_t line = std::string("2026/01/01 00:00:00 opened\n").size();
    EXPECT_EQ(text.size(), (c.emptied ? 0 : c.size) + line) << c.size;
    EXPECT_TRUE(text.ends_with(" opened\n")) << c.size;
  }
}

TEST(Logger, LinesFromManyThreadsStayWhole) {
  fixtures::TempFolder folder;
  auto log = openLog(logIn(folder));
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
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line.substr(0, 80);
    const int t = std::stoi(m[1]), i = std::stoi(m[2]);
    ASSERT_EQ(m[3].str(), std::string(200 + t * 37, static_cast<char>('a' + t)))
        << line.substr(0, 80);
    EXPECT_TRUE(seen.insert({t, i}).second) << "twice: " << t << ":" << i;
  }
  EXPECT_EQ(seen.size(), size_t{kThreads} * kLines);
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

}  // namespace
}  // namespace app

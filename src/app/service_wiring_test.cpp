// The serving loop's scan as the program wires it, over this machine's installed fonts with a
// data folder of the test's own: the list answer handed over after a scan is saved, and the next
// start offers it to the requests waiting for its scan only when its key is the same.
#include "app/service_wiring.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "catalogue/data_folder.h"
#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"

namespace app {
namespace {

struct Offered {
  int calls = 0;
  service::EarlyList list;
};

// One start of the serving loop's scan: its first scan (taking what started began, when given),
// offering into offered; then the list answer listed handed over as the Helper would. The seams
// go when it returns, and with them the writing task, which finishes first.
void start(const catalogue::Env& env, const std::optional<catalogue::OSLists>& lists,
           Offered& offered, const std::string& listed,
           std::shared_ptr<FirstScanStart> started = nullptr) {
  ServeSeams seams = RealServeSeams(std::move(started));
  const catalogue::SharedResult result = seams.scan(env, lists, [&](service::EarlyList early) {
    ++offered.calls;
    offered.list = std::move(early);
  });
  EXPECT_GT(result->Files, 0);
  seams.listed(std::make_shared<const std::string>(listed), 3);
}

// This machine's environment with its data folder in state, made: the serving loop's data
// folder is there before it scans (its log and pid file are in it).
catalogue::Env envIn(const std::string& state) {
  catalogue::Env env = environment();
  env.Vars["XDG_STATE_HOME"] = state;
  env.Vars["LOCALAPPDATA"] = state;
  if (std::optional<std::string> saved = catalogue::SavedAnswerPath(env))
    std::filesystem::create_directories(fixtures::PathOf(*saved).parent_path());
  return env;
}

TEST(ServiceWiring, TheNextStartOffersTheSavedListOnlyForTheSameKey) {
  fixtures::TempFolder state;
  const catalogue::Env env = envIn(state.path());
  const std::optional<std::string> saved = catalogue::SavedAnswerPath(env);
  ASSERT_TRUE(saved);

  Offered first;
  start(env, std::nullopt, first, "the first list");
  EXPECT_EQ(first.calls, 0);  // nothing saved yet
  ASSERT_TRUE(std::filesystem::exists(fixtures::PathOf(*saved)));

  Offered second;
  start(env, std::nullopt, second, "the second list");
  ASSERT_EQ(second.calls, 1);
  ASSERT_TRUE(second.list.listJSON);
  EXPECT_EQ(*second.list.listJSON, "the first list");
  EXPECT_EQ(second.list.families, 3);

  // Another input the sources read, or the site's lists: another key, nothing offered; the
  // start after it offers what that one saved.
  catalogue::Env moved = env;
  moved.Home += "-elsewhere";
  Offered third;
  start(moved, std::nullopt, third, "the moved list");
  EXPECT_EQ(third.calls, 0);
  Offered fourth;
  start(moved, catalogue::OSLists{}, fourth, "the listed list");
  EXPECT_EQ(fourth.calls, 0);
  Offered fifth;
  start(moved, catalogue::OSLists{}, fifth, "");
  ASSERT_EQ(fifth.calls, 1);
  EXPECT_EQ(*fifth.list.listJSON, "the listed list");
}

// The program begins its first scan's saved answer ahead of the scan (StartFirstScan): the scan
// then offers what it would have read itself. Begun for another data folder (whose answer has
// the same key: the data folder is no input of the scan), the scan reads its own folder's.
TEST(ServiceWiring, AStartBegunAheadOffersItsOwnFoldersSavedList) {
  fixtures::TempFolder state, otherState;
  const catalogue::Env env = envIn(state.path());
  const catalogue::Env other = envIn(otherState.path());
  Offered none;
  start(other, std::nullopt, none, "the other folder's list");
  start(env, std::nullopt, none, "this folder's list");
  EXPECT_EQ(none.calls, 0);

  struct Case {
    const char* name;
    const catalogue::Env& begunFor;
  };
  for (const Case& c : {Case{"begun for this folder", env}, Case{"begun for another", other}}) {
    SCOPED_TRACE(c.name);
    Offered offered;
    start(env, std::nullopt, offered, "this folder's list", StartFirstScan(c.begunFor));
    ASSERT_EQ(offered.calls, 1);
    ASSERT_TRUE(offered.list.listJSON);
    EXPECT_EQ(*offered.list.listJSON, "this folder's list");
  }
}

}  // namespace
}  // namespace app

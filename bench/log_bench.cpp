// The logger under contention: every hand-out and request line goes through one lock and one
// write, so this shows what a line costs when several threads log at once.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/log.h"
#include "fixtures/sfnt_builder.h"

namespace {

std::shared_ptr<app::Logger> sharedLog;
std::unique_ptr<fixtures::TempFolder> folder;

void BM_LogLine(benchmark::State& state) {
  if (state.thread_index() == 0) {
    folder = std::make_unique<fixtures::TempFolder>();
    sharedLog = app::openLog(folder->path() + "/helper.log");
  }
  const std::string message = "Handed Noto Sans CJK JP Regular to the page: https://morvanta.com";
  for (auto _ : state) sharedLog->Log(message);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    sharedLog.reset();
    folder.reset();
  }
}
BENCHMARK(BM_LogLine)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

// The same lines through a logger on the file alone, which never looks whether the file is still
// at its path or full: what those two looks add to each line of BM_LogLine.
std::shared_ptr<app::Logger> plainLog;

void BM_LogLineWithoutSizeCheck(benchmark::State& state) {
  if (state.thread_index() == 0) {
    folder = std::make_unique<fixtures::TempFolder>();
    plainLog = std::make_shared<app::Logger>(
        std::move(*platform::AppendFile::Open(folder->path() + "/helper.log")));
  }
  const std::string message = "Handed Noto Sans CJK JP Regular to the page: https://morvanta.com";
  for (auto _ : state) plainLog->Log(message);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    plainLog.reset();
    folder.reset();
  }
}
BENCHMARK(BM_LogLineWithoutSizeCheck)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

}  // namespace

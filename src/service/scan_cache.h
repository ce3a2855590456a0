// The scan cache of the service: the last finished scan, and at most one scan under way that
// every request needing a scan waits for (single flight). Helper (helper.h) holds one, made with
// the function that runs a scan and writes its list; the handler reads it through
// Helper::scans(), the serving loop through Helper::Ready.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "service/list_body.h"

namespace service {

// One finished scan, never changed once stored.
struct State {
  std::chrono::steady_clock::time_point at;
  FontList list;  // body and byID
  // The answer of GET /v1/fonts for this scan (FontsJSON of the options and list.body), written
  // once when the state is made and sent by every answer for it without a copy.
  std::shared_ptr<const std::string> listJSON;
};
using StatePtr = std::shared_ptr<const State>;

// The list answer of a scan under way, known before the scan ends: a start after which nothing
// changed has the answer its last run saved for the same files (catalogue/saved_answer.h).
struct EarlyList {
  std::shared_ptr<const std::string> listJSON;
  int64_t families = 0;
};

class ScanCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // make runs one scan and gives its state (the cache sets its time); it may throw. now is the
  // monotonic clock ages are measured on; a state younger than maxAge answers without a scan.
  ScanCache(std::function<std::shared_ptr<State>()> make, Clock now,
            std::chrono::nanoseconds maxAge);
  ScanCache(const ScanCache&) = delete;
  ScanCache& operator=(const ScanCache&) = delete;

  // The held state when it is young enough and fresh is not asked; else the state of a scan,
  // the one under way or a new one. Never gives none; throws only when the scan it waited for
  // threw and there was no earlier state to give.
  StatePtr Read(bool fresh);
  // Read for the list alone: as Read, but when the scan it waits for offers its list before it
  // ends, that list is put in early and none is given.
  StatePtr ReadList(bool fresh, EarlyList& early);
  // The list of the scan under way, offered before it ends: the requests waiting for it (and
  // those that come to wait) through ReadList are answered with it at once. Called by the scan,
  // at most once; ignored when no scan is under way.
  void Offer(EarlyList early);
  // The state Read(fresh) would give at once, without a scan; none when it would scan.
  StatePtr ReadAtOnce(bool fresh);
  // The last finished scan's state, however old; none before the first.
  StatePtr last();
  // How many tasks have come to wait for the scan under way (0 when none runs): for tests
  // that must know a request is waiting before they let the scan end.
  int waiting();

 private:
  StatePtr youngLocked(bool fresh) const;
  StatePtr read(bool fresh, EarlyList* early);

  std::function<std::shared_ptr<State>()> make_;
  Clock now_;
  std::chrono::nanoseconds maxAge_;
  std::mutex mu_;
  std::condition_variable ended_;  // a scan ended, or offered its list
  StatePtr state_;
  // Present while a scan is under way.
  struct Reading;
  std::shared_ptr<Reading> reading_;
};

}  // namespace service

// Windows stop requests: a console control handler, and a hidden top-level window on a thread of
// its own for the session's end and close requests. The product runs without a console, so at
// sign-out or shutdown only the window hears of it; "taskkill /pid N" (without /f) posts WM_CLOSE
// to the process's top-level windows.
//
// Windows ends the process once the console handler or WM_ENDSESSION returns, so both wait
// (bounded) until the serving loop reports that "Stopped." is written and the pid file is gone.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/stop.h"
#include "platform/stop_signals.h"

namespace platform {
namespace {

constexpr UINT kQuitMessage = WM_APP + 1;
constexpr wchar_t kClassName[] = L"MorvantaHelperStopWindow";

// The one watcher of the process: a console handler is a plain function, so it finds its stop
// source here.
struct Shared {
  std::mutex mu;
  std::condition_variable cv;
  platform::StopSource stop{platform::kNoStopState};
  bool finished = false;

  void requestStop() {
    std::lock_guard lock(mu);
    if (stop.stop_possible()) stop.request_stop();
  }
  // Requests the stop and waits, bounded, for the serving loop to finish.
  void stopAndWait() {
    std::unique_lock lock(mu);
    if (!stop.stop_possible()) return;
    stop.request_stop();
    cv.wait_for(lock, StopSignals::kFinishLimit, [&] { return finished; });
  }
};
Shared shared;

BOOL WINAPI consoleHandler(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      shared.requestStop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      shared.stopAndWait();
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;  // never hold up the end of the session
    case WM_ENDSESSION:
      if (wParam) shared.stopAndWait();
      return 0;
    case WM_CLOSE:
      shared.requestStop();
      return 0;  // the window stays until the watcher goes
    case kQuitMessage:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

struct StopSignals::Impl {
  std::thread thread;
  std::mutex mu;
  std::condition_variable cv;
  HWND window = nullptr;
  bool ready = false;
};

StopSignals::StopSignals(platform::StopSource stop) : impl_(std::make_unique<Impl>()) {
  {
    std::lock_guard lock(shared.mu);
    shared.stop = stop;
    shared.finished = false;
  }
  SetConsoleCtrlHandler(consoleHandler, TRUE);
  impl_->thread = std::thread([impl = impl_.get()] {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);  // already registered by an earlier watcher: fine
    // Top-level (not message-only), never shown: only top-level windows hear of the session's
    // end and of taskkill's close request.
    HWND window = CreateWindowExW(0, kClassName, L"Morvanta Helper", WS_OVERLAPPED, 0, 0, 0, 0,
                                  nullptr, nullptr, instance, nullptr);
    {
      std::lock_guard lock(impl->mu);
      impl->window = window;
      impl->ready = true;
    }
    impl->cv.notify_all();
    if (!window) return;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  });
  std::unique_lock lock(impl_->mu);
  impl_->cv.wait(lock, [&] { return impl_->ready; });
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(consoleHandler, FALSE);
  if (impl_->window) PostMessageW(impl_->window, kQuitMessage, 0, 0);
  impl_->thread.join();
  std::lock_guard lock(shared.mu);
  shared.stop = platform::StopSource(platform::kNoStopState);
}

void StopSignals::Finished() {
  {
    std::lock_guard lock(shared.mu);
    shared.finished = true;
  }
  shared.cv.notify_all();
}

}  // namespace platform

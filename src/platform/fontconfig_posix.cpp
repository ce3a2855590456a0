// fontconfig's font list through FcFontList, asking for the file name only. Every fontconfig
// object is owned by a unique_ptr with its destroy function. The listing thread shares only a
// reference-counted record with its caller, so a caller that stops waiting leaves nothing the
// thread could write into after it is gone.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/fontconfig.h"

namespace platform {
namespace {

struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

std::vector<std::string> listFiles() {
  // A configuration of our own, loaded afresh, so that fonts installed since the last scan are
  // seen; fontconfig's caches keep this cheap.
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  if (!config) return {};
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FILE, nullptr));
  if (!pattern || !objects) return {};
  std::unique_ptr<FcFontSet, FontSetDeleter> fonts(
      FcFontList(config.get(), pattern.get(), objects.get()));
  if (!fonts) return {};
  std::vector<std::string> files;
  files.reserve(static_cast<size_t>(fonts->nfont));
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    // A collection lists one pattern per face, all with the same file.
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
      files.emplace_back(reinterpret_cast<const char*>(file));
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

// One listing's answer, shared by the thread that makes it and the caller that waits for it.
struct Listing {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::vector<std::string> files;
};

// Set once a listing missed its deadline; never cleared.
std::atomic<bool> abandoned{false};

}  // namespace

std::optional<std::vector<std::string>> FontconfigFiles(std::chrono::milliseconds deadline) {
  if (abandoned.load()) return std::nullopt;
  auto listing = std::make_shared<Listing>();
  try {
    std::thread([listing] {
      std::vector<std::string> files;
      try {
        files = listFiles();
      } catch (const std::bad_alloc&) {
        files.clear();  // no memory for the list: as if fontconfig knew nothing
      }
      std::lock_guard hold(listing->lock);
      listing->files = std::move(files);
      listing->finished = true;
      listing->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to be had: the folders it is
  }
  std::unique_lock hold(listing->lock);
  if (!listing->done.wait_for(hold, deadline, [&] { return listing->finished; })) {
    abandoned.store(true);
    return std::nullopt;
  }
  return std::move(listing->files);
}

}  // namespace platform

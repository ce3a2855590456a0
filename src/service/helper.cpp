// New, the Helper's defaults and what it holds beside the handler: the probe image, the
// origins it allows and the scan cache, made with the scan of its options.
#include "service/helper.h"

#include <algorithm>
#include <utility>

#include "service/base64.h"

namespace service {
namespace {

// The probe image: one transparent GIF89a pixel, as the pages' <img> probes expect it.
constexpr std::string_view kPingImageBase64 =
    "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

constexpr std::chrono::seconds kDefaultMaxAge{15};

}  // namespace

Helper::Helper(Options opts)
    : opts_(std::move(opts)),
      pingImage_(Base64Decode(kPingImageBase64).value()),
      scans_(
          [this] {
            auto made = std::make_shared<State>();
            made->list = ListOf(opts_.Scan());
            made->listJSON = std::make_shared<const std::string>(FontsJSON(opts_, made->list.body));
            if (opts_.Listed)
              opts_.Listed(made->listJSON, static_cast<int64_t>(made->list.body.Families.size()));
            return made;
          },
          opts_.Now, opts_.MaxAge) {}

std::shared_ptr<const Body> Helper::Ready() {
  StatePtr state = scans_.Read(true);
  const Body* body = &state->list.body;
  return {std::move(state), body};
}

bool Helper::allowed(std::string_view origin) const {
  return std::ranges::find(opts_.Origins, origin) != opts_.Origins.end();
}

std::shared_ptr<Helper> New(Options opts) {
  if (opts.Origins.empty()) opts.Origins = {MH_DEFAULT_ORIGIN_0, MH_DEFAULT_ORIGIN_1};
  if (opts.MaxAge == std::chrono::nanoseconds::zero()) opts.MaxAge = kDefaultMaxAge;
  if (!opts.Log) opts.Log = [](const HandOut&) {};
  if (!opts.Now) opts.Now = [] { return std::chrono::steady_clock::now(); };
  return std::make_shared<Helper>(std::move(opts));
}

}  // namespace service

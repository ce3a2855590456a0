// The walk keeps its own stack of folders rather than recursing, so a deep tree costs heap, not
// stack, and the order stays exactly the one the header promises.
#include "catalogue/walk.h"

#include <unordered_set>

#include "platform/files.h"
#include "platform/paths.h"

namespace catalogue {
namespace {

// A folder waiting to be read.
struct Pending {
  std::string path;  // as reached, not resolved
  int d = 0;         // 0 for a root
};

}  // namespace

std::vector<std::string> Walk(const std::vector<std::string>& roots, int maxDepth, size_t limit,
                              const WalkFilter& filter) {
  std::vector<Pending> stack;
  for (const auto& root : roots) stack.push_back({root, 0});
  std::unordered_set<std::string> read;
  std::vector<std::string> out;
  while (!stack.empty() && out.size() < limit) {
    Pending folder = std::move(stack.back());
    stack.pop_back();
    auto real = platform::RealPath(folder.path);
    if (!real || !read.insert(*real).second) continue;
    auto entries = platform::ListFolder(folder.path);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      std::string path = platform::JoinPath({folder.path, entry.name});
      platform::FileType type = entry.type;
      if (type == platform::FileType::Link) {
        auto target = platform::StatusOf(path);
        if (!target) continue;
        type = *target;
      }
      if (type == platform::FileType::Directory) {
        if (folder.d < maxDepth && (!filter || filter(path, folder.d)))
          stack.push_back({std::move(path), folder.d + 1});
      } else if (type == platform::FileType::Regular) {
        out.push_back(std::move(path));
      }
    }
  }
  return out;
}

}  // namespace catalogue

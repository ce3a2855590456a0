/*
 * Streams the source through one fixed buffer into a new file, then closes and renames it, in that
 * order, so that the target changes only after every byte was written without an error. Each
 * failure along the way ends the copy and returns its message.
 */
#include "desktop/copy_over.h"

#include <algorithm>
#include <vector>

#include "platform/data_files.h"
#include "platform/paths.h"
#include "platform/read_only_file.h"
#include "platform/small_files.h"

namespace desktop {

std::expected<void, std::string> CopyOver(const std::string& source, const std::string& target,
                                          platform::FileKind kind) {
  if (auto made = platform::MakeFolders(platform::JoinPath({target, ".."})); !made) return made;
  auto in = platform::ReadOnlyFile::Open(source);
  if (!in) return std::unexpected(in.error().message);
  const std::string partial = target + ".new";
  auto out = platform::NewFile::Create(partial, kind);
  if (!out) return std::unexpected(out.error());
  auto fail = [&](std::string error) -> std::expected<void, std::string> {
    (void)out->close();
    (void)platform::RemoveFile(partial);
    return std::unexpected(std::move(error));
  };
  std::vector<uint8_t> buffer(1 << 16);
  // A source of 150000 bytes goes in chunks of 65536, 65536 and 18928; an empty one skips the loop
  // and gives an empty target.
  for (int64_t offset = 0; offset < (*in)->size();) {
    size_t n = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(buffer.size()), (*in)->size() - offset));
    std::span<uint8_t> chunk(buffer.data(), n);
    if (auto read = (*in)->readAt(offset, chunk); !read) return fail(read.error());
    if (auto written = out->write(chunk); !written) return fail(written.error());
    offset += static_cast<int64_t>(n);
  }
  // Closing can itself report a failed write, so its result counts before the rename. The file
  // needs no second close, hence no call to fail.
  if (auto closed = out->close(); !closed) {
    (void)platform::RemoveFile(partial);
    return closed;
  }
  auto renamed = platform::RenameOver(partial, target);
  if (!renamed) (void)platform::RemoveFile(partial);
  return renamed;
}

}  // namespace desktop

#include "platform/profile/file_rewrite.h"

#include <algorithm>
#include <new>

#include "platform/profile/file_rewrite_system.h"

namespace platform {
namespace {

using rewrite::File;

constexpr std::size_t kCopyChunk = 64 * 1024;

// Copies the bytes of in from offset up to end (kToEnd: the end of the file) to out at
// out_offset, through the buffer.
bool CopyRange(File& in, std::uint64_t offset, std::uint64_t end, File& out,
               std::uint64_t& out_offset, std::string& buffer) {
  while (offset < end) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - offset));
    const std::int64_t n = in.ReadAt(buffer.data(), want, offset);
    if (n < 0) return false;
    if (n == 0) return end == Splice::kToEnd;  // the file was shorter than planned
    const auto got = static_cast<std::size_t>(n);
    if (!out.WriteAt(std::string_view(buffer.data(), got), out_offset)) return false;
    offset += got;
    out_offset += got;
  }
  return true;
}

// The new content in the temporary, on the disk: the old file (nullptr when there is
// none) up to the splice, the splice's text, the old file after it.
bool FillTemporary(File* old_file, const Splice& splice, File& out) {
  std::string buffer(kCopyChunk, '\0');
  std::uint64_t written = 0;
  if (old_file && !CopyRange(*old_file, 0, splice.begin, out, written, buffer)) return false;
  if (!out.WriteAt(splice.text, written)) return false;
  written += splice.text.size();
  if (old_file && splice.end != Splice::kToEnd &&
      !CopyRange(*old_file, splice.end, Splice::kToEnd, out, written, buffer)) {
    return false;
  }
  return out.Sync();
}

// Rewrites the file itself: the bytes after the splice move to their new place (from the
// end when they move back, from the front when they move forward), the new text goes in,
// and the file is cut to its new length and synced.
//
// This gives up the promise that a crash, a kill or a full disk in the middle leaves the
// old or the new content: a write stopped half-way leaves a torn file. It is still the
// better choice where it is used: without a temporary (a folder we may not write in, but a
// file we may) the atomic way cannot save at all, and a replacement would cut a hard link
// away from the file the other names still show, so the save would silently not reach
// them. A save that changes no length (the usual "0" to "1") is a single small write.
bool RewriteInPlace(File& file, const Splice& splice) {
  std::uint64_t size = 0;
  if (!file.Size(size)) return false;
  const std::uint64_t end = splice.end == Splice::kToEnd ? size : std::min(splice.end, size);
  if (splice.begin > end) return false;
  const std::uint64_t tail = size - end;
  const std::uint64_t new_end = splice.begin + splice.text.size();
  // A growing file gets its room and its length first, so that a full disk or a file size
  // limit says so before any byte has moved (a write across the limit would be cut short
  // half-way).
  if (new_end > end && !file.SetLength(new_end + tail)) return false;
  std::string buffer(kCopyChunk, '\0');
  for (std::uint64_t moved = 0; moved < tail && new_end != end;) {
    const std::uint64_t n = std::min<std::uint64_t>(kCopyChunk, tail - moved);
    // Moving back (the text grew): the last bytes first, so none is overwritten unread.
    const std::uint64_t from = new_end > end ? size - moved - n : end + moved;
    if (file.ReadAt(buffer.data(), n, from) != static_cast<std::int64_t>(n)) return false;
    if (!file.WriteAt(std::string_view(buffer.data(), n), from - end + new_end)) return false;
    moved += n;
  }
  return file.WriteAt(splice.text, splice.begin) && file.SetLength(new_end + tail) && file.Sync();
}

// The new content normally goes into a temporary that then takes the file's place. The
// file itself is rewritten only where no temporary may be made beside it, or where it has
// other hard links: a full disk or too many open files are no reason to give up the
// atomic replacement, and the save fails instead.
bool Rewrite(rewrite::Target& target, const rewrite::Plan& plan) {
  const std::optional<Splice> splice = plan(target.Descriptor());
  if (!splice) return false;

  File* const existing = target.Existing();
  std::unique_ptr<rewrite::Temporary> temporary;
  bool refused = false;
  if (!existing || !target.HasOtherLinks()) temporary = target.MakeTemporary(refused);
  if (temporary) {
    if (!FillTemporary(existing, *splice, temporary->Content())) {
      temporary->Discard();
      return false;
    }
    target.CloseExisting();
    return temporary->Replace();
  }
  return existing && (target.HasOtherLinks() || refused) && target.SetPermissions() &&
         RewriteInPlace(*existing, *splice);
}

}  // namespace

bool rewrite::RewriteTarget(Target& target, const Plan& plan) {
  try {
    return Rewrite(target, plan);
  } catch (const std::bad_alloc&) {
    // Out of memory is a write that cannot be carried out, like any other.
    return false;
  }
}

bool RewriteFile(const std::string& path, const std::function<std::optional<Splice>(int fd)>& plan,
                 Readers readers) {
  std::unique_ptr<rewrite::Target> target;
  try {
    target = rewrite::OpenTarget(path, readers);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return target && rewrite::RewriteTarget(*target, plan);
}

bool WriteWholeFile(const std::string& path, std::string_view content, Readers readers) {
  return RewriteFile(
      path,
      [content](int) {
        return Splice{0, Splice::kToEnd, std::string(content)};
      },
      readers);
}

}  // namespace platform

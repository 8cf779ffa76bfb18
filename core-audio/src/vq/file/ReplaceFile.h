#pragma once

#include "vq/file/Result.h"

#include <cstddef>
#include <string>

namespace vq::file {

/** What replace_file does when the target's folder does not exist. */
enum class MissingFolder
{
    fail,  ///< fail at Result::Step::openFolder with ENOENT
    create ///< create it and the folders above it (create_folders: mode 0755 under the umask)
};

/**
 * Replaces the file at `target` with `size` bytes from `data` so that it holds
 * either its old bytes or the new ones, whole, whatever fails and whenever the
 * machine stops:
 * 1. a symbolic link at the target (or a chain of them) is followed to its
 *    final target, which is the file replaced, in its own folder; the links
 *    stay links, and a dangling one gets its target created;
 * 2. the folder is opened (created first when `missing` says so);
 * 3. what is at the final target must be a regular file or nothing: a folder,
 *    FIFO, socket or device is refused at Result::Step::checkTarget and left
 *    alone;
 * 4. a new file with a short name of its own, ".vq-<16 hex digits>.tmp", is
 *    created beside it (O_EXCL | O_NOFOLLOW, so it never opens an existing
 *    entry), with the target's permission bits when there is a target, else
 *    0644 under the umask;
 * 5. every byte is written (a short write goes on with the rest, EINTR is
 *    retried, a write that fails or writes nothing is an error), then the file
 *    is flushed to the disk (fsync) and closed, both checked;
 * 6. it is renamed over the final target, and the folder is flushed to the
 *    disk so the new name survives a crash.
 * On a failure before the rename the target is left exactly as it was and
 * the new file is removed. A failure of the last folder flush (step 6) is
 * reported at Result::Step::syncFolder although the target already holds the
 * new bytes; file systems that cannot flush folders (EINVAL) count as flushed.
 *
 * What the rename cannot keep: the file's owner when someone else owned it
 * (the new file is the writer's), its extended attributes, and its other
 * hard links (they keep the old bytes).
 *
 * Any thread but the audio thread (it does I/O and allocates). Concurrent
 * calls for the same target each write a whole file; the last rename wins.
 */
Result replace_file(const std::string& target, const void* data, std::size_t size,
                    MissingFolder missing = MissingFolder::fail);

} // namespace vq::file

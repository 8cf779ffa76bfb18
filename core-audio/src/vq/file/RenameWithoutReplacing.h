#pragma once

#include "vq/file/Result.h"

#include <string>

namespace vq::file {

/**
 * Renames the entry at `from` (the entry itself: a symbolic link is moved as
 * a link) to `to`, unless something, even a dangling link, is at `to`: then it
 * fails at Result::Step::rename with EEXIST and nothing changes. Never
 * replaces anything, also when another process creates `to` at the same time:
 * renameat2 with RENAME_NOREPLACE, or, on file systems without that flag, a
 * hard link to the new name (which fails when the name is taken) followed by
 * the removal of the old name. The fallback cannot move folders, nor anything
 * on a file system without hard links; should the old name then resist
 * removal, the new one is removed again and the failure is reported at
 * Result::Step::remove. Any thread but the audio thread (it does I/O).
 */
Result rename_without_replacing(const std::string& from, const std::string& to);

} // namespace vq::file

#pragma once

#include "vq/file/Result.h"

#include <cstdint>
#include <string>

namespace vq::file {

/**
 * A text log file that several threads and processes append to, and that
 * nothing at its path can hang, clobber or grow without bound.
 *
 * Each append opens the file afresh, so a log moved away by another process
 * is never written through a stale descriptor:
 * - only a regular file is written: the path is looked at first (lstat) and
 *   anything else, a symbolic link included, is left alone and unopened; the
 *   open itself does not follow links (O_NOFOLLOW) nor wait (O_NONBLOCK: a
 *   FIFO put there meanwhile fails at once or is seen by fstat and left);
 * - the text is written by one write() to a file opened with O_APPEND, so
 *   lines from threads and processes never interleave;
 * - bound: when the text would take the file past `maxBytes`, the file is
 *   first renamed to "<path>.old" (replacing the previous one; a link there is
 *   replaced, never followed) and the text starts a new file. So the log and
 *   its old part hold the newest lines, at most about twice the bound. One
 *   process renames (it holds a non-blocking flock on the full
 *   file); others that append meanwhile write into the file being renamed, up
 *   to a ceiling of a sixteenth of the bound past it, and drop their text past
 *   that (they never wait for the lock: its holder may be stopped). When the
 *   rename fails (a folder at "<path>.old", say), the text is dropped, so the
 *   bound holds. A single text longer than the bound gets a file of its own.
 *
 * Nothing is created until the first append. Any thread but the audio thread
 * (it does I/O); appends from several threads at once are safe.
 */
class BoundedLog
{
public:
    BoundedLog(std::string path, std::uint64_t maxBytes);

    /**
     * Appends `text` (whole lines, each ending in '\n') by one write(). The
     * Result says why nothing was written: Result::Step::checkTarget (not a
     * regular file), open, rename (the rotation failed) or write.
     */
    Result append(const std::string& text) const;

    const std::string& path() const { return logPath; }
    /** The path of the previous part, "<path>.old". */
    const std::string& oldPath() const { return rotatedPath; }

private:
    std::string logPath;
    std::string rotatedPath;
    std::uint64_t bound;
};

} // namespace vq::file

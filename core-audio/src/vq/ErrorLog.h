#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vq {

/** The split form of a path text. */
struct ParsedPath
{
    /** Text before the first ':' in Windows style; always empty in POSIX style. */
    std::string drive;
    /** "/" when the path is absolute (after the drive), else empty. */
    std::string root;
    /** The non-empty parts between '/' separators, in order; "." and ".." are kept as they are. */
    std::vector<std::string> components;
};

/**
 * How a path text is read. Only Windows paths have drives: on POSIX systems a
 * ':' is an ordinary character of a file name (a HOME of "/home/a:b" is one
 * folder, not drive "/home/a").
 */
enum class PathStyle
{
    posix,
    windows
};

#ifdef _WIN32
inline constexpr PathStyle nativePathStyle = PathStyle::windows;
#else
inline constexpr PathStyle nativePathStyle = PathStyle::posix;
#endif

/** Splits a path text; every '\' counts as '/'. Nothing is normalised. */
ParsedPath parse_path(const std::string& text, PathStyle style = nativePathStyle);

/** parse_path of the C string, or of the empty text when it is null. */
ParsedPath make_path(const char* text, PathStyle style = nativePathStyle);

/**
 * The path of the error log file "vorquell.error.log" in the folder `home`
 * (the value of HOME, or null when HOME is unset, which means "./"), with
 * doubled and trailing separators removed: "/Users/x/" gives
 * "/Users/x/vorquell.error.log", "/" gives "/vorquell.error.log", an unset HOME
 * "./vorquell.error.log" and an empty one the bare file name.
 */
std::string error_log_path(const char* home, PathStyle style = nativePathStyle);

/**
 * The process-wide error log stream. The first call opens
 * error_log_path(getenv("HOME")) for writing, truncating the file, so a
 * process that reports nothing leaves no file; a file that cannot be opened
 * leaves the stream failed and reports go only to std::cerr. The stream is
 * closed by an exit handler; calls after that return std::cerr. Any thread; the
 * stream itself has no lock, so write whole reports through
 * report_failed_assertion.
 */
std::ostream& error_log();

/**
 * Writes "<file> (<line>): ASSERTION <condition> failed" and a newline, first
 * to error_log() and then to std::cerr, flushing both. Lines from concurrent
 * callers never interleave. Processing continues afterwards. Any thread, but
 * never the audio thread (it locks and does I/O).
 */
void report_failed_assertion(const char* file, int line, const char* condition);

/**
 * Writes a report of another kind (a damaged file of the user's set aside, for example) as one line: the text
 * and a newline, first to error_log() and then to std::cerr, flushing both. Lines from concurrent callers,
 * failed assertions included, never interleave. Any thread, but never the audio thread.
 */
void report_line(const std::string& text);

} // namespace vq

/**
 * A non-fatal consistency check: when `condition` is false, reports it with this
 * source file and line (paths are relative to the repository root) and goes on.
 */
#define VQ_ASSERT(condition)                                                                                           \
    ((condition) ? static_cast<void>(0) : ::vq::report_failed_assertion(__FILE__, __LINE__, #condition))

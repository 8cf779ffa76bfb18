#pragma once

#include <cstdint>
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

/** The size past which the error log is renamed to "<path>.old" and started again: 1 MiB. */
inline constexpr std::uint64_t error_log_bound = 1024 * 1024;

/**
 * The process-wide error log stream: text written to it is appended to the
 * file error_log_path(getenv("HOME")) one flush at a time (std::endl,
 * std::flush), whole lines only, by the rules of report_problem. Nothing is
 * created before the first flush. The stream has no lock of its own and is
 * never destroyed (it works in exit handlers too): one thread at a time, and
 * whole reports go through report_failed_assertion or report_problem instead.
 */
std::ostream& error_log();

/**
 * Writes "<file> (<line>): ASSERTION <condition> failed" and a newline, first
 * to the error log and then to std::cerr (flushed), as report_problem does.
 * Processing continues afterwards. Any thread, but never the audio thread (it
 * locks and does I/O).
 */
void report_failed_assertion(const char* file, int line, const char* condition);

/**
 * Writes the message and a newline, first to the error log and then to
 * std::cerr (flushed): for a problem the user can act on (a damaged file kept
 * aside, say), in words that name what happened and where.
 *
 * The log is the file error_log_path(getenv("HOME")), HOME read at the first
 * report. Reports are appended, so those of earlier runs and of other
 * processes (hosts run plug-ins in several) stay; a process that reports
 * nothing creates no file. It is opened for each report, only when it is a
 * regular file, without following a link or waiting (a FIFO, a device, a
 * link, a folder or a file without write permission there is skipped at once
 * and left as it is, and the report goes to std::cerr only). Each line is one
 * write() to a file opened with O_APPEND, so lines from threads and processes
 * never interleave. Past error_log_bound the file is renamed to
 * "vorquell.error.log.old" and started again (vq::file::BoundedLog).
 *
 * Any thread, but never the audio thread (it locks and does I/O); lines from
 * concurrent callers never interleave with each other or with assertion
 * reports, in the file or on std::cerr.
 */
void report_problem(const std::string& message);

} // namespace vq

/**
 * A non-fatal consistency check: when `condition` is false, reports it with this
 * source file and line (paths are relative to the repository root) and goes on.
 */
#define VQ_ASSERT(condition)                                                                                           \
    ((condition) ? static_cast<void>(0) : ::vq::report_failed_assertion(__FILE__, __LINE__, #condition))

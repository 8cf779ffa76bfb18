#include "vq/ErrorLog.h"

#include "vq/file/BoundedLog.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <streambuf>

namespace vq {

namespace {

constexpr const char* logFileName = "vorquell.error.log";

// The objects below are created on first use and never destroyed, so reports from exit handlers and static
// destructors still work.

/** Serialises report lines, in the file and on std::cerr. */
std::mutex& reportMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

/** The log file; HOME is read once, at the first report. */
const file::BoundedLog& logFile()
{
    static const file::BoundedLog* const log =
        new file::BoundedLog(error_log_path(std::getenv("HOME")), error_log_bound);
    return *log;
}

/** Appends whole lines to the log file; a log that cannot be written is skipped (the reports also go to cerr). */
void appendToFile(const std::string& lines)
{
    static_cast<void>(logFile().append(lines));
}

/** Collects what is written to error_log() and appends the complete lines at each flush. */
class LogLineBuffer : public std::streambuf
{
protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            pending.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        pending.append(text, static_cast<std::size_t>(count));
        return count;
    }

    int sync() override
    {
        const std::size_t end = pending.rfind('\n');
        if (end == std::string::npos)
            return 0;
        const std::string lines = pending.substr(0, end + 1);
        pending.erase(0, end + 1);
        const std::lock_guard<std::mutex> lock(reportMutex());
        appendToFile(lines);
        return 0;
    }

private:
    std::string pending;
};

void report(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(reportMutex());
    appendToFile(line);
    std::cerr << line << std::flush;
}

} // namespace

ParsedPath parse_path(const std::string& text, PathStyle style)
{
    std::string path = text;
    std::replace(path.begin(), path.end(), '\\', '/');

    ParsedPath parsed;
    std::size_t position = 0;
    if (style == PathStyle::windows)
    {
        const std::size_t colon = path.find(':');
        if (colon != std::string::npos)
        {
            parsed.drive = path.substr(0, colon);
            position = colon + 1;
        }
    }
    if (position < path.size() && path[position] == '/')
    {
        parsed.root = "/";
        ++position;
    }
    while (position < path.size())
    {
        const std::size_t separator = std::min(path.find('/', position), path.size());
        if (separator > position)
            parsed.components.push_back(path.substr(position, separator - position));
        position = separator + 1;
    }
    return parsed;
}

ParsedPath make_path(const char* text, PathStyle style)
{
    return parse_path(text != nullptr ? std::string(text) : std::string(), style);
}

std::string error_log_path(const char* home, PathStyle style)
{
    const ParsedPath folder = home != nullptr ? parse_path(home, style) : make_path("./", style);
    const ParsedPath file = make_path(logFileName, style);

    std::string path = folder.drive.empty() ? folder.root : folder.drive + ":/";
    std::vector<std::string> components = folder.components;
    components.insert(components.end(), file.components.begin(), file.components.end());
    for (std::size_t i = 0; i < components.size(); ++i)
        path += (i > 0 ? "/" : "") + components[i];
    return path;
}

std::ostream& error_log()
{
    static std::ostream* const stream = new std::ostream(new LogLineBuffer);
    return *stream;
}

void report_failed_assertion(const char* file, int line, const char* condition)
{
    report(std::string(file) + " (" + std::to_string(line) + "): ASSERTION " + condition + " failed\n");
}

void report_problem(const std::string& message)
{
    report(message + "\n");
}

} // namespace vq

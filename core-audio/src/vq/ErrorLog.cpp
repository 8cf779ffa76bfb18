#include "vq/ErrorLog.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>

namespace vq {

namespace {

constexpr const char* logFileName = "vorquell.error.log";

// The open log file, null before the first report and after the exit handler.
// A plain atomic pointer has no destructor, so error_log() stays safe in exit
// handlers and static destructors that run after the file was closed.
std::atomic<std::ofstream*> logStream{nullptr};

// Serialises report lines and the closing of the file. Never destroyed, for the
// same reason as logStream.
std::mutex& reportMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

void closeLog()
{
    const std::lock_guard<std::mutex> lock(reportMutex());
    delete logStream.exchange(nullptr);
}

bool openLog()
{
    logStream.store(new std::ofstream(error_log_path(std::getenv("HOME")), std::ios::out | std::ios::trunc));
    std::atexit(closeLog);
    return true;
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
    static const bool opened = openLog();
    static_cast<void>(opened);
    if (std::ofstream* stream = logStream.load())
        return *stream;
    return std::cerr;
}

void report_failed_assertion(const char* file, int line, const char* condition)
{
    const std::lock_guard<std::mutex> lock(reportMutex());
    for (std::ostream* stream : {&error_log(), &std::cerr})
        *stream << file << " (" << line << "): ASSERTION " << condition << " failed" << std::endl;
}

void report_line(const std::string& text)
{
    const std::lock_guard<std::mutex> lock(reportMutex());
    for (std::ostream* stream : {&error_log(), &std::cerr})
        *stream << text << std::endl;
}

} // namespace vq

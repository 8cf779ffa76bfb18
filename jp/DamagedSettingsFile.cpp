/*
 * Renames an unusable settings file to the first free "<name>.damaged-<n>" beside it, trying n
 * from 1 to 1000. It moves on to the next n only while the rename fails because that name is
 * taken. Any other error, or running out of numbers, leaves the file in place. Either outcome
 * writes one line to the error log.
 */
#include "jp/DamagedSettingsFile.h"

#include "vq/ErrorLog.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vq::jp {
namespace {

constexpr int maxKeptCopies = 1000;

/** Renames without replacing anything; errno tells why not. */
bool renameWithoutReplacing(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS mean renameat2 or its no-replace flag cannot be used here; any other error
    // is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse by itself: look first (a file appearing in between is replaced).
    struct stat info
    {};
    if (::lstat(to, &info) == 0)
    {
        errno = EEXIST;
        return false;
    }
    return ::rename(from, to) == 0;
}

} // namespace

juce::File setAsideDamagedSettingsFile(const juce::File& file, const juce::String& problem)
{
    const auto path = file.getFullPathName();
    int error = 0;
    for (int n = 1; n <= maxKeptCopies; ++n)
    {
        const auto kept = file.getSiblingFile(file.getFileName() + ".damaged-" + juce::String(n));
        if (renameWithoutReplacing(path.toRawUTF8(), kept.getFullPathName().toRawUTF8()))
        {
            report_line(
                (path + ": " + problem + "; kept as " + kept.getFullPathName() + ", defaults used").toStdString());
            return kept;
        }
        // If all 1000 names are taken, error is still EEXIST after the loop, and the log line says
        // so.
        error = errno;
        if (error != EEXIST)
            break;
    }
    report_line((path + ": " + problem + "; left in place (" + juce::String(std::strerror(error)) + "), defaults used")
                    .toStdString());
    return {};
}

} // namespace vq::jp

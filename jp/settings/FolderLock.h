#pragma once

#include "vq/file/Descriptor.h"
#include "vq/file/Result.h"

#include <chrono>
#include <string>

namespace vq::jp {

/**
 * An advisory lock on a folder (flock on the folder itself, so no lock file is
 * left beside the files it guards): every instance of the plug-in, in this
 * process or another, that takes the same folder's lock waits for the one
 * holding it. It guards a read, merge and write of a settings file, which
 * takes milliseconds; a lock still held after `patience` is reported
 * (result()), not waited for any longer. File systems that cannot lock
 * (ENOLCK, EOPNOTSUPP) count as locked: a save there is no worse than before.
 * Released when the object goes.
 *
 * Threads: any but the audio thread (it does I/O and may sleep). Each object
 * belongs to one thread; two objects on the same folder exclude each other
 * even in one process.
 */
class FolderLock
{
public:
    static constexpr std::chrono::milliseconds defaultPatience{1000};

    explicit FolderLock(const std::string& folder, std::chrono::milliseconds patience = defaultPatience);

    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    /** Success once the lock is held; else why it is not (the folder cannot be opened, or stayed locked). */
    const vq::file::Result& result() const noexcept { return outcome; }
    explicit operator bool() const noexcept { return outcome.ok(); }

private:
    vq::file::Descriptor folderFd;
    vq::file::Result outcome;
};

} // namespace vq::jp

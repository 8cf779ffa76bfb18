#pragma once

#include <string>
#include <vector>

namespace orvane3::render {

/**
 * One output of a render, written to a temporary file of its own in the
 * destination's folder (a unique hidden name from mkstemp, with the
 * permissions a new file would get) and moved onto the destination only by
 * commit_all. Until then the temporary file is listed with SignalCleanup, so a
 * terminating signal removes it, and the destructor removes it when the run
 * does not commit.
 *
 * Threads: the renderer's one thread.
 */
class StagedFile
{
public:
    /** Creates the temporary file for `destination`; check ok() and error(). */
    explicit StagedFile(const std::string& destination);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool ok() const { return message.empty(); }
    const std::string& error() const { return message; }
    const std::string& destination() const { return destinationPath; }
    const std::string& temporary() const { return temporaryPath; }
    /** The open temporary file, until close(). */
    int descriptor() const { return fd; }

    /** Closes the temporary file; false (with error()) when the system reports a failed write. */
    bool close();

    /**
     * Moves every file onto its destination, all or none: signals are held
     * back meanwhile, and when a move fails or a signal arrived, the files
     * already moved are removed again and the result is false with a message
     * in `error`. A held-back signal is delivered on return.
     */
    static bool commit_all(const std::vector<StagedFile*>& files, std::string& error);

private:
    bool commit();
    void withdraw();

    std::string destinationPath;
    std::string temporaryPath;
    std::string message;
    int fd = -1;
    int slot = -1;
    bool committed = false;
};

} // namespace orvane3::render

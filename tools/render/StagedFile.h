#pragma once

#include <cstddef>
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
 * A file the destination already names is never removed before the run has
 * succeeded: the new file is swapped with it (renameat2 with RENAME_EXCHANGE),
 * which leaves the old one under the temporary name, or, on a file system
 * without that, the old file first gets a second name (a hard link) and the
 * new one is renamed over it. At every moment the destination holds the old
 * file or the complete new one.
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
     * back meanwhile, and when a move fails or a signal arrived, every file
     * already moved is taken back and the files it replaced are put back, and
     * the result is false with a message in `error`. On success the replaced
     * files are removed. A held-back signal is delivered on return.
     */
    static bool commit_all(const std::vector<StagedFile*>& files, std::string& error);

    /**
     * Called by commit_all after each move with the number of files moved so
     * far; null (nothing) but in the tests, which fail or interrupt a commit
     * between two moves there.
     */
    static void (*afterEachMove)(std::size_t moved);

    /**
     * The system's renameat2, through which every move with a flag goes; the
     * tests put one in its place that knows no flag, as NFS and FUSE file
     * systems do, to reach the hard-link path.
     */
    static int (*renameWithFlags)(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags);

private:
    /** Where the file the destination named before the move is now. */
    enum class Previous
    {
        none,      // the destination named no file
        temporary, // swapped: under the temporary name
        link       // under a second name of its own (the temporary name with ".previous")
    };

    bool moveIntoPlace();
    void takeBack();
    void dropPrevious();

    std::string destinationPath;
    std::string temporaryPath;
    std::string message;
    int fd = -1;
    int slot = -1;
    bool moved = false;
    Previous previous = Previous::none;
};

} // namespace orvane3::render

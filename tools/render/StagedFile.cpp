/*
 * Writes each output to a hidden temporary file beside its destination and later moves it into
 * place, keeping enough of any replaced file to undo the move. The constructor creates the
 * temporary with mkstemp, lists it with SignalCleanup and gives it the usual new-file permissions;
 * close() ends the descriptor. commit_all moves every file in order and, if a move fails or a
 * cleaned-up signal arrives, takes back the moved ones in reverse; after full success dropPrevious
 * deletes every kept old file. `previous` records how the old file survived (none, exchanged into
 * the temporary name, or a ".previous" hard link), and takeBack reverses each way.
 */
#include "render/StagedFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "render/SignalCleanup.h"

namespace orvane3::render {

namespace {

/** "<folder>/.<name>.XXXXXX" beside `destination`. */
std::string temporary_template(const std::string& destination)
{
    // E.g. "out/mix.wav" gives "out/.mix.wav.XXXXXX", "mix.wav" gives "./.mix.wav.XXXXXX", and
    // "/mix.wav" gives "/.mix.wav.XXXXXX".
    const auto slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : destination.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    return (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
}

/** The permissions a newly created file gets: 0666 less the process's umask. */
mode_t new_file_mode()
{
    // The umask can only be read by setting it, so it is set to 0 and put back; e.g. umask 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

StagedFile::StagedFile(const std::string& destination) : destinationPath(destination)
{
    std::string name = temporary_template(destination);
    // Created and listed with signals held back, so no signal finds the file unlisted.
    const SignalCleanup::Deferral deferral;
    // mkstemp replaces the XXXXXX in `name` in place and creates the file with mode 0600, which
    // the fchmod below widens.
    fd = ::mkstemp(name.data());
    if (fd < 0)
    {
        message = "cannot write " + destination + ": " + std::strerror(errno);
        return;
    }
    temporaryPath = name;
    slot = SignalCleanup::list(temporaryPath);
    // On failure the file is removed and the slot freed; clearing temporaryPath keeps the
    // destructor from unlinking that name again.
    if (slot < 0 || ::fchmod(fd, new_file_mode()) != 0)
    {
        message = "cannot write " + destination + ": " +
                  (slot < 0 ? std::string("the path is too long") : std::string(std::strerror(errno)));
        ::close(fd);
        fd = -1;
        ::unlink(temporaryPath.c_str());
        SignalCleanup::unlist(slot);
        slot = -1;
        temporaryPath.clear();
    }
}

StagedFile::~StagedFile()
{
    if (fd >= 0)
        ::close(fd);
    // A moved file now lives at the destination, so only an unmoved temporary is removed;
    // unlist(-1) does nothing.
    if (!moved && !temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
    SignalCleanup::unlist(slot);
}

bool StagedFile::close()
{
    // Already closed: reports the current state without closing twice.
    if (fd < 0)
        return ok();
    const int result = ::close(fd);
    fd = -1;
    // Keeps the first error; a later failure does not overwrite it.
    if (result != 0 && ok())
        message = "cannot write " + destinationPath + ": " + std::strerror(errno);
    return ok();
}

// Called after each successful move with the number moved so far; null by default.
void (*StagedFile::afterEachMove)(std::size_t moved) = nullptr;
int (*StagedFile::renameWithFlags)(int, const char*, int, const char*, unsigned int) = ::renameat2;

bool StagedFile::moveIntoPlace()
{
    if (!ok())
        return false;
    const char* from = temporaryPath.c_str();
    const char* to = destinationPath.c_str();
    // NOREPLACE succeeds only when the destination is absent, leaving nothing to restore; on
    // EEXIST the exchange swaps the files so the old one sits under the temporary name.
    if (renameWithFlags(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        previous = Previous::none;
    else if (errno == EEXIST && renameWithFlags(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0)
        previous = Previous::temporary;
    else if (errno == EINVAL || errno == ENOSYS)
    {
        // A file system that knows neither flag: a second name keeps the old file while the new one replaces it.
        const std::string link = temporaryPath + ".previous";
        // ENOENT means there is no old file to keep.
        if (::link(to, link.c_str()) == 0)
            previous = Previous::link;
        else if (errno == ENOENT)
            previous = Previous::none;
        else
            return false;
        if (std::rename(from, to) != 0)
        {
            // errno is saved across the unlink so commit_all reports the rename's error.
            const int failure = errno;
            if (previous == Previous::link)
                ::unlink(link.c_str());
            errno = failure;
            return false;
        }
    }
    else
        return false;
    moved = true;
    return true;
}

void StagedFile::takeBack()
{
    const char* from = temporaryPath.c_str();
    const char* to = destinationPath.c_str();
    switch (previous)
    {
    // No old file existed, so undoing means removing the new one.
    case Previous::none:
        ::unlink(to);
        break;
    case Previous::temporary:
        // Swapped back, the new file is under the temporary name again; a plain rename puts the old one back too.
        if (renameWithFlags(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0)
            ::unlink(from);
        else
            std::rename(from, to);
        break;
    case Previous::link:
        // The hard link puts the old file back over the new one.
        std::rename((temporaryPath + ".previous").c_str(), to);
        break;
    }
    moved = false;
    previous = Previous::none;
    // The temporary name no longer holds this run's file, so the destructor must leave it alone.
    temporaryPath.clear();
}

void StagedFile::dropPrevious()
{
    // Only after every move succeeded: the kept old file goes, and the slot is freed so a later
    // signal does not unlink the name.
    if (previous == Previous::temporary)
        ::unlink(temporaryPath.c_str());
    else if (previous == Previous::link)
        ::unlink((temporaryPath + ".previous").c_str());
    previous = Previous::none;
    SignalCleanup::unlist(slot);
    slot = -1;
}

bool StagedFile::commit_all(const std::vector<StagedFile*>& files, std::string& error)
{
    // Held across the whole commit so a signal cannot end the process midway; when it goes, a
    // pending signal is delivered and its handler removes the temporaries.
    const SignalCleanup::Deferral deferral;
    std::size_t count = 0;
    int failure = 0;
    bool interrupted = false;
    for (; count < files.size(); ++count)
    {
        if (!files[count]->moveIntoPlace())
        {
            failure = errno;
            break;
        }
        if (afterEachMove != nullptr)
            afterEachMove(count + 1);
        if ((interrupted = deferral.arrived()))
        {
            // Counts the file just moved so it is taken back too.
            ++count;
            break;
        }
    }
    if (count == files.size() && !interrupted)
    {
        for (auto* file : files)
            file->dropPrevious();
        return true;
    }
    // Reverse order; only files actually moved are undone.
    for (std::size_t i = count; i-- > 0;)
        if (files[i]->moved)
            files[i]->takeBack();
    // count indexes the failed file here, since the loop stopped before reaching the end; a file
    // that never staged reports its own message.
    if (interrupted)
        error = "interrupted by a signal";
    else if (!files[count]->ok())
        error = files[count]->error();
    else
        error = "cannot move " + files[count]->destinationPath + " into place: " + std::strerror(failure);
    return false;
}

} // namespace orvane3::render

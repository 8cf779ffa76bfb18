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
    const auto slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : destination.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    return (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
}

/** The permissions a newly created file gets: 0666 less the process's umask. */
mode_t new_file_mode()
{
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
    fd = ::mkstemp(name.data());
    if (fd < 0)
    {
        message = "cannot write " + destination + ": " + std::strerror(errno);
        return;
    }
    temporaryPath = name;
    slot = SignalCleanup::list(temporaryPath);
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
    if (!committed && !temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
    SignalCleanup::unlist(slot);
}

bool StagedFile::close()
{
    if (fd < 0)
        return ok();
    const int result = ::close(fd);
    fd = -1;
    if (result != 0 && ok())
        message = "cannot write " + destinationPath + ": " + std::strerror(errno);
    return ok();
}

bool StagedFile::commit()
{
    if (!ok() || std::rename(temporaryPath.c_str(), destinationPath.c_str()) != 0)
        return false;
    committed = true;
    SignalCleanup::unlist(slot);
    slot = -1;
    return true;
}

void StagedFile::withdraw()
{
    if (committed)
        ::unlink(destinationPath.c_str());
    committed = false;
    temporaryPath.clear();
}

bool StagedFile::commit_all(const std::vector<StagedFile*>& files, std::string& error)
{
    const SignalCleanup::Deferral deferral;
    std::size_t moved = 0;
    int failure = 0;
    for (; moved < files.size(); ++moved)
        if (!files[moved]->commit())
        {
            failure = errno;
            break;
        }
    const bool interrupted = deferral.arrived();
    if (moved == files.size() && !interrupted)
        return true;
    for (std::size_t i = 0; i < moved; ++i)
        files[i]->withdraw();
    if (interrupted)
        error = "interrupted by a signal";
    else if (!files[moved]->ok())
        error = files[moved]->error();
    else
        error = "cannot move " + files[moved]->destinationPath + " into place: " + std::strerror(failure);
    return false;
}

} // namespace orvane3::render

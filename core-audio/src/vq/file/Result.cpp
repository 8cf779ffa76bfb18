/*
 * Builds the two kinds of failed Result and turns one into a report line: failure keeps an errno
 * value and the system's text for it, refusal keeps a rule's own words and leaves the error at 0,
 * and message() joins describe()'s words for the step, the path and that reason.
 */
#include "vq/file/Result.h"

#include <system_error>
#include <utility>

namespace vq::file {

Result Result::failure(Step step, std::string path, int error)
{
    Result result;
    // ok() looks only at the step, so a Result made here with Step::none still counts as success.
    result.failedStep = step;
    result.errorNumber = error;
    result.failedPath = std::move(path);
    // The system category's text comes from strerror_r: safe on any thread.
    result.why = std::system_category().message(error);
    return result;
}

Result Result::refusal(Step step, std::string path, std::string reason)
{
    Result result;
    result.failedStep = step;
    result.failedPath = std::move(path);
    result.why = std::move(reason);
    return result;
}

std::string Result::message() const
{
    if (ok())
        return {};
    return std::string("could not ") + describe(failedStep) + " " + failedPath + ": " + why;
}

const char* Result::describe(Step step)
{
    switch (step)
    {
    case Step::none:
        return "do nothing with";
    case Step::resolveLink:
        return "follow the links of";
    case Step::createFolder:
        return "create the folder";
    case Step::openFolder:
        return "open the folder";
    case Step::checkTarget:
        return "check what is at";
    case Step::createTemporary:
        return "create a new file in";
    case Step::setMode:
        return "set the permissions of";
    case Step::write:
        return "write";
    case Step::syncFile:
        return "flush to the disk";
    case Step::close:
        return "close";
    case Step::rename:
        return "rename a file to";
    case Step::remove:
        return "remove";
    case Step::syncFolder:
        return "flush to the disk the folder";
    case Step::listFolder:
        return "list the folder";
    case Step::open:
        return "open";
    }
    // Reached only for a Step value outside the enumerators, such as one cast from an integer.
    return "use";
}

} // namespace vq::file

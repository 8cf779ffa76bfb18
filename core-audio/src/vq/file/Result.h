#pragma once

#include <string>

namespace vq::file {

/**
 * What a file operation of vq::file did: success, or the step that failed, the
 * path that step worked on and why (the system's error text, or the rule that
 * refused). Plain value; any thread.
 */
class Result
{
public:
    /** The steps of the operations, in the order replace_file takes them. */
    enum class Step
    {
        none,            ///< nothing failed
        resolveLink,     ///< following the chain of symbolic links at the target
        createFolder,    ///< creating a missing folder
        openFolder,      ///< opening the target's folder
        checkTarget,     ///< looking at what is at the target (it must be a regular file or nothing)
        createTemporary, ///< creating the new file beside the target
        setMode,         ///< giving the new file the target's permissions
        write,           ///< writing the bytes
        syncFile,        ///< flushing the new file to the disk (fsync)
        close,           ///< closing the new file
        rename,          ///< renaming the new file over the target, or moving an entry to a free name
        remove,          ///< removing an entry's old name after linking it to its new one
        syncFolder,      ///< flushing the folder's new entry to the disk; the target already holds the new bytes
        listFolder,      ///< reading a folder's names
        open             ///< opening a file to append to
    };

    /** Nothing failed. */
    Result() = default;

    /** `step` failed on `path` with the system error `error` (an errno value). */
    static Result failure(Step step, std::string path, int error);

    /** `step` failed on `path` by a rule of ours, explained by `reason` ("not a regular file"). */
    static Result refusal(Step step, std::string path, std::string reason);

    bool ok() const { return failedStep == Step::none; }
    explicit operator bool() const { return ok(); }

    Step step() const { return failedStep; }
    /** The errno value of a failure, 0 when it succeeded or a rule refused. */
    int error() const { return errorNumber; }
    /** The path the failed step worked on, empty on success. */
    const std::string& path() const { return failedPath; }
    /** Why it failed: the system's text for the error ("No space left on device") or the rule's words. */
    const std::string& reason() const { return why; }

    /** One sentence for a report: "could not write /h/.vq-3fa1.tmp: No space left on device"; empty on success. */
    std::string message() const;

    /** The few words message() uses for a step ("write", "flush to the disk"). */
    static const char* describe(Step step);

private:
    Step failedStep = Step::none;
    int errorNumber = 0;
    std::string failedPath;
    std::string why;
};

} // namespace vq::file

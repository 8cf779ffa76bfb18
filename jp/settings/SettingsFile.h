#pragma once

#include "vq/file/Result.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>

namespace vq::jp {

/**
 * One settings file: the keys and values of a juce::PropertySet, read from and
 * written to a file in JUCE's PropertiesFile XML form (SettingsXml), so files
 * JUCE wrote load as they are and files written here load in JUCE.
 *
 * Reading never blocks and never takes long (RegularFile, SettingsXml). A file
 * that cannot be read (damaged, too large or too deep, not a regular file) is
 * not overwritten: it is renamed to <file>.damaged-N (vq::file::set_aside), the
 * error log says so, and the values start empty, so every reader gets its
 * default. When it cannot even be renamed, nothing is ever written to it.
 *
 * Several instances share one file. Every change is saved at once, and a save
 * writes only what this instance changed: under the lock of the file's folder
 * (FolderLock) it reads the file as it is now, applies this instance's changes
 * (keys set or removed since it last read or wrote the file) and replaces the
 * file whole (vq::file::replace_file: a reader never sees half of it, a full
 * disk leaves the old file as it was, a link stays a link and the file it
 * leads to is written). Other instances' changes stay, and this instance takes
 * them into its own values. A key whose stored text is already on the disk is
 * not written again.
 *
 * What is stored reads back: a change whose key or value the file cannot hold
 * as it is (text that is not valid Unicode, such as a lone surrogate, a code
 * point beyond U+10FFFF or bytes of a file name in another encoding; a value
 * of more than maxValueBytes) is refused as it is made, the previous value is
 * kept, and the error log says so. A save that fails (a read-only folder, a
 * full disk, a lock held too long) keeps the change in memory, tries again at
 * the next change and when the file closes, and writes one line to the error
 * log (once until a save succeeds, unless the reason changes).
 *
 * Threads: the thread that owns the settings (the message thread, or the
 * processor's constructor and destructor); the values are guarded by the
 * set's lock, which a save holds.
 */
class SettingsFile : public juce::PropertySet
{
public:
    /** The longest value stored, in bytes as written: far beyond a real one (release notes, a path). */
    static constexpr std::size_t maxValueBytes = 128u << 10;

    /** Reads the file, if any. */
    explicit SettingsFile(juce::File file);
    /** Saves a change that could not be saved before. */
    ~SettingsFile() override;

    /**
     * Reads the file again: the values become the file's, with this
     * instance's unsaved changes on top. A damaged file is moved aside as at
     * construction. False when the file was there but could not be read.
     */
    bool reload();

    /**
     * Saves this instance's changes now (nothing is written when the file
     * holds them already); the reason when it cannot.
     */
    vq::file::Result save();

    const juce::File& getFile() const noexcept { return file; }

    /** Whether the key and value can be stored so that they read back exactly as they are. */
    static bool canStore(const juce::String& key, const juce::String& value);

protected:
    void propertyChanged() override;

private:
    /** The keys this instance set (a text) or removed (nothing) since it last read or wrote the file. */
    using Changes = std::map<juce::String, std::optional<juce::String>>;

    struct OnDisk
    {
        enum class Kind
        {
            missing,
            read,
            damaged
        } kind = Kind::missing;
        juce::StringPairArray values{false};
        juce::String problem;
    };

    OnDisk readFile() const;
    Changes changes();
    /** The disk's values become the known ones, and the values those with `pending` on top. */
    void adopt(const juce::StringPairArray& disk, const Changes& pending);
    /** Moves a damaged file aside; false when it is still in the way. */
    bool setAside(const juce::String& problem);
    /** Puts back every change the file cannot hold, and says so. */
    void refuseWhatCannotBeStored();
    vq::file::Result failed(const vq::file::Result& result);

    const juce::File file;
    /** The values as this instance last read or wrote them. */
    juce::StringPairArray known{false};
    /** False once a damaged file could not be moved aside: it stays as it is. */
    bool mayWrite = true;
    /** The last failure reported (its step and reason), so that a file that keeps failing fills no log. */
    std::string lastReported;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsFile)
};

} // namespace vq::jp

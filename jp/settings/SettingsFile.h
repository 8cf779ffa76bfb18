#pragma once

#include <juce_core/juce_core.h>

namespace vq::jp {

/**
 * One settings file: the keys and values of a juce::PropertySet, read from and
 * written to a file in JUCE's PropertiesFile XML form (SettingsXml), so files
 * JUCE wrote load as they are and files written here load in JUCE.
 *
 * Reading never blocks and never takes long (RegularFile, SettingsXml). A file
 * that cannot be read (damaged, too large or too deep, not a regular file) is
 * not overwritten: it is renamed to <file>.damaged-N (the first free N), the
 * error log says so, and the values start empty, so every reader gets its
 * default. When it cannot even be renamed, nothing is ever written to it.
 *
 * Every change is written at once, whole, by replacing the file (a reader never
 * sees half of it; two instances writing at once leave one complete file).
 *
 * Threads: the thread that owns the settings (the message thread, or the
 * processor's constructor and destructor); the values are guarded by the
 * set's lock, which a write holds.
 */
class SettingsFile : public juce::PropertySet
{
public:
    /** Reads the file, if any. */
    explicit SettingsFile(juce::File file);
    /** Writes a change that could not be written before. */
    ~SettingsFile() override;

    /**
     * Reads the file again, setting the keys it holds (others keep their
     * values). A missing file changes nothing; a damaged one is moved aside as
     * at construction. False when the file was there but could not be read.
     */
    bool reload();

    /** Writes every value now. False when the file cannot be written, or must not be. */
    bool save();

    const juce::File& getFile() const noexcept { return file; }

protected:
    void propertyChanged() override;

private:
    const juce::File file;
    bool needsWriting = false;
    /** False once a damaged file could not be moved aside: it stays as it is. */
    bool mayWrite = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsFile)
};

} // namespace vq::jp

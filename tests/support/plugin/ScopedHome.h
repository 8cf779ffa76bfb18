#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace vq::test {

/**
 * Points HOME at a fresh, empty folder for the life of the object, so settings
 * files, preset folders and the error log of one test never meet another's.
 */
class ScopedHome
{
public:
    ScopedHome()
        : previous(juce::SystemStats::getEnvironmentVariable("HOME", {})),
          folder(juce::File(previous).getNonexistentChildFile("home", "", false))
    {
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        setenv("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    const juce::File& path() const noexcept { return folder; }

private:
    juce::String previous;
    juce::File folder;
};

} // namespace vq::test

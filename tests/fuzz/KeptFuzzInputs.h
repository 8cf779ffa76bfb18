#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace vq::test {

/** A kept fuzz input: its file name and bytes. */
struct FuzzInputFile
{
    juce::String name;
    juce::MemoryBlock bytes;
};

/** The files of a folder, by name. */
inline std::vector<FuzzInputFile> fuzzInputsIn(const juce::File& folder)
{
    std::vector<FuzzInputFile> inputs;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
    {
        FuzzInputFile input{file.getFileName(), {}};
        file.loadFileAsData(input.bytes);
        inputs.push_back(std::move(input));
    }
    std::sort(inputs.begin(), inputs.end(),
              [](const FuzzInputFile& a, const FuzzInputFile& b) { return a.name < b.name; });
    return inputs;
}

/**
 * What tests/fuzz keeps for one fuzz target (tests/fuzz/README.md): its seeds in <folder>/corpus and the inputs
 * that once broke a reader in <folder>/regressions, each by name. Every fuzz test loads them through this.
 */
struct KeptFuzzInputs
{
    explicit KeptFuzzInputs(const juce::File& folder)
        : seeds(fuzzInputsIn(folder.getChildFile("corpus"))),
          regressions(fuzzInputsIn(folder.getChildFile("regressions")))
    {}

    /** The seeds, then the regression inputs. */
    std::vector<FuzzInputFile> all() const
    {
        auto inputs = seeds;
        inputs.insert(inputs.end(), regressions.begin(), regressions.end());
        return inputs;
    }

    std::vector<FuzzInputFile> seeds;
    std::vector<FuzzInputFile> regressions;
};

#ifdef ORVANE3_FUZZ_DIR
/** The inputs kept for a target in the sources' tests/fuzz: `folder` is the target's ("" for the state readers). */
inline KeptFuzzInputs keptFuzzInputs(const char* folder)
{
    return KeptFuzzInputs(juce::File(ORVANE3_FUZZ_DIR).getChildFile(folder));
}
#endif

} // namespace vq::test

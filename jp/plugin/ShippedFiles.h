#pragma once

#include <juce_core/juce_core.h>

namespace vq::jp {

/**
 * The files that ship with the plug-in (the factory presets and the user
 * manual), found from the binary the plug-in was loaded from, so they travel
 * with it: in the build tree, installed under any prefix, or a bundle copied
 * to ~/.vst3 or ~/.lv2. Where they lie depends on what holds the binary:
 *
 * - a VST3 bundle (Name.vst3/Contents/x86_64-linux/Name.so): its
 *   Contents/Resources folder holds "Factory Presets/" and "name-manual.pdf";
 * - an LV2 bundle (Name.lv2/libName.so): the bundle folder holds the same;
 * - a program (the Standalone in PREFIX/bin): PREFIX/share holds
 *   "Vorquell/Factory Presets/Name/" and "doc/name/name-manual.pdf". The build
 *   tree mirrors this: the Standalone's folder has a "share" folder beside it.
 *
 * "Name" is the plug-in's name without blanks, "name" the same in lower case.
 * The files may be missing (a program without its data): callers check.
 *
 * Threads: any (it only composes paths).
 */
class ShippedFiles
{
public:
    /** The layout `binary` lies in, judged from the folders that hold it. */
    explicit ShippedFiles(const juce::File& binary);

    /** The files of the binary this code was loaded from (LoadedBinary). */
    static ShippedFiles ofLoadedBinary();

    /** The folder whose contents "Restore factory presets" copies into the preset folder. */
    juce::File factoryPresetFolder() const;
    /** The user manual's PDF. */
    juce::File manual() const;

private:
    enum class Layout
    {
        vst3Bundle,
        lv2Bundle,
        program
    };

    static Layout layoutOf(const juce::File& binary);
    /** Where a bundle keeps its files; for a program, the share folder of its prefix. */
    juce::File dataFolder() const;

    juce::File binary;
    Layout layout;
};

} // namespace vq::jp

#pragma once

#include "jp/readers/ReadProblem.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace vq::jp {

/**
 * The data JUCE's VST3 wrapper appends to the plug-in's state in the component state a host stores:
 *
 *     [plug-in state][int64 0][private tree: n bytes][int64 n]["JUCEPrivateData"]
 *
 * (integers little-endian; the private tree is a value tree of type "JUCEPrivateData" holding the wrapper's
 * "Bypass" when the plug-in has no bypass parameter of its own, and is left out, n = 0, when it has one). The
 * wrapper reads it back before the plug-in sees its state: JUCE's own code believed the size n and read the tree
 * with ValueTree's unchecked reader, so one damaged byte there crashed or froze the host. This is the wrapper's
 * reader now, the tree going through SafeTreeReader with its limits.
 *
 * Threads: any but the audio thread (it allocates the tree); the wrapper calls it from the host's state call.
 */
class Vst3StateTrailer
{
public:
    /** The identifier at the very end, and the type of the private tree. */
    static constexpr const char* marker = "JUCEPrivateData";

    struct Parts
    {
        /** How many bytes from the start are the plug-in's own state. */
        std::size_t pluginStateSize = 0;
        /** The wrapper's private tree; invalid when there is none or it cannot be read. */
        juce::ValueTree privateData;
        /** Why a trailer was ignored as damaged (its bytes then go to the plug-in); no problem otherwise. */
        ReadProblem trailerProblem;
    };

    /**
     * Takes a component state apart. Without the marker at the end, all of it is the plug-in's (a state from a
     * JUCE that wrote no trailer). With the marker, the trailer counts only when its size leaves room for
     * itself and for the zero before the tree, and those eight bytes are zero: then the plug-in's state ends
     * before them, and the tree, when it is not empty, must read. Any other trailer (a tree that cannot be read
     * included: a damaged size may point into the plug-in's own state) is damaged and ignored as a whole: all the
     * bytes go to the plug-in, whose reader ignores what follows its own tree.
     */
    static Parts read(const void* data, std::size_t size);
};

} // namespace vq::jp

#pragma once

#include "jp/settings/SettingsXml.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

namespace vq::test {

/**
 * A settings file of one key whose element holds the pieces `piece` makes (in its tag or as its content), as many
 * as `count` or as fit the settings reader's byte limit: the large inputs of the reader's tests and benchmark.
 */
inline juce::MemoryBlock settingsTextOfPieces(const std::function<juce::String(int)>& piece, bool inTheTag,
                                              int count = 1 << 30)
{
    const juce::String head = "<PROPERTIES><VALUE name=\"a\"";
    const juce::String tail = inTheTag ? "/></PROPERTIES>" : "</VALUE></PROPERTIES>";
    juce::MemoryOutputStream text;
    text << head << (inTheTag ? "" : ">");
    const auto room = vq::jp::SettingsXml::maxBytes - static_cast<std::size_t>(head.length() + tail.length() + 1);
    for (int i = 0; i < count; ++i)
    {
        const auto next = piece(i);
        if (text.getDataSize() + static_cast<std::size_t>(next.getNumBytesAsUTF8()) > room)
            break;
        text << next;
    }
    text << tail;
    return text.getMemoryBlock();
}

} // namespace vq::test

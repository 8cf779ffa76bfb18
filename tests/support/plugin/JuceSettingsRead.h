#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vq::test {

/** A settings file's values as JUCE's own PropertiesFile reads them (XML, keys as written; never saved). */
inline juce::StringPairArray juceRead(const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = true;
    juce::PropertiesFile properties(file, options);
    return properties.getAllProperties();
}

} // namespace vq::test

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq::test {

/**
 * What is wrong with how the settings reader (jp/settings/SettingsXml) takes one input,
 * or an empty text. A refused input gives a reason. An accepted
 * one holds at most SettingsXml::maxKeys keys, gives the keys and values JUCE's
 * PropertiesFile takes from the same text (JUCE's reader is asked only about
 * texts it reads safely: ones this reader accepted, without a document type
 * and without an XML declaration anywhere but at the start, where JUCE looks
 * for both, and without thousands of references, each of which makes JUCE
 * copy the whole attribute it is in), and what SettingsXml::write makes of
 * them reads back the same.
 *
 * Threads: any but the audio thread.
 */
std::string settingsProblem(const std::uint8_t* data, std::size_t size);

} // namespace vq::test

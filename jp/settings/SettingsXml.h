#pragma once

#include "jp/readers/ReadResult.h"
#include "jp/readers/SafeXmlReader.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vq::jp {

/**
 * The text of a settings file: JUCE's PropertiesFile XML form, a root element
 * "PROPERTIES" with one element "VALUE" per key, the key in its attribute
 * "name" and the value in "val" (or, when JUCE found that a value parses as
 * XML, as the element's first child, which reads back as that child's text).
 *
 * JUCE's own reader recurses once per nested element without a limit, expands
 * entities a document type declares (each may name others), reads any size
 * and stores every key, child and attribute after a walk along the others; a
 * damaged or hostile file takes it down or holds up every new instance. This
 * reads the text with SafeXmlReader, in linear time, within limits far beyond
 * a real file (which holds six keys of two attributes each in under a
 * kilobyte): maxBytes, maxDepth levels of elements, maxElements nodes
 * (elements, texts and CDATA sections alike), maxAttributesPerElement in one
 * element and maxAttributes in all, maxKeys keys. What it reads is what JUCE's
 * PropertiesFile reads from the same text (where JUCE reads it at all); the
 * mapping from the tree to keys and values (valuesOf) serves the Standalone's
 * settings file too.
 *
 * Threads: any but the audio thread (it allocates).
 */
class SettingsXml
{
public:
    /** The names of JUCE's PropertiesFile form: the root, one element per key, its key and value attributes. */
    static constexpr const char* rootTag = "PROPERTIES";
    static constexpr const char* valueTag = "VALUE";
    static constexpr const char* nameAttribute = "name";
    static constexpr const char* valueAttribute = "val";

    static constexpr std::size_t maxBytes = 1u << 20;
    static constexpr int maxDepth = 32;
    /** Nodes of every kind: elements, texts and CDATA sections. */
    static constexpr int maxElements = 8192;
    static constexpr int maxAttributesPerElement = 64;
    static constexpr int maxAttributes = 4096;
    static constexpr int maxKeys = 1024;
    static constexpr SafeXmlReader::Limits limits{maxBytes, maxDepth, maxElements, maxAttributesPerElement,
                                                  maxAttributes};

    /**
     * Keys and values in the order of their first appearance (a key given twice takes the later value), or why
     * the text was refused, and at which byte. Values whose written form (write) would take more than maxBytes
     * are refused too: written back, the file would no longer read.
     */
    static ReadResult<juce::StringPairArray> read(const void* data, std::size_t size);

    /**
     * What JUCE's PropertiesFile takes from a document it parsed: the root must be "PROPERTIES" (in any letter
     * case, as JUCE compares tags); every "VALUE" child with a non-empty "name" gives a key (case-sensitive), at
     * most mostKeys of them.
     */
    static ReadResult<juce::StringPairArray> valuesOf(const juce::XmlElement& document, int mostKeys);

    /**
     * The text a value held as a child reads as: the node as JUCE's single-line
     * format writes it. JUCE's own writer writes a new-line pointer it has set
     * to null for an element that follows text and holds children, and crashes
     * (JUCE's PropertiesFile crashes on such a file); this writes that shape on
     * one line as well.
     */
    static juce::String singleLine(const juce::XmlElement& node);

    /**
     * The text JUCE's PropertiesFile writes for these keys and values, byte for
     * byte, every value as the attribute "val" (JUCE and this reader read both
     * of JUCE's forms).
     */
    static juce::String write(const juce::StringPairArray& values);
};

} // namespace vq::jp

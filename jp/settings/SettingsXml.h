#pragma once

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
 * and stores every key with a linear search; a damaged or hostile file takes
 * it down or holds up every new instance. This reader parses the form itself,
 * within limits far beyond a real file (which holds six keys in under a
 * kilobyte): maxBytes, maxDepth levels of elements, maxElements elements,
 * maxKeys keys. It accepts well-formed XML in UTF-8 (an optional byte-order
 * mark, an XML declaration, comments, processing instructions, CDATA, the five
 * predefined entities and character references to Unicode scalar values) and
 * refuses anything else whole: a document type declaration, any other entity,
 * a NUL byte, text that is not UTF-8, mismatched or unclosed tags, names JUCE
 * would not accept, an attribute twice, a '<' inside an attribute value, a
 * processing instruction inside an element. What it reads is what JUCE's
 * PropertiesFile reads from the same text (where JUCE reads it at all).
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
    static constexpr int maxElements = 8192;
    static constexpr int maxKeys = 1024;

    struct Result
    {
        /** Empty when the text was read; otherwise why it was refused, and at which byte. */
        juce::String problem;
        /** Keys and values in the order of their first appearance (a key given twice takes the later value). */
        juce::StringPairArray values{false};
    };

    static Result read(const void* data, std::size_t size);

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

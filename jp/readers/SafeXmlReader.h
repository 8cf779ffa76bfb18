#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace vq::jp {

/**
 * The reader of untrusted XML text, such as the settings files JUCE's classes keep. JUCE's XmlDocument recurses
 * once per nested element without a limit (a deeply nested file overflows the stack), expands the entities a
 * DOCTYPE declares (a few hundred bytes can expand to gigabytes) and reads the files an external entity names.
 * This reader hands JUCE's parser only text it has bounded, so that what it accepts parses exactly as JUCE
 * parses it elsewhere:
 *
 * - at most maxBytes of well-formed UTF-8 without NUL bytes (a UTF-8 byte-order mark is allowed);
 * - no markup opening with "<!" other than a comment ("<!--") or a CDATA section ("<![CDATA["): no DOCTYPE, so
 *   no entity but XML's five and numeric character references;
 * - no processing instruction ("<?") but one before any other markup (the XML declaration): JUCE's parser
 *   loops for ever on one followed by text inside an element;
 * - at most maxElements '<' characters: JUCE's parser consumes one for each element it enters, so this bounds
 *   its recursion, whatever the text holds;
 * - at most maxReferences '&' characters: JUCE's parser grows an attribute's text to its exact size at every
 *   reference in it, so this bounds its copying;
 * - after JUCE has parsed it, elements nested at most maxDepth deep (the document element is at depth 1), and
 *   no element holding both text and elements: JUCE's single-line writer, with which its PropertiesFile keeps a
 *   value that is an element, dereferences a null pointer on an element that follows text.
 *
 * Threads: any but the audio thread (it allocates). JUCE's recursion is bounded by maxElements: keep it in the
 * low thousands on threads with small stacks. JUCE's copying is bounded by maxReferences times maxBytes: keep
 * their product in the hundreds of megabytes.
 */
class SafeXmlReader
{
public:
    struct Limits
    {
        std::size_t maxBytes;
        int maxElements;
        int maxReferences;
        int maxDepth;
    };

    struct Result
    {
        /** The document element; null when the text failed a check or did not parse. */
        std::unique_ptr<juce::XmlElement> element;
        /** Why there is none, in a few English words. */
        juce::String problem;
    };

    static Result parse(const char* text, std::size_t length, const Limits& limits);
    static Result parse(const juce::String& text, const Limits& limits);

    /** How deep the elements below and including `element` nest (1 for one without child elements). */
    static int depthOf(const juce::XmlElement& element);

    /** Whether an element at or below `element` holds both text and elements. */
    static bool hasMixedContent(const juce::XmlElement& element);
};

} // namespace vq::jp

#pragma once

#include "jp/readers/ReadResult.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace vq::jp {

/**
 * The reader of untrusted XML text, such as the settings files JUCE's classes keep (the plug-in's own settings
 * files, the Standalone's). It parses the text itself into JUCE's element tree, the tree JUCE's XmlDocument builds
 * from the same text, within limits, in time linear in the text: JUCE's parser recurses once per nested element
 * without a limit (a deeply nested file overflows the stack), expands the entities a DOCTYPE declares (a few
 * hundred bytes can expand to gigabytes), reads the files an external entity names, and appends every child and
 * attribute after a walk along those already there.
 *
 * It accepts well-formed XML in UTF-8 without NUL bytes (an optional byte-order mark, an XML declaration,
 * comments, processing instructions outside elements, CDATA, the five predefined entities in any letter case as
 * JUCE reads them, and character references to Unicode scalar values) and refuses anything else whole: a
 * document type declaration and so any other entity, text that is not UTF-8, mismatched or unclosed tags, names
 * JUCE would not accept, an attribute given twice, a '<' inside an attribute value, a processing instruction
 * inside an element. The tree holds one text node for each run of text, references and comments between other
 * markup that holds anything but white space (a carriage return, alone or before a line feed, read as a line
 * feed), and one for every CDATA section, as JUCE's parser makes them.
 *
 * Limits, each refusing the whole text:
 * - maxBytes of text;
 * - maxDepth levels of elements (the document element is at depth 1);
 * - maxNodes nodes in all: elements, text nodes and CDATA sections each count;
 * - maxAttributesPerElement attributes in one element (JUCE finds an attribute by a walk along them);
 * - maxAttributes attributes in all (JUCE keeps every distinct attribute name in its process-wide pool of
 *   names, in a sorted array).
 * Every step moves forward through the text, every node and attribute is added in bounded time, and recursion is
 * one level per element: any text within maxBytes is read or refused in linear time.
 *
 * Threads: any but the audio thread (it allocates).
 */
class SafeXmlReader
{
public:
    struct Limits
    {
        std::size_t maxBytes;
        int maxDepth;
        int maxNodes;
        int maxAttributesPerElement;
        int maxAttributes;
    };

    /** What JUCE's own XmlDocument may meet when it parses a text again (see problemForJuce). */
    struct JuceLimits
    {
        /** '<' characters anywhere: JUCE's parser consumes one for each element it enters. */
        int maxMarkup;
        /** '&' characters anywhere: JUCE grows an attribute's text to its exact size at every reference. */
        int maxReferences;
    };

    /** The document element, or the first check the text failed and the byte where it failed. */
    static ReadResult<std::unique_ptr<juce::XmlElement>> parse(const char* text, std::size_t length,
                                                               const Limits& limits);
    static ReadResult<std::unique_ptr<juce::XmlElement>> parse(const juce::String& text, const Limits& limits);

    /**
     * For a text that JUCE's own XmlDocument will parse as well (JUCE's PropertiesFile opening a file): what that
     * parser cannot survive, or no problem. JUCE's parser looks for an XML declaration and a DOCTYPE anywhere in
     * the text, comments and CDATA included, and starts over from them, so these checks look at every byte of
     * the text, whatever parse makes of it: UTF-8 without NUL bytes (JUCE's string functions lose their place on
     * anything else), at most maxMarkup '<' (so JUCE's recursion is bounded whatever it
     * makes of the text) and maxReferences '&' (so its copying is bounded, by maxReferences times the text's
     * size), no markup opening with "<!" but comments and CDATA, and no "<?" after the first markup (JUCE's
     * parser loops for ever on one followed by text inside an element).
     */
    static ReadProblem problemForJuce(const char* text, std::size_t length, const JuceLimits& limits);

    /**
     * Whether an element at or below `element` holds both text and elements: JUCE's single-line writer, with
     * which its PropertiesFile keeps a value that is an element, dereferences a null pointer on an element that
     * follows text. Needs no deep stack.
     */
    static bool hasMixedContent(const juce::XmlElement& element);
};

} // namespace vq::jp

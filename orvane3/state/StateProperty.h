#pragma once

#include "vq/orvane/v3/BandLayout.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstddef>
#include <optional>

namespace vq::jp::orvane3 {

/** One flag per band, LF … HF (BandLayout). */
using BandFlags = std::array<bool, vq::orvane::v3::BandLayout::count>;
/** The crossover frequencies in Hz, LF/LMF … HMF/HF. */
using CrossoverList = std::array<int, vq::orvane::v3::BandLayout::crossoverCount>;

/** The flags as "1"/"0" joined with ";". */
juce::var boolArrayToVar(const BandFlags& flags);
/** Fields split at ";" (empty ones count); a flag is set when its field reads exactly 1; missing fields are not set. */
BandFlags boolArrayFromVar(const juce::var& value);
/** The integers in decimal joined with ";". */
juce::var crossoversToVar(const CrossoverList& crossovers);
/** Fields split at ";", each read as an integer; missing fields read 0. */
CrossoverList crossoversFromVar(const juce::var& value);

/** The longest stored text the bindings read. */
constexpr std::size_t maxStoredTextBytes = 256;

/**
 * The text of a stored value, when it is one the bindings may read: at most
 * maxStoredTextBytes (the longest text a binding writes is 23 bytes) and, for a
 * string, valid UTF-8, so that neither JUCE's string functions nor the readers
 * that run on every timer tick see anything else. Other types give JUCE's text
 * for them.
 */
std::optional<juce::String> storedText(const juce::var& value);

/** How one kind of property is stored in the tree; fromVar is empty for a value the kind cannot read. */
template <typename T>
struct StateKind;

template <>
struct StateKind<bool>
{
    static std::optional<bool> fromVar(const juce::var& v);
    static juce::var toVar(bool value) { return value; }
};

template <>
struct StateKind<int>
{
    /** Numbers that are not finite or lie outside the int range cannot be read. */
    static std::optional<int> fromVar(const juce::var& v);
    static juce::var toVar(int value) { return value; }
};

template <>
struct StateKind<BandFlags>
{
    static std::optional<BandFlags> fromVar(const juce::var& v);
    static juce::var toVar(const BandFlags& value) { return boolArrayToVar(value); }
};

template <>
struct StateKind<CrossoverList>
{
    static std::optional<CrossoverList> fromVar(const juce::var& v);
    static juce::var toVar(const CrossoverList& value) { return crossoversToVar(value); }
};

/**
 * A typed binding of one property of the "Data" tree: reads give the stored
 * value (or the default when the tree lacks it or holds a value its kind cannot
 * read), writes go through the bound undo manager (none for the editor-only
 * properties). Until the first bind it has no tree: reads give the default and
 * writes do nothing.
 *
 * Threads: message thread, or a thread holding the message-manager lock.
 */
template <typename T>
class StateProperty
{
public:
    T get() const
    {
        if (const auto* stored = tree.getPropertyPointer(name))
            if (const auto value = StateKind<T>::fromVar(*stored))
                return *value;
        return defaultValue;
    }

    void set(const T& value) { tree.setProperty(name, StateKind<T>::toVar(value), undoManager); }

    /**
     * Points the binding at a newly installed tree. A tree that has the property
     * in a readable form keeps its value and announces it to every listener; one
     * that lacks it (or holds an unreadable value) gets the default, written
     * through the undo manager, or, when keepEditorValue is set, the value the
     * previous tree read as, written in its own form (never the previous tree's
     * stored bytes, which may be anything a host stored).
     */
    void bind(juce::ValueTree newTree, const juce::Identifier& newName, const T& newDefault,
              juce::UndoManager* newUndoManager, bool keepEditorValue)
    {
        std::optional<T> previous;
        if (keepEditorValue && tree.isValid())
            if (const auto* stored = tree.getPropertyPointer(newName))
                previous = StateKind<T>::fromVar(*stored);

        tree = newTree;
        name = newName;
        undoManager = newUndoManager;
        defaultValue = newDefault;

        const auto* stored = tree.getPropertyPointer(name);
        if (stored != nullptr && StateKind<T>::fromVar(*stored))
            tree.sendPropertyChangeMessage(name);
        else
            tree.setProperty(name, StateKind<T>::toVar(previous.value_or(defaultValue)), undoManager);
    }

    const juce::Identifier& getName() const noexcept { return name; }
    const juce::ValueTree& getTree() const noexcept { return tree; }

private:
    juce::ValueTree tree;
    juce::Identifier name;
    juce::UndoManager* undoManager = nullptr;
    T defaultValue{};
};

} // namespace vq::jp::orvane3

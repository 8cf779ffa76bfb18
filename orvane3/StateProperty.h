#pragma once

#include "vq/orvane/v3/BandLayout.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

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

/** How one kind of property is stored in the tree. */
template <typename T>
struct StateKind;

template <>
struct StateKind<bool>
{
    static bool fromVar(const juce::var& v) { return static_cast<bool>(v); }
    static juce::var toVar(bool value) { return value; }
};

template <>
struct StateKind<int>
{
    static int fromVar(const juce::var& v) { return static_cast<int>(v); }
    static juce::var toVar(int value) { return value; }
};

template <>
struct StateKind<BandFlags>
{
    static BandFlags fromVar(const juce::var& v) { return boolArrayFromVar(v); }
    static juce::var toVar(const BandFlags& value) { return boolArrayToVar(value); }
};

template <>
struct StateKind<CrossoverList>
{
    static CrossoverList fromVar(const juce::var& v) { return crossoversFromVar(v); }
    static juce::var toVar(const CrossoverList& value) { return crossoversToVar(value); }
};

/**
 * A typed binding of one property of the "Data" tree: reads give the stored
 * value (or the default when the tree lacks it), writes go through the bound
 * undo manager (none for the editor-only properties). Until the first bind it
 * has no tree: reads give the default and writes do nothing.
 *
 * Threads: message thread, or a thread holding the message-manager lock.
 */
template <typename T>
class StateProperty
{
public:
    T get() const { return tree.hasProperty(name) ? StateKind<T>::fromVar(tree.getProperty(name)) : defaultValue; }

    void set(const T& value) { tree.setProperty(name, StateKind<T>::toVar(value), undoManager); }

    /**
     * Points the binding at a newly installed tree. A tree that has the property
     * keeps its value and announces it to every listener; one that lacks it gets
     * the default, written through the undo manager, or, when keepEditorValue is
     * set, the value the previous tree had.
     */
    void bind(juce::ValueTree newTree, const juce::Identifier& newName, const T& newDefault,
              juce::UndoManager* newUndoManager, bool keepEditorValue)
    {
        const bool hadValue = tree.isValid() && tree.hasProperty(newName);
        const auto oldValue = hadValue ? tree.getProperty(newName) : juce::var();

        tree = newTree;
        name = newName;
        undoManager = newUndoManager;
        defaultValue = newDefault;

        if (tree.hasProperty(name))
            tree.sendPropertyChangeMessage(name);
        else if (keepEditorValue && hadValue)
            tree.setProperty(name, oldValue, undoManager);
        else
            tree.setProperty(name, StateKind<T>::toVar(defaultValue), undoManager);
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

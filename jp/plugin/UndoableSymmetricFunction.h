#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>

namespace vq::jp {

/**
 * An undoable action whose undo is the action itself: swapping two things
 * back is the same as swapping them. The undo manager runs it for perform,
 * undo and redo alike. Message thread.
 */
class UndoableSymmetricFunction : public juce::UndoableAction
{
public:
    explicit UndoableSymmetricFunction(std::function<void()> swap) : function(std::move(swap)) {}

    bool perform() override
    {
        if (function)
            function();
        return true;
    }

    bool undo() override { return perform(); }

    int getSizeInUnits() override { return 48; }

private:
    std::function<void()> function;
};

} // namespace vq::jp

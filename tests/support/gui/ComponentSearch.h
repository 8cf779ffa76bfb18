#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::test {

/** The first child of the component with the given name, or null. */
inline juce::Component* findChildNamed(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}

/** The first child of the given type, or null. */
template <typename Type>
Type* findChildOfType(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*>(child))
            return typed;
    return nullptr;
}

/** The first component of that name below `parent`, at any depth (depth first), or null. */
inline juce::Component* findDescendantNamed(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == name)
            return child;
        if (auto* found = findDescendantNamed(*child, name))
            return found;
    }
    return nullptr;
}

} // namespace vq::test

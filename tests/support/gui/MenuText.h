#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::test {

/**
 * A popup menu as text, one line per entry, sub-menus indented by two blanks:
 * "---" for a separator, "> Name" for a sub-menu, "Name #id" for an item;
 * " [x]" after a ticked entry, " (off)" after a disabled one.
 */
inline juce::String menuText(const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::String text;
    for (juce::PopupMenu::MenuItemIterator entries(menu); entries.next();)
    {
        const auto& item = entries.getItem();
        text << indent;
        if (item.isSeparator)
            text << "---";
        else if (item.subMenu != nullptr)
            text << "> " << item.text;
        else
            text << item.text << " #" << item.itemID;
        if (item.isTicked)
            text << " [x]";
        if (!item.isEnabled)
            text << " (off)";
        text << "\n";
        if (item.subMenu != nullptr)
            text << menuText(*item.subMenu, indent + "  ");
    }
    return text;
}

} // namespace vq::test

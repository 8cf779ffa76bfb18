#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vq::jp {

/**
 * The round "i" button at the right end of the menu bar and the menu it opens:
 * a plain text line (the version), then entries that run an action or open a
 * link, each after a separator (greyed-out ones too). Links are opened through
 * Launcher (xdg-open with an argument list): a local file as a document,
 * anything else as a web address. A link entry with nothing to open (an empty
 * address, a document that is not there when the entry is added) is greyed
 * out and does nothing.
 *
 * The menu is shown asynchronously inside the owner (the editor content) and
 * its answer arrives at menuItemChosen, which does nothing when the button is
 * gone by then.
 *
 * Threads: message thread.
 */
class InfoMenu : public juce::Component
{
public:
    /** One menu entry. */
    struct Item
    {
        juce::String text;
        /** Whether it can be chosen. */
        bool enabled = false;
        /** A document (file URL) or web address to open; empty for entries without one. */
        juce::URL link;
        /** -1 until the menu is first shown, then its position + 1. */
        int id = -1;
        /** Run when the entry is chosen and has no link; may be empty. */
        std::function<void()> action;
    };

    /**
     * The glyph starts as "?"; the popup is shown in `owner`, the editor
     * content (or in the button's parent when null).
     */
    explicit InfoMenu(juce::Component* owner);
    ~InfoMenu() override;

    /** A disabled line of text. */
    void addTextItem(const juce::String& itemText);
    /** An entry that runs the action. */
    void addActionItem(const juce::String& itemText, std::function<void()> itemAction);
    /** An entry that opens the link; greyed out when the link is empty or names a file that does not exist. */
    void addLinkItem(const juce::String& itemText, const juce::URL& itemLink);
    void clearItems();
    const juce::Array<Item>& getItems() const noexcept { return items; }

    /** The glyph drawn on the button: "i" draws the drawn letter, any other text is written. */
    void setText(const juce::String& glyph);
    const juce::String& getText() const noexcept { return text; }

    /** Numbers the entries (position + 1) and builds the popup from them. */
    juce::PopupMenu buildPopupMenu();

    /** Shows the menu below the button's bottom-left corner. */
    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    /**
     * The menu's answer: the chosen id (0 when dismissed) and the button, null
     * when it was deleted while the menu was open. Opens the entry's link or
     * runs its action.
     */
    static void menuItemChosen(int result, InfoMenu* menu);

private:
    juce::String text{"?"};
    juce::Array<Item> items;
    juce::Component* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InfoMenu)
};

} // namespace vq::jp

/*
 * Keeps a list of menu entries, builds a popup from them below the round button when it is
 * pressed, and acts on the entry the user picks. menuItemChosen finds that entry by the id
 * buildPopupMenu last gave it, so an entry can only be reached after a menu has been built with
 * it.
 */
#include "jp/gui/InfoMenu.h"

#include "jp/gui/Launcher.h"

namespace vq::jp {

InfoMenu::InfoMenu(juce::Component* content) : owner(content) {}

InfoMenu::~InfoMenu() = default;

void InfoMenu::addTextItem(const juce::String& itemText)
{
    // Disabled and with neither link nor action, so menuItemChosen passes over it.
    items.add({itemText, false, {}, -1, {}});
}

void InfoMenu::addActionItem(const juce::String& itemText, std::function<void()> itemAction)
{
    items.add({itemText, true, {}, -1, std::move(itemAction)});
}

void InfoMenu::addLinkItem(const juce::String& itemText, const juce::URL& itemLink)
{
    // Greyed out when there is nothing to open: no address, or a document that is not there.
    const bool canOpen = !itemLink.isEmpty() && (!itemLink.isLocalFile() || itemLink.getLocalFile().existsAsFile());
    // The file is checked only now; menuItemChosen checks again before opening it.
    items.add({itemText, canOpen, itemLink, -1, {}});
}

void InfoMenu::clearItems()
{
    items.clear();
}

void InfoMenu::setText(const juce::String& glyph)
{
    text = glyph;
    repaint();
}

juce::PopupMenu InfoMenu::buildPopupMenu()
{
    juce::PopupMenu menu;
    for (int i = 0; i < items.size(); ++i)
    {
        auto& item = items.getReference(i);
        // Ids start at 1 because a dismissed popup reports 0, which then matches no entry.
        item.id = i + 1;
        // Before every entry, greyed out or not (a menu never starts with a separator).
        menu.addSeparator();
        menu.addItem(item.id, item.text, item.enabled, false);
    }
    return menu;
}

void InfoMenu::mouseDown(const juce::MouseEvent&)
{
    // The popup's target is a zero-size area at the button's bottom-left corner, in screen
    // coordinates.
    const auto corner = getScreenPosition().translated(0, getHeight());
    auto options = juce::PopupMenu::Options()
                       .withParentComponent(owner != nullptr ? owner : getParentComponent())
                       .withTargetScreenArea({corner.x, corner.y, 0, 0});
    // The safe pointer turns null if the button is deleted while the menu is open, and
    // menuItemChosen then returns at once.
    buildPopupMenu().showMenuAsync(options, [button = juce::Component::SafePointer<InfoMenu>(this)](int result) {
        menuItemChosen(result, button.getComponent());
    });
}

void InfoMenu::menuItemChosen(int result, InfoMenu* menu)
{
    if (menu == nullptr)
        return;
    for (const auto& item : menu->items)
    {
        if (item.id != result || !item.enabled)
            continue;
        // A link takes precedence over an action, so an entry with both only opens its link.
        if (!item.link.isEmpty())
        {
            // Only addresses and files the program fixed itself are ever opened (never one from the network).
            if (item.link.isLocalFile())
            {
                const auto document = item.link.getLocalFile();
                if (document.existsAsFile())
                    Launcher::openFile(document);
            }
            else
                Launcher::openUrl(item.link);
        }
        else if (item.action)
            item.action();
        return;
    }
}

void InfoMenu::paint(juce::Graphics& g)
{
    const auto width = static_cast<float>(getWidth());
    const auto height = static_cast<float>(getHeight());
    g.setColour(juce::Colours::white);
    // Inset by half a pixel and shrunk by one, so that the outline stays within the bounds.
    g.drawEllipse(0.5f, 0.5f, width - 1.0f, height - 1.0f, 1.5f);
    if (text == "i")
    {
        // The letter's dot is a short stroke from 23 to 33 percent of the height, and the next
        // line draws its stem.
        g.drawLine(width * 0.5f, height * 0.23f, width * 0.5f, height * 0.33f, 1.5f);
        g.drawLine(width * 0.5f, height * 0.4f, width * 0.5f, height * 0.75f, 1.5f);
    }
    else
    {
        g.setFont(juce::Font(static_cast<float>(getHeight()) * 0.8f));
        g.drawText(text, getLocalBounds().reduced(3), juce::Justification::centred, true);
    }
}

} // namespace vq::jp

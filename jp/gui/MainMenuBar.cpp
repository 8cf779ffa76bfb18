/*
 * Builds and drives the top-right control row. The constructor creates the undo, redo, A/B,
 * preset-browser, update and info controls, wires their clicks to the plug-in, registers with the
 * plug-in and its undo manager, and inserts the controls into items, which resized lays out in a
 * FlexBox. Every state notification ends in refresh, either directly or through the async updater.
 * The preset browser keeps a PresetFolderScan and its flattened list presetFiles, in which the
 * file at index i has menu id i + 1, so a menu answer is resolved against that list. Menus and
 * file choosers answer through SafePointer callbacks that drop the answer once the bar is deleted.
 */
#include "jp/gui/MainMenuBar.h"

#include "jp/gui/look/EmbeddedImages.h"
#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/look/Shapes.h"
#include "jp/plugin/ShippedFiles.h"

#include <filesystem>
#include <system_error>

#ifndef VQ_WEBSITE_URL
// Without a build-time definition the website address is empty text.
#define VQ_WEBSITE_URL ""
#endif

namespace vq::jp {
namespace {

// refresh appends ";A" or ";B" to this name for the active side, so the button's name itself
// carries the A/B state.
const juce::String abButtonName("button a b");

/** The folder with every link resolved, so a link to the home folder is recognised. */
juce::String realPath(const juce::File& folder)
{
    std::error_code error;
    // weakly_canonical resolves links along the part of the path that exists; on any error the
    // literal full path is used, so comparisons fall back to plain text.
    const auto resolved = std::filesystem::weakly_canonical(folder.getFullPathName().toStdString(), error);
    return error ? folder.getFullPathName() : juce::String(resolved.string());
}

/** The arrows of the preset browser: two strokes, 4 thick, white. */
void setUpArrow(juce::DrawablePath& arrow, juce::Point<float> start, juce::Point<float> tip, juce::Point<float> end)
{
    juce::Path path;
    path.startNewSubPath(start);
    path.lineTo(tip);
    path.lineTo(end);
    arrow.setPath(path);
    arrow.setStrokeType(juce::PathStrokeType(4.0f));
    arrow.setStrokeFill(juce::FillType(juce::Colours::white));
}

} // namespace

MainMenuBar::MainMenuBar(IPlugin& processor, IMenuBarOwner* content)
    : plugin(processor), owner(content), infoMenu(content != nullptr ? &content->getMenuParentComponent() : nullptr),
      websiteAddress(VQ_WEBSITE_URL), manualFile(ShippedFiles::ofLoadedBinary().manual())
{
    getProperties().set(LookAndFeel_Global::menuBarProperty, true);
    infoMenu.setMouseCursor(juce::MouseCursor::PointingHandCursor);

    addAndMakeVisible(undoButton);
    setUpImageButton(undoButton, EmbeddedImages::undoImage());
    undoButton.setSize(16, 16);
    // The undo manager's change broadcast reaches changeListenerCallback, which refreshes the
    // enabled state of both buttons.
    undoButton.onClick = [this] { plugin.undoManager.undo(); };

    addAndMakeVisible(redoButton);
    setUpImageButton(redoButton, EmbeddedImages::redoImage());
    redoButton.setSize(16, 16);
    redoButton.onClick = [this] { plugin.undoManager.redo(); };

    addAndMakeVisible(abButton);
    abButton.setButtonText("A | B");
    abButton.setSize(18, 16);
    // Keeps the height at 16 and sets the width from the text, so the button fits "A | B" and the
    // Copy button fits "Copy".
    abButton.changeWidthToFitText(16);
    // With the Copy button connected on its left, the two buttons draw as one joined pair.
    abButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    abButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    abButton.setName(abButtonName);
    abButton.onClick = [this] { plugin.swapABState(); };

    addAndMakeVisible(abCopyButton);
    abCopyButton.setButtonText("Copy");
    abCopyButton.setSize(18, 16);
    abCopyButton.changeWidthToFitText(16);
    abCopyButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    abCopyButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    abCopyButton.onClick = [this] { plugin.copyABState(); };

    addAndMakeVisible(presetPrevButton);
    Shapes::LeftArrow leftArrow;
    // A "<" stroke inside a 10 by 20 box: from the top right to the tip at the middle left, then
    // down to the bottom right.
    setUpArrow(leftArrow, {10.0f, 0.0f}, {0.0f, 10.0f}, {10.0f, 20.0f});
    // DrawableButton keeps its own copies of the drawables, so the local arrow may go out of
    // scope.
    presetPrevButton.setImages(&leftArrow);
    presetPrevButton.setSize(26, 16);
    presetPrevButton.onClick = [this] { stepPreset(-1); };

    addAndMakeVisible(presetButton);
    // Placeholder only; refresh later in the constructor replaces it with the current preset's
    // name.
    presetButton.setButtonText("PRESET 1");
    presetButton.setSize(128, 16);
    presetButton.onClick = [this] { showPresetMenu(); };

    addAndMakeVisible(presetNextButton);
    Shapes::RightArrow rightArrow;
    setUpArrow(rightArrow, {0.0f, 0.0f}, {10.0f, 10.0f}, {0.0f, 20.0f});
    presetNextButton.setImages(&rightArrow);
    presetNextButton.setSize(26, 16);
    presetNextButton.onClick = [this] { stepPreset(1); };

    // The buttons left of the info menu, in the row's order.
    const juce::Array<juce::Component*> buttons{&undoButton,       &redoButton,   &abButton,        &abCopyButton,
                                                &presetPrevButton, &presetButton, &presetNextButton};
    // Clicking these buttons leaves keyboard focus where it was.
    for (auto* button : buttons)
        button->setWantsKeyboardFocus(false);

    addAndMakeVisible(infoMenu);
    infoMenu.setName("info menu");
    infoMenu.setText("i");
    infoMenu.setSize(16, 16);
    // owner may be null for a bar on its own; the "Check for Updates" action checks for that when
    // it runs.
    buildInfoMenu(owner);

    addAndMakeVisible(updateButton);
    updateButton.setButtonText("Update available");
    setUpImageButton(updateButton, EmbeddedImages::updateImage());
    updateButton.setSize(16, 16);
    updateButton.onClick = [this] { updateButtonClicked(); };

    // Read before the check is scheduled, so the notice starts with the answer already known; a
    // later answer arrives through showUpdateNotice.
    const bool updateKnown = plugin.cachedResult();
    scheduleUpdateCheck();

    // Listeners are registered before the first refresh so that no change is missed between the
    // two.
    plugin.addListener(this);
    plugin.undoManager.addChangeListener(this);
    // Scanning first makes the folder comparison in refresh match, so this first refresh reads
    // nothing from disk again.
    rescanPresetFolder();
    refresh();

    // Appending in row order; no relayout here because setSize below changes the size from zero,
    // which runs resized once for all items.
    for (auto* button : buttons)
        insertItem(items.size(), button, true, false);
    insertItem(items.size(), &updateButton, updateKnown, false);
    insertItem(items.size(), &infoMenu, true, false);

    setSize(128, 32);
}

MainMenuBar::~MainMenuBar()
{
    plugin.removeListener(this);
    plugin.undoManager.removeChangeListener(this);
    // Closes a preset menu that is still open as the bar goes; its callback would find the
    // SafePointer null anyway.
    juce::PopupMenu::dismissAllActiveMenus();
}

void MainMenuBar::setUpImageButton(juce::ImageButton& button, const juce::Image& image)
{
    const auto clear = juce::Colours::transparentBlack;
    // The same image for normal, hover and pressed, at full opacity and with no overlay; it scales
    // with the button, keeps its proportions, and any pixel counts for hit testing.
    button.setImages(false, true, true, image, 1.0f, clear, image, 1.0f, clear, image, 1.0f, clear, 0.0f);
}

void MainMenuBar::scheduleUpdateCheck()
{
    // The notice shows what is known at once; a due fetch runs on a worker and may change it later. A build
    // without an update address never fetches.
    if (!plugin.hasManifestAddress() || !plugin.isCheckDue(juce::Time::getCurrentTime()))
        return;
    // The SafePointer drops an answer that arrives after the bar was deleted; true shows the
    // notice and false hides it.
    plugin.runCheck([bar = juce::Component::SafePointer<MainMenuBar>(this)](bool newer) {
        if (bar != nullptr)
            bar->showUpdateNotice(newer);
    });
}

void MainMenuBar::showUpdateNotice(bool show)
{
    updateButton.setVisible(show);
}

void MainMenuBar::updateButtonClicked()
{
    // Looks up the direct parent at click time rather than using owner; when the parent is not an
    // IMenuBarOwner the click does nothing.
    if (auto* content = dynamic_cast<IMenuBarOwner*>(getParentComponent()))
        content->checkForUpdates();
}

void MainMenuBar::insertItem(int index, juce::Component* item, bool visible, bool relayout)
{
    // juce::Array treats -1 as append, so with three items an index of 5 or -2 both put the item
    // at the end.
    items.insert(index >= 0 && index < items.size() ? index : -1, item);
    addChildComponent(item);
    // A hidden item stays in items, and resized sizes each item from its own width, so it keeps
    // its place in the row.
    item->setVisible(visible);
    if (relayout)
        resized();
}

//==============================================================================
void MainMenuBar::refresh()
{
    // Counts every refresh, including direct ones from the undo history, a load on the message
    // thread and the menu handlers.
    ++refreshCount;
    const bool isModified = plugin.modified;
    const auto current = plugin.presetCurrent.get();
    // A new preset folder (set elsewhere than in this bar) is scanned once; state changes scan nothing.
    if (presetFolder() != presetScan.getRoot().path)
        rescanPresetFolder();

    // A current preset stored as a relative path such as "Bass/Deep" shows as "Deep".
    const auto name = current.containsChar('/') ? current.fromLastOccurrenceOf("/", false, false) : current;
    presetButton.setButtonText(name);
    // A modified state dims the name to 60 percent alpha.
    presetButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white.withAlpha(isModified ? 0.6f : 1.0f));

    const auto firstName =
        presetFiles.isEmpty() ? juce::String() : presetFiles.getFirst().getFileNameWithoutExtension();
    const auto lastName = presetFiles.isEmpty() ? juce::String() : presetFiles.getLast().getFileNameWithoutExtension();
    // The check compares bare names, so a preset whose name matches the first or last file's name
    // in another sub-folder also disables the arrow; with no files both names are empty and both
    // arrows stay enabled unless the name is empty too.
    presetPrevButton.setEnabled(firstName != name);
    presetNextButton.setEnabled(lastName != name);

    undoButton.setEnabled(plugin.undoManager.canUndo());
    redoButton.setEnabled(plugin.undoManager.canRedo());

    // Indicator 0 disables Copy; 1 adds ";A" to the name, 2 adds ";B", and any other value adds
    // nothing.
    abCopyButton.setEnabled(plugin.abIndicator != 0);
    abButton.setName(abButtonName + (plugin.abIndicator == 1 ? ";A" : plugin.abIndicator == 2 ? ";B" : ""));
    // Changing the name does not repaint by itself, and the drawing depends on that name.
    abButton.repaint();
}

void MainMenuBar::paint(juce::Graphics& g)
{
    // The band reaches 2 units past the right edge, so only its left corners show rounded.
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x4c)));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(getWidth() + 2), static_cast<float>(getHeight()), 2.0f);
}

void MainMenuBar::resized()
{
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.flexWrap = juce::FlexBox::Wrap::noWrap;
    row.alignContent = juce::FlexBox::AlignContent::center;
    row.alignItems = juce::FlexBox::AlignItems::center;
    row.justifyContent = juce::FlexBox::JustifyContent::flexEnd;
    for (auto* item : items)
        row.items.add(juce::FlexItem(*item)
                          .withFlex(0.0f, 0.0f, static_cast<float>(item->getWidth()))
                          .withHeight(static_cast<float>(item->getHeight()))
                          .withMargin(4.0f));
    // flexEnd packs the row against the right edge of the bounds, which are trimmed by 4 on the
    // left and right.
    row.performLayout(getLocalBounds().toFloat().withTrimmedLeft(4.0f).withTrimmedRight(4.0f));
}

void MainMenuBar::stateChanged()
{
    // Any number of calls from any thread collapse into one handleAsyncUpdate on the message
    // thread.
    triggerAsyncUpdate();
}

void MainMenuBar::stateLoaded()
{
    // On the message thread, or while holding its lock, the bar matches the loaded state before
    // this returns; from anywhere else it is deferred.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void MainMenuBar::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // The undo manager broadcasts its changes asynchronously on the message thread, so refreshing
    // directly here is allowed.
    if (source == &plugin.undoManager)
        refresh();
}

void MainMenuBar::handleAsyncUpdate()
{
    // Drops a pending update so a direct call from stateLoaded is not followed by a second refresh
    // for the same change.
    cancelPendingUpdate();
    refresh();
}

//==============================================================================
juce::File MainMenuBar::presetFolder()
{
    const auto path = plugin.getPresetFolder();
    // A relative or empty stored path gives the null file.
    return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

void MainMenuBar::rescanPresetFolder()
{
    // Creating the folder first means a new folder's factory presets are already present when the
    // scan runs.
    plugin.createPresetFolderIfMissing();
    presetScan = PresetFolderScan(presetFolder(), IPlugin::presetExtension);
    // presetFiles is what both the menu ids and the arrows index into.
    presetFiles = presetScan.presetsInMenuOrder();
}

void MainMenuBar::rebuildPresetMenu()
{
    rescanPresetFolder();
    const bool isModified = plugin.modified;
    const auto current = plugin.presetCurrent.get();

    presetMenu.clear();
    // nextId is passed by reference through the recursion, so ids run from 1 in traversal order;
    // handlePresetMenuResult maps id n to presetFiles[n - 1], so this order and presetsInMenuOrder
    // must agree.
    int nextId = 1;
    addPresetFolderItems(presetFolder(), presetScan.getRoot(), presetMenu, current, isModified, nextId);
    if (!presetScan.isComplete())
        presetMenu.addSectionHeader(presetsNotAllListedText);

    presetMenu.addSeparator();
    // Command ids start at 1000000, far above file ids, which run from 1.
    presetMenu.addItem(saveAsId, "Save as...", true, false);
    presetMenu.addSeparator();
    juce::PopupMenu options;
    options.addItem(setPresetFolderId, "Set preset folder", true, false);
    options.addItem(setAsDefaultId, "Set as default", true, false);
    options.addItem(restoreFactoryPresetsId, "Restore factory presets", true, false);
    presetMenu.addSubMenu("Options", options, true);
}

bool MainMenuBar::addPresetFolderItems(const juce::File& root, const PresetFolderScan::Folder& folder,
                                       juce::PopupMenu& menu, const juce::String& current, bool isModified, int& nextId)
{
    for (const auto& subFolder : folder.subFolders)
    {
        juce::PopupMenu subMenu;
        const bool holdsCurrent = addPresetFolderItems(root, subFolder, subMenu, current, isModified, nextId);
        // A sub-folder is named like a file: without the text after its last ".".
        menu.addSubMenu(subFolder.path.getFileNameWithoutExtension(), subMenu, true, nullptr, holdsCurrent, 0);
        menu.addSeparator();
    }

    bool ticked = false;
    for (const auto& file : folder.presets)
    {
        // For the current preset "Bass/Deep", the file root/Bass/Deep plus the preset extension
        // matches. The comparison is case-sensitive, so an extension written in another case is
        // never ticked.
        const bool isCurrent = file.getRelativePathFrom(root) == current + IPlugin::presetExtension;
        menu.addItem(nextId++, file.getFileNameWithoutExtension(), true, isCurrent && !isModified);
        menu.addSeparator();
        ticked = ticked || (isCurrent && !isModified);
    }
    return ticked;
}

void MainMenuBar::showPresetMenu()
{
    rebuildPresetMenu();
    presetMenu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&presetButton),
                             [bar = juce::Component::SafePointer<MainMenuBar>(this)](int result) {
                                 if (bar != nullptr)
                                     bar->handlePresetMenuResult(result);
                             });
}

void MainMenuBar::handlePresetMenuResult(int result)
{
    const auto folder = presetFolder();
    switch (result)
    {
    // 0 means the menu was dismissed.
    case 0:
        return;
    case saveAsId:
        launchChooser(std::make_unique<juce::FileChooser>("Save preset as...", folder,
                                                          juce::String("*") + IPlugin::presetExtension, true, true),
                      juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                          juce::FileBrowserComponent::warnAboutOverwriting,
                      true);
        return;
    case setPresetFolderId:
        launchChooser(std::make_unique<juce::FileChooser>("Set preset folder", folder, juce::String(), true, true),
                      juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories, false);
        return;
    case setAsDefaultId:
        // Saves under the stored folder text plus "/" plus the default name, without going through
        // presetFolder().
        if (const auto saved = plugin.savePresetFile(
                plugin.getPresetFolder() + "/" + IPlugin::defaultPresetName + IPlugin::presetExtension, false);
            !saved)
            tellFailure(saveFailedTitle, saved, saveFailedOutcome);
        // Rescans whether or not the save succeeded, so a new default file appears in the menu and
        // counts for the arrows.
        rescanPresetFolder();
        refresh();
        return;
    case restoreFactoryPresetsId:
        if (const auto restored = plugin.restoreFactoryPresets(); !restored)
            tellFailure(restoreFailedTitle, restored, restoreFailedOutcome);
        rescanPresetFolder();
        refresh();
        return;
    default:
        // Looked up only now that the menu has closed: an id beyond the list (it shrank meanwhile) does nothing.
        if (result > 0 && result <= presetFiles.size())
        {
            plugin.loadPresetFile(presetFiles[result - 1].getFullPathName());
            refresh();
        }
        return;
    }
}

void MainMenuBar::launchChooser(std::unique_ptr<juce::FileChooser> newChooser, int flags, bool saving)
{
    // The chooser lives in the bar until the next one replaces it, never inside its own callback.
    chooser = std::move(newChooser);
    // Assigning chooser first deletes any earlier chooser; the flag saving picks which handler
    // gets the file.
    chooser->launchAsync(flags,
                         [bar = juce::Component::SafePointer<MainMenuBar>(this), saving](const juce::FileChooser& fc) {
                             if (bar == nullptr)
                                 return;
                             if (saving)
                                 bar->handleSaveAsResult(fc.getResult());
                             else
                                 bar->handlePresetFolderResult(fc.getResult());
                         });
}

void MainMenuBar::handleSaveAsResult(const juce::File& chosen)
{
    if (chosen != juce::File())
    {
        // A name without an extension gets the preset extension: "Lead" becomes "Lead" plus the
        // extension, while "Lead.txt" is kept as it is.
        const auto target =
            chosen.getFileExtension().isEmpty() ? chosen.withFileExtension(IPlugin::presetExtension) : chosen;
        // isAChildOf holds at any depth under the preset folder, and that flag is passed on to the
        // save.
        if (const auto saved = plugin.savePresetFile(target.getFullPathName(), target.isAChildOf(presetFolder()));
            !saved)
            tellFailure(saveFailedTitle, saved, saveFailedOutcome);
    }
    rescanPresetFolder();
    refresh();
}

void MainMenuBar::tellFailure(const juce::String& title, const vq::file::Result& result, const juce::String& outcome)
{
    // The reason as the file layer words it ("could not write /p/.vq-1f.tmp: No space left on device").
    const auto reason = juce::String::fromUTF8(result.message().c_str());
    // The first character is upper-cased and a full stop and a blank line are added: "could not
    // write x" becomes "Could not write x." followed by the outcome.
    juce::NativeMessageBox::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title,
                                                reason.substring(0, 1).toUpperCase() + reason.substring(1) + ".\n\n" +
                                                    outcome);
}

void MainMenuBar::handlePresetFolderResult(const juce::File& chosen)
{
    // Never the root of the file system or the home folder itself (links resolved; names compared as the file
    // system does, with case).
    if (chosen != juce::File() && chosen.isDirectory() && chosen.hasWriteAccess())
    {
        const auto path = realPath(chosen);
        // Resolved paths are compared, so a link to the home folder is rejected, while the stored
        // path is the chosen one as typed, links unresolved.
        if (path != "/" && path != realPath(juce::File::getSpecialLocation(juce::File::userHomeDirectory)))
            plugin.setPresetFolder(chosen.getFullPathName());
    }
    rescanPresetFolder();
    refresh();
}

void MainMenuBar::stepPreset(int direction)
{
    // The current preset is matched as a relative path with the extension, the same rule the menu
    // uses to tick it.
    const auto target = plugin.presetCurrent.get() + IPlugin::presetExtension;
    // The step uses the folder as it is on disk now; when the current preset is not in the list,
    // nothing happens.
    rescanPresetFolder();
    const auto root = presetFolder();
    for (int i = 0; i < presetFiles.size(); ++i)
    {
        if (presetFiles[i].getRelativePathFrom(root) != target)
            continue;
        const int next = i + direction;
        // No wrap-around: from index 0, a step of -1 gives -1 and loads nothing.
        if (next >= 0 && next < presetFiles.size())
        {
            plugin.loadPresetFile(presetFiles[next].getFullPathName());
            refresh();
        }
        return;
    }
}

//==============================================================================
void MainMenuBar::buildInfoMenu(IMenuBarOwner* content)
{
    infoMenu.clearItems();
    infoMenu.addTextItem("v" + juce::String(JucePlugin_VersionString));
    // The bytes are UTF-8 for the ellipsis character; content is captured by value and may be
    // null.
    infoMenu.addActionItem(juce::String::fromUTF8("Check for Updates\xe2\x80\xa6"), [content] {
        if (content != nullptr)
            content->checkForUpdates();
    });
    infoMenu.addLinkItem("Website", juce::URL(websiteAddress));
    // A null manual file gives an empty URL rather than a file URL.
    infoMenu.addLinkItem("Manual", manualFile == juce::File() ? juce::URL() : juce::URL(manualFile));
}

void MainMenuBar::setInfoLinks(const juce::URL& website, const juce::File& manual)
{
    websiteAddress = website.toString(true);
    manualFile = manual;
    // The menu is rebuilt with the owner given at construction, so only the links change.
    buildInfoMenu(owner);
}

} // namespace vq::jp

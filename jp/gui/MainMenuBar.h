#pragma once

#include "jp/gui/IMenuBarOwner.h"
#include "jp/gui/InfoMenu.h"
#include "jp/plugin/IPlugin.h"
#include "jp/readers/PresetFolderScan.h"
#include "vq/file/Result.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq::jp {

/**
 * The row of small controls at the top right of every editor content: undo,
 * redo, the A/B switch with its copy button, the preset browser (previous,
 * the current preset's name, next), the "Update available" notice and the
 * info menu. The content gives it its bounds; the bar lays out its items
 * (and any a product inserts) from left to right, packed against its right
 * edge, each with a margin of 4 and at its own size, over a translucent black
 * band whose left corners are rounded. It does not own inserted components.
 *
 * The bar is a view of the plug-in's state: after every change (a property,
 * a whole installed state, the undo history) it re-reads the preset name, the
 * modified mark, the A/B indicator and the undo history. Property changes
 * arrive through stateChanged from any thread and are folded into one refresh
 * on the message thread. A refresh reads the disk only for a preset folder it
 * has not scanned yet: the folder is scanned (PresetFolderScan, bounded) when
 * the bar is made, when the preset folder changes, when the preset menu opens,
 * when an arrow is clicked and after the bar's own commands that change the
 * folder; the arrows are enabled from the last scan.
 *
 * The preset menu lists every ".vqp" file under the preset folder (any case of
 * the extension), sub-folders first, each level sorted by path ignoring case;
 * hidden files and folders are listed like the others, sub-folders and files
 * are named without the text after their last "." (".hidden" keeps its name),
 * and a link back up the tree is not followed (PresetFolderScan also bounds
 * how often links may list one folder). A scan cut short by its limits ends
 * the list with a note. The current preset is ticked while the state is
 * unmodified, and so is the sub-menu that holds it directly. The arrows step
 * through the files in menu order without wrapping around. A preset folder
 * that does not exist is created with the factory presets in it
 * (IPlugin::createPresetFolderIfMissing). Menus and file choosers are
 * asynchronous: their answers arrive at the handle...Result functions, which
 * tests call too.
 *
 * When the editor opens, a fetch of the update manifest starts if the build
 * has an update address and 20 hours have passed since the last answer;
 * meanwhile the notice shows what is already known, and the answer arrives
 * later on the message thread (dropped if the bar is gone).
 *
 * Threads: message thread, except stateChanged (any thread) and stateLoaded
 * (any thread; at once on the message thread or under the message-manager
 * lock, else deferred).
 */
class MainMenuBar : public juce::Component,
                    public IPlugin::Listener,
                    public juce::ChangeListener,
                    public juce::AsyncUpdater
{
public:
    /** Preset-menu commands (file entries are 1 to the number of files). */
    enum PresetMenuIds
    {
        saveAsId = 1000000,
        setPresetFolderId = 1000001,
        setAsDefaultId = 1000002,
        restoreFactoryPresetsId = 1000003,
    };

    /**
     * `owner` is the editor content holding the bar (null for a bar on its own): the info menu shows in it and
     * "Check for Updates…" asks it.
     */
    MainMenuBar(IPlugin& plugin, IMenuBarOwner* owner);
    ~MainMenuBar() override;

    /**
     * Puts a component into the row at index (appended when the index is at or
     * beyond the end), adds it as a child with the given visibility and, with
     * relayout, lays the row out again. A hidden item keeps its place and width.
     */
    void insertItem(int index, juce::Component* item, bool visible, bool relayout);

    /** Brings every button up to date with the plug-in's state (reading the disk only for a new preset folder). */
    void refresh();

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Any thread: folds into one refresh on the message thread. */
    void stateChanged() override;
    void stateLoaded() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;

    //==============================================================================
    // Preset browser.
    /** Rescans the preset folder (creating a missing one) and rebuilds the preset menu from it. */
    void rebuildPresetMenu();
    /** The note that ends a preset menu whose scan a limit cut short. */
    static constexpr const char* presetsNotAllListedText = "(more presets than the menu lists)";
    /** The titles of the message boxes that tell why a save or a factory restore failed, and what it left. */
    static constexpr const char* saveFailedTitle = "Preset not saved";
    static constexpr const char* saveFailedOutcome = "The file that was there, if any, is unchanged.";
    static constexpr const char* restoreFailedTitle = "Factory presets not restored";
    static constexpr const char* restoreFailedOutcome =
        "The presets copied before this one are in place; the others are as they were.";
    /** Shows the preset menu below the preset button (asynchronous). */
    void showPresetMenu();
    /** The preset menu's answer: a file's id, a command, or 0 when dismissed. */
    void handlePresetMenuResult(int result);
    /**
     * The "Save as..." chooser's answer; a null file when cancelled. Refreshes either way. A save that fails (and
     * "Set as default" or "Restore factory presets" that fail) says why in a message box.
     */
    void handleSaveAsResult(const juce::File& chosen);
    /** The "Set preset folder" chooser's answer; a null file when cancelled. Refreshes either way. */
    void handlePresetFolderResult(const juce::File& chosen);
    /** Loads the file before (-1) or after (+1) the current preset in menu order; no wrap-around. */
    void stepPreset(int direction);

    const juce::Array<juce::File>& getPresetFiles() const noexcept { return presetFiles; }
    const juce::PopupMenu& getPresetMenu() const noexcept { return presetMenu; }
    /** How many refreshes have run (one per burst of state changes); for diagnostics and tests. */
    int getRefreshCount() const noexcept { return refreshCount; }

    //==============================================================================
    // Info menu and update notice.
    /** Fills the info menu: the version, "Check for Updates…", "Website", "Manual". */
    void buildInfoMenu(IMenuBarOwner* content);
    /**
     * Points "Website" and "Manual" elsewhere and rebuilds the info menu (the
     * build's website address and the manual shipped with the plug-in are the
     * default; an entry with nothing to open is greyed out).
     */
    void setInfoLinks(const juce::URL& website, const juce::File& manual);
    InfoMenu& getInfoMenu() noexcept { return infoMenu; }
    /** Shows or hides the "Update available" notice. */
    void showUpdateNotice(bool show);

private:
    /** Rescans the preset folder (creating a missing one) into presetScan and presetFiles. */
    void rescanPresetFolder();
    /**
     * Adds the presets of a scanned folder to `menu` (sub-folders as sub-menus
     * first, then the files, numbered on from `nextId`); true when one of the
     * files directly in the folder is ticked.
     */
    bool addPresetFolderItems(const juce::File& root, const PresetFolderScan::Folder& folder, juce::PopupMenu& menu,
                              const juce::String& current, bool isModified, int& nextId);
    /** The preset folder as a file; none when the stored path is not absolute. */
    juce::File presetFolder();
    void setUpImageButton(juce::ImageButton& button, const juce::Image& image);
    void scheduleUpdateCheck();
    void updateButtonClicked();
    void launchChooser(std::unique_ptr<juce::FileChooser> newChooser, int flags, bool saving);
    /** A message box (asynchronous, JUCE's own alert window on Linux): the title, the reason, what was left. */
    static void tellFailure(const juce::String& title, const vq::file::Result& result, const juce::String& outcome);

    IPlugin& plugin;
    IMenuBarOwner* owner;
    InfoMenu infoMenu;
    juce::ImageButton updateButton{"button update"};
    juce::ImageButton undoButton{"button undo"};
    juce::ImageButton redoButton{"button redo"};
    juce::TextButton abButton{"button a b"};
    juce::TextButton abCopyButton{"button a b copy", "COPY"};
    juce::DrawableButton presetPrevButton{"button preset prev", juce::DrawableButton::ImageFitted};
    juce::TextButton presetButton{"button preset"};
    juce::DrawableButton presetNextButton{"button preset next", juce::DrawableButton::ImageFitted};
    juce::Array<juce::Component*> items;
    PresetFolderScan presetScan;
    juce::Array<juce::File> presetFiles;
    juce::PopupMenu presetMenu;

    /** Kept as text: JUCE 7 copy-assigns a URL's empty post data from a null pointer (undefined behaviour). */
    juce::String websiteAddress;
    juce::File manualFile;
    std::unique_ptr<juce::FileChooser> chooser;
    int refreshCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainMenuBar)
};

} // namespace vq::jp

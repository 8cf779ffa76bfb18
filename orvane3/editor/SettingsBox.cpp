/*
 * The settings panel: a collapsible box whose header button expands it to show four numeric
 * parameter rows and seven option rows, laid out in three flex columns. The option rows write
 * "Data" properties through the data state, and the filter and channel-mode rows also ask the
 * engine to rebuild. The parallel-mode and band-compensation rows are bound to processor
 * parameters through combo-box attachments. The panel listens to the "Data" tree and to the
 * bus-layout broadcaster, so it shows stored values as they change and enables channel mode only
 * for stereo and parallel mode only while no band is soloed. A filter quality that locks offline
 * render forces that row's OFF button and keeps the previous choice in the shared
 * SavedOfflineRenderChoice, which it gives back when the lock ends.
 */
#include "orvane3/editor/SettingsBox.h"

#include "jp/gui/look/Palette.h"
#include "orvane3/state/ParamConfigs.h"

#include <algorithm>

namespace vq::jp::orvane3 {

namespace {

// The dynamic_cast yields null when the parameter at `index` is not a float parameter. The
// constructor's row loop handles such a row by showing its popup slider's value instead.
juce::AudioParameterFloat* parameterAt(IPlugin& processor, int index)
{
    return dynamic_cast<juce::AudioParameterFloat*>(processor.getParameters()[index]);
}

// Headings use 13 pt bold and option texts 12 pt bold. The constructor applies both to every
// option row.
juce::Font headingFont()
{
    return juce::Font(13.0f, juce::Font::bold);
}

juce::Font optionFont()
{
    return juce::Font(12.0f, juce::Font::bold);
}

} // namespace

// Each option row takes the next radio-group id, so no two rows' buttons share a group. Offline
// render can also be locked by the "LOW L" quality, but only when the host is Logic.
SettingsBox::SettingsBox(IPlugin& owner, IDataState& state, IChannelLayout& channels, IEngineRebuild& engineRebuild,
                         SavedOfflineRenderChoice& savedChoice)
    : StretchableBox("SETTINGS"), lowLatencyLocksOfflineRender(juce::PluginHostType().isLogic()), processor(owner),
      data(state.getDataProperties()), dataTree(state.getDataTree()), busLayout(channels.getBusLayoutBroadcaster()),
      engine(engineRebuild), savedOfflineRenderChoice(savedChoice),
      detectionRow(parameterAt(owner, ParamConfigs::detectionIndex), "DETECTION", "RMS - PEAK"),
      channelLinkRow(parameterAt(owner, ParamConfigs::channelLinkIndex), "CHANNEL LINK", "MULTI MONO - STEREO"),
      weightingRow(parameterAt(owner, ParamConfigs::weightingIndex), "WEIGHTING", "SINGLE BAND - ALL BAND"),
      globalBandTrimRow(parameterAt(owner, ParamConfigs::globalBandTrimIndex), "GLOBAL BAND TRIM", {}),
      parallelModeToggle("PARALLEL MODE", {"OFF", "ON"}, nextRadioGroupId++),
      crossoverFiltersToggle("CROSSOVER FILTERS", {"LOW L", "ULTRA Q", "MASTER Q"}, nextRadioGroupId++),
      offlineRenderToggle("OFFLINE RENDER MASTER Q", {"OFF", "ON"}, nextRadioGroupId++),
      bandCompensationToggle("BAND COMPENSATION GAIN", {"OFF", "ON"}, nextRadioGroupId++),
      filterSlopeToggle("FILTER SLOPE", {"STEEP", "GENTLE"}, nextRadioGroupId++),
      channelModeToggle("CHANNEL MODE", {"L - R", "C - S"}, nextRadioGroupId++),
      lufsToggle("LUFS", {"M", "S", "I"}, nextRadioGroupId++)
{
    // The numeric rows show whole numbers with a suffix. The popup slider gets the same suffix, so
    // its text matches the label.
    const std::pair<ParamLabelWithHeadAndSub*, const char*> numericRows[] = {
        {&detectionRow, " %"}, {&channelLinkRow, " %"}, {&weightingRow, " %"}, {&globalBandTrimRow, " dB"}};
    for (const auto& [row, suffix] : numericRows)
    {
        addAndMakeVisible(*row);
        auto& label = row->valueLabel;
        label.decimals = 0;
        label.suffix = suffix;
        label.popup.slider.setTextValueSuffix(suffix);
        const auto* parameter = label.getParameter();
        label.setValueText(parameter != nullptr ? parameter->get() : static_cast<float>(label.popup.slider.getValue()));
        label.setColour(juce::Label::textColourId, juce::Colours::lightgrey);
    }

    // The four numeric rows and seven option rows are built before any handler or attachment is
    // set. This lets the later loops and showProperty reach every row.
    NToggle* optionRows[] = {
        &parallelModeToggle, &crossoverFiltersToggle, &offlineRenderToggle, &bandCompensationToggle,
        &filterSlopeToggle,  &channelModeToggle,      &lufsToggle};
    for (auto* row : optionRows)
        addAndMakeVisible(*row);
    // paint fills the whole bounds, so the box can be marked opaque.
    setOpaque(true);

    // Each handler acts only on a selected option: a stored value outside the options selects none.
    crossoverFiltersToggle.radioGroup->onChange = [this] { crossoverFiltersChosen(); };
    // The second option, index 1, stores true and the first stores false. The same mapping is used
    // by the slope and channel-mode handlers.
    offlineRenderToggle.radioGroup->onChange = [this] {
        const auto index = offlineRenderToggle.radioGroup->getSelectedItemIndex();
        if (index >= 0)
            data.offlineRenderMasterQ.set(index != 0);
    };
    filterSlopeToggle.radioGroup->onChange = [this] {
        const auto index = filterSlopeToggle.radioGroup->getSelectedItemIndex();
        if (index >= 0)
            data.slopeType.set(index != 0);
    };
    channelModeToggle.radioGroup->onChange = [this] {
        const auto index = channelModeToggle.radioGroup->getSelectedItemIndex();
        if (index < 0)
            return;
        // The topology is written before the rebuild request, so the rebuild sees the new channel
        // mode.
        data.topology.set(index != 0);
        engine.rebuildEngineIfChanged();
    };
    // The LUFS option index (0 for M, 1 for S, 2 for I) is stored as is.
    lufsToggle.radioGroup->onChange = [this] {
        const auto index = lufsToggle.radioGroup->getSelectedItemIndex();
        if (index >= 0)
            data.lufsType.set(index);
    };

    // The stored values are shown without running the handlers, so that opening the editor changes nothing.
    for (const auto& property : {data.filterType.getName(), data.offlineRenderMasterQ.getName(),
                                 data.slopeType.getName(), data.topology.getName(), data.lufsType.getName()})
        showProperty(property, juce::dontSendNotification);
    // The lock state starts from the stored filter quality. This lets a later unlock know whether
    // a lock was already in force when the panel opened.
    offlineRenderLocked = locksOfflineRender(data.filterType.get());
    // A lock that ended while no panel was open has nothing left to give back.
    if (!offlineRenderLocked)
        savedOfflineRenderChoice.saved = false;

    // The parameter table supplies the ids. The attachments keep both radio groups and their
    // parameters in step, recording changes in the processor's undo manager.
    const juce::SharedResourcePointer<ParamConfigs> table;
    addComboBoxAttachment(table->params[ParamConfigs::parallelModeIndex]->id, *parallelModeToggle.radioGroup);
    addComboBoxAttachment(table->params[ParamConfigs::autoGainIndex]->id, *bandCompensationToggle.radioGroup);

    // Channel mode can be chosen only when the main input and output buses both have two channels.
    channelModeToggle.setDisabled(!isStereo());

    // Only buttons that have both an off and an on text get the option font, at an unsquashed
    // horizontal scale.
    for (auto* row : optionRows)
    {
        row->headLabel.setFont(headingFont());
        for (auto& button : row->buttons)
            if (button->offText != nullptr && button->onText != nullptr)
                for (auto* text : {button->offText, button->onText})
                {
                    text->setFontHorizontalScale(1.0f);
                    text->setFont(optionFont(), true);
                }
    }

    parallelModeToggle.setDisabled(anyBandSoloed());

    // The listeners are added last, so no callback arrives before every row is built and shows its
    // stored value.
    dataTree.addListener(this);
    busLayout.addChangeListener(this);
}

SettingsBox::~SettingsBox()
{
    // The listeners are removed in the reverse order of adding.
    busLayout.removeChangeListener(this);
    dataTree.removeListener(this);
}

void SettingsBox::lookAndFeelChanged()
{
    setColour(juce::Label::textColourId, Palette::labelGrey);
}

void SettingsBox::paint(juce::Graphics& g)
{
    g.fillAll(Palette::boxBackground);
    g.setColour(Palette::labelGrey);
    // A 2 px strip in the label grey runs along the top edge.
    g.fillRect(0, 0, getWidth(), 2);
}

// The layout follows the header's toggle state, not the current bounds. With the header off,
// height and top are both 25 and the rows get zero height.
void SettingsBox::resized()
{
    const auto w = getWidth();
    const auto collapsed = getCollapsedHeight();
    const auto height = headerButton.getToggleState() ? getExpandedHeight() : collapsed;
    const auto top = std::min(collapsed, height);
    // With a collapsed height of 25, the inset is 5. The header button is then 120 × 20 at y = 5,
    // centred; at w = 800 that puts it at x = 340.
    const auto inset = std::min(static_cast<int>(static_cast<float>(collapsed) * 0.2f), collapsed);
    headerButton.setBounds((w - 120) / 2, (top - collapsed) / 2 + inset, 120, collapsed - inset);

    auto column = [] {
        juce::FlexBox box;
        box.flexDirection = juce::FlexBox::Direction::column;
        box.flexWrap = juce::FlexBox::Wrap::noWrap;
        box.alignItems = juce::FlexBox::AlignItems::stretch;
        box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
        return box;
    };
    auto columnA = column();
    for (auto* row : {&detectionRow, &channelLinkRow, &weightingRow, &globalBandTrimRow})
        columnA.items.add(juce::FlexItem(*row).withFlex(1.0f));
    auto columnB = column();
    for (auto* row : {&parallelModeToggle, &crossoverFiltersToggle, &offlineRenderToggle, &bandCompensationToggle})
        columnB.items.add(juce::FlexItem(*row).withFlex(1.0f));
    auto columnC = column();
    for (auto* row : {&filterSlopeToggle, &channelModeToggle, &lufsToggle})
        columnC.items.add(juce::FlexItem(*row).withFlex(1.0f));
    // An empty fourth item lines the three rows up with the first three of the other columns.
    columnC.items.add(juce::FlexItem().withFlex(1.0f));

    juce::FlexBox columns;
    columns.flexDirection = juce::FlexBox::Direction::row;
    // Column A's 1.2 share gives it 620 × 1.2 / 3.2 = 232.5 px at w = 800. Each other column then
    // gets 193.75 px.
    columns.items.add(juce::FlexItem(columnA).withFlex(1.2f));
    columns.items.add(juce::FlexItem(columnB).withFlex(1.0f));
    columns.items.add(juce::FlexItem(columnC).withFlex(1.0f));

    // At w = 800, inner is 680 and the margin is 60. The columns then span x = 120 to 740 and,
    // when expanded, y = 25 to 175.
    const auto inner = std::max(w - 120, 0);
    const auto margin = std::min(inner, 60);
    columns.performLayout(juce::Rectangle<int>(60 + margin, top, inner - margin, std::max(height - top, 0)));
}

int SettingsBox::getCollapsedHeight()
{
    return 25;
}

int SettingsBox::getExpandedHeight()
{
    return getCollapsedHeight() + 150;
}

void SettingsBox::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != dataTree)
        return;
    showProperty(property, juce::sendNotificationAsync);
}

void SettingsBox::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &busLayout)
        channelModeToggle.setDisabled(!isStereo());
}

void SettingsBox::addComboBoxAttachment(const juce::String& parameterId, juce::ComboBox& box)
{
    auto* parameter = processor.parameterState.getParameter(parameterId);
    comboBoxAttachments.push_back(parameter != nullptr ? std::make_shared<juce::ComboBoxParameterAttachment>(
                                                             *parameter, box, processor.parameterState.undoManager)
                                                       : nullptr);
}

int SettingsBox::getPlacedHeight()
{
    // The placed height is 185 when expanded, 10 px more than the 175 that resized lays the rows
    // into. This leaves a gap below the rows.
    return headerButton.getToggleState() ? getCollapsedHeight() + 160 : getCollapsedHeight();
}

// The box glides so that its bottom edge sits at `bottom`, with its height capped by maxHeight (a
// negative maxHeight counts as 0). For example, bottom 600, expanded and maxHeight 400 give y =
// 415 and height 185.
void SettingsBox::glideAbove(int bottom, int width, int maxHeight)
{
    const auto height = std::min(getPlacedHeight(), std::max(maxHeight, 0));
    glideTo({0, bottom - height, width, height});
}

void SettingsBox::showProperty(const juce::Identifier& property, juce::NotificationType notification)
{
    // The constructor passes dontSendNotification so no handler runs. The tree listener passes
    // sendNotificationAsync, so a handler runs later on the message thread and writes the value it
    // was shown back.
    auto selectIndex = [notification](NToggle& row, int index) {
        row.radioGroup->setSelectedId(row.radioGroup->getItemId(index), notification);
    };
    if (property == data.filterType.getName())
    {
        const auto quality = data.filterType.get();
        selectIndex(crossoverFiltersToggle, quality);
        // Only the row's enabled state follows the stored quality here. The saving and forcing of
        // the choice happen in crossoverFiltersChosen.
        offlineRenderToggle.setDisabled(locksOfflineRender(quality));
    }
    else if (property == data.offlineRenderMasterQ.getName())
        selectIndex(offlineRenderToggle, data.offlineRenderMasterQ.get() ? 1 : 0);
    else if (property == data.slopeType.getName())
        selectIndex(filterSlopeToggle, data.slopeType.get() ? 1 : 0);
    else if (property == data.topology.getName())
        selectIndex(channelModeToggle, data.topology.get() ? 1 : 0);
    else if (property == data.lufsType.getName())
        selectIndex(lufsToggle, data.lufsType.get());
    else if (property == data.bandsSoloActive.getName())
        parallelModeToggle.setDisabled(anyBandSoloed());
}

void SettingsBox::crossoverFiltersChosen()
{
    // The selected option index is the stored quality: 0 for "LOW L", 1 for "ULTRA Q" and 2 for
    // "MASTER Q".
    const auto quality = crossoverFiltersToggle.radioGroup->getSelectedItemIndex();
    if (quality < 0)
        return;
    data.filterType.set(quality);
    engine.rebuildEngineIfChanged();
    if (locksOfflineRender(quality))
        lockOfflineRender();
    else
        unlockOfflineRender();
}

bool SettingsBox::locksOfflineRender(int quality) const
{
    // "MASTER Q" always locks offline render, while "LOW L" locks it only under Logic.
    return quality == 2 || (lowLatencyLocksOfflineRender && quality == 0);
}

void SettingsBox::lockOfflineRender()
{
    auto& buttons = offlineRenderToggle.buttons;
    // Only the lock that starts keeps the choice: a second locking quality must not store the forced OFF.
    if (!offlineRenderLocked)
    {
        savedOfflineRenderChoice.off = buttons[0]->getToggleState();
        savedOfflineRenderChoice.saved = true;
        offlineRenderLocked = true;
    }
    // Toggling the OFF button with a notification runs the row's handler, which stores
    // offlineRenderMasterQ as false.
    buttons[0]->setToggleState(true, juce::sendNotification);
    offlineRenderToggle.setDisabled(true);
}

void SettingsBox::unlockOfflineRender()
{
    // Only a lock gives a choice back; a row that was not locked stays as the state has it.
    if (offlineRenderLocked && savedOfflineRenderChoice.saved)
    {
        auto& buttons = offlineRenderToggle.buttons;
        const auto off = savedOfflineRenderChoice.off;
        // Both buttons are set with notifications, so the handler writes the restored choice back
        // to the state.
        buttons[0]->setToggleState(off, juce::sendNotification);
        buttons[1]->setToggleState(!off, juce::sendNotification);
        savedOfflineRenderChoice.saved = false;
    }
    // The row is re-enabled even when there was nothing to give back.
    offlineRenderLocked = false;
    offlineRenderToggle.setDisabled(false);
}

bool SettingsBox::isStereo() const
{
    const auto* input = processor.getBus(true, 0);
    const auto* output = processor.getBus(false, 0);
    // A missing input or output bus counts as not stereo.
    return input != nullptr && output != nullptr && input->getNumberOfChannels() == 2 &&
           output->getNumberOfChannels() == 2;
}

bool SettingsBox::anyBandSoloed() const
{
    // An empty solo list means no band is soloed.
    const auto soloed = data.bandsSoloActive.get();
    return std::find(soloed.begin(), soloed.end(), true) != soloed.end();
}

} // namespace vq::jp::orvane3

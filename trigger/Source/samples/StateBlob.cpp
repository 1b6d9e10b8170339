#include "PluginProcessor.h"
#include "XmlReader.h"

#include <cmath>

namespace
{
    juce::String toHexId (std::uint64_t id)
    {
        return juce::String::toHexString ((juce::int64) id).toUpperCase();
    }

    // Hexadecimal digits are taken, other characters skipped (JUCE's reading of ids).
    std::uint64_t fromHexId (const juce::String& text)
    {
        return (std::uint64_t) text.trim().getHexValue64();
    }

    using Processor = NewProjectAudioProcessor;

    // The state as the plug-in writes it: the parameter tree under any root name, its "PARAM" children and a
    // "matrixState" of four slots, each with an automatic and a manual matrix of up to 60 cells. A restore keeps the
    // root's other properties and children and skips children it does not know, so those stand open, within the
    // bounds. The longest value is the list of every loaded file's path.
    const xmlreader::Schema& stateSchema()
    {
        static const xmlreader::Schema schema = []
        {
            xmlreader::Schema s;
            s.kind = "Vastrin state";
            s.limits.maxBytes = 16 << 20;
            s.limits.maxDepth = 8;
            s.limits.maxElements = 4096;
            s.limits.maxAttributesPerElement = 64;
            s.limits.maxAttributeBytes = 4 << 20;
            s.limits.maxDistinctNames = 256;
            s.elements = {
                { "*", {}, {}, true },
                { "PARAM", { "*" }, { "id", "value" }, false, false, 256 },
                { "matrixState", { "*" }, { "activeSlot" }, false, false, 8 },
                { "slot", { "matrixState" }, { "index", "mode", "priority", "velocityRangeStart", "velocityRangeEnd", "muted" },
                  false, false, 2 * Processor::matrixSlotCount },
                { "state", { "slot" }, { "name" }, false, false, 8 },
                { "cell", { "state" }, { "col", "row", "enabled", "source", "path", "fileName", "missing", "peak", "rms",
                                         "sampleRate", "channels", "lengthSamples", "lengthSeconds", "startOffset", "invertPolarity" },
                  false, false, Processor::matrixVelocityColumns * Processor::matrixRoundRobinRows },
                { "*", { "*", "matrixState", "slot", "state" }, {}, true, true },
            };
            return s;
        }();

        return schema;
    }

    // Keeps the restore flag raised for the whole restore, and puts back what it was, on every path.
    struct ScopedRestoreFlag
    {
        explicit ScopedRestoreFlag (std::atomic<bool>& f) : flag (f), previous (f.exchange (true)) {}
        ~ScopedRestoreFlag() { flag.store (previous); }
        std::atomic<bool>& flag;
        bool previous;
    };
}

std::unique_ptr<juce::XmlElement> NewProjectAudioProcessor::parseStateBlock (const void* data, int sizeInBytes)
{
    return xmlreader::readBinaryState (data, sizeInBytes > 0 ? (size_t) sizeInBytes : 0, stateSchema()).xml;
}

void NewProjectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    {
        const std::lock_guard<std::mutex> lock (refusedStateMutex);

        if (holdsRefusedStateLocked())
        {
            destData = refusedState.bytes;
            return;
        }

        refusedState = {};
    }

    writeCurrentState (destData);
}

bool NewProjectAudioProcessor::holdsRefusedStateLocked() const noexcept
{
    return refusedState.bytes.getSize() > 0 && userChangeCount.load() == refusedState.userChangesAtRefusal;
}

juce::String NewProjectAudioProcessor::getRefusedStateReason() const
{
    const std::lock_guard<std::mutex> lock (refusedStateMutex);
    return holdsRefusedStateLocked() ? refusedState.reason : juce::String();
}

NewProjectAudioProcessor::UserParameterChanges::UserParameterChanges (NewProjectAudioProcessor& p) : owner (p)
{
    for (auto* parameter : owner.getParameters())
        parameter->addListener (this);
}

NewProjectAudioProcessor::UserParameterChanges::~UserParameterChanges()
{
    for (auto* parameter : owner.getParameters())
        parameter->removeListener (this);
}

void NewProjectAudioProcessor::UserParameterChanges::parameterGestureChanged (int index, bool gestureIsStarting)
{
    const auto bit = std::uint64_t (1) << (index & 63);

    if (gestureIsStarting)
    {
        if (auto* parameter = owner.getParameters()[index])
            valueAtGestureStart[(size_t) (index & 63)].store (parameter->getValue(), std::memory_order_relaxed);
        openGestures.fetch_or (bit);
    }
    else
    {
        openGestures.fetch_and (~bit);
    }
}

void NewProjectAudioProcessor::UserParameterChanges::parameterValueChanged (int index, float newValue)
{
    // A value the host sets outside a gesture, or the editor's own value set again, is no change of the user's.
    if ((openGestures.load() & (std::uint64_t (1) << (index & 63))) != 0
        && newValue != valueAtGestureStart[(size_t) (index & 63)].load (std::memory_order_relaxed))
        owner.noteUserChange();
}

void NewProjectAudioProcessor::writeCurrentState (juce::MemoryBlock& destData)
{
    // Flushes every parameter into the tree under its lock and copies it; the live tree is untouched.
    auto state = parameters.copyState();

    // The last restored, as a restore reads it: a later version's parts in it are written again.
    juce::ValueTree earlierMatrixState;
    for (const auto& child : state)
        if (child.hasType ("matrixState"))
            earlierMatrixState = child;

    for (auto child = state.getChildWithName ("matrixState"); child.isValid(); child = state.getChildWithName ("matrixState"))
        state.removeChild (child, nullptr);

    juce::StringArray selectedFiles;
    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        for (const auto& file : loadedLayerFiles)
            selectedFiles.add (file.getFullPathName());
    }

    state.setProperty ("selectedSampleFiles", selectedFiles.joinIntoString ("\n"), nullptr);
    state.setProperty ("lastDirectory", getLastSampleDirectory(), nullptr);
    state.setProperty ("sampleAutoTrim", sampleAutoTrim.load(), nullptr);
    state.setProperty ("sampleAutoPhase", sampleAutoPhase.load(), nullptr);
    state.setProperty ("matrixStateVersion", 4, nullptr);

    bool keptLaterFields = false;
    const auto matrixStateIndex = state.getNumChildren();
    state.appendChild (createMatrixStateTree (earlierMatrixState, &keptLaterFields), nullptr);

    const auto id = instanceLinkId.load();
    auto name = getInstanceLinkName().trim();
    if (name.isEmpty())
        name = makeDefaultInstanceLinkName (id);

    juce::StringArray selected;
    for (const auto selectedId : getSelectedInstanceLinkIds())
        selected.add (toHexId (selectedId));

    state.setProperty ("instanceLinkId", toHexId (id), nullptr);
    state.setProperty ("instanceLinkName", name, nullptr);
    state.setProperty ("uiScalePreset", juce::jlimit (0, 2, getSharedUiScalePresetIndex().load()), nullptr);
    state.setProperty ("selectedInstanceLinkIds", selected.joinIntoString (","), nullptr);

    destData.reset();
    if (auto xml = state.createXml())
        xmlwriter::toBinaryState (*xml, destData);

    // A later version's parts kept beside this version's own may together pass a bound of the reader (elements,
    // attributes, names, bytes): then the state is written without them, so that it restores.
    if (keptLaterFields && xmlreader::readBinaryState (destData.getData(), destData.getSize(), stateSchema()).xml == nullptr)
    {
        state.getChild (matrixStateIndex).copyPropertiesAndChildrenFrom (createMatrixStateTree(), nullptr);
        destData.reset();
        if (auto xml = state.createXml())
            xmlwriter::toBinaryState (*xml, destData);
    }
}

void NewProjectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const ScopedRestoreFlag restoring (stateRestoreInProgress);

    // Nothing to restore.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // JUCE's wrapper: magic, length, text (cut at the bytes present), zero byte.
    const auto read = xmlreader::readBinaryState (data, (size_t) sizeInBytes, stateSchema());

    if (read.xml == nullptr)
    {
        RefusedState refused;
        refused.bytes.append (data, (size_t) sizeInBytes);
        refused.reason = read.error;
        refused.userChangesAtRefusal = userChangeCount.load();

        const std::lock_guard<std::mutex> lock (refusedStateMutex);
        refusedState = std::move (refused);
        ++refusedStateCount;
        return;
    }

    {
        const std::lock_guard<std::mutex> lock (refusedStateMutex);
        refusedState = {};
    }

    const auto& xml = read.xml;

    auto restored = juce::ValueTree::fromXml (*xml);
    if (! restored.isValid())
        return;

    // A stored value that is no number at all (NaN, infinities) would leave the engine silent and be saved back.
    for (auto child : restored)
    {
        if (! child.hasType ("PARAM"))
            continue;

        auto* parameter = parameters.getParameter (child.getProperty ("id").toString());
        if (parameter != nullptr && ! std::isfinite ((double) child.getProperty ("value")))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }

    parameters.replaceState (restored);
    const auto state = parameters.copyState();

    const auto selectedSampleFiles = state.getProperty ("selectedSampleFiles").toString();
    const auto selectedSampleFile = state.getProperty ("selectedSampleFile").toString();
    const auto lastDirectory = state.getProperty ("lastDirectory").toString();
    sampleAutoTrim.store (state.hasProperty ("sampleAutoTrim") ? (bool) state.getProperty ("sampleAutoTrim") : false);
    sampleAutoPhase.store (state.hasProperty ("sampleAutoPhase") ? (bool) state.getProperty ("sampleAutoPhase") : true);

    const auto rangeA = juce::jlimit (0.0f, 1.0f, parameters.getRawParameterValue (VastrinParameters::velocityRangeStart)->load());
    const auto rangeB = juce::jlimit (0.0f, 1.0f, parameters.getRawParameterValue (VastrinParameters::velocityRangeEnd)->load());
    for (int slot = 0; slot < matrixSlotCount; ++slot)
    {
        slotVelocityRangeStart[slot].store (juce::jmin (rangeA, rangeB));
        slotVelocityRangeEnd[slot].store (juce::jmax (rangeA, rangeB));
        slotMuted[slot].store (false);
    }

    restoreInstanceLinkIdentity (state.getProperty ("instanceLinkId").toString(),
                                 state.getProperty ("instanceLinkName").toString());

    // UI scale: a restored project sets the scale every editor of the process follows.
    const auto sharedIndex = juce::jlimit (0, 2, getSharedUiScalePresetIndex().load());
    const auto scale = state.hasProperty ("uiScalePreset") ? juce::jlimit (0, 2, (int) state.getProperty ("uiScalePreset"))
                                                           : sharedIndex;
    if (scale != sharedIndex || scale != uiScalePresetIndex.load (std::memory_order_relaxed))
    {
        uiScalePresetIndex.store (scale, std::memory_order_relaxed);
        getSharedUiScalePresetIndex().store (scale);
        saveUiSettings();
    }

    std::vector<std::uint64_t> selection;
    for (const auto& piece : juce::StringArray::fromTokens (state.getProperty ("selectedInstanceLinkIds").toString(), ",", ""))
        if (piece.trim().isNotEmpty())
            if (const auto id = fromHexId (piece); id != 0)
                selection.push_back (id);
    setSelectedInstanceLinkIds (selection);

    if (lastDirectory.isNotEmpty())
        setLastSampleDirectory (juce::File::getCurrentWorkingDirectory().getChildFile (lastDirectory).getFullPathName());

    // The last "matrixState" child wins; without one, or when it restores no cell, the legacy lists apply.
    juce::ValueTree matrixState;
    for (const auto& child : state)
        if (child.hasType ("matrixState"))
            matrixState = child;

    if (matrixState.isValid() && restoreSerializedMatrixState (matrixState))
        return;

    juce::Array<juce::File> legacyFiles;
    if (selectedSampleFiles.isNotEmpty())
    {
        for (const auto& line : juce::StringArray::fromLines (selectedSampleFiles))
        {
            const auto trimmed = line.trim();
            if (trimmed.isEmpty())
                continue;
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (trimmed);
            if (file.existsAsFile() && ! containsSampleFile (legacyFiles, file))
                legacyFiles.add (file);

            // One file more than a slot holds is enough for the load to refuse the list as too many.
            if (legacyFiles.size() > matrixCellCount)
                break;
        }
    }
    else if (selectedSampleFile.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (selectedSampleFile.trim());
        if (file.existsAsFile())
            legacyFiles.add (file);
    }

    if (! legacyFiles.isEmpty())
        loadSampleLayersInternal (legacyFiles, nullptr, true, false, nullptr);
}

void NewProjectAudioProcessor::restoreInstanceLinkIdentity (const juce::String& storedIdText, const juce::String& storedName)
{
    auto nameToSet = storedName;
    const auto trimmedId = storedIdText.trim();
    const auto stored = trimmedId.isEmpty() ? 0 : fromHexId (trimmedId);

    if (stored != 0 && stored != instanceLinkId.load())
    {
        const auto selfSlot = instanceLinkSlotIndex.load();
        const bool taken = isInstanceLinkIdInUse (stored, selfSlot);
        const auto newId = taken ? createUniqueInstanceLinkId (selfSlot) : stored;

        instanceLinkId.store (newId);
        if (selfSlot >= 0 && selfSlot < instanceLinkSlotCount)
            getSharedInstanceLinkBus().slots[selfSlot].id.store (newId);

        // A duplicate takes a fresh id; a default name follows it, a user-given name survives.
        if (taken)
        {
            const auto trimmedName = storedName.trim();
            if (trimmedName.isEmpty() || trimmedName == makeDefaultInstanceLinkName (stored))
                nameToSet = makeDefaultInstanceLinkName (newId);
        }
    }

    setInstanceLinkName (nameToSet);
}

#include "PluginProcessor.h"
#include "XmlReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

    // States of this version. Readers need no version to read a name: a U+FDD1 before six digits that only the
    // wide escape writes (a code point past U+10FFFF) starts it in every state, 5e8817e's version 4 too, and is
    // the character itself elsewhere. In a version-4 state of a3a83d8 (no wide escape) such a U+FDD1 was a name's
    // own character; from 5 on it is always the escape.
    constexpr int stateVersion = 5;

    xmlreader::Result readState (const void* data, size_t size)
    {
        return xmlreader::readBinaryState (data, size, stateSchema());
    }

    // Refused bytes carried after the state block: this tag, their length (64 bits, little-endian), the bytes. JUCE's
    // reading of the block, and every earlier version's, end at the block's own length.
    constexpr char carriedTag[8] = { 'V', 'a', 's', 't', 'r', 'C', 'S', '1' };
    constexpr size_t carriedHeaderSize = sizeof (carriedTag) + 8;

    void appendCarriedState (juce::MemoryBlock& block, const juce::MemoryBlock& carried)
    {
        juce::MemoryOutputStream out (block, true);
        out.write (carriedTag, sizeof (carriedTag));
        out.writeInt64 ((juce::int64) carried.getSize());   // little-endian
        out << carried;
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
    return readState (data, sizeInBytes > 0 ? (size_t) sizeInBytes : 0).xml;
}

void NewProjectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeCurrentState (destData);

    const std::lock_guard<std::mutex> lock (refusedStateMutex);
    if (refusedState.bytes.getSize() > 0)
        appendCarriedState (destData, refusedState.bytes);
}

juce::String NewProjectAudioProcessor::getRefusedStateReason() const
{
    const std::lock_guard<std::mutex> lock (refusedStateMutex);
    return refusedState.reason;
}

juce::MemoryBlock NewProjectAudioProcessor::getCarriedState (const void* data, size_t sizeInBytes)
{
    const auto end = xmlreader::binaryStateEnd (data, sizeInBytes);
    if (end == 0 || sizeInBytes - end < carriedHeaderSize
        || std::memcmp (juce::addBytesToPointer (data, end), carriedTag, sizeof (carriedTag)) != 0)
        return {};

    const auto length = juce::ByteOrder::littleEndianInt64 (juce::addBytesToPointer (data, end + sizeof (carriedTag)));
    if (length <= 0 || (juce::uint64) length != (juce::uint64) (sizeInBytes - end - carriedHeaderSize))
        return {};

    return { juce::addBytesToPointer (data, end + carriedHeaderSize), (size_t) length };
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

    // What the last restore left on the root that this version does not write itself: a later version's (or an
    // earlier one's) properties and elements, kept as they stand while the state still restores here.
    bool keptLaterFields = false;
    for (int i = 0; i < state.getNumProperties() && ! keptLaterFields; ++i)
        keptLaterFields = ! isOwnRootProperty (state.getPropertyName (i));
    for (const auto& child : state)
        keptLaterFields = keptLaterFields || ! isOwnRootChild (child);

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
    state.setProperty ("matrixStateVersion", stateVersion, nullptr);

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
    // attributes, names, bytes): then the state is written without any of them, so that it restores.
    if (keptLaterFields && readState (destData.getData(), destData.getSize()).xml == nullptr)
    {
        for (int i = state.getNumProperties(); --i >= 0;)
            if (const auto property = state.getPropertyName (i); ! isOwnRootProperty (property))
                state.removeProperty (property, nullptr);

        for (int i = state.getNumChildren(); --i >= 0;)
            if (i != matrixStateIndex && ! isOwnRootChild (state.getChild (i)))
                state.removeChild (i, nullptr);

        state.getChildWithName ("matrixState").copyPropertiesAndChildrenFrom (createMatrixStateTree(), nullptr);
        destData.reset();
        if (auto xml = state.createXml())
            xmlwriter::toBinaryState (*xml, destData);
    }
}

bool NewProjectAudioProcessor::isOwnRootProperty (const juce::Identifier& name)
{
    static const juce::Identifier own[] { "selectedSampleFiles", "lastDirectory", "sampleAutoTrim", "sampleAutoPhase",
                                          "matrixStateVersion", "instanceLinkId", "instanceLinkName", "uiScalePreset",
                                          "selectedInstanceLinkIds" };
    return std::find (std::begin (own), std::end (own), name) != std::end (own);
}

bool NewProjectAudioProcessor::isOwnRootChild (const juce::ValueTree& child) const
{
    return child.hasType ("matrixState")
        || (child.hasType ("PARAM") && parameters.getParameter (child.getProperty ("id").toString()) != nullptr);
}

void NewProjectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const ScopedRestoreFlag restoring (stateRestoreInProgress);

    lastStateTakenAsOwn.store (false);

    // Nothing to restore.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    ++restoreCount;

    // JUCE's wrapper: magic, length, text (cut at the bytes present), zero byte.
    const auto read = readState (data, (size_t) sizeInBytes);

    if (read.xml == nullptr)
    {
        RefusedState refused;
        refused.bytes.append (data, (size_t) sizeInBytes);
        refused.reason = read.error;

        const std::lock_guard<std::mutex> lock (refusedStateMutex);
        refusedState = std::move (refused);
        ++refusedStateCount;
        return;
    }

    // A state this version wrote carries on what it carried; any other ends what this instance carried.
    {
        RefusedState carried;
        carried.bytes = getCarriedState (data, (size_t) sizeInBytes);

        const std::lock_guard<std::mutex> lock (refusedStateMutex);
        refusedState = std::move (carried);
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

    // Who the instance is comes from the state only where the state is its own; otherwise LINK's on/off stays too,
    // whatever the state holds (the state's links stay out as well, so its on/off would not fit them).
    const auto identity = takeInstanceLinkId (restored);

    if (identity != StateIdentity::own)
    {
        for (const auto* id : { VastrinParameters::instanceLinkMode, VastrinParameters::instanceLinkEnable })
            for (auto child : restored)
                if (child.hasType ("PARAM") && child.getProperty ("id").toString() == id)
                    child.setProperty ("value", parameters.getRawParameterValue (id)->load(), nullptr);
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

    if (identity == StateIdentity::own)
    {
        setInstanceLinkName (state.getProperty ("instanceLinkName").toString());

        if (state.hasProperty ("selectedInstanceLinkIds"))
        {
            std::vector<std::uint64_t> selection;
            for (const auto& piece : juce::StringArray::fromTokens (state.getProperty ("selectedInstanceLinkIds").toString(), ",", ""))
                if (piece.trim().isNotEmpty())
                    if (const auto id = fromHexId (piece); id != 0)
                        selection.push_back (id);
            setSelectedInstanceLinkIds (selection);
        }
    }
    else if (identity == StateIdentity::copy)
    {
        // The copy's own fresh id, under the name it was given (a default name follows the id), made distinct.
        const auto storedName = state.getProperty ("instanceLinkName").toString().trim();
        const auto isDefaultName = storedName.isEmpty()
                                || storedName == makeDefaultInstanceLinkName (fromHexId (state.getProperty ("instanceLinkId").toString()));
        setInstanceLinkName (makeDistinctInstanceLinkName (isDefaultName ? juce::String() : storedName));
    }

    if (identity != StateIdentity::none)
        holdsIdentity.store (true);

    lastStateTakenAsOwn.store (identity == StateIdentity::own);

    // UI scale: a restored project sets the scale every editor of the process follows. The standalone program has no
    // project: its scale is the one last chosen, which the UI settings file keeps (its window saves a state only once
    // the user edited the kit, knobs or names, so a saved state may hold an older scale).
    const auto sharedIndex = juce::jlimit (0, 2, getSharedUiScalePresetIndex().load());
    const auto scale = state.hasProperty ("uiScalePreset") ? juce::jlimit (0, 2, (int) state.getProperty ("uiScalePreset"))
                                                           : sharedIndex;
    if (wrapperType != wrapperType_Standalone
        && (scale != sharedIndex || scale != uiScalePresetIndex.load (std::memory_order_relaxed)))
    {
        uiScalePresetIndex.store (scale, std::memory_order_relaxed);
        getSharedUiScalePresetIndex().store (scale);
        saveUiSettings();
    }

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

NewProjectAudioProcessor::StateIdentity NewProjectAudioProcessor::takeInstanceLinkId (const juce::ValueTree& state)
{
    // An instance that holds an identity keeps it; a state that holds none (a kit preset) brings none.
    if (holdsIdentity.load() || ! (state.hasProperty ("instanceLinkId") || state.hasProperty ("instanceLinkName")))
        return StateIdentity::none;

    const auto stored = fromHexId (state.getProperty ("instanceLinkId").toString());
    if (stored == 0 || stored == instanceLinkId.load())
        return StateIdentity::own;

    // An id another live instance of this process holds is never taken: the state is a copy's, or a preset of that
    // instance, and this one keeps its fresh id.
    const auto selfSlot = instanceLinkSlotIndex.load();
    if (isInstanceLinkIdInUse (stored, selfSlot))
        return StateIdentity::copy;

    instanceLinkId.store (stored);
    if (selfSlot >= 0 && selfSlot < instanceLinkSlotCount)
        getSharedInstanceLinkBus().slots[selfSlot].id.store (stored);

    return StateIdentity::own;
}

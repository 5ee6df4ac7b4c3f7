# The plug-in format wrappers that JUCE compiles into every bundle, mended in copies made at
# configure time: the LV2 and VST3 targets compile the copies, JUCE itself is left as installed.
# Every mend names the exact text it replaces; when the installed JUCE differs from the one the
# mends were written for (7.0.5), configure stops and names the file, rather than building a
# wrapper with a mend silently missing.
#
#   LV2   juce_LV2_Client.cpp    unconnected optional ports, the description it writes (choice
#                                values, sidechain ports, factory presets, author, class), no
#                                allocation in run() when block sizes vary, blocks longer than
#                                the host announced run in slices, an instance freed
#                                while the plug-in's message thread waits, and a new instance's
#                                values that differ from its declared defaults told to the host
#   VST3  juce_VST3_Wrapper.cpp  compiled against a copy of juce_VST3Common.h whose input
#                                remapping no longer copies each bus's channel map every block,
#                                a MIDI buffer sized for automated controller parameters,
#                                blocks longer than the host announced run in slices, and a new
#                                instance's values that differ from its declared defaults told
#                                to the host when it is first activated

# Replaces the one occurrence of `from` in the text held by `var`, read from `file`.
function(_vh_mend var file from to what)
    string(FIND "${${var}}" "${from}" first)
    string(FIND "${${var}}" "${from}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR
            "The installed JUCE differs from the one the wrapper mends were written for (JUCE 7.0.5): "
            "\"${what}\" does not apply to ${file}. Update cmake/VHWrapperPatches.cmake for this JUCE.")
    endif()
    string(REPLACE "${from}" "${to}" result "${${var}}")
    set(${var} "${result}" PARENT_SCOPE)
endfunction()

# Reads a JUCE source with its line ends made plain (the mends below are written with "\n"),
# and reconfigures when it changes.
function(_vh_read_juce_source file out)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "The installed JUCE lacks ${file}, which the wrapper mends expect (JUCE 7.0.5).")
    endif()
    file(READ "${file}" content)
    string(REPLACE "\r\n" "\n" content "${content}")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    set(${out} "${content}" PARENT_SCOPE)
endfunction()

# Writes a generated source, touching it only when its text changes (no needless rebuilds).
function(_vh_write_if_changed file content)
    file(WRITE "${file}.tmp" "${content}")
    configure_file("${file}.tmp" "${file}" COPYONLY)
    file(REMOVE "${file}.tmp")
endfunction()

# The wrapper library's own source (juce_audio_plugin_client_<format>.cpp) replaced by ours.
function(_vh_replace_wrapper_source library original replacement)
    get_target_property(sources ${library} INTERFACE_SOURCES)
    list(FIND sources "${original}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${library} no longer compiles ${original}; the wrapper mends expect JUCE 7.0.5.")
    endif()
    list(REMOVE_AT sources ${at})
    list(INSERT sources ${at} "${replacement}")
    set_property(TARGET ${library} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

#==================================================================================================
function(vh_patch_lv2_wrapper)
    if(NOT TARGET juce_audio_plugin_client_LV2)
        return()
    endif()
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(original "${module_path}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
    _vh_read_juce_source("${original}" content)

    # A host may leave the optional sidechain ports unconnected: it hands the wrapper null
    # pointers, which the wrapper copies from (and fills) unchecked.
    _vh_mend(content "${original}"
        "            audio.copyFrom (i, 0, ports.getBufferForAudioInput (i), audio.getNumSamples());"
        "            if (const auto* src = ports.getBufferForAudioInput (i)) audio.copyFrom (i, 0, src, audio.getNumSamples()); else audio.clear (i, 0, audio.getNumSamples());"
        "unconnected input guard")
    _vh_mend(content "${original}"
        "                    std::fill (ptr, ptr + numSteps, 0.0f);"
        "                    if (ptr != nullptr) std::fill (ptr, ptr + numSteps, 0.0f);"
        "unconnected output guard")

    # A new instance may stand away from its declared defaults (a product applies its "Default"
    # program when it is built), while a host starts from the defaults in the description: the
    # values that differ go to the host with the first block, as if the plug-in had just set them.
    _vh_mend(content "${original}" [=[
        : processor (proc),
          mapFeature (map),
          legacyParameters (proc, false)
    {
        processor.addListener (this);
    }
]=] [=[
        : processor (proc),
          mapFeature (map),
          legacyParameters (proc, false)
    {
        processor.addListener (this);

        for (auto* param : legacyParameters)
            if (param->getValue() != param->getDefaultValue())
                stateCache.setValueAndBits ((size_t) param->getParameterIndex(), param->getValue(), newClientValue);
    }
]=] "new instance values told to the host")

    # The block buffer is sized once, for the largest block, when the instance is prepared. The
    # wrapper resized it keeping its contents, which allocates whenever a block is longer than the
    # one before (hosts vary block sizes, most of all around automation); its contents are written
    # anew every block, so the resize now only reuses the storage it has. A block longer than the
    # announced maximum (some hosts send them) made it grow on the audio thread: such a block now
    # runs in slices of the announced size, its MIDI events moved with each slice, as the VST3
    # wrapper's does.
    _vh_mend(content "${original}" [=[
        // If this is hit, the host is trying to process more samples than it told us to prepare
        jassert (static_cast<int> (numSteps) <= processor->getBlockSize());
]=] [=[
        // A host may process more samples than it told us to prepare: they run in slices below.
        const auto vhTotal = static_cast<int> (numSteps);
        const auto vhLimit = jmax (1, processor->getBlockSize());
]=] "slice size")
    _vh_mend(content "${original}"
        "        audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), true, false, true);"
        "        audio.setSize (audio.getNumChannels(), jmin (vhTotal, vhLimit), false, false, true);"
        "block buffer without allocation")

    # The processor's timers and messages run on the plug-in's own message thread, while a host
    # frees the instance on a thread of its own: the message thread is held while the processor
    # and everything around it goes (a timer could otherwise run on a half-destroyed processor,
    # or start the SCAN thread of one), and let go before the message thread itself is stopped.
    _vh_mend(content "${original}" [=[
    void connect (uint32_t port, void* data)
    {
        ports.connect ((int) port, data);
    }
]=] [=[
   #if JUCE_LINUX || JUCE_BSD
    ~LV2PluginInstance() override
    {
        teardownLock = std::make_unique<MessageManagerLock>();
    }
   #endif

    void connect (uint32_t port, void* data)
    {
        ports.connect ((int) port, data);
    }
]=] "teardown on the message thread")
    _vh_mend(content "${original}" [=[
   #if JUCE_LINUX || JUCE_BSD
    SharedResourcePointer<MessageThread> messageThread;
   #endif

    std::unique_ptr<AudioProcessor> processor = createProcessorInstance();
]=] [=[
   #if JUCE_LINUX || JUCE_BSD
    SharedResourcePointer<MessageThread> messageThread;
    std::unique_ptr<MessageManagerLock> teardownLock;   // released after every member below
   #endif

    std::unique_ptr<AudioProcessor> processor = createProcessorInstance();
]=] "teardown lock")

    # The description's additions read the product definition (category, names).
    _vh_mend(content "${original}" "#include <fstream>\n"
        "#include <fstream>\n#include \"cmake/wrapper/Lv2Metadata.h\"\n"
        "description helpers")

    # Choice and switch values: the scale points carry values in the units of the range the
    # parameter declares (a choice's index, 0 and 1 for a switch), which is what a host sends
    # back when a label is picked. Labels are escaped like every string the description holds.
    _vh_mend(content "${original}" [=[
                    const auto value = (float) i / (float) maxIndex;
                    const auto text = param.getText (value, 1024);

                    os << (i != 0 ? ", " : "") << "[\n"
                          "\t\trdfs:label \"" << text << "\" ;\n"
                          "\t\trdf:value " << value << " ;\n"
]=] [=[
                    const auto value = (float) i / (float) maxIndex;
                    const auto text = param.getText (value, 1024);
                    const auto* ranged = dynamic_cast<const RangedAudioParameter*> (&param);
                    const auto plainValue = ranged != nullptr ? ranged->convertFrom0to1 (value) : value;

                    os << (i != 0 ? ", " : "") << "[\n"
                          "\t\trdfs:label \"" << vh::lv2::ttlString (text) << "\" ;\n"
                          "\t\trdf:value " << plainValue << " ;\n"
]=] "scale point values")
    _vh_mend(content "${original}"
        [=["\trdfs:label \"" << param.getName (1024) << "\" ;\n";]=]
        [=["\trdfs:label \"" << vh::lv2::ttlString (param.getName (1024)) << "\" ;\n";]=]
        "parameter labels")

    # Sidechain ports: every input bus after the main one is a sidechain, marked so that hosts
    # wire their sidechain to it rather than treating it as a main input.
    _vh_mend(content "${original}" [=[
                        if (optionalBus)
                            os << "\t\tlv2:portProperty lv2:connectionOptional ;\n";
]=] [=[
                        if (optionalBus)
                            os << "\t\tlv2:portProperty lv2:connectionOptional ;\n";

                        if (isInput && busIndex > 0)
                            os << "\t\tlv2:portProperty lv2:isSideChain ;\n";
]=] "sidechain ports")

    # The plug-in's class from its product category. Its maintainer and release belong to the
    # doap:Project the plug-in names (lilv reads the author from there), with the e-mail as a
    # mailto: URI. The plug-in itself is no doap:Project: lilv would take that for its class.
    _vh_mend(content "${original}" [=[
        os << "<" JucePlugin_LV2URI ">\n";

        if (proc.hasEditor())
]=] [=[
        os << "<" JucePlugin_LV2URI ":project>\n"
              "\ta doap:Project ;\n"
              "\tdoap:name \"" << vh::lv2::ttlString (JucePlugin_Name) << "\" ;\n"
              "\tdoap:maintainer [\n"
              "\t\ta foaf:Person ;\n"
              "\t\tfoaf:name \"" << vh::lv2::ttlString (JucePlugin_Manufacturer) << "\" ;\n"
              "\t\tfoaf:homepage <" JucePlugin_ManufacturerWebsite "> ;\n"
              "\t\tfoaf:mbox <" << vh::lv2::mailtoUri (JucePlugin_ManufacturerEmail) << "> ;\n"
              "\t] ;\n"
              "\tdoap:release [\n"
              "\t\ta doap:Version ;\n"
              "\t\tdoap:revision \"" JucePlugin_VersionString "\" ;\n"
              "\t] .\n"
              "\n";

        os << "<" JucePlugin_LV2URI ">\n";

        if (proc.hasEditor())
]=] "plug-in project")
    _vh_mend(content "${original}" [=[
        os << "\ta "
             #if JucePlugin_IsSynth
              "lv2:InstrumentPlugin"
             #else
              "lv2:Plugin"
             #endif
              " ;\n"
              "\tdoap:name \"" JucePlugin_Name "\" ;\n"
              "\tdoap:description \"" JucePlugin_Desc "\" ;\n"
              "\tlv2:minorVersion " << minorVersion << " ;\n"
              "\tlv2:microVersion " << microVersion << " ;\n"
              "\tdoap:maintainer [\n"
              "\t\ta foaf:Person ;\n"
              "\t\tfoaf:name \"" JucePlugin_Manufacturer "\" ;\n"
              "\t\tfoaf:homepage <" JucePlugin_ManufacturerWebsite "> ;\n"
              "\t\tfoaf:mbox <" JucePlugin_ManufacturerEmail "> ;\n"
              "\t] ;\n"
              "\tdoap:release [\n"
              "\t\ta doap:Version ;\n"
              "\t\tdoap:revision \"" JucePlugin_VersionString "\" ;\n"
              "\t] ;\n"
]=] [=[
        os << "\ta " << vh::lv2::pluginTypes() << " ;\n"
              "\tdoap:name \"" JucePlugin_Name "\" ;\n"
              "\tdoap:description \"" JucePlugin_Desc "\" ;\n"
              "\tlv2:minorVersion " << minorVersion << " ;\n"
              "\tlv2:microVersion " << microVersion << " ;\n"
              "\tlv2:project <" JucePlugin_LV2URI ":project> ;\n"
]=] "plug-in class and project")

    # Factory presets: listed in the manifest, described in presets.ttl with a comment (hosts
    # take presets with one for the plug-in's own), numbered so that URI order is program order.
    _vh_mend(content "${original}" [=[
            os << "<" << getPresetUri (i) << ">\n"
                  "\ta pset:Preset ;\n"
                  "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
                  "\trdfs:label \"" << proc.getProgramName (i) << "\" ;\n"
                  "\tstate:state [ <" << JucePluginLV2UriProgram << "> \"" << i << "\"^^xsd:int ; ] .\n"
                  "\n";
]=] [=[
            os << "<" << vh::lv2::presetUri (JucePlugin_LV2URI, i, end) << ">\n"
                  "\ta pset:Preset ;\n"
                  "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
                  "\trdfs:label \"" << vh::lv2::ttlString (proc.getProgramName (i)) << "\" ;\n"
                  "\trdfs:seeAlso <presets.ttl> .\n"
                  "\n";
]=] "factory presets in the manifest")
    _vh_mend(content "${original}" [=[
    static std::vector<const AudioProcessorParameterGroup*> findAllSubgroupsDepthFirst (]=] [=[
    static Result writePresetsTtl (AudioProcessor& proc, const File& libraryPath)
    {
        const auto numPresets = proc.getNumPrograms();

        if (numPresets <= 0)
            return Result::ok();

        auto os = openStream (libraryPath, "presets");

        if (const auto result = prepareStream (os); ! result)
            return result;

        os << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
              "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
              "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
              "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
              "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
              "\n"
              "<" << JucePluginLV2UriProgram << ">\n"
              "\ta rdf:Property ;\n"
              "\trdfs:label \"program\" ;\n"
              "\trdfs:comment \"The index of the factory program a preset loads.\" ;\n"
              "\trdfs:range xsd:int .\n"
              "\n";

        for (auto i = 0; i < numPresets; ++i)
        {
            os << "<" << vh::lv2::presetUri (JucePlugin_LV2URI, i, numPresets) << ">\n"
                  "\ta pset:Preset ;\n"
                  "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
                  "\trdfs:label \"" << vh::lv2::ttlString (proc.getProgramName (i)) << "\" ;\n"
                  "\trdfs:comment \"" << vh::lv2::ttlString (String (JucePlugin_Name) + " factory preset") << "\" ;\n"
                  "\tstate:state [ <" << JucePluginLV2UriProgram << "> \"" << i << "\"^^xsd:int ] .\n"
                  "\n";
        }

        return Result::ok();
    }

    static std::vector<const AudioProcessorParameterGroup*> findAllSubgroupsDepthFirst (]=]
        "factory preset file")
    _vh_mend(content "${original}"
        "const auto writers = { writeManifestTtl, writeDspTtl, writeUiTtl };"
        "const auto writers = { writeManifestTtl, writePresetsTtl, writeDspTtl, writeUiTtl };"
        "description writers")

    # The UI's description: ui:noUserResize is a feature, not extension data, and
    # opts:interface is extension data, not a feature (both are listed where they belong too).
    _vh_mend(content "${original}" [=[
              "\t\topts:interface ,\n"
              "\t\tui:noUserResize ,\n" // resize and noUserResize are always present in the extension data array
              "\t\tui:resize ;\n"
]=] [=[
              "\t\topts:interface ,\n"
              "\t\tui:resize ;\n"
]=] "UI extension data")
    _vh_mend(content "${original}" [=[
              "\t\t" << resizeFeatureString << " ,\n"
              "\t\topts:interface ,\n"
              "\t\topts:options ;\n\n"
]=] [=[
              "\t\t" << resizeFeatureString << " ,\n"
              "\t\topts:options ;\n\n"
]=] "UI features")

    # The slices of a block longer than the announced maximum (see "slice size" above). This
    # works on the text the unconnected-port mends left.
    _vh_mend(content "${original}" [=[
        for (auto i = 0, end = processor->getTotalNumInputChannels(); i < end; ++i)
            if (const auto* src = ports.getBufferForAudioInput (i)) audio.copyFrom (i, 0, src, audio.getNumSamples()); else audio.clear (i, 0, audio.getNumSamples());

        jassert (countNaNs (audio) == 0);

        {
            const ScopedLock lock { processor->getCallbackLock() };

            if (processor->isSuspended())
            {
                for (auto i = 0, end = processor->getTotalNumOutputChannels(); i < end; ++i)
                {
                    const auto ptr = ports.getBufferForAudioOutput (i);
                    if (ptr != nullptr) std::fill (ptr, ptr + numSteps, 0.0f);
                }
            }
            else
            {
                const auto isEnabled = ports.isEnabled();

                if (auto* param = processor->getBypassParameter())
                {
                    param->setValueNotifyingHost (isEnabled ? 0.0f : 1.0f);
                    processor->processBlock (audio, midi);
                }
                else if (isEnabled)
                {
                    processor->processBlock (audio, midi);
                }
                else
                {
                    processor->processBlockBypassed (audio, midi);
                }
            }
        }

        for (auto i = 0, end = processor->getTotalNumOutputChannels(); i < end; ++i)
        {
            const auto src = audio.getReadPointer (i);
            const auto dst = ports.getBufferForAudioOutput (i);

            if (dst != nullptr)
                std::copy (src, src + numSteps, dst);
        }
]=] [=[
        for (auto vhStart = 0; vhStart < vhTotal; vhStart += vhLimit)
        {
        const auto vhLength = jmin (vhLimit, vhTotal - vhStart);
        const auto vhWhole = vhStart == 0 && vhLength == vhTotal;
        audio.setSize (audio.getNumChannels(), vhLength, false, false, true);

        if (! vhWhole)
        {
            vhSliceMidi.clear();
            vhSliceMidi.addEvents (midi, vhStart, vhLength, -vhStart);
        }

        auto& vhMidi = vhWhole ? midi : vhSliceMidi;

        for (auto i = 0, end = processor->getTotalNumInputChannels(); i < end; ++i)
            if (const auto* src = ports.getBufferForAudioInput (i)) audio.copyFrom (i, 0, src + vhStart, vhLength); else audio.clear (i, 0, vhLength);

        jassert (countNaNs (audio) == 0);

        {
            const ScopedLock lock { processor->getCallbackLock() };

            if (processor->isSuspended())
            {
                for (auto i = 0, end = processor->getTotalNumOutputChannels(); i < end; ++i)
                {
                    const auto ptr = ports.getBufferForAudioOutput (i);
                    if (ptr != nullptr) std::fill (ptr + vhStart, ptr + vhStart + vhLength, 0.0f);
                }
            }
            else
            {
                const auto isEnabled = ports.isEnabled();

                if (auto* param = processor->getBypassParameter())
                {
                    param->setValueNotifyingHost (isEnabled ? 0.0f : 1.0f);
                    processor->processBlock (audio, vhMidi);
                }
                else if (isEnabled)
                {
                    processor->processBlock (audio, vhMidi);
                }
                else
                {
                    processor->processBlockBypassed (audio, vhMidi);
                }
            }
        }

        for (auto i = 0, end = processor->getTotalNumOutputChannels(); i < end; ++i)
        {
            const auto src = audio.getReadPointer (i);
            const auto dst = ports.getBufferForAudioOutput (i);

            if (dst != nullptr)
                std::copy (src, src + vhLength, dst + vhStart);
        }
        }
]=] "blocks longer than announced run in slices")
    _vh_mend(content "${original}" "        midi.ensureSize (8192);
"
        "        midi.ensureSize (8192);
        vhSliceMidi.ensureSize (8192);
"
        "slice MIDI buffer size")
    _vh_mend(content "${original}" "    MidiBuffer midi;
"
        "    MidiBuffer midi;
    MidiBuffer vhSliceMidi;   // the MIDI events of one slice of a longer block
"
        "slice MIDI buffer")

    set(patched_dir "${CMAKE_BINARY_DIR}/lv2_wrapper")
    _vh_write_if_changed("${patched_dir}/vh_LV2_Client.cpp" "${content}")
    _vh_write_if_changed("${patched_dir}/vh_audio_plugin_client_LV2.cpp" "#include \"vh_LV2_Client.cpp\"\n")
    _vh_replace_wrapper_source(juce_audio_plugin_client_LV2
        "${module_path}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
        "${patched_dir}/vh_audio_plugin_client_LV2.cpp")
endfunction()

#==================================================================================================
# JUCE's VST3 client remaps the host's buses into one buffer every block; for each input bus it
# copied the bus's channel map by value, which allocates the map's channel list: an allocation
# per input bus per block. The VST3 targets compile a copy of the client that includes a copy of
# juce_VST3Common.h reading the map by reference (the client's relative includes made absolute,
# as the copy lives in the build tree).
function(vh_patch_vst3_wrapper)
    if(NOT TARGET juce_audio_plugin_client_VST3)
        return()
    endif()
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    get_target_property(processors_path juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set(client "${module_path}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
    set(common "${processors_path}/juce_audio_processors/format_types/juce_VST3Common.h")
    _vh_read_juce_source("${client}" client_content)
    _vh_read_juce_source("${common}" common_content)

    _vh_mend(common_content "${common}"
        "            const auto mapping = map[busIndex];"
        "            const auto& mapping = map[busIndex];"
        "input channel map by reference")

    # A MIDI product's client turns host automation of its MIDI controller parameters (16
    # channels of 130 controllers) into MIDI events in its block's buffer, which it sized for a
    # couple of hundred events: automating them all grows the buffer on the audio thread. It is
    # sized for every controller changing four times a block, besides the host's own events.
    _vh_mend(client_content "${client}" [=[
        midiBuffer.ensureSize (2048);
        midiBuffer.clear();
]=] [=[
       #if JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS
        midiBuffer.ensureSize (2048 + 16 * (size_t) Vst::kCountCtrlNumber * 4 * 12);
       #else
        midiBuffer.ensureSize (2048);
       #endif
        midiBuffer.clear();
]=] "MIDI buffer for controller parameters")

    # The client copies each block into a scratch buffer sized for the largest block the host
    # announced, and copied as many samples as the host sent: a longer block wrote past the
    # scratch buffer's end (a product whose buses hold two channels corrupts the heap; with more
    # channels a channel's tail overwrites the next one). A longer block now runs through the
    # processor in slices of the announced size, its MIDI events moved with them; a layout too
    # large for the slice tables gives silence.
    _vh_mend(client_content "${client}" [=[
    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {
        ClientRemappedBuffer<FloatType> remappedBuffer { bufferMapper, data };
]=] [=[
    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {
        if (data.numSamples <= vhPreparedBlockSize)
            processAudioSlice<FloatType> (data, midiBuffer);
        else
            processAudioInSlices<FloatType> (data);
    }

    template <typename FloatType>
    auto& vhSliceChannels (detail::Tag<FloatType>)
    {
        if constexpr (std::is_same_v<FloatType, float>)
            return vhSliceChannels32;
        else
            return vhSliceChannels64;
    }

    template <typename FloatType>
    void processAudioInSlices (Vst::ProcessData& data)
    {
        const auto limit = vhPreparedBlockSize;
        auto& slots = vhSliceChannels (detail::Tag<FloatType>{});

        const auto countChannels = [] (const Vst::AudioBusBuffers* buses, int32 count)
        {
            size_t total = 0;
            for (int32 b = 0; b < count; ++b)
                total += (size_t) jmax (0, (int) buses[b].numChannels);
            return total;
        };
        const auto numInputs = data.inputs != nullptr ? jmax (0, (int) data.numInputs) : 0;
        const auto numOutputs = data.outputs != nullptr ? jmax (0, (int) data.numOutputs) : 0;

        if (limit < 1
            || (size_t) numInputs > vhSliceInputs.size() || (size_t) numOutputs > vhSliceOutputs.size()
            || countChannels (data.inputs, numInputs) + countChannels (data.outputs, numOutputs) > slots.size())
        {
            for (int b = 0; b < numOutputs; ++b)
                if (auto** channels = getAudioBusPointer (detail::Tag<FloatType>{}, data.outputs[b]))
                    for (int32 c = 0; c < data.outputs[b].numChannels; ++c)
                        if (channels[c] != nullptr)
                            FloatVectorOperations::clear (channels[c], (int) data.numSamples);
            return;
        }

        Vst::ProcessData slice = data;
        slice.inputs = numInputs > 0 ? vhSliceInputs.data() : nullptr;
        slice.outputs = numOutputs > 0 ? vhSliceOutputs.data() : nullptr;

        for (int32 start = 0; start < data.numSamples; start += limit)
        {
            const auto length = jmin (limit, (int) (data.numSamples - start));
            size_t next = 0;
            const auto offsetBuses = [&] (Vst::AudioBusBuffers* from, Vst::AudioBusBuffers* to, int count)
            {
                for (int b = 0; b < count; ++b)
                {
                    to[b] = from[b];
                    auto** source = getAudioBusPointer (detail::Tag<FloatType>{}, from[b]);
                    if (source == nullptr)
                        continue;
                    auto** moved = slots.data() + next;
                    for (int32 c = 0; c < from[b].numChannels; ++c)
                        moved[c] = source[c] != nullptr ? source[c] + start : nullptr;
                    next += (size_t) jmax (0, (int) from[b].numChannels);
                    getAudioBusPointer (detail::Tag<FloatType>{}, to[b]) = moved;
                }
            };
            offsetBuses (data.inputs, vhSliceInputs.data(), numInputs);
            offsetBuses (data.outputs, vhSliceOutputs.data(), numOutputs);
            slice.numSamples = length;

            vhSliceMidi.clear();
            vhSliceMidi.addEvents (midiBuffer, start, length, -start);
            processAudioSlice<FloatType> (slice, vhSliceMidi);
        }
    }

    template <typename FloatType>
    void processAudioSlice (Vst::ProcessData& data, MidiBuffer& midiBuffer)
    {
        ClientRemappedBuffer<FloatType> remappedBuffer { bufferMapper, data };
]=] "blocks longer than announced run in slices")
    _vh_mend(client_content "${client}" [=[
        bufferMapper.prepare (bufferSize);
]=] [=[
        bufferMapper.prepare (bufferSize);
        vhPreparedBlockSize = jmax (0, bufferSize);
       #if JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS
        vhSliceMidi.ensureSize (2048 + 16 * (size_t) Vst::kCountCtrlNumber * 4 * 12);
       #else
        vhSliceMidi.ensureSize (2048);
       #endif
]=] "slice size")
    _vh_mend(client_content "${client}" [=[
    MidiBuffer midiBuffer;
    ClientBufferMapper bufferMapper;
]=] [=[
    MidiBuffer midiBuffer;
    ClientBufferMapper bufferMapper;

    // What a block longer than the announced maximum runs through, slice by slice.
    int vhPreparedBlockSize = 0;
    MidiBuffer vhSliceMidi;
    std::array<Vst::AudioBusBuffers, 16> vhSliceInputs {}, vhSliceOutputs {};
    std::array<float*, 256> vhSliceChannels32 {};
    std::array<double*, 256> vhSliceChannels64 {};
]=] "slice tables")

    # A new instance may stand away from its declared defaults (a product applies its "Default"
    # program when it is built), while a host that keeps its own copy of every value starts from
    # the declared defaults, stores those with the session and sets them again after restoring the
    # state: the reopened session sounds different. When the instance is first activated (on the
    # host's UI thread, with the host's parameter list in place), every value that differs from its
    # declared default goes to the host as an edit, as the LV2 wrapper does with its first block.
    _vh_mend(client_content "${client}" [=[
    //==============================================================================
    tresult PLUGIN_API setComponentState (IBStream* stream) override
    {
]=] [=[
    //==============================================================================
    void vhTellValuesAwayFromDefaults()
    {
        if (audioProcessor == nullptr || getComponentHandler() == nullptr)
            return;

        for (auto vstParamId : audioProcessor->getParamIDs())
        {
            if (vstParamId == audioProcessor->getProgramParamID())
                continue;

            auto* param = audioProcessor->getParamForVSTParamID (vstParamId);

            if (param == nullptr || param->getValue() == param->getDefaultValue())
                continue;

            const auto value = (double) param->getValue();
            EditController::setParamNormalized (vstParamId, value);
            beginEdit (vstParamId);
            performEdit (vstParamId, value);
            endEdit (vstParamId);
        }
    }

    //==============================================================================
    tresult PLUGIN_API setComponentState (IBStream* stream) override
    {
]=] "new instance values told to the host")
    _vh_mend(client_content "${client}" [=[
            preparePlugin (sampleRate, bufferSize, CallPrepareToPlay::yes);
        }
        else
        {
            getPluginInstance().releaseResources();
        }
]=] [=[
            preparePlugin (sampleRate, bufferSize, CallPrepareToPlay::yes);

            if (! vhToldHostItsValues && juceVST3EditController != nullptr)
            {
                vhToldHostItsValues = true;
                juceVST3EditController->vhTellValuesAwayFromDefaults();
            }
        }
        else
        {
            getPluginInstance().releaseResources();
        }
]=] "new instance values told on first activation")
    _vh_mend(client_content "${client}" [=[
    MidiBuffer midiBuffer;
    ClientBufferMapper bufferMapper;
]=] [=[
    MidiBuffer midiBuffer;
    ClientBufferMapper bufferMapper;
    bool vhToldHostItsValues = false;   // on the first activation
]=] "new instance values flag")

    foreach(header juce_CheckSettingMacros juce_IncludeSystemHeaders juce_IncludeModuleHeaders juce_WindowsHooks juce_LinuxMessageThread)
        _vh_mend(client_content "${client}"
            "#include \"../utility/${header}.h\""
            "#include <juce_audio_plugin_client/utility/${header}.h>"
            "${header} include")
    endforeach()
    _vh_mend(client_content "${client}"
        "#include <juce_audio_processors/format_types/juce_VST3Common.h>"
        "#include \"vh_VST3Common.h\""
        "the mended VST3Common")
    string(FIND "${client_content}" "\"../" relative)
    if(NOT relative EQUAL -1)
        message(FATAL_ERROR "The installed JUCE's VST3 client has relative includes the wrapper mends do not know: ${client}")
    endif()

    set(patched_dir "${CMAKE_BINARY_DIR}/vst3_wrapper")
    _vh_write_if_changed("${patched_dir}/vh_VST3Common.h" "${common_content}")
    _vh_write_if_changed("${patched_dir}/vh_VST3_Wrapper.cpp" "${client_content}")
    _vh_write_if_changed("${patched_dir}/vh_audio_plugin_client_VST3.cpp" "#include \"vh_VST3_Wrapper.cpp\"\n")
    _vh_replace_wrapper_source(juce_audio_plugin_client_VST3
        "${module_path}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
        "${patched_dir}/vh_audio_plugin_client_VST3.cpp")
endfunction()

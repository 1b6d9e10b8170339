#pragma once

namespace juce
{
    class StandalonePluginHolder;
}

// The application's version, as the shell reports it and the About overlay shows it.
inline constexpr const char* pendrelApplicationVersion = "0.2.0";

// The holder that runs the capture processor in the standalone application (device, input mute, settings),
// or null when no holder exists (inside tests, or before start-up and after shutdown). It is available
// before the editor is created, so the editor's constructor can reach it. Message thread only.
juce::StandalonePluginHolder* getCurrentStandaloneHolder();

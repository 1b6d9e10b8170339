#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The two embedded Inter faces (Regular and Bold), made once per process by the first editor and kept until
// the process ends, so every later editor and every text drawn in the default font finds them.
struct PluginTypefaceRegistry
{
    // From the program's embedded "Inter-Regular.otf" and "Inter-Bold.otf".
    PluginTypefaceRegistry();
    // From the given font data; data that is missing or not a face leaves its member null.
    PluginTypefaceRegistry (const void* regularData, size_t regularSize, const void* boldData, size_t boldSize);
    ~PluginTypefaceRegistry();

    bool hasBothFaces() const noexcept { return regularTypeface != nullptr && boldTypeface != nullptr; }

    juce::Typeface::Ptr regularTypeface;   // null when it could not be made
    juce::Typeface::Ptr boldTypeface;      // null when it could not be made

    JUCE_DECLARE_NON_COPYABLE (PluginTypefaceRegistry)
};

// The process's registry, created on first use.
PluginTypefaceRegistry& getPluginTypefaceRegistry();

// The editors' typeface step: with both faces present, "Inter" becomes the default sans-serif face and text in
// the default font (or asking for "Inter") is drawn in the registry's faces, bold text in the bold one. With a
// face missing nothing changes and text keeps the platform's face. True when Inter is the default afterwards.
//
// JUCE 7 on Linux cannot find a face made from memory by its name, so the name alone is not enough: the first
// call installs, once per process, a default look-and-feel that hands out the registry's faces, unless the default
// is one such look already (an application's own).
bool makeEmbeddedInterTheDefaultFace (const PluginTypefaceRegistry& registry);

// That look-and-feel: LookAndFeel_V4 whose faces for the default sans-serif name and for "Inter" are the
// registry's.
class EmbeddedTypefaceLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit EmbeddedTypefaceLookAndFeel (const PluginTypefaceRegistry& registry);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Makes this the process's default look, with "Inter" as its default sans-serif face when the registry has
    // both faces. Whoever calls it keeps it alive while it is the default.
    void makeDefault();

private:
    const PluginTypefaceRegistry& registry;
};

/*
 * Loads the built VST3 bundle the way a host would and checks what a host would see. It checks the
 * scanned description, then the bus layout, tail, latency and capability flags. It checks each
 * parameter's name, label and default text, and which layouts are accepted when the plug-in is
 * inactive. The last test bypasses the harness: it opens the shared library with dlopen and checks
 * the factory's class list and class IDs byte by byte.
 */
#include "HostHarness.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>

using namespace gravlok::test;

TEST (HostedBundle, DescriptionAsAHostSeesIt)
{
    auto found = describeBundle();
    // Exactly one description is expected from the bundle; on failure the message prints the
    // bundle path so a missing or misplaced build is visible.
    ASSERT_EQ (found.size(), 1) << bundleFile().getFullPathName();
    const auto& d = *found[0];
    EXPECT_EQ (d.name, "Gravlok 808 Kick Bass Synth");
    EXPECT_EQ (d.manufacturerName, "Norq");
    EXPECT_EQ (d.version, "1.1.3");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (HostedBundle, BusesTailLatencyAndCapabilities)
{
    auto plugin = loadBundle (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Gravlok 808 Kick Bass Synth");
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());
    // The tolerance is one sample period at the 48 kHz the instance was loaded with, so the tail
    // must be 3 s to within a sample.
    EXPECT_NEAR (plugin->getTailLengthSeconds(), 3.0, 1.0 / 48000.0);
    EXPECT_GE (plugin->getLatencySamples(), 0);
    EXPECT_TRUE (plugin->hasEditor());

    // A host negotiates layouts while the plug-in is inactive.
    plugin->releaseResources();
    // Each candidate copies the current layout and changes only output bus 0, so mono must be
    // accepted and LCR rejected with everything else unchanged.
    auto mono = plugin->getBusesLayout();
    mono.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (mono));
    auto lcr = plugin->getBusesLayout();
    lcr.outputBuses.getReference (0) = juce::AudioChannelSet::createLCR();
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (lcr));
}

TEST (HostedBundle, ParametersInHostOrderWithNamesRangesAndText)
{
    auto plugin = loadBundle();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // The rows below index up to 131, so at least 132 parameters must exist in host order.
    ASSERT_GE (params.size(), 132);

    struct Row { int index; const char* name; float defaultPlain; const char* label; };
    // Normalised defaults are checked through the text the host shows for them.
    const Row rows[] = {
        { 0, "Tune", 0.0f, "st" },          { 2, "Glide", 0.0f, "ms" },
        { 3, "Pitch Amount", 24.0f, "st" }, { 5, "Attack", 2.0f, "ms" },
        { 6, "Decay", 500.0f, "ms" },       { 8, "Release", 200.0f, "ms" },
        { 10, "1 DC Filter Mix", 100.0f, "%" }, { 34, "9 Tube Drive", 33.0f, "%" },
        { 127, "40 Limiter Ceiling", 94.0f, "%" }, { 129, "Tone", 12000.0f, "Hz" },
        { 131, "Level", 0.0f, "dB" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        auto* p = params[r.index];
        EXPECT_EQ (p->getName (1024), r.name);
        EXPECT_EQ (p->getLabel(), r.label);
        // The default is normalised, so it is turned back into display text and parsed; for
        // example, Decay's default shows as 500 and must parse to 500 within 1e-3.
        EXPECT_NEAR (p->getText (p->getDefaultValue(), 1024).getFloatValue(), r.defaultPlain, 1e-3f);
        // A freshly loaded instance must still sit at every checked default.
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1e-6f);
    }
    EXPECT_EQ (params[9]->getName (1024), "1 DC Filter On");
    // An on/off switch reports two steps and starts off.
    EXPECT_EQ (params[9]->getNumSteps(), 2);
    EXPECT_EQ (params[9]->getDefaultValue(), 0.0f);
    EXPECT_EQ (params[128]->getName (1024), "40 Limiter Gain");

    // Normalised 0.5 of the centred ranges is the centre value.
    struct Centre { int index; float plain; };
    // For these ranges, asking for the text of normalised 0.5 must give the listed centre, e.g.
    // Tone at 0.5 shows 2000 Hz within 0.06.
    for (auto c : { Centre { 2, 120.0f }, Centre { 4, 60.0f }, Centre { 5, 5.0f }, Centre { 6, 400.0f },
                    Centre { 8, 200.0f }, Centre { 129, 2000.0f } })
        EXPECT_NEAR (params[c.index]->getText (0.5f, 1024).getFloatValue(), c.plain, 0.06f) << c.index;

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

// Reads the bundle's factory directly, as a host's scanner does.
TEST (HostedBundle, FactoryClassesAndIdentifiers)
{
    const auto so = bundleFile().getChildFile ("Contents/x86_64-linux/Gravlok 808 Kick Bass Synth.so");
    ASSERT_TRUE (so.existsAsFile());
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here with
    // dlerror's text rather than later.
    void* handle = dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));
    ASSERT_TRUE (moduleEntry != nullptr && moduleExit != nullptr && getFactory != nullptr);
    // ModuleEntry must succeed before the factory is used; it is paired with ModuleExit before
    // dlclose.
    ASSERT_TRUE (moduleEntry (handle));

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);
    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Norq");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);

    const Steinberg::TUID factory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    Steinberg::IPluginFactory2* factory2 = nullptr;
    // A successful queryInterface hands back a reference, released before the base factory.
    ASSERT_EQ (factory->queryInterface (factory2Iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);

    struct Expected { const char* category; juce::uint32 word; };
    // This framework version offers no compatibility class, so the factory lists two.
    const Expected expected[] = { { "Audio Module Class", 0x9182FAEBu }, { "Component Controller Class", 0x1234ABCDu } };
    ASSERT_EQ (factory->countClasses(), 2);
    for (int i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo2 ci;
        ASSERT_EQ (factory2->getClassInfo2 (i, &ci), Steinberg::kResultOk);
        EXPECT_STREQ (ci.category, expected[i].category);
        EXPECT_STREQ (ci.name, "Gravlok 808 Kick Bass Synth");
        EXPECT_STREQ (ci.subCategories, "Instrument|Synth");
        EXPECT_STREQ (ci.vendor, "Norq");
        EXPECT_STREQ (ci.version, "1.1.3");
        EXPECT_EQ (ci.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ (ci.classFlags, 2u);
        const unsigned char* cid = reinterpret_cast<const unsigned char*> (ci.cid);
        // The first four bytes are fixed and the next four are the expected word, most significant
        // byte first; for example, 0x9182FAEB gives 0x91, 0x82, 0xFA, 0xEB.
        const unsigned char head[8] = { 0xAB, 0xCD, 0xEF, 0x01,
                                        (unsigned char) (expected[i].word >> 24), (unsigned char) (expected[i].word >> 16),
                                        (unsigned char) (expected[i].word >> 8), (unsigned char) expected[i].word };
        EXPECT_EQ (std::memcmp (cid, head, 8), 0) << i;
        // The last eight bytes must equal the eight ASCII characters of the literal, with no
        // terminator compared.
        EXPECT_EQ (std::memcmp (cid + 8, "NorqGrvk", 8), 0) << i;
    }
    factory2->release();
    factory->release();
    // Shutdown runs in reverse order of setup: the interfaces are released first, then the module
    // is exited while its code is still mapped, then the library is closed.
    moduleExit();
    dlclose (handle);
}

#include "FeatureTestAccess.h"
#include "Parameters.h"
#include "SampleCloner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>

using namespace gravlok::test;
using gravlok::SampleCloner;
using Outcome = SampleCloner::Outcome;

namespace
{
constexpr double kRate = 44100.0;
constexpr double kTwoPi = 6.283185307179586;

using Signal = std::function<double (double t)>;

juce::AudioBuffer<float> render (const Signal& signal, double seconds, double rate = kRate, int channels = 1)
{
    const int n = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> buffer (channels, n);
    for (int i = 0; i < n; ++i)
    {
        const auto v = (float) signal (i / rate);
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, v);
    }
    return buffer;
}

Signal sine (double freq, double amp = 0.8)
{
    return [=] (double t) { return amp * std::sin (kTwoPi * freq * t); };
}

// Fundamental f0 plus harmonics 2 and 3 at known relative amplitudes.
Signal rich (double f0, double a2, double a3)
{
    return [=] (double t)
    {
        const double w = kTwoPi * f0 * t;
        return 0.5 * (std::sin (w) + a2 * std::sin (2 * w) + a3 * std::sin (3 * w));
    };
}

// A kick: a 5 ms linear fade-in, then an exponential fall that reaches -60 dB at `decayMs`; the
// pitch falls from f0 + sweepHz to f0 with time constant sweepMs; optional noise on the first 2 ms.
struct Kick
{
    double f0 = 55.0 * std::pow (2.0, 20.0 / 1200.0); // 20 cents above MIDI note 33
    double sweepHz = 150.0, sweepMs = 40.0, decayMs = 1500.0;
    bool click = false;

    Signal signal() const
    {
        auto noise = std::make_shared<juce::Random> (7);
        return [k = *this, noise] (double t)
        {
            const double tauP = k.sweepMs / 1000.0, tauA = k.decayMs / 1000.0 / std::log (1000.0);
            const double phase = kTwoPi * (k.f0 * t + k.sweepHz * tauP * (1.0 - std::exp (-t / tauP)));
            const double amp = std::min (1.0, t / 0.005) * std::exp (-t / tauA);
            double v = 0.9 * amp * std::sin (phase);
            if (k.click && t < 0.002)
                v += noise->nextDouble() - 0.5;
            return v;
        };
    }
};

bool write (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate,
            int bits = 24, int quality = 0)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool writeWav (const juce::File& f, const juce::AudioBuffer<float>& b, double rate = kRate, int bits = 24)
{
    juce::WavAudioFormat wav;
    return write (wav, f, b, rate, bits);
}

void expectDefaultsExcept (ZNGravlokAudioProcessor& p, const juce::StringArray& written)
{
    for (const auto& id : gravlok::parameterIds())
    {
        if (written.contains (id))
            continue;
        auto* param = p.apvts.getParameter (id);
        EXPECT_EQ (param->getValue(), param->getDefaultValue()) << id << " is not at its default";
    }
}

const juce::StringArray kVoiceWritten { "fine", "pitch_amt", "pitch_time", "attack", "decay", "sustain", "click", "tone" };

float plain (ZNGravlokAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

std::optional<gravlok::CloneEstimate> analyse (const juce::AudioBuffer<float>& b, double rate = kRate)
{
    return SampleCloner::analyse (b.getReadPointer (0), b.getNumSamples(), rate);
}
} // namespace

TEST (SampleCloner, SteadySineGivesItsPitchAndNoSweep)
{
    const auto e = analyse (render (sine (55.0), 2.0));
    ASSERT_TRUE (e);
    EXPECT_NEAR (e->f0, 55.0f, 0.1f);
    EXPECT_NEAR (e->fine, 0.0f, 3.0f); // 55 Hz is MIDI note 33 exactly
    EXPECT_EQ (e->pitchAmount, 0.0f);
    EXPECT_EQ (e->pitchTime, 60.0f);
    EXPECT_LT (e->harmonics, 1.0f);
    EXPECT_EQ (e->click, 0.0f); // a 55 Hz sine changes far too slowly to read as a click
    // Brightness: what the one-pole low-pass (coefficient g, output taken after the update) leaves
    // of a sine is the high-pass gain (1 - g) |1 - e^-jw| / |1 - (1 - g) e^-jw| at its frequency.
    const double g = 1.0 - std::exp (-kTwoPi * 3000.0 / kRate), w = kTwoPi * 55.0 / kRate;
    const double highPass = (1.0 - g) * std::abs (1.0 - std::polar (1.0, -w)) / std::abs (1.0 - (1.0 - g) * std::polar (1.0, -w));
    EXPECT_NEAR (e->tone, 2000.0 * std::pow (9.0, 3.0 * highPass), 10.0);
}

// What the analysis must find in the default kick without its click, however it was stored.
void expectKickEstimate (const gravlok::CloneEstimate& e, const Kick& kick, const juce::String& source)
{
    SCOPED_TRACE (source.toStdString());
    EXPECT_GE (e.attack, 3.0f); // the fade-in lasts 5 ms; the first crest after it may be a block later
    EXPECT_LE (e.attack, 8.0f);
    EXPECT_NEAR (e.decay, 1500.0f, 150.0f); // block peaks of a sine ripple, so 10 %
    EXPECT_EQ (e.sustain, 0.0f);
    EXPECT_EQ (e.click, 0.0f);
    EXPECT_NEAR (e.f0, kick.f0, 0.3f);
    EXPECT_NEAR (e.fine, 20.0f, 6.0f);
    // Each pitch frame averages 46 ms or more of the fall, which flattens the extrapolated start;
    // the time constant of the fall survives.
    EXPECT_GT (e.pitchAmount, 6.0f);
    EXPECT_LT (e.pitchAmount, 26.0f);
    EXPECT_NEAR (e.pitchTime, 40.0f, 10.0f);
}

TEST (SampleCloner, KickGivesEnvelopeClickAndPitchSweep)
{
    Kick kick;
    const auto plainKick = analyse (render (kick.signal(), 2.0));
    ASSERT_TRUE (plainKick);
    expectKickEstimate (*plainKick, kick, "rendered");

    kick.click = true;
    const auto clicky = analyse (render (kick.signal(), 2.0));
    ASSERT_TRUE (clicky);
    EXPECT_GT (clicky->click, 10.0f);
}

TEST (SampleCloner, DecayIsFittedAndLimited)
{
    // Never below -50 dB within four seconds: the slope still gives a decay, limited to 2000 ms.
    Kick slow;
    slow.decayMs = 20000.0;
    const auto e = analyse (render (slow.signal(), 4.0));
    ASSERT_TRUE (e);
    EXPECT_EQ (e->decay, 2000.0f);

    // A fall below -50 dB within five blocks is too short to fit: 500 ms stays.
    Kick fast;
    fast.decayMs = 5.0;
    fast.sweepHz = 0.0;
    auto buffer = render (fast.signal(), 1.0);
    // Keep a quiet steady tone after the hit, so the pitch tracker still finds enough frames.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.addSample (0, i, (float) (0.05 * std::sin (kTwoPi * 110.0 * i / kRate)));
    const auto short_ = analyse (buffer);
    ASSERT_TRUE (short_);
    EXPECT_EQ (short_->decay, 500.0f);
}

TEST (SampleCloner, HarmonicContentAndSustainFollowTheSignal)
{
    // Goertzel powers at 2 f0 and 3 f0 relative to f0: 140 x sqrt(0.3^2 + 0.2^2) = 50.48.
    const auto e = analyse (render (rich (110.0, 0.3, 0.2), 2.0));
    ASSERT_TRUE (e);
    EXPECT_NEAR (e->f0, 110.0f, 0.3f);
    EXPECT_NEAR (e->harmonics, 50.48f, 1.5f);

    // A square wave has the same magnitude in every block, so a hit at full level that settles to
    // half gives a sustain of exactly 50 %; one that settles to a fifth is below the quarter mark.
    for (const auto& [level, sustain] : { std::pair { 0.5, 50.0f }, std::pair { 0.2, 0.0f } })
    {
        const auto s = analyse (render ([level = level] (double t)
                                        { return (std::sin (kTwoPi * 110.0 * t) >= 0 ? 0.8 : -0.8) * (t < 0.2 ? 1.0 : level); },
                                        2.0));
        ASSERT_TRUE (s);
        EXPECT_FLOAT_EQ (s->sustain, sustain) << level;
    }
}

TEST (SampleCloner, UnusableSignalsFail)
{
    const struct { const char* what; juce::AudioBuffer<float> buffer; } cases[] = {
        { "digital silence", render ([] (double) { return 0.0; }, 2.0) },
        { "below the envelope floor", render (sine (55.0, 0.00005), 2.0) },
        { "white noise has no pitch", render ([r = std::make_shared<juce::Random> (3)] (double) { return r->nextDouble() - 0.5; }, 2.0) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (analyse (c.buffer)) << c.what;

    // NaN and infinity in a float file count as silence; extreme finite values give finite results.
    auto bad = render (sine (55.0), 1.0);
    bad.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    bad.setSample (0, 200, std::numeric_limits<float>::infinity());
    const auto e = analyse (bad);
    ASSERT_TRUE (e);
    EXPECT_NEAR (e->f0, 55.0f, 0.2f);

    auto loud = render (sine (55.0, 3.0e38), 1.0);
    if (const auto l = analyse (loud))
        for (float v : { l->attack, l->decay, l->sustain, l->click, l->fine, l->pitchAmount, l->pitchTime, l->harmonics, l->tone })
            EXPECT_TRUE (std::isfinite (v));
}

TEST (SampleCloner, ApplyResetsEverythingAndSwitchesSoftClipAboveFive)
{
    ZNGravlokAudioProcessor p;
    gravlok::CloneEstimate e;
    e.fine = 12.0f;
    e.pitchAmount = 7.5f;
    e.pitchTime = 33.3f;
    e.attack = 0.1f;
    e.decay = 5000.0f; // beyond the range: the parameter limits it
    e.sustain = 40.0f;
    e.click = 55.5f;
    e.tone = 4321.0f;

    for (float harmonics : { 5.0f, 5.01f, 250.0f })
    {
        for (const auto& id : gravlok::parameterIds())
            p.apvts.getParameter (id)->setValueNotifyingHost (0.77f);

        e.harmonics = harmonics;
        SampleCloner::apply (e, p);

        EXPECT_EQ (plain (p, "fine"), 12.0f);
        EXPECT_FLOAT_EQ (plain (p, "pitch_amt"), 7.5f);
        EXPECT_FLOAT_EQ (plain (p, "pitch_time"), 33.3f);
        EXPECT_FLOAT_EQ (plain (p, "attack"), 0.1f);
        EXPECT_EQ (plain (p, "decay"), 2000.0f);
        EXPECT_FLOAT_EQ (plain (p, "sustain"), 40.0f);
        EXPECT_FLOAT_EQ (plain (p, "click"), 55.5f);
        EXPECT_EQ (plain (p, "tone"), 4321.0f);

        if (harmonics > 5.0f)
        {
            EXPECT_EQ (plain (p, "mod10_on"), 1.0f) << harmonics;
            EXPECT_FLOAT_EQ (plain (p, "mod10_a"), std::min (100.0f, std::round (harmonics * 10.0f) / 10.0f)) << harmonics;
            EXPECT_EQ (plain (p, "mod10_b"), 100.0f);
            auto written = kVoiceWritten;
            written.addArray ({ "mod10_on", "mod10_a", "mod10_b" });
            expectDefaultsExcept (p, written);
        }
        else
        {
            // Exactly 5 leaves the slot as the reset left it: off, knobs at their defaults.
            expectDefaultsExcept (p, kVoiceWritten);
        }
    }
}

//==================================================================================================
// Files: the formats, the span, and everything a user might pick by mistake.

struct SampleFiles : ::testing::Test
{
    TempFolder dir;
    ZNGravlokAudioProcessor processor;

    Outcome clone (const juce::File& f) { return SampleCloner::cloneFile (f, processor); }

    void expectSineApplied (const juce::File& f, float fineTolerance)
    {
        ASSERT_EQ (clone (f), Outcome::applied) << f.getFileName();
        EXPECT_NEAR (plain (processor, "fine"), 0.0f, fineTolerance) << f.getFileName();
        EXPECT_EQ (plain (processor, "pitch_amt"), 0.0f) << f.getFileName();
        EXPECT_FLOAT_EQ (plain (processor, "pitch_time"), 60.0f) << f.getFileName();
        EXPECT_EQ (plain (processor, "mod10_on"), 0.0f) << f.getFileName();
        expectDefaultsExcept (processor, kVoiceWritten);
    }

    std::vector<float> values()
    {
        std::vector<float> v;
        for (const auto& id : gravlok::parameterIds())
            v.push_back (processor.apvts.getParameter (id)->getValue());
        return v;
    }

    void scrambleParameters()
    {
        for (const auto& id : gravlok::parameterIds())
            processor.apvts.getParameter (id)->setValueNotifyingHost (0.3f);
    }
};

TEST_F (SampleFiles, EveryFormatOfTheChooserIsRead)
{
    const auto tone = render (sine (55.0), 2.0, kRate, 2);
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    ASSERT_TRUE (writeWav (dir / "tone.wav", tone));
    ASSERT_TRUE (write (aiff, dir / "tone.aiff", tone, kRate, 16));
    ASSERT_TRUE ((dir / "tone.aiff").copyFileTo (dir / "tone.aif"));
    ASSERT_TRUE (write (flac, dir / "tone.flac", tone, kRate, 24));
    ASSERT_TRUE (write (ogg, dir / "tone.ogg", tone, kRate, 16, ogg.getQualityOptions().size() - 1));

    for (const auto* name : { "tone.wav", "tone.aiff", "tone.aif", "tone.flac", "tone.ogg" })
    {
        scrambleParameters();
        expectSineApplied (dir / name, 4.0f);
    }
}

TEST_F (SampleFiles, Mp3IsRead)
{
    const juce::File lame ("/usr/bin/lame");
    if (! lame.existsAsFile())
        GTEST_SKIP() << "lame is not installed";

    ASSERT_TRUE (writeWav (dir / "source.wav", render (sine (55.0), 2.0), kRate, 16));
    juce::ChildProcess encoder;
    ASSERT_TRUE (encoder.start (juce::StringArray { lame.getFullPathName(), "--quiet", "-b", "192",
                                                    (dir / "source.wav").getFullPathName(),
                                                    (dir / "tone.mp3").getFullPathName() }));
    encoder.waitForProcessToFinish (30000);
    ASSERT_EQ (encoder.getExitCode(), 0u);

    scrambleParameters();
    expectSineApplied (dir / "tone.mp3", 5.0f);
}

// MP3 files made by Debian's LAME encoder from a WAV the test writes.
struct Mp3Files : SampleFiles
{
    void SetUp() override
    {
        if (! lame.existsAsFile())
            GTEST_SKIP() << "lame is not installed";
    }

    // Encodes `wav` into `mp3` with the extra encoder options given.
    bool encode (const juce::File& wav, const juce::File& mp3, juce::StringArray options)
    {
        options.insert (0, lame.getFullPathName());
        options.insert (1, "--quiet");
        options.add (wav.getFullPathName());
        options.add (mp3.getFullPathName());
        juce::ChildProcess encoder;
        if (! encoder.start (options))
            return false;
        encoder.waitForProcessToFinish (60000);
        return encoder.getExitCode() == 0 && mp3.existsAsFile();
    }

    static std::optional<std::vector<float>> decode (const juce::File& f)
    {
        auto reader = SampleCloner::openReader (f);
        if (reader == nullptr)
            return std::nullopt;
        return SampleCloner::readMono (*reader);
    }

    const juce::File lame { "/usr/bin/lame" };
};

// The lag (within +-maxLag) at which `decoded` lines up best with `source` over their first samples.
int bestLag (const std::vector<float>& source, const std::vector<float>& decoded, int span, int maxLag)
{
    int best = 0;
    double bestSum = -1.0e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int i = maxLag; i < span; ++i)
            sum += (double) source[(size_t) i] * decoded[(size_t) (i + lag)];
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

TEST_F (Mp3Files, Mp3KickClonesAsTheWavKickDoes)
{
    Kick kick;
    const auto buffer = render (kick.signal(), 2.0);
    ASSERT_TRUE (writeWav (dir / "kick.wav", buffer, kRate, 16));
    const auto wav = decode (dir / "kick.wav");
    ASSERT_TRUE (wav);
    const auto fromWav = SampleCloner::analyse (wav->data(), (int) wav->size(), kRate);
    ASSERT_TRUE (fromWav);
    expectKickEstimate (*fromWav, kick, "kick.wav");

    kick.click = true;
    ASSERT_TRUE (writeWav (dir / "click.wav", render (kick.signal(), 2.0), kRate, 16));
    const auto clickWav = decode (dir / "click.wav");

    for (const auto* kbps : { "96", "320" })
    {
        const juce::String bitRate (kbps);
        const auto mp3 = dir / ("kick" + bitRate + ".mp3");
        const auto clickMp3 = dir / ("click" + bitRate + ".mp3");
        ASSERT_TRUE (encode (dir / "kick.wav", mp3, { "-b", bitRate }));
        ASSERT_TRUE (encode (dir / "click.wav", clickMp3, { "-b", bitRate }));

        // The decode holds exactly the encoded samples, in place: no priming silence in front and
        // no padding behind.
        const auto decoded = decode (mp3);
        ASSERT_TRUE (decoded) << bitRate;
        EXPECT_EQ (decoded->size(), wav->size()) << bitRate;
        const auto clickDecoded = decode (clickMp3);
        ASSERT_TRUE (clickDecoded) << bitRate;
        EXPECT_EQ (bestLag (*clickWav, *clickDecoded, 4096, 64), 0) << bitRate;

        const auto fromMp3 = SampleCloner::analyse (decoded->data(), (int) decoded->size(), kRate);
        ASSERT_TRUE (fromMp3) << bitRate;
        expectKickEstimate (*fromMp3, kick, mp3.getFileName());
        EXPECT_NEAR (fromMp3->attack, fromWav->attack, 1.0f) << bitRate;

        const auto clicky = SampleCloner::analyse (clickDecoded->data(), (int) clickDecoded->size(), kRate);
        ASSERT_TRUE (clicky) << bitRate;
        EXPECT_GT (clicky->click, 10.0f) << bitRate;

        // Through the editor's path, too: the voice ends up as the WAV's clone sets it.
        ASSERT_EQ (clone (mp3), Outcome::applied);
        EXPECT_NEAR (plain (processor, "attack"), fromWav->attack, 1.0f) << bitRate;
        EXPECT_EQ (plain (processor, "click"), 0.0f) << bitRate;
        EXPECT_NEAR (plain (processor, "pitch_time"), fromWav->pitchTime, 10.0f) << bitRate;
    }
}

TEST_F (Mp3Files, EncoderHeaderIsReadStrictly)
{
    ASSERT_TRUE (writeWav (dir / "tone.wav", render (sine (55.0), 2.0), kRate, 16));
    ASSERT_TRUE (encode (dir / "tone.wav", dir / "tone.mp3", { "-b", "128" }));
    ASSERT_TRUE (encode (dir / "tone.wav", dir / "crc.mp3", { "-b", "128", "-p" }));   // a CRC after each frame header
    ASSERT_TRUE (encode (dir / "tone.wav", dir / "bare.mp3", { "-b", "128", "-t" }));  // no header frame at all

    juce::MemoryBlock good;
    ASSERT_TRUE ((dir / "tone.mp3").loadFileAsData (good));
    const auto* bytes = static_cast<const juce::uint8*> (good.getData());
    // The LAME extension starts with the encoder's name; its last two bytes are the header's CRC.
    const char name[] = "LAME";
    const auto* end = bytes + good.getSize();
    const int lameAt = (int) (std::search (bytes, end, name, name + 4) - bytes);
    ASSERT_LT (lameAt, 400);
    ASSERT_GE (lameAt, 120);
    const int headerEnd = lameAt + 36;
    const auto frames = (juce::int64) juce::ByteOrder::bigEndianInt (bytes + lameAt - 120 + 8);
    EXPECT_EQ (frames * 1152 - 576 - 1080, 88200); // LAME 3.100 at 44.1 kHz: 576 delay, padding to whole frames

    auto spanOf = [] (const juce::MemoryBlock& data) {
        juce::MemoryInputStream in (data, false);
        return SampleCloner::readMp3Span (in);
    };
    auto changed = [&] (int at, juce::uint8 value) {
        auto copy = good;
        static_cast<juce::uint8*> (copy.getData())[at] = value;
        return copy;
    };
    auto withId3 = [&] (int tagBytes) {
        juce::MemoryBlock m;
        const juce::uint8 header[] = { 'I', 'D', '3', 4, 0, 0, 0, 0, (juce::uint8) (tagBytes >> 7), (juce::uint8) (tagBytes & 127) };
        m.append (header, sizeof (header));
        m.insert (juce::MemoryBlock ((size_t) tagBytes, true).getData(), (size_t) tagBytes, m.getSize());
        m.append (good.getData(), good.getSize());
        return m;
    };
    auto fileBytes = [&] (const char* name) { juce::MemoryBlock m; (dir / name).loadFileAsData (m); return m; };

    const struct { const char* what; juce::MemoryBlock data; bool found; } cases[] = {
        { "as encoded", good, true },
        { "behind an ID3v2 tag", withId3 (300), true },
        { "delay changed, CRC not", changed (lameAt + 21, (juce::uint8) (bytes[lameAt + 21] ^ 0x10)), false },
        { "encoder name changed, CRC not", changed (lameAt + 3, 'X'), false },
        { "CRC changed", changed (headerEnd - 1, (juce::uint8) (bytes[headerEnd - 1] ^ 1)), false },
        { "tag name changed", changed (lameAt - 120, 'X'), false },
        { "frame header not Layer III", changed (1, (juce::uint8) (bytes[1] ^ 0x06)), false },
        { "reserved bit-rate index", changed (2, (juce::uint8) (bytes[2] | 0xF0)), false },
        { "CRC after the frame header", fileBytes ("crc.mp3"), true },
        { "no header frame", fileBytes ("bare.mp3"), false },
        { "nothing", juce::MemoryBlock(), false },
    };
    for (const auto& c : cases)
    {
        const auto span = spanOf (c.data);
        ASSERT_EQ (span.has_value(), c.found) << c.what;
        if (span)
        {
            EXPECT_EQ (span->start, 576 + SampleCloner::kMp3DecoderDelay) << c.what;
            EXPECT_EQ (span->length, 88200) << c.what;
        }
    }

    // Behind an ID3v2 tag the decoder finds the same audio.
    (dir / "tagged.mp3").replaceWithData (withId3 (300).getData(), withId3 (300).getSize());
    const auto tagged = decode (dir / "tagged.mp3");
    ASSERT_TRUE (tagged);
    EXPECT_EQ (tagged->size(), 88200u);

    // Cut anywhere before its end the header is not read; from its end on it is complete.
    for (int size = 0; size <= headerEnd + 4; ++size)
        EXPECT_EQ (spanOf (juce::MemoryBlock (good.getData(), (size_t) size)).has_value(), size >= headerEnd) << size;

    // A file without a header decodes as the reader decodes it; cut files open or not, quietly.
    auto bare = SampleCloner::openReader (dir / "bare.mp3");
    ASSERT_NE (bare, nullptr);
    EXPECT_GT (bare->lengthInSamples, 88200 + 1105);
    for (const int size : { 4, 150, headerEnd, headerEnd + 500, 5000 })
    {
        const auto cut = dir / ("cut" + juce::String (size) + ".mp3");
        cut.replaceWithData (good.getData(), (size_t) size);
        if (auto reader = SampleCloner::openReader (cut))
            SampleCloner::readMono (*reader);
        scrambleParameters();
        const auto before = values();
        if (clone (cut) != Outcome::applied)
            EXPECT_EQ (values(), before) << size;
    }
}

// Every channel of everything a reader yields.
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> b ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

std::vector<float> channel (const juce::AudioBuffer<float>& b, int ch)
{
    return { b.getReadPointer (ch), b.getReadPointer (ch) + b.getNumSamples() };
}

// With a CRC after every frame header (lame -p) the encoder writes its header at the same offset
// as without one, and the decoder skips that frame alike: the same delay and padding are trimmed,
// and the decode lines up with the source as the unprotected file's does. The two files' audio is
// not bit-identical (the CRC takes two bytes of every frame from the audio data), so the decodes
// are compared within the coding error.
TEST_F (Mp3Files, ProtectedFramesAreTrimmedAsUnprotectedOnes)
{
    struct Case { const char* what; double rate; int channels; const char* kbps; };
    const Case cases[] = {
        { "MPEG-1 mono", 44100.0, 1, "128" },
        { "MPEG-1 stereo", 44100.0, 2, "128" },
        { "MPEG-2 mono", 22050.0, 1, "64" },
        { "MPEG-2 stereo", 22050.0, 2, "64" },
        { "MPEG-2.5 mono", 11025.0, 1, "32" },
    };
    juce::AudioFormatManager untrimmed;
    untrimmed.registerFormat (new juce::MP3AudioFormat(), true);

    Kick kick;
    kick.click = true; // a sharp start, so that a misplaced trim shows as a lag
    for (const auto& c : cases)
    {
        const auto source = render (kick.signal(), 1.0, c.rate, c.channels);
        ASSERT_TRUE (writeWav (dir / "kick.wav", source, c.rate, 16)) << c.what;
        ASSERT_TRUE (encode (dir / "kick.wav", dir / "plain.mp3", { "-b", c.kbps })) << c.what;
        ASSERT_TRUE (encode (dir / "kick.wav", dir / "crc.mp3", { "-b", c.kbps, "-p" })) << c.what;

        juce::MemoryBlock crcBytes;
        ASSERT_TRUE ((dir / "crc.mp3").loadFileAsData (crcBytes));
        ASSERT_EQ (static_cast<const juce::uint8*> (crcBytes.getData())[1] & 1, 0) << c.what << ": no CRC";

        juce::MemoryInputStream crcStream (crcBytes, false);
        const auto span = SampleCloner::readMp3Span (crcStream);
        EXPECT_TRUE (span) << c.what;
        if (span)
        {
            EXPECT_EQ (span->start, 576 + SampleCloner::kMp3DecoderDelay) << c.what;
            EXPECT_EQ (span->length, source.getNumSamples()) << c.what;
        }

        // The decoder treats both header frames alike.
        std::unique_ptr<juce::AudioFormatReader> rawPlain (untrimmed.createReaderFor (dir / "plain.mp3"));
        std::unique_ptr<juce::AudioFormatReader> rawCrc (untrimmed.createReaderFor (dir / "crc.mp3"));
        ASSERT_TRUE (rawPlain != nullptr && rawCrc != nullptr) << c.what;
        EXPECT_EQ (rawCrc->lengthInSamples, rawPlain->lengthInSamples) << c.what;

        auto plainReader = SampleCloner::openReader (dir / "plain.mp3");
        auto crcReader = SampleCloner::openReader (dir / "crc.mp3");
        ASSERT_TRUE (plainReader != nullptr && crcReader != nullptr) << c.what;
        ASSERT_EQ (crcReader->numChannels, (unsigned int) c.channels) << c.what;
        EXPECT_EQ (crcReader->lengthInSamples, source.getNumSamples()) << c.what;
        ASSERT_EQ (plainReader->lengthInSamples, source.getNumSamples()) << c.what;

        const auto plain = readAll (*plainReader), crc = readAll (*crcReader);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto s = channel (source, ch), p = channel (plain, ch), q = channel (crc, ch);
            EXPECT_EQ (bestLag (s, q, 4096, 64), 0) << c.what << " channel " << ch;
            EXPECT_EQ (bestLag (p, q, 4096, 64), 0) << c.what << " channel " << ch;

            double difference = 0.0, energy = 0.0;
            for (size_t i = 0; i < std::min (p.size(), q.size()); ++i)
            {
                difference += (double) (p[i] - q[i]) * (p[i] - q[i]);
                energy += (double) p[i] * p[i];
            }
            EXPECT_GT (10.0 * std::log10 (energy / std::max (difference, 1.0e-30)), 30.0) << c.what << " channel " << ch;
        }
    }
}

TEST_F (SampleFiles, FormatsAreTriedInOrderByExtension)
{
    juce::AudioFormatManager manager;
    SampleCloner::registerFormats (manager);
    juce::StringArray names;
    for (auto* format : manager)
        names.add (format->getFormatName());
    EXPECT_EQ (names.joinIntoString ("|"), "WAV file|AIFF file|FLAC file|Ogg-Vorbis file|MP3 file");
    for (const auto* pattern : { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" })
        EXPECT_NE (manager.findFormatForFileExtension (pattern), nullptr) << pattern;
}

TEST_F (SampleFiles, SpanIsTheFirstFourSecondsOfAllChannels)
{
    ASSERT_TRUE (writeWav (dir / "long.wav", render (sine (55.0), 10.0)));
    ASSERT_TRUE (writeWav (dir / "three.wav", render (sine (55.0), 3.0)));
    auto reader = SampleCloner::openReader (dir / "long.wav");
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (SampleCloner::readMono (*reader)->size(), 176400u);
    reader = SampleCloner::openReader (dir / "three.wav");
    EXPECT_EQ (SampleCloner::readMono (*reader)->size(), 132300u);

    // Eight channels are averaged: half in phase and half inverted cancel to silence, which fails.
    juce::AudioBuffer<float> eight (8, 88200);
    const auto s = render (sine (55.0), 2.0);
    for (int ch = 0; ch < 8; ++ch)
    {
        eight.copyFrom (ch, 0, s, 0, 0, 88200);
        eight.applyGain (ch, 0, 88200, ch < 4 ? 1.0f : -1.0f);
    }
    ASSERT_TRUE (writeWav (dir / "cancel.wav", eight, kRate, 32));
    EXPECT_EQ (clone (dir / "cancel.wav"), Outcome::failed);

    // With one of the eight inverted the mean is a quarter-level sine: still analysed.
    eight.applyGain (4, 0, 88200, -1.0f);
    eight.applyGain (5, 0, 88200, -1.0f);
    eight.applyGain (6, 0, 88200, -1.0f);
    ASSERT_TRUE (writeWav (dir / "mean.wav", eight, kRate, 32));
    reader = SampleCloner::openReader (dir / "mean.wav");
    const auto mono = SampleCloner::readMono (*reader);
    EXPECT_NEAR ((*mono)[400], 0.75f * s.getSample (0, 400), 1.0e-6f);
    expectSineApplied (dir / "mean.wav", 3.0f);
}

TEST_F (SampleFiles, BadFilesDoWhatTheyShould)
{
    const auto tone = render (sine (55.0), 2.0);
    ASSERT_TRUE (writeWav (dir / "tone.wav", tone, kRate, 16));
    juce::FlacAudioFormat flac;
    ASSERT_TRUE (write (flac, dir / "tone.flac", tone, kRate, 16));

    const auto wavBytes = [&] { juce::MemoryBlock m; (dir / "tone.wav").loadFileAsData (m); return m; }();
    auto writeBytes = [&] (const juce::String& name, const void* data, size_t size)
    {
        (dir / name).deleteFile();
        (dir / name).appendData (data, size);
        return dir / name;
    };

    ASSERT_TRUE (writeWav (dir / "short.wav", render (sine (55.0), 4000.0 / kRate)));
    ASSERT_TRUE (writeWav (dir / "slow.wav", render (sine (55.0), 10.0, 1000.0), 1000.0));
    ASSERT_TRUE (writeWav (dir / "silence.wav", render ([] (double) { return 0.0; }, 2.0)));
    ASSERT_TRUE ((dir / "tone.wav").copyFileTo (dir / "wav-inside.flac"));
    ASSERT_TRUE ((dir / "tone.flac").copyFileTo (dir / "flac-inside.wav"));
    (dir / "words.mp3").replaceWithText ("this is not audio at all, just text pretending to be an mp3");
    (dir / "words.ogg").replaceWithText ("OggS but not really");
    (dir / "folder.wav").createDirectory();

    const struct { const char* what; juce::File file; Outcome expected; } cases[] = {
        { "zero-length file", writeBytes ("empty.wav", "", 0), Outcome::ignored },
        { "header cut short", writeBytes ("header.wav", wavBytes.getData(), 20), Outcome::ignored },
        // The header still claims two seconds; the 500 samples present make one pitch frame, too few.
        { "data cut short", writeBytes ("cut.wav", wavBytes.getData(), 44 + 1000), Outcome::failed },
        { "4000 frames", dir / "short.wav", Outcome::ignored },
        { "1000 Hz rate: four seconds are 4000 frames", dir / "slow.wav", Outcome::ignored },
        { "digital silence", dir / "silence.wav", Outcome::failed },
        { "WAV content named .flac", dir / "wav-inside.flac", Outcome::ignored },
        { "FLAC content named .wav", dir / "flac-inside.wav", Outcome::ignored },
        { "text named .mp3", dir / "words.mp3", Outcome::ignored },
        { "text named .ogg", dir / "words.ogg", Outcome::ignored },
        { "a folder", dir / "folder.wav", Outcome::ignored },
        { "a missing file", dir / "missing.wav", Outcome::ignored },
        { "a cancelled dialog", juce::File(), Outcome::ignored },
    };

    for (const auto& c : cases)
    {
        scrambleParameters();
        const auto before = values();
        EXPECT_EQ (clone (c.file), c.expected) << c.what;
        EXPECT_EQ (values(), before) << c.what << ": a parameter changed";
    }
}

TEST (SampleCloneFromEditor, FailureShowsTheOneAlertAndChangesNothing)
{
    TempFolder dir;
    ASSERT_TRUE (writeWav (dir / "silence.wav", render ([] (double) { return 0.0; }, 2.0)));
    ASSERT_TRUE (writeWav (dir / "short.wav", render (sine (55.0), 0.05)));
    ASSERT_TRUE (writeWav (dir / "tone.wav", render (sine (55.0), 2.0)));

    EditorFixture f;
    auto& content = f.content();
    f.setPlain ("tune", 7.0f);
    f.setPlain ("mod3_on", 1.0f);
    f.processor->midiLearn.mappings.push_back ({ 20, 1, "glide" });
    const auto programName = GravlokContentTestAccess::presetName (content).getButtonText();

    dismissModals();
    GravlokContentFeatureAccess::cloneFromFile (content, dir / "short.wav");
    EXPECT_EQ (numModal(), 0) << "a file too short is ignored silently";

    GravlokContentFeatureAccess::cloneFromFile (content, dir / "silence.wav");
    ASSERT_EQ (numModal(), 1);
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Clone");
    // The framework describes an alert as its title, ". " and its message.
    EXPECT_EQ (alert->getDescription(), "Clone. Could not detect a usable pitch/envelope in this sample.");
    EXPECT_EQ (alert->getNumButtons(), 1);
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (f.plain ("tune"), 7.0f);
    EXPECT_EQ (f.plain ("mod3_on"), 1.0f);
    dismissModals();

    // A usable file resets everything else, keeps the mappings and the shown program name.
    GravlokContentFeatureAccess::cloneFromFile (content, dir / "tone.wav");
    EXPECT_EQ (numModal(), 0);
    EXPECT_EQ (f.plain ("tune"), 0.0f);
    EXPECT_EQ (f.plain ("mod3_on"), 0.0f);
    EXPECT_EQ (f.processor->midiLearn.mappings.size(), 1u);
    GravlokContentTestAccess::tick (content);
    EXPECT_EQ (GravlokContentTestAccess::presetName (content).getButtonText(), programName);

    // The menu item opens the sample chooser.
    GravlokContentFeatureAccess::mainMenuResult (content, gravlok::menuCloneFromSample);
    EXPECT_NE (GravlokContentFeatureAccess::fileChooser (content), nullptr);
    GravlokContentFeatureAccess::closeFileChooser (content);
    dismissModals();
}

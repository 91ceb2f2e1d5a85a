#include "SampleCloner.h"

#include "ChosenPath.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gravlok
{
namespace
{
// Truncation toward zero of a rate-derived count, kept inside int so absurd header rates stay defined.
int truncated (double v)
{
    if (! (v > 0.0))
        return 0;
    return v >= 2147483647.0 ? 2147483647 : (int) v;
}

// Pitch-tracker lag range for a rate: periods of 2 ms .. 40 ms (500 Hz .. 25 Hz), at most 2046
// samples so that a frame's 2048 differences always fit inside its 4096 samples.
struct LagRange
{
    int minLag, maxLag;
    bool usable() const { return maxLag > minLag; }
};

LagRange lagRange (double sr)
{
    return { std::max (2, truncated (sr / 500.0)), std::min (2046, truncated (sr / 25.0)) };
}

// Least-squares slope of y over x, from the sums of n points; nothing when the points are degenerate.
std::optional<double> fittedSlope (double n, double sx, double sxx, double sy, double sxy)
{
    const double den = n * sxx - sx * sx;
    if (! (den > 1e-9))
        return std::nullopt;
    return (n * sxy - sx * sy) / den;
}

// CRC-16 with the reversed polynomial 0xA001 and initial value 0, as the LAME header protects itself.
unsigned crc16 (const juce::uint8* data, int size)
{
    unsigned crc = 0;
    for (int i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    return crc;
}

juce::uint32 bigEndian32 (const juce::uint8* p)
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
}

// The MP3 decoder keeps the encoder's priming samples and its own delay at the start and the
// encoder's padding at the end; where the file says how many, only the encoded audio is read.
std::unique_ptr<juce::AudioFormatReader> narrowToEncodedAudio (std::unique_ptr<juce::AudioFormatReader> reader,
                                                               const juce::File& file)
{
    juce::FileInputStream header (file);
    if (! header.openedOk())
        return reader;

    const auto span = SampleCloner::readMp3Span (header);
    if (! span)
        return reader;

    const auto length = std::min (span->length, reader->lengthInSamples - span->start);
    if (length <= 0)
        return reader;
    return std::make_unique<juce::AudioSubsectionReader> (reader.release(), span->start, length, true);
}

void setPlain (juce::RangedAudioParameter* parameter, float plain)
{
    if (parameter == nullptr)
        return;
    const float normalised = parameter->convertTo0to1 (plain);
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
}
} // namespace

void SampleCloner::registerFormats (juce::AudioFormatManager& manager)
{
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new juce::FlacAudioFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
    // Where the platform's own decoders would come; on Linux JUCE's MP3 reader stands in.
    manager.registerFormat (new juce::MP3AudioFormat(), false);
}

std::unique_ptr<juce::AudioFormatReader> SampleCloner::openReader (const juce::File& file)
{
    juce::AudioFormatManager manager;
    registerFormats (manager);

    for (auto* format : manager)
    {
        if (! format->canHandleFile (file))
            continue;

        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (! stream->openedOk())
            continue;

        // The reader takes the stream; when no reader comes the format deletes it.
        if (auto* reader = format->createReaderFor (stream.release(), true))
        {
            std::unique_ptr<juce::AudioFormatReader> result (reader);
            if (dynamic_cast<juce::MP3AudioFormat*> (format) != nullptr)
                result = narrowToEncodedAudio (std::move (result), file);
            return result;
        }
    }
    return nullptr;
}

std::optional<SampleCloner::Mp3Span> SampleCloner::readMp3Span (juce::InputStream& in)
{
    using juce::uint8;

    // The decoder expects the first frame right after an ID3v2 tag, whose size it reads from the
    // tag's header as below (a tag footer is not allowed for). Where it would not find the header
    // frame it decodes that frame as audio, so the header is looked for exactly where it looks.
    uint8 id3[10] = {};
    juce::int64 frameStart = 0;
    if (in.read (id3, 10) == 10 && id3[0] == 'I' && id3[1] == 'D' && id3[2] == '3' && id3[4] != 0xFF
        && ((id3[6] | id3[7] | id3[8] | id3[9]) & 0x80) == 0)
        frameStart = 10 + (((juce::int64) id3[6] << 21) | ((juce::int64) id3[7] << 14) | ((juce::int64) id3[8] << 7) | id3[9]);
    if (! in.setPosition (frameStart))
        return std::nullopt;

    // The longest header that matters: frame header, MPEG-1 stereo side information, the Xing/Info
    // tag with all its optional fields, and the LAME extension.
    uint8 frame[4 + 32 + 120 + 36] = {};
    const int got = in.read (frame, (int) sizeof (frame));
    if (got < 4)
        return std::nullopt;

    // A Layer III frame header with a valid bit rate and sample rate. A CRC after the header (the
    // protection bit clear) moves nothing: the encoder writes the tag at the same offset as without
    // one, where the decoder looks for it too and then skips the frame.
    const int version = (frame[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    const int layer = (frame[1] >> 1) & 3;   // 1 is Layer III
    const int bitRateIndex = frame[2] >> 4, rateIndex = (frame[2] >> 2) & 3, paddingSlot = (frame[2] >> 1) & 1;
    if (frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0 || version == 1 || layer != 1
        || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
        return std::nullopt;

    const bool mpeg1 = version == 3;
    const bool mono = (frame[3] >> 6) == 3;
    static constexpr int kbpsMpeg1[15] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    static constexpr int kbpsMpeg2[15] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
    static constexpr int mpeg1Rates[3] = { 44100, 48000, 32000 };
    const int rate = mpeg1Rates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    const int kbps = (mpeg1 ? kbpsMpeg1 : kbpsMpeg2)[bitRateIndex];
    const int frameBytes = (mpeg1 ? 144 : 72) * kbps * 1000 / rate + paddingSlot;

    // Every field read lies inside both what was read and the header's own frame.
    const int available = std::min (got, frameBytes);
    auto inside = [available] (int offset, int bytes) { return offset + bytes <= available; };

    // Behind the frame header and the side information; a CRC's two bytes are not counted.
    const int tag = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (! inside (tag, 12) || (std::memcmp (frame + tag, "Xing", 4) != 0 && std::memcmp (frame + tag, "Info", 4) != 0))
        return std::nullopt;

    // Without the frame count the end of the audio cannot be placed.
    const auto flags = bigEndian32 (frame + tag + 4);
    if ((flags & 1u) == 0)
        return std::nullopt;
    const juce::int64 frames = bigEndian32 (frame + tag + 8);
    const int extension = tag + 12 + ((flags & 2u) != 0 ? 4 : 0) + ((flags & 4u) != 0 ? 100 : 0) + ((flags & 8u) != 0 ? 4 : 0);

    // The LAME extension: 36 bytes, the last two a CRC of the frame up to them.
    if (! inside (extension, 36))
        return std::nullopt;
    const uint8* lame = frame + extension;
    if (crc16 (frame, extension + 34) != (((unsigned) lame[34] << 8) | lame[35]))
        return std::nullopt;

    const int encoderDelay = (lame[21] << 4) | (lame[22] >> 4);
    const int endPadding = ((lame[22] & 0x0F) << 8) | lame[23];
    const juce::int64 length = frames * (mpeg1 ? 1152 : 576) - encoderDelay - endPadding;
    if (length <= 0)
        return std::nullopt;
    return Mp3Span { encoderDelay + kMp3DecoderDelay, length };
}

std::optional<std::vector<float>> SampleCloner::readMono (juce::AudioFormatReader& reader)
{
    const double sr = reader.sampleRate;
    const auto span = std::min<juce::int64> (reader.lengthInSamples, (juce::int64) truncated (sr * kSpanSeconds));
    const int numChannels = (int) reader.numChannels;
    if (span < kFrameLength || numChannels <= 0)
        return std::nullopt;

    const int n = (int) span;
    std::vector<float> x ((size_t) n, 0.0f);
    const float scale = 1.0f / (float) std::max (1, numChannels);

    // Read in slices of about a million samples, so a file with many channels needs no
    // multichannel copy of the whole span; the channel sum is the same either way.
    const int sliceFrames = std::max (1, (1 << 20) / numChannels);
    juce::AudioBuffer<float> slice (numChannels, std::min (n, sliceFrames));

    for (int start = 0; start < n; start += sliceFrames)
    {
        const int len = std::min (sliceFrames, n - start);
        slice.clear();
        reader.read (slice.getArrayOfWritePointers(), numChannels, start, len);

        for (int i = 0; i < len; ++i)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
                sum += slice.getReadPointer (ch)[i];
            x[(size_t) (start + i)] = sum * scale;
        }
    }
    return x;
}

std::optional<CloneEstimate> SampleCloner::analyse (const float* input, int numSamples, double sr)
{
    const int N = numSamples;
    if (input == nullptr || N < kFrameLength || ! (sr > 0.0) || ! std::isfinite (sr))
        return std::nullopt;

    // Float files can carry NaN or infinity; such samples count as silence.
    std::vector<float> cleaned;
    const float* x = input;
    if (! std::all_of (input, input + N, [] (float v) { return std::isfinite (v); }))
    {
        cleaned.assign (input, input + N);
        for (auto& v : cleaned)
            if (! std::isfinite (v))
                v = 0.0f;
        x = cleaned.data();
    }

    CloneEstimate e;

    // Block envelope: the peak of every complete block of about a millisecond.
    const int B = std::max (8, truncated (sr * 0.001));
    const int numBlocks = N / B;
    std::vector<float> env ((size_t) numBlocks);
    float peak = 0.0f;
    for (int k = 0; k < numBlocks; ++k)
    {
        float m = 0.0f;
        for (int i = k * B; i < k * B + B; ++i)
            m = std::max (m, std::abs (x[i]));
        env[(size_t) k] = m;
        peak = std::max (peak, m);
    }
    if (numBlocks == 0 || peak < 0.0001f || numBlocks < 8)
        return std::nullopt;

    // Attack: blocks up to the peak, taken as milliseconds.
    int a = 0;
    while (env[(size_t) a] < 0.999f * peak)
        ++a;
    e.attack = a == 0 ? 0.1f : (float) std::min (a, 100);

    // Decay: exponential fit of the envelope from the peak down to -50 dB.
    {
        double n = 0, si = 0, sii = 0, sl = 0, sil = 0;
        for (int i = 0; a + i < numBlocks && env[(size_t) (a + i)] >= 0.003f * peak; ++i)
        {
            const double l = std::log ((double) env[(size_t) (a + i)]);
            n += 1;
            si += i;
            sii += (double) i * i;
            sl += l;
            sil += i * l;
        }
        if (n >= 6)
            if (const auto slope = fittedSlope (n, si, sii, sl, sil); slope && *slope < -1e-5)
                e.decay = (float) juce::jlimit (20.0, 2000.0, -6.907755 / *slope); // ln 1000: the time to -60 dB
    }

    // Sustain: the level at 60 % of the span, if it is still above a quarter of the peak.
    {
        const int j = std::min (6 * numBlocks / 10, numBlocks - 1);
        if (env[(size_t) j] > 0.25f * peak)
            e.sustain = juce::jlimit (0.0f, 100.0f, env[(size_t) j] * 100.0f / peak);
    }

    // Click: how jagged the first 12 ms are relative to their level.
    {
        const int m = std::min (truncated (sr * 0.012), N);
        double D = 0, A = 0;
        for (int i = 1; i < m; ++i)
        {
            D += std::abs ((double) x[i] - (double) x[i - 1]);
            A += std::abs ((double) x[i]);
        }
        const double v = A > 1e-9 ? (D / A - 0.05) * 260.0 : -13.0;
        e.click = (float) juce::jlimit (0.0, 100.0, v);
    }

    // Pitch track: a YIN-style estimate every 512 samples over 4096-sample frames.
    std::vector<float> trackPitch, trackTime;
    {
        const float gate = 0.02f * peak;
        const auto [minLag, maxLag] = lagRange (sr);
        const int t0 = minLag / 2;
        std::vector<double> d ((size_t) std::max (maxLag + 2, 2), 0.0);
        std::vector<float> c (d.size(), 1.0f);

        for (int s = 0; s + kFrameLength <= N; s += 512)
        {
            float level = 0.0f;
            for (int j = 0; j < 256; ++j)
                level = std::max (level, std::abs (x[s + 16 * j]));
            if (! (level >= gate) || maxLag <= minLag)
                continue;

            double S = 0.0;
            for (int tau = t0; tau <= maxLag; ++tau)
            {
                double sum = 0.0;
                const float* p = x + s;
                for (int j = 0; j < 2048; ++j)
                {
                    const double diff = (double) p[j] - (double) p[j + tau];
                    sum += diff * diff;
                }
                d[(size_t) tau] = sum;
                S += sum;
                c[(size_t) tau] = S > 1e-12 ? (float) (sum * (tau - t0 + 1) / S) : 1.0f;
            }

            int tau = -1;
            for (int t = minLag; t <= maxLag; ++t)
                if (c[(size_t) t] < 0.15f)
                {
                    tau = t;
                    break;
                }

            if (tau >= 0)
            {
                while (tau < maxLag && c[(size_t) (tau + 1)] < c[(size_t) tau])
                    ++tau;
            }
            else
            {
                tau = minLag;
                for (int t = minLag + 1; t <= maxLag; ++t)
                    if (c[(size_t) t] < c[(size_t) tau])
                        tau = t;
                if (c[(size_t) tau] > 0.6f)
                    continue; // unvoiced
            }

            float period = (float) tau;
            if (minLag < tau && tau < maxLag)
            {
                const float c0 = c[(size_t) (tau - 1)], c1 = c[(size_t) tau], c2 = c[(size_t) (tau + 1)];
                const float den = c0 - 2.0f * c1 + c2;
                if (std::abs (den) > 1e-12f)
                    period = (float) tau + 0.5f * (c0 - c2) / den;
            }

            const float pitch = (float) (sr / period);
            if (pitch > 0.0f)
            {
                trackPitch.push_back (pitch);
                trackTime.push_back ((float) (s / sr));
            }
        }
    }
    if (trackPitch.size() < 4)
        return std::nullopt;

    // Fundamental: the median of the last third, where a falling pitch has settled.
    {
        const size_t n = trackPitch.size();
        std::vector<float> tail (trackPitch.begin() + (std::ptrdiff_t) (2 * n / 3), trackPitch.end());
        std::sort (tail.begin(), tail.end());
        e.f0 = tail[tail.size() / 2];

        const double midi = 12.0 * std::log2 (e.f0 / 440.0) + 69.0;
        e.fine = (float) juce::jlimit (-100.0, 100.0, (midi - std::round (midi)) * 100.0);
    }

    // Pitch sweep: exponential fit of the excess over the fundamental.
    {
        const float threshold = std::max (2.0f, 0.03f * e.f0);
        double m = 0, st = 0, stt = 0, sl = 0, stl = 0;
        for (size_t i = 0; i < trackPitch.size(); ++i)
        {
            if (trackPitch[i] - e.f0 < threshold)
                continue;
            const double t = (double) trackTime[i] * 1000.0;
            const double l = std::log ((double) (trackPitch[i] - e.f0));
            m += 1;
            st += t;
            stt += t * t;
            sl += l;
            stl += t * l;
        }
        if (m >= 3)
        {
            if (const auto slope = fittedSlope (m, st, stt, sl, stl); slope && *slope < -1e-5)
            {
                const double excess = std::exp ((sl - st * *slope) / m); // extrapolated to time 0
                e.pitchAmount = (float) juce::jlimit (0.0, 48.0, 12.0 * std::log2 ((excess + e.f0) / e.f0));
                e.pitchTime = (float) juce::jlimit (1.0, 500.0, -1.0 / *slope);
            }
        }
    }

    // Harmonic content: Goertzel powers of harmonics 2..6 against the fundamental, in a Hann
    // window starting 50 ms in, past the attack.
    {
        const int w0 = std::min (truncated (sr * 0.05), N - kFrameLength);
        std::vector<float> windowed ((size_t) kFrameLength);
        for (int j = 0; j < kFrameLength; ++j)
        {
            const float h = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) j / 4095.0f);
            windowed[(size_t) j] = x[w0 + j] * h;
        }

        double P[7] = {};
        for (int k = 1; k <= 6; ++k)
        {
            const float fk = (float) k * e.f0;
            if (! (0.0f < fk && fk < 0.45 * sr))
                continue;
            const float coeff = 2.0f * std::cos (juce::MathConstants<float>::twoPi * fk / (float) sr);
            double s1 = 0.0, s2 = 0.0;
            for (float v : windowed)
            {
                const double s = v + coeff * s1 - s2;
                s2 = s1;
                s1 = s;
            }
            P[k] = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        }
        if (P[1] > 1e-12)
            e.harmonics = (float) juce::jlimit (0.0, 100.0, 140.0 * std::sqrt ((P[2] + P[3] + P[4] + P[5] + P[6]) / P[1]));
    }

    // Brightness: the share of the signal above a 3 kHz one-pole low-pass sets the tone.
    {
        const float g = 1.0f - std::exp (-18849.557f / (float) sr); // 2 pi x 3000
        float lp = 0.0f;
        double H = 0, X = 0;
        for (int i = 0; i < N; ++i)
        {
            lp = lp + (x[i] - lp) * g;
            H += std::abs (x[i] - lp);
            X += std::abs (x[i]);
        }
        const double r = juce::jlimit (0.0, 1.0, X > 1e-9 ? 3.0 * H / X : 0.0);
        e.tone = (float) juce::jlimit (2000.0, 18000.0, 2000.0 * std::pow (9.0, r));
    }

    // Extreme but finite samples can overflow a single-precision step; such a result carries no
    // information and keeps its initial value.
    const CloneEstimate initial;
    auto keepFinite = [] (float& v, float fallback) { if (! std::isfinite (v)) v = fallback; };
    keepFinite (e.attack, initial.attack);
    keepFinite (e.decay, initial.decay);
    keepFinite (e.sustain, initial.sustain);
    keepFinite (e.click, initial.click);
    keepFinite (e.fine, initial.fine);
    keepFinite (e.pitchAmount, initial.pitchAmount);
    keepFinite (e.pitchTime, initial.pitchTime);
    keepFinite (e.harmonics, initial.harmonics);
    keepFinite (e.tone, initial.tone);
    return e;
}

void SampleCloner::apply (const CloneEstimate& e, ZNGravlokAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const float d = ranged->getDefaultValue();
            ranged->setValue (d);
            ranged->sendValueChangedMessageToListeners (d);
        }

    auto& apvts = processor.apvts;
    setPlain (apvts.getParameter ("fine"), e.fine);
    setPlain (apvts.getParameter ("pitch_amt"), e.pitchAmount);
    setPlain (apvts.getParameter ("pitch_time"), e.pitchTime);
    setPlain (apvts.getParameter ("attack"), e.attack);
    setPlain (apvts.getParameter ("decay"), e.decay);
    setPlain (apvts.getParameter ("sustain"), e.sustain);
    setPlain (apvts.getParameter ("click"), e.click);
    setPlain (apvts.getParameter ("tone"), e.tone);

    // A rich sample gets the soft clipper, driven by how rich it is.
    if (e.harmonics > 5.0f)
    {
        setPlain (apvts.getParameter ("mod10_on"), 1.0f);
        setPlain (apvts.getParameter ("mod10_a"), std::min (100.0f, e.harmonics));
        setPlain (apvts.getParameter ("mod10_b"), 100.0f);
    }
}

SampleCloner::Outcome SampleCloner::cloneFile (const juce::File& file, ZNGravlokAudioProcessor& processor)
{
    // zenity's "(null)" stands for a file it could not name, not for one of that name.
    if (! file.existsAsFile() || ChosenPath::isUnconvertible (file))
        return Outcome::ignored;

    auto reader = openReader (file);
    if (reader == nullptr)
        return Outcome::ignored;

    const double sr = reader->sampleRate;
    const auto span = std::min<juce::int64> (reader->lengthInSamples, (juce::int64) truncated (sr * kSpanSeconds));
    if (span < kFrameLength || reader->numChannels <= 0)
        return Outcome::ignored;

    // At rates where no period fits the tracker's lag range the track stays empty whatever the
    // sample holds, so the answer is known without reading (and buffering) the span.
    if (! lagRange (sr).usable())
        return Outcome::failed;

    const auto mono = readMono (*reader);
    reader.reset();
    if (! mono)
        return Outcome::ignored;

    const auto estimate = analyse (mono->data(), (int) mono->size(), sr);
    if (! estimate)
        return Outcome::failed;

    apply (*estimate, processor);
    return Outcome::applied;
}

void SampleCloner::showFailureAlert()
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, kAlertTitle, kAlertMessage);
}

} // namespace gravlok

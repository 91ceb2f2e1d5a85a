#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <vector>

class ZNGravlokAudioProcessor;

namespace gravlok
{

// What the analysis of a sample finds. Each field keeps its initial value when its own step
// finds nothing.
struct CloneEstimate
{
    float attack = 2.0f;       // ms
    float decay = 500.0f;      // ms
    float sustain = 0.0f;      // %
    float click = 0.0f;        // %
    float f0 = 0.0f;           // Hz
    float fine = 0.0f;         // cents
    float pitchAmount = 0.0f;  // semitones
    float pitchTime = 60.0f;   // ms
    float harmonics = 0.0f;    // 0..100
    float tone = 12000.0f;     // Hz
};

// Sets the voice from an audio sample: reads the first four seconds, measures envelope, click,
// pitch, pitch sweep, harmonic content and brightness, and writes them into the parameters.
// Runs synchronously on the message thread; every working buffer is local to the call.
class SampleCloner
{
public:
    enum class Outcome
    {
        ignored, // not a readable file, or too short: nothing happens, nothing is shown
        failed,  // no usable envelope or pitch: the alert is due, no parameter changes
        applied
    };

    // Span analysed, and the frame length of the pitch tracker (the shortest usable span).
    static constexpr double kSpanSeconds = 4.0;
    static constexpr int kFrameLength = 4096;

    static constexpr const char* kFilePatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg";
    static constexpr const char* kAlertTitle = "Clone";
    static constexpr const char* kAlertMessage = "Could not detect a usable pitch/envelope in this sample.";

    // WAV, AIFF, FLAC, Ogg Vorbis, then MP3, tried in this order.
    static void registerFormats (juce::AudioFormatManager&);

    // The first format claiming the file by extension that yields a reader, or null. An MP3 reader
    // is narrowed to the encoded audio when the file says where that lies (see readMp3Span).
    static std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File&);

    // Where the encoded audio lies in what the MP3 reader decodes, in frames: an encoder pads the
    // start (its delay) and the end of the stream, and the decoder adds its own delay at the start.
    struct Mp3Span
    {
        juce::int64 start = 0, length = 0;
    };

    // Samples the MP3 decoder's synthesis filter bank adds in front of the stream.
    static constexpr int kMp3DecoderDelay = 529;

    // The span from the LAME/Xing (Info) header of an MP3 stream (read from its start); nothing when
    // the stream carries no such header, a damaged one, or one the decoder would not recognise.
    static std::optional<Mp3Span> readMp3Span (juce::InputStream&);

    // Reads, analyses and, on success, applies a file to the processor's parameters.
    static Outcome cloneFile (const juce::File&, ZNGravlokAudioProcessor&);

    // The mono signal of the analysed span; nothing when the span is shorter than a pitch frame.
    static std::optional<std::vector<float>> readMono (juce::AudioFormatReader&);

    // Analyses a mono signal at sampleRate; nothing when no usable envelope or pitch is found.
    static std::optional<CloneEstimate> analyse (const float* x, int numSamples, double sampleRate);

    // Every parameter to its default, then the estimate; "Soft Clip" only for a rich sample.
    static void apply (const CloneEstimate&, ZNGravlokAudioProcessor&);

    // The one message of the editor: an asynchronous warning box with the default button.
    static void showFailureAlert();
};

} // namespace gravlok

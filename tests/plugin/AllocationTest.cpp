// Real-time safety of the audio thread: once warmed up, processBlock allocates and frees nothing.
//
// The C allocator itself is interposed (operator new, juce::HeapBlock and every other allocation end
// up there), forwarding to glibc's internal entry points. Counting is armed per thread, only around
// processBlock, so the message thread and the timer thread never disturb the count.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__has_feature)
 #define GRAVLOK_COUNT_ALLOCATIONS 1
#elif defined(__GLIBC__) && defined(__has_feature)
 #if ! __has_feature(address_sanitizer)
  #define GRAVLOK_COUNT_ALLOCATIONS 1
 #endif
#endif

#if GRAVLOK_COUNT_ALLOCATIONS
namespace
{
thread_local bool armed = false;
thread_local int allocations = 0;

inline void note() noexcept
{
    if (armed)
        ++allocations;
}
} // namespace

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    note();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    note();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    note();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *result = p;
    return 0;
}

void free (void* p)
{
    if (p != nullptr)
        note();
    __libc_free (p);
}
}
#endif

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Block b of a busy performance: chords of up to eight notes, legato, note-offs, pitch bend, the
// wheel, learned controllers, all-notes-off, and events beyond the block's end.
juce::MidiBuffer performance (int b)
{
    juce::MidiBuffer midi;
    const int base = 30 + (b * 7) % 40;
    switch (b % 6)
    {
        case 0:
            for (int i = 0; i < 8; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1 + i, base + i * 3, (juce::uint8) (40 + i * 10)), i * 40);
            break;
        case 1:
            for (int i = 0; i < 4; ++i)
                midi.addEvent (juce::MidiMessage::noteOff (1, base - 7 + i * 3), 100 + i);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (b * 997) % 16384), 200);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (b * 13) % 128), 300);
            break;
        case 2:
            for (int v = 0; v < 32; ++v)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (v * 4) % 128), v * 10); // learned: "tone"
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 20, 127), 400);                 // learned: "mod8_on"
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 64), 401);                  // not learned
            break;
        case 3:
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 10);
            midi.addEvent (juce::MidiMessage::noteOn (1, base, (juce::uint8) 127), 11);
            midi.addEvent (juce::MidiMessage::channelPressureChange (1, 90), 12);
            break;
        case 4:
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, base, (juce::uint8) 0), 5); // note-off by velocity 0
            midi.addEvent (juce::MidiMessage::noteOn (1, base + 1, (juce::uint8) 90), 600);
            break;
        default:
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, base + 2), kBlock - 1);
            break;
    }
    return midi;
}

TEST (AllocationTest, ProcessBlockAllocatesNothingOnceWarmedUp)
{
#if ! GRAVLOK_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting needs glibc without a sanitizer";
#else
    ZNGravlokAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);

    // Every slot on, so every kind's processing runs.
    for (int i = 0; i < 40; ++i)
        processor.apvts.getParameter (gravlok::moduleParamId (i, "_on"))->setValueNotifyingHost (1.0f);
    processor.midiLearn.mappings = { { 7, 1, "tone" }, { 20, 2, "mod8_on" } };
    processor.midiLearn.rebuildAtomicTable();

    // Built before counting: the test's own buffers are not the processor's business.
    const int warmUp = 12, measured = 300;
    std::vector<juce::MidiBuffer> midi;
    for (int b = 0; b < warmUp + measured; ++b)
        midi.push_back (performance (b));
    juce::AudioBuffer<float> buffer (2, kBlock);

    int total = 0, firstBlock = -1;
    for (int b = 0; b < warmUp + measured; ++b)
    {
        armed = b >= warmUp;
        allocations = 0;
        processor.processBlock (buffer, midi[(size_t) b]);
        armed = false;
        if (allocations > 0 && firstBlock < 0)
            firstBlock = b;
        total += allocations;

        // The learned values are applied on the message thread between blocks, as the timer would.
        if (b % 10 == 9)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    EXPECT_EQ (total, 0) << "first allocating block: " << firstBlock;
    EXPECT_GT (processor.apvts.getRawParameterValue ("mod8_on")->load(), 0.5f) << "the learned switch was applied";
#endif
}

// No warm-up: counting starts with the first block after preparation, and the note path is pushed
// through what a growable list would have to grow or shrink for: the first note-off of the
// processor's life, 20 held notes released in three different orders, repeated note-ons of held
// notes and all-notes-off with notes held.
TEST (AllocationTest, NotePathAllocatesNothingFromTheFirstBlock)
{
#if ! GRAVLOK_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting needs glibc without a sanitizer";
#else
    ZNGravlokAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);

    auto chordOf20 = [] (juce::MidiBuffer& midi, int at)
    {
        for (int i = 0; i < 20; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100), at + i);
    };
    std::vector<juce::MidiBuffer> blocks (8);
    blocks[0].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    blocks[0].addEvent (juce::MidiMessage::noteOff (1, 60), 100); // the first note-off ever
    chordOf20 (blocks[1], 0);
    for (int i = 0; i < 20; ++i)
        blocks[1].addEvent (juce::MidiMessage::noteOff (1, 40 + i), 100 + i); // oldest first
    chordOf20 (blocks[2], 0);
    for (int i = 19; i >= 0; --i)
        blocks[2].addEvent (juce::MidiMessage::noteOff (1, 40 + i), 200 - i); // newest first
    chordOf20 (blocks[3], 0);
    for (int i = 0; i < 20; ++i)
        blocks[3].addEvent (juce::MidiMessage::noteOff (1, 40 + (i * 7) % 20), 100 + i); // scattered
    chordOf20 (blocks[4], 0);
    chordOf20 (blocks[4], 50); // every note again while held: moved to the end, never held twice
    blocks[5].addEvent (juce::MidiMessage::allNotesOff (1), 0);
    chordOf20 (blocks[6], 10);
    blocks[6].addEvent (juce::MidiMessage::allSoundOff (1), 300);
    blocks[7].addEvent (juce::MidiMessage::noteOff (1, 45), 0); // nothing held

    juce::AudioBuffer<float> buffer (2, kBlock);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        armed = true;
        allocations = 0;
        processor.processBlock (buffer, blocks[b]);
        armed = false;
        EXPECT_EQ (allocations, 0) << "block " << b;
    }
#endif
}

// The counter itself works (otherwise the test above proves nothing).
TEST (AllocationTest, CounterSeesAllocations)
{
#if ! GRAVLOK_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting needs glibc without a sanitizer";
#else
    armed = true;
    allocations = 0;
    {
        void* volatile p = std::malloc (16);
        std::free (p);
        const auto text = juce::String::repeatedString ("counted ", 64); // operator new inside JUCE
    }
    armed = false;
    EXPECT_GE (allocations, 4);
#endif
}

} // namespace

/*
 * Holds the table of slot kinds that the processing code in the Module files switches on. Each row
 * gives a kind number matching a `type` case there, a display name, labels for knobs A and B, two
 * starting values in the 0..1 range the knobs take, and a flag that is false in every row.
 */
#include "ModuleSpecs.h"

namespace gravlok
{

// Returns a reference to the whole fixed-size array, so callers keep `kNumModules` in the type and
// can index or range-loop over it without a separate count.
const ModuleSpec (&moduleSpecs())[kNumModules]
{
    // A function-local static is built once, on the first call, and lives for the rest of the
    // program. Row order is not kind order, and one kind can back several rows that differ only in
    // their values. For example, kind 8, the peaking band, is used four times: "Mud Cut" at 0.45
    // and 0.4 gives 40 × 200^0.45 ≈ 434 Hz and (0.4 − 0.5) × 2 × 18 = −3.6 dB.
    static const ModuleSpec specs[kNumModules] = {
        { 1,  "DC Filter",   "Mix",     "Gain",    1.0f,  0.5f,  false },
        { 2,  "High-Pass",   "Freq",    "Reso",    0.12f, 0.2f,  false },
        { 8,  "Mud Cut",     "Freq",    "Gain",    0.45f, 0.4f,  false },
        { 8,  "Low-Mid EQ",  "Freq",    "Gain",    0.55f, 0.5f,  false },
        { 37, "Low Punch",   "Freq",    "Gain",    0.4f,  0.5f,  false },
        { 4,  "Tilt EQ",     "Freq",    "Tilt",    0.5f,  0.5f,  false },
        { 25, "Sub Boost",   "Freq",    "Amount",  0.5f,  0.4f,  false },
        { 26, "Octave Sub",  "Amount",  "Tone",    0.4f,  0.5f,  false },
        { 11, "Tube",        "Drive",   "Mix",     0.33f, 1.0f,  false },
        { 12, "Tape",        "Drive",   "Mix",     0.3f,  1.0f,  false },
        { 9,  "Soft Clip",   "Drive",   "Mix",     0.2f,  1.0f,  false },
        { 13, "Crunch",      "Drive",   "Mix",     0.3f,  1.0f,  false },
        { 14, "Fuzz",        "Drive",   "Mix",     0.3f,  0.6f,  false },
        { 15, "Wave Fold",   "Drive",   "Mix",     0.3f,  0.5f,  false },
        { 16, "Sine Fold",   "Drive",   "Mix",     0.3f,  0.5f,  false },
        { 17, "Octave Fuzz", "Amount",  "Mix",     0.5f,  0.4f,  false },
        { 18, "Bit Crush",   "Bits",    "Mix",     0.3f,  0.5f,  false },
        { 19, "Downsample",  "Rate",    "Mix",     0.3f,  0.5f,  false },
        { 10, "Hard Clip",   "Drive",   "Mix",     0.2f,  1.0f,  false },
        { 35, "Exciter",     "Amount",  "Mix",     0.3f,  0.5f,  false },
        { 8,  "Cut",         "Freq",    "Gain",    0.6f,  0.45f, false },
        { 36, "Presence",    "Freq",    "Gain",    0.5f,  0.4f,  false },
        { 7,  "High Shelf",  "Freq",    "Gain",    0.4f,  0.5f,  false },
        { 3,  "Low-Pass",    "Freq",    "Reso",    0.85f, 0.15f, false },
        { 20, "Compressor",  "Thresh",  "Ratio",   0.55f, 0.22f, false },
        { 34, "Opto Comp",   "Thresh",  "Makeup",  0.4f,  0.25f, false },
        { 24, "Sustain",     "Thresh",  "Amount",  0.5f,  0.4f,  false },
        { 22, "Transient",   "Attack",  "Sustain", 0.5f,  0.5f,  false },
        { 23, "Gate",        "Thresh",  "Gain",    0.3f,  0.5f,  false },
        { 5,  "Reso Filter", "Freq",    "Reso",    0.6f,  0.3f,  false },
        { 6,  "Phase",       "Freq",    "Mix",     0.5f,  0.5f,  false },
        { 8,  "Color EQ",    "Freq",    "Gain",    0.5f,  0.5f,  false },
        { 28, "Chorus",      "Rate",    "Depth",   0.3f,  0.4f,  false },
        { 29, "Slapback",    "Time",    "Fbk",     0.3f,  0.3f,  false },
        { 30, "Reverb",      "Size",    "Mix",     0.4f,  0.3f,  false },
        { 31, "Gain",        "Gain",    "Mix",     0.5f,  1.0f,  false },
        { 4,  "Final Tilt",  "Freq",    "Tilt",    0.5f,  0.5f,  false },
        { 32, "Polarity",    "Mix",     "Gain",    1.0f,  0.5f,  false },
        { 33, "Clipper",     "Ceiling", "Mix",     0.7f,  1.0f,  false },
        { 21, "Limiter",     "Ceiling", "Gain",    0.94f, 0.5f,  false },
    };
    // The reference stays valid after return because the array is static.
    return specs;
}

} // namespace gravlok

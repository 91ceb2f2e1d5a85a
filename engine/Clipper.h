#pragma once

namespace norq::oss
{

// Gain followed by a clip at a ceiling. Memoryless: no rate, no prepare, no reset.
class Clipper
{
public:
    int mode = 1;         // 0 and 2 hard clip, 1 tanh; anything else passes the gained signal
    float gain = 1.0f;    // linear, applied before the clip
    float ceiling = 1.0f; // linear clip level, expected > 0

    float processSample (float x) const;
};

} // namespace norq::oss

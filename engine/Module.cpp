#include "Module.h"

// ---- Headers of the owned processor classes (one line per class). ----
#include "AirEQEngine.h"
#include "ProgramEQLow.h"
#include "NoiseGate.h"
#include "Maximizer.h"
#include "Clipper.h"
#include "Compressor.h"
#include "OptoEngine.h"
#include "PlateReverb.h"
#include "Chorus.h"
#include "HfEngine.h"
#include "TapeEcho.h"
#include "Wavefolder.h"
#include "TubeLine.h"
// ---- end of headers ----

namespace gravlok
{

Module::Module() = default;

Module::~Module()
{
    // Owned objects are deleted in reverse declaration order, tapeEcho first, plateReverb last.
    // ---- object deletions ----
    tapeEcho.reset();
    tubeLine.reset();
    programEq.reset();
    airEq.reset();
    hfEngine.reset();
    optoEngine.reset();
    wavefolder.reset();
    compressor.reset();
    clipper.reset();
    maximizer.reset();
    noiseGate.reset();
    chorus.reset();
    plateReverb.reset();
    // ---- end of object deletions ----
}

void Module::prepare (int kind, double rate)
{
    type = kind;
    sampleRate = rate;

    // A 20 ms knob ramp at the slot rate; each smoother keeps its target and jumps to it.
    const int rampSteps = (int) std::floor (0.02 * rate);
    smoothA.reset (rampSteps);
    smoothB.reset (rampSteps);

    // Drop the objects of an earlier preparation, in declaration order.
    // ---- object pointers emptied ----
    plateReverb.reset();
    chorus.reset();
    noiseGate.reset();
    maximizer.reset();
    clipper.reset();
    compressor.reset();
    wavefolder.reset();
    optoEngine.reset();
    hfEngine.reset();
    airEq.reset();
    programEq.reset();
    tubeLine.reset();
    tapeEcho.reset();
    // ---- end of object pointers emptied ----

    createFilterObjects();
    createDriveObjects();
    createDynamicsObjects();
    createSpaceObjects();

    // Transient shaper followers: time constants 1/30 s, 0.8 ms and 1/3 s. The exponentials are
    // taken in double and the subtraction from 1 in float.
    followerCoef = 1.0f - (float) std::exp (-30.0 / rate);
    followerFastCoef = 1.0f - (float) std::exp (-1250.0 / rate);
    followerSlowCoef = 1.0f - (float) std::exp (-3.0 / rate);

    reset();
}

void Module::reset()
{
    // Coefficients, follower factors and the downsampler's hold stay as they are.
    bq1.z1 = bq1.z2 = 0.0;
    bq2.z1 = bq2.z2 = 0.0;
    follower = 0.0f;
    followerFast = 0.0f;
    followerSlow = 0.0f;
    dcX1 = 0.0f;
    dcY1 = 0.0f;
    flip = false;
    prevPositive = false;

    // Object resets in declaration order (the clipper has no state, the wavefolder is not reset).
    // ---- object resets ----
    if (plateReverb != nullptr) plateReverb->reset();
    if (chorus != nullptr) chorus->reset();
    if (noiseGate != nullptr) noiseGate->reset();
    if (maximizer != nullptr) maximizer->reset();
    if (compressor != nullptr) compressor->reset();
    if (optoEngine != nullptr) optoEngine->reset();
    if (hfEngine != nullptr) hfEngine->reset();
    if (airEq != nullptr) airEq->reset();
    if (programEq != nullptr) programEq->reset();
    if (tubeLine != nullptr) tubeLine->reset();
    if (tapeEcho != nullptr) tapeEcho->reset();
    // ---- end of object resets ----
}

} // namespace gravlok

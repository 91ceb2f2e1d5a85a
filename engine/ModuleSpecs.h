#pragma once

namespace gravlok
{

// One row of the fixed effect chain: which algorithm a slot runs and how its knobs are labelled.
struct ModuleSpec
{
    int kind;
    const char* name;
    const char* labelA;
    const char* labelB;
    float defaultA;
    float defaultB;
    bool defaultOn;
};

constexpr int kNumModules = 40;

// The 40 slots in chain order. Never changes at run time; safe from any thread.
const ModuleSpec (&moduleSpecs())[kNumModules];

} // namespace gravlok

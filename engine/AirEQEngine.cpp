/*
 * An equaliser made of five fixed filter sections and an optional air shelf; all of them get the
 * same input in parallel, and their outputs are summed with per-band weights. prepare stores the
 * rate, clears the state and designs every section. At 44.1, 48, 88.2 and 96 kHz the coefficients
 * come from tables, and at other rates from bilinear formulas. toSVF then turns each biquad into
 * the lattice-ladder form that runSection runs. updateGains picks each weight from a step table,
 * and process writes the weighted sum back in place, scaled by outputGain.
 */
#include "AirEQEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Capacitors of the fixed bands, in farads.
constexpr double kC1 = 2e-6;
constexpr double kC2 = 2e-7;
constexpr double kC3 = 2.2e-6;

// High-frequency gain of the air shelf (its resistor ratio).
constexpr double kAirShelfGain = 11.0;

// One lattice-ladder step. Double precision: the low bands' states grow to 1e7 times the input
// and g1 subtracts two such values, which float cannot resolve.
inline float runSection (const AirEQEngine::SVF& s, float x, double* st) noexcept
{
    // A two-stage lattice: st[0] and st[1] keep the previous g1 and v, k2 and k1 are the
    // reflection coefficients, and the output mixes v, g1 and g2 through the ladder taps solved by
    // toSVF. For a first-order section k2 is zero, so f1 is just x and g2 is st[0].
    const double f1 = x - s.k2 * st[0];
    const double v = f1 - s.k1 * st[1];
    const double g1 = s.k1 * v + st[1];
    const double g2 = s.k2 * f1 + st[0];
    const double y = s.v0 * v + (s.v1 * g1 + s.v2 * g2);
    st[0] = g1;
    st[1] = v;
    return (float) y;
}
} // namespace

// Paired with the capacitors as R and Rb in designBand. For the four peaks Bc is ten times A, so
// each one comes out at Q 0.5 and peak gain G 6, centred at 1/(2π·2e-6·R). That puts band 0 near
// 9.65 Hz and band 3 near 627 Hz.
const double AirEQEngine::A[kNumBands] = { 8250.0, 2050.0, 511.0, 127.0, 64.9 };
const double AirEQEngine::Bc[kNumBands] = { 82500.0, 20500.0, 5110.0, 1270.0, 511.0 };

// Air-shelf corners in hertz, used only at non-standard rates. The second and third each double
// the one before, so at 88.2 and 96 kHz rows 1 and 2 of airTbl equal rows 0 and 1 of the half
// rate.
const double AirEQEngine::airF[5] = {
    1989.436788648692, 3978.873577297384, 7957.747154594768, 16931.37692466972, 36171.57797543076
};

// Used instead of the formulas when the rate is within half a hertz of a standard one: one row per
// rate, one entry per band. The last band is first order, so its last two fields are zero.
const AirEQEngine::BQ AirEQEngine::exactBandStd[4][kNumBands] = {
    { // 44100 Hz
      { 1.00687537888803, -1.9972800667872885, -1.9972533131085544, 0.990406573971237, 0.9972551991805327 },
      { 1.0277167689813853, -1.9894006180021913, -1.9889691635251077, 0.9617142687963426, 0.9889995833006443 },
      { 1.1119268659763568, -1.9629295000403755, -1.9561113446473526, 0.8514841718450177, 0.9565928824283518 },
      { 1.459416332591272, -1.9297287656582829, -1.829063229967869, 0.477613659169223, 0.8363644560700809 },
      { 8.229548988663502, -8.069096649903688, -0.8395476612401853, 0.0, 0.0 } },
    { // 48000 Hz
      { 1.0063164605733808, -1.9974989259971225, -1.9974763406300744, 0.9911840576377235, 0.9974779328440561 },
      { 1.0254600872379307, -1.9902275096114388, -1.9898631484421414, 0.964793111268601, 0.9898888373372342 },
      { 1.1027621727705565, -1.9654085063693059, -1.9596413642205537, 0.8630535272170077, 0.960048557838812 },
      { 1.4214317888426737, -1.928343321662415, -1.8424068813178451, 0.5131178159716624, 0.8486131644697662 },
      { 8.278809409136572, -8.130395986036467, -0.8515865768998954, 0.0, 0.0 } },
    { // 88200 Hz
      { 1.0034367046572934, -1.9986328779555278, -1.9986261849051874, 0.9951966451401978, 0.9986266567471507 },
      { 1.0138425998515206, -1.9945851392851732, -1.9944769682920764, 0.9807501653995179, 0.9944845942579417 },
      { 1.0557217380403745, -1.9796605179249456, -1.977934742000001, 0.9240604977818186, 0.9780564598972485 },
      { 1.2269759160691642, -1.9395155109330215, -1.91267197010939, 0.7144458944349538, 0.9145782696804864 },
      { 8.541035324294622, -8.457370557741909, -0.9163352334472852, 0.0, 0.0 } },
    { // 96000 Hz
      { 1.0031573988039713, -1.998743422091003, -1.9987377721598691, 0.9955864215918013, 0.9987381704646384 },
      { 1.0127167043067906, -1.9950164735860583, -1.9949251453832653, 0.9823062078137996, 0.994931583917797 },
      { 1.0511758344966284, -1.9811766015841086, -1.9797184599770636, 0.9301036015862612, 0.9798212944758448 },
      { 1.20828254452455, -1.9423904143578683, -1.9196251374724052, 0.7357227224848915, 0.9212399901239784 },
      { 8.56724455193487, -8.490111253899114, -0.9228667019642449, 0.0, 0.0 } }
};

// One row per standard rate and one entry per airBand setting 1..5. designAir copies only the
// first three fields.
const AirEQEngine::BQ AirEQEngine::airTbl[4][5] = {
    { // 44100 Hz
      { 9.724160125002705, -9.476726560663987, -0.7525664356612847, 0.0, 0.0 },
      { 8.681831724609733, -8.24530448862788, -0.5634727640181482, 0.0, 0.0 },
      { 7.092189248336945, -6.395000771741864, -0.30281152340491935, 0.0, 0.0 },
      { 4.932579559795894, -3.9479813384591202, -0.015401778663227516, 0.0, 0.0 },
      { 2.999757759677059, -1.8349225057992788, 0.1648352538777799, 0.0, 0.0 } },
    { // 48000 Hz
      { 9.818204117253138, -9.588445665767226, -0.7702415485140881, 0.0, 0.0 },
      { 8.837880884336402, -8.42882635164676, -0.5909454673103591, 0.0, 0.0 },
      { 7.314534331029472, -6.651543602733465, -0.3370092717039929, 0.0, 0.0 },
      { 5.1784612619402655, -4.2221839799451235, -0.04372271800485819, 0.0, 0.0 },
      { 3.1811271120085736, -2.0300724331579794, 0.1510546788505941, 0.0, 0.0 } },
    { // 88200 Hz
      { 10.328514540434107, -10.196287597991667, -0.8677730575575598, 0.0, 0.0 },
      { 9.724160125002705, -9.476726560663987, -0.7525664356612847, 0.0, 0.0 },
      { 8.681831724609733, -8.24530448862788, -0.5634727640181482, 0.0, 0.0 },
      { 6.92573609525618, -6.203466903641461, -0.2777308083852806, 0.0, 0.0 },
      { 4.74333854323468, -3.737763315967926, 0.005575227266753806, 0.0, 0.0 } },
    { // 96000 Hz
      { 10.380430229734882, -10.258273531939592, -0.8778433022047094, 0.0, 0.0 },
      { 9.818204117253138, -9.588445665767226, -0.7702415485140881, 0.0, 0.0 },
      { 8.837880884336402, -8.42882635164676, -0.5909454673103591, 0.0, 0.0 },
      { 7.152846314620723, -6.464909063721326, -0.3120627491006036, 0.0, 0.0 },
      { 4.98685018171792, -4.008399853131539, -0.021549671413618365, 0.0, 0.0 } }
};

// The weight of each band's output for every bandStep setting, rising with the step.
const double AirEQEngine::kGain[kNumBands][kNumSteps] = {
    { 0.0149541164, 0.0149602176, 0.015055424, 0.0164133157, 0.0190428902, 0.0225364083, 0.0278618553,
      0.0370356441, 0.0563185216, 0.0700324449, 0.0882314472, 0.105340388, 0.129526634, 0.169293584,
      0.237955806, 0.457790145, 0.538457997, 0.684122895, 0.925984569, 1.28213246, 1.30494618 },
    { 0.0123020492, 0.0123046234, 0.012390195, 0.0135338966, 0.016036757, 0.0200922544, 0.0233940614,
      0.0319150743, 0.0472544256, 0.0671777331, 0.0856804936, 0.104951728, 0.127480389, 0.156283767,
      0.224233243, 0.386294049, 0.451566457, 0.569708876, 0.74234792, 1.0278663, 1.0461558 },
    { 0.0135323172, 0.0135377542, 0.0136198485, 0.0146535849, 0.0169075852, 0.0199810541, 0.0249445097,
      0.0334027949, 0.0492472703, 0.0665679842, 0.0827562183, 0.099645239, 0.121800636, 0.155900311,
      0.219336298, 0.4369657, 0.51356792, 0.652908083, 0.850759025, 1.17797398, 1.19893443 },
    { 0.0127268208, 0.0127324376, 0.0128458112, 0.0140602195, 0.0164958991, 0.0194413965, 0.0237844999,
      0.0311217511, 0.0476436193, 0.0648235804, 0.0770234286, 0.094724149, 0.115828886, 0.143475764,
      0.204486011, 0.374227968, 0.443210107, 0.559166198, 0.737927788, 1.00884534, 1.02679635 },
    { 0.0136640397, 0.0136668113, 0.0137560963, 0.0150127252, 0.0174460447, 0.0207694078, 0.0258935185,
      0.033975447, 0.0493193625, 0.0664367062, 0.0788809564, 0.094343474, 0.115733614, 0.152030942,
      0.203442362, 0.412868345, 0.49110868, 0.622736685, 0.819709411, 1.17797398, 1.19893443 }
};

// The air section's weight for each airStep, used only while airBand is nonzero.
const double AirEQEngine::kAirGainTab[kNumSteps] = {
    0.0105786193, 0.0105808414, 0.0106299696, 0.0114076194, 0.0131430831, 0.0154585112, 0.018694574,
    0.0250681471, 0.0384128429, 0.051913958, 0.0632591322, 0.0741562471, 0.0910464972, 0.111381955,
    0.15161626, 0.32876581, 0.383894235, 0.483367771, 0.628016472, 0.880540609, 0.896208584
};

// The rate must be stored before the design calls, because standardRateIndex and bilinearK read
// it. Band weights are not set here; they change only in updateGains.
void AirEQEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    channels = kMaxChannels;
    reset();
    for (int band = 0; band < kNumBands; ++band)
        designBand (band);
    designAir (airBand);
    enabled = true;
    outputGain = 1.0;
}

// Clears both lattice states of every section and channel, the air section included, and leaves
// coefficients and weights alone.
void AirEQEngine::reset()
{
    for (auto& section : state)
        for (auto& channel : section)
            channel[0] = channel[1] = 0.0;
}

// With this tolerance a rate such as 44100.3 still uses the 44.1 kHz tables. A rate such as 32000
// returns -1, so the formulas are used.
int AirEQEngine::standardRateIndex() const
{
    static const double standardRates[4] = { 44100.0, 48000.0, 88200.0, 96000.0 };
    for (int i = 0; i < 4; ++i)
        if (std::abs (sampleRate - standardRates[i]) <= 0.5)
            return i;
    return -1;
}

// K replaces s in the bilinear transform, s = K(1 - z^-1)/(1 + z^-1), so the analogue response at
// frequency lands on that same digital frequency. At 48 kHz and 1 kHz, K is about 95 870, close to
// 2 fs. At 44.1 kHz a request for 50 kHz is warped at 21 994.9 Hz instead.
double AirEQEngine::bilinearK (double frequency) const
{
    // Pre-warping right at Nyquist would put tan() on its pole.
    const double fw = std::min (0.49875 * sampleRate, frequency);
    return kTwoPi * fw / std::tan (kPi * fw / sampleRate);
}

void AirEQEngine::designBand (int band)
{
    // An out-of-range band number leaves every coefficient unchanged.
    if (band < 0 || band >= kNumBands)
        return;

    const int rateIndex = standardRateIndex();
    if (rateIndex >= 0)
    {
        bq[band] = exactBandStd[rateIndex][band];
    }
    else if (band < 4)
    {
        // Resonant peak: the bilinear image of (Q s^2 + G w s + Q w^2) / (Q s^2 + w s + Q w^2).
        const double R = A[band], Rb = Bc[band];
        // P is the product of the two time constants, so w0 = 1/sqrt(P), and w equals w0 again
        // after the round trip through f0. M is Q w^2.
        const double P = kC2 * Rb * R * kC1;
        const double w0 = std::sqrt (P) * (1.0 / P);
        const double G = (Rb * kC3 + R * kC1) / (R * kC1 + Rb * kC2);
        const double f0 = w0 * 0.15915494309189535;
        const double w = kTwoPi * f0;
        const double Q = 1.0 / ((R * kC1 + Rb * kC2) * w0);
        const double K = bilinearK (f0);
        const double M = f0 * f0 * (39.478417604357432 * Q);
        const double K2 = K * K;
        const double QK2 = Q * K2;
        const double d = M + w * K + QK2;
        // Once s is replaced by K(1 - z^-1)/(1 + z^-1), numerator and denominator share the same
        // middle coefficient, so b1 is used twice.
        const double b1 = (2.0 * M - 2.0 * K2 * Q) / d;
        bq[band] = { (M + G * w * K + QK2) / d, b1, b1, (M - G * w * K + QK2) / d, (M - w * K + QK2) / d };
    }
    else
    {
        // First-order high shelf: the bilinear image of (ratio s + w) / (s + w).
        const double R = A[band], Rb = Bc[band];
        // For band 4 (A 64.9, Bc 511) the corner is about 1226 Hz and the high-frequency ratio
        // about 8.87.
        const double f0 = 1.0 / (R * kTwoPi * kC1);
        const double ratio = (Rb + R) / R;
        const double w = kTwoPi * f0;
        const double K = bilinearK (f0);
        bq[band] = { (w + ratio * K) / (w + K), (w - ratio * K) / (w + K), (w - K) / (w + K), 0.0, 0.0 };
    }

    svf[band] = toSVF (bq[band]);
}

void AirEQEngine::designAir (int band)
{
    // With a setting below 1 the section becomes a plain pass-through, and process skips it while
    // airBand is not positive.
    if (band < 1)
    {
        airBq = { 1.0, 0.0, 0.0, 0.0, 0.0 };
    }
    else
    {
        // Settings 1..5 pick entries 0..4; any larger setting stays on the last entry.
        const int i = std::min (band, 5) - 1;
        const int rateIndex = standardRateIndex();
        if (rateIndex >= 0)
        {
            const BQ& t = airTbl[rateIndex][i];
            airBq = { t.b0, t.b1, t.a1, 0.0, 0.0 };
        }
        else
        {
            // The pre-warp frequency is capped below Nyquist; the analogue corner itself is not.
            const double fa = airF[i];
            const double K = bilinearK (fa);
            const double wc = kTwoPi * fa;
            // The bilinear image of (11 s + wc)/(s + wc): unity at DC, rising to kAirShelfGain at
            // high frequencies.
            airBq = { (kAirShelfGain * K + wc) / (K + wc), (wc - kAirShelfGain * K) / (K + wc),
                      (wc - K) / (K + wc), 0.0, 0.0 };
        }
    }

    airSvf = toSVF (airBq);
}

// The reflection coefficients come straight from the denominator, and the three ladder taps come
// from a 3x3 system that matches the numerator. A first-order input gives k2 = 0 and k1 = a1.
AirEQEngine::SVF AirEQEngine::toSVF (const BQ& d)
{
    const double k2 = d.a2;
    const double k1 = d.a1 / (1.0 + d.a2);

    double m[3][3] = { { 1.0, k1, d.a2 },
                       { -d.a2, -d.a2 * k1, 1.0 - d.a2 * d.a2 },
                       { -k1, 1.0 - k1 * k1, 0.0 } };
    const double r1 = d.b2 - d.b0 * d.a2;
    double r[3] = { d.b0, r1, d.b1 - d.b0 * d.a1 - k1 * r1 };

    // Gauss-Jordan elimination with partial pivoting; ties keep the upper row.
    for (int col = 0; col < 3; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < 3; ++row)
            if (std::abs (m[row][col]) > std::abs (m[pivot][col]))
                pivot = row;

        if (pivot != col)
        {
            std::swap (m[pivot], m[col]);
            std::swap (r[pivot], r[col]);
        }

        // A column with no nonzero pivot is skipped. At the end a zero diagonal gives a zero tap
        // instead of a division.
        if (m[col][col] == 0.0)
            continue;

        for (int row = 0; row < 3; ++row)
        {
            if (row == col)
                continue;
            const double factor = m[row][col] / m[col][col];
            for (int j = 0; j < 3; ++j)
                m[row][j] -= factor * m[col][j];
            r[row] -= factor * r[col];
        }
    }

    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = m[i][i] != 0.0 ? r[i] / m[i][i] : 0.0;

    return { k2, k1, v[0], v[1], v[2] };
}

void AirEQEngine::updateGains()
{
    // bandStep and airStep index kNumSteps-long tables and must stay inside them. process reads
    // only these stored weights, so call this after any step change.
    for (int i = 0; i < kNumBands; ++i)
        gain[i] = kGain[i][bandStep[i]];
    airGain = airBand != 0 ? kAirGainTab[airStep] : 0.0;
}

void AirEQEngine::process (float* const* buffers, int numChannels, int numSamples)
{
    // When disabled, the buffer is left as it arrived and no filter state advances.
    if (! enabled)
        return;

    // Weights are read once per call and narrowed to float; only the filter states stay in double.
    const float g[kNumBands] = { (float) gain[0], (float) gain[1], (float) gain[2], (float) gain[3], (float) gain[4] };
    const float ga = (float) airGain;
    const float out = (float) outputGain;
    const bool airOn = airBand > 0;
    // Channels beyond this count pass through untouched.
    const int numToRun = std::min (numChannels, std::min (channels, kMaxChannels));

    for (int c = 0; c < numToRun; ++c)
    {
        float* samples = buffers[c];
        for (int n = 0; n < numSamples; ++n)
        {
            const float x = samples[n];
            // Every section sees the same dry input, and there is no separate dry path. The output
            // is only the weighted band sum, plus the air shelf when it is on.
            float sum = g[0] * runSection (svf[0], x, state[0][c]);
            for (int band = 1; band < kNumBands; ++band)
                sum += g[band] * runSection (svf[band], x, state[band][c]);
            if (airOn)
                sum += ga * runSection (airSvf, x, state[kNumBands][c]);
            samples[n] = out * sum;
        }
    }
}

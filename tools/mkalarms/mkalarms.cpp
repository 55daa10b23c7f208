// mkalarms: writes the alarm sounds shipped with the program into a folder.
//
//   mkalarms <output folder>
//
// Every sound is synthesised here from sine partials with exponential decay
// (bells, chimes, a marimba-like arpeggio), so the program ships no recorded
// material. The files are mono 44.1 kHz 16-bit PCM WAV with the canonical
// 44-byte header that the program's WAV length helper reads. The output is
// the same on every run, so the build can treat the files as plain outputs.
//
// Keep the names in sync with ORBALUME_ALARM_SOUNDS in CMakeLists.txt.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
// Peak level of every sound: about -4.4 dBFS, soft and far from clipping.
constexpr double kPeak = 0.6;
constexpr double kAttackSeconds = 0.004;
constexpr double kFadeOutSeconds = 0.04;

// One sine component of a struck tone: frequency ratio to the note, level
// and time constant of its decay.
struct Partial {
    double ratio;
    double level;
    double decaySeconds;
};

using Samples = std::vector<double>;

// Adds one struck note starting at `start` seconds.
void Strike(Samples& out, double start, double frequency, double level,
            const std::vector<Partial>& partials) {
    const auto first = static_cast<size_t>(start * kRate);
    for (const Partial& p : partials) {
        const double f = frequency * p.ratio;
        if (f >= kRate / 2.0 * 0.9) continue; // keep well below Nyquist
        const double omega = 2.0 * kPi * f / kRate;
        for (size_t i = first; i < out.size(); ++i) {
            const double t = double(i - first) / kRate;
            const double decay = std::exp(-t / p.decaySeconds);
            if (decay < 1e-5) break;
            // A short raised-cosine attack keeps the strike free of clicks.
            const double attack =
                t < kAttackSeconds ? 0.5 - 0.5 * std::cos(kPi * t / kAttackSeconds) : 1.0;
            out[i] += level * p.level * attack * decay * std::sin(omega * double(i - first));
        }
    }
}

// Scales to the common peak and fades the last milliseconds to silence, so
// the file never ends on a click.
void Finish(Samples& s) {
    double peak = 0;
    for (double v : s) peak = std::max(peak, std::abs(v));
    if (peak > 0)
        for (double& v : s) v *= kPeak / peak;
    const auto fade = static_cast<size_t>(kFadeOutSeconds * kRate);
    for (size_t k = 0; k < fade && k < s.size(); ++k)
        s[s.size() - 1 - k] *= 0.5 - 0.5 * std::cos(kPi * double(k) / double(fade));
}

void PutLE(std::string& b, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(char((value >> (8 * i)) & 0xFF));
}

bool WriteWav(const std::string& fileName, const Samples& s) {
    const uint32_t dataSize = uint32_t(s.size() * 2);
    std::string b;
    b.reserve(44 + dataSize);
    b += "RIFF";
    PutLE(b, 36 + dataSize, 4);
    b += "WAVEfmt ";
    PutLE(b, 16, 4);        // fmt chunk size
    PutLE(b, 1, 2);         // PCM
    PutLE(b, 1, 2);         // mono
    PutLE(b, kRate, 4);     // sample rate
    PutLE(b, kRate * 2, 4); // byte rate
    PutLE(b, 2, 2);         // block align
    PutLE(b, 16, 2);        // bits per sample
    b += "data";
    PutLE(b, dataSize, 4);
    for (double v : s) {
        const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        PutLE(b, uint32_t(int16_t(q)) & 0xFFFF, 2);
    }
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    file.write(b.data(), std::streamsize(b.size()));
    return bool(file.flush());
}

Samples Silence(double seconds) {
    return Samples(static_cast<size_t>(seconds * kRate), 0.0);
}

// Glockenspiel-like bar: a clear fundamental with faint, quickly fading
// overtones.
const std::vector<Partial> kGlock = {
    {1.0, 1.0, 0.55}, {2.0, 0.22, 0.25}, {3.0, 0.07, 0.15}, {4.16, 0.04, 0.08}};
// Marimba-like bar: warm fundamental, the tuned fourth and tenth partials
// of a wooden bar die away almost at once.
const std::vector<Partial> kMarimba = {{1.0, 1.0, 0.32}, {4.0, 0.28, 0.06}, {9.9, 0.06, 0.02}};
// Small bell: the minor-third "tierce" and the other inharmonic partials of
// a bell, the low ones ringing longest.
const std::vector<Partial> kBell = {{0.5, 0.35, 1.3},   {1.0, 1.0, 0.95},  {1.19, 0.45, 0.7},
                                    {1.5, 0.30, 0.55},  {2.0, 0.50, 0.45}, {2.51, 0.18, 0.3},
                                    {2.99, 0.12, 0.22}, {4.17, 0.06, 0.12}};
// Tubular chime: the partials of a free bar, softened.
const std::vector<Partial> kTube = {{1.0, 1.0, 0.8}, {2.76, 0.25, 0.3}, {5.40, 0.06, 0.12}};
// Soft two-tone door chime: nearly pure tone with a light octave.
const std::vector<Partial> kDoor = {{1.0, 1.0, 0.7}, {2.0, 0.12, 0.3}, {3.0, 0.03, 0.15}};

double Note(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// The default alarm: a rising E-major arpeggio on glockenspiel bars.
Samples Alarm() {
    Samples s = Silence(2.0);
    const int notes[] = {76, 80, 83, 88};
    for (int i = 0; i < 4; ++i) Strike(s, 0.16 * i, Note(notes[i]), i == 3 ? 1.0 : 0.8, kGlock);
    return s;
}

// Marimba arpeggio up and back down a C-major triad.
Samples Marimba() {
    Samples s = Silence(1.6);
    const int notes[] = {72, 76, 79, 84, 79};
    for (int i = 0; i < 5; ++i) Strike(s, 0.13 * i, Note(notes[i]), 1.0, kMarimba);
    return s;
}

// One soft strike of a small bell.
Samples Bell() {
    Samples s = Silence(3.0);
    Strike(s, 0.0, Note(69), 1.0, kBell);
    return s;
}

// A few pentatonic tubes touched by the wind, at fixed moments.
Samples Chimes() {
    Samples s = Silence(2.8);
    const struct {
        double at;
        int note;
        double level;
    } touches[] = {{0.0, 86, 0.9},  {0.21, 91, 0.7},  {0.38, 88, 0.8},
                   {0.66, 93, 0.6}, {0.93, 84, 0.85}, {1.2, 89, 0.5}};
    for (const auto& t : touches) Strike(s, t.at, Note(t.note), t.level, kTube);
    return s;
}

// A door chime: a falling major third.
Samples DingDong() {
    Samples s = Silence(2.5);
    Strike(s, 0.0, Note(76), 1.0, kDoor);
    Strike(s, 0.55, Note(72), 1.0, kDoor);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkalarms <output folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const struct {
        const char* name;
        Samples (*make)();
    } sounds[] = {{"alarm.wav", Alarm},
                  {"marimba.wav", Marimba},
                  {"bell.wav", Bell},
                  {"chimes.wav", Chimes},
                  {"dingdong.wav", DingDong}};
    for (const auto& sound : sounds) {
        Samples s = sound.make();
        Finish(s);
        if (!WriteWav(folder + sound.name, s)) {
            std::fprintf(stderr, "mkalarms: cannot write %s%s\n", folder.c_str(), sound.name);
            return 1;
        }
    }
    return 0;
}

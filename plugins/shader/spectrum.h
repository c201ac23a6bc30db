// spectrum.h - the `@music` channel's picture of the music at one moment, in
// the layout shader sites give their audio input: 512 x 2 values, row 0 the
// spectrum, row 1 the waveform.
//
// Row 0: a 2048-point FFT of the last 2048 samples (a Blackman window,
// mono at ANALYSIS_RATE, so bin k is k * 44100 / 2048 Hz, about 21.5 Hz
// apart; the 512 bins reach 11 kHz); each bin's magnitude over 2048 in
// decibels, -100 dB to -30 dB mapped to 0 to 1 and clamped. Silence is 0.
// Row 1: the last 512 samples mapped from -1..1 to 0..1 (silence is 0.5).
// Unlike a browser's analyser there is no smoothing over past frames, so
// the picture is a function of the samples alone: a render and a live play
// give the same one at the same time.
#pragma once
#include <vector>

constexpr int SPECTRUM_WIDTH = 512;
constexpr int SPECTRUM_WINDOW = 2048;
constexpr float SPECTRUM_MIN_DB = -100.0f;
constexpr float SPECTRUM_MAX_DB = -30.0f;

class cSpectrum {
public:
    cSpectrum();
    ~cSpectrum();
    cSpectrum(const cSpectrum&) = delete;
    cSpectrum& operator=(const cSpectrum&) = delete;

    // From SPECTRUM_WINDOW samples, oldest first, into `texels`:
    // 2 * SPECTRUM_WIDTH values, row 0 then row 1.
    void compute(const float* samples, float* texels);

private:
    void* fft;                    // the FFT's plan
    std::vector<float> window;    // Blackman weights
    std::vector<float> weighted;
    std::vector<float> bins;      // complex output, interleaved
};

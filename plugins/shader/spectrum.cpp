/*
 * Turns a block of audio samples into two rows of texture values. The constructor builds the FFT
 * plan and the window table once; compute then weights the samples, transforms them and writes
 * both rows. The scratch vectors belong to the object, so two compute calls on one object must not
 * overlap.
 */
#include "spectrum.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>

// A real transform of 2048 samples yields 1025 complex values, so bins holds 2050 floats.
cSpectrum::cSpectrum()
    : fft(kiss_fftr_alloc(SPECTRUM_WINDOW, 0, nullptr, nullptr)), window(SPECTRUM_WINDOW),
      weighted(SPECTRUM_WINDOW), bins(2 * (SPECTRUM_WINDOW / 2 + 1))
{
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < SPECTRUM_WINDOW; ++i) {
        double x = double(i) / SPECTRUM_WINDOW;
        window[size_t(i)] = float(0.42 - 0.5 * std::cos(2 * pi * x) + 0.08 * std::cos(4 * pi * x));
    }
}

cSpectrum::~cSpectrum()
{
    kiss_fftr_free(fft);
}

void cSpectrum::compute(const float* samples, float* texels)
{
    float* spectrum = texels;
    float* wave = texels + SPECTRUM_WIDTH;
    // Without a plan both rows get the values of silence, so texels is filled on either path.
    if (!fft) {
        std::fill(spectrum, spectrum + SPECTRUM_WIDTH, 0.0f);
        std::fill(wave, wave + SPECTRUM_WIDTH, 0.5f);
        return;
    }
    for (int i = 0; i < SPECTRUM_WINDOW; ++i)
        weighted[size_t(i)] = samples[i] * window[size_t(i)];
    kiss_fftr(static_cast<kiss_fftr_cfg>(fft), weighted.data(), reinterpret_cast<kiss_fft_cpx*>(bins.data()));
    const float scale = 1.0f / SPECTRUM_WINDOW;
    const float range = SPECTRUM_MAX_DB - SPECTRUM_MIN_DB;
    // 20 log10(m) >= MIN_DB exactly when m^2 >= 10^(MIN_DB / 10).
    const float floor = std::pow(10.0f, SPECTRUM_MIN_DB / 10.0f);
    for (int k = 0; k < SPECTRUM_WIDTH; ++k) {
        float re = bins[size_t(2 * k)] * scale, im = bins[size_t(2 * k + 1)] * scale;
        float power = re * re + im * im;
        // The floor test also keeps log10 away from 0. A power of 1e-8 is -80 dB and gives (-80 +
        // 100) / 70, about 0.29.
        float v = power > floor ? (10.0f * std::log10(power) - SPECTRUM_MIN_DB) / range : 0.0f;
        spectrum[k] = std::min(1.0f, std::max(0.0f, v));
    }
    const float* last = samples + SPECTRUM_WINDOW - SPECTRUM_WIDTH;
    for (int i = 0; i < SPECTRUM_WIDTH; ++i)
        wave[i] = std::min(1.0f, std::max(0.0f, 0.5f + 0.5f * last[i]));
}

// Three-dimensional gradient noise (improved noise) and its octave sum, for the procedural-noise fills.
// Pure functions: safe on any number of threads at once.
#pragma once

namespace vesk {

// The reference permutation of 0 ... 255, written twice (512 entries).
extern const int PerlinsPermuration[512];

// Noise around 0 ... 1, exactly 0.5 at every lattice point. perm null selects PerlinsPermuration; otherwise
// a table of the same form. repeat > 0 tiles the noise with that period on every axis.
double Perlin(double x, double y, double z, int repeat = 0, const int* perm = nullptr);

// Amplitude-weighted mean of octaves noise values, each at twice the frequency and persistence times the
// amplitude of the one before; NaN when octaves <= 0.
double OctavePerlin(double x, double y, double z, int octaves, double persistence, int repeat = 0,
                    const int* perm = nullptr);

} // namespace vesk

#pragma once

#include <cmath>

namespace platform {

// The factors that turn Y'CbCr into R'G'B' for one matrix (given by its Kr and Kb) and range, in fixed
// point with Shift fractional bits. With Cb and Cr centred on 0 and y = luma * (Y - lumaOffset):
// R = y + redFromCr * Cr, G = y - greenFromCb * Cb - greenFromCr * Cr, B = y + blueFromCb * Cb.
template <typename Int, int FractionBits>
struct YCbCrToRgb {
    static constexpr int Shift = FractionBits;

    Int lumaOffset;
    Int luma;
    Int redFromCr;
    Int greenFromCb;
    Int greenFromCr;
    Int blueFromCb;

    static YCbCrToRgb of(double kr, double kb, bool fullRange)
    {
        const double lumaScale = fullRange ? 1.0 : 255.0 / 219.0;
        const double chromaScale = fullRange ? 1.0 : 255.0 / 224.0;
        const double kg = 1.0 - kr - kb;
        const auto fixed = [](double value) { return Int(std::lround(value * (1 << Shift))); };
        return {Int(fullRange ? 0 : 16),
                fixed(lumaScale),
                fixed(2.0 * (1.0 - kr) * chromaScale),
                fixed(2.0 * kb * (1.0 - kb) / kg * chromaScale),
                fixed(2.0 * kr * (1.0 - kr) / kg * chromaScale),
                fixed(2.0 * (1.0 - kb) * chromaScale)};
    }
};

} // namespace platform

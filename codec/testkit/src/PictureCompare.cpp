/*
 * Measures how closely two sample buffers match, as the mean squared difference in decibels
 * against a peak of 255.
 */
#include "testkit/PictureCompare.h"

#include <cmath>

namespace testkit {

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    // Also avoids a division by zero, including when n is 0.
    if (sum == 0) {
        return 99.0;
    }
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

double LumaPsnr(const uint8_t* a, const uint8_t* b, int width, int height) {
    return Psnr(a, b, static_cast<size_t>(width) * height);
}

}  // namespace testkit

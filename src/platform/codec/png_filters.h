// PNG's row filters, shared by the writer that applies them and the decoder
// that undoes them.
#pragma once

#include <cstdint>
#include <cstdlib>

enum PngFilter : uint8_t { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterAverage = 3, kFilterPaeth = 4 };

// The Paeth predictor: of the left, above and upper-left bytes, the one
// nearest to left + above - upper-left, ties in that order. Written without
// a branch so the loops that call it vectorise.
inline int PaethPredictor(int left, int above, int upperLeft) {
    const int toLeft = std::abs(above - upperLeft);
    const int toAbove = std::abs(left - upperLeft);
    const int toUpperLeft = std::abs(left + above - 2 * upperLeft);
    const int nearer = toAbove <= toUpperLeft ? above : upperLeft;
    return toLeft <= toAbove && toLeft <= toUpperLeft ? left : nearer;
}

#if defined(__SSE2__)
#include <emmintrin.h>

// PaethPredictor on eight 16-bit lanes of bytes (0 to 255).
inline __m128i PaethPredictor16(__m128i left, __m128i above, __m128i upperLeft) {
    const auto magnitude = [](__m128i value) {
        return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value));
    };
    const __m128i fromAbove = _mm_sub_epi16(above, upperLeft);
    const __m128i fromLeft = _mm_sub_epi16(left, upperLeft);
    const __m128i toLeft = magnitude(fromAbove);
    const __m128i toAbove = magnitude(fromLeft);
    const __m128i toUpperLeft = magnitude(_mm_add_epi16(fromAbove, fromLeft));
    const __m128i upperLeftNearer = _mm_cmpgt_epi16(toAbove, toUpperLeft);
    const __m128i nearer = _mm_or_si128(_mm_and_si128(upperLeftNearer, upperLeft),
                                        _mm_andnot_si128(upperLeftNearer, above));
    const __m128i leftFarther = _mm_cmpgt_epi16(toLeft, _mm_min_epi16(toAbove, toUpperLeft));
    return _mm_or_si128(_mm_and_si128(leftFarther, nearer), _mm_andnot_si128(leftFarther, left));
}
#endif

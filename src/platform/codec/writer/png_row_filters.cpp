// Row filters for the encoder. The filters read only the unfiltered rows, so
// sixteen bytes are filtered at once: with SSE2 (every x86-64, and the
// 32-bit Windows build) through intrinsics, elsewhere (or built with
// DESKBAKE_PLAIN_ROW_FILTERS, as a test does) by plain loops. The
// choice scores a filter without storing its row and stops scoring one that
// can no longer win; only the chosen filter's row is written. Both ways give
// the same bytes: every filter is exact integer arithmetic, and the bytes that
// repeat the row above are counted.
#include "platform/codec/writer/png_row_filters.h"

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#if defined(__SSE2__) && !defined(DESKBAKE_PLAIN_ROW_FILTERS)
#define DESKBAKE_SSE2_ROW_FILTERS 1
#include <emmintrin.h>
#endif

namespace {

// A filtered byte read as signed, as a magnitude: 0 to 128.
inline uint32_t Magnitude(uint8_t filtered) {
    const uint8_t negated = static_cast<uint8_t>(-filtered);
    return filtered < negated ? filtered : negated;
}

// One filtered byte; the first pixel has zeros to its left and upper left.
template <PngFilter kFilter>
inline uint8_t FilteredByte(const uint8_t* row, const uint8_t* previous, size_t i, size_t channels) {
    const int left = i >= channels ? row[i - channels] : 0;
    const int above = previous[i];
    const int upperLeft = i >= channels ? previous[i - channels] : 0;
    int predicted = 0;
    if constexpr (kFilter == kFilterSub) {
        predicted = left;
    } else if constexpr (kFilter == kFilterUp) {
        predicted = above;
    } else if constexpr (kFilter == kFilterAverage) {
        predicted = (left + above) >> 1;
    } else if constexpr (kFilter == kFilterPaeth) {
        predicted = PaethPredictor(left, above, upperLeft);
    }
    return static_cast<uint8_t>(row[i] - predicted);
}

// How often a filter's running score is held against the best so far.
constexpr size_t kScoreCheckBytes = 1024;

#if defined(DESKBAKE_SSE2_ROW_FILTERS)

constexpr size_t kLanes = 16;

inline __m128i Load(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Sixteen filtered bytes from i on; i >= channels.
template <PngFilter kFilter>
inline __m128i Filtered16(const uint8_t* row, const uint8_t* previous, size_t i, size_t channels) {
    const __m128i current = Load(row + i);
    if constexpr (kFilter == kFilterNone) {
        return current;
    } else if constexpr (kFilter == kFilterSub) {
        return _mm_sub_epi8(current, Load(row + i - channels));
    } else if constexpr (kFilter == kFilterUp) {
        return _mm_sub_epi8(current, Load(previous + i));
    } else if constexpr (kFilter == kFilterAverage) {
        const __m128i left = Load(row + i - channels);
        const __m128i above = Load(previous + i);
        // _mm_avg_epu8 rounds up; the filter rounds down.
        const __m128i roundedUp = _mm_avg_epu8(left, above);
        const __m128i half = _mm_sub_epi8(roundedUp, _mm_and_si128(_mm_xor_si128(left, above), _mm_set1_epi8(1)));
        return _mm_sub_epi8(current, half);
    } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i left = Load(row + i - channels);
        const __m128i above = Load(previous + i);
        const __m128i upperLeft = Load(previous + i - channels);
        const __m128i low = PaethPredictor16(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(above, zero),
                                    _mm_unpacklo_epi8(upperLeft, zero));
        const __m128i high = PaethPredictor16(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(above, zero),
                                     _mm_unpackhi_epi8(upperLeft, zero));
        return _mm_sub_epi8(current, _mm_packus_epi16(low, high));
    }
}

template <PngFilter kFilter>
void FilterRowAs(const uint8_t* row, const uint8_t* previous, size_t size, size_t channels, uint8_t* out) {
    size_t i = 0;
    for (; i < channels && i < size; ++i) {
        out[i] = FilteredByte<kFilter>(row, previous, i, channels);
    }
    for (; i + kLanes <= size; i += kLanes) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Filtered16<kFilter>(row, previous, i, channels));
    }
    for (; i < size; ++i) {
        out[i] = FilteredByte<kFilter>(row, previous, i, channels);
    }
}

// The row's score under the filter, or any score of at least `enough` once
// it reaches that (it cannot win then).
template <PngFilter kFilter>
uint64_t ScoreRowAs(const uint8_t* row, const uint8_t* previous, size_t size, size_t channels, uint64_t enough) {
    uint64_t score = 0;
    size_t i = 0;
    for (; i < channels && i < size; ++i) {
        score += Magnitude(FilteredByte<kFilter>(row, previous, i, channels));
    }
    const __m128i zero = _mm_setzero_si128();
    while (i + kLanes <= size) {
        // Sums of absolute differences from zero add sixteen magnitudes into
        // two 64-bit lanes.
        __m128i sums = zero;
        const size_t stretchEnd = i + kScoreCheckBytes < size ? i + kScoreCheckBytes : size;
        for (; i + kLanes <= stretchEnd; i += kLanes) {
            const __m128i filtered = Filtered16<kFilter>(row, previous, i, channels);
            const __m128i magnitudes = _mm_min_epu8(filtered, _mm_sub_epi8(zero, filtered));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(magnitudes, zero));
        }
        alignas(16) uint64_t lanes[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
        score += lanes[0] + lanes[1];
        if (score >= enough) {
            return score;
        }
    }
    for (; i < size; ++i) {
        score += Magnitude(FilteredByte<kFilter>(row, previous, i, channels));
    }
    return score;
}

size_t CountEqualBytes(const uint8_t* row, const uint8_t* previous, size_t size) {
    size_t equal = 0;
    size_t i = 0;
    for (; i + kLanes <= size; i += kLanes) {
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(Load(row + i), Load(previous + i)));
        equal += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(mask)));
    }
    for (; i < size; ++i) {
        equal += row[i] == previous[i];
    }
    return equal;
}

#else

size_t CountEqualBytes(const uint8_t* row, const uint8_t* previous, size_t size) {
    size_t equal = 0;
    for (size_t i = 0; i < size; ++i) {
        equal += row[i] == previous[i];
    }
    return equal;
}

template <PngFilter kFilter>
void FilterRowAs(const uint8_t* row, const uint8_t* previous, size_t size, size_t channels, uint8_t* out) {
    for (size_t i = 0; i < size; ++i) {
        out[i] = FilteredByte<kFilter>(row, previous, i, channels);
    }
}

template <PngFilter kFilter>
uint64_t ScoreRowAs(const uint8_t* row, const uint8_t* previous, size_t size, size_t channels, uint64_t enough) {
    uint64_t score = 0;
    for (size_t i = 0; i < size; ++i) {
        score += Magnitude(FilteredByte<kFilter>(row, previous, i, channels));
        if (i % kScoreCheckBytes == 0 && score >= enough) {
            return score;
        }
    }
    return score;
}

#endif

// Calls `act` with the filter as a compile-time constant, so that each
// filter's loop is built on its own.
template <typename Act>
auto WithFilter(PngFilter filter, Act&& act) {
    switch (filter) {
        case kFilterNone:
            return act(std::integral_constant<PngFilter, kFilterNone>{});
        case kFilterSub:
            return act(std::integral_constant<PngFilter, kFilterSub>{});
        case kFilterUp:
            return act(std::integral_constant<PngFilter, kFilterUp>{});
        case kFilterAverage:
            return act(std::integral_constant<PngFilter, kFilterAverage>{});
        case kFilterPaeth:
            break;
    }
    return act(std::integral_constant<PngFilter, kFilterPaeth>{});
}

uint64_t ScoreRow(PngFilter filter, const uint8_t* row, const uint8_t* previous, size_t size, size_t channels,
                  uint64_t enough) {
    return WithFilter(filter, [&](auto kind) {
        return ScoreRowAs<decltype(kind)::value>(row, previous, size, channels, enough);
    });
}

}  // namespace

void FilterRow(PngFilter filter, const uint8_t* row, const uint8_t* previous, size_t size, size_t channels,
               uint8_t* out) {
    WithFilter(filter, [&](auto kind) { FilterRowAs<decltype(kind)::value>(row, previous, size, channels, out); });
}

PngFilter ChooseRowFilter(const uint8_t* row, const uint8_t* previous, size_t size, size_t channels) {
    PngFilter best = kFilterNone;
    uint64_t bestScore = UINT64_MAX;
    for (const PngFilter filter : {kFilterNone, kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth}) {
        const uint64_t score = ScoreRow(filter, row, previous, size, channels, bestScore);
        if (score < bestScore) {
            best = filter;
            bestScore = score;
        }
        if (bestScore == 0) {
            break;  // cannot be beaten, and ties keep the earlier filter anyway
        }
    }
    return best;
}

bool MostlyRepeatsRowAbove(const uint8_t* row, const uint8_t* previous, size_t size) {
    return CountEqualBytes(row, previous, size) * 2 >= size;
}

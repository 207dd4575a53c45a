// The encoder's row filters against the filters as PNG defines them, on rows
// of every length around the sixteen-byte steps, the per-row choice against
// the least sum of magnitudes, and the count of the bytes that repeat the
// row above. The same tests run on the plain loops
// (deskbake_plain_row_filters_tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/codec/writer/png_row_filters.h"

namespace {

using Row = std::vector<uint8_t>;

// The predictors as the PNG specification writes them, with its branches.
int Predicted(int filter, int left, int above, int upperLeft) {
    switch (filter) {
        case 1:
            return left;
        case 2:
            return above;
        case 3:
            return (left + above) / 2;
        case 4: {
            const int estimate = left + above - upperLeft;
            const int toLeft = std::abs(estimate - left);
            const int toAbove = std::abs(estimate - above);
            const int toUpperLeft = std::abs(estimate - upperLeft);
            if (toLeft <= toAbove && toLeft <= toUpperLeft) {
                return left;
            }
            return toAbove <= toUpperLeft ? above : upperLeft;
        }
        default:
            return 0;
    }
}

Row Filtered(int filter, const Row& row, const Row& previous, size_t channels) {
    Row out(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
        const int left = i >= channels ? row[i - channels] : 0;
        const int upperLeft = i >= channels ? previous[i - channels] : 0;
        out[i] = static_cast<uint8_t>(row[i] - Predicted(filter, left, previous[i], upperLeft));
    }
    return out;
}

uint64_t SumOfMagnitudes(const Row& filtered) {
    uint64_t sum = 0;
    for (const uint8_t byte : filtered) {
        sum += byte < 128 ? byte : 256 - byte;
    }
    return sum;
}

// The earliest filter with the least sum.
int ExpectedChoice(const Row& row, const Row& previous, size_t channels) {
    int best = 0;
    uint64_t bestSum = UINT64_MAX;
    for (int filter = 0; filter <= 4; ++filter) {
        const uint64_t sum = SumOfMagnitudes(Filtered(filter, row, previous, channels));
        if (sum < bestSum) {
            best = filter;
            bestSum = sum;
        }
    }
    return best;
}

Row RandomRow(std::mt19937& random, size_t size) {
    Row row(size);
    for (uint8_t& byte : row) {
        byte = static_cast<uint8_t>(random());
    }
    return row;
}

TEST(PngRowFilters, EachFilterMatchesItsDefinition) {
    std::mt19937 random(7);
    for (const size_t channels : {size_t{3}, size_t{4}}) {
        for (size_t pixels = 1; pixels <= 40; ++pixels) {
            const size_t size = pixels * channels;
            const Row row = RandomRow(random, size);
            const Row previous = RandomRow(random, size);
            for (int filter = 0; filter <= 4; ++filter) {
                Row out(size);
                FilterRow(static_cast<PngFilter>(filter), row.data(), previous.data(), size, channels, out.data());
                EXPECT_EQ(out, Filtered(filter, row, previous, channels))
                    << "filter " << filter << ", " << pixels << " pixels of " << channels << " bytes";
            }
        }
    }
}

// Rows long enough for a losing filter to stop being scored part way.
struct ChoiceCase {
    const char* what;
    Row (*make)(std::mt19937&, const Row& previous, size_t size);
};

const ChoiceCase kChoiceCases[] = {
    {"noise", [](std::mt19937& random, const Row&, size_t size) { return RandomRow(random, size); }},
    {"the row above again (Up)", [](std::mt19937&, const Row& previous, size_t) { return previous; }},
    {"zeros (None, before every tie)", [](std::mt19937&, const Row&, size_t size) { return Row(size, 0); }},
    {"a ramp (Sub)",
     [](std::mt19937&, const Row&, size_t size) {
         Row row(size);
         for (size_t i = 0; i < size; ++i) {
             row[i] = static_cast<uint8_t>(i / 3);
         }
         return row;
     }},
    {"the row above plus noise in its second half",
     [](std::mt19937& random, const Row& previous, size_t size) {
         Row row = previous;
         for (size_t i = size / 2; i < size; ++i) {
             row[i] = static_cast<uint8_t>(random());
         }
         return row;
     }},
};

TEST(PngRowFilters, ChoiceTakesTheLeastSumOfMagnitudesTiesToTheEarlier) {
    std::mt19937 random(11);
    for (const ChoiceCase& choice : kChoiceCases) {
        for (const size_t channels : {size_t{3}, size_t{4}}) {
            for (const size_t pixels : {size_t{1}, size_t{5}, size_t{37}, size_t{700}, size_t{1500}}) {
                const size_t size = pixels * channels;
                Row previous(size);
                for (size_t i = 0; i < size; ++i) {
                    previous[i] = static_cast<uint8_t>(i * 7 / 5);
                }
                const Row row = choice.make(random, previous, size);
                EXPECT_EQ(ChooseRowFilter(row.data(), previous.data(), size, channels),
                          ExpectedChoice(row, previous, channels))
                    << choice.what << ", " << pixels << " pixels of " << channels << " bytes";
            }
        }
    }
}

// A row mostly repeats the one above when at least half of its bytes equal
// the bytes above them, wherever they lie (in the sixteen-byte steps or in
// the bytes after them), and only then.
TEST(PngRowFilters, MostlyRepeatsRowAboveFromHalfItsBytesOn) {
    std::mt19937 random(13);
    for (size_t size = 1; size <= 70; ++size) {
        const Row previous = RandomRow(random, size);
        std::vector<size_t> places(size);
        for (size_t i = 0; i < size; ++i) {
            places[i] = i;
        }
        for (size_t equal = 0; equal <= size; ++equal) {
            // `equal` bytes at random places repeat the row above; the others differ.
            Row row(size);
            for (size_t i = 0; i < size; ++i) {
                row[i] = static_cast<uint8_t>(previous[i] + 1);
            }
            std::shuffle(places.begin(), places.end(), random);
            for (size_t i = 0; i < equal; ++i) {
                row[places[i]] = previous[places[i]];
            }
            EXPECT_EQ(MostlyRepeatsRowAbove(row.data(), previous.data(), size), equal * 2 >= size)
                << equal << " of " << size << " bytes repeat the row above";
        }
    }
}

}  // namespace

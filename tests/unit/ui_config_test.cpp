#include "config/ui_config.h"

#include <gtest/gtest.h>

namespace {

struct ValueCase {
    ColorRGBA color;
    const char* value;
    const char* lightened;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.value; }

class ColorValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ColorValue, IsLowercaseHexWithoutLeadingZerosThenFF) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(FormatColorValue(c.color), c.value);
    EXPECT_EQ(FormatColorValue(LightenColor(c.color)), c.lightened);
}

INSTANTIATE_TEST_SUITE_P(Values, ColorValue,
                         ::testing::Values(ValueCase{{46, 90, 216, 0}, "2e5ad8FF", "5682ffFF"},
                                           ValueCase{{10, 20, 30, 0}, "a141eFF", "323c46FF"},
                                           ValueCase{{0, 0, 0, 0}, "0FF", "282828FF"},
                                           ValueCase{{15, 255, 255, 0}, "fffffFF", "37ffffFF"},
                                           ValueCase{{16, 0, 0, 0}, "100000FF", "382828FF"},
                                           ValueCase{{215, 216, 0, 0}, "d7d800FF", "ffff28FF"},
                                           ValueCase{{255, 255, 255, 77}, "ffffffFF", "ffffffFF"}));

}  // namespace

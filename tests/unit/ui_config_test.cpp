#include "config/ui_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "failure.h"
#include "fixture_images.h"
#ifndef _WIN32
#include "refused_flushes.h"
#endif
#include "run_state.h"
#include "scratch_folder.h"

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

#ifndef _WIN32
// A disk that refuses the flush of the new settings (EIO, as a failing disk
// or a quota found only then gives): the settings are not written, so the
// run must not pass for complete. It fails naming the file, and the previous
// file stays whole, with the tinted keys and with the stock copy alike.
TEST(SettingsFile, WhoseFlushIsRefusedFailsAndKeepsThePreviousFile) {
    for (const bool tinted : {true, false}) {
        SCOPED_TRACE(tinted ? "tinted keys" : "stock copy");
        ScratchFolder game;
        game.MakeFolder("ui/raw");
        WriteFileBytes(game / "ui/raw/config.txt", "stock=1\r\n");
        WriteFileBytes(game / "ui/config.txt", "previous settings\r\n");
        const std::filesystem::path home = std::filesystem::current_path();
        std::filesystem::current_path(game.path());
        g_tintEnabled = tinted;
        g_deskColor = ColorRGBA{46, 90, 216, 0};
        std::string failedPath;
        RefuseFlushes(RefusedFlushes::kAll);
        try {
            WriteUiConfig();
        } catch (const BakeFailure& failure) {
            failedPath = failure.text + ": " + failure.path;
        }
        const size_t refused = RefusedFlushCount();
        RefuseFlushes(RefusedFlushes::kNone);
        g_tintEnabled = true;
        std::filesystem::current_path(home);

        EXPECT_EQ(failedPath, "failed: ui/config.txt");
        EXPECT_GE(refused, 1u);
        EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), "previous settings\r\n");
    }
}

#endif

}  // namespace

#include "config/ui_config.h"

#include <cstdio>

#include "run_state.h"

namespace {

constexpr const char* kConfigPath = "ui/config.txt";
constexpr const char* kStockConfigPath = "ui/raw/config.txt";

uint8_t LightenChannel(uint8_t value) {
    const int lightened = int{value} + 40;  // wider than a byte: nothing wraps
    return static_cast<uint8_t>(lightened > 255 ? 255 : lightened);
}

}  // namespace

std::string FormatColorValue(ColorRGBA color) {
    const unsigned rgb = (unsigned{color.r} << 16) | (unsigned{color.g} << 8) | unsigned{color.b};
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", rgb);
    return std::string(digits) + "FF";
}

ColorRGBA LightenColor(ColorRGBA color) {
    return ColorRGBA{LightenChannel(color.r), LightenChannel(color.g), LightenChannel(color.b), color.a};
}

std::string SettingsText(ColorRGBA desk) {
    const std::string value = FormatColorValue(desk);
    return "gameButtonSign.color=" + FormatColorValue(LightenColor(desk)) + "\r\n" +
           "gameChainCheckArea.color=" + value + "\r\n" +
           "allUI.color=" + value + "\r\n" +
           "List.color=" + value + "\r\n" +
           "lable.color=FFFFFFFF\r\n"
           "lable.color.fadecolor=CCCCCCFF\r\n";
}

// The previous file is never removed or truncated first: the complete new
// settings replace it in one step, so a write that fails (a full disk, a file
// that cannot be replaced) leaves it as it was. Only then is the file opened
// and held to the end of the run, by which time it is whole.
OutputFile WriteUiConfig() {
    FileFailure failure;  // the settings file never fails a run
    if (g_tintEnabled) {
        const std::string settings = SettingsText(g_deskColor);
        ReplaceFileWithBytes(kConfigPath, settings.data(), settings.size(), failure);
    } else if (!ReplaceFileWithCopy(kStockConfigPath, kConfigPath, failure) && failure.step == FileStep::kRead) {
        // No stock settings, or none that can be read: an empty file, so no
        // tinted colours of an earlier run stay beside stock images. A copy
        // that could not be written (a full disk) keeps the previous file:
        // an empty one would fit where the copy did not.
        ReplaceFileWithBytes(kConfigPath, "", 0, failure);
    }
    return OpenOutputFile(kConfigPath);
}

#include "config/ui_config.h"

#include <cstdio>

#include "failure.h"
#include "game_paths.h"
#include "platform/file_system.h"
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
// that cannot be replaced) leaves it as it was, and fails the run: images
// baked for this desk beside the settings of another would not match. Only
// then is the file opened and held to the end of the run, by which time it
// is whole. A settings file the user marked read-only is kept as the user
// asked, and a game without a ui folder has no settings to write.
OutputFile WriteUiConfig() {
    if (!PathExists(kOutputFolder)) {
        return OutputFile{};
    }
    FileFailure failure;
    bool written = true;
    if (g_tintEnabled) {
        const std::string settings = SettingsText(g_deskColor);
        written = ReplaceFileWithBytes(kConfigPath, settings.data(), settings.size(), failure);
    } else if (!ReplaceFileWithCopy(kStockConfigPath, kConfigPath, failure)) {
        // No stock settings, or none that can be read: an empty file, so no
        // tinted colours of an earlier run stay beside stock images. A copy
        // that could not be written (a full disk) fails as it is: an empty
        // file would fit where the copy did not.
        written = failure.step == FileStep::kRead && ReplaceFileWithBytes(kConfigPath, "", 0, failure);
    }
    if (!written && failure.step != FileStep::kKeepReadOnly) {
        RaiseFailure(kFailed, kConfigPath, FileFailureText(failure));
    }
    return OpenOutputFile(kConfigPath);
}

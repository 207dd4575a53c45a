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

// The previous file is never removed first: it is replaced by the complete
// new settings in one step, so a write that fails (a full disk, a file that
// cannot be replaced) leaves it as it was.
OutputFile WriteUiConfig() {
    OutputFile output = OpenOutputFile(kConfigPath);
    if (g_tintEnabled) {
        const std::string desk = FormatColorValue(g_deskColor);
        WriteOutputLine(output, "gameButtonSign.color=" + FormatColorValue(LightenColor(g_deskColor)) + "\r\n" +
                                    "gameChainCheckArea.color=" + desk + "\r\n" +
                                    "allUI.color=" + desk + "\r\n" +
                                    "List.color=" + desk + "\r\n" +
                                    "lable.color=FFFFFFFF\r\n" +
                                    "lable.color.fadecolor=CCCCCCFF\r\n");
    } else if (!CopyFileReplacing(kStockConfigPath, kConfigPath) && !PathExists(kStockConfigPath)) {
        WriteOutputLine(output, "");  // no stock settings: an empty file
    }
    return output;
}

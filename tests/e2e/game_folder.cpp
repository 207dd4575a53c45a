/*
 * Sets up a game folder on disk, runs the built tool in it and works out independently what that
 * run should print and write. A test fills the folder with desks and materials first, then runs
 * the tool, then compares the outcome with these predictions. The predicted transcript reads
 * ui/raw at the moment of the call, so the materials must still be there.
 */
#include "game_folder.h"


#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

GameFolder::GameFolder() {
    MakeFolder("common/raw");
    MakeFolder("ui/raw");
}

void GameFolder::SetDeskColors(ColorRGBA stock, ColorRGBA installed) {
    WritePng(*this / "common/raw/desk.jpg", SolidPicture(16, 16, 3, stock.r, stock.g, stock.b));
    WritePng(*this / "common/desk.jpg", SolidPicture(16, 16, 3, installed.r, installed.g, installed.b));
}

void GameFolder::AddMaterial(const std::string& name, const Picture& picture) {
    WritePng(*this / ("ui/raw/" + name), picture);
}

ToolRun GameFolder::Run(const std::vector<std::string>& arguments, StandardInput input) const {
    return RunTool(DESKBAKE_BINARY, path(), arguments, input);
}

std::vector<std::string> GameFolder::Names(const std::string& relative) const {
    std::vector<std::string> names;
    // With an error code passed in, a folder that can't be opened gives an end iterator: the loop
    // is skipped and the list stays empty, with no exception.
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(*this / relative, missing)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> GameFolder::BakeOrder(const std::vector<std::string>& materials) const {
    std::vector<std::string> order;
    for (const std::string& name : Names("ui/raw")) {
        // Starting from the folder's entries means a material with no file drops out, and one
        // listed twice counts once.
        if (std::find(materials.begin(), materials.end(), name) != materials.end()) {
            order.push_back(name);
        }
    }
    // The order Windows lists an NTFS folder in: names with letter case
    // folded to capitals (ASCII names here), whatever the file system's own
    // order; names equal but for case in the order of their bytes.
    const auto folded = [](std::string name) {
        for (char& c : name) {
            // toupper is undefined for negative values, which a plain char can hold.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return name;
    };
    std::sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
        const std::string upperA = folded(a);
        const std::string upperB = folded(b);
        // Folding to capitals puts "ab.png" before "a_.png", as 'B' is below '_'; "A.png" and
        // "a.png" tie and go by bytes, capital first.
        return upperA != upperB ? upperA < upperB : a < b;
    });
    return order;
}

std::string GameFolder::RunTranscript(const std::vector<std::string>& materials, bool stockDesk) const {
    std::string transcript = DeskTranscript(stockDesk);
    for (const std::string& name : BakeOrder(materials)) {
        transcript += MaterialLine(name);
    }
    return transcript + kPauseTranscript;
}

std::string DeskTranscript(bool stockDesk) {
    return kStockDeskLine + "ok!\n" + kDeskLine + "ok!\n" + (stockDesk ? "Default desk detected!\n" : "");
}

std::string MaterialLine(const std::string& name) {
    return "Bake material ui/raw/" + name + "...ok!\n";
}

Picture PatternPicture(int width, int height, int channels) {
    Picture picture = SolidPicture(width, height, channels, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.At(x, y);
            // The maximum keeps a picture one pixel wide from dividing by zero.
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<uint8_t>((x * 37 + y * 11) & 0xFF);
            if (channels == 4) {
                p[3] = static_cast<uint8_t>((x + y * width) & 0xFF);
            }
        }
    }
    return picture;
}

Picture TintedPicture(const Picture& picture, ColorRGBA desk) {
    const int deskBrightness = 2 * desk.r + desk.g;
    const uint8_t deskChannels[3] = {desk.r, desk.g, desk.b};
    Picture tinted = picture;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            uint8_t* p = tinted.At(x, y);
            // Taken before the loop, which overwrites the channels it is computed from.
            const int brightness = 2 * p[0] + p[1];
            for (int c = 0; c < 3; ++c) {
                if (deskBrightness == 0) {
                    p[c] = 0;
                    continue;
                }
                const double share = static_cast<double>(deskChannels[c]) / deskBrightness;
                const double value = share * brightness;
                // Capped before the cast, since converting a double beyond the range of uint8_t is
                // undefined: felt blue on a grey of 128 gives 216 / 182 * 384, about 455.
                p[c] = value >= 255 ? uint8_t{255} : static_cast<uint8_t>(value);
            }
        }
    }
    return tinted;
}

std::string SettingsValue(ColorRGBA color) {
    char digits[16];
    // Alpha is left out, and %x drops leading zeros: (1, 3, 7) becomes "10307", then "10307FF".
    std::snprintf(digits, sizeof digits, "%x", (unsigned{color.r} << 16) | (unsigned{color.g} << 8) | color.b);
    return std::string(digits) + "FF";
}

// Makes the demo game folder: a stock wooden desk, an installed green felt
// desk, a few interface images with transparency, and the stock settings.
// Deterministic, so the folder in the repository can be made again exactly:
//   build/examples/make_demo_game examples/demo-game
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fixture_images.h"

namespace {

// Shared by both desks: each pixel takes three draws, so the order of the desks, their sizes and
// the order of the channels all decide the exact bytes written.
uint32_t g_noiseState = 12345;

// Steps a linear congruential generator whose unsigned arithmetic wraps at 32 bits, and draws from
// the high half because the low bits repeat quickly. An amplitude of 6 gives a remainder from 0 to
// 12, so a result from -6 to 6.
int Noise(int amplitude) {
    g_noiseState = g_noiseState * 1664525u + 1013904223u;
    return static_cast<int>((g_noiseState >> 16) % (2 * amplitude + 1)) - amplitude;
}

// Limits before the cast, since converting a double outside the range of uint8_t is undefined; the
// fraction is dropped, so 127.5 gives 127.
uint8_t Clamp(double value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

Picture WoodDesk(int width, int height) {
    Picture desk = SolidPicture(width, height, 3, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The inner sine shifts the phase by up to 3 radians along x, which bends the
            // horizontal bands; they repeat about every 18 rows and add between -18 and 18.
            const double grain = std::sin(y * 0.35 + std::sin(x * 0.02) * 3.0) * 18.0;
            uint8_t* p = desk.At(x, y);
            p[0] = Clamp(150 + grain + Noise(6));
            p[1] = Clamp(98 + grain * 0.7 + Noise(5));
            p[2] = Clamp(52 + grain * 0.4 + Noise(4));
        }
    }
    return desk;
}

Picture FeltDesk(int width, int height) {
    Picture desk = SolidPicture(width, height, 3, 0, 0, 0);
    const double cx = width / 2.0, cy = height / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Falls from 1.0 at the centre to about 0.505 at the top left corner, where both
            // scaled offsets are -1 and their hypotenuse is 1.414.
            const double vignette = 1.0 - 0.35 * std::hypot((x - cx) / cx, (y - cy) / cy);
            uint8_t* p = desk.At(x, y);
            p[0] = Clamp(28 * vignette + Noise(4));
            p[1] = Clamp(118 * vignette + Noise(8));
            p[2] = Clamp(62 * vignette + Noise(5));
        }
    }
    return desk;
}

// Coverage of a pixel by a rounded rectangle, anti-aliased over one pixel.
double RoundedRectCoverage(double x, double y, double left, double top, double right, double bottom, double radius) {
    // How far the point lies past the corner centres on each axis, and 0 between them, so one
    // distance formula serves straight edges and round corners.
    const double qx = std::max({left + radius - x, x - (right - radius), 0.0});
    const double qy = std::max({top + radius - y, y - (bottom - radius), 0.0});
    const double outside = std::hypot(qx, qy) - radius;
    // Half covered exactly on the edge. For Button's left edge at 1 and radius 8, halfway down, x
    // = 0.5 gives outside = 0.5 and coverage 0, while x = 1.5 gives coverage 1.
    return std::clamp(0.5 - outside, 0.0, 1.0);
}

Picture Button(int width, int height) {
    Picture button = SolidPicture(width, height, 4, 0, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double coverage = RoundedRectCoverage(x + 0.5, y + 0.5, 1, 1, width - 1, height - 1, 8);
            // Multiplying by 0.4 first keeps the division in floating point; y / height alone
            // would be 0 on every row.
            const double shade = 1.0 - 0.4 * y / height;
            uint8_t* p = button.At(x, y);
            p[0] = Clamp(196 * shade);
            p[1] = Clamp(150 * shade);
            p[2] = Clamp(96 * shade);
            p[3] = Clamp(255 * coverage);
        }
    }
    return button;
}

Picture Panel(int width, int height) {
    Picture panel = SolidPicture(width, height, 4, 0, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double outer = RoundedRectCoverage(x + 0.5, y + 0.5, 6, 6, width - 6, height - 6, 10);
            const double inner = RoundedRectCoverage(x + 0.5, y + 0.5, 12, 12, width - 12, height - 12, 6);
            uint8_t* p = panel.At(x, y);
            // Pixels beyond the outer edge count as frame too, but their outer coverage makes them
            // transparent. The centre has a constant alpha of 216.
            const bool frame = inner < 0.5;
            p[0] = frame ? 120 : 210;
            p[1] = frame ? 80 : 180;
            p[2] = frame ? 40 : 140;
            p[3] = Clamp(255 * (frame ? outer : 0.85));
        }
    }
    return panel;
}

Picture Star(int size) {
    Picture star = SolidPicture(size, size, 4, 250, 210, 90, 0);
    const double c = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const double angle = std::atan2(dy, dx);
            // Five tips at 0.95 of the half size and five notches at 0.15: for size 32, 15.2 and
            // 2.4 pixels from the centre.
            const double reach = c * (0.55 + 0.4 * std::cos(5 * angle)) ;
            star.At(x, y)[3] = Clamp(255 * std::clamp(reach - std::hypot(dx, dy) + 0.5, 0.0, 1.0));
        }
    }
    return star;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_game FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    std::filesystem::create_directories(root + "/common/raw");
    std::filesystem::create_directories(root + "/ui/raw");
    // Drawn before the felt desk, which continues the same noise sequence; swapping the two lines
    // changes both images.
    WriteJpeg(root + "/common/raw/desk.jpg", WoodDesk(320, 200), 90);
    WriteJpeg(root + "/common/desk.jpg", FeltDesk(320, 200), 90);
    WritePng(root + "/ui/raw/button.png", Button(96, 32));
    WritePng(root + "/ui/raw/panel.png", Panel(160, 100));
    WritePng(root + "/ui/raw/icon_star.png", Star(32));
    // The upper-case extension still counts as a material, as IsMaterialName ignores letter case.
    WritePng(root + "/ui/raw/Cursor.PNG", Star(16));
    WriteFileBytes(root + "/ui/raw/config.txt",
                   "gameButtonSign.color=bc8a5cFF\r\n"
                   "gameChainCheckArea.color=946234FF\r\n"
                   "allUI.color=946234FF\r\n"
                   "List.color=946234FF\r\n"
                   "lable.color=FFFFFFFF\r\n"
                   "lable.color.fadecolor=CCCCCCFF\r\n");
    return 0;
}

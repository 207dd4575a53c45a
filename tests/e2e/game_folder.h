// A scratch game folder for running the built tool the way a player does.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "color_rgba.h"
#include "fixture_images.h"
#include "noise_picture.h"
#include "run_tool.h"
#include "scratch_folder.h"

// The stock desk of every test, and the installed desk of most: a felt.
inline const ColorRGBA kStock{100, 50, 200, 255};
inline const ColorRGBA kFelt{46, 90, 216, 255};

inline const std::string kStockDeskLine = "Get baking material from common/raw/desk.jpg...";
inline const std::string kDeskLine = "Get baking material from common/desk.jpg...";
#ifdef DESKBAKE_E2E_UNDER_WINE
// The pause is the command interpreter's: Wine's cmd.exe words its prompt
// its own way and prints nothing after the key.
inline const std::string kPrompt = "Press any key to continue... ";
inline const std::string kPauseTranscript = kPrompt;
#else
inline const std::string kPrompt = "Press any key to continue . . . ";
inline const std::string kPauseTranscript = kPrompt + "\n";
#endif

class GameFolder : public ScratchFolder {
public:
    // common/raw/ and ui/raw/ (and so ui/) exist from the start.
    GameFolder();

    // Writes both desks as 16 x 16 images of one colour, whose averages are
    // exactly those colours. They are PNGs named desk.jpg: the tool goes by
    // content.
    void SetDeskColors(ColorRGBA stock, ColorRGBA installed);
    void AddMaterial(const std::string& name, const Picture& picture);

    ToolRun Run(const std::vector<std::string>& arguments = {}, StandardInput input = StandardInput::kClosed) const;

    // The names in a folder below this one, sorted; empty when it is missing.
    std::vector<std::string> Names(const std::string& relative) const;
    // The entries of ui/raw/ listed in `materials`, in the order the tool
    // bakes them on every system: names compared with ASCII letters folded
    // to capitals.
    std::vector<std::string> BakeOrder(const std::vector<std::string>& materials) const;
    // What a whole run prints that bakes `materials` (in the bake order) and
    // ends at the pause.
    std::string RunTranscript(const std::vector<std::string>& materials, bool stockDesk = false) const;
};

// Sets DESKBAKE_THREADS for the runs this process starts, and clears it.
struct ThreadCount {
    explicit ThreadCount(const char* count) { setenv("DESKBAKE_THREADS", count, 1); }
    ~ThreadCount() { unsetenv("DESKBAKE_THREADS"); }
};

// The opening of a run's transcript, through the second desk's "ok!".
std::string DeskTranscript(bool stockDesk);
std::string MaterialLine(const std::string& name);

// An RGBA picture with varied colours and every alpha value.
Picture PatternPicture(int width, int height, int channels);
// What baking does to a picture for the given desk colour, worked out here
// from the colour rule and not taken from the tool: with D = 2 red + green
// of the desk and P = the same of the pixel, desk channel k gives
// trunc((k / D) * P), the quotient rounded to a double before the product,
// capped at 255; D = 0 gives black. Blue counts in neither; alpha stays.
Picture TintedPicture(const Picture& picture, ColorRGBA desk);

// ui/config.txt for the desk colour (46, 90, 216), the felt of most tests.
inline const std::string kFeltSettings =
    "gameButtonSign.color=5682ffFF\r\n"
    "gameChainCheckArea.color=2e5ad8FF\r\n"
    "allUI.color=2e5ad8FF\r\n"
    "List.color=2e5ad8FF\r\n"
    "lable.color=FFFFFFFF\r\n"
    "lable.color.fadecolor=CCCCCCFF\r\n";

// A colour as the settings file writes it: lowercase hex of r, g, b without
// leading zeros, then "FF".
std::string SettingsValue(ColorRGBA color);

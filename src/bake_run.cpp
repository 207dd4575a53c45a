#include "bake_run.h"

#include <string>
#include <vector>

#include "color/average_color.h"
#include "color/material_pipeline.h"
#include "color/run_limits.h"
#include "color/tint.h"
#include "config/ui_config.h"
#include "game_paths.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/vocabulary/file_names.h"
#include "run_state.h"

namespace {

bool IsStockDesk() {
    // Exact match in r, g and b; alpha is not compared.
    return g_rawDeskColor.r == g_deskColor.r && g_rawDeskColor.g == g_deskColor.g &&
           g_rawDeskColor.b == g_deskColor.b;
}

// A material is a file named *.png. A search for "*.png" on Windows also
// gives names whose extension only begins with "png" ("panel.png~",
// "x.png1": their short names end in .PNG), which are backups and notes, not
// materials.
bool IsMaterialName(const std::string& name) {
    return SameIgnoringAsciiCase(FileExtension(name), ".png");
}

// The materials in the order the search gives them.
std::vector<std::string> FindMaterials() {
    std::vector<std::string> names;
    SearchEntry entry;
    const OwnedDirectorySearch search = FindFirstEntry("ui/raw/*.png", entry);
    if (search == nullptr) {
        return names;  // no folder, no match or no access: nothing to bake
    }
    do {
        // Only a plain folder is skipped; one with any other attribute is
        // handed on like a file, and fails there.
        if (entry.attributes != kAttributeDirectory && IsMaterialName(entry.name)) {
            names.push_back(entry.name);
        }
    } while (FindNextEntry(*search, entry));
    return names;
}

}  // namespace

int RunBake() {
    AskForRunFiles();
    const unsigned workers = MaterialWorkerCount();
    // The materials are found first, so that workers decode the first of
    // them while the desks are sampled; nothing is written before the desks
    // are done. The desks are sampled one after the other here: a desk's
    // decoder memory is outside the budget of the work ahead, and two huge
    // desks at once ran out of memory where one at a time did not.
    MaterialBakery bakery(FindMaterials(), workers);
    WriteConsoleText("Get baking material from common/raw/desk.jpg...");
    g_rawDeskColor = GetAverageColor(kStockDeskPath);
    WriteConsoleText("ok!\n");

    WriteConsoleText("Get baking material from common/desk.jpg...");
    g_deskColor = GetAverageColor(kInstalledDeskPath);
    WriteConsoleText("ok!\n");

    if (IsStockDesk()) {
        g_tintEnabled = false;
        WriteConsoleText("Default desk detected!\n");
    }

    // The run's colours are settled: one table serves every material.
    TintTable tint;
    if (g_tintEnabled) {
        BuildTintTable(tint);
    }

    // A run killed before its rename may have left a temporary file in ui/.
    RemoveLeftoverTemporaryFiles("ui");
    bakery.Bake(g_tintEnabled ? &tint : nullptr);

    // The settings file is held through the pause and closed as the run
    // returns; closing writes nothing.
    const OutputFile config = WriteUiConfig();
    WaitForKeyPress();
    return 0;
}

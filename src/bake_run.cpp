#include "bake_run.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "color/average_color.h"
#include "color/bake_material.h"
#include "color/material_pipeline.h"
#include "color/run_limits.h"
#include "color/tint.h"
#include "config/ui_config.h"
#include "failure.h"
#include "game_paths.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/vocabulary/file_names.h"
#include "platform/vocabulary/name_order.h"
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

// What the search of ui/raw found: the materials to bake, in the order a
// Windows folder lists them, and where the run cannot go on past them, why.
struct FoundMaterials {
    std::vector<std::string> names;
    // Why the run stops before anything is written: ui/raw could not be
    // listed (in full), or it is ui itself, whose images each bake would
    // replace.
    std::optional<std::string> refusal;
    // A material whose name differs from the one before it only in letter
    // case: a Windows folder holds one file for both, so it is a failure in
    // its turn, after the names before it are baked and before anything of
    // it is written, on every system alike.
    std::string sameNameAsWindows;
};

FoundMaterials FindMaterials() {
    FoundMaterials found;
    if (SameFolder(kMaterialFolder, kOutputFolder)) {
        found.refusal = "the same folder as ui: each bake would replace its original";
        return found;
    }
    SearchEntry entry;
    std::optional<FileFailure> failure;
    const OwnedDirectorySearch search = FindFirstEntry("ui/raw/*.png", entry, failure);
    if (search != nullptr) {
        do {
            // Only a plain folder is skipped; one with any other attribute
            // is handed on like a file, and fails there.
            if (entry.attributes != kAttributeDirectory && IsMaterialName(entry.name)) {
                found.names.push_back(entry.name);
            }
        } while (FindNextEntry(*search, entry, failure));
    }
    if (failure) {
        found.names.clear();
        found.refusal = FileFailureText(*failure);
        return found;
    }
    // Each name's key is worked out once. Names the same but for letter case
    // (on a Linux disk) come in the order of their bytes, so that the first
    // of them is the same on every run.
    std::vector<std::pair<std::u16string, std::string>> keyed;
    keyed.reserve(found.names.size());
    for (std::string& name : found.names) {
        keyed.emplace_back(WindowsNameKey(name), std::move(name));
    }
    std::sort(keyed.begin(), keyed.end());
    found.names.clear();
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && keyed[i].first == keyed[i - 1].first) {
            found.sameNameAsWindows = std::move(keyed[i].second);
            break;
        }
        found.names.push_back(std::move(keyed[i].second));
    }
    return found;
}

}  // namespace

int RunBake() {
    AskForRunFiles();
    const unsigned workers = MaterialWorkerCount();
    // The materials are found first, so that workers decode the first of
    // them while the desks are sampled, one desk after the other, in what
    // the memory budget leaves beside the desks; nothing is written before
    // the desks are done. Each desk is read once, and held from here until
    // it is sampled.
    FoundMaterials found = FindMaterials();
    OpenedDesk stockDesk = OpenDesk(kStockDeskPath);
    OpenedDesk installedDesk = OpenDesk(kInstalledDeskPath);
    MaterialBakery bakery(std::move(found.names), workers, SamplingBytes(stockDesk, installedDesk));
    WriteConsoleText("Get baking material from common/raw/desk.jpg...");
    g_rawDeskColor = GetAverageColor(kStockDeskPath, std::move(stockDesk));
    WriteConsoleText("ok!\n");

    WriteConsoleText("Get baking material from common/desk.jpg...");
    g_deskColor = GetAverageColor(kInstalledDeskPath, std::move(installedDesk));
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

    if (found.refusal) {
        RaiseFailure(kFailed, kMaterialFolder, *found.refusal);
    }
    // A run killed before its rename may have left a temporary file in ui/.
    RemoveLeftoverTemporaryFiles(kOutputFolder);
    bakery.Bake(g_tintEnabled ? &tint : nullptr);
    if (!found.sameNameAsWindows.empty()) {
        WriteConsoleText(MaterialLine(found.sameNameAsWindows));
        RaiseFailure(kFailed, MaterialSource(found.sameNameAsWindows),
                     "a Windows folder cannot hold this name beside the one before it, "
                     "which differs only in letter case");
    }

    // The settings file is held through the pause and closed as the run
    // returns; closing writes nothing.
    const OutputFile config = WriteUiConfig();
    WaitForKeyPress();
    return 0;
}

#include "bake_run.h"

#include "color/average_color.h"
#include "color/bake_material.h"
#include "config/ui_config.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "run_state.h"

namespace {

bool IsStockDesk() {
    // Exact match in r, g and b; alpha is not compared.
    return g_rawDeskColor.r == g_deskColor.r && g_rawDeskColor.g == g_deskColor.g &&
           g_rawDeskColor.b == g_deskColor.b;
}

void BakeAllMaterials() {
    SearchEntry entry;
    DirectorySearch* search = FindFirstEntry("ui/raw/*.png", entry);
    if (search == nullptr) {
        return;  // no folder, no match or no access: nothing to bake
    }
    struct SearchCloser {
        DirectorySearch* search;
        ~SearchCloser() { CloseDirectorySearch(search); }
    } closer{search};
    do {
        // Only a plain folder is skipped; one with any other attribute is
        // handed on like a file, and fails there.
        if (entry.attributes != kAttributeDirectory) {
            BakeMaterial(entry.name);
        }
    } while (FindNextEntry(search, entry));
}

}  // namespace

int RunBake() {
    WriteConsoleText("Get baking material from common/raw/desk.jpg...");
    g_rawDeskColor = GetAverageColor("common/raw/desk.jpg");
    WriteConsoleText("ok!\n");

    WriteConsoleText("Get baking material from common/desk.jpg...");
    g_deskColor = GetAverageColor("common/desk.jpg");
    WriteConsoleText("ok!\n");

    if (IsStockDesk()) {
        g_tintEnabled = false;
        WriteConsoleText("Default desk detected!\n");
    }

    BakeAllMaterials();

    OutputFile config = WriteUiConfig();
    WaitForKeyPress();
    CloseOutputFile(config);
    return 0;
}

// deskbake: re-colours a game's interface images toward the installed desk.
// Started with no arguments in the game's folder; arguments are ignored.
#include <new>
#include <string>

#include "bake_run.h"
#include "failure.h"
#include "platform/console.h"
#include "platform/shared/surface_pixels.h"

int main() {
    ProtectStandardStreams();
    KeepImageBuffersInTheHeap();
    try {
        return RunBake();
    } catch (const BakeFailure& failure) {
        WriteErrorLine("deskbake: " + failure.text + ": " + failure.path + ": " + failure.reason);
    } catch (const std::bad_alloc&) {
        WriteErrorLine(std::string("deskbake: ") + kFailed + ": out of memory");
    }
    // A double-clicked program's window would close before the reason could
    // be read.
    if (HasConsoleOfItsOwn()) {
        WaitForKeyPress();
    }
    return 1;
}

// deskbake: re-colours a game's interface images toward the installed desk.
// Started with no arguments in the game's folder. A first argument of
// --help or --version prints and ends; any other argument is ignored.
#include <new>
#include <optional>
#include <string>

#include "bake_run.h"
#include "failure.h"
#include "failure_advice.h"
#include "information_options.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/vocabulary/heap_block.h"

int main(int argc, char* argv[]) {
    ProtectStandardStreams();
    EndRunOnInterrupt();
    LetOversizedWritesFail();
    if (const std::optional<std::string> text = InformationOptionText(argc, argv)) {
        WriteConsoleText(*text);
        return 0;
    }
    KeepImageBuffersInTheHeap();
    try {
        return RunBake();
    } catch (const BakeFailure& failure) {
        WriteErrorLine("deskbake: " + failure.text + ": " + failure.path + ": " + failure.reason);
        if (const std::string advice = FailureAdvice(failure); !advice.empty()) {
            WriteErrorLine(advice);
        }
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

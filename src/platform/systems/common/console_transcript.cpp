// The transcript and the failure line, the same on every platform.
#include <string>

#include "platform/console.h"
#include "platform/standard_streams.h"

namespace {

// Whether the transcript's last line still waits for its end ("...ok!").
bool g_transcriptLineOpen = false;

}  // namespace

void WriteConsoleText(std::string_view text) {
    WriteStandardOutput(text);
    if (!text.empty()) {
        g_transcriptLineOpen = text.back() != '\n';
    }
}

// Where the two streams meet, a failure would read on from "Bake material
// ...": it gets a line of its own. A pipe or a file that holds the transcript
// alone receives it unchanged.
void WriteErrorLine(std::string_view text) {
    if (g_transcriptLineOpen && StandardStreamsMeet()) {
        WriteConsoleText("\n");
    }
    WriteStandardError(std::string(text) + "\n");
}

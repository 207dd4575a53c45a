/*
 * Picks advice by the failure's text and path together; the reason plays no part.
 */
#include "failure_advice.h"

#include "game_paths.h"

std::string FailureAdvice(const BakeFailure& failure) {
    if (failure.text == kFileNotFound && failure.path == kStockDeskPath) {
        return "deskbake: run deskbake in the game's folder, the one that holds common and ui";
    }
    return "";
}

#include "failure_advice.h"

#include "bake_run.h"

std::string FailureAdvice(const BakeFailure& failure) {
    if (failure.text == kFileNotFound && failure.path == kStockDeskPath) {
        return "deskbake: run deskbake in the game's folder, the one that holds common and ui";
    }
    return "";
}

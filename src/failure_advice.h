// Advice for the player after a failure line, where the failure alone does
// not say what to do.
#pragma once

#include <string>

#include "failure.h"

// The stock desk ships with every game, so when it is missing the tool was
// almost surely started outside the game's folder: that is what the player is
// told. Empty for every other failure.
std::string FailureAdvice(const BakeFailure& failure);

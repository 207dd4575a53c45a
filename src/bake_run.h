// The bake run: the whole life of the tool, from sampling both desks to the
// wait for a key press. Its result is the exit status.
#pragma once

// The stock desk, which every game folder holds.
inline constexpr const char* kStockDeskPath = "common/raw/desk.jpg";

int RunBake();

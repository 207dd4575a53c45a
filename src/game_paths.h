// The desks of a game folder, relative to it: what the run samples and what
// a failure's advice recognises.
#pragma once

// The stock desk, which every game folder holds.
inline constexpr const char* kStockDeskPath = "common/raw/desk.jpg";
// The desk the player installed.
inline constexpr const char* kInstalledDeskPath = "common/desk.jpg";
// The interface images and the folder their bakes go to.
inline constexpr const char* kMaterialFolder = "ui/raw";
inline constexpr const char* kOutputFolder = "ui";

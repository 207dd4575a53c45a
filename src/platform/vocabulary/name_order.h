// The order in which Windows lists a folder of an NTFS disk, which the run
// bakes its materials in on every system, so that the transcript, and which
// files a failure leaves written, are the same everywhere: names compared
// code unit by code unit in UTF-16, each letter upper-cased first (ordinal,
// letter case folded, as NTFS keeps its folders' names).
#pragma once

#include <string_view>

// Below zero, zero or above zero as `a` comes before, beside or after `b`.
// Zero for names that one Windows folder cannot hold both of ("Panel.png"
// and "PANEL.png").
int CompareNamesAsWindows(std::string_view a, std::string_view b);

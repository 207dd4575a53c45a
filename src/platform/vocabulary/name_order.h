// The order in which Windows lists a folder of an NTFS disk, which the run
// bakes its materials in on every system, so that the transcript, and which
// files a failure leaves written, are the same everywhere: names compared
// code unit by code unit in UTF-16, each letter upper-cased first (ordinal,
// letter case folded, as NTFS keeps its folders' names).
#pragma once

#include <string>
#include <string_view>

// The key names are ordered by: the name's UTF-16 code units, each
// upper-cased. Names with one key are names that one Windows folder cannot
// hold both of ("Panel.png" and "PANEL.png"). A byte that is no part of
// well-formed UTF-8 (a Linux name may hold any) stands for itself as a lone
// surrogate, 0xDC00 + the byte, which nothing upper-cases: such names still
// order one way on every run.
std::u16string WindowsNameKey(std::string_view name);

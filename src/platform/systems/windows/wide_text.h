// Names travel through the tool as UTF-8 in narrow strings; the Windows
// adapters turn them into UTF-16 at the system call and back. The narrow
// code page of the machine cannot hold every name a player's files carry
// (a Cyrillic name on a Western code page), UTF-8 can.
#pragma once

#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

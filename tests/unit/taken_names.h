// The unit tests' stand-in for the C library's linkat, the tool's writer
// included: a test has the next temporary names the writer links a file to
// taken just before it does, each by a folder made under that name, as any
// other program could take a name it cannot foretell.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Takes the next `count` temporary names linked to, from here on (0: none).
void TakeNextTemporaryNames(size_t count);

// The paths taken since TakeNextTemporaryNames, in the order taken.
std::vector<std::string> TakenTemporaryNames();

/*
 * Packs the three strings into a BakeFailure and throws it by value.
 */
#include "failure.h"

void RaiseFailure(const char* text, const std::string& path, const std::string& reason) {
    throw BakeFailure{text, path, reason};
}

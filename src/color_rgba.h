// ColorRGBA: one colour as four bytes in r, g, b, a order. It carries an
// image's average colour and a pixel being re-coloured; `a` travels along but
// no step of the tool reads it.
#pragma once

#include <cstdint>

struct ColorRGBA {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

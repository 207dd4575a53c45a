// The yardstick for desk sampling: libjpeg-turbo decoding a file on its own,
// with its default settings, into a reused band of rows.
#pragma once

// Decodes every row of the JPEG file at `path` and throws the pixels away;
// exits the process when the file does not decode.
void DecodeJpegAlone(const char* path);

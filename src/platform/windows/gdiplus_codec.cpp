// The image decoder on Windows: GDI+ decodes PNG and JPEG. PNG files are
// written by the same encoder as on Linux (platform/png_writer/png_encode.h).
//
// Surfaces keep the layout the colour code expects (top-down rows, 24-bit
// BGR or 32-bit BGRA with straight alpha): GDI+'s PixelFormat24bppRGB and
// PixelFormat32bppARGB are exactly those bytes in memory, so pixels move
// between GDI+ bitmaps and the surface's own memory row by row. Colour
// profiles embedded in a file are not applied.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/image_codec.h"
#include "platform/shared/surface_layout.h"
#include "platform/shared/surface_pixels.h"
#include "platform/shared/image_structure.h"
#include "platform/shared/jpeg_scan_check.h"
#include "platform/shared/load_failure.h"
#include "platform/windows/wide_text.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// GDI+ is started once, by the first decode of a run, and shut down when the
// program ends. Starting and shutting it down around every image, as a
// program with one thread may, is not safe while other threads decode.
struct GdiplusSession {
    ULONG_PTR token = 0;
    bool started = false;
    GdiplusSession() {
        GdiplusStartupInput input;
        started = GdiplusStartup(&token, &input, nullptr) == Ok;
    }
    ~GdiplusSession() {
        if (started) {
            GdiplusShutdown(token);
        }
    }
};

bool GdiplusStarted() {
    static const GdiplusSession session;  // started once, whichever thread comes first
    return session.started;
}

// The whole file in movable global memory, the form an HGLOBAL stream takes.
HGLOBAL ReadWholeFile(const std::wstring& path, size_t& fileSize, LoadFailure& failure) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failure = LoadFailure::kCannotRead;
        return nullptr;
    }
    HGLOBAL memory = nullptr;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        failure = LoadFailure::kCannotRead;
    } else if (static_cast<unsigned long long>(size.QuadPart) > kMaxImageFileBytes) {
        failure = LoadFailure::kTooLarge;
    } else if ((memory = GlobalAlloc(GMEM_MOVEABLE, size.QuadPart > 0 ? static_cast<SIZE_T>(size.QuadPart) : 1)) ==
               nullptr) {
        failure = LoadFailure::kOutOfMemory;
    } else {
        auto* bytes = static_cast<char*>(GlobalLock(memory));
        DWORD left = static_cast<DWORD>(size.QuadPart);
        while (left > 0) {
            DWORD got = 0;
            if (!ReadFile(file, bytes, left, &got, nullptr) || got == 0) {
                break;
            }
            bytes += got;
            left -= got;
        }
        GlobalUnlock(memory);
        fileSize = static_cast<size_t>(size.QuadPart);
        if (left > 0) {
            failure = LoadFailure::kCannotRead;
            GlobalFree(memory);
            memory = nullptr;
        }
    }
    CloseHandle(file);
    return memory;
}

PixelFormat SurfaceFormat(const ImageSurface& surface) {
    return surface.hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
}

// Copies the bitmap's pixels into the surface, converted to its format.
bool CopyPixelsOut(GpBitmap* bitmap, ImageSurface& surface) {
    const GpRect whole(0, 0, surface.width, surface.height);
    BitmapData locked{};
    if (GdipBitmapLockBits(bitmap, &whole, ImageLockModeRead, SurfaceFormat(surface), &locked) != Ok) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(surface.pitch);
    for (int32_t y = 0; y < surface.height; ++y) {
        const auto* from = static_cast<const uint8_t*>(locked.Scan0) + static_cast<ptrdiff_t>(y) * locked.Stride;
        std::memcpy(surface.bits + static_cast<ptrdiff_t>(y) * surface.pitch, from, rowBytes);
    }
    GdipBitmapUnlockBits(bitmap, &locked);
    return true;
}

// GDI+ paints a pixel whose index lies beyond a PNG's palette with whatever
// its padded palette holds, without a word. Where it keeps the image
// indexed, the raw indices are read back and held against the palette the
// file declares, as other systems' decoders do.
bool IndicesWithinPalette(GpBitmap* bitmap, const ImageStructure& structure) {
    PixelFormat format = 0;
    GdipGetImagePixelFormat(bitmap, &format);
    const unsigned bits = format == PixelFormat8bppIndexed   ? 8
                          : format == PixelFormat4bppIndexed ? 4
                          : format == PixelFormat1bppIndexed ? 1
                                                             : 0;
    if (bits == 0 || structure.paletteEntries >= (1u << bits)) {
        return true;  // decoded to direct colour, or every index has a colour
    }
    const GpRect whole(0, 0, static_cast<INT>(structure.width), static_cast<INT>(structure.height));
    BitmapData locked{};
    if (GdipBitmapLockBits(bitmap, &whole, ImageLockModeRead, format, &locked) != Ok) {
        return false;
    }
    const unsigned perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    bool within = true;
    for (uint32_t y = 0; within && y < structure.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(locked.Scan0) + static_cast<ptrdiff_t>(y) * locked.Stride;
        for (uint32_t x = 0; x < structure.width; ++x) {
            const unsigned shift = (perByte - 1 - x % perByte) * bits;  // leftmost pixel in the high bits
            if (((row[x / perByte] >> shift) & mask) >= structure.paletteEntries) {
                within = false;
                break;
            }
        }
    }
    GdipBitmapUnlockBits(bitmap, &locked);
    return within;
}

// A copy of the first `keep` bytes of the file with `ending` after them.
HGLOBAL CopyWithEnding(const uint8_t* bytes, size_t keep, const uint8_t* ending, size_t endingSize, size_t& size) {
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, keep + endingSize);
    if (copy != nullptr) {
        auto* to = static_cast<uint8_t*>(GlobalLock(copy));
        std::memcpy(to, bytes, keep);
        std::memcpy(to + keep, ending, endingSize);
        GlobalUnlock(copy);
        size = keep + endingSize;
    }
    return copy;
}

// Other systems' decoders read an image up to the end of its data and no
// further, so a missing end marker (some encoders leave it out) or junk
// after the data does not matter there. GDI+ wants the end marker right
// after the data: such a file is handed to it with the marker put there.
// `size` becomes the length of what is returned; the memory is `file` itself
// when it needs no change.
HGLOBAL EndAfterImageData(HGLOBAL file, size_t& size, const ImageStructure& structure) {
    static constexpr uint8_t kPngEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    static constexpr uint8_t kJpegEnd[2] = {0xFF, 0xD9};
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(file));
    HGLOBAL ended = file;
    if (structure.format == ImageFormat::kPng) {
        const size_t dataEnd = structure.imageDataEnd;
        const bool endsThere =
            size - dataEnd >= sizeof kPngEnd && std::memcmp(bytes + dataEnd, kPngEnd, sizeof kPngEnd) == 0;
        if (!endsThere) {
            ended = CopyWithEnding(bytes, dataEnd, kPngEnd, sizeof kPngEnd, size);
        }
    } else if (structure.mayEndEarly) {
        ended = CopyWithEnding(bytes, size, kJpegEnd, sizeof kJpegEnd, size);
    }
    GlobalUnlock(file);
    return ended;
}

// Transparency comes from the PNG's own header (structure.hasTransparency),
// as on other systems: GDI+'s flags cannot tell, Wine's for one reporting
// alpha for opaque palette and grey images.
bool DecodeFromMemory(HGLOBAL memory, size_t size, const ImageStructure& structure, ImageSurface& surface,
                      LoadFailure& failure) {
    if (!GdiplusStarted()) {
        failure = LoadFailure::kOutOfMemory;
        return false;
    }
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(memory, FALSE, &stream) != S_OK) {
        failure = LoadFailure::kOutOfMemory;
        return false;
    }
    const bool hasAlpha = structure.hasTransparency;
    ULARGE_INTEGER length{};
    length.QuadPart = size;
    stream->SetSize(length);  // the memory block may be longer than the file
    GpBitmap* bitmap = nullptr;
    bool decoded = false;
    if (GdipCreateBitmapFromStream(stream, &bitmap) != Ok) {
        failure = DecoderRefusal(structure);
    } else {
        UINT width = 0;
        UINT height = 0;
        GdipGetImageWidth(bitmap, &width);
        GdipGetImageHeight(bitmap, &height);
        if (width != structure.width || height != structure.height) {
            failure = LoadFailure::kBadStructure;
        } else if (structure.palette && !IndicesWithinPalette(bitmap, structure)) {
            failure = LoadFailure::kPaletteIndex;
        } else if (!AllocateSurfacePixels(surface, width, height, hasAlpha)) {
            failure = LoadFailure::kTooLarge;
        } else if (!CopyPixelsOut(bitmap, surface)) {
            failure = DecoderRefusal(structure);
            FreeSurfacePixels(surface);
        } else {
            decoded = true;
        }
        GdipDisposeImage(bitmap);
    }
    stream->Release();
    return decoded;
}

}  // namespace

bool DecodeImageFile(const std::string& path, ImageSurface& surface, std::string& reason) {
    const std::wstring widePath = Utf8ToWide(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    LoadFailure failure = LoadFailure::kCannotRead;
    bool decoded = false;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        failure = LoadFailure::kCannotRead;
    } else if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        failure = LoadFailure::kNotRegularFile;
    } else {
        size_t size = 0;
        HGLOBAL memory = ReadWholeFile(widePath, size, failure);
        if (memory != nullptr) {
            ImageStructure structure;
            const auto* bytes = static_cast<const uint8_t*>(GlobalLock(memory));
            bool whole = CheckImageStructure(bytes, size, structure, failure);
            // GDI+ paints over JPEG data that stops early or breaks off at a
            // marker; libjpeg elsewhere refuses it.
            if (whole && structure.format == ImageFormat::kJpeg && !JpegScanDataIsWhole(bytes, size)) {
                failure = DecoderRefusal(structure);
                whole = false;
            }
            GlobalUnlock(memory);
            HGLOBAL decodable = whole ? EndAfterImageData(memory, size, structure) : nullptr;
            if (whole && decodable == nullptr) {
                failure = LoadFailure::kOutOfMemory;
            }
            decoded = decodable != nullptr && DecodeFromMemory(decodable, size, structure, surface, failure);
            if (decodable != memory) {
                GlobalFree(decodable);
            }
            GlobalFree(memory);
        }
    }
    if (!decoded) {
        reason = LoadFailureText(failure);
    }
    return decoded;
}

// Every decode makes its own stream and bitmap, and GDI+ is started once
// for the run, so materials are decoded on several threads at once.
unsigned CodecThreads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

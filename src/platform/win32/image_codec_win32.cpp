// The image codec on Windows: GDI+ decodes PNG and JPEG and encodes PNG.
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
#include <vector>

#include "color/surface_layout.h"
#include "platform/image_codec.h"
#include "platform/image_format.h"
#include "platform/win32/jpeg_stream_check.h"
#include "platform/win32/replacement_file_win32.h"
#include "platform/win32/wide_text.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// GDI+ runs for the length of one load or one save.
struct GdiplusSession {
    ULONG_PTR token = 0;
    bool started = false;
    GdiplusSession() {
        GdiplusStartupInput input;
        started = GdiplusStartup(&token, &input, nullptr) == Ok;
    }
    // The session is the first local in the functions that hold one, so it is destroyed last:
    // bitmaps must be gone before GdiplusShutdown. A session that failed to start has no token to
    // shut down.
    ~GdiplusSession() {
        if (started) {
            GdiplusShutdown(token);
        }
    }
};

// The whole file in movable global memory, the form an HGLOBAL stream takes.
HGLOBAL ReadWholeFile(const std::wstring& path, size_t& fileSize, std::string& reason) {
    // Full sharing lets the open succeed while another program has the file open for writing, and
    // lets others rename or delete it meanwhile.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = "cannot open: " + DescribeWindowsError(GetLastError());
        return nullptr;
    }
    // Stays null on every failing path, which is how the caller tells failure. An empty file still
    // gets one byte, because a movable block of zero bytes could not be locked.
    HGLOBAL memory = nullptr;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        reason = "cannot open: " + DescribeWindowsError(GetLastError());
    } else if (static_cast<unsigned long long>(size.QuadPart) > 0x7FFFFFFF) {
        reason = "file too large to read";
    } else if ((memory = GlobalAlloc(GMEM_MOVEABLE, size.QuadPart > 0 ? static_cast<SIZE_T>(size.QuadPart) : 1)) ==
               nullptr) {
        reason = "out of memory";
    } else {
        auto* bytes = static_cast<char*>(GlobalLock(memory));
        // Fits a DWORD: larger files were refused above.
        DWORD left = static_cast<DWORD>(size.QuadPart);
        // ReadFile may deliver less than asked, so the loop goes on until nothing is left. A
        // successful read of 0 bytes means the file ended before the size taken earlier, and
        // counts as a failure too.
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
            reason = "cannot read the file";
            GlobalFree(memory);
            memory = nullptr;
        }
    }
    CloseHandle(file);
    return memory;
}

// The PNG's own header decides transparency, as on other systems: an alpha
// channel in its colour type, or a tRNS chunk (a transparent palette entry
// or colour key) before the image data. GDI+'s flags cannot tell: Wine's,
// for one, report alpha for opaque palette and grey images.
bool PngHasTransparency(const uint8_t* bytes, size_t size) {
    // Comes to offset 25, so a file needs at least 26 bytes to have a colour type.
    constexpr size_t kColorTypeAt = 8 + 8 + 9;  // signature, IHDR length and type, width, height, depth
    if (size <= kColorTypeAt) {
        return false;
    }
    // Bit 4 is the alpha bit: set in colour types 4 (grey with alpha) and 6 (RGB with alpha),
    // clear in 0, 2 and 3.
    if ((bytes[kColorTypeAt] & 4) != 0) {
        return true;
    }
    size_t at = 8;
    // Steps from chunk to chunk, starting after the 8-byte signature. An IHDR of 13 data bytes at
    // offset 8 puts the next chunk at 8 + 8 + 13 + 4 = 33.
    while (at + 8 <= size) {
        const size_t length = (size_t{bytes[at]} << 24) | (size_t{bytes[at + 1]} << 16) |
                              (size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        const uint8_t* type = bytes + at + 4;
        if (std::memcmp(type, "tRNS", 4) == 0) {
            return true;
        }
        // The loop condition keeps size - at - 8 from going below zero, and the length test keeps
        // `at` from wrapping around on a huge declared length.
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0 || length > size - at - 8) {
            return false;
        }
        at += 8 + length + 4;  // length and type, data, CRC
    }
    return false;
}

// The size a PNG declares in its header, checked before GDI+ takes memory
// for it.
bool PngSizeFits(const uint8_t* bytes, size_t size) {
    if (size < 24) {
        return true;  // too short to declare anything: GDI+ refuses it
    }
    const auto word = [&](size_t at) {
        return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
               bytes[at + 3];
    };
    SurfaceLayout layout;
    // Width is the big-endian word at offset 16, height the one at 20. Only the verdict is used;
    // the layout itself is dropped.
    return ComputeSurfaceLayout(word(16), word(20), 32, layout);
}

PixelFormat SurfaceFormat(const ImageSurface& surface) {
    return surface.hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
}

// Copies the bitmap's pixels into the surface, converted to its format.
bool CopyPixelsOut(GpBitmap* bitmap, ImageSurface& surface) {
    // The surface must already have its size, format and memory: the lock asks GDI+ for exactly
    // that rectangle in that format, and GDI+ converts where the bitmap differs.
    const GpRect whole(0, 0, surface.width, surface.height);
    BitmapData locked{};
    if (GdipBitmapLockBits(bitmap, &whole, ImageLockModeRead, SurfaceFormat(surface), &locked) != Ok) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(surface.pitch);
    for (int32_t y = 0; y < surface.height; ++y) {
        // The two row steps differ, so the rows cannot be copied as one block: GDI+ pads its
        // stride to 4 bytes. A 24-bit row of 3 pixels takes 9 bytes in the surface and 12 in the
        // bitmap. The signed offset also serves a negative stride, where rows run upwards in
        // memory.
        const auto* from = static_cast<const uint8_t*>(locked.Scan0) + static_cast<ptrdiff_t>(y) * locked.Stride;
        std::memcpy(surface.bits + static_cast<ptrdiff_t>(y) * surface.pitch, from, rowBytes);
    }
    GdipBitmapUnlockBits(bitmap, &locked);
    return true;
}

// The reverse of CopyPixelsOut, into a bitmap created with the surface's own size and format.
bool CopyPixelsIn(const ImageSurface& surface, GpBitmap* bitmap) {
    const GpRect whole(0, 0, surface.width, surface.height);
    BitmapData locked{};
    if (GdipBitmapLockBits(bitmap, &whole, ImageLockModeWrite, SurfaceFormat(surface), &locked) != Ok) {
        return false;
    }
    // Counts only the bytes of the pixels, so the copy does not depend on the surface's pitch
    // being packed.
    const size_t rowBytes = static_cast<size_t>(surface.width) * static_cast<size_t>(surface.bitsPerPixel / 8);
    for (int32_t y = 0; y < surface.height; ++y) {
        auto* to = static_cast<uint8_t*>(locked.Scan0) + static_cast<ptrdiff_t>(y) * locked.Stride;
        std::memcpy(to, surface.bits + static_cast<ptrdiff_t>(y) * surface.pitch, rowBytes);
    }
    // Pixels locked for writing may reach the bitmap only at the unlock, so its result decides
    // success here.
    return GdipBitmapUnlockBits(bitmap, &locked) == Ok;
}

// Expects `memory` unlocked and leaves it to the caller to free. `hasAlpha` comes from the file's
// own header and alone picks the surface format; `kind` only words the messages.
bool DecodeFromMemory(HGLOBAL memory, size_t size, const char* kind, bool hasAlpha, ImageSurface& surface,
                      std::string& reason) {
    GdiplusSession session;
    if (!session.started) {
        reason = "cannot start GDI+";
        return false;
    }
    IStream* stream = nullptr;
    // FALSE keeps the block alive when the stream is released, since DecodeImageFile frees it.
    if (CreateStreamOnHGlobal(memory, FALSE, &stream) != S_OK) {
        reason = "out of memory";
        return false;
    }
    ULARGE_INTEGER length{};
    length.QuadPart = size;
    stream->SetSize(length);  // the memory block may be longer than the file
    GpBitmap* bitmap = nullptr;
    bool decoded = false;
    if (GdipCreateBitmapFromStream(stream, &bitmap) != Ok) {
        reason = std::string("damaged ") + kind + ": GDI+ cannot decode it";
    } else {
        UINT width = 0;
        UINT height = 0;
        GdipGetImageWidth(bitmap, &width);
        GdipGetImageHeight(bitmap, &height);
        // The surface takes its size from the decoded bitmap, so it matches the rectangle that
        // CopyPixelsOut locks.
        if (!AllocateSurfacePixels(surface, width, height, hasAlpha ? 32 : 24, hasAlpha)) {
            reason = "image too large to hold";
        } else if (!CopyPixelsOut(bitmap, surface)) {
            reason = std::string("damaged ") + kind + ": GDI+ cannot read its pixels";
            FreeSurfacePixels(surface);
        } else {
            decoded = true;
        }
        // The bitmap goes before its stream, because GDI+ may read from the stream as long as the
        // bitmap lives.
        GdipDisposeImage(bitmap);
    }
    stream->Release();
    return decoded;
}

// Returns the extension with its dot: "out/a.b.png" gives ".png". A dot in a folder's name does
// not count, so "v1.2/image" gives an empty string.
std::string FileExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    return dot == std::string::npos || dot < nameStart ? std::string() : path.substr(dot);
}

// Folds A to Z only, so the comparison does not depend on the user's locale.
wchar_t FoldAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// An encoder claims extensions as a list such as "*.JPG;*.JPEG;*.JPE".
bool ClaimsExtension(const wchar_t* claimed, const std::wstring& extension) {
    std::wstring_view rest = claimed != nullptr ? claimed : L"";
    while (!rest.empty()) {
        // With no semicolon left, find gives npos and min turns it into the rest's length, which
        // takes the last entry whole.
        const size_t end = std::min(rest.find(L';'), rest.size());
        std::wstring_view one = rest.substr(0, end);
        // For "*.JPG;*.JPEG" the first round takes "*.JPG" and skips its semicolon, leaving
        // "*.JPEG". Dropping the star then leaves ".JPG", the form FileExtension returns.
        rest.remove_prefix(end == rest.size() ? end : end + 1);
        if (!one.empty() && one.front() == L'*') {
            one.remove_prefix(1);
        }
        bool same = one.size() == extension.size() && !one.empty();
        for (size_t i = 0; same && i < one.size(); ++i) {
            same = FoldAscii(one[i]) == FoldAscii(extension[i]);
        }
        if (same) {
            return true;
        }
    }
    return false;
}

// The first of GDI+'s encoders that claims the extension, letter case aside.
bool FindEncoder(const std::string& extension, CLSID& encoder) {
    UINT count = 0;
    UINT bytes = 0;
    if (extension.empty() || GdipGetImageEncodersSize(&count, &bytes) != Ok || count == 0) {
        return false;
    }
    // GDI+ asks for more than `count` records because the strings they point to lie in the same
    // buffer. It must therefore outlive the loop that reads FilenameExtension.
    std::vector<unsigned char> buffer(bytes);
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    if (GdipGetImageEncoders(count, bytes, codecs) != Ok) {
        return false;
    }
    const std::wstring wideExtension = Utf8ToWide(extension);
    for (UINT i = 0; i < count; ++i) {
        if (ClaimsExtension(codecs[i].FilenameExtension, wideExtension)) {
            encoder = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

// Encodes into memory first: the destination's folder sees only the
// complete file.
bool EncodeToMemory(const ImageSurface& surface, const CLSID& encoder, IStream* stream, std::string& reason) {
    GpBitmap* bitmap = nullptr;
    // With null pixels GDI+ allocates the bitmap's memory itself, and CopyPixelsIn fills it
    // afterwards.
    if (GdipCreateBitmapFromScan0(surface.width, surface.height, 0, SurfaceFormat(surface), nullptr, &bitmap) != Ok) {
        reason = "out of memory";
        return false;
    }
    bool encoded = CopyPixelsIn(surface, bitmap);
    if (!encoded) {
        reason = "cannot hand the pixels to GDI+";
    } else if (GdipSaveImageToStream(bitmap, stream, &encoder, nullptr) != Ok) {
        reason = "GDI+ cannot encode the image";
        encoded = false;
    }
    GdipDisposeImage(bitmap);
    return encoded;
}

}  // namespace

// Checks the file in its encoded form before GDI+ sees it: the JPEG's markers, or the size and
// transparency a PNG declares. Only a file that passes is decoded.
bool DecodeImageFile(const std::string& path, ImageSurface& surface, std::string& reason) {
    const std::wstring widePath = Utf8ToWide(path);
    // Asked before the file is opened, so that a folder gets its own message and not an open
    // error.
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        reason = "cannot open: " + DescribeWindowsError(GetLastError());
        return false;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        reason = "not a regular file";
        return false;
    }
    size_t size = 0;
    HGLOBAL memory = ReadWholeFile(widePath, size, reason);
    if (memory == nullptr) {
        return false;
    }
    // `bytes` is valid only until the unlock below, so everything needed from the raw file is
    // worked out in between.
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(memory));
    const ImageFormat format = SniffFormat(bytes, size);
    std::string damage;
    const bool whole = format != ImageFormat::kJpeg || CheckJpegStream(bytes, size, damage);
    const bool fits = format != ImageFormat::kPng || PngSizeFits(bytes, size);
    // A JPEG has no alpha, so it always loads as 24 bits.
    const bool hasAlpha = format == ImageFormat::kPng && PngHasTransparency(bytes, size);
    GlobalUnlock(memory);
    bool decoded = false;
    if (format == ImageFormat::kUnknown) {
        reason = "not a PNG or JPEG image";
    } else if (!whole) {
        reason = damage;
    } else if (!fits) {
        reason = "image too large to hold";
    } else {
        decoded = DecodeFromMemory(memory, size, format == ImageFormat::kPng ? "PNG" : "JPEG", hasAlpha, surface,
                                   reason);
    }
    GlobalFree(memory);
    return decoded;
}

// The extension of `path` picks the encoder, and the destination is not touched until the encoded
// bytes are complete in memory.
bool EncodePngFile(const ImageSurface& surface, const std::string& path, std::string& reason) {
    GdiplusSession session;
    if (!session.started) {
        reason = "cannot start GDI+";
        return false;
    }
    CLSID encoder{};
    if (!FindEncoder(FileExtension(path), encoder)) {
        reason = "no image encoder for the extension \"" + FileExtension(path) + "\"";
        return false;
    }
    IStream* stream = nullptr;
    // Null with TRUE makes the stream allocate its own growing block and free it on the last
    // Release.
    if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) {
        reason = "out of memory";
        return false;
    }
    bool saved = EncodeToMemory(surface, encoder, stream, reason);
    if (saved) {
        HGLOBAL memory = nullptr;
        STATSTG status{};
        // The length comes from Stat because the global block may be larger than what was written
        // to it.
        saved = GetHGlobalFromStream(stream, &memory) == S_OK && stream->Stat(&status, STATFLAG_NONAME) == S_OK;
        if (!saved) {
            reason = "GDI+ cannot encode the image";
        } else {
            const void* bytes = GlobalLock(memory);
            // Must come before the Release below, which frees the block that `bytes` points into.
            saved = ReplaceFileWithBytes(path, bytes, static_cast<size_t>(status.cbSize.QuadPart), reason);
            GlobalUnlock(memory);
        }
    }
    stream->Release();
    return saved;
}


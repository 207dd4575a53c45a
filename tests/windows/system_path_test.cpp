// The wide paths the Windows adapters hand the system: backslashes, and the
// \\?\ form of the full path where it reaches MAX_PATH; and the names
// Windows cannot hold.
#include "platform/systems/windows/system_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring CurrentFolder() {
    // With a zero size the call returns the length needed including the terminating null, so the
    // buffer has room for both.
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    // On success the second call returns the length without the null, and the resize trims it; a
    // leftover null would end up in the middle of the expected paths.
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

// Keeps one char per wide character, so it holds for ASCII only, such as the repeated letters used
// below.
std::string Narrow(const std::wstring& ascii) {
    return std::string(ascii.begin(), ascii.end());
}

struct Built {
    const char* what;
    std::string path;
    std::wstring system;
};

TEST(SystemPath, TakesTheLongFormOnlyWhereTheFullPathReachesMaxPath) {
    // Three different letters show which folder a result lost: ".." must remove b, and the 317
    // characters left still need the long form.
    const std::wstring a(100, L'a');
    const std::wstring b(100, L'b');
    const std::wstring c(100, L'c');
    const std::wstring here = CurrentFolder();
    // Keeps the subtraction for the relative name from wrapping, and the short relative case well
    // below MAX_PATH: at most 149 + 1 + 17 = 167 characters.
    ASSERT_LT(here.size(), 150u);
    // "C:\" and a name: 259 characters stay plain, 260 take the long form.
    const std::wstring fits(259 - 3, L'f');
    const std::wstring reaches(260 - 3, L'r');
    // The path as given stays below MAX_PATH and only the full path passes it. In a 20-character
    // folder the name has 240 characters, "ui/" makes 243, and the full path is 20 + 1 + 243 =
    // 264.
    const std::wstring relative(MAX_PATH - here.size(), L'n');
    // Windows does not resolve dots or forward slashes after \\?\, so the expected long forms have
    // neither.
    const Built cases[] = {
        {"a short relative path stays relative", "ui/raw/button.png", L"ui\\raw\\button.png"},
        {"a short full path", "C:/games/desk/ui/button.png", L"C:\\games\\desk\\ui\\button.png"},
        {"a full path of 259 characters", "C:/" + Narrow(fits), L"C:\\" + fits},
        {"a full path of 260 characters", "C:/" + Narrow(reaches), L"\\\\?\\C:\\" + reaches},
        {"a long relative path becomes the full path", "ui/" + Narrow(relative),
         L"\\\\?\\" + here + L"\\ui\\" + relative},
        {". and .. taken out",
         "C:/games/" + Narrow(a) + "/./" + Narrow(b) + "/../" + Narrow(c) + "/" + Narrow(a) + "/x.png",
         L"\\\\?\\C:\\games\\" + a + L"\\" + c + L"\\" + a + L"\\x.png"},
        {"a long network path", "//server/share/" + Narrow(a) + "/" + Narrow(b) + "/" + Narrow(c) + "/x.png",
         L"\\\\?\\UNC\\server\\share\\" + a + L"\\" + b + L"\\" + c + L"\\x.png"},
        {"a short network path stays plain", "//server/share/ui/x.png", L"\\\\server\\share\\ui\\x.png"},
        {"the long form kept as it is", "\\\\?\\C:\\games\\x.png", L"\\\\?\\C:\\games\\x.png"},
        {"a name outside the code page", "ui/\xD0\xBA\xD0\xBD.png", L"ui\\\x043A\x043D.png"},
    };
    for (const Built& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SystemPath(c.path), c.system);
    }
}

TEST(IsNameWindowsCannotHold, LooksAtTheNameAfterTheLastSlashOnly) {
    struct Case {
        std::string path;
        bool cannot;
    };
    // Only a forward slash separates here, so a backslash after the last one counts as part of the
    // name. Control characters are refused, while UTF-8 bytes such as 0xD0, negative in a signed
    // char, must not be taken for them.
    const Case cases[] = {
        {"ui/raw/button.png", false},
        {"ui/raw/100%d%s%n.png", false},
        {"ui/raw/\xD0\xBA\xD0\xBD.png", false},
        {"ui/raw/.hidden.png", false},
        {"C:\\games/ui/raw/x.png", false},  // the folder's spelling is the system's affair
        {"ui/raw/back\\slash.png", true},
        {"ui/raw/co:lon.png", true},
        {"ui/raw/st*ar.png", true},
        {"ui/raw/qu?.png", true},
        {"ui/raw/quo\"te.png", true},
        {"ui/raw/lt<.png", true},
        {"ui/raw/gt>.png", true},
        {"ui/raw/pi|pe.png", true},
        {"ui/raw/new\nline.png", true},
        {"ui/raw/esc\x1b.png", true},
        {"ui/raw/tab\t.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsNameWindowsCannotHold(c.path), c.cannot);
    }
}

}  // namespace

/* Loaded into the tool under test with LD_PRELOAD: makes the listing of a
 * folder named "raw" fail the way a damaged disk or a folder without the
 * right to read it does. DESKBAKE_TEST_LISTING says how:
 *   "refused"  opendir fails with EACCES;
 *   "cut:N"    readdir gives N entries, then fails with EIO.
 * Any other folder is listed as ever. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

static DIR* g_watched;
static long g_given;

static const char* Setting(void) {
    const char* setting = getenv("DESKBAKE_TEST_LISTING");
    return setting != NULL ? setting : "";
}

static int IsRaw(const char* path) {
    const char* slash = strrchr(path, '/');
    return strcmp(slash != NULL ? slash + 1 : path, "raw") == 0;
}

DIR* opendir(const char* path) {
    DIR* (*real)(const char*) = (DIR * (*)(const char*)) dlsym(RTLD_NEXT, "opendir");
    if (IsRaw(path) && strcmp(Setting(), "refused") == 0) {
        errno = EACCES;
        return NULL;
    }
    DIR* folder = real(path);
    if (IsRaw(path)) {
        g_watched = folder;
        g_given = 0;
    }
    return folder;
}

static struct dirent* Next(DIR* folder, const char* name) {
    struct dirent* (*real)(DIR*) = (struct dirent * (*)(DIR*)) dlsym(RTLD_NEXT, name);
    if (folder == g_watched && strncmp(Setting(), "cut:", 4) == 0 && g_given >= atol(Setting() + 4)) {
        errno = EIO;
        return NULL;
    }
    ++g_given;
    return real(folder);
}

struct dirent* readdir(DIR* folder) {
    return Next(folder, "readdir");
}

struct dirent64* readdir64(DIR* folder) {
    return (struct dirent64*)Next(folder, "readdir64");
}

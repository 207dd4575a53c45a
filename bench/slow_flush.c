// A slow disk for the benchmark: preloaded into a process
// (LD_PRELOAD=.../deskbake_slow_flush.so), it makes every fsync, fdatasync
// and syncfs DESKBAKE_BENCH_FLUSH_MS milliseconds longer (10 unless set;
// a whole number from 0 to 10000), as a cache flush takes on a spinning disk
// or a USB stick, and counts them. The call itself and its result are the
// system's. When DESKBAKE_BENCH_FLUSH_COUNT names a file, the process appends
// one line to it when it exits: the number of flushes it made.
//
// Flushes on different threads sleep side by side, so the stand-in is
// kinder to overlapping flushes than a disk that takes them one at a time.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long delay_ms = 10;
static atomic_ulong flushes;

__attribute__((constructor)) static void ReadDelay(void) {
    const char* setting = getenv("DESKBAKE_BENCH_FLUSH_MS");
    if (setting == NULL) {
        return;
    }
    char* end = NULL;
    errno = 0;
    const long ms = strtol(setting, &end, 10);
    if (errno != 0 || end == setting || *end != '\0' || ms < 0 || ms > 10000) {
        fprintf(stderr, "deskbake_slow_flush: DESKBAKE_BENCH_FLUSH_MS=%s is not a whole number from 0 to 10000\n",
                setting);
        abort();
    }
    delay_ms = ms;
}

__attribute__((destructor)) static void WriteCount(void) {
    const char* path = getenv("DESKBAKE_BENCH_FLUSH_COUNT");
    if (path == NULL || *path == '\0') {
        return;
    }
    char line[32];
    const int length = snprintf(line, sizeof line, "%lu\n", atomic_load(&flushes));
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, line, (size_t)length) != length) {
        fprintf(stderr, "deskbake_slow_flush: cannot append the count to %s: %s\n", path, strerror(errno));
    }
    if (fd >= 0) {
        close(fd);
    }
}

// Sleeps the whole delay, through signals, and leaves errno as it was.
static void Delay(void) {
    atomic_fetch_add(&flushes, 1);
    const int saved = errno;
    struct timespec left = {delay_ms / 1000, (delay_ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = saved;
}

typedef int (*Flush)(int);

// The system's function of that name, looked up once; the slot is atomic as
// the first flushes may come from several threads at once.
static Flush Real(_Atomic(Flush)* slot, const char* name) {
    Flush function = atomic_load(slot);
    if (function == NULL) {
        function = (Flush)dlsym(RTLD_NEXT, name);
        if (function == NULL) {
            fprintf(stderr, "deskbake_slow_flush: no %s after this library\n", name);
            abort();
        }
        atomic_store(slot, function);
    }
    return function;
}

static _Atomic(Flush) real_fsync;
static _Atomic(Flush) real_fdatasync;
static _Atomic(Flush) real_syncfs;

int fsync(int fd) {
    const Flush real = Real(&real_fsync, "fsync");
    Delay();
    return real(fd);
}

int fdatasync(int fd) {
    const Flush real = Real(&real_fdatasync, "fdatasync");
    Delay();
    return real(fd);
}

int syncfs(int fd) {
    const Flush real = Real(&real_syncfs, "syncfs");
    Delay();
    return real(fd);
}

/*
 * Keeps one temporary path and one set of terminal settings in static storage, where a signal
 * handler can use them without allocating. Each setter installs the handler, then fills its data
 * and raises a flag; the clearing calls only lower it. On a signal the handler undoes whatever is
 * flagged and lets the signal end the process.
 */
#include "platform/systems/posix/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// One pending file is enough: files get their names from the run's thread
// alone (file_system.h), one after another. Staged files have none.
char g_pendingPath[4096];
volatile sig_atomic_t g_hasPendingPath = 0;
termios g_terminalSettings;
volatile sig_atomic_t g_hasTerminalSettings = 0;

void CleanUpAndReraise(int signalNumber) {
    // Only async-signal-safe calls here.
    if (g_hasPendingPath != 0) {
        unlink(g_pendingPath);
    }
    if (g_hasTerminalSettings != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_terminalSettings);
    }
    // This signal stays blocked while its handler runs, so the raised one is delivered on return
    // and meets the default action restored here.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace

void InstallInterruptCleanup() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    for (int signalNumber : kCleanedSignals) {
        struct sigaction current {};
        sigaction(signalNumber, nullptr, &current);
        if (current.sa_handler == SIG_IGN) {
            continue;  // started under nohup or similar: keep ignoring it
        }
        struct sigaction cleanup {};
        cleanup.sa_handler = CleanUpAndReraise;
        sigemptyset(&cleanup.sa_mask);
        sigaction(signalNumber, &cleanup, nullptr);
    }
}

void SetPendingTemporaryFile(const char* path) {
    InstallInterruptCleanup();
    // Lowered before the buffer changes, so that a signal arriving mid-copy does not unlink a
    // half-written path.
    g_hasPendingPath = 0;
    std::strncpy(g_pendingPath, path, sizeof g_pendingPath - 1);
    g_pendingPath[sizeof g_pendingPath - 1] = '\0';
    g_hasPendingPath = 1;
}

void ClearPendingTemporaryFile() {
    g_hasPendingPath = 0;
}

void SetTerminalToRestore(const termios& settings) {
    InstallInterruptCleanup();
    g_hasTerminalSettings = 0;
    g_terminalSettings = settings;
    g_hasTerminalSettings = 1;
}

void ClearTerminalToRestore() {
    g_hasTerminalSettings = 0;
}

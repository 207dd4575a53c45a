#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/standard_streams.h"
#include "platform/systems/posix/interrupt_cleanup.h"

namespace {

void WriteAll(int fd, std::string_view text) {
    static bool pipeSignalIgnored = false;
    if (!pipeSignalIgnored) {
        // A reader that went away must not kill the run halfway.
        signal(SIGPIPE, SIG_IGN);
        pipeSignalIgnored = true;
    }
    while (!text.empty()) {
        ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // nobody to tell: the transcript is best effort
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
}

void ReadOneByte() {
    char byte;
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace

void ProtectStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // open() takes the lowest free descriptor: this one.
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

void WriteStandardOutput(std::string_view text) {
    WriteAll(STDOUT_FILENO, text);
}

void WriteStandardError(std::string_view text) {
    WriteAll(STDERR_FILENO, text);
}

bool StandardStreamsMeet() {
    if (isatty(STDOUT_FILENO) != 0) {
        return true;
    }
    struct stat output {};
    struct stat errors {};
    return fstat(STDOUT_FILENO, &output) == 0 && fstat(STDERR_FILENO, &errors) == 0 &&
           output.st_dev == errors.st_dev && output.st_ino == errors.st_ino;
}

// SIGINT's own default ends the process as killed by it; the clean-up
// handler re-raises it after its work.
void EndRunOnInterrupt() {}

void WaitForKeyPress() {
    WriteConsoleText("Press any key to continue . . . ");
    termios original{};
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &original) == 0) {
        termios singleKey = original;
        singleKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        singleKey.c_cc[VMIN] = 1;
        singleKey.c_cc[VTIME] = 0;
        SetTerminalToRestore(original);
        tcsetattr(STDIN_FILENO, TCSANOW, &singleKey);
        ReadOneByte();
        tcsetattr(STDIN_FILENO, TCSANOW, &original);
        ClearTerminalToRestore();
    } else {
        ReadOneByte();
    }
    WriteConsoleText("\n");
}

// A terminal outlives the programs started in it.
bool HasConsoleOfItsOwn() {
    return false;
}

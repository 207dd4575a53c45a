/*
 * Starts a program in a child process, arranges its standard streams, and gathers its output and
 * its way of ending into a ToolRun. Each runner passes StartTool a function that runs in the
 * child, between entering the folder and the exec, and later reaps that child with WaitForExit.
 * Output sent to a file is read after the child has ended, when it is complete. Output sent to a
 * pipe is read to its end before the wait, because a full pipe would block the child for good. A
 * child whose setup or exec fails ends with status 127, which the caller sees as an ordinary exit
 * status.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "fixture_images.h"
#include "scratch_folder.h"

namespace {

// Forks; the child enters `folder`, lets `arrangeStreams` set descriptors 0
// to 2 up, and runs the program. Returns the child's process id.
pid_t StartTool(const std::string& program, const std::string& folder, const std::vector<std::string>& arguments,
                const std::function<bool()>& arrangeStreams) {
    // The array is built before the fork and only borrows the strings' characters, so `program`
    // and `arguments` must outlive the call. The casts are there because execv takes pointers to
    // non-const char.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // The folder is entered first, so a relative `program` or a relative path opened by
        // `arrangeStreams` is looked up from `folder`.
        if (chdir(folder.c_str()) != 0 || !arrangeStreams()) {
            // _exit rather than exit: the child is a copy of the test program and must not run its
            // exit handlers or flush its buffered output a second time.
            _exit(127);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

// Puts `path`, opened with `flags`, on descriptor `fd`.
bool OpenOnto(int fd, const char* path, int flags) {
    const int opened = open(path, flags, 0600);
    if (opened < 0 || dup2(opened, fd) < 0) {
        return false;
    }
    // open takes the lowest free descriptor, which can be `fd` itself; closing it then would undo
    // the work. With descriptor 0 closed, opening for 1 lands on 0, is copied to 1, and 0 is
    // closed again; opening for 0 lands on 0 and stays.
    return opened == fd || close(opened) == 0;
}

// Reaps the child and fills in one of the two fields: an exit sets `exitStatus`, a signal sets
// `signal` and leaves `exitStatus` at -1.
void WaitForExit(pid_t child, ToolRun& run) {
    int status = 0;
    // A signal that reaches this process can interrupt the wait, which is then taken up again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
}

}  // namespace

ToolRun RunTool(const std::string& program, const std::string& folder, const std::vector<std::string>& arguments,
                StandardInput input) {
    // The folder lives until the function returns, after both files have been read.
    ScratchFolder capture;  // outside the game folder, so it never shows up there
    const std::string outPath = capture / "stdout";
    const std::string errPath = capture / "stderr";
    const pid_t child = StartTool(program, folder, arguments, [&] {
        close(STDIN_FILENO);
        return OpenOnto(STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC) &&
               OpenOnto(STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC) &&
               (input == StandardInput::kClosed || OpenOnto(STDIN_FILENO, "/dev/null", O_RDONLY));
    });
    ToolRun run;
    WaitForExit(child, run);
    run.out = ReadFileBytes(outPath);
    run.err = ReadFileBytes(errPath);
    return run;
}

ToolRun RunToolWithOpenFiles(const std::string& program, const std::string& folder, int inherited,
                             unsigned long limit) {
    ScratchFolder capture;
    const std::string outPath = capture / "stdout";
    const std::string errPath = capture / "stderr";
    const pid_t child = StartTool(program, folder, {}, [&] {
        close(STDIN_FILENO);
        if (!OpenOnto(STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC) ||
            !OpenOnto(STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC) ||
            !OpenOnto(STDIN_FILENO, "/dev/null", O_RDONLY)) {
            return false;
        }
        // Whatever this test program holds is left behind; the child keeps
        // the standard streams and `inherited` more.
        for (int fd = STDERR_FILENO + 1; fd < 4096; ++fd) {
            close(fd);
        }
        for (int fd = STDERR_FILENO + 1; fd <= STDERR_FILENO + inherited; ++fd) {
            if (!OpenOnto(fd, "/dev/null", O_RDONLY)) {
                return false;
            }
        }
        // The limit comes last, since the opens above could fail under it; descriptors already
        // open stay open even when it is lower. The hard limit is set too, so the program cannot
        // raise its own limit again without privileges.
        const rlimit files{limit, limit};
        return setrlimit(RLIMIT_NOFILE, &files) == 0;
    });
    ToolRun run;
    WaitForExit(child, run);
    run.out = ReadFileBytes(outPath);
    run.err = ReadFileBytes(errPath);
    return run;
}

ToolRun RunToolAtText(const std::string& program, const std::string& folder, const std::string& text,
                      const std::function<void(int processId)>& atText) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The smallest pipe Linux makes, so that the program cannot run far
    // past `text` while this process does not read.
    fcntl(fromChild[1], F_SETPIPE_SZ, 4096);
    const pid_t child = StartTool(program, folder, {}, [&] {
        // Were the child to keep its copy of this writing end, it would never see the end of its
        // own input. Standard error is left as this process has it, so `err` stays empty.
        close(toChild[1]);
        close(fromChild[0]);
        return dup2(toChild[0], STDIN_FILENO) >= 0 && dup2(fromChild[1], STDOUT_FILENO) >= 0;
    });
    // The parent gives up the child's ends. While it held the writing end of the output pipe, the
    // read below would never report the end.
    close(toChild[0]);
    close(fromChild[1]);
    ToolRun run;
    bool reached = false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fromChild[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        run.out.append(buffer, static_cast<size_t>(got));
        // The search covers everything received so far, so a `text` split between two reads is
        // still found. `reached` makes sure that `atText` is called and the key sent once, even if
        // `text` is printed again.
        if (!reached && run.out.find(text) != std::string::npos) {
            reached = true;
            atText(child);
            // A program that has ended closed its end of the pipe:
            // the write then fails instead of ending this process.
            const auto previous = signal(SIGPIPE, SIG_IGN);
            const char key = 'x';
            const bool sent = write(toChild[1], &key, 1) == 1;
            signal(SIGPIPE, previous);
            if (!sent) {
                break;
            }
        }
    }
    // Closed before the wait, so that a program still reading its input meets the end of it
    // instead of leaving both sides waiting.
    close(toChild[1]);
    close(fromChild[0]);
    WaitForExit(child, run);
    return run;
}

ToolRun RunToolAndSignal(const std::string& program, const std::string& folder, int delayMilliseconds,
                         int signalNumber) {
    const pid_t child = StartTool(program, folder, {}, [] {
        close(STDIN_FILENO);
        return OpenOnto(STDOUT_FILENO, "/dev/null", O_WRONLY) && OpenOnto(STDERR_FILENO, "/dev/null", O_WRONLY);
    });
    // The delay counts from the fork, so it includes the child's setup and exec. 1500 milliseconds
    // become 1 second and 500,000,000 nanoseconds.
    timespec delay{delayMilliseconds / 1000, (delayMilliseconds % 1000) * 1000000L};
    // An interrupted sleep leaves the remaining time in `delay`, so the next turn sleeps only for
    // the rest.
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
    kill(child, signalNumber);  // harmless if it has already ended: not reaped yet
    ToolRun run;
    WaitForExit(child, run);
    return run;
}

int RunToolWithoutOutput(const std::string& program, const std::string& folder) {
    const pid_t child = StartTool(program, folder, {}, [] {
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        // If descriptor 0 is still open here, the open lands on 1, now free; OpenOnto copies it to
        // 0 and closes 1 again, so standard output stays closed.
        return OpenOnto(STDIN_FILENO, "/dev/null", O_RDONLY);
    });
    ToolRun run;
    WaitForExit(child, run);
    return run.exitStatus;
}

ToolRun RunToolOnTerminal(const std::string& program, const std::string& folder) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const std::string terminalPath = ptsname(terminal);
    ScratchFolder capture;
    const std::string errPath = capture / "stderr";
    const pid_t child = StartTool(program, folder, {}, [&] {
        close(STDIN_FILENO);
        // setsid takes the child out of this process's session and away from its controlling
        // terminal, before it opens the new one.
        return setsid() >= 0 && OpenOnto(STDOUT_FILENO, terminalPath.c_str(), O_WRONLY) &&
               OpenOnto(STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    });
    ToolRun run;
    // Nobody reads the terminal until the child has ended, so a run that printed more than it can
    // hold would never finish.
    WaitForExit(child, run);
    // The few lines of a run fit the terminal's buffer; read what is there.
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(terminal, buffer, sizeof buffer)) > 0) {
        run.out.append(buffer, static_cast<size_t>(got));
    }
    close(terminal);
    run.err = ReadFileBytes(errPath);
    return run;
}

ToolRun RunToolWithErrorsInOutput(const std::string& program, const std::string& folder, SharedOutput where) {
    ScratchFolder capture;
    const std::string outPath = capture / "output";
    int ends[2] = {-1, -1};
    if (where == SharedOutput::kPipe && pipe(ends) != 0) {
        throw std::runtime_error("no pipe");
    }
    const pid_t child = StartTool(program, folder, {}, [&] {
        close(STDIN_FILENO);
        if (where == SharedOutput::kPipe) {
            close(ends[0]);
            return dup2(ends[1], STDOUT_FILENO) >= 0 && dup2(ends[1], STDERR_FILENO) >= 0 && close(ends[1]) == 0;
        }
        // Both descriptors share one open file and so one write position. Opened twice, the file
        // would have two positions, and the streams would write over each other.
        return OpenOnto(STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC) &&
               dup2(STDOUT_FILENO, STDERR_FILENO) >= 0;
    });
    ToolRun run;
    if (where == SharedOutput::kPipe) {
        // Without this the loop would never see the end of the pipe, as this process would still
        // count as a writer.
        close(ends[1]);
        char buffer[4096];
        ssize_t got = 0;
        // An interrupted read appends nothing and is tried again; 0, the end, or another error
        // stops the loop.
        while ((got = read(ends[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            run.out.append(buffer, got > 0 ? static_cast<size_t>(got) : 0);
        }
        close(ends[0]);
    }
    WaitForExit(child, run);
    if (where == SharedOutput::kFile) {
        run.out = ReadFileBytes(outPath);
    }
    return run;
}

#include "run_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "fixture_images.h"
#include "scratch_folder.h"

ToolRun RunTool(const std::string& program, const std::string& folder, const std::vector<std::string>& arguments,
                StandardInput input) {
    ScratchFolder capture;  // outside the game folder, so it never shows up there
    const std::string outPath = capture / "stdout";
    const std::string errPath = capture / "stderr";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        close(STDIN_FILENO);
        if (input == StandardInput::kEmpty) {
            open("/dev/null", O_RDONLY);  // lowest free descriptor: 0
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    ToolRun run;
    if (WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    run.out = ReadFileBytes(outPath);
    run.err = ReadFileBytes(errPath);
    return run;
}

namespace {

int WaitForExit(pid_t child, ToolRun& run) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return status;
}

}  // namespace

ToolRun RunToolAtPrompt(const std::string& program, const std::string& folder, const std::string& prompt,
                        const std::function<void()>& atPrompt) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        close(toChild[1]);
        close(fromChild[0]);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    ToolRun run;
    bool prompted = false;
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
        if (!prompted && run.out.size() >= prompt.size() &&
            run.out.compare(run.out.size() - prompt.size(), prompt.size(), prompt) == 0) {
            prompted = true;
            atPrompt();
            const char key = 'x';
            if (write(toChild[1], &key, 1) != 1) {
                break;
            }
        }
    }
    close(toChild[1]);
    close(fromChild[0]);
    WaitForExit(child, run);
    return run;
}

ToolRun RunToolAndSignal(const std::string& program, const std::string& folder, int delayMilliseconds,
                         int signalNumber) {
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(STDIN_FILENO);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    timespec delay{delayMilliseconds / 1000, (delayMilliseconds % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
    kill(child, signalNumber);  // harmless if it has already ended: not reaped yet
    ToolRun run;
    WaitForExit(child, run);
    return run;
}

int RunToolWithoutOutput(const std::string& program, const std::string& folder) {
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        const int empty = open("/dev/null", O_RDONLY);
        if (empty < 0 || dup2(empty, STDIN_FILENO) < 0) {
            _exit(127);
        }
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ToolRun run;
    WaitForExit(child, run);
    return run.exitStatus;
}

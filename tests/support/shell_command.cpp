/*
 * Quotes text as one /bin/sh word and runs commands under timeout, reading both merged streams
 * through popen.
 */
#include "shell_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace slidora::test {

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Each single quote closes the quoted word, adds an escaped quote and reopens it: it's
        // becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

ShellResult RunShellCommand(const std::string& command, int timeoutSeconds) {
    const std::string line = "timeout -k 5 " + std::to_string(timeoutSeconds) + " /bin/sh -c " +
                             ShellQuote(command) + " 2>&1 </dev/null";
    ShellResult result;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // A command ended by a signal reports -1 rather than a code.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace slidora::test

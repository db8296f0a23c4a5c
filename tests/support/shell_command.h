#pragma once

#include <string>

namespace slidora::test {

struct ShellResult {
    int exitCode = -1;   // 124 when stopped at the time limit, -1 when it could not be started
    std::string output;  // standard output and error together
};

// Runs a command line through /bin/sh with nothing on standard input, killed after timeoutSeconds
// (and forcibly 5 s later) so that a hung tool fails the test instead of stalling the run.
ShellResult RunShellCommand(const std::string& command, int timeoutSeconds = 300);

// Quotes text as one word for /bin/sh.
std::string ShellQuote(const std::string& text);

}  // namespace slidora::test

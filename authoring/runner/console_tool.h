#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace slidora {

// The command interpreter every tool command line starts with.
inline constexpr const char* kShellPrefix = "/bin/sh -c ";

// Time limit meaning "wait until the tool's output ends".
inline constexpr std::uint32_t kNoTimeLimit = 0xFFFFFFFFu;

// Variables set for the tool on top of this process's environment.
using ToolEnvironment = std::map<std::string, std::string>;

// Runs one command line through the POSIX shell with no terminal and stdin on /dev/null, collecting
// everything the tool writes to standard output and standard error (one pipe, so both interleave in the
// order written). Returns when the output has ended, i.e. when the tool and every program it started
// that kept the pipe have ended, or when timeLimitMs has passed.
//
// commandLine normally starts with kShellPrefix followed by the shell command; a line without that
// prefix is run by the shell as it stands. The result turns every LF into CR LF and drops every CR.
// On a time-out the tool's whole process group is killed and the result is "Process is terminated.\r\n"
// followed by the output captured so far. The exit code is not examined: a missing tool yields the
// shell's own message as the output. Throws std::system_error when the pipe, the reader thread or the
// process cannot be created (a working directory that cannot be entered counts as the process), and
// std::invalid_argument, before anything has started, when the command line or an environment value holds
// a NUL byte or an environment name is empty or holds '=' or NUL.
// workingDirectory, when not empty, is the tool's current directory; this process's never changes.
std::string RunConsoleTool(const std::string& commandLine, std::uint32_t timeLimitMs = kNoTimeLimit,
                           const ToolEnvironment& environment = {}, const std::string& workingDirectory = {});

// Quotes text as one shell word (single quotes; an embedded quote becomes '\'').
std::string ShellQuote(const std::string& text);

// Applies the byte rules of the tool output to one chunk: LF becomes CR LF, CR is dropped.
void AppendToolBytes(std::string& output, const char* data, std::size_t size);

}  // namespace slidora

#pragma once
// Where the running program lives, to find the data directory beside it.
#include <filesystem>
#include <optional>
#include <string>

// Full file name of the running executable as the system reports it; empty when unknown.
std::string runningExecutableName();

// Canonical directory holding the executable named exeName (or, when that is empty, the
// working directory joined with argv0); nothing when it cannot be resolved.
std::optional<std::filesystem::path> executableDir(const std::string& exeName, const char* argv0);

#pragma once
// Opens the files the game reads, safely whatever lies at their path: only a regular file
// (links followed) of at most a size cap fitting its kind is opened; a FIFO, a device or a
// directory is refused at once, never waited on.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace zeph {

constexpr std::uintmax_t MiB = 1024 * 1024;
// Far above anything the game ships (its largest JSON file is a few kilobytes, its largest
// picture well under a megabyte), far below what would strain memory.
constexpr std::uintmax_t MaxJsonFileBytes = 4 * MiB;
constexpr std::uintmax_t MaxPictureFileBytes = 64 * MiB;
constexpr std::uintmax_t MaxSoundFileBytes = 32 * MiB;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using DataFile = std::unique_ptr<std::FILE, FileCloser>;

// The open file, or null with `error` saying why ("No such file or directory", "a FIFO,
// not a regular file", "larger than 4 MiB", ...).
DataFile openDataFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& error);

// The whole file in `text`; false, `text` empty and `error` saying why, for a file that
// cannot be opened as above, outgrows the cap while it is read, or cannot be read through.
bool readDataFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& text,
                  std::string& error);

} // namespace zeph

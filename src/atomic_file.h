#pragma once
// Writes a file so that it is always whole on disk: the text goes into a temporary file beside
// it, is flushed to the disk, and the temporary file is renamed over the real one.
#include <filesystem>
#include <string>

// The temporary file's name: the file's own followed by ".tmp".
std::filesystem::path temporaryFileFor(const std::filesystem::path& file);

// True once `file` holds `text`. Otherwise the file is as it was, no temporary file is left,
// and `failure` says what went wrong ("cannot create ...", "writing ... failed: ...", or why
// the rename failed).
bool writeFileAtomically(const std::filesystem::path& file, const std::string& text, std::string& failure);

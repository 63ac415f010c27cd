#pragma once
// The one way every data file is read as JSON, so the game and its tools agree on what a
// valid file is: comments allowed; a UTF-8 byte-order mark skipped; no trailing commas,
// no leading '+', nothing after the root value, no nesting deeper than MaxJsonDepth.
#include <json/value.h>

#include <filesystem>
#include <string>

namespace zeph {

constexpr unsigned MaxJsonDepth = 1000;

// Parses the whole of `text`. On success `out` holds the document; on failure `out` is left
// as it was and `error` says where and what ("* Line L, Column C\n  reason\n").
bool parseJson(const std::string& text, Json::Value& out, std::string& error);

// Reads the whole file into `text`. False, with `error` saying why ("Is a directory", or the
// system's reason), for a file that cannot be opened or read through; `text` is then empty.
bool readWholeFile(const std::filesystem::path& file, std::string& text, std::string& error);

} // namespace zeph

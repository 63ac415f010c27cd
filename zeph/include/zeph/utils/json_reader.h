#pragma once
// The one way every data file is read as JSON, so the game and its tools agree on what a
// valid file is: the JSON grammar exactly (no trailing commas, no leading '+' or zeros, no
// raw control characters in strings, strings in UTF-8, nothing after the root value, NUL
// bytes included), plus comments; a UTF-8 byte-order mark skipped; no nesting deeper than
// MaxJsonDepth.
#include <json/value.h>

#include <string>

namespace zeph {

constexpr unsigned MaxJsonDepth = 1000;

// Parses the whole of `text`. On success `out` holds the document; on failure `out` is left
// as it was and `error` says where and what ("* Line L, Column C\n  reason\n"). Never throws.
bool parseJson(const std::string& text, Json::Value& out, std::string& error);

// An error of parseJson on one line: "* Line L, Column C: reason".
std::string jsonErrorLine(const std::string& error);

// `text` as it may go into a log line: at most `maxBytes` of it, then "..." when cut, NUL
// bytes shown as \0, so that a file cannot fill the log through one name or value.
std::string logText(const std::string& text, size_t maxBytes = 200);

} // namespace zeph

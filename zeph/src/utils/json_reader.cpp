#include "zeph/utils/json_reader.h"

#include <json/reader.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <system_error>

namespace zeph {

namespace {

std::unique_ptr<Json::CharReader> makeReader()
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["allowComments"] = true;
    builder["allowTrailingCommas"] = false;
    builder["strictRoot"] = false;
    builder["allowDroppedNullPlaceholders"] = false;
    builder["allowNumericKeys"] = false;
    builder["allowSingleQuotes"] = false;
    builder["stackLimit"] = MaxJsonDepth;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = false;
    builder["allowSpecialFloats"] = false;
    builder["skipBom"] = false; // done here, so the reported columns count from the mark's end
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

std::string location(std::string_view text, size_t offset)
{
    unsigned line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return "* Line " + std::to_string(line) + ", Column " + std::to_string(offset - lineStart + 1) + "\n";
}

// The parser takes "+1" as a number; JSON does not. Outside strings and comments a '+' is
// valid only as an exponent's sign. Returns the offset of the first other '+', or npos.
size_t findLeadingPlus(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) return std::string_view::npos;
            i = end + 1;
        } else if (c == '+' && (i == 0 || (text[i - 1] != 'e' && text[i - 1] != 'E'))) {
            return i;
        }
    }
    return std::string_view::npos;
}

} // namespace

bool parseJson(const std::string& text, Json::Value& out, std::string& error)
{
    std::string_view body(text);
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);

    // One reader per call: a CharReader keeps state and the loaders run on several threads.
    const std::unique_ptr<Json::CharReader> reader = makeReader();
    Json::Value value;
    std::string errors;
    try {
        if (!reader->parse(body.data(), body.data() + body.size(), &value, &errors)) {
            error = errors;
            return false;
        }
    } catch (const Json::Exception&) {
        error = "* Nesting deeper than " + std::to_string(MaxJsonDepth) + " levels\n";
        return false;
    }
    const size_t plus = findLeadingPlus(body);
    if (plus != std::string_view::npos) {
        error = location(body, plus) + "  A number may not start with '+'.\n";
        return false;
    }
    out.swap(value);
    return true;
}

bool readWholeFile(const std::filesystem::path& file, std::string& text, std::string& error)
{
    text.clear();
    // A directory opens as a stream and then fails (or throws) on the first read.
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        error = std::strerror(EISDIR);
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        in.setstate(std::ios::badbit);
    }
    if (in.bad()) {
        error = std::strerror(errno ? errno : EIO);
        text.clear();
        return false;
    }
    return true;
}

} // namespace zeph

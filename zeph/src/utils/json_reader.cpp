/*
 * Reads JSON text in two passes and shapes the error and log strings that go with it. parseJson()
 * drops a leading byte order mark, runs a strict scanner over the rest and hands the same bytes to
 * jsoncpp only if the scanner found no fault. The scanner moves one cursor forward and stops at
 * the first fault, reported with line and column. The caller's value changes only on success, its
 * error string only on failure.
 */
#include "zeph/utils/json_reader.h"

#include <json/reader.h>

#include <memory>
#include <string_view>
#include <vector>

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
    // A scalar inside the deepest allowed container counts as one more nested value, hence the
    // extra level: [[7]] has two containers but three nested values.
    builder["stackLimit"] = MaxJsonDepth + 1;
    builder["failIfExtra"] = true;
    // A repeated key is not an error: the later value replaces the earlier one.
    builder["rejectDupKeys"] = false;
    builder["allowSpecialFloats"] = false;
    builder["skipBom"] = false; // done here, so the reported columns count from the mark's end
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

std::string location(std::string_view text, size_t offset)
{
    unsigned line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return "* Line " + std::to_string(line) + ", Column " + std::to_string(offset - lineStart + 1) + "\n";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Checks the grammar the parser below is lax about, without recursion, so that nesting is
// bounded before the parser's own recursion starts. Finds the first fault, or none.
class GrammarCheck {
public:
    // Only a view is kept, so the text must outlive the checker.
    explicit GrammarCheck(std::string_view text) : _t(text) {}

    // Empty when the text is valid JSON with comments; else the located reason.
    std::string run()
    {
        std::vector<char> open; // the closing bracket each open container waits for
        bool wantValue = true;
        for (;;) {
            if (!skipSpace()) return _error;
            // For {"a":[1]}, value() opens the object and reads its key, the next round opens the
            // array and the next reads 1. Then ']' and '}' each pop one bracket, and the root is
            // complete once the stack is empty.
            if (wantValue) {
                if (!value(open)) return _error;
                wantValue = _keyPending; // an object just opened expects its first member
                _keyPending = false;
                continue;
            }
            if (open.empty()) {
                if (_i == _t.size()) return {};
                fail("Extra data after the root value.");
                return _error;
            }
            if (_i == _t.size()) {
                fail("The document ends before its last bracket is closed.");
                return _error;
            }
            const char c = _t[_i];
            if (c == open.back()) {
                open.pop_back();
                ++_i;
            } else if (c == ',') {
                ++_i;
                if (!skipSpace()) return _error;
                // Tested here because the bracket in [1,] would otherwise be reported only as a
                // missing value.
                if (_i < _t.size() && _t[_i] == open.back()) {
                    fail("A trailing comma is not allowed.");
                    return _error;
                }
                if (open.back() == '}' && !memberKey()) return _error;
                wantValue = true;
            } else {
                fail(open.back() == '}' ? "Expected ',' or '}'." : "Expected ',' or ']'.");
                return _error;
            }
        }
    }

private:
    // Returns false so that callers can fail and leave in one statement. The text built here is
    // never empty, which lets run() use an empty string for success.
    bool fail(const char* reason)
    {
        _error = location(_t, _i) + "  " + reason + "\n";
        return false;
    }

    // False means an unclosed block comment. A '/' that starts no comment stays under the cursor,
    // and the caller refuses it.
    bool skipSpace()
    {
        while (_i < _t.size()) {
            const char c = _t[_i];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++_i;
            } else if (c == '/' && _i + 1 < _t.size() && _t[_i + 1] == '/') {
                while (_i < _t.size() && _t[_i] != '\n') ++_i;
            } else if (c == '/' && _i + 1 < _t.size() && _t[_i + 1] == '*') {
                const size_t end = _t.find("*/", _i + 2);
                if (end == std::string_view::npos) return fail("A comment is not closed.");
                _i = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // One value at _i; a bracket opens a container (its contents follow in run()).
    bool value(std::vector<char>& open)
    {
        if (_i == _t.size()) return fail("Expected a value.");
        const char c = _t[_i];
        if (c == '{' || c == '[') {
            // Tested before the bracket is consumed, so an empty container one level too deep is
            // refused too, and the report points at its bracket.
            if (open.size() >= MaxJsonDepth) return fail("Nesting deeper than 1000 levels.");
            const char close = c == '{' ? '}' : ']';
            ++_i;
            if (!skipSpace()) return false;
            // An empty container is finished here and never pushed, so _keyPending stays false and
            // run() does not ask for a value.
            if (_i < _t.size() && _t[_i] == close) {
                ++_i;
                return true;
            }
            open.push_back(close);
            if (close == '}' && !memberKey()) return false;
            _keyPending = true; // the first member's value or the first element follows
            return true;
        }
        if (c == '"') return string();
        if (c == '-' || isDigit(c)) return number();
        if (c == '+') return fail("A number may not start with '+'.");
        // Only the word itself is matched: in truex the x is left for run(), which rejects it as
        // neither a comma nor a bracket.
        for (const std::string_view word : {"true", "false", "null"})
            if (_t.substr(_i, word.size()) == word) {
                _i += word.size();
                return true;
            }
        return fail("Expected a value.");
    }

    // A member's key and its colon; its value follows.
    bool memberKey()
    {
        if (_i == _t.size() || _t[_i] != '"') return fail("Expected a member name in double quotes.");
        if (!string() || !skipSpace()) return false;
        if (_i == _t.size() || _t[_i] != ':') return fail("Expected ':' after a member name.");
        ++_i;
        return true;
    }

    // Scans without converting; -0.5e+3 is taken as '-', '0', '.5' and 'e+3'. value() calls this
    // with the cursor on '-' or a digit, so the first read is in range.
    bool number()
    {
        const size_t start = _i;
        if (_t[_i] == '-') ++_i;
        if (_i == _t.size() || !isDigit(_t[_i])) return failAt(start, "A number needs a digit after '-'.");
        if (_t[_i] == '0' && _i + 1 < _t.size() && isDigit(_t[_i + 1]))
            return failAt(start, "A number may not start with '0' followed by digits.");
        while (_i < _t.size() && isDigit(_t[_i])) ++_i;
        if (_i < _t.size() && _t[_i] == '.') {
            ++_i;
            if (_i == _t.size() || !isDigit(_t[_i])) return failAt(start, "A number needs a digit after '.'.");
            while (_i < _t.size() && isDigit(_t[_i])) ++_i;
        }
        if (_i < _t.size() && (_t[_i] == 'e' || _t[_i] == 'E')) {
            ++_i;
            if (_i < _t.size() && (_t[_i] == '+' || _t[_i] == '-')) ++_i;
            if (_i == _t.size() || !isDigit(_t[_i])) return failAt(start, "A number needs a digit in its exponent.");
            while (_i < _t.size() && isDigit(_t[_i])) ++_i;
        }
        return true;
    }

    // Moves the cursor back so the report names the start of the number, not the character that
    // broke it.
    bool failAt(size_t offset, const char* reason)
    {
        _i = offset;
        return fail(reason);
    }

    bool string()
    {
        ++_i; // the opening quote
        while (_i < _t.size()) {
            const auto c = static_cast<unsigned char>(_t[_i]);
            if (c == '"') {
                ++_i;
                return true;
            }
            if (c < 0x20) return fail("A control character in a string must be escaped.");
            if (c == '\\') {
                if (_i + 1 == _t.size()) break;
                const char e = _t[_i + 1];
                if (e == 'u') {
                    // The cursor has not moved yet, so a bad digit is reported at the backslash.
                    for (size_t k = 2; k < 6; ++k)
                        if (_i + k >= _t.size() || !isHex(_t[_i + k]))
                            return fail("A \\u escape needs four hexadecimal digits.");
                    _i += 6;
                } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
                    _i += 2;
                } else {
                    return fail("Unknown escape in a string.");
                }
                continue;
            }
            if (c < 0x80) {
                ++_i;
                continue;
            }
            const size_t length = utf8Length();
            if (length == 0) return fail("A string holds bytes that are not UTF-8.");
            _i += length;
        }
        return fail("A string is not closed.");
    }

    // The length of the well-formed UTF-8 sequence of two to four bytes at _i, or 0.
    size_t utf8Length() const
    {
        // Past the end this gives 0, which is no continuation byte, so a sequence cut off by the
        // end of the text is refused without further bounds tests.
        const auto at = [&](size_t k) { return _i + k < _t.size() ? static_cast<unsigned char>(_t[_i + k]) : 0u; };
        const unsigned b0 = at(0), b1 = at(1);
        const auto cont = [&](size_t k) { return (at(k) & 0xC0) == 0x80; };
        // Leads C0 and C1 could only start overlong forms, so they are left out. The same reason
        // sets the lower bounds after E0 and F0 below; the upper bounds keep out surrogates after
        // ED and values above U+10FFFF after F4. So E2 82 AC gives 3, and ED A0 80 gives 0.
        if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
        if (b0 >= 0xE0 && b0 <= 0xEF) {
            const bool ok = (b0 == 0xE0 ? b1 >= 0xA0 : b0 == 0xED ? b1 < 0xA0 : true) && cont(1) && cont(2);
            return ok ? 3 : 0;
        }
        if (b0 >= 0xF0 && b0 <= 0xF4) {
            const bool ok = (b0 == 0xF0 ? b1 >= 0x90 : b0 == 0xF4 ? b1 < 0x90 : true) && cont(1) && cont(2) && cont(3);
            return ok ? 4 : 0;
        }
        return 0;
    }

    std::string_view _t;
    size_t _i = 0;
    // Set by value() when it leaves a container open, cleared by run() right after; it covers
    // array elements as well as member values.
    bool _keyPending = false;
    std::string _error;
};

} // namespace

bool parseJson(const std::string& text, Json::Value& out, std::string& error)
{
    std::string_view body(text);
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);

    try {
        std::string fault = GrammarCheck(body).run();
        if (!fault.empty()) {
            error = std::move(fault);
            return false;
        }
        // One reader per call: a CharReader keeps state and the loaders run on several threads.
        const std::unique_ptr<Json::CharReader> reader = makeReader();
        // Parsed into a local value, so a parse that stops midway cannot leave a partial document
        // in out.
        Json::Value value;
        std::string errors;
        if (!reader->parse(body.data(), body.data() + body.size(), &value, &errors)) {
            error = errors;
            return false;
        }
        out.swap(value);
        return true;
    } catch (const std::exception& e) {
        // Out of memory, or a limit of the parser's that the check above did not foresee.
        error = "* Line 1, Column 1\n  The document cannot be read: " + std::string(e.what()) + "\n";
        return false;
    }
}

std::string jsonErrorLine(const std::string& error)
{
    std::string out;
    for (size_t i = 0; i < error.size(); ++i) {
        if (error[i] != '\n') {
            out += error[i];
            continue;
        }
        while (i + 1 < error.size() && error[i + 1] == ' ') ++i;
        if (i + 1 < error.size()) out += ": ";
    }
    return out;
}

// The limit is tested before each byte and the dots come on top of it: with maxBytes 3, "abcd"
// gives "abc..." while "abc" stays whole. A NUL counts as the two characters written for it.
std::string logText(const std::string& text, size_t maxBytes)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (out.size() >= maxBytes) return out + "...";
        if (text[i] == '\0')
            out += "\\0";
        else
            out += text[i];
    }
    return out;
}

} // namespace zeph

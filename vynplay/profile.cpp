/*
 * Reads and writes "key=value" entries under "[section]" headers in a text settings file. Load
 * turns the file into lines and remembers its line-end style and whether it ended with one.
 * FindSection and FindKey then locate the first matching header and key, comparing ASCII letters
 * without case. ReadProfileString falls back when the file, the section or the key is missing.
 * WriteProfileString replaces or inserts one line and then writes the whole file back through
 * Store. Every call reloads the file, and no state is kept between calls.
 */
#include "profile.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace vynplay {
namespace {

// Store uses newline and ends_with_newline to write lines back with the line ends they had.
struct ProfileText {
    std::vector<std::string> lines;  // without line ends
    std::string newline = "\n";      // the file's own line end
    bool ends_with_newline = true;
};

// Gives nullopt only when the file cannot be opened; an empty file gives no lines.
std::optional<ProfileText> Load(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();

    ProfileText profile;
    // "a\nb" gives false and "a\n" gives true; an empty file counts as ending with a line end.
    profile.ends_with_newline = text.empty() || text.back() == '\n';
    std::size_t start = 0;
    // A final '\n' adds no empty line, because start then reaches the size: "a\n" gives {"a"},
    // while "a\n\n" gives {"a", ""}.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            // Only the first line decides the style, so "x\r\ny\n" is written back with "\r\n"
            // after both lines. A '\r' is still stripped from every later line.
            if (profile.lines.empty()) profile.newline = "\r\n";
        }
        profile.lines.push_back(std::move(line));
        start = end + 1;
    }
    return profile;
}

bool Store(const std::string &file, const ProfileText &profile) {
    // Written beside the target and renamed over it, so that a failed write
    // never leaves the user's settings half written.
    const std::string temporary = file + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        // Each line but the last gets a line end; the last gets one only when ends_with_newline is
        // set.
        for (std::size_t i = 0; i < profile.lines.size(); ++i) {
            out << profile.lines[i];
            if (i + 1 < profile.lines.size() || profile.ends_with_newline) out << profile.newline;
        }
        // A failed flush removes the temporary file, leaving the target as it was.
        if (!out.flush()) {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    // When the rename fails, the temporary file is removed and the old file stays in place.
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Only spaces and tabs are stripped; a line of blanks gives an empty string.
std::string Trim(const std::string &text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Bytes outside 'A' to 'Z', including non-ASCII ones, are compared unchanged.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "Volume" matches "VOLUME", but names of different lengths never match.
bool SameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// The section name of a "[name]" line.
std::optional<std::string> SectionOf(const std::string &line) {
    // Text after the first ']' is ignored, so "[ Main ] x" gives "Main", and "[]" gives an empty
    // name.
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
    const auto close = trimmed.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(trimmed.substr(1, close - 1));
}

bool IsComment(const std::string &line) {
    const std::string trimmed = Trim(line);
    return !trimmed.empty() && trimmed.front() == ';';
}

// The key of a "key=value" line.
std::optional<std::string> KeyOf(const std::string &line) {
    // A commented line is never a key, even when it holds '='.
    if (IsComment(line)) return std::nullopt;
    const auto equals = line.find('=');
    if (equals == std::string::npos) return std::nullopt;
    // The key ends at the first '=', so "a = b=c" has key "a".
    return Trim(line.substr(0, equals));
}

std::string ValueOf(const std::string &line) {
    // Only lines that FindKey matched reach here, so they hold an '='. The value is everything
    // after the first '=', trimmed. A matching pair of outer quotes is removed, so "\"x\"" gives
    // x, while "'x\"" stays as it is.
    std::string value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// Lines [begin, end) of the section's body, or nullopt when it is missing.
struct Span {
    std::size_t begin;
    std::size_t end;
};
// Only the first section of that name counts, and its body runs to the next header or to the end
// of the file.
std::optional<Span> FindSection(const ProfileText &profile, const std::string &section) {
    for (std::size_t i = 0; i < profile.lines.size(); ++i) {
        const auto name = SectionOf(profile.lines[i]);
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < profile.lines.size() && !SectionOf(profile.lines[end])) ++end;
        return Span{i + 1, end};
    }
    return std::nullopt;
}

// The first matching key in the span wins, and later duplicates are never read.
std::optional<std::size_t> FindKey(const ProfileText &profile, Span span, const std::string &key) {
    for (std::size_t i = span.begin; i < span.end; ++i) {
        const auto name = KeyOf(profile.lines[i]);
        if (name && SameName(*name, key)) return i;
    }
    return std::nullopt;
}

}  // namespace

// The file is read again on each call; any failure along the way gives the fallback.
std::string ReadProfileString(const std::string &file, const std::string &section,
                              const std::string &key, const std::string &fallback) {
    const auto profile = Load(file);
    if (!profile) return fallback;
    const auto span = FindSection(*profile, section);
    if (!span) return fallback;
    const auto line = FindKey(*profile, *span, key);
    if (!line) return fallback;
    return ValueOf(profile->lines[*line]);
}

bool WriteProfileString(const std::string &file, const std::string &section,
                        const std::string &key, const std::string &value) {
    // A file that is missing or cannot be read starts as an empty profile, so writing creates it.
    ProfileText profile = Load(file).value_or(ProfileText{});
    // The value is written without quotes; a value wrapped in matching quotes would lose them when
    // read back.
    const std::string entry = key + "=" + value;
    const auto span = FindSection(profile, section);
    if (!span) {
        // A missing section is appended at the end of the file with the entry as its only line.
        profile.lines.push_back("[" + section + "]");
        profile.lines.push_back(entry);
        profile.ends_with_newline = true;
        return Store(file, profile);
    }
    if (const auto line = FindKey(profile, *span, key)) {
        // The key keeps its place in the section, but its spelling and spacing become those passed
        // in.
        profile.lines[*line] = entry;
        return Store(file, profile);
    }
    // A new key goes after the section's last line that is not blank.
    std::size_t at = span->end;
    while (at > span->begin && Trim(profile.lines[at - 1]).empty()) --at;
    profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
    // When the entry became the last line of the file, the file is written ending with a line end.
    if (at == profile.lines.size() - 1) profile.ends_with_newline = true;
    return Store(file, profile);
}

}  // namespace vynplay

#include "profile.h"

#include <optional>
#include <vector>

#include "settings_file.h"

namespace vynplay {
namespace {

// One line of the file: its text and its own line end ("\n", "\r\n", a lone
// "\r" or nothing at the end of the file), written back as they were.
struct Line {
    std::string text;
    std::string end;
};

using ProfileText = std::vector<Line>;

// New lines end in CR LF when the file's first line does, else in LF.
std::string NewLineEnd(const ProfileText &profile) {
    return !profile.empty() && profile.front().end == "\r\n" ? "\r\n" : "\n";
}

ProfileText Parse(const std::string &bytes) {
    ProfileText profile;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t feed = bytes.find('\n', start);
        const std::size_t stop = feed == std::string::npos ? bytes.size() : feed;
        Line line{bytes.substr(start, stop - start), feed == std::string::npos ? "" : "\n"};
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.end = feed == std::string::npos ? "\r" : "\r\n";
        }
        profile.push_back(std::move(line));
        start = stop + 1;
    }
    return profile;
}

std::string Join(const ProfileText &profile) {
    std::string bytes;
    for (const Line &line : profile) {
        bytes += line.text;
        bytes += line.end;
    }
    return bytes;
}

// nullopt when the file exists but cannot be read: it must not be replaced.
std::optional<ProfileText> Load(const std::string &file) {
    const auto bytes = ReadSettingsFile(file);
    if (!bytes) return std::nullopt;
    return Parse(*bytes);
}

std::string Trim(const std::string &text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// The section name of a "[name]" line.
std::optional<std::string> SectionOf(const std::string &line) {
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
    if (IsComment(line)) return std::nullopt;
    const auto equals = line.find('=');
    if (equals == std::string::npos) return std::nullopt;
    return Trim(line.substr(0, equals));
}

std::string ValueOf(const std::string &line) {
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
std::optional<Span> FindSection(const ProfileText &profile, const std::string &section) {
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const auto name = SectionOf(profile[i].text);
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < profile.size() && !SectionOf(profile[end].text)) ++end;
        return Span{i + 1, end};
    }
    return std::nullopt;
}

// Whether the name stands in a "[section]" or "key=value" line as itself and
// reads back as the same name.
bool CarriedAsName(const std::string &name) {
    if (name.find_first_of("=[]\r\n") != std::string::npos) return false;
    if (!name.empty() && name.front() == ';') return false;
    return Trim(name) == name;
}

bool CarriedAsValue(const std::string &value) { return value.find_first_of("\r\n") == std::string::npos; }

std::optional<std::size_t> FindKey(const ProfileText &profile, Span span, const std::string &key) {
    for (std::size_t i = span.begin; i < span.end; ++i) {
        const auto name = KeyOf(profile[i].text);
        if (name && SameName(*name, key)) return i;
    }
    return std::nullopt;
}

}  // namespace

std::string ReadProfileString(const std::string &file, const std::string &section,
                              const std::string &key, const std::string &fallback) {
    if (!CarriedAsName(section) || !CarriedAsName(key)) return fallback;
    const auto profile = Load(file);
    if (!profile) return fallback;
    const auto span = FindSection(*profile, section);
    if (!span) return fallback;
    const auto line = FindKey(*profile, *span, key);
    if (!line) return fallback;
    return ValueOf((*profile)[*line].text);
}

bool WriteProfileString(const std::string &file, const std::string &section,
                        const std::string &key, const std::string &value) {
    if (!CarriedAsName(section) || !CarriedAsName(key) || !CarriedAsValue(value)) return false;
    auto loaded = Load(file);
    if (!loaded) return false;
    ProfileText &profile = *loaded;
    const std::string entry = key + "=" + value;
    const auto span = FindSection(profile, section);
    if (const auto line = span ? FindKey(profile, *span, key) : std::nullopt) {
        // Already so, as when the player writes back what it read: nothing to write.
        if (profile[*line].text == entry) return true;
        profile[*line].text = entry;
        return ReplaceSettingsFile(file, Join(profile));
    }
    const std::string newline = NewLineEnd(profile);
    std::vector<Line> added;
    if (!span) added.push_back({"[" + section + "]", newline});
    added.push_back({entry, newline});
    // A new key goes after the section's last line that is not blank; a new
    // section at the end of the file.
    std::size_t at = profile.size();
    if (span) {
        at = span->end;
        while (at > span->begin && Trim(profile[at - 1].text).empty()) --at;
    }
    // The file's last line gets a line end if it had none.
    if (at > 0 && at == profile.size()) {
        std::string &end = profile[at - 1].end;
        if (end.empty()) end = newline;
        if (end == "\r") end += "\n";
    }
    profile.insert(profile.begin() + static_cast<std::ptrdiff_t>(at), added.begin(),
                         added.end());
    return ReplaceSettingsFile(file, Join(profile));
}

}  // namespace vynplay

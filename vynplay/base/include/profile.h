// The settings file: reading and writing single values of a profile file with
// the rules the player's users know from Windows. Sections and keys match
// without regard to ASCII letter case; names and values are trimmed of
// surrounding blanks, and a value in matching quotes loses them; a write
// changes or adds one line and keeps the rest of the file as it was.
//
// A section or key that the file's lines cannot carry as itself (one holding
// '=', '[', ']', CR or LF, beginning with ';', or with blanks around it) and a
// value holding CR or LF are never written: written, they would add sections
// or keys, or a line that the next read does not find, so that every later
// write would add it again.
#pragma once

#include <string>

namespace vynplay {

// The value of the key in the section, or the fallback when the file, the
// section or the key is missing, the file cannot be read, or the section or
// key is one the file cannot carry.
std::string ReadProfileString(const std::string &file, const std::string &section,
                              const std::string &key, const std::string &fallback);

// Sets the key in the section to the value, creating the file, the section or
// the key as needed. False, with the file left as it was, when the file cannot
// be read or written, or the section, key or value is one the file cannot
// carry.
bool WriteProfileString(const std::string &file, const std::string &section,
                        const std::string &key, const std::string &value);

}  // namespace vynplay

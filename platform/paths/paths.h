// Paths as the instrument's files and settings spell them ("Samplers\Pelk3\My Rack.CRK"):
// both "/" and "\" separate, and existing files are found whatever the case of a name.
//
//   std::string p = platform::paths::resolve(platform::paths::join(folder, "Samplers\\Pelk3"));
//   std::string log = platform::paths::change_extension(platform::paths::program_path(), "debug.txt");
//
// Every function takes UTF-8 text and returns native paths ("/" only). A drive letter
// ("D:") is an ordinary name here.
#pragma once

#include <string>
#include <string_view>

namespace platform::paths {

bool is_separator(char c);

// Both separators become "/", and runs of separators one. A trailing separator stays.
std::string to_native(std::string_view path);

// The native form of `path` with each existing component spelled as it is on disk: a
// component that does not exist with the given case is matched case-insensitively
// against its folder's entries (an exact match wins; among several others, the first in
// byte order). From the first component that matches nothing on, the rest is kept as
// given, so a file about to be created lands in the existing folder of any case.
std::string resolve(std::string_view path);

// True when `path` (resolved) names an existing entry / an existing folder.
bool exists(std::string_view path);
bool is_directory(std::string_view path);

// `a` and `b` with exactly one separator between them; `b` alone when it is absolute and
// `a` alone when `b` is empty.
std::string join(std::string_view a, std::string_view b);

// Last component (after the last separator of either kind); "" after a trailing separator.
std::string file_name(std::string_view path);

// Extension of the last component with its dot (".crk"), "" when it has none.
std::string extension(std::string_view path);

// The last component without its extension ("My Rack" of "D:\x\My Rack.crk").
std::string stem(std::string_view path);

// Native text before the last separator ("" when there is none; "/" for "/x").
std::string parent(std::string_view path);

// Replaces the extension of the last component (from its last dot) by `ext`, which
// carries its own dot, or appends `ext` when there is none: ("a/b.exe", ".ini") ->
// "a/b.ini", ("a/mixora", "debug.txt") -> "a/mixoradebug.txt".
std::string change_extension(std::string_view path, std::string_view ext);

// Full path of the running program and its folder (no trailing separator), from
// /proc/self/exe; "" when it cannot be read.
std::string program_path();
std::string program_folder();

// The file of the program or shared library that holds `address` (take a function of the
// caller's own library) as the dynamic loader names it: a library's full path, the
// program's as it was started; "" when no loaded file holds the address.
std::string loaded_object_path(const void* address);

}  // namespace platform::paths

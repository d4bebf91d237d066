// Path text helpers with Windows rules, as web pages know them: '\' and '/'
// both separate, a path may start with a drive ("C:") or a UNC share
// ("\\server\share"), and results are written with '\'. Pure string work,
// no file system.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamri::win32_path {

// The last part, trailing separators and a leading drive ignored. A
// non-empty `suffix` is cut off the end when the part ends with it and is
// longer than it.
std::string basename(std::string_view path, std::string_view suffix = {});
// Everything before the last part, as written: the root alone when nothing
// else is left ("C:\", "\\server\share\", "C:" for "C:name"), "." for a bare
// name.
std::string dirname(std::string_view path);
// The last part's extension from its last dot; "" when it has none, when
// that dot leads the part (".profile"), and for "..".
std::string extname(std::string_view path);
// Starts at a root: a separator, or a drive followed by one ("C:name" is
// relative to the drive's current folder).
bool is_absolute(std::string_view path);
// Collapses repeated separators, "." and ".." parts (never above a root);
// keeps a trailing separator; "." for an empty relative result.
std::string normalize(std::string_view path);
// The non-empty parts joined with '\', then normalised; "." for none. A
// first part that starts a UNC name keeps its two leading separators.
std::string join(std::span<const std::string> parts);
// A fully qualified path: the parts taken from right to left until one is
// rooted on a drive or share (a part naming another drive than the one
// found is skipped), in front of them `cwd` (or the found drive's root when
// `cwd` is on another drive). Normalised, without a trailing separator but
// at a root. Nothing when the parts need `cwd` and it is empty.
std::optional<std::string> resolve(std::span<const std::string> parts, std::string_view cwd);
// Whether Windows takes a path part for a device rather than a file: CON,
// PRN, AUX, NUL, COM0-COM9 and LPT0-LPT9 (also with a superscript 1, 2 or 3
// as the digit), CONIN$ and CONOUT$, in any case, also followed by spaces or
// by an extension ("nul.txt", "NUL .tar.gz").
bool is_device_name(std::string_view part);

}  // namespace tamri::win32_path

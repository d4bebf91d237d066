// Which shell commands the pages in a window may call. The definitions and
// the one grant are constant data built into the program; nothing changes
// them at run time.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tamri {

// Where a page comes from: one of the shell's own embedded pages, or any
// other address (the engine's interface on the loopback address included).
enum class PageKind { own, remote };

// One area of commands: those in its default set, and the others it defines.
struct PermissionArea {
    std::string_view name;
    std::span<const std::string_view> default_commands;
    std::span<const std::string_view> other_commands;
};

// The shell platform's core areas, whose default sets together make the
// default core set.
std::span<const PermissionArea> core_permission_areas();
// The page commands of the services (opener, dialogs, process control, start
// at sign-in, updater); all of them outside any granted set.
std::span<const PermissionArea> service_permission_areas();

// The commands only the shell's own pages may call, in any window a grant
// covers; never granted to any other page.
std::span<const std::string_view> own_page_commands();
// The path of the one page of ours that may call `command`, for those of
// the own-page commands that belong to a single page.
std::optional<std::string_view> page_of_command(std::string_view command);

// A grant: the windows it covers (by label), whether remote pages get it too,
// and the areas whose default sets it grants.
struct PermissionGrant {
    std::span<const std::string_view> windows;
    bool remote_pages = false;
    std::span<const std::string_view> default_sets_of;
};

// This program's grants: one.
std::span<const PermissionGrant> permission_grants();

struct CommandDefinition {
    std::string_view area;
    bool in_default_set = false;
};

// Where a command name is defined, if anywhere.
std::optional<CommandDefinition> find_command(std::string_view command);

// True when some grant covers the sending window, the kind of page and the
// command. Unknown commands are never permitted.
bool is_permitted(std::string_view command, std::string_view window_label, PageKind kind);

}  // namespace tamri

// The release manifest that an update endpoint answers with.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_strict.h"
#include "base/result.h"
#include "base/rfc3339.h"
#include "base/semver.h"

namespace tamri {

struct PlatformEntry {
    std::string url;  // absolute URL
    std::string signature;
};

struct UpdateManifest {
    SemVer version;
    std::optional<std::string> notes;
    std::optional<DateTime> pub_date;
    // Static form: one package per platform key.
    std::optional<std::map<std::string, PlatformEntry>> platforms;
    // Dynamic form (no `platforms`): the one package meant for the asker.
    std::string url;
    std::string signature;
};

// Reads a parsed response as a manifest. Fails with the fixed texts for a
// missing or repeated field, a bad `pub_date` and an incomplete dynamic form.
Result<UpdateManifest> read_manifest(const StrictJson& json);

// The entry for this program: the top level in the dynamic form, else the
// first of `keys` (compared exactly) that `platforms` holds.
Result<PlatformEntry> choose_platform_entry(const UpdateManifest& manifest,
                                            const std::vector<std::string>& keys);

}  // namespace tamri

/*
 * Turns a strictly parsed JSON response into an UpdateManifest and picks the package entry for
 * this program. read_manifest first refuses repeated keys, which the parsed value alone no longer
 * shows, then reads the version, the optional fields and one of two forms: a `platforms` map, or a
 * single url and signature at the top level. The first problem found ends the reading with its
 * error. choose_platform_entry later tells the forms apart by whether `platforms` is set.
 */
#include "update/manifest.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "base/url.h"

namespace tamri {
namespace {

using json = nlohmann::json;

// Used only for the duplicate check: other top-level keys may repeat and are ignored.
constexpr std::array<std::string_view, 7> kManifestKeys{"version",   "name", "notes",    "pub_date",
                                                        "platforms", "url",  "signature"};
constexpr std::array<std::string_view, 2> kEntryKeys{"url", "signature"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Keys come from the server: control characters are escaped before a key is
// put into a message.
std::string shown(std::string_view key) {
    std::string out;
    // The unsigned type matters: with a signed char, bytes of UTF-8 text from 0x80 up would be
    // negative, count as below 0x20 and be escaped. A line feed comes out as \x0A.
    for (unsigned char c : key) {
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::unexpected<Error> duplicate(std::string_view key) {
    return fail("duplicate field `" + shown(key) + "`");
}

std::unexpected<Error> wrong_type(std::string_view what, const json& value,
                                  std::string_view expected) {
    return fail("invalid type for " + std::string(what) + ": " + json_type_name(value) +
                ", expected " + std::string(expected));
}

// A member, with JSON null counted as absent.
const json* member(const json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

Result<std::string> absolute_url(const json& value, std::string_view field) {
    if (!value.is_string()) return wrong_type("`" + std::string(field) + "`", value, "a string");
    const std::string& text = value.get_ref<const std::string&>();
    // Parsing serves only as a check. The text is returned as the server wrote it, not rebuilt
    // from the parsed URL.
    auto url = Url::parse(text);
    if (!url) return std::unexpected(url.error());
    return text;
}

// A JSON null counts as a missing field here, because both fields are fetched through member. The
// signature is only required to be a string; its contents are not looked at.
Result<PlatformEntry> read_entry(const std::string& key, const json& value) {
    if (!value.is_object()) return wrong_type("platform `" + shown(key) + "`", value, "an object");
    PlatformEntry entry;
    const json* url = member(value, "url");
    if (!url) return fail("missing field `url`");
    auto checked = absolute_url(*url, "url");
    if (!checked) return std::unexpected(checked.error());
    entry.url = std::move(*checked);
    const json* signature = member(value, "signature");
    if (!signature) return fail("missing field `signature`");
    if (!signature->is_string()) return wrong_type("`signature`", *signature, "a string");
    entry.signature = signature->get<std::string>();
    return entry;
}

}  // namespace

Result<UpdateManifest> read_manifest(const StrictJson& doc) {
    const json& root = doc.value;
    if (!root.is_object()) return wrong_type("the release manifest", root, "an object");

    // Each listed key may appear once, in the manifest and in a platform
    // entry. A key repeated in `platforms` would make the package ambiguous.
    for (const JsonDuplicateKey& d : doc.duplicate_keys) {
        if (d.path.empty() && listed(kManifestKeys, d.key)) {
            // `name` is accepted as another spelling of `version`, so its repetition is reported
            // under `version`.
            return duplicate(d.key == "name" ? std::string_view("version") : d.key);
        }
        // Every repeated platform key is refused, whatever its name, while inside one platform's
        // entry only a repeated url or signature is.
        if (d.path.size() == 1 && d.path[0] == "platforms") return duplicate(d.key);
        if (d.path.size() == 2 && d.path[0] == "platforms" && listed(kEntryKeys, d.key)) {
            return duplicate(d.key);
        }
    }

    UpdateManifest m;
    // Looked up with find rather than member, so a null still counts as present: a null `version`
    // beside a `name` is a duplicate, and a null alone is a wrong type, not a missing field.
    auto version_it = root.find("version");
    auto name_it = root.find("name");
    if (version_it != root.end() && name_it != root.end()) return duplicate("version");
    if (version_it == root.end()) version_it = name_it;
    if (version_it == root.end()) return fail("missing field `version`");
    if (!version_it->is_string()) return wrong_type("`version`", *version_it, "a string");
    // The view points into the JSON document, so dropping the prefix copies nothing. Each leading
    // v goes: both v1.4.0 and vv1.4.0 are parsed as 1.4.0.
    std::string_view version_text = version_it->get_ref<const std::string&>();
    while (version_text.starts_with('v')) version_text.remove_prefix(1);
    auto version = parse_semver(version_text);
    if (!version) return std::unexpected(version.error());
    m.version = std::move(*version);

    if (const json* notes = member(root, "notes")) {
        if (!notes->is_string()) return wrong_type("`notes`", *notes, "a string");
        m.notes = notes->get<std::string>();
    }

    if (const json* date = member(root, "pub_date")) {
        if (!date->is_string()) {
            return fail("invalid value for `pub_date`: expected a string, found " +
                        json_type_name(*date));
        }
        auto parsed = parse_rfc3339(date->get_ref<const std::string&>());
        if (!parsed) return fail("invalid value for `pub_date`: " + parsed.error().text);
        m.pub_date = std::move(*parsed);
    }

    // A null `platforms` selects the dynamic form, but an empty object is still the static form,
    // and choose_platform_entry then finds nothing in it.
    if (const json* platforms = member(root, "platforms")) {
        if (!platforms->is_object()) return wrong_type("`platforms`", *platforms, "an object");
        std::map<std::string, PlatformEntry> entries;
        for (const auto& [key, value] : platforms->items()) {
            // One bad entry fails the whole manifest, even when it belongs to a platform this
            // program would not choose.
            auto entry = read_entry(key, value);
            if (!entry) return std::unexpected(entry.error());
            entries.emplace(key, std::move(*entry));
        }
        m.platforms = std::move(entries);
        // The static form ends here: a top-level url or signature is neither checked nor stored,
        // and both members stay empty.
        return m;
    }

    // Without `platforms` both fields are required, and their absence has its own messages,
    // different from those for a platform entry.
    const json* url = member(root, "url");
    if (!url) return fail("the `url` field was not set on the updater response");
    auto checked = absolute_url(*url, "url");
    if (!checked) return std::unexpected(checked.error());
    m.url = std::move(*checked);
    const json* signature = member(root, "signature");
    if (!signature) return fail("the `signature` field was not set on the updater response");
    if (!signature->is_string()) return wrong_type("`signature`", *signature, "a string");
    m.signature = signature->get<std::string>();
    return m;
}

Result<PlatformEntry> choose_platform_entry(const UpdateManifest& manifest,
                                            const std::vector<std::string>& keys) {
    if (!manifest.platforms) return PlatformEntry{manifest.url, manifest.signature};
    // The order of `keys` is the order of preference: with keys a and b and a map holding both, a
    // wins.
    for (const std::string& key : keys) {
        auto it = manifest.platforms->find(key);
        if (it != manifest.platforms->end()) return it->second;
    }
    // Lists the keys in the order they were tried, for example ["a", "b"]; an empty list gives [].
    std::string tried = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) tried += ", ";
        tried += "\"" + keys[i] + "\"";
    }
    tried += "]";
    return fail("None of the fallback platforms `" + tried +
                "` were found in the response `platforms` object");
}

}  // namespace tamri

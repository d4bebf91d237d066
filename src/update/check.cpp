/*
 * Asks the configured endpoints in order for a release manifest, stops at the first readable one,
 * and turns it into an offer when its version is newer than the running one. A failed request or a
 * manifest that cannot be read moves on to the next endpoint, whereas a bad address, a broken body
 * or text that is not strict JSON ends the check at once. The last stored error surfaces only if
 * the loop runs out of endpoints.
 */
#include "update/check.h"

#include "base/json_strict.h"
#include "config/identity.h"
#include "update/endpoint.h"
#include "update/manifest.h"
#include "update/version_decision.h"

namespace tamri {

std::string updater_user_agent() {
    return "tamri-updater/" + std::string(identity::kVersion);
}

CheckResult check_for_update(const UpdaterSettings& settings, const UpdateTarget& target,
                             const HttpClientFactory& make_client) {
    if (settings.endpoints.empty()) return fail("Updater does not have any endpoints set.");
    // Parsed before a client is made, so a malformed version of this program fails the check
    // without a request.
    auto current = parse_semver(target.current_version);
    if (!current) return std::unexpected(current.error());

    HttpOptions options;
    options.extra_ca_file = settings.extra_ca_file;
    options.max_body_bytes = kMaxManifestBytes;
    options.time_limit = kManifestTimeLimit;
    auto client = make_client(options);
    if (!client) return std::unexpected(client.error());

    const std::vector<HttpHeader> headers{{"Accept", "application/json"},
                                          {"User-Agent", updater_user_agent()}};
    // With two endpoints, a timeout at the first and a 404 from the second report the timeout; a
    // timeout followed by a 204 reports no update.
    std::optional<Error> remembered;
    std::optional<UpdateManifest> manifest;
    std::optional<StrictJson> raw;
    for (const std::string& endpoint : settings.endpoints) {
        auto address = endpoint_address(endpoint, target);
        if (!address) return std::unexpected(address.error());

        auto response = (*client)->get(address->href(), headers);
        if (!response) {
            remembered = response.error();
            continue;
        }
        // Any other status skips this endpoint and keeps what was remembered.
        if (response->status < 200 || response->status > 299) continue;
        // "No update" from a server ends the whole check.
        if (response->status == 204) return std::nullopt;
        if (response->body_error) return fail(*response->body_error);
        auto json = parse_json_strict(response->body);
        if (!json) return std::unexpected(json.error());
        auto read = read_manifest(*json);
        if (!read) {
            remembered = read.error();
            continue;
        }
        // An earlier endpoint's error must go, or the test after the loop would return it in spite
        // of this manifest.
        remembered.reset();
        manifest = std::move(*read);
        raw = std::move(*json);
        break;
    }
    if (remembered) return std::unexpected(*remembered);
    if (!manifest) return fail("Could not fetch a valid release JSON from the remote");

    if (!is_newer_release(manifest->version, *current)) return std::nullopt;

    auto entry = choose_platform_entry(*manifest, platform_keys(target));
    if (!entry) return std::unexpected(entry.error());
    return UpdateOffer{manifest->version.to_string(), target.current_version,
                       std::move(manifest->pub_date), std::move(manifest->notes),
                       std::move(raw->value),         std::move(entry->url),
                       std::move(entry->signature)};
}

}  // namespace tamri

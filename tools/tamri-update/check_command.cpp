// tamri-update check: runs the shell's update check with this build's
// settings, or with the endpoints and program values given.
#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/semver.h"
#include "commands.h"
#include "config/updater_settings.h"
#include "platform/http.h"
#include "update/check.h"
#include "update/update_target.h"

namespace tamri::update_cli {
namespace {

constexpr const char* kUsage =
    "usage: tamri-update check [--endpoint URL]... [--current-version V] [--target T]\n"
    "                          [--arch A] [--installer-kind nsis|msi|none] [--ca-file PEM]\n"
    "\n"
    "Asks the endpoints (default: this build's) for a release manifest, as the shell\n"
    "does. Prints 'no update', or the offer as one JSON object; on failure prints the\n"
    "error text on stderr and exits with 1. --ca-file adds the certificates of a PEM\n"
    "file to the system's trust store (for a private release host). Usage errors exit\n"
    "with 2.\n";

// Returns the exit code for wrong usage, so that callers can return its result directly; a failed
// check gives 1 instead.
int usage_error(const std::string& problem) {
    std::fprintf(stderr, "tamri-update check: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

}  // namespace

// Starts from this build's settings and lets each option replace one value, then validates, runs
// the check and prints the result. A repeated option overrides the earlier one, except --endpoint,
// which adds to a list.
int run_check(std::span<const std::string> args) {
    UpdaterSettings settings = updater_settings();
    UpdateTarget target = this_build_update_target();
    std::optional<std::vector<std::string>> endpoints;
    std::string ca_file;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> value;
        // Splits at the first '=' alone, so "--endpoint=x?a=b" gives the option "--endpoint" and
        // the value "x?a=b". The value is copied out before resize cuts it off.
        if (auto eq = option.find('='); option.starts_with("--") && eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
        }
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const bool known = option == "--endpoint" || option == "--current-version" ||
                           option == "--target" || option == "--arch" ||
                           option == "--installer-kind" || option == "--ca-file";
        // Tested before a value is fetched, so a mistyped last option is reported as unknown and
        // not as lacking a value.
        if (!known) return usage_error("unknown option '" + option + "'");
        if (!value) {
            if (i + 1 == args.size()) return usage_error(option + " needs a value");
            // Takes the next argument whatever it looks like, even one that starts with "--", and
            // moves i past it.
            value = args[++i];
        }
        if (option == "--endpoint") {
            // The first --endpoint creates the list, which later replaces the built-in endpoints
            // as a whole instead of extending them.
            if (!endpoints) endpoints.emplace();
            endpoints->push_back(*value);
        } else if (option == "--current-version") {
            // Parsed just to reject a bad version early; the text is stored as given.
            if (auto v = parse_semver(*value); !v) {
                return usage_error("--current-version is not a SemVer version: " + v.error().text);
            }
            target.current_version = *value;
        } else if (option == "--target" || option == "--arch") {
            if (value->empty()) return usage_error(option + " must not be empty");
            (option == "--target" ? target.target : target.arch) = *value;
        } else if (option == "--installer-kind") {
            // "none" goes to the parser as an empty string. An empty value typed by the user would
            // look the same there, so it is refused separately below.
            auto kind = parse_installer_kind(*value == "none" ? "" : *value);
            if (!kind || value->empty())
                return usage_error("--installer-kind must be nsis, msi or none");
            target.installer_kind = *kind;
        } else {
            ca_file = *value;
        }
    }
    if (endpoints) settings.endpoints = std::move(*endpoints);
    // The shell does not start with such endpoints; neither does the tool.
    if (auto valid = validate(settings); !valid) return usage_error(valid.error().text);

    // The options arrive as const, so a copy takes the extra certificates. ca_file is held by
    // reference and outlives the call to check_for_update.
    auto factory = [&ca_file](const HttpOptions& options) {
        HttpOptions o = options;
        if (!ca_file.empty()) o.extra_ca_file = ca_file;
        return make_http_client(o);
    };
    CheckResult result = check_for_update(settings, target, factory);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().text.c_str());
        return 1;
    }
    // The result has three outcomes: an error, success without an offer, and success with one.
    // Having no update is a success and exits with 0.
    if (!*result) {
        std::puts("no update");
        return 0;
    }
    const UpdateOffer& offer = **result;
    // The ordered type keeps the keys in the order they are set here.
    nlohmann::ordered_json out;
    out["version"] = offer.version;
    out["current_version"] = offer.current_version;
    // Set to null first, so the key is present even when the offer has no date; notes are handled
    // the same way.
    out["date"] = nullptr;
    if (offer.date) out["date"] = offer.date->text;
    out["notes"] = nullptr;
    if (offer.notes) out["notes"] = *offer.notes;
    out["download_url"] = offer.download_url;
    out["signature"] = offer.signature;
    std::puts(out.dump().c_str());
    return 0;
}

}  // namespace tamri::update_cli

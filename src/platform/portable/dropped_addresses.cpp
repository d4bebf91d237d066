#include "platform/portable/dropped_addresses.h"

#include <algorithm>

#include "base/url.h"

namespace tamri {
namespace {

// One spelling for the same address, so what the web view loads compares
// with what the drag held; text the parser refuses stays as it is.
std::string written(std::string_view address) {
    auto url = Url::parse(address);
    return url ? url->href() : std::string(address);
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    return line;
}

bool is_script(const std::string& address) {
    if (auto url = Url::parse(address)) return url->scheme() == "javascript";
    // What the parser refuses is read as the web view would: without tabs,
    // line breaks and leading controls or spaces, in any case.
    std::string plain;
    for (char c : address) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (plain.empty() && static_cast<unsigned char>(c) <= ' ') continue;
        plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return plain.starts_with("javascript:");
}

}  // namespace

void DroppedAddresses::clear() {
    addresses_.clear();
    dropped_ = false;
}

void DroppedAddresses::note_uri_list(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.front() != '#') addresses_.push_back(written(line));
    }
}

void DroppedAddresses::note_address_and_title(std::string_view text) {
    const std::string_view line = trimmed(text.substr(0, text.find('\n')));
    if (!line.empty()) addresses_.push_back(written(line));
}

bool DroppedAddresses::carries_script() const {
    return std::any_of(addresses_.begin(), addresses_.end(), is_script);
}

void DroppedAddresses::dropped() {
    dropped_ = true;
}

bool DroppedAddresses::takes(std::string_view url) {
    if (!dropped_) return false;
    const std::string target = written(url);
    if (std::find(addresses_.begin(), addresses_.end(), target) == addresses_.end()) return false;
    clear();
    return true;
}

}  // namespace tamri

// Keys and signatures made by the real minisign tool, so the verifier is
// tested against what the release process produces.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tamri::testing {

struct MinisignKey {
    std::filesystem::path secret_file;
    std::string public_key;  // base64 of the public-key file, as in the settings
};

enum class SignatureForm { prehashed, legacy };

// Makes a key pair without a password in `folder`, files named after `name`.
MinisignKey make_minisign_key(const std::filesystem::path& folder, std::string_view name);

// Signs `file`; the base64 of the signature file, as in a manifest.
// An empty `trusted_comment` keeps the tool's default comment.
std::string minisign_sign(const MinisignKey& key, const std::filesystem::path& file,
                          std::string_view trusted_comment = {},
                          SignatureForm form = SignatureForm::prehashed);

// Quotes a word for /bin/sh.
std::string shell_quote(std::string_view word);

}  // namespace tamri::testing

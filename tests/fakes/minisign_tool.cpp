/*
 * Runs the minisign command through the shell to make keys and signatures, and returns the
 * resulting files as base64. A failed command is reported to the running test but does not stop
 * it.
 */
#include "fakes/minisign_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/base64.h"

namespace tamri::testing {
namespace {

std::string read_base64(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    return base64_encode(bytes);
}

// Output is discarded, and input comes from /dev/null so a prompt meets end of file instead of
// hanging the test.
void run(const std::string& command) {
    int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
    if (status != 0) {
        ADD_FAILURE() << "command failed (" << status << "): " << command;
    }
}

}  // namespace

std::string shell_quote(std::string_view word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so this closes the quote, adds an
            // escaped one and opens again: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

MinisignKey make_minisign_key(const std::filesystem::path& folder, std::string_view name) {
    auto pub = folder / (std::string(name) + ".pub");
    auto sec = folder / (std::string(name) + ".key");
    run("minisign -G -f -W -p " + shell_quote(pub.string()) + " -s " + shell_quote(sec.string()));
    return {sec, read_base64(pub)};
}

std::string minisign_sign(const MinisignKey& key, const std::filesystem::path& file,
                          std::string_view trusted_comment, SignatureForm form) {
    // The signature name is the whole file name plus a suffix, so setup.exe gives
    // setup.exe.minisig, and files that differ only in extension do not collide.
    auto sig = std::filesystem::path(file.string() + ".minisig");
    std::string command = "minisign -S -s " + shell_quote(key.secret_file.string()) + " -m " +
                          shell_quote(file.string()) + " -x " + shell_quote(sig.string());
    if (form == SignatureForm::legacy) command += " -l";
    if (!trusted_comment.empty()) command += " -t " + shell_quote(trusted_comment);
    run(command);
    return read_base64(sig);
}

}  // namespace tamri::testing

/*
 * Turns minisign key and signature texts into fixed-size fields and checks a signature with them.
 * Both decoders undo an outer base64 layer, split the resulting text into lines, then decode the
 * base64 lines inside it and cut the bytes at fixed offsets. Verification takes the two decoded
 * values and succeeds only when both signatures hold: one over the data or its hash, one over that
 * signature and the trusted comment.
 */
#include "update/signature.h"

#include <algorithm>
#include <vector>

#include "base/base64.h"
#include "base/utf8.h"
#include "update/crypto.h"

namespace tamri {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The files' lines, each without its line end ("\n" or "\r\n"); a final
// line end does not start another line.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into the caller's text, which must outlive them. Empty lines in the middle
    // are kept, so they count towards the exact line counts the decoders demand.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Base64 of the file, then its text, then its lines.
Result<std::string> decode_file_text(std::string_view base64_text, std::string_view what) {
    auto bytes = base64_decode(base64_text);
    if (!bytes) return std::unexpected(bytes.error());
    std::string text(bytes->begin(), bytes->end());
    if (!is_valid_utf8(text)) {
        return fail("The " + std::string(what) +
                    " could not be decoded as UTF-8 text. It must be the contents of the " +
                    std::string(what) + " file made by the packaging tool, given as a string.");
    }
    return text;
}

template <std::size_t N>
std::array<std::uint8_t, N> take(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    // Nothing here checks the range: offset + N must not exceed the size, which the decoders
    // establish first.
    std::array<std::uint8_t, N> out{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
    return out;
}

bool is_known_algorithm(const std::array<std::uint8_t, 2>& tag) {
    return tag[0] == 'E' && (tag[1] == 'd' || tag[1] == 'D');
}

}  // namespace

Result<MinisignPublicKey> decode_public_key(std::string_view base64_text) {
    auto text = decode_file_text(base64_text, "public key");
    if (!text) return std::unexpected(text.error());
    auto lines = split_lines(*text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
        return fail(std::string(kInvalidMinisignEncoding));
    }
    auto bytes = base64_decode(lines[1]);
    // 42 bytes are a 2-byte tag, an 8-byte key id at offset 2 and a 32-byte key at offset 10.
    if (!bytes || bytes->size() != 42) return fail(std::string(kInvalidMinisignEncoding));
    MinisignPublicKey key;
    key.algorithm = take<2>(*bytes, 0);
    if (!is_known_algorithm(key.algorithm)) return fail(std::string(kInvalidMinisignEncoding));
    key.key_id = take<8>(*bytes, 2);
    key.key = take<32>(*bytes, 10);
    return key;
}

Result<MinisignSignature> decode_signature(std::string_view base64_text) {
    auto text = decode_file_text(base64_text, "signature");
    if (!text) return std::unexpected(text.error());
    auto lines = split_lines(*text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
        !lines[2].starts_with(kTrustedPrefix)) {
        return fail(std::string(kInvalidMinisignEncoding));
    }
    auto bytes = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // 74 = 2 + 8 + 64: tag, key id, signature. The global signature stands alone on its line,
    // without tag or id.
    if (!bytes || bytes->size() != 74 || !global || global->size() != 64) {
        return fail(std::string(kInvalidMinisignEncoding));
    }
    MinisignSignature signature;
    signature.algorithm = take<2>(*bytes, 0);
    signature.key_id = take<8>(*bytes, 2);
    signature.signature = take<64>(*bytes, 10);
    // Copied, because the line is a view into `text`, which ends with this function.
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    signature.global_signature = take<64>(*global, 0);
    return signature;
}

Result<void> verify_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                              std::span<const std::uint8_t> data) {
    if (!is_known_algorithm(signature.algorithm)) {
        return fail(std::string(kUnexpectedSignatureAlgorithm));
    }
    // Compared before any hashing, so a wrong key gets its own error text.
    if (signature.key_id != key.key_id) return fail(std::string(kDifferentSigningKey));

    // The signature's tag picks the mode, not the key's. The check above leaves only 'd' or 'D'
    // here.
    bool prehashed = signature.algorithm[1] == 'D';
    bool valid;
    if (prehashed) {
        Blake2b512 digest = blake2b_512(data);
        valid = ed25519_verify(key.key, signature.signature, {digest});
    } else {
        valid = ed25519_verify(key.key, signature.signature, {data});
    }
    if (!valid) return fail(std::string(kSignatureVerificationFailed));

    // The first signature does not cover the trusted comment. This one signs the 64 signature
    // bytes followed by the comment without its prefix, so an altered comment fails.
    auto comment =
        std::span(reinterpret_cast<const std::uint8_t*>(signature.trusted_comment.data()),
                  signature.trusted_comment.size());
    if (!ed25519_verify(key.key, signature.global_signature, {signature.signature, comment})) {
        return fail(std::string(kSignatureVerificationFailed));
    }
    return {};
}

}  // namespace tamri

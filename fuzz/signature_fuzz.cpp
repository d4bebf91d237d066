// The public-key and signature decoders on arbitrary input, at three depths
// chosen by the first byte: the base64 text itself, the file text inside it,
// and well-formed files whose signature bytes are arbitrary, which reach the
// Ed25519 check. Beyond crashes: accepted base64 is the one canonical text,
// and arbitrary signatures never verify.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "update/signature.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::string encode(std::span<const std::uint8_t> bytes) {
    return tamri::base64_encode(bytes);
}

std::string encode(std::string_view text) {
    return encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// A real key (made by minisign for this target); its secret is not kept.
constexpr std::string_view kPublicKeyFile =
    "untrusted comment: minisign public key 216F9B25EC3CF56A\n"
    "RWRq9TzsJZtvIYsJ9POdVreX2IKRXx4yeKZTtLD1Nu+nJF4giBexVyx7\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0] % 3;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());

    if (mode == 0) {
        auto decoded = tamri::base64_decode(text);
        if (decoded && encode(*decoded) != text) broken("accepted base64 is not canonical");
        (void)tamri::decode_public_key(text);
        (void)tamri::decode_signature(text);
        return 0;
    }
    if (mode == 1) {
        (void)tamri::decode_public_key(encode(text));
        auto signature = tamri::decode_signature(encode(text));
        if (signature && signature->trusted_comment.find('\n') != std::string::npos) {
            broken("a trusted comment holds a line end");
        }
        return 0;
    }

    // Signature bytes (74), global signature (64), then the trusted comment.
    if (rest.size() < 138) return 0;
    auto key = tamri::decode_public_key(encode(kPublicKeyFile));
    if (!key) broken("the built-in test key does not decode");
    std::vector<std::uint8_t> sig(rest.begin(), rest.begin() + 74);
    sig[0] = 'E';
    sig[1] = rest[0] & 1 ? 'D' : 'd';
    std::copy(key->key_id.begin(), key->key_id.end(), sig.begin() + 2);
    std::string comment;
    for (std::uint8_t c : rest.subspan(138))
        comment += (c == '\n' || c == '\r') ? ' ' : static_cast<char>(c);
    std::string file = "untrusted comment: x\n" + encode(sig) + "\ntrusted comment: " + comment +
                       "\n" + encode(rest.subspan(74, 64)) + "\n";
    auto signature = tamri::decode_signature(encode(file));
    if (!signature) return 0;  // a comment that is not UTF-8
    static const std::uint8_t kPackage[] = {'M', 'Z', 0, 1, 2, 3};
    if (tamri::verify_signature(*key, *signature, kPackage))
        broken("an arbitrary signature verified");
    return 0;
}

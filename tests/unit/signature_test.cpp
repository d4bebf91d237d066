/*
 * Signs real files with test keys and checks that the decoding and verifying code accepts genuine
 * signatures and refuses altered ones with fixed error texts. Tests of the fixture run the whole
 * path: a key and a package are made, the package is signed, then key and signature are decoded
 * and verified against the bytes in memory. To alter one line, they take off the outer base64,
 * edit the text and encode it again. The decoding tests need no signing tool, since filler bytes
 * of the right length are enough for layout checks. The last test compares the version inside a
 * trusted comment with the version offered for install.
 */
#include "update/signature.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "fakes/minisign_tool.h"
#include "fakes/scratch_folder.h"
#include "update/signed_version.h"

namespace tamri {
namespace {

using testing::bytes_of;
using testing::minisign_sign;
using testing::SignatureForm;

// Keys and signatures travel as base64 around a small text file whose own lines hold base64 again.
// This takes off the outer layer only, so the inner lines stay encoded. The input must be valid
// base64.
std::string decoded_text(std::string_view base64_text) {
    auto bytes = base64_decode(base64_text);
    EXPECT_TRUE(bytes);
    return std::string(bytes->begin(), bytes->end());
}

std::string encoded(std::string_view text) {
    return base64_encode(bytes_of(text));
}

// Changes the first match only. If `from` is missing, the expectation reports it and replace()
// then throws std::out_of_range, because npos lies past the end of the text.
std::string replace_once(std::string text, std::string_view from, std::string_view to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Decodes and verifies the way an install does.
Result<std::string> verify(std::string_view pubkey, std::string_view signature,
                           std::span<const std::uint8_t> data) {
    // The steps stop at the first error, so a bad key is reported even when the signature is bad
    // too.
    auto key = decode_public_key(pubkey);
    if (!key) return std::unexpected(key.error());
    auto sig = decode_signature(signature);
    if (!sig) return std::unexpected(sig.error());
    auto ok = verify_signature(*key, *sig, data);
    if (!ok) return std::unexpected(ok.error());
    // Handed out only after verification has passed, because the comment is itself signed content
    // and means nothing before that.
    return sig->trusted_comment;
}

// GoogleTest builds a new fixture object for each test, so every test gets its own folder, key and
// package.
class MinisignSignatures : public ::testing::Test {
  protected:
    void SetUp() override {
        key_ = testing::make_minisign_key(folder_.path(), "release");
        package_ = bytes_of("MZ pretend installer \x01\x02\x03 with some bytes");
        testing::write_file(folder_ / "package.exe", package_);
    }
    // Signing works from package.exe in the folder while verifying takes the bytes in package_, so
    // the two must stay identical. Tests that tamper therefore change a copy.
    std::string sign(std::string_view comment = {}, SignatureForm form = SignatureForm::prehashed) {
        return minisign_sign(key_, folder_ / "package.exe", comment, form);
    }

    testing::ScratchFolder folder_;
    testing::MinisignKey key_;
    std::vector<std::uint8_t> package_;
};

TEST_F(MinisignSignatures, BothFormsVerifyAndCarryTheTrustedComment) {
    // The tag opens the signature line: "ED" begins "RU" in base64, "Ed" "RW".
    for (auto [form, tag] :
         {std::pair{SignatureForm::prehashed, "\nRU"}, std::pair{SignatureForm::legacy, "\nRW"}}) {
        std::string sig = sign("version:0.2.0\tfile:package.exe", form);
        // The newline in the tag ties the match to the start of a line; the bare letters could
        // turn up anywhere inside base64 data.
        EXPECT_NE(decoded_text(sig).find(tag), std::string::npos);
        auto comment = verify(key_.public_key, sig, package_);
        ASSERT_TRUE(comment) << comment.error().text;
        EXPECT_EQ(*comment, "version:0.2.0\tfile:package.exe");
    }
}

TEST_F(MinisignSignatures, RefusesATamperedPackageInBothForms) {
    for (auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
        std::string sig = sign({}, form);
        // First, middle and last byte, so that a verifier which skipped either end of the package
        // would be caught.
        for (std::size_t at : {std::size_t{0}, package_.size() / 2, package_.size() - 1}) {
            auto tampered = package_;
            // Flipping one bit always changes the byte and keeps the length, so the content alone
            // causes the refusal. Changes of length are tried separately below.
            tampered[at] ^= 0x20;
            auto result = verify(key_.public_key, sig, tampered);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text, kSignatureVerificationFailed);
        }
        auto longer = package_;
        longer.push_back(0);
        EXPECT_FALSE(verify(key_.public_key, sig, longer));
        EXPECT_FALSE(verify(key_.public_key, sig, {}));
    }
}

TEST_F(MinisignSignatures, RefusesATamperedTrustedCommentButNotAnUntrustedOne) {
    std::string text = decoded_text(sign("version:0.2.0"));
    auto result = verify(key_.public_key,
                         encoded(replace_once(text, "version:0.2.0", "version:0.3.0")), package_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, kSignatureVerificationFailed);

    // The version is left intact here and a field is added after it. The refusal shows that the
    // whole comment is covered, not just its version.
    result =
        verify(key_.public_key,
               encoded(replace_once(text, "version:0.2.0", "version:0.2.0\tbuild:x")), package_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, kSignatureVerificationFailed);

    // The first line is not signed, so its wording may change. Its "untrusted comment: " prefix
    // has to stay, since decoding insists on it.
    EXPECT_TRUE(verify(key_.public_key,
                       encoded(replace_once(text, "untrusted comment: ", "untrusted comment: hi ")),
                       package_));
}

TEST_F(MinisignSignatures, AcceptsWindowsLineEnds) {
    std::string text = decoded_text(sign("version:0.2.0"));
    std::string crlf;
    // A carriage return left on the trusted comment would change the signed bytes and fail
    // verification, so line ends must be stripped before the check.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    auto result = verify(key_.public_key, encoded(crlf), package_);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(*result, "version:0.2.0");

    std::string pub = decoded_text(key_.public_key);
    // Only the line end after the key's comment line becomes CRLF, so a text with mixed line ends
    // may pass through here too.
    EXPECT_TRUE(verify(encoded(replace_once(pub, "\n", "\r\n")), encoded(text), package_));
}

TEST_F(MinisignSignatures, RefusesAnotherKeyAndAChangedKeyId) {
    auto other = testing::make_minisign_key(folder_.path(), "other");
    std::string sig = sign();
    // The ids differ, which gives an error of its own that tells a wrong key from a damaged
    // package.
    auto result = verify(other.public_key, sig, package_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, kDifferentSigningKey);

    // The right key under the other key's id: the id matches, the math does not.
    auto key = *decode_public_key(key_.public_key);
    auto other_key = *decode_public_key(other.public_key);
    auto signature = *decode_signature(sig);
    key.key_id = other_key.key_id;
    signature.key_id = other_key.key_id;
    // Giving key and signature the same foreign id still verifies: the id serves to pick out the
    // key and is not part of what is signed.
    EXPECT_TRUE(verify_signature(key, signature, package_));
    auto wrong = verify_signature(other_key, signature, package_);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text, kSignatureVerificationFailed);
}

TEST_F(MinisignSignatures, ChecksTheAlgorithmTagAndBothSignatures) {
    auto key = *decode_public_key(key_.public_key);
    auto prehashed = *decode_signature(sign());
    auto legacy = *decode_signature(sign({}, SignatureForm::legacy));

    // The prehashed form signs a hash of the package and the legacy form signs the package itself.
    // Swapping the tag makes the verifier check a genuine signature against the wrong message, so
    // it must fail in both directions.
    auto as_legacy = prehashed;
    as_legacy.algorithm = {'E', 'd'};
    EXPECT_EQ(verify_signature(key, as_legacy, package_).error().text,
              kSignatureVerificationFailed);
    auto as_prehashed = legacy;
    as_prehashed.algorithm = {'E', 'D'};
    EXPECT_EQ(verify_signature(key, as_prehashed, package_).error().text,
              kSignatureVerificationFailed);

    // Naming the type on the first element lets the list's type be deduced; the bare pairs then
    // convert to it. The tags are case-sensitive, and as the rest of the signature is genuine, the
    // tag alone causes the refusal.
    for (std::array<std::uint8_t, 2> tag :
         {std::array<std::uint8_t, 2>{'e', 'd'}, {'E', 'C'}, {0, 0}}) {
        auto unknown = prehashed;
        unknown.algorithm = tag;
        EXPECT_EQ(verify_signature(key, unknown, package_).error().text,
                  kUnexpectedSignatureAlgorithm);
    }

    // A global signature from another signature of the same key.
    auto swapped = prehashed;
    // The signature over the package stays valid here, so the failure must come from the global
    // signature, which covers that signature together with the trusted comment.
    swapped.global_signature = legacy.global_signature;
    // With equal comments, the added space makes sure the comment also differs from the one the
    // borrowed global signature was made over.
    if (prehashed.trusted_comment == legacy.trusted_comment) swapped.trusted_comment += " ";
    EXPECT_EQ(verify_signature(key, swapped, package_).error().text, kSignatureVerificationFailed);
}

TEST(MinisignDecoding, RefusesMalformedKeysWithTheFixedTexts) {
    const std::string line = "untrusted comment: minisign public key 0\n";
    // Builds a blob of filler with the tag written over its start; size must be at least the
    // prefix length. A key blob is 42 bytes: 2 for the tag, 8 for the key id and 32 for the key.
    auto key_bytes = [](std::string_view prefix, std::size_t size) {
        std::vector<std::uint8_t> b(size, 7);
        std::copy(prefix.begin(), prefix.end(), b.begin());
        return base64_encode(b);
    };
    // Both tags are accepted on a key, and the final line end is optional. The cases below depart
    // from these good forms.
    ASSERT_TRUE(decode_public_key(encoded(line + key_bytes("Ed", 42) + "\n")));
    ASSERT_TRUE(decode_public_key(encoded(line + key_bytes("ED", 42))));

    // The outer base64 is judged first, then UTF-8, then the layout. "not base64!" has 11
    // characters, so its length is reported before its bad characters. The byte 0xFF can't occur
    // in UTF-8.
    const std::pair<std::string, std::string_view> cases[] = {
        {"not base64!", "invalid base64: the length 11 is not a multiple of 4"},
        {base64_encode(bytes_of("untrusted comment: \xff\n")),
         "The public key could not be decoded as UTF-8 text. It must be the contents of the "
         "public key file made by the packaging tool, given as a string."},
        {encoded(""), kInvalidMinisignEncoding},
        {encoded(line), kInvalidMinisignEncoding},
        {encoded(key_bytes("Ed", 42)), kInvalidMinisignEncoding},
        {encoded("comment\n" + key_bytes("Ed", 42)), kInvalidMinisignEncoding},
        {encoded(line + key_bytes("Ed", 42) + "\nextra"), kInvalidMinisignEncoding},
        {encoded(line + key_bytes("Ed", 41)), kInvalidMinisignEncoding},
        {encoded(line + key_bytes("Ed", 43)), kInvalidMinisignEncoding},
        {encoded(line + key_bytes("Ed", 42) + " "), kInvalidMinisignEncoding},
        {encoded(line + key_bytes("Ec", 42)), kInvalidMinisignEncoding},
        {encoded(line + "RWQ*"), kInvalidMinisignEncoding},
    };
    for (const auto& [text, message] : cases) {
        auto key = decode_public_key(text);
        ASSERT_FALSE(key) << text;
        EXPECT_EQ(key.error().text, message) << text;
    }
}

TEST(MinisignDecoding, RefusesMalformedSignaturesWithTheFixedTexts) {
    // A signature blob is 74 bytes: 2 for the tag, 8 for the key id and 64 for the signature. The
    // global signature is 64 bytes with no tag.
    auto b64 = [](std::string_view prefix, std::size_t size) {
        std::vector<std::uint8_t> b(size, 9);
        std::copy(prefix.begin(), prefix.end(), b.begin());
        return base64_encode(b);
    };
    auto file = [&](std::string untrusted, std::string sig, std::string trusted,
                    std::string global) {
        return encoded(untrusted + "\n" + sig + "\n" + trusted + "\n" + global + "\n");
    };
    const std::string u = "untrusted comment: x", t = "trusted comment: version:1.0.0";
    // Decoding checks the layout alone, so filler passes here although it would never verify.
    auto good = decode_signature(file(u, b64("ED", 74), t, b64("", 64)));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->trusted_comment, "version:1.0.0");
    // Any tag decodes; verification judges it.
    EXPECT_TRUE(decode_signature(file(u, b64("XY", 74), t, b64("", 64))));
    // An empty trusted comment is allowed, but its prefix, trailing space included, must be there.
    EXPECT_EQ(
        decode_signature(file(u, b64("ED", 74), "trusted comment: ", b64("", 64)))->trusted_comment,
        "");

    // "@@@@" has a valid length, so the character itself is reported. The bytes C0 80 are an
    // overlong form of NUL, which UTF-8 forbids. Lengths are tried one byte either side of 74, and
    // one short of 64.
    const std::pair<std::string, std::string_view> cases[] = {
        {"@@@@", "invalid base64: unexpected '@' at offset 0"},
        {base64_encode(bytes_of("untrusted comment: \xc0\x80\n")),
         "The signature could not be decoded as UTF-8 text. It must be the contents of the "
         "signature file made by the packaging tool, given as a string."},
        {encoded(u + "\n" + b64("ED", 74) + "\n" + t + "\n"), kInvalidMinisignEncoding},
        {file("comment", b64("ED", 74), t, b64("", 64)), kInvalidMinisignEncoding},
        {file(u, b64("ED", 74), "version:1.0.0", b64("", 64)), kInvalidMinisignEncoding},
        {file(u, b64("ED", 73), t, b64("", 64)), kInvalidMinisignEncoding},
        {file(u, b64("ED", 75), t, b64("", 64)), kInvalidMinisignEncoding},
        {file(u, b64("ED", 74), t, b64("", 63)), kInvalidMinisignEncoding},
        {file(u, b64("ED", 74) + "=", t, b64("", 64)), kInvalidMinisignEncoding},
        {file(u, b64("ED", 74), t, b64("", 64) + "\nmore"), kInvalidMinisignEncoding},
    };
    for (const auto& [text, message] : cases) {
        auto sig = decode_signature(text);
        ASSERT_FALSE(sig) << text;
        EXPECT_EQ(sig.error().text, message);
    }
}

TEST(SignedVersion, ComparesTheFirstVersionFieldWithTheOffer) {
    struct Case {
        std::string_view comment, offered;
        bool accepted;
    };
    // Fields are separated by tabs and the first one starting with "version:" decides, so 0.2.0
    // followed by 0.3.0 refuses an offer of 0.3.0. With no such field the offer passes, whereas an
    // empty one refuses it. A leading v does not prevent a match. Build metadata counts as text:
    // +01 and +1 differ.
    const Case cases[] = {
        {"timestamp:1\tfile:x.exe", "0.3.0", true},
        {"", "0.3.0", true},
        {"version:0.2.0", "0.2.0", true},
        {"timestamp:1\tversion:0.2.0\tfile:x", "0.2.0", true},
        {"version:v0.2.0", "0.2.0", true},
        {"version:vv0.2.0", "v0.2.0", true},
        {"version:0.2.0+build.7", "0.2.0+build.7", true},
        {"version:0.2.0-beta.1", "0.2.0-beta.1", true},
        {"version:0.2", "0.2", true},  // neither parses: the texts decide
        {"version:0.2.0", "0.3.0", false},
        {"version:0.2.0", "0.2.0+1", false},
        {"version:0.2.0+01", "0.2.0+1", false},
        {"version:0.2.0-beta.1", "0.2.0", false},
        {"version:0.2", "0.2.0", false},
        {"version:", "0.2.0", false},
        {"version:0.2.0\tversion:0.3.0", "0.3.0", false},
        {"versions:0.3.0\tversion:0.2.0", "0.3.0", false},
        {" version:0.3.0", "0.2.0", true},  // not a version field
    };
    for (const auto& c : cases) {
        auto result = check_signed_version(c.comment, c.offered);
        EXPECT_EQ(result.has_value(), c.accepted) << c.comment << " / " << c.offered;
    }
    // The signed version is named first and the offered one second; swapping the arguments would
    // turn the message round.
    EXPECT_EQ(check_signed_version("version:0.2.0", "0.3.0").error().text,
              "The update was signed for version 0.2.0 but the update endpoint announced version "
              "0.3.0. The endpoint response may have been tampered with to force installing a "
              "different release.");
}

}  // namespace
}  // namespace tamri

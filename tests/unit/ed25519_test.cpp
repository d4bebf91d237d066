// The streaming Ed25519 check against libgcrypt's own verify call, on keys
// and signatures libgcrypt makes, and on forged and malformed variants.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/hex.h"
#include "update/crypto.h"

namespace tamri {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lets unique_ptr release an S-expression through libgcrypt, also when a test returns early from a
// failed ASSERT.
struct SexpRelease {
    void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
using Sexp = std::unique_ptr<std::remove_pointer_t<gcry_sexp_t>, SexpRelease>;

// Finds the list called name and copies its value: element 0 is the name itself, element 1 the
// data. The copy is needed because data points into item, which is released on return.
Bytes token_bytes(gcry_sexp_t from, const char* name) {
    Sexp item(gcry_sexp_find_token(from, name, 0));
    std::size_t n = 0;
    const char* data = gcry_sexp_nth_data(item.get(), 1, &n);
    return Bytes(data, data + n);
}

// The secret stays in libgcrypt's own form for signing, while the public half is the raw 32 bytes
// that ed25519_verify takes.
struct KeyPair {
    Sexp secret;
    std::array<std::uint8_t, 32> public_key;
};

KeyPair make_key() {
    gcry_sexp_t params = nullptr, key = nullptr;
    // libgcrypt returns zero for success, hence EXPECT_FALSE around its calls.
    EXPECT_FALSE(gcry_sexp_build(&params, nullptr, "(genkey (ecc (curve Ed25519) (flags eddsa)))"));
    EXPECT_FALSE(gcry_pk_genkey(&key, params));
    gcry_sexp_release(params);
    Sexp pair(key);
    Sexp pub(gcry_sexp_find_token(key, "public-key", 0));
    // gcry_sexp_find_token returns a new expression, so the secret outlives pair, which is
    // released at the end of this function.
    KeyPair out{Sexp(gcry_sexp_find_token(key, "private-key", 0)), {}};
    Bytes q = token_bytes(pub.get(), "q");
    EXPECT_EQ(q.size(), 32u);
    std::copy_n(q.begin(), 32, out.public_key.begin());
    return out;
}

// Signs with libgcrypt and joins the two halves into one 64-byte signature, r first and s second.
std::array<std::uint8_t, 64> sign(const KeyPair& key, const Bytes& message) {
    gcry_sexp_t data = nullptr, sig = nullptr;
    // %b takes an int length followed by a pointer. The cast matters because arguments of a
    // variadic call are not converted from size_t to int.
    EXPECT_FALSE(gcry_sexp_build(&data, nullptr,
                                 "(data (flags eddsa) (hash-algo sha512) (value %b))",
                                 static_cast<int>(message.size()), message.data()));
    EXPECT_FALSE(gcry_pk_sign(&sig, data, key.secret.get()));
    gcry_sexp_release(data);
    // Takes ownership of sig, which must stay alive while token_bytes reads r and s from it.
    Sexp s(sig);
    Bytes r = token_bytes(sig, "r"), sv = token_bytes(sig, "s");
    std::array<std::uint8_t, 64> out{};
    // With the usual 32 bytes each, r starts at offset 0 and s at offset 32, the same split
    // library_verify uses.
    std::copy(r.begin(), r.end(), out.begin() + (32 - r.size()));
    std::copy(sv.begin(), sv.end(), out.begin() + 32 + (32 - sv.size()));
    return out;
}

// The reference answer: rebuilds key, signature and message as S-expressions and asks libgcrypt
// itself. The signature is cut at byte 32 into r and s.
bool library_verify(const std::array<std::uint8_t, 32>& pub,
                    const std::array<std::uint8_t, 64>& sig, const Bytes& message) {
    gcry_sexp_t key = nullptr, s = nullptr, data = nullptr;
    gcry_sexp_build(&key, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", 32,
                    pub.data());
    gcry_sexp_build(&s, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, sig.data(), 32,
                    sig.data() + 32);
    gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                    static_cast<int>(message.size()), message.data());
    // Zero means the signature holds; any error code, whatever its cause, counts as a refusal.
    bool ok = gcry_pk_verify(s, data, key) == 0;
    gcry_sexp_release(key);
    gcry_sexp_release(s);
    gcry_sexp_release(data);
    return ok;
}

// Passes the message as a single piece. The agreement test below also calls ed25519_verify
// directly with two pieces.
bool ours(const std::array<std::uint8_t, 32>& pub, const std::array<std::uint8_t, 64>& sig,
          const Bytes& message) {
    return ed25519_verify(pub, sig, {message});
}

// RFC 8032, section 7.1, test 2.
TEST(Ed25519, AcceptsTheStandardVectorAndNothingNearIt) {
    std::array<std::uint8_t, 32> pub{0x3d, 0x40, 0x17, 0xc3, 0xe8, 0x43, 0x89, 0x5a,
                                     0x92, 0xb7, 0x0a, 0xa7, 0x4d, 0x1b, 0x7e, 0xbc,
                                     0x9c, 0x98, 0x2c, 0xcf, 0x2e, 0xc4, 0x96, 0x8c,
                                     0xc0, 0xcd, 0x55, 0xf1, 0x2a, 0xf4, 0x66, 0x0c};
    std::array<std::uint8_t, 64> sig{
        0x92, 0xa0, 0x09, 0xa9, 0xf0, 0xd4, 0xca, 0xb8, 0x72, 0x0e, 0x82, 0x0b, 0x5f,
        0x64, 0x25, 0x40, 0xa2, 0xb2, 0x7b, 0x54, 0x16, 0x50, 0x3f, 0x8f, 0xb3, 0x76,
        0x22, 0x23, 0xeb, 0xdb, 0x69, 0xda, 0x08, 0x5a, 0xc1, 0xe4, 0x3e, 0x15, 0x99,
        0x6e, 0x45, 0x8f, 0x36, 0x13, 0xd0, 0xf1, 0x1d, 0x8c, 0x38, 0x7b, 0x2e, 0xae,
        0xb4, 0x30, 0x2a, 0xee, 0xb0, 0x0d, 0x29, 0x16, 0x12, 0xbb, 0x0c, 0x00};
    Bytes message{0x72};
    EXPECT_TRUE(ours(pub, sig, message));
    EXPECT_FALSE(ours(pub, sig, Bytes{0x73}));
    EXPECT_FALSE(ours(pub, sig, Bytes{}));
    // Flips one bit at a time in steps of 7, which reaches each of the 64 bytes and varies the
    // place within the byte: bit 7 is mask 0x80 of byte 0, bit 14 is mask 0x40 of byte 1.
    for (std::size_t bit = 0; bit < 512; bit += 7) {
        auto forged = sig;
        forged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(ours(pub, forged, message)) << bit;
    }
}

TEST(Ed25519, AgreesWithLibgcryptOnValidForgedAndMalformedSignatures) {
    std::mt19937 gen(11);
    for (int round = 0; round < 40; ++round) {
        KeyPair key = make_key();
        // Lengths run from 0 to 299, so the empty message can occur as well.
        Bytes message(gen() % 300);
        for (auto& b : message) b = static_cast<std::uint8_t>(gen());
        auto sig = sign(key, message);
        // Confirms the fixture first: if libgcrypt refused its own signature, the checks after it
        // would say nothing about ours.
        ASSERT_TRUE(library_verify(key.public_key, sig, message));
        EXPECT_TRUE(ours(key.public_key, sig, message));
        // The message split anywhere is the same message.
        std::size_t cut = message.empty() ? 0 : gen() % message.size();
        Bytes head(message.begin(), message.begin() + cut),
            tail(message.begin() + cut, message.end());
        EXPECT_TRUE(ed25519_verify(key.public_key, sig, {head, tail}));

        auto forged = sig;
        forged[gen() % 64] ^= static_cast<std::uint8_t>(1u << (gen() % 8));
        // The first check compares the two implementations, the second demands a refusal, so both
        // agreeing on a wrong acceptance would still fail.
        EXPECT_EQ(ours(key.public_key, forged, message),
                  library_verify(key.public_key, forged, message));
        EXPECT_FALSE(ours(key.public_key, forged, message));

        auto other_key = key.public_key;
        other_key[gen() % 32] ^= static_cast<std::uint8_t>(1u << (gen() % 8));
        EXPECT_FALSE(ours(other_key, sig, message));

        Bytes changed = message;
        // An appended zero byte leaves the old message as a prefix, so this also shows that the
        // length is part of what is signed.
        changed.push_back(0);
        EXPECT_FALSE(ours(key.public_key, sig, changed));
    }
}

TEST(Ed25519, RefusesSignaturesWhoseScalarIsNotReduced) {
    // S + L verifies under a lax check; it must not here.
    KeyPair key = make_key();
    Bytes message{1, 2, 3};
    auto sig = sign(key, message);
    // The group order L, lowest byte first like the scalar S in the signature. Multiplying the
    // base point by L gives the neutral element, so adding L to S leaves the verification equation
    // true. Only a range check on S can tell the two signatures apart.
    static constexpr std::uint8_t kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                                0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
    auto malleated = sig;
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        // Adds byte by byte from the low end. A sum such as 0x20 + 0xed = 0x10d stores 0x0d and
        // carries 1 into the next byte.
        unsigned sum = malleated[32 + i] + kOrder[i] + carry;
        malleated[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    // S is below L and L is below 2^253, so S + L fits in 32 bytes and nothing may be carried out
    // of the last one.
    ASSERT_EQ(carry, 0u);
    EXPECT_TRUE(ours(key.public_key, sig, message));
    EXPECT_FALSE(ours(key.public_key, malleated, message));
}

TEST(Ed25519, RefusesKeysThatAreNotPointsOrHaveSmallOrder) {
    // Small coordinates, the values just below and above the field prime and
    // the points of small order (y = 1, y = p - 1, x = 0 with a sign bit).
    KeyPair key = make_key();
    Bytes message{4, 5, 6};
    auto sig = sign(key, message);
    std::vector<std::array<std::uint8_t, 32>> keys;
    for (int low = 0; low < 12; ++low) {
        std::array<std::uint8_t, 32> small{};
        small[0] = static_cast<std::uint8_t>(low);
        keys.push_back(small);
        std::array<std::uint8_t, 32> near_p;
        near_p.fill(0xff);
        near_p[31] = 0x7f;
        // The prime p is 2^255 - 19, whose lowest byte is 0xed. So low = 0 gives 0xe2, which is p
        // - 11, and low = 11 gives p itself, an encoding that is not reduced.
        near_p[0] = static_cast<std::uint8_t>(0xe2 + low);  // p - 11 ... p
        keys.push_back(near_p);
    }
    // n is fixed before the loop because the body appends to keys; testing against the growing
    // size would not end. The entry is copied first, since push_back may move the array.
    for (std::size_t i = 0, n = keys.size(); i < n; ++i) {
        auto with_sign = keys[i];
        // The top bit of the last byte holds the sign of x, so this repeats each y with the other
        // sign.
        with_sign[31] |= 0x80;
        keys.push_back(with_sign);
    }
    std::array<std::uint8_t, 32> all_ones;
    all_ones.fill(0xff);
    keys.push_back(all_ones);
    for (const auto& bad : keys) {
        EXPECT_FALSE(ours(bad, sig, message));
        // With S = 0 the base point drops out of the equation, so a key of small order could
        // satisfy it by chance for some messages. The signature from the real key would not show
        // that.
        std::array<std::uint8_t, 64> zero{};
        EXPECT_FALSE(ours(bad, zero, message));
    }
    // The same signature still passes under its own key, so the refusals above come from the keys.
    EXPECT_TRUE(ours(key.public_key, sig, message));
}

TEST(Blake2b512, MatchesTheReferenceDigestOfAbc) {
    Bytes abc{'a', 'b', 'c'};
    // The two literals join into 128 hex digits, the full 64-byte digest.
    EXPECT_EQ(to_hex(blake2b_512(abc)),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

}  // namespace
}  // namespace tamri

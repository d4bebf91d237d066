// The streaming Ed25519 check against libgcrypt's own verify call, on keys
// and signatures libgcrypt makes, and on forged and malformed variants.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/hex.h"
#include "update/crypto.h"

namespace tamri {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lets a unique_ptr own a libgcrypt expression, so that an early return cannot leak it.
struct SexpRelease {
    void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
using Sexp = std::unique_ptr<std::remove_pointer_t<gcry_sexp_t>, SexpRelease>;

Bytes token_bytes(gcry_sexp_t from, const char* name) {
    Sexp item(gcry_sexp_find_token(from, name, 0));
    std::size_t n = 0;
    // Element 0 is the token's name and element 1 its value. The pointer leads into item's own
    // memory, so the bytes are copied before item is released.
    const char* data = gcry_sexp_nth_data(item.get(), 1, &n);
    return Bytes(data, data + n);
}

// The expression holds only the secret d; public_key is the 32-byte encoded point that make_key()
// derives from it. The owning pointer makes the pair movable but not copyable.
struct KeyPair {
    Sexp secret;
    std::array<std::uint8_t, 32> public_key;
};

// The secret comes from a seeded generator, not from libgcrypt's key
// generation: that draws on its random pool (see below), and these keys
// protect nothing. Seeded, a failing round is the same round every run.
KeyPair make_key() {
    // The generator lives on between calls, so each call gives a new key. Which key a test gets
    // depends on the calls made before it in the same process.
    static std::mt19937 source(25);
    gcry_check_version(nullptr);  // libgcrypt's own set-up, before any call
    std::array<std::uint8_t, 32> d;
    for (auto& b : d) b = static_cast<std::uint8_t>(source());
    gcry_sexp_t secret = nullptr;
    EXPECT_FALSE(gcry_sexp_build(&secret, nullptr,
                                 "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))", 32,
                                 d.data()));
    // From here the pair owns the expression; the raw pointer stays good for the context below.
    KeyPair out{Sexp(secret), {}};
    gcry_ctx_t ctx = nullptr;
    EXPECT_FALSE(gcry_mpi_ec_new(&ctx, secret, nullptr));
    // Asks for the public point in EdDSA's own encoding, computed from d. The last argument
    // requests a copy, which is why q is released below.
    gcry_mpi_t q = gcry_mpi_ec_get_mpi("q@eddsa", ctx, 1);
    unsigned int bits = 0;
    auto* bytes = static_cast<const std::uint8_t*>(q ? gcry_mpi_get_opaque(q, &bits) : nullptr);
    EXPECT_EQ(bits, 256u);
    // The length is counted in bits, so 256 means exactly 32 bytes. They belong to q and must be
    // copied before its release; on any other length the key stays all zero.
    if (bytes && bits == 256) std::copy_n(bytes, 32, out.public_key.begin());
    gcry_mpi_release(q);
    gcry_ctx_release(ctx);
    return out;
}

std::array<std::uint8_t, 64> sign(const KeyPair& key, const Bytes& message) {
    gcry_sexp_t data = nullptr, sig = nullptr;
    // %b reads an int length and then a pointer from the variable arguments, so the size must be
    // cast: a size_t there would be read wrongly.
    EXPECT_FALSE(gcry_sexp_build(&data, nullptr,
                                 "(data (flags eddsa) (hash-algo sha512) (value %b))",
                                 static_cast<int>(message.size()), message.data()));
    EXPECT_FALSE(gcry_pk_sign(&sig, data, key.secret.get()));
    gcry_sexp_release(data);
    Sexp s(sig);
    Bytes r = token_bytes(sig, "r"), sv = token_bytes(sig, "s");
    // The 64 bytes are R in the first half and S in the second, the layout that library_verify()
    // takes apart again.
    std::array<std::uint8_t, 64> out{};
    std::copy(r.begin(), r.end(), out.begin() + (32 - r.size()));
    std::copy(sv.begin(), sv.end(), out.begin() + 32 + (32 - sv.size()));
    return out;
}

bool library_verify(const std::array<std::uint8_t, 32>& pub,
                    const std::array<std::uint8_t, 64>& sig, const Bytes& message) {
    gcry_sexp_t key = nullptr, s = nullptr, data = nullptr;
    gcry_sexp_build(&key, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", 32,
                    pub.data());
    gcry_sexp_build(&s, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, sig.data(), 32,
                    sig.data() + 32);
    gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                    static_cast<int>(message.size()), message.data());
    // Zero means a good signature. A wrong one and a malformed one both come out as false, so the
    // result can be compared directly with ours().
    bool ok = gcry_pk_verify(s, data, key) == 0;
    gcry_sexp_release(key);
    gcry_sexp_release(s);
    gcry_sexp_release(data);
    return ok;
}

bool ours(const std::array<std::uint8_t, 32>& pub, const std::array<std::uint8_t, 64>& sig,
          const Bytes& message) {
    return ed25519_verify(pub, sig, {message});
}

// libgcrypt's random pool fills itself on first use; on Windows that gathers
// system statistics (disk counters, the performance registry) for seconds,
// and far longer on a busy machine. A check on a user's machine needs no
// random numbers, and neither do this suite's keys.
std::string random_pool_usage() {
    std::string out;
    // The statistics go to libgcrypt's log rather than to the caller, so a handler collects them.
    // The lambda captures nothing, as it must convert to a C function pointer, and reaches the
    // string through the opaque argument.
    gcry_set_log_handler(
        [](void* to, int, const char* format, va_list args) {
            char line[512];
            std::vsnprintf(line, sizeof line, format, args);
            *static_cast<std::string*>(to) += line;
        },
        &out);
    gcry_control(GCRYCTL_DUMP_RANDOM_STATS);
    // The handler holds the address of out, which ends with this function, so it must be taken off
    // first.
    gcry_set_log_handler(nullptr, nullptr);
    return out;
}

TEST(Ed25519, NeitherTheCheckNorTheTestKeysDrawOnTheRandomPool) {
    KeyPair key = make_key();
    Bytes message{7, 8, 9};
    auto sig = sign(key, message);
    ASSERT_TRUE(library_verify(key.public_key, sig, message));
    EXPECT_TRUE(ours(key.public_key, sig, message));
    (void)blake2b_512(message);
    // The counters cover the whole process so far, so a draw by any earlier call would show here
    // as well.
    std::string usage = random_pool_usage();
    // Stops if the dump does not have the expected form, which tells a changed format apart from a
    // real draw on the pool.
    ASSERT_NE(usage.find("getlvl1="), std::string::npos) << usage;
    EXPECT_NE(usage.find("polls=0/0"), std::string::npos) << usage;
    EXPECT_NE(usage.find("getlvl1=0/0 getlvl2=0/0"), std::string::npos) << usage;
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
    // Steps of 7 reach every bit position within a byte, since 7 and 8 share no factor: 74 flips,
    // from bit 0 to bit 511, spread over R and S. Bit 14, for example, is byte 1, mask 0x40.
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
        // Lengths run from 0 to 299, so an empty message may come up; the cut below avoids a
        // division by zero for it.
        Bytes message(gen() % 300);
        for (auto& b : message) b = static_cast<std::uint8_t>(gen());
        auto sig = sign(key, message);
        ASSERT_TRUE(library_verify(key.public_key, sig, message));
        EXPECT_TRUE(ours(key.public_key, sig, message));
        // The message split anywhere is the same message.
        std::size_t cut = message.empty() ? 0 : gen() % message.size();
        Bytes head(message.begin(), message.begin() + cut),
            tail(message.begin() + cut, message.end());
        EXPECT_TRUE(ed25519_verify(key.public_key, sig, {head, tail}));

        auto forged = sig;
        forged[gen() % 64] ^= static_cast<std::uint8_t>(1u << (gen() % 8));
        EXPECT_EQ(ours(key.public_key, forged, message),
                  library_verify(key.public_key, forged, message));
        // Agreement alone would also hold if both sides accepted the forgery, so the refusal is
        // checked by itself.
        EXPECT_FALSE(ours(key.public_key, forged, message));

        auto other_key = key.public_key;
        other_key[gen() % 32] ^= static_cast<std::uint8_t>(1u << (gen() % 8));
        EXPECT_FALSE(ours(other_key, sig, message));

        Bytes changed = message;
        // A single zero byte at the end must count, as it would not if the message were padded
        // with zeros before hashing.
        changed.push_back(0);
        EXPECT_FALSE(ours(key.public_key, sig, changed));
    }
}

TEST(Ed25519, RefusesSignaturesWhoseScalarIsNotReduced) {
    // S + L verifies under a lax check; it must not here.
    KeyPair key = make_key();
    Bytes message{1, 2, 3};
    auto sig = sign(key, message);
    // L with its least significant byte first, the order S has in the signature, so the addition
    // below runs upwards from index 0.
    static constexpr std::uint8_t kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                                0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
    auto malleated = sig;
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        // Schoolbook addition with carry: 0xff + 0xed is 0x1ec, which stores 0xec and carries 1.
        unsigned sum = malleated[32 + i] + kOrder[i] + carry;
        malleated[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    // S is below L and L is below 2^253, so the sum fits in 32 bytes. A lost carry would leave a
    // number no longer equal to S modulo L, and the refusal would prove nothing.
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
        // The top bit of the last byte is the sign of x; 0x7f leaves it clear, and the loop below
        // adds the variants that have it set.
        near_p[31] = 0x7f;
        near_p[0] = static_cast<std::uint8_t>(0xe2 + low);  // p - 11 ... p
        keys.push_back(near_p);
    }
    // The count is fixed before the loop because the vector grows in it, and each key is copied
    // because push_back may move the elements. The 24 keys become 48, and all_ones makes 49.
    for (std::size_t i = 0, n = keys.size(); i < n; ++i) {
        auto with_sign = keys[i];
        with_sign[31] |= 0x80;
        keys.push_back(with_sign);
    }
    std::array<std::uint8_t, 32> all_ones;
    all_ones.fill(0xff);
    keys.push_back(all_ones);
    for (const auto& bad : keys) {
        EXPECT_FALSE(ours(bad, sig, message));
        // With S = 0 the base point drops out of the equation, so a key of small order could
        // satisfy it for some messages without any secret.
        std::array<std::uint8_t, 64> zero{};
        EXPECT_FALSE(ours(bad, zero, message));
    }
    // Shows that the signature itself is good, so the refusals above were due to the keys.
    EXPECT_TRUE(ours(key.public_key, sig, message));
}

TEST(Blake2b512, MatchesTheReferenceDigestOfAbc) {
    Bytes abc{'a', 'b', 'c'};
    // The 64-byte digest is compared as 128 lower-case hex digits.
    EXPECT_EQ(to_hex(blake2b_512(abc)),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

}  // namespace
}  // namespace tamri

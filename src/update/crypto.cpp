#include "update/crypto.h"

#include <gcrypt.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace tamri {
namespace {

// Nothing here may draw random numbers from libgcrypt (key generation,
// nonces, blinding): its pool fills itself on first use, and on Windows that
// gathers system statistics for seconds or, on a busy machine, far longer.
// A verifying check and a digest need none; ed25519_test holds us to it.
void init_gcrypt() {
    static std::once_flag once;
    std::call_once(once, [] {
        gcry_check_version(nullptr);
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            // Only public data passes through here; secure memory would
            // only add warnings and a small pool limit.
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
    });
}

struct MpiRelease {
    void operator()(gcry_mpi_t m) const { gcry_mpi_release(m); }
};
struct PointRelease {
    void operator()(gcry_mpi_point_t p) const { gcry_mpi_point_release(p); }
};
struct CtxRelease {
    void operator()(gcry_ctx_t c) const { gcry_ctx_release(c); }
};
struct MdClose {
    void operator()(gcry_md_hd_t h) const { gcry_md_close(h); }
};
using Mpi = std::unique_ptr<std::remove_pointer_t<gcry_mpi_t>, MpiRelease>;
using Point = std::unique_ptr<std::remove_pointer_t<gcry_mpi_point_t>, PointRelease>;
using Ctx = std::unique_ptr<std::remove_pointer_t<gcry_ctx_t>, CtxRelease>;
using Md = std::unique_ptr<std::remove_pointer_t<gcry_md_hd_t>, MdClose>;

using Encoded = std::array<std::uint8_t, 32>;

// Ed25519 writes integers little-endian; libgcrypt reads them big-endian.
Mpi scalar_from_le(std::span<const std::uint8_t> le) {
    std::array<std::uint8_t, 64> be{};
    std::reverse_copy(le.begin(), le.end(), be.begin());
    gcry_mpi_t m = nullptr;
    if (gcry_mpi_scan(&m, GCRYMPI_FMT_USG, be.data(), le.size(), nullptr)) return nullptr;
    return Mpi(m);
}

// The 32-byte form of RFC 8032: y little-endian, the low bit of x on top.
std::optional<Encoded> encode_point(gcry_mpi_point_t point, gcry_ctx_t ctx) {
    Mpi x(gcry_mpi_new(0));
    Mpi y(gcry_mpi_new(0));
    if (gcry_mpi_ec_get_affine(x.get(), y.get(), point, ctx) != 0) return std::nullopt;
    Encoded be{};
    std::size_t written = 0;
    if (gcry_mpi_print(GCRYMPI_FMT_USG, be.data(), be.size(), &written, y.get())) {
        return std::nullopt;
    }
    Encoded out{};
    for (std::size_t i = 0; i < written; ++i) out[i] = be[written - 1 - i];
    if (gcry_mpi_test_bit(x.get(), 0)) out[31] |= 0x80;
    return out;
}

constexpr Encoded kIdentity = {1};

// -x^2 + y^2 = 1 + d x^2 y^2 (mod p), in plain modular arithmetic.
bool is_on_curve(gcry_mpi_point_t point, gcry_ctx_t ctx) {
    Mpi p(gcry_mpi_ec_get_mpi("p", ctx, 1));
    Mpi d(gcry_mpi_ec_get_mpi("b", ctx, 1));  // libgcrypt's name for d
    Mpi x(gcry_mpi_new(0)), y(gcry_mpi_new(0));
    if (!p || !d || gcry_mpi_ec_get_affine(x.get(), y.get(), point, ctx) != 0) return false;
    Mpi xx(gcry_mpi_new(0)), yy(gcry_mpi_new(0)), left(gcry_mpi_new(0)), right(gcry_mpi_new(0));
    Mpi one(gcry_mpi_set_ui(nullptr, 1));
    gcry_mpi_mulm(xx.get(), x.get(), x.get(), p.get());
    gcry_mpi_mulm(yy.get(), y.get(), y.get(), p.get());
    gcry_mpi_subm(left.get(), yy.get(), xx.get(), p.get());
    gcry_mpi_mulm(right.get(), xx.get(), yy.get(), p.get());
    gcry_mpi_mulm(right.get(), right.get(), d.get(), p.get());
    gcry_mpi_addm(right.get(), right.get(), one.get(), p.get());
    return gcry_mpi_cmp(left.get(), right.get()) == 0;
}

// y (the low 255 bits) below p = 2^255 - 19.
bool is_canonical_field_element(std::span<const std::uint8_t, 32> encoded) {
    if ((encoded[31] & 0x7f) != 0x7f) return true;
    for (std::size_t i = 1; i < 31; ++i) {
        if (encoded[i] != 0xff) return true;
    }
    return encoded[0] < 0xed;
}

}  // namespace

Blake2b512 blake2b_512(std::span<const std::uint8_t> data) {
    init_gcrypt();
    Blake2b512 digest{};
    gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest.data(), data.data(), data.size());
    return digest;
}

bool ed25519_verify(std::span<const std::uint8_t, 32> public_key,
                    std::span<const std::uint8_t, 64> signature,
                    std::initializer_list<std::span<const std::uint8_t>> message) {
    init_gcrypt();
    gcry_ctx_t raw_ctx = nullptr;
    if (gcry_mpi_ec_new(&raw_ctx, nullptr, "Ed25519")) return false;
    Ctx ctx(raw_ctx);
    Mpi order(gcry_mpi_ec_get_mpi("n", ctx.get(), 1));
    Point base(gcry_mpi_ec_get_point("g", ctx.get(), 1));
    if (!order || !base) return false;

    auto r = signature.first<32>();
    // An S at or above the group order would let anyone make a second valid
    // signature from a first one.
    Mpi s = scalar_from_le(signature.last<32>());
    if (!s || gcry_mpi_cmp(s.get(), order.get()) >= 0) return false;

    // A key is the canonical encoding of a point on the curve outside the
    // small subgroup. libgcrypt's decoder trusts its input and its own curve
    // check aborts on some inputs, so the checks are made here.
    if (!is_canonical_field_element(public_key)) return false;
    Mpi a_encoded(gcry_mpi_set_opaque_copy(nullptr, public_key.data(), 256));
    Point a(gcry_mpi_point_new(0));
    if (!a_encoded || gcry_mpi_ec_decode_point(a.get(), a_encoded.get(), ctx.get())) return false;
    if (!is_on_curve(a.get(), ctx.get())) return false;
    auto a_again = encode_point(a.get(), ctx.get());
    if (!a_again || !std::equal(a_again->begin(), a_again->end(), public_key.begin())) return false;
    Point a_times_8(gcry_mpi_point_new(0));
    Mpi eight(gcry_mpi_set_ui(nullptr, 8));
    gcry_mpi_ec_mul(a_times_8.get(), eight.get(), a.get(), ctx.get());
    if (encode_point(a_times_8.get(), ctx.get()) == kIdentity) return false;

    // k = SHA-512(R || A || M) mod L
    gcry_md_hd_t raw_md = nullptr;
    if (gcry_md_open(&raw_md, GCRY_MD_SHA512, 0)) return false;
    Md md(raw_md);
    gcry_md_write(md.get(), r.data(), r.size());
    gcry_md_write(md.get(), public_key.data(), public_key.size());
    for (auto part : message) {
        if (!part.empty()) gcry_md_write(md.get(), part.data(), part.size());
    }
    const unsigned char* digest = gcry_md_read(md.get(), GCRY_MD_SHA512);
    if (!digest) return false;
    Mpi k = scalar_from_le({digest, 64});
    if (!k) return false;
    gcry_mpi_mod(k.get(), k.get(), order.get());

    // R must equal [S]B - [k]A, compared in encoded form.
    Point s_b(gcry_mpi_point_new(0));
    Point k_a(gcry_mpi_point_new(0));
    Point check(gcry_mpi_point_new(0));
    gcry_mpi_ec_mul(s_b.get(), s.get(), base.get(), ctx.get());
    gcry_mpi_ec_mul(k_a.get(), k.get(), a.get(), ctx.get());
    gcry_mpi_ec_sub(check.get(), s_b.get(), k_a.get(), ctx.get());
    auto r_again = encode_point(check.get(), ctx.get());
    return r_again && std::equal(r_again->begin(), r_again->end(), r.begin());
}

}  // namespace tamri

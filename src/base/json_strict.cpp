/*
 * Reads JSON through nlohmann's event parser into a tree built here, because repeated keys can
 * only be noticed while the keys go by. Each value event writes into the slot offered by the
 * innermost open container, and each opened container joins a stack that serves both the depth
 * limit and the paths of duplicates. An event that returns false stops the parse, and finish()
 * then turns the builder's state into a value or an error.
 */
#include "base/json_strict.h"

#include <cstdio>

namespace tamri {
namespace {

using json = nlohmann::json;

// Error texts end up in dialogs: keep them printable ASCII whatever the input.
std::string printable(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            // The longest output is a backslash, "x", two digits and the terminator, five bytes; a
            // line feed becomes \x0A.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

class Builder final : public nlohmann::json_sax<json> {
  public:
    explicit Builder(std::size_t max_depth) : max_depth_(max_depth) {}

    bool null() override { return put(json(nullptr)); }
    bool boolean(bool v) override { return put(json(v)); }
    bool number_integer(number_integer_t v) override { return put(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
    bool string(string_t& v) override { return put(json(std::move(v))); }
    bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        Frame& f = stack_.back();
        // Must run before the value arrives, since slot() then creates the key. A key that appears
        // three times is reported twice.
        if (f.node->contains(k)) duplicates_.push_back({path(), k});
        f.key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        std::string_view what = ex.what();
        // Drop the library's "[json.exception.parse_error.101] " prefix.
        if (!what.empty() && what[0] == '[') {
            if (auto end = what.find("] "); end != std::string_view::npos)
                what.remove_prefix(end + 2);
        }
        error_ = printable(what);
        return false;
    }

    Result<StrictJson> finish(bool ok) {
        // A refusal by open() reaches here with error_ already set and no parse_error() call, so
        // its own text is kept.
        if (!ok || !error_.empty()) {
            if (error_.empty()) error_ = "invalid JSON";
            return fail(error_);
        }
        return StrictJson{std::move(root_), std::move(duplicates_)};
    }

  private:
    struct Frame {
        // Points into the tree under root_. It stays valid while the frame is open because only
        // the top frame's node gains elements: an array that reallocates moves closed children
        // only.
        json* node;
        std::string key;  // the pending key, for objects
    };

    // Where the next value goes: the root, the end of an array, or the
    // pending key of an object (replacing an earlier value of that key).
    json* slot() {
        if (stack_.empty()) return &root_;
        Frame& f = stack_.back();
        if (f.node->is_array()) {
            // The null is a placeholder that gives the coming value an address.
            f.node->push_back(nullptr);
            return &f.node->back();
        }
        return &(*f.node)[f.key];
    }

    bool put(json v) {
        *slot() = std::move(v);
        return true;
    }

    bool open(json container) {
        // Tested before the push, so exactly max_depth_ levels may be open: with a limit of 2,
        // [[1]] passes and the third bracket of [[[1]]] fails.
        if (stack_.size() >= max_depth_) {
            error_ = "JSON nesting is deeper than " + std::to_string(max_depth_) + " levels";
            return false;
        }
        // The slot belongs to the parent, so it must be taken before this container becomes the
        // top frame.
        json* s = slot();
        *s = std::move(container);
        stack_.push_back({s, {}});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    // Names the innermost open object by the steps that lead to it, so the top frame itself adds
    // nothing. In {"a":[{},{"b":1,"b":2}]} the second "b" finds three frames: the first gives "a",
    // the array of two gives "1".
    std::vector<std::string> path() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i + 1 < stack_.size(); ++i) {
            const Frame& f = stack_[i];
            out.push_back(f.node->is_array() ? std::to_string(f.node->size() - 1) : f.key);
        }
        return out;
    }

    std::size_t max_depth_;
    json root_;
    std::vector<Frame> stack_;
    std::vector<JsonDuplicateKey> duplicates_;
    std::string error_;
};

}  // namespace

Result<StrictJson> parse_json_strict(std::string_view text, std::size_t max_depth) {
    // The parser takes a NUL byte for the end of the input and would ignore
    // what follows; valid JSON never holds one.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) {
        return fail("parse error at byte " + std::to_string(nul + 1) + ": unexpected NUL byte");
    }
    Builder builder(max_depth);
    bool ok =
        json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                        /*strict=*/true, /*ignore_comments=*/false);
    return builder.finish(ok);
}

std::string json_type_name(const nlohmann::json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "a number";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        default:
            return "another value";
    }
}

}  // namespace tamri

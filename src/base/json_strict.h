// Strict JSON reading: the whole text must be one JSON value, nesting is
// bounded, and repeated object keys are reported instead of silently merged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace tamri {

// A key that appeared more than once in one object. `path` names that object
// from the root: object keys, and array indexes in decimal.
struct JsonDuplicateKey {
    std::vector<std::string> path;
    std::string key;
};

struct StrictJson {
    nlohmann::json value;                          // for a repeated key, the last value counts
    std::vector<JsonDuplicateKey> duplicate_keys;  // in the order they were read
};

inline constexpr std::size_t kDefaultJsonDepth = 64;

// Nesting deeper than `max_depth` arrays and objects is an error, so hostile
// input cannot exhaust the stack of code that walks the value.
Result<StrictJson> parse_json_strict(std::string_view text,
                                     std::size_t max_depth = kDefaultJsonDepth);

// A short name of a value's JSON type for error texts ("a string", "null", ...).
std::string json_type_name(const nlohmann::json& value);

}  // namespace tamri

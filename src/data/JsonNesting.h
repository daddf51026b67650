#pragma once
// How deep a JSON text nests its lists and objects, told by its bytes alone before anything
// parses it: a file nested tens of thousands deep would otherwise overflow the stack of whatever
// walks it recursively (printing a value, comparing, destroying).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// No file of the program nests deeper than a few levels; a reader refuses a text past this.
constexpr std::size_t MaxJsonNesting = 16;

// Nothing when `text` nests lists and objects at most `limit` deep; else the key of the
// innermost object member open where it goes deeper (as written, escapes left raw; empty when
// the deep value is no member's). Reads malformed text as far as it can: the parser says why
// it is no JSON.
std::optional<std::string> FieldNestedDeeperThan(std::string_view text, std::size_t limit = MaxJsonNesting);

}  // namespace korvane

/*
 * Scans the text once and returns at the first bracket past the limit, without building any value.
 * The key stack grows and shrinks with the depth counter, so its top belongs to the innermost open
 * list or object.
 */
#include "data/JsonNesting.h"

#include <vector>

namespace korvane {

std::optional<std::string> FieldNestedDeeperThan(std::string_view text, std::size_t limit) {
    // keys[d]: the key of the member open at depth d + 1, where a ':' followed it.
    std::vector<std::string_view> keys;
    std::string_view lastString;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t start = ++i;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            lastString = text.substr(start, std::min(i, text.size()) - start);
        } else if (c == ':') {
            if (depth > 0) keys[depth - 1] = lastString;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                // With a limit of 2, {"a":[[ leaves the keys "a" and "" here; the list's empty
                // entry is skipped and "a" returned.
                for (auto key = keys.rbegin(); key != keys.rend(); ++key)
                    if (!key->empty()) return std::string(*key);
                return std::string();
            }
            keys.emplace_back();
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
            keys.pop_back();
        }
    }
    return std::nullopt;
}

}  // namespace korvane

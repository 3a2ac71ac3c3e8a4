// A text's lines, for the tests and the harnesses: a line each, the last
// one without its newline too, as hashgen reads a key list.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> splitlines(const std::string &text)
{
    std::vector<std::string> v;
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        size_t end = nl == std::string::npos ? text.size() : nl;
        v.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return v;
}

// Inputs of the harnesses grown past what a short input holds: a key list
// copied, so that the paths of large lists are reached.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// The list copied n times, a copy's number after each of its keys; a line
// cut short at the end stays as it is in every copy.
inline std::string copies(const uint8_t *data, size_t size, int n)
{
    std::string in(reinterpret_cast<const char *>(data), size), out;
    out.reserve(static_cast<size_t>(n) * (size + 8 * static_cast<size_t>(std::count(in.begin(), in.end(), '\n'))));
    for (int k = 0; k < n; k++) {
        std::string tag = n > 1 ? std::to_string(k) : "";
        for (size_t at = 0; at < in.size();) {
            size_t nl = in.find('\n', at);
            if (nl == std::string::npos) {
                out.append(in, at);
                break;
            }
            out.append(in, at, nl - at).append(tag) += '\n';
            at = nl + 1;
        }
    }
    return out;
}

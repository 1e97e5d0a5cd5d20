// path_text_support.h - wide text helpers for the path tests, in the
// boundary's wide type (KDWCHAR) so that the tests build wherever the
// path class does.
#ifndef KD_TESTS_PATH_PATH_TEXT_SUPPORT_H
#define KD_TESTS_PATH_PATH_TEXT_SUPPORT_H

#include <cstdio>
#include <string>

#include "kd_ogg_reader/com_base.h"
#include "support/module_under_test.h"  // W("...")

namespace kdtest {

using PathText = std::basic_string<KDWCHAR>;

// A null text stands for an empty one in the tables.
inline PathText Str(const KDWCHAR* text) { return text != nullptr ? PathText(text) : PathText(); }

// Printable form for failure messages: ASCII as it is, the rest as \uXXXX.
inline std::string Show(const PathText& text) {
    std::string out = "\"";
    for (KDWCHAR ch : text) {
        if (ch >= 0x20 && ch < 0x7F) {
            out += static_cast<char>(ch);
        } else {
            char buffer[12];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(ch));
            out += buffer;
        }
    }
    return out + "\"";
}
inline std::string Show(const KDWCHAR* text) { return text != nullptr ? Show(PathText(text)) : "(null)"; }

}  // namespace kdtest

#endif

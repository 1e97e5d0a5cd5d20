// system_message.cpp - the system's error texts as one line of UTF-8 (see
// message_format.h), the same on every build.
#include "platform/message_format.h"

namespace kdplatform {

std::string SystemMessageLine(uint32_t code) {
    WideString text;
    if (!LoadSystemMessageText(code, text)) return std::string();
    std::string line = EncodeUtf8Lenient(text.data(), text.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == '.')) line.pop_back();
    return line;
}

}  // namespace kdplatform

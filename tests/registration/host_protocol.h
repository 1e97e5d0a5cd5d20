// host_protocol.h - what the registration tests and their child host
// (registration_host.cpp) agree on: the names and values of the keys that
// "registration_host keys" writes.
#ifndef KD_TESTS_REGISTRATION_HOST_PROTOCOL_H
#define KD_TESTS_REGISTRATION_HOST_PROTOCOL_H

#include <string>

namespace kdtest {

// Key i's name: long (200 characters), so that few keys fill pages of the
// store quickly.
inline std::string NumberedKeyName(long i) {
    std::string name = "key-" + std::to_string(i) + "-";
    name.resize(200, 'k');
    return name;
}

inline std::string NumberedKeyValue(long i) { return "value of key " + std::to_string(i); }

}  // namespace kdtest

#endif

// module_under_test.h - the built module, loaded as a host loads it.
#ifndef KD_TESTS_SUPPORT_MODULE_UNDER_TEST_H
#define KD_TESTS_SUPPORT_MODULE_UNDER_TEST_H

#include <string>

#include "hostkit/module.h"
#include "platform/unicode.h"

using kdplatform::WideString;

// Literals of the boundary's wide type, u"..." on Linux and L"..." on Windows.
#define W(text) KDTEXT(text)

namespace kdtest {

// Absolute path of the kd_ogg_reader.so that this build made.
std::string ModulePath();

// The module, loaded on first use and kept for the test process.
hostkit::Module& SharedModule();

// A new reader from the shared module (fails the test when none is made).
hostkit::Ref<IKDBasicAudioReaderW> NewReader();

// The reader's second interface.
hostkit::Ref<IKDClientServerExchange2> ExchangeOf(IKDBasicAudioReaderW* reader);

WideString Wide(const std::string& utf8);

// Checks that `module`, just loaded, starts afresh (a new class object),
// leaves it locked on purpose (so that the next load shows whether that
// survived), and decodes a little through it, so that the decoder, the
// fault guard and the string pools have run before it is unloaded.
void ExerciseFreshModule(hostkit::Module& module, int round);

// A UTF-8 path as a host passes it to the 8-bit slots: in the system ANSI
// code page (UTF-8 itself on Linux). False when the code page lacks one of
// its characters.
bool AnsiText(const std::string& utf8, std::string& ansi);

// Whether the system ANSI code page is UTF-8, so that any bytes can be a
// file name's 8-bit form.
bool AnsiIsUtf8();

}  // namespace kdtest

#endif

// kdstring_fuzz.cpp - sequences of KdString operations, chosen by the input,
// on a few strings that share records, against plain wide-string models.
//
// Each four bytes of the input are the next choice of the run (which
// string, which operation, which position or text); the run ends with the
// input. After every step the strings must agree with their models and keep
// their records' invariants; a difference is a finding.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "strings/string_model.h"
#include "support/fuzz_support.h"

namespace {

// Hands out the input four bytes at a time; zeros once it is used up.
class InputChoices {
public:
    InputChoices(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    uint32_t operator()() {
        uint32_t value = 0;
        std::size_t n = size_ - used_ < 4 ? size_ - used_ : 4;
        std::memcpy(&value, data_ + used_, n);
        used_ += n;
        return value;
    }
    bool Exhausted() const { return used_ >= size_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputChoices choices(data, size);
    kdtest::StringModelRun<InputChoices> run(choices);
    for (int step = 0; !choices.Exhausted() && step < 4096; ++step) {
        std::string what = run.Step();
        std::string broken = run.Check();
        if (!broken.empty()) {
            std::fprintf(stderr, "step %d (%s): %s\n", step, what.c_str(), broken.c_str());
            kdfuzz::Fail(__FILE__, __LINE__, "KdString agrees with its model");
        }
    }
    return 0;
}

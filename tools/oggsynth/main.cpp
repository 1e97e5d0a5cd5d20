// oggsynth - writes a deterministic Ogg Vorbis file.
//
//   oggsynth OUT.ogg [link options] [--link [link options]]...
//
// Each --link starts another link of a chained file. Link options:
//   --seconds S  --channels N  --rate HZ  --signal sine|sweep|noise|silence
//   --frequency HZ  --amplitude A  --quality Q  --seed N  --comment NAME=VALUE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oggsynth.h"

namespace {

// Turns the command line into a list of links and hands it to the synthesizer, which writes them
// to one file. Options are applied from left to right to the newest link, so their place relative
// to --link decides what they change. Exit code 2 means a bad command line and 1 a failed write.
int Usage() {
    std::fprintf(stderr,
                 "usage: oggsynth OUT.ogg [--seconds S] [--channels N] [--rate HZ]\n"
                 "                [--signal sine|sweep|noise|silence] [--frequency HZ] [--amplitude A]\n"
                 "                [--quality Q] [--seed N] [--comment NAME=VALUE]... [--link ...]...\n");
    return 2;
}

// An unknown name returns false and leaves `signal` as it was.
bool ParseSignal(const char* text, oggsynth::Signal& signal) {
    if (!std::strcmp(text, "sine")) signal = oggsynth::Signal::Sine;
    else if (!std::strcmp(text, "sweep")) signal = oggsynth::Signal::Sweep;
    else if (!std::strcmp(text, "noise")) signal = oggsynth::Signal::Noise;
    else if (!std::strcmp(text, "silence")) signal = oggsynth::Signal::Silence;
    else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The output path must come first; an option in its place means that it was left out.
    if (argc < 2 || argv[1][0] == '-') return Usage();
    // The first link exists from the start, so options before any --link have a target. "--seconds
    // 1 --link --rate 48000" sets the length of the first link and the rate of the second, which
    // otherwise keeps its defaults.
    std::vector<oggsynth::Link> links(1);
    for (int i = 2; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--link") {
            links.emplace_back();
            continue;
        }
        // Every option except --link, handled above, takes a value, so one at the very end is an
        // error.
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        // Looked up again for each option, because adding a link can move the vector's elements
        // and leave an older reference dangling.
        oggsynth::Link& link = links.back();
        if (option == "--seconds") link.seconds = std::atof(value);
        else if (option == "--channels") link.channels = std::atoi(value);
        else if (option == "--rate") link.rate = std::atol(value);
        else if (option == "--frequency") link.frequency = std::atof(value);
        else if (option == "--amplitude") link.amplitude = std::atof(value);
        else if (option == "--quality") link.quality = static_cast<float>(std::atof(value));
        else if (option == "--seed") link.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        else if (option == "--comment") link.comments.emplace_back(value);
        else if (option == "--signal") {
            if (!ParseSignal(value, link.signal)) return Usage();
        } else {
            return Usage();
        }
    }
    std::string error;
    if (!oggsynth::WriteFile(argv[1], links, &error)) {
        std::fprintf(stderr, "oggsynth: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

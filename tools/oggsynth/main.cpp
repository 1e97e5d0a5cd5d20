// oggsynth - writes a deterministic Ogg Vorbis file.
//
//   oggsynth OUT.ogg [file options] [link options] [--link [link options]]...
//
// Each --link starts another link of a chained file. Link options:
//   --seconds S  --channels N  --rate HZ  --signal sine|sweep|noise|silence
//   --frequency HZ  --amplitude A  --quality Q  --seed N  --comment NAME=VALUE
//   --one-page (all of the link's audio in one page)
// File options damage the encoded file (see damage.h), in this order:
//   --unmark-pages N (the first N audio pages lose their granule positions)
//   --cut-pages FIRST,COUNT (audio pages cut out: a hole)
//   --truncate-page N (the file ends halfway through its N-th page from the end)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "damage.h"
#include "oggsynth.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: oggsynth OUT.ogg [--unmark-pages N] [--cut-pages FIRST,COUNT] [--truncate-page N]\n"
                 "                [--seconds S] [--channels N] [--rate HZ]\n"
                 "                [--signal sine|sweep|noise|silence] [--frequency HZ] [--amplitude A]\n"
                 "                [--quality Q] [--seed N] [--comment NAME=VALUE]... [--one-page] [--link ...]...\n");
    return 2;
}

bool ParseSignal(const char* text, oggsynth::Signal& signal) {
    if (!std::strcmp(text, "sine")) signal = oggsynth::Signal::Sine;
    else if (!std::strcmp(text, "sweep")) signal = oggsynth::Signal::Sweep;
    else if (!std::strcmp(text, "noise")) signal = oggsynth::Signal::Noise;
    else if (!std::strcmp(text, "silence")) signal = oggsynth::Signal::Silence;
    else return false;
    return true;
}

struct Damage {
    std::size_t unmark = 0;
    std::size_t cutFirst = 0, cutCount = 0;
    std::size_t truncate = 0;
};

bool Apply(const Damage& damage, std::vector<unsigned char>& bytes) {
    if (damage.unmark != 0 && !oggsynth::UnmarkAudioPages(bytes, damage.unmark)) return false;
    if (damage.cutCount != 0 && !oggsynth::CutAudioPages(bytes, damage.cutFirst, damage.cutCount)) return false;
    if (damage.truncate != 0 && !oggsynth::TruncateInPage(bytes, damage.truncate)) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') return Usage();
    std::vector<oggsynth::Link> links(1);
    Damage damage;
    for (int i = 2; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--link") {
            links.emplace_back();
            continue;
        }
        oggsynth::Link& link = links.back();
        if (option == "--one-page") {
            link.onePage = true;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        if (option == "--seconds") link.seconds = std::atof(value);
        else if (option == "--channels") link.channels = std::atoi(value);
        else if (option == "--rate") link.rate = std::atol(value);
        else if (option == "--frequency") link.frequency = std::atof(value);
        else if (option == "--amplitude") link.amplitude = std::atof(value);
        else if (option == "--quality") link.quality = static_cast<float>(std::atof(value));
        else if (option == "--seed") link.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        else if (option == "--comment") link.comments.emplace_back(value);
        else if (option == "--unmark-pages") damage.unmark = std::strtoul(value, nullptr, 10);
        else if (option == "--truncate-page") damage.truncate = std::strtoul(value, nullptr, 10);
        else if (option == "--cut-pages") {
            char* comma = nullptr;
            damage.cutFirst = std::strtoul(value, &comma, 10);
            if (*comma != ',') return Usage();
            damage.cutCount = std::strtoul(comma + 1, nullptr, 10);
        } else if (option == "--signal") {
            if (!ParseSignal(value, link.signal)) return Usage();
        } else {
            return Usage();
        }
    }
    std::string error;
    std::vector<unsigned char> bytes;
    if (!oggsynth::Encode(links, bytes, &error)) {
        std::fprintf(stderr, "oggsynth: %s\n", error.c_str());
        return 1;
    }
    if (!Apply(damage, bytes)) {
        std::fprintf(stderr, "oggsynth: the file has too few audio pages for that damage\n");
        return 1;
    }
    if (!oggsynth::WriteBytes(argv[1], bytes, &error)) {
        std::fprintf(stderr, "oggsynth: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

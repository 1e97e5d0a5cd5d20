// oggsynth - writes a deterministic Ogg Vorbis file.
//
//   oggsynth OUT.ogg [file options] [link options] [--link [link options]]...
//
// Each --link starts another link of a chained file. Link options:
//   --seconds S  --channels N  --rate HZ  --signal sine|sweep|noise|silence
//   --frequency HZ  --amplitude A  --quality Q  --seed N  --comment NAME=VALUE
//   --one-page (all of the link's audio in one page)
//   --audio-on-header-page N (N audio packets share the page that ends the
//   headers, which carries a granule position, as libVorbis 1.0 wrote files)
// File options damage the encoded file (see damage.h), in this order:
//   --unmark-pages N (the first N audio pages lose their granule positions)
//   --cut-pages FIRST,COUNT (audio pages cut out: a hole)
//   --truncate-page N (the file ends halfway through its N-th page from the end)
//   --set-granule PAGE,VALUE (page PAGE, counted from 0 or from the end when
//   negative, -1 the last, claims granule position VALUE; repeatable)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "damage.h"
#include "oggsynth.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: oggsynth OUT.ogg [--unmark-pages N] [--cut-pages FIRST,COUNT] [--truncate-page N]\n"
                 "                [--set-granule PAGE,VALUE]...\n"
                 "                [--seconds S] [--channels N] [--rate HZ]\n"
                 "                [--signal sine|sweep|noise|silence] [--frequency HZ] [--amplitude A]\n"
                 "                [--quality Q] [--seed N] [--comment NAME=VALUE]... [--one-page]\n"
                 "                [--audio-on-header-page N] [--link ...]...\n");
    return 2;
}

bool ParseSignal(const char* text, oggsynth::Signal& signal) {
    if (!std::strcmp(text, "sine"))
        signal = oggsynth::Signal::Sine;
    else if (!std::strcmp(text, "sweep"))
        signal = oggsynth::Signal::Sweep;
    else if (!std::strcmp(text, "noise"))
        signal = oggsynth::Signal::Noise;
    else if (!std::strcmp(text, "silence"))
        signal = oggsynth::Signal::Silence;
    else
        return false;
    return true;
}

struct Damage {
    std::size_t unmark = 0;
    std::size_t cutFirst = 0, cutCount = 0;
    std::size_t truncate = 0;
    std::vector<std::pair<long long, long long>> granules;  // page, value
};

bool Apply(const Damage& damage, std::vector<unsigned char>& bytes) {
    if (damage.unmark != 0 && !oggsynth::UnmarkAudioPages(bytes, damage.unmark)) return false;
    if (damage.cutCount != 0 && !oggsynth::CutAudioPages(bytes, damage.cutFirst, damage.cutCount)) return false;
    if (damage.truncate != 0 && !oggsynth::TruncateInPage(bytes, damage.truncate)) return false;
    for (const auto& [where, value] : damage.granules) {
        const long long pages = static_cast<long long>(oggsynth::Layout(bytes).size());
        const long long page = where < 0 ? pages + where : where;
        if (page < 0 || page >= pages) return false;
        oggsynth::Damaged damaged = oggsynth::SetGranule(bytes, static_cast<std::size_t>(page), value);
        if (!damaged.ok) return false;
        bytes = std::move(damaged.bytes);
    }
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
        if (option == "--seconds")
            link.seconds = std::atof(value);
        else if (option == "--channels")
            link.channels = std::atoi(value);
        else if (option == "--rate")
            link.rate = std::atol(value);
        else if (option == "--frequency")
            link.frequency = std::atof(value);
        else if (option == "--amplitude")
            link.amplitude = std::atof(value);
        else if (option == "--quality")
            link.quality = static_cast<float>(std::atof(value));
        else if (option == "--seed")
            link.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        else if (option == "--comment")
            link.comments.emplace_back(value);
        else if (option == "--unmark-pages")
            damage.unmark = std::strtoul(value, nullptr, 10);
        else if (option == "--truncate-page")
            damage.truncate = std::strtoul(value, nullptr, 10);
        else if (option == "--audio-on-header-page")
            link.audioOnHeaderPage = std::atoi(value);
        else if (option == "--set-granule") {
            char* comma = nullptr;
            const long long page = std::strtoll(value, &comma, 10);
            if (*comma != ',') return Usage();
            damage.granules.emplace_back(page, std::strtoll(comma + 1, nullptr, 10));
        } else if (option == "--cut-pages") {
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
        std::fprintf(stderr, "oggsynth: the file has too few audio pages for that damage, or no such page\n");
        return 1;
    }
    if (!oggsynth::WriteBytes(argv[1], bytes, &error)) {
        std::fprintf(stderr, "oggsynth: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

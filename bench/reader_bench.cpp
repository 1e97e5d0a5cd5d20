// reader_bench - the module against a plain libvorbisfile loop on the same
// files, side by side in one run.
//
//   reader_bench [--seconds S] [--repeat N] [--file PATH] [--only SECTIONS]
//   reader_bench --callgrind [--file PATH]
//
// The files are generated noise at 44.1 kHz (mono, stereo and 5.1 for the
// sequential decode and callgrind, stereo for the rest), or the one file
// given with --file.
//
// Sections (all by default; --only takes a comma-separated list):
//   sequential  whole-file decode with 4 KiB and 64 KiB buffers, then the
//               marginal throughput (a 30 s file's decode subtracted, so
//               that start-up cancels) of the module, of FFmpeg's own
//               decoder on one thread and of `oggdec`, each when installed
//               (FFmpeg: Debian's `ffmpeg` package)
//   random      1000 reads of 4096 frames at random positions
//   threads     N readers on N threads, N = 1, 2, 4, 8
//   chains      1000 reads of 4096 frames at random positions in the two
//               links of a chain: a stereo 44.1 kHz link, then one of the
//               same length at 48 kHz (converted to 44.1 kHz) or at
//               44.1 kHz: what a seek into a converted link costs against
//               one into a link delivered as decoded
//   open        OpenW + GetInfo + first tag query + Close against
//               fopen + ov_open + ov_info + ov_comment + ov_clear,
//               for files of 30 s, 5 min and 60 min
//
// Each measurement alternates the two sides and keeps the best time of
// each, which filters out interference on a busy machine. The goals are
// printed beside the figures they apply to, with whether they are met. Throughput
// ratios are module / plain (1.0 = as fast as the plain loop); the time of
// a sequential decode and the open's cost are module / plain (1.0 = as
// long, as cheap).
//
// --callgrind runs each side once more under valgrind's callgrind with
// collection limited to the measured work, and prints instructions per
// decoded frame (per open for the open section): counts that, unlike
// times, do not move on a noisy machine.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/module.h"
#include "oggsynth.h"

// Times the same decode, seek or open work done once through libvorbisfile and once through the
// loaded module, and prints both with their ratio. main picks or generates a file, loads the
// module, then follows one of three routes: a single measurement, the callgrind report, or the
// timed sections. A section wraps its plain and module functions as Work, and BestOf or OnThreads
// turns them into units and seconds. The callgrind route starts this same executable again with
// --measure, where KdBenchMeasured encloses the work and the printed unit count goes back to the
// parent through a file.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRandomReads = 1000;
// Shared by RandomStarts, which keeps starts this far from the end, and by both random-read
// functions, which size their buffers from it.
constexpr int kRandomFrames = 4096;
// One thread has to come first: Threads takes the scaling baseline for the later rows from the n
// == 1 row.
constexpr int kThreadCounts[] = {1, 2, 4, 8};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Ends the process with status 1 without unwinding, so destructors of the caller's locals do not
// run. In a callgrind child that status is what makes the parent's Callgrind call fail too.
[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "reader_bench: %s\n", message.c_str());
    std::exit(1);
}

// ---- Files ----------------------------------------------------------------

// A generated 44.1 kHz file, cached between runs in $TMPDIR/kd_reader_bench/.
std::string BenchFile(double seconds, oggsynth::Signal signal, const char* signalName, int channels = 2) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "kd_reader_bench";
    std::filesystem::create_directories(folder);
    const std::string layout = channels == 2 ? "" : "-" + std::to_string(channels) + "ch";
    std::string path = (folder / ("v1-" + std::string(signalName) + layout + "-" +
                                  std::to_string(static_cast<int>(seconds)) + "s.ogg"))
                           .string();
    if (std::filesystem::exists(path)) return path;
    oggsynth::Link link;
    link.channels = channels;
    link.seconds = seconds;
    link.signal = signal;
    link.quality = 0.5f;
    link.comments = {"ARTIST=Bench", "TITLE=Bench", "GENRE=Noise"};
    std::fprintf(stderr, "making a %.0f s %d-channel file at %s ...\n", seconds, channels, path.c_str());
    std::string error;
    const std::string partial = path + ".partial";
    if (!oggsynth::WriteFile(partial, {link}, &error)) Die(error);
    std::filesystem::rename(partial, path);
    return path;
}

struct Stream {
    int channels;
    int64_t frames;
};

// Opens the file just long enough to read its shape. Both numbers are copied before ov_clear,
// which frees the structure that ov_info points into. The total covers all links of a chained
// file.
Stream Describe(const std::string& path) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) Die("cannot open " + path);
    Stream stream{ov_info(&vf, -1)->channels, ov_pcm_total(&vf, -1)};
    ov_clear(&vf);
    return stream;
}

// ---- The two sides of each measurement --------------------------------------
//
// Each side is a function that does the measured work once and returns
// the number of frames it decoded (opens, for the open section). Setup that
// is not measured (opening for a decode) happens in the side's constructor.

class PlainFile {
public:
    // Runs inside the timed work, since the sequential and random functions construct the object
    // themselves. The channel count is kept because Fill needs it to turn bytes into frames.
    explicit PlainFile(const std::string& path) {
        if (ov_fopen(path.c_str(), &vf_) != 0) Die("cannot open " + path);
        channels_ = ov_info(&vf_, -1)->channels;
    }
    // ov_clear also closes the FILE that ov_fopen opened.
    ~PlainFile() { ov_clear(&vf_); }
    // The OggVorbis_File owns decoder state and an open file, so a copy would make two destructors
    // clear the same resources.
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    // Fills `bytes` bytes with ov_read calls; returns the frames delivered.
    int64_t Fill(char* buffer, int bytes) {
        int offset = 0;
        // One ov_read call returns at most what is left of the current decoded block, usually far
        // less than the buffer, so the loop keeps appending until the buffer is full or the stream
        // ends.
        while (offset < bytes) {
            int bitstream;
            // The three constants ask for little-endian, 16-bit, signed samples. The 2 is also the
            // sample size used in the frame arithmetic below, so the two must change together.
            long n = ov_read(&vf_, buffer + offset, bytes - offset, 0, 2, 1, &bitstream);
            // A hole reports a gap in the data, after which decoding can go on, so it does not end
            // the read.
            if (n == OV_HOLE) continue;
            // Zero is the end of the stream and other negative values are errors; both stop here
            // and the caller gets the frames collected so far.
            if (n <= 0) break;
            offset += static_cast<int>(n);
        }
        // Two bytes per sample and channel: 4096 bytes of stereo are 4096 / 4 = 1024 frames.
        return offset / (2 * channels_);
    }
    // Seeks to the exact frame, not just to the page that holds it, so the next Fill starts at the
    // requested position.
    bool Seek(int64_t frame) { return ov_pcm_seek(&vf_, frame) == 0; }
    int channels() const { return channels_; }

private:
    OggVorbis_File vf_;
    int channels_ = 0;
};

// Module counterpart of PlainFile. It has no Seek or Fill, because Read takes the frame position
// as an argument; callers use the reader directly and take only the frame size and total from
// here.
class ModuleFile {
public:
    ModuleFile(hostkit::Module& module, const std::string& path) : reader_(module.CreateReader()) {
        // The null test comes first so that a failed CreateReader ends in Die instead of a call
        // through a null reference.
        if (!reader_ || reader_->OpenW(hostkit::WidePath(path).c_str(), 0, 0, 0) != S_OK)
            Die("module cannot open " + path);
        AudioReaderInfo info;
        reader_->GetInfo(&info);
        // Bytes for one frame across all channels, used to convert between buffer sizes and frame
        // positions.
        frameBytes_ = info.waveFormat.nBlockAlign;
        total_ = info.totalFrames;
    }
    IKDBasicAudioReaderW* reader() const { return reader_.Get(); }
    int frameBytes() const { return frameBytes_; }
    int64_t total() const { return total_; }

private:
    hostkit::Ref<IKDBasicAudioReaderW> reader_;
    int frameBytes_ = 0;
    int64_t total_ = 0;
};

int64_t PlainSequential(const std::string& path, int bytes) {
    PlainFile file(path);
    bytes -= bytes % (2 * file.channels());  // whole frames, as the module's reads
    std::vector<char> buffer(static_cast<std::size_t>(bytes));
    int64_t frames = 0;
    for (;;) {
        int64_t got = file.Fill(buffer.data(), bytes);
        frames += got;
        if (got * 2 * file.channels() < bytes) return frames;
    }
}

int64_t ModuleSequential(hostkit::Module& module, const std::string& path, int bytes) {
    ModuleFile file(module, path);
    std::vector<char> buffer(static_cast<std::size_t>(bytes));
    int64_t position = 0;
    while (position < file.total()) {
        file.reader()->Read(position, buffer.data(), bytes);
        // Positions are in frames, not bytes: with 4-byte frames a 65536-byte buffer moves the
        // position by 16384.
        position += bytes / file.frameBytes();
    }
    // The loop walks from frame 0 to the total, so the total is the amount of work reported for
    // the rate.
    return file.total();
}

std::vector<int64_t> RandomStarts(int64_t total, int count) {
    // The fixed seed gives the same positions on every run and to both sides, so they seek to
    // identical places. A shorter list is a prefix of a longer one for the same file.
    std::mt19937_64 random(20261222);
    // The last allowed start leaves room for a whole read: 1,323,000 frames give an upper bound of
    // 1,318,904. A file shorter than one read would give a negative bound, so it is raised to 0
    // and all reads start at the beginning.
    std::uniform_int_distribution<int64_t> pick(0, std::max<int64_t>(0, total - kRandomFrames));
    std::vector<int64_t> starts(static_cast<std::size_t>(count));
    for (int64_t& start : starts) start = pick(random);
    return starts;
}

int64_t PlainRandom(const std::string& path, const std::vector<int64_t>& starts) {
    PlainFile file(path);
    // For stereo this is 4096 * 2 * 2 = 16384 bytes, the same span of frames that ModuleRandom
    // asks for.
    std::vector<char> buffer(static_cast<std::size_t>(kRandomFrames * 2 * file.channels()));
    int64_t frames = 0;
    // A failed seek adds no frames, and the count is what Fill delivered, not what was requested.
    for (int64_t start : starts)
        if (file.Seek(start)) frames += file.Fill(buffer.data(), static_cast<int>(buffer.size()));
    return frames;
}

int64_t ModuleRandom(hostkit::Module& module, const std::string& path, const std::vector<int64_t>& starts) {
    ModuleFile file(module, path);
    std::vector<char> buffer(static_cast<std::size_t>(kRandomFrames * file.frameBytes()));
    for (int64_t start : starts) file.reader()->Read(start, buffer.data(), static_cast<int32_t>(buffer.size()));
    // Counts a full read for each start, which RandomStarts makes possible by keeping starts at
    // least 4096 frames from the end when the file is long enough.
    return static_cast<int64_t>(starts.size()) * kRandomFrames;
}

int64_t PlainOpens(const std::string& path, int count) {
    for (int i = 0; i < count; ++i) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        OggVorbis_File vf;
        // After a successful ov_open the FILE belongs to vf, so ov_clear closes it and there is no
        // fclose in this loop.
        if (file == nullptr || ov_open(file, &vf, nullptr, 0) != 0) Die("cannot open " + path);
        // Storing the results in volatile variables keeps the two lookups in the measured work
        // although nothing uses them.
        volatile long channels = ov_info(&vf, -1)->channels;
        volatile vorbis_comment* comment = ov_comment(&vf, -1);
        (void)channels;
        (void)comment;
        ov_clear(&vf);
    }
    return count;
}

int64_t ModuleOpens(IKDBasicAudioReaderW* reader, IKDClientServerExchange2* exchange,
                    const kdplatform::WideString& path, int count) {
    // The caller's single reader serves all opens, so creating a reader is not part of the cost.
    // The exchange pointer must come from that same reader, as the title query is meant for the
    // file just opened.
    for (int i = 0; i < count; ++i) {
        if (reader->OpenW(path.c_str(), 0, 0, 0) != S_OK) Die("module cannot open the file");
        AudioReaderInfo info;
        reader->GetInfo(&info);
        hostkit::QueryTextSize(exchange, KD_ITEM_TITLE);
        // Closes before the next round calls OpenW on the same reader.
        reader->Close();
    }
    return count;
}

// ---- Timing -------------------------------------------------------------

using Work = std::function<int64_t()>;

struct Timed {
    // Larger than any real run, so the first measurement always replaces it.
    double seconds = 1e30;
    int64_t units = 0;
    // Units per second; units are frames, or opens in the open section.
    double rate() const { return units / seconds; }
};

// Alternates the two sides `repeat` times and keeps the best of each.
std::pair<Timed, Timed> BestOf(int repeat, const Work& plain, const Work& module) {
    Timed p, m;
    for (int r = 0; r < repeat; ++r) {
        // Plain and module take turns within each round, so a slow spell of the machine tends to
        // hit both and not just the one that ran at the time.
        for (int side = 0; side < 2; ++side) {
            Timed& t = side == 0 ? p : m;
            auto start = Clock::now();
            int64_t units = (side == 0 ? plain : module)();
            double s = Seconds(start, Clock::now());
            // Time and units are replaced together, so the rate comes from a single run.
            if (s < t.seconds) t = Timed{s, units};
        }
    }
    return {p, m};
}

// N copies of the work on N threads, released together; the wall time
// from the release to the last finish.
Timed OnThreads(int threads, const Work& work) {
    std::mutex mutex;
    std::condition_variable cv;
    bool go = false;
    std::vector<int64_t> units(static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The predicate makes a late thread harmless: one that gets here after the notify
                // sees go already true and does not wait.
                cv.wait(lock, [&] { return go; });
            }
            // Each thread writes only its own element, and the sum is taken after the joins, so
            // the results need no lock.
            units[static_cast<std::size_t>(t)] = work();
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let every thread reach the wait
    auto start = Clock::now();
    {
        // Setting go under the mutex prevents a lost wake-up between a thread's check of the flag
        // and its going to sleep.
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
    }
    cv.notify_all();
    for (std::thread& thread : pool) thread.join();
    Timed timed{Seconds(start, Clock::now()), 0};
    // Adds the work of all threads, so rate() gives the aggregate throughput, not that of one
    // thread.
    for (int64_t u : units) timed.units += u;
    return timed;
}

// ---- Sections -------------------------------------------------------------

void PrintHeader(const char* title, const char* plain, const char* module, const char* ratio) {
    std::printf("\n%-26s %14s %14s %9s\n", title, plain, module, ratio);
}

// Runs a program with its output thrown away; its wall time in seconds, or
// a negative value when it cannot be run or fails.
double RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = Seconds(start, Clock::now());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The independent programs that decode the same file to 16-bit PCM: FFmpeg
// (its own Vorbis decoder, on one thread) and oggdec (Debian's
// libvorbisfile in a loop of its own).
struct ExternalDecoder {
    const char* name;
    std::vector<std::string> (*command)(const std::string& path);
};
const ExternalDecoder kExternalDecoders[] = {
    {"ffmpeg -threads 1",
     [](const std::string& path) {
         return std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-threads", "1",
                                         "-i",     path,       "-f", "s16le", "-y",       "/dev/null"};
     }},
    {"oggdec",
     [](const std::string& path) { return std::vector<std::string>{"oggdec", "-Q", "-R", "-o", "/dev/null", path}; }},
};

struct Layout {
    const char* name;
    int channels;
    double goal;  // the module's time against the plain loop's, 4 KiB reads: at most
};
const Layout kLayouts[] = {{"mono", 1, 0.55}, {"stereo", 2, 0.42}, {"5.1", 6, 0.48}};
// Instructions per stereo frame, module against plain loop: at most.
constexpr double kStereoInstructionGoal = 0.40;

const char* Verdict(bool met) { return met ? "met" : "NOT MET"; }

// Marginal throughput: the frames a long file has beyond a short one of the
// same layout, over the time its decode takes beyond the short one's. What
// is the same in both (a program's start-up, opening the file, setting up
// the decoder) cancels. Each decoder's long and short runs are timed in
// turn, all decoders interleaved, `repeat` rounds; the best of each is kept.
void MarginalThroughput(hostkit::Module& module, const std::string& path, const std::string& shortPath, int repeat) {
    const int64_t frames = Describe(path).frames - Describe(shortPath).frames;
    const size_t count = 1 + sizeof(kExternalDecoders) / sizeof(kExternalDecoders[0]);
    std::vector<double> best(count, 1e30), bestShort(count, 1e30);
    std::vector<bool> runs(count, true);
    for (int r = 0; r < repeat; ++r) {
        for (size_t d = 0; d < count; ++d) {
            if (!runs[d]) continue;
            for (int which = 0; which < 2; ++which) {
                const std::string& file = which == 0 ? path : shortPath;
                double seconds;
                if (d == 0) {
                    const auto start = Clock::now();
                    ModuleSequential(module, file, 4096);
                    seconds = Seconds(start, Clock::now());
                } else {
                    seconds = RunProgram(kExternalDecoders[d - 1].command(file));
                }
                if (seconds < 0) {
                    runs[d] = false;
                    break;
                }
                double& kept = which == 0 ? best[d] : bestShort[d];
                kept = std::min(kept, seconds);
            }
        }
    }
    std::printf("marginal throughput, %.0f s less %.0f s (best of %d, interleaved; one thread each)\n",
                Describe(path).frames / 44100.0, Describe(shortPath).frames / 44100.0, repeat);
    std::printf("%-26s %14s %14s\n", "", "fr/s", "module / it");
    const double moduleRate = frames / std::max(1e-9, best[0] - bestShort[0]);
    std::printf("%-26s %14.0f\n", "module, 4 KiB reads", moduleRate);
    for (size_t d = 1; d < count; ++d) {
        const ExternalDecoder& decoder = kExternalDecoders[d - 1];
        const bool ffmpeg = d == 1;
        if (!runs[d]) {
            std::printf("%-26s %14s%s\n", decoder.name, "not installed", ffmpeg ? "  (no comparison with FFmpeg)" : "");
            continue;
        }
        const double rate = frames / std::max(1e-9, best[d] - bestShort[d]);
        std::printf("%-26s %14.0f %14.3f", decoder.name, rate, moduleRate / rate);
        if (ffmpeg) std::printf("  (goal: the module faster: %s)", Verdict(moduleRate > rate));
        std::printf("\n");
    }
}

// One file's sequential decode: the module and the plain loop side by side,
// and, with a short file of the same layout, the marginal throughput of the
// module and of the external decoders.
void SequentialOn(hostkit::Module& module, const std::string& title, const std::string& path,
                  const std::string& shortPath, double goal, int repeat) {
    const Stream stream = Describe(path);
    std::printf("\n%s: %s (%d channels, %lld frames)\n", title.c_str(), path.c_str(), stream.channels,
                static_cast<long long>(stream.frames));
    std::printf("%-26s %14s %14s %9s %9s\n", "sequential decode", "plain fr/s", "module fr/s", "speed", "time");
    for (int bytes : {4096, 65536}) {
        auto [p, m] = BestOf(
            repeat, [&] { return PlainSequential(path, bytes); },
            [&] { return ModuleSequential(module, path, bytes); });
        const double time = m.seconds / p.seconds;
        std::printf("%-26s %14.0f %14.0f %9.3f %9.3f", (std::to_string(bytes / 1024) + " KiB reads").c_str(), p.rate(),
                    m.rate(), m.rate() / p.rate(), time);
        if (bytes == 4096 && goal > 0) std::printf("  (goal: time <= %.2f: %s)", goal, Verdict(time <= goal));
        std::printf("\n");
    }
    if (!shortPath.empty()) MarginalThroughput(module, path, shortPath, repeat);
}

void Sequential(hostkit::Module& module, const std::string& path, double seconds, int repeat) {
    if (!path.empty()) {
        SequentialOn(module, "file", path, "", 0, repeat);
        return;
    }
    // The short file of the marginal throughput: 30 s, or a tenth of
    // shorter long files.
    const double shortSeconds = std::max(1.0, std::min(30.0, std::floor(seconds / 10)));
    for (const Layout& layout : kLayouts) {
        SequentialOn(module, layout.name, BenchFile(seconds, oggsynth::Signal::Noise, "noise", layout.channels),
                     BenchFile(shortSeconds, oggsynth::Signal::Noise, "noise", layout.channels), layout.goal, repeat);
    }
}

void Random(hostkit::Module& module, const std::string& path, int repeat) {
    // Computed once, outside the timed work, and handed to both sides.
    const std::vector<int64_t> starts = RandomStarts(Describe(path).frames, kRandomReads);
    PrintHeader("random access", "plain fr/s", "module fr/s", "ratio");
    auto [p, m] = BestOf(
        repeat, [&] { return PlainRandom(path, starts); }, [&] { return ModuleRandom(module, path, starts); });
    std::printf("%-26s %14.0f %14.0f %9.3f\n", "1000 x 4096 frames", p.rate(), m.rate(), m.rate() / p.rate());
}

// A chain of two stereo links of `seconds` each, the second at `rate`.
std::string BenchChain(double seconds, long rate) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "kd_reader_bench";
    std::filesystem::create_directories(folder);
    std::string path = (folder / ("v1-chain-44100-" + std::to_string(rate) + "-" +
                                  std::to_string(static_cast<int>(seconds)) + "s.ogg"))
                           .string();
    if (std::filesystem::exists(path)) return path;
    std::vector<oggsynth::Link> links(2);
    for (oggsynth::Link& link : links) {
        link.seconds = seconds;
        link.signal = oggsynth::Signal::Noise;
        link.quality = 0.5f;
    }
    links[1].rate = rate;
    links[1].seed = 2;
    std::fprintf(stderr, "making a chain of two %.0f s links at %s ...\n", seconds, path.c_str());
    std::string error;
    const std::string partial = path + ".partial";
    if (!oggsynth::WriteFile(partial, links, &error)) Die(error);
    std::filesystem::rename(partial, path);
    return path;
}

// Random reads in each link of a chain whose second link is converted,
// and of the same chain at one rate: module throughput, and the converted
// link's against the other's.
void Chains(hostkit::Module& module, double seconds, int repeat) {
    const double linkSeconds = std::min(seconds, 120.0);
    std::printf("\nrandom access in chains of two %.0f s stereo links (module fr/s; 1000 x 4096 frames)\n",
                linkSeconds);
    std::printf("%-34s %14s %14s %9s\n", "second link", "first link", "second link", "ratio");
    for (long rate : {44100L, 48000L}) {
        const std::string path = BenchChain(linkSeconds, rate);
        const int64_t first = static_cast<int64_t>(linkSeconds * 44100);
        std::vector<int64_t> inFirst = RandomStarts(first, kRandomReads);
        // The timeline of the second link starts where the first ends, at
        // 44.1 kHz whatever its own rate.
        std::vector<int64_t> inSecond = RandomStarts(first, kRandomReads);
        for (int64_t& start : inSecond) start += first;
        auto [a, b] = BestOf(
            repeat, [&] { return ModuleRandom(module, path, inFirst); },
            [&] { return ModuleRandom(module, path, inSecond); });
        std::printf("%-34s %14.0f %14.0f %9.3f\n",
                    rate == 44100 ? "at 44.1 kHz, as decoded" : "at 48 kHz, converted to 44.1 kHz", a.rate(), b.rate(),
                    b.rate() / a.rate());
    }
}

void Threads(hostkit::Module& module, const std::string& path, int repeat) {
    std::printf("\nN readers on N threads (64 KiB reads, whole file each; %u hardware threads)\n",
                std::thread::hardware_concurrency());
    std::printf("%-10s %14s %14s %9s %14s %14s\n", "threads", "plain fr/s", "module fr/s", "ratio", "plain scaling",
                "module scaling");
    double plainOne = 0, moduleOne = 0;
    for (int n : kThreadCounts) {
        Timed p, m;
        // Does not go through BestOf, because that would also time thread creation and the 20 ms
        // pause. OnThreads returns its own time, and the best round of each side is kept here in
        // the same way.
        for (int r = 0; r < repeat; ++r) {
            Timed tp = OnThreads(n, [&] { return PlainSequential(path, 65536); });
            Timed tm = OnThreads(n, [&] { return ModuleSequential(module, path, 65536); });
            if (tp.seconds < p.seconds) p = tp;
            if (tm.seconds < m.seconds) m = tm;
        }
        if (n == 1) plainOne = p.rate(), moduleOne = m.rate();
        // Scaling: aggregate throughput over N times one thread's.
        std::printf("%-10d %14.0f %14.0f %9.3f %14.3f %14.3f\n", n, p.rate(), m.rate(), m.rate() / p.rate(),
                    p.rate() / (n * plainOne), m.rate() / (n * moduleOne));
    }
}

// Uses its own generated files of three lengths, so --file and --seconds do not affect it. One
// reader and its exchange interface serve all three.
void Open(hostkit::Module& module, int repeat) {
    PrintHeader("open + info + tag + close", "plain us", "module us", "cost");
    auto reader = module.CreateReader();
    hostkit::Ref<IKDClientServerExchange2> exchange;
    reader->QueryInterface(IID_IKDClientServerExchange2, exchange.Out());
    for (double seconds : {30.0, 300.0, 3600.0}) {
        const std::string path = BenchFile(seconds, oggsynth::Signal::Sweep, "sweep");
        const kdplatform::WideString wide = hostkit::WidePath(path);
        constexpr int kOpens = 200;
        // Twice the usual number of rounds, each with 200 opens: a repeat of 3 gives 6 rounds per
        // side.
        auto [p, m] = BestOf(
            repeat * 2, [&] { return PlainOpens(path, kOpens); },
            [&] { return ModuleOpens(reader.Get(), exchange.Get(), wide, kOpens); });
        // Time per open, the inverse of rate(): 0.02 s for 200 opens is 100 us. The last column is
        // therefore a cost, where a value above 1 means the module is slower.
        const double plainUs = p.seconds / p.units * 1e6, moduleUs = m.seconds / m.units * 1e6;
        std::printf("%-26s %14.1f %14.1f %9.3f\n", (std::to_string(static_cast<int>(seconds)) + " s file").c_str(),
                    plainUs, moduleUs, moduleUs / plainUs);
    }
}

// ---- callgrind -------------------------------------------------------------

// The one function whose instructions callgrind counts
// (--toggle-collect=KdBenchMeasured); everything else is set-up.
extern "C" __attribute__((noinline, used)) int64_t KdBenchMeasured(const Work* work) {
    int64_t units = (*work)();
    // With something left to do after the call, the compiler cannot turn it into a jump. The
    // function stays on the stack until the work is done, and counting, which switches on entry
    // and exit, covers all of it.
    asm volatile("" ::: "memory");
    return units;
}

// Runs one side once, with only its work measured. The files are opened
// inside the work, as in the timed sections: their open is a small part of
// a whole-file decode, and the same on both sides.
int MeasureOnce(hostkit::Module& module, const std::string& path, const std::string& what) {
    const std::vector<int64_t> starts = RandomStarts(Describe(path).frames, 200);
    auto reader = module.CreateReader();
    hostkit::Ref<IKDClientServerExchange2> exchange;
    reader->QueryInterface(IID_IKDClientServerExchange2, exchange.Out());
    const kdplatform::WideString wide = hostkit::WidePath(path);
    ModuleOpens(reader.Get(), exchange.Get(), wide, 1);  // warm: the guard, the class object
    Work work;
    // These names must match the ones in the rows of CallgrindReport, which passes them through
    // --measure.
    if (what == "plain-seq")
        work = [&] { return PlainSequential(path, 4096); };
    else if (what == "module-seq")
        work = [&] { return ModuleSequential(module, path, 4096); };
    else if (what == "plain-random")
        work = [&] { return PlainRandom(path, starts); };
    else if (what == "module-random")
        work = [&] { return ModuleRandom(module, path, starts); };
    else if (what == "plain-open")
        work = [&] { return PlainOpens(path, 20); };
    else if (what == "module-open")
        work = [&] { return ModuleOpens(reader.Get(), exchange.Get(), wide, 20); };
    else
        Die("unknown measurement " + what);
    // The parent reads the first number in this output as the unit count, so nothing else may be
    // printed to stdout before it.
    std::printf("%lld\n", static_cast<long long>(KdBenchMeasured(&work)));
    return 0;
}

// Runs this program under callgrind for one measurement; returns the
// instructions counted and the units of work the child reported.
std::pair<double, double> Callgrind(const std::string& self, const std::string& path, const std::string& what) {
    const std::string base = (std::filesystem::temp_directory_path() / ("kd_reader_bench." + what)).string();
    const std::string outFile = base + ".callgrind", stdoutFile = base + ".out";
    // Counting starts switched off and is turned on by entering KdBenchMeasured. What follows the
    // program path belongs to the child: it takes the --measure route in main and is given the
    // file explicitly.
    std::vector<std::string> args = {"valgrind",
                                     "--tool=callgrind",
                                     "--collect-atstart=no",
                                     "--toggle-collect=KdBenchMeasured",
                                     "--callgrind-out-file=" + outFile,
                                     self,
                                     "--measure",
                                     what,
                                     "--file",
                                     path};
    std::vector<char*> argv;
    // The pointers refer to the strings in args, so args must stay alive and unchanged until the
    // spawn call has returned.
    for (std::string& a : args) argv.push_back(a.data());
    // posix_spawnp needs a null pointer to mark the end of the list.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes to a file, from which the unit count is read back. Its stderr, and
    // with it valgrind's own messages, is dropped so that it does not mix with the table.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int spawned = posix_spawnp(&pid, "valgrind", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) Die("cannot run valgrind (is it installed?)");
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit status has meaning only after a normal exit, so that is tested first. A child
    // killed by a signal counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("valgrind failed on " + what);
    // Values that stay at -1 show that the profile or the output held no number, and the check at
    // the end then stops the program.
    double instructions = -1, units = -1;
    std::ifstream profile(outFile);
    // A line such as "summary: 123456" gives 123456, the text after the colon. If both kinds of
    // line occur, the later one wins.
    for (std::string line; std::getline(profile, line);)
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
            instructions = std::atof(line.c_str() + line.find(':') + 1);
    std::ifstream out(stdoutFile);
    out >> units;
    std::filesystem::remove(outFile);
    std::filesystem::remove(stdoutFile);
    if (instructions <= 0 || units <= 0) Die("no count from callgrind for " + what);
    return {instructions, units};
}

// Instructions of each side on one file; `sequentialOnly` leaves out the
// random access and the open.
void CallgrindRows(const std::string& self, const std::string& title, const std::string& path, bool sequentialOnly,
                   double goal) {
    std::printf("%s (%s)\n", title.c_str(), path.c_str());
    struct Row {
        const char* title;
        const char* plain;
        const char* module;
        const char* unit;
    };
    for (const Row& row : {Row{"  sequential, 4 KiB reads", "plain-seq", "module-seq", "per frame"},
                           Row{"  random access, 200 x 4096 frames", "plain-random", "module-random", "per frame"},
                           Row{"  open + info + tag + close", "plain-open", "module-open", "per open"}}) {
        const bool sequential = std::string(row.plain) == "plain-seq";
        if (sequentialOnly && !sequential) continue;
        auto [pi, pu] = Callgrind(self, path, row.plain);
        auto [mi, mu] = Callgrind(self, path, row.module);
        const double ratio = (mi / mu) / (pi / pu);
        std::printf("%-34s %14.1f %14.1f %9.4f  (%s", row.title, pi / pu, mi / mu, ratio, row.unit);
        if (sequential && goal > 0) std::printf("; goal <= %.2f: %s", goal, Verdict(ratio <= goal));
        std::printf(")\n");
    }
}

void CallgrindReport(const std::string& self, const std::string& path) {
    std::printf("instructions counted by callgrind\n");
    std::printf("%-34s %14s %14s %9s\n", "", "plain", "module", "ratio");
    if (!path.empty()) {
        CallgrindRows(self, "file", path, false, 0);
        return;
    }
    for (const Layout& layout : kLayouts) {
        const bool stereo = layout.channels == 2;
        CallgrindRows(self, layout.name, BenchFile(30, oggsynth::Signal::Noise, "noise", layout.channels), !stereo,
                      stereo ? kStereoInstructionGoal : 0);
    }
}

bool Wants(const std::string& only, const char* section) {
    if (only.empty()) return true;
    // Commas around both the list and the name make only whole entries match: "threads,open"
    // becomes ",threads,open,", which contains ",open," but not ",thread,". Spaces in the list are
    // not removed.
    std::string list = "," + only + ",";
    return list.find("," + std::string(section) + ",") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 300;
    int repeat = 3;
    std::string path, only, measure;
    bool callgrind = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--callgrind") {
            callgrind = true;
            continue;
        }
        if (i + 1 >= argc)
            Die("usage: reader_bench [--seconds S] [--repeat N] [--file PATH] [--only LIST] [--callgrind]");
        const char* value = argv[++i];
        if (option == "--seconds")
            seconds = std::atof(value);
        else if (option == "--repeat")
            repeat = std::max(1, std::atoi(value));
        else if (option == "--file")
            path = value;
        else if (option == "--only")
            only = value;
        else if (option == "--measure")
            measure = value;
        else
            Die("unknown option " + option);
    }
    // The stereo file of the sections that take one file (--file replaces
    // every generated file).
    const std::string given = path;
    if (path.empty() && !callgrind)
        path = !measure.empty() ? BenchFile(30, oggsynth::Signal::Noise, "noise")
                                : BenchFile(seconds, oggsynth::Signal::Noise, "noise");

    hostkit::Module module;
    std::string error;
    const char* modulePath = std::getenv("KDOGG_MODULE") ? std::getenv("KDOGG_MODULE") : KD_MODULE_PATH;
    if (!module.Load(modulePath, &error)) Die(std::string("cannot load ") + modulePath + ": " + error);

    if (!measure.empty()) return MeasureOnce(module, path, measure);
    if (callgrind) {
        CallgrindReport(std::filesystem::canonical("/proc/self/exe").string(), given);
        return 0;
    }

    if (Wants(only, "sequential")) Sequential(module, given, seconds, repeat);
    if (Wants(only, "random") || Wants(only, "threads")) {
        const Stream stream = Describe(path);
        std::printf("\nrandom access and threads: %s (%d channels, %lld frames)\n", path.c_str(), stream.channels,
                    static_cast<long long>(stream.frames));
    }
    if (Wants(only, "random")) Random(module, path, repeat);
    if (Wants(only, "threads")) Threads(module, path, repeat);
    if (Wants(only, "chains")) Chains(module, seconds, repeat);
    if (Wants(only, "open")) Open(module, repeat);
    return 0;
}

// kdogg_test.cpp - the host tool as a user runs it: its output, its files,
// its messages and exit codes. kdogg runs as a process of its own (no shell
// in between, so that any bytes can be a file name), with the built module
// through $KDOGG_MODULE.
#include <fcntl.h>  // splice, pipe2
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <pty.h>  // openpty
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <dirent.h>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "ogg_pages.h"
#include "platform/unicode.h"
#include "support/module_under_test.h"
#include "support/reference_decode.h"
#include "support/temp_dir.h"

// Starts kdogg as a child process and checks what a user would see of it: its two outputs, its
// exit code or signal, and the files it leaves. Spawn starts the process and Finish reaps it into
// a ToolRun. Kdogg joins the two for runs that need no attention, while tests that must send a
// signal or drain a terminal or pipe call them separately. WAV output passes through ParseWav,
// usually by way of CheckedWavData, before its samples are compared with a reference decode. The
// fixture holds one tagged two-second stream and names the built module in the environment that
// the children inherit.
extern char** environ;

namespace {

// ---- Running the tool -------------------------------------------------------

struct ToolRun {
    int exitCode = -1;  // -1 when ended by a signal
    // Stays 0 unless a signal ended the process. When the start or the wait fails, both fields
    // keep their defaults, so exit code -1 together with signal 0 means that no ending was
    // recorded at all.
    int signal = 0;
    std::string out, err;
};

// Starts kdogg with `words`, its standard output and error on the given
// descriptors and standard input on /dev/null. `prefix` runs it through
// another program (setpriv).
pid_t Spawn(const std::vector<std::string>& words, int outFd, int errFd, const std::vector<std::string>& prefix = {}) {
    // The prefix goes first, so argv[0], which posix_spawnp looks up in PATH, is the wrapping
    // program when there is one and kdogg otherwise.
    std::vector<std::string> all = prefix;
    all.push_back(KD_KDOGG);
    all.insert(all.end(), words.begin(), words.end());
    // These pointers lead into the strings of `all`, so `all` must not change between here and the
    // return of posix_spawnp. The null pointer pushed last ends the list, as exec requires.
    std::vector<char*> argv;
    for (std::string& word : all) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 do not carry close-on-exec, so callers can open their own
    // descriptors with O_CLOEXEC. The child then holds them only as 1 and 2, and a pipe or
    // terminal comes to its end once the tool exits.
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    // The interrupts with their default actions, whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The set of defaults is ignored without this flag. An ignored signal stays ignored across
    // exec, so a runner that ignores SIGINT would otherwise hand that on, and the tool could
    // outlive the interrupt that a test sends it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself and does not report through errno. On failure
    // the caller gets -1, which Finish recognizes.
    int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(error, 0) << "cannot start " << argv[0];
    return error == 0 ? pid : -1;
}

// Waits for the process and records how it ended. The pid of a failed Spawn is turned away first,
// because waitpid with -1 would wait for whichever child ends next.
void Finish(pid_t pid, ToolRun& run) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
}

// Keeps every byte, NULs included, since the string is bounded by iterators and not by a
// terminator. The tests that decode to standard output rely on this to compare whole WAV files.
std::string Text(const std::string& path) {
    std::vector<unsigned char> bytes = kdtest::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs the tool to its end and returns all that it wrote. Both outputs go to files and not to
// pipes, so a large output cannot fill a pipe and block the tool while the test waits for it. The
// files are read only after Finish and then removed, so a later Listing of the folder does not
// show them; they do exist there while the tool runs.
ToolRun Kdogg(const kdtest::TempDir& dir, const std::vector<std::string>& words,
              const std::vector<std::string>& prefix = {}) {
    const std::string outFile = dir.File(".stdout"), errFile = dir.File(".stderr");
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ToolRun run;
    Finish(Spawn(words, out, err, prefix), run);
    close(out);
    close(err);
    run.out = Text(outFile);
    run.err = Text(errFile);
    unlink(outFile.c_str());
    unlink(errFile.c_str());
    return run;
}

// The command line for failure messages. The quotes make an empty word visible as ''.
std::string Describe(const std::vector<std::string>& words) {
    std::string text = "kdogg";
    for (const std::string& word : words) text += " '" + word + "'";
    return text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Splits at newlines without adding an empty line for the last one: "a\nb\n" and "a\nb" both give
// two lines, while "a\n\n" gives "a" and an empty line. The tests that count messages or JSON
// objects depend on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The names in a folder, for checking that nothing was left behind.
std::set<std::string> Listing(const std::string& folder) {
    // Names starting with a dot are kept, apart from the folder's own two entries, so that hidden
    // temporary files show up too. A folder that cannot be opened gives an empty set.
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* entry = readdir(d))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.insert(entry->d_name);
        closedir(d);
    }
    return names;
}

// ---- WAV files as a player reads them ---------------------------------------

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Builds the value from its low half up, byte by byte, so `p` needs no alignment: 44 AC 00 00
// gives 0xAC44, which is 44100. The cast comes before the shift because U16 is promoted to int,
// where a high half of 0x8000 or more would reach the sign bit.
uint32_t U32(const unsigned char* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
// The upper half must be widened before it is shifted, since shifting a 32-bit value by 32 is
// undefined.
uint64_t U64(const unsigned char* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

// Every field of a WAV or RF64 header, found by walking its chunks.
struct Wav {
    bool rf64 = false;
    uint32_t riffSize = 0;  // 0xFFFFFFFF in RF64
    // The ds64 fields stay 0 unless such a chunk lies before the data chunk, where ParseWav stops.
    uint64_t ds64Riff = 0, ds64Data = 0, ds64Frames = 0;
    uint32_t ds64Table = 0;
    uint32_t fmtBytes = 0;
    uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0, bytesPerSecond = 0;
    uint16_t extensionBytes = 0, validBits = 0;
    uint32_t mask = 0;
    std::array<unsigned char, 16> subFormat{};
    std::vector<std::string> chunks;  // in file order
    uint32_t dataField = 0;
    // Offset of the first sample byte from the start of the parsed bytes. Subtracted from the
    // file's size, it gives the bytes that really follow the header.
    std::size_t dataAt = 0;
};

constexpr unsigned char kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Parses the header at the start of `bytes` (which may hold only a
// prefix of the file); false with a failure added when it is malformed.
bool ParseWav(const std::vector<unsigned char>& bytes, Wav& wav) {
    // The length test must come first: the form's id, its size and "WAVE" take 12 bytes, and the
    // comparisons below read them without another check.
    if (bytes.size() < 12 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        ADD_FAILURE() << "no RIFF/RF64 WAVE header";
        return false;
    }
    wav.rf64 = std::memcmp(bytes.data(), "RF64", 4) == 0;
    if (!wav.rf64 && std::memcmp(bytes.data(), "RIFF", 4) != 0) {
        ADD_FAILURE() << "neither RIFF nor RF64";
        return false;
    }
    wav.riffSize = U32(bytes.data() + 4);
    // Each chunk is a 4-byte id, a 4-byte size and a body, and the condition makes sure that the
    // first 8 bytes are there to read. With a 16-byte "fmt " chunk the walk goes from 12 to 36,
    // and the samples start at 44; with a 40-byte one it goes from 12 to 60, and they start at 68.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
        const uint32_t size = U32(bytes.data() + at + 4);
        const unsigned char* body = bytes.data() + at + 8;
        wav.chunks.push_back(id);
        // The data chunk ends the walk before the bounds check below. Its body may run past a
        // prefix of the file, and in RF64 its size field is only a marker, so checking it like the
        // others would refuse good headers. Chunks behind the data are therefore not listed.
        if (id == "data") {
            wav.dataField = size;
            wav.dataAt = at + 8;
            return true;
        }
        // Any chunk before the data must lie wholly within the bytes, because its fields are read
        // next. A cut one leaves the loop and is reported as a missing data chunk.
        if (at + 8 + size > bytes.size()) break;
        // 28 bytes are three 64-bit sizes and the 32-bit count of table entries, which is all that
        // is read from the body.
        if (id == "ds64" && size >= 28) {
            wav.ds64Riff = U64(body);
            wav.ds64Data = U64(body + 8);
            wav.ds64Frames = U64(body + 16);
            wav.ds64Table = U32(body + 24);
        } else if (id == "fmt " && size >= 16) {
            wav.fmtBytes = size;
            wav.tag = U16(body);
            wav.channels = U16(body + 2);
            wav.rate = U32(body + 4);
            wav.bytesPerSecond = U32(body + 8);
            wav.blockAlign = U16(body + 12);
            wav.bits = U16(body + 14);
            // The extensible form has 24 bytes before the sub-format and 16 in it, 40 together. A
            // shorter chunk leaves the extension fields at 0.
            if (size >= 40) {
                wav.extensionBytes = U16(body + 16);
                wav.validBits = U16(body + 18);
                wav.mask = U32(body + 20);
                std::memcpy(wav.subFormat.data(), body + 24, 16);
            }
        }
        // A chunk of odd size is followed by a pad byte that its size does not count: a size of 5
        // moves on by 8 + 5 + 1 = 14. Without this the walk would read the next id one byte too
        // early.
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk";
    return false;
}

// The header of a WAV file that kdogg wrote, every field checked against the
// stream's format and the file's size, and its data.
struct Expect {
    int channels;
    uint32_t rate;
    // Compared only when there are more than two channels, since the plain 16-byte format has no
    // field for it.
    uint32_t mask;
};

// Checks each header field and returns everything behind the header. A wrong field adds a failure
// but the samples are still returned, so one run can show both a bad header and bad audio. Only a
// header that ParseWav refuses gives an empty vector.
std::vector<unsigned char> CheckedWavData(const std::vector<unsigned char>& file, const Expect& e) {
    Wav wav;
    if (!ParseWav(file, wav)) return {};
    const bool extensible = e.channels > 2;
    const std::string where = std::to_string(e.channels) + " channels: ";
    EXPECT_FALSE(wav.rf64) << where;
    // The RIFF size leaves out the id and the size field itself, 8 bytes.
    EXPECT_EQ(wav.riffSize, file.size() - 8) << where;
    // The whole list is compared, so an additional chunk or another order fails as well.
    EXPECT_EQ(wav.chunks, (std::vector<std::string>{"fmt ", "data"})) << where;
    EXPECT_EQ(wav.fmtBytes, extensible ? 40u : 16u) << where;
    EXPECT_EQ(wav.tag, extensible ? 0xFFFE : 1) << where;
    EXPECT_EQ(wav.channels, e.channels) << where;
    EXPECT_EQ(wav.rate, e.rate) << where;
    EXPECT_EQ(wav.bytesPerSecond, e.rate * e.channels * 2) << where;
    EXPECT_EQ(wav.blockAlign, e.channels * 2) << where;
    EXPECT_EQ(wav.bits, 16) << where;
    if (extensible) {
        EXPECT_EQ(wav.extensionBytes, 22) << where;
        EXPECT_EQ(wav.validBits, 16) << where;
        EXPECT_EQ(wav.mask, e.mask) << where << std::hex << "mask 0x" << wav.mask;
        EXPECT_EQ(std::memcmp(wav.subFormat.data(), kPcmSubFormat, 16), 0) << where << "not the PCM sub-format";
    }
    // The samples must run to the very end of the file, which rules out a stale size as well as
    // bytes left behind them.
    EXPECT_EQ(wav.dataField, file.size() - wav.dataAt) << where;
    return std::vector<unsigned char>(file.begin() + static_cast<long>(wav.dataAt), file.end());
}

// A shorthand for mono and stereo, where the mask is not looked at. With more than two channels it
// would demand a mask of 0.
std::vector<unsigned char> WavData(const std::string& path, int channels, uint32_t rate) {
    return CheckedWavData(kdtest::ReadFileBytes(path), {channels, rate, 0});
}

// ---- Ogg files of other kinds ------------------------------------------------

// An Ogg file whose streams start with these first packets (one page each,
// as the codecs' mappings put them), then a page of data for each.
std::string OggOf(const std::vector<std::string>& firstPackets) {
    std::string file;
    std::vector<ogg_stream_state> streams(firstPackets.size());
    // Puts one packet into a stream and appends the resulting pages to the file. The const_cast
    // only satisfies libogg's packet type, which has no const pointer; ogg_stream_packetin copies
    // the bytes and does not write to them.
    auto put = [&file](ogg_stream_state& stream, const std::string& bytes, bool first, bool last) {
        ogg_packet packet = {};
        packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
        packet.bytes = static_cast<long>(bytes.size());
        packet.b_o_s = first;
        packet.e_o_s = last;
        ogg_stream_packetin(&stream, &packet);
        ogg_page page;
        // Flushing, unlike ogg_stream_pageout, makes a page from whatever is queued, however
        // little that is. Each packet so ends its own page. The loop is there because a packet too
        // long for one page comes out as several.
        while (ogg_stream_flush(&stream, &page) != 0) {
            file.append(reinterpret_cast<char*>(page.header), static_cast<std::size_t>(page.header_len));
            file.append(reinterpret_cast<char*>(page.body), static_cast<std::size_t>(page.body_len));
        }
    };
    // All the first pages are written before any data page, as Ogg demands of streams that run
    // side by side. Merging the two loops would put the second stream's beginning behind the first
    // one's data. Each stream gets a serial number of its own, counted from 100, so that their
    // pages can be told apart.
    for (std::size_t i = 0; i < firstPackets.size(); ++i) {
        ogg_stream_init(&streams[i], static_cast<int>(100 + i));
        put(streams[i], firstPackets[i] + std::string(40, '\x01'), true, false);
    }
    for (ogg_stream_state& stream : streams) {
        put(stream, std::string(200, '\x55'), false, true);
        ogg_stream_clear(&stream);
    }
    return file;
}

// A mono 8 kHz file whose last page claims a granule position past what
// one 4 GiB WAV file can hold: its stream is 2^31 + 1000 frames long,
// almost all of it silence, and takes no room on disk.
std::string LongOgg(const kdtest::TempDir& dir, int64_t frames) {
    std::string path = dir.Ogg("long.ogg", {oggsynth::LinkOf(1, 8000, 10, oggsynth::Signal::Noise)});
    std::vector<unsigned char> bytes = kdtest::ReadFileBytes(path);
    std::vector<oggsynth::PageSpan> pages = oggsynth::FindPages(bytes.data(), bytes.size());
    EXPECT_GT(pages.size(), 4u);
    // The granule position of a stream's last page states where the stream ends, so rewriting
    // these 8 bytes lengthens it without adding audio. They are stored low byte first: 2^31 + 1000
    // is 0x800003E8 and becomes E8 03 00 80 00 00 00 00.
    unsigned char* granule = bytes.data() + pages.back().offset + oggsynth::kPageGranuleOffset;
    for (int i = 0; i < 8; ++i) granule[i] = static_cast<unsigned char>(static_cast<uint64_t>(frames) >> (8 * i));
    // A page's checksum covers its granule position, so the pages must be sealed after the edit,
    // not before it.
    oggsynth::SealPages(bytes.data(), bytes.size());
    return dir.Write("long.ogg", bytes);
}

// ---- The fixture -------------------------------------------------------------

class KdoggTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests. Spawn passes this process's environment on, so every
    // child finds the module this way unless its command line names another.
    static void SetUpTestSuite() { setenv("KDOGG_MODULE", kdtest::ModulePath().c_str(), 1); }

    void SetUp() override {
        oggsynth::Link link;
        link.seconds = 2;
        link.signal = oggsynth::Signal::Noise;
        // The values cover what can go wrong in print: letters beyond ASCII, bytes that are not
        // UTF-8, quotes and a backslash, terminal escapes, a newline and a control character of
        // two bytes. The last literal is split because "\x9B2" would be read as a single hex
        // escape.
        link.comments = {"ARTIST=Björk Test",
                         "ALBUM=Ünïcode",
                         "TITLE=Title",
                         "GENRE=Noise",
                         "BAD=\xC3(\xFF",
                         "QUOTE=say \"hi\"\\",
                         "ESCAPE=\x1b[31mred\x1b[0m\x07",
                         "LINES=one\ntwo",
                         "C1=\xC2\x9B"
                         "2J"};
        sample_ = dir_.Ogg("sample.ogg", {link});
    }
    ToolRun Run(const std::vector<std::string>& words) { return Kdogg(dir_, words); }

    kdtest::TempDir dir_;
    std::string sample_;
};

// ---- info and tags -----------------------------------------------------------

TEST_F(KdoggTest, Info) {
    // The stream's 2 seconds at 44100 Hz are the 88200 frames expected in both forms of the
    // output.
    ToolRun run = Run({"info", sample_});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* text : {"2 channels, 44100 Hz", "88200 frames (0:02.000)", "Description:  44100 Hz, Stereo, "})
        EXPECT_TRUE(Contains(run.out, text)) << text << "\n" << run.out;
    run = Run({"info", "--json", sample_});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* text :
         {"\"channels\": 2", "\"sampleRate\": 44100", "\"totalFrames\": 88200", "\"description\": \""})
        EXPECT_TRUE(Contains(run.out, text)) << text << "\n" << run.out;
    EXPECT_EQ(run.out.front(), '{');
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "}\n");
}

// A chain's links, one of them at another rate: where each lies on the
// timeline at the first link's rate, and what it is at its own.
TEST_F(KdoggTest, InfoListsAChainsLinks) {
    // The second link lasts half a second: 4000 frames at its own 8000 Hz, which become 4000 *
    // 44100 / 8000 = 22050 at the first link's rate. It so covers frames 44100 to 66150, and the
    // chain lasts 1.5 seconds.
    const std::string chain = dir_.Ogg("chain.ogg", {oggsynth::LinkOf(2, 44100, 1, oggsynth::Signal::Sine),
                                                     oggsynth::LinkOf(1, 8000, 0.5, oggsynth::Signal::Sine)});
    ToolRun run = Run({"info", chain});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* text :
         {"66150 frames (0:01.500)", "Link  1:      frames 0 to 44100, 2 channels, 44100 Hz\n",
          "      2:      frames 44100 to 66150, 1 channel, 8000 Hz (4000 frames, converted to 44100 Hz)"})
        EXPECT_TRUE(Contains(run.out, text)) << text << "\n" << run.out;
    run = Run({"info", "--json", chain});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out,
                         "\"links\": [{\"startFrame\": 0, \"frames\": 44100, \"channels\": 2, \"sampleRate\": "
                         "44100, \"nativeFrames\": 44100, \"converted\": false}, {\"startFrame\": 44100, "
                         "\"frames\": 22050, \"channels\": 1, \"sampleRate\": 8000, \"nativeFrames\": 4000, "
                         "\"converted\": true}]}"))
        << run.out;
    // A file of one link lists none.
    EXPECT_FALSE(Contains(Run({"info", sample_}).out, "Link"));
}

TEST_F(KdoggTest, TagsInTextShowControlCharactersEscapedAndJsonKeepsThem) {
    ToolRun run = Run({"tags", sample_});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The output is compared whole, which fixes the order too: album, artist and title lead in
    // that order although the file has the artist first, and the other comments follow in file
    // order. Bytes that are not UTF-8 and control characters appear as \x escapes, both bytes of
    // the C1 character included, while quotes and the backslash stay as they are.
    EXPECT_EQ(run.out,
              "Album:   Ünïcode\nArtist:  Björk Test\nTitle:   Title\nGENRE=Noise\nBAD=\\xc3(\\xff\n"
              "QUOTE=say \"hi\"\\\nESCAPE=\\x1b[31mred\\x1b[0m\\x07\nLINES=one\\x0atwo\nC1=\\xc2\\x9b2J\n");
    run = Run({"tags", "--json", sample_});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One JSON object in valid UTF-8, whatever bytes the file holds; control
    // characters in JSON's own escapes.
    WideString wide = kdplatform::DecodeUtf8(run.out.data(), run.out.size());
    // Only valid UTF-8 survives being decoded and encoded again unchanged, so comparing the result
    // with the original output tests all of it at once.
    EXPECT_EQ(kdplatform::EncodeUtf8Lenient(wide.data(), wide.size()), run.out) << "not valid UTF-8";
    EXPECT_EQ(wide.find(W('\x1b')), WideString::npos);
    for (const char* text :
         {"\"album\": \"Ünïcode\"", "\"artist\": \"Björk Test\"", "{\"name\": \"GENRE\", \"value\": \"Noise\"}",
          "{\"name\": \"BAD\", \"value\": \"\xEF\xBF\xBD(\xEF\xBF\xBD\"}",
          "{\"name\": \"QUOTE\", \"value\": \"say \\\"hi\\\"\\\\\"}",
          "{\"name\": \"ESCAPE\", \"value\": \"\\u001b[31mred\\u001b[0m\\u0007\"}",
          "{\"name\": \"LINES\", \"value\": \"one\\ntwo\"}"})
        EXPECT_TRUE(Contains(run.out, text)) << text << "\n" << run.out;
}

TEST_F(KdoggTest, SeveralFilesEachGetTheirOutputAndAFailureDoesNotStopTheOthers) {
    std::string mono = dir_.Ogg("mono.ogg", {oggsynth::LinkOf(1, 22050, 1, oggsynth::Signal::Sine)});
    std::string missing = dir_.File("missing.ogg");
    // The missing file stands in the middle, so the run shows both that the earlier output is kept
    // and that the tool goes on to the file after it.
    ToolRun run = Run({"info", sample_, missing, mono});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.out, "File:         " + sample_ + "\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\n\nFile:         " + mono + "\n")) << "a blank line between files\n" << run.out;
    EXPECT_TRUE(Contains(run.out, "1 channel, 22050 Hz")) << run.out;
    EXPECT_EQ(run.err, "kdogg: cannot open '" + missing + "': No such file or directory\n");

    // JSON Lines: one object per file, in order, each with its name; the
    // failing file's object carries its error.
    for (const char* command : {"info", "tags"}) {
        run = Run({command, "--json", sample_, missing, mono});
        EXPECT_EQ(run.exitCode, 1) << command;
        std::vector<std::string> lines = Lines(run.out);
        // This has to stop the test when it fails, because the lines are indexed right below.
        ASSERT_EQ(lines.size(), 3u) << command << "\n" << run.out;
        // A search with rfind from position 0 can match only at the very start, so a result of 0
        // means that the line begins with this text. The other prefix checks here use the same
        // form.
        EXPECT_EQ(lines[0].rfind("{\"file\": \"" + sample_ + "\", ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "{\"file\": \"" + missing + "\", \"error\": \"No such file or directory\"}");
        EXPECT_EQ(lines[2].rfind("{\"file\": \"" + mono + "\", ", 0), 0u) << lines[2];
        for (const std::string& line : lines) EXPECT_EQ(line.back(), '}') << line;
    }

    // Text tags of several files name each file.
    run = Run({"tags", sample_, mono});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("File:    " + sample_ + "\nAlbum:   Ünïcode\n", 0), 0u) << run.out;
    EXPECT_TRUE(Contains(run.out, "\n\nFile:    " + mono + "\nAlbum:   \n")) << run.out;
}

// ---- Errors --------------------------------------------------------------------

TEST_F(KdoggTest, RefusedFilesAreExplained) {
    std::vector<unsigned char> ogg = kdtest::ReadFileBytes(sample_);
    const std::string fifo = dir_.File("pipe.ogg");
    // Nothing ever opens the pipe's other end. An ordinary open for reading would wait for a
    // writer, so a tool that opened the pipe before looking at its kind would hang here instead of
    // reporting an error.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A valid file under a name that is not UTF-8 (Latin-1 "café.ogg").
    const std::string latin1 = dir_.Write("caf\xE9.ogg", ogg);
    const std::string theora = "\x80theora", vorbis = "\x01vorbis";
    // The files are written while the table is being built. The RIFF text needs its length of 16
    // spelled out, since its NUL bytes would otherwise end it after 5 characters. The FLAC literal
    // is split after \x7F because the F that follows would be taken into the hex escape.
    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {dir_.File("missing.ogg"), "cannot open '" + dir_.File("missing.ogg") + "': No such file or directory"},
        {dir_.File("no/folder.ogg"), "No such file or directory"},
        {dir_.path(), "it is a directory"},
        {fifo, "it is a pipe or socket"},
        {"/dev/zero", "it is a device"},
        {latin1, "cannot open '" + dir_.File("caf\\xe9.ogg") + "': the name is not valid UTF-8"},
        {dir_.Write("empty.ogg", std::string()), "the file is empty"},
        {dir_.Write("text.ogg", std::string("plain text, not audio")), "not an Ogg file"},
        {dir_.Write("riff.ogg", std::string("RIFF\x24\0\0\0WAVEfmt ", 16)), "not an Ogg file"},
        {dir_.Write("opus.ogg", OggOf({"OpusHead\x01\x02"})), "an Ogg file holding Opus audio, not Vorbis"},
        {dir_.Write("flac.ogg", OggOf({"\x7F"
                                       "FLAC\x01\x00"})),
         "an Ogg file holding FLAC audio, not Vorbis"},
        {dir_.Write("speex.ogg", OggOf({"Speex   1.2"})), "an Ogg file holding Speex audio, not Vorbis"},
        {dir_.Write("theora.ogg", OggOf({theora})), "an Ogg file holding Theora video, not Vorbis"},
        {dir_.Write("video.ogg", OggOf({"fishead" + std::string(1, '\0'), theora, "Speex   1.2"})),
         "an Ogg file holding Theora video and Speex audio, not Vorbis"},
        {dir_.Write("odd.ogg", OggOf({"XYZW1234"})), "an Ogg file holding a stream of a codec kdogg does not know"},
        {dir_.Write("cut.ogg", std::vector<unsigned char>(ogg.begin(), ogg.begin() + 100)),
         "its Vorbis stream is damaged or incomplete"},
        {dir_.Write("headers.ogg", OggOf({vorbis})), "its Vorbis stream is damaged or incomplete"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"info", "tags"}) {
            ToolRun run = Run({command, c.file});
            EXPECT_EQ(run.exitCode, 1) << command << " " << c.file << "\n" << run.err;
            EXPECT_TRUE(Contains(run.err, c.message)) << command << " " << c.file << "\n" << run.err;
            EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        }
        // Decoding must give the same explanation and must not create its output; the listing
        // after the loop checks the latter for all cases together.
        ToolRun run = Run({"decode", c.file, "-o", dir_.File("x.wav")});
        EXPECT_EQ(run.exitCode, 1) << c.file;
        EXPECT_TRUE(Contains(run.err, c.message)) << "decode " << c.file << "\n" << run.err;
    }
    EXPECT_EQ(Listing(dir_.path()).count("x.wav"), 0u);
}

TEST_F(KdoggTest, AFileThatMayNotBeReadIsReportedSo) {
    const std::string file = dir_.Write("private.ogg", kdtest::ReadFileBytes(sample_));
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        // Root reads every file: the tool runs as nobody instead, which
        // needs the way to the file open to it.
        ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
        prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // A trial run without any input file. It tells a setup in which nobody cannot reach the
        // tool from a real failure to report the unreadable file.
        if (Kdogg(dir_, {"--version"}, prefix).exitCode != 0) GTEST_SKIP() << "kdogg cannot run as nobody here";
    }
    ToolRun run = Kdogg(dir_, {"info", file}, prefix);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kdogg: cannot open '" + file + "': Permission denied\n");
}

TEST_F(KdoggTest, EveryUsageErrorExitsTwoWithOneLineAndTheUsage) {
    // Many of the command lines below name this output, and the check after the loop expects that
    // none of them created it.
    const std::string out = dir_.File("x.wav");
    struct Case {
        std::vector<std::string> words;
        std::string message;
        std::string usage;  // the usage line's start
    } cases[] = {
        {{}, "kdogg: no command given", "usage: kdogg [--module PATH] COMMAND"},
        {{"frobnicate"}, "kdogg: unknown command 'frobnicate'", "usage: kdogg [--module PATH] COMMAND"},
        {{"--frobnicate", "info"}, "kdogg: unknown option '--frobnicate'", "usage: kdogg [--module PATH] COMMAND"},
        {{"--module"}, "kdogg: option '--module' needs PATH", "usage: kdogg [--module PATH] COMMAND"},
        {{"info"}, "kdogg info: no file given", "usage: kdogg info [--json] FILE..."},
        {{"tags", "--json"}, "kdogg tags: no file given", "usage: kdogg tags [--json] FILE..."},
        {{"info", "--jsn", sample_}, "kdogg info: unknown option '--jsn'", "usage: kdogg info"},
        {{"info", "--json=yes", sample_}, "kdogg info: option '--json' takes no value", "usage: kdogg info"},
        {{"tags", "-x", sample_}, "kdogg tags: unknown option '-x'", "usage: kdogg tags"},
        {{"decode"}, "kdogg decode: no file given", "usage: kdogg decode FILE -o OUT"},
        {{"decode", sample_}, "kdogg decode: no output given", "usage: kdogg decode"},
        {{"decode", sample_, "-o"}, "kdogg decode: option '--output' needs OUT", "usage: kdogg decode"},
        {{"decode", sample_, "-o", ""}, "kdogg decode: the output name is empty", "usage: kdogg decode"},
        {{"decode", sample_, sample_, "-o", out},
         "kdogg decode: '" + sample_ + "': decode takes 1 file",
         "usage: kdogg decode"},
        {{"decode", sample_, "-o", out, "--start", "abc"},
         "kdogg decode: --start takes a frame number, not 'abc'",
         "usage: kdogg decode"},
        {{"decode", sample_, "-o", out, "--start=-1"},
         "kdogg decode: --start takes a frame number",
         "usage: kdogg decode"},
        {{"decode", sample_, "-o", out, "--frames", "-3"},
         "kdogg decode: --frames takes a count of frames, not '-3'",
         "usage: kdogg decode"},
        {{"decode", sample_, "-o", out, "--frames", "12x"},
         "kdogg decode: --frames takes a count",
         "usage: kdogg decode"},
        {{"decode", sample_, "-o", out, "--raw=1"},
         "kdogg decode: option '--raw' takes no value",
         "usage: kdogg decode"},
        {{"decode", sample_, "-o", out, "-qv"}, "kdogg decode: option '-q' takes no value", "usage: kdogg decode"},
        {{"register", "extra"}, "kdogg register: register takes no arguments", "usage: kdogg register"},
        {{"registry", "--json"}, "kdogg registry: unknown option '--json'", "usage: kdogg registry"},
    };
    for (const Case& c : cases) {
        ToolRun run = Run(c.words);
        // Code 2 sets a mistake on the command line apart from 1, which the tests of unreadable or
        // refused files expect.
        EXPECT_EQ(run.exitCode, 2) << Describe(c.words) << "\n" << run.err;
        EXPECT_EQ(run.out, "") << Describe(c.words);
        std::vector<std::string> lines = Lines(run.err);
        ASSERT_GE(lines.size(), 2u) << Describe(c.words) << "\n" << run.err;
        // Both texts are compared as prefixes, so the table may give only the beginning of a
        // message or usage line. The second line must be the usage of the command at fault, or the
        // general one when no valid command was recognized.
        EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << Describe(c.words) << "\n" << run.err;
        EXPECT_EQ(lines[1].rfind(c.usage, 0), 0u) << Describe(c.words) << "\n" << run.err;
    }
    EXPECT_EQ(Listing(dir_.path()).count("x.wav"), 0u);
}

TEST_F(KdoggTest, EveryCommandHasItsHelpOnStandardOutput) {
    // Even with no module to load: help needs none.
    for (const char* command : {"info", "tags", "decode", "register", "unregister", "registry"}) {
        for (const char* help : {"--help", "-h"}) {
            ToolRun run = Run({"--module", "/nonexistent.so", command, help});
            EXPECT_EQ(run.exitCode, 0) << command << " " << help << "\n" << run.err;
            EXPECT_EQ(run.err, "") << command;
            EXPECT_EQ(run.out.rfind(std::string("usage: kdogg ") + command, 0), 0u) << run.out;
            EXPECT_TRUE(Contains(run.out, "--help")) << run.out;
        }
    }
    // --help wins over whatever else the line holds.
    ToolRun run = Run({"decode", "--start", "x", "--help", "--bogus"});
    // The bad value of --start stands before --help and the unknown option after it. Each alone is
    // a usage error, so success here shows that neither position matters.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "--frames N")) << run.out;
    run = Run({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* command : {"info", "tags", "decode", "register", "unregister", "registry"})
        EXPECT_TRUE(Contains(run.out, std::string("\n  ") + command + " ") ||
                    Contains(run.out, std::string("\n  ") + command + "\n"))
            << command << "\n"
            << run.out;
    for (const std::string& line : Lines(run.out))
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing blank: '" << line << "'";
}

TEST_F(KdoggTest, NamesStartingWithADashWorkAfterDoubleDash) {
    const std::string dashed = dir_.Write("-x.ogg", kdtest::ReadFileBytes(sample_));
    const std::string jsonNamed = dir_.Write("--json", kdtest::ReadFileBytes(sample_));
    // The names must be given without a folder to begin with a dash, and the child inherits this
    // working directory. The test goes back to "/" at its end so that it does not stay in its own
    // temporary folder.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    ToolRun run = Run({"info", "--", "-x.ogg"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "File:         -x.ogg\n")) << run.out;
    run = Run({"tags", "--json", "--", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("{\"file\": \"--json\", ", 0), 0u) << run.out;
    // The value of -o may begin with a dash even before the "--", because the word after -o is
    // taken as its value and not as an option.
    run = Run({"decode", "-o", "-out.wav", "--", "-x.ogg"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(WavData(dir_.File("-out.wav"), 2, 44100) == kdtest::DecodeReference(sample_).pcm);
    // Without "--" the name is an unknown option.
    EXPECT_EQ(Run({"info", "-x.ogg"}).exitCode, 2);
    ASSERT_EQ(chdir("/"), 0);
}

// ---- decode ----------------------------------------------------------------------

TEST_F(KdoggTest, DecodeWritesTheStreamAsWav) {
    kdtest::ReferenceStream want = kdtest::DecodeReference(sample_);
    std::string out = dir_.File("out.wav");
    ToolRun run = Run({"decode", sample_, "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(WavData(out, 2, 44100) == want.pcm);
    run = Run({"decode", sample_, "--output=" + out, "--start", "1000", "--frames=5000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(WavData(out, 2, 44100) == kdtest::DecodeReferenceRange(sample_, 1000, 5000));
    // A count beyond the end stops at the end; a start at the end gives an
    // empty WAV file, one beyond it an error.
    run = Run({"decode", sample_, "-o" + out, "--start", "88000", "--frames", "5000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // From frame 88000 only 200 of the 88200 frames are left, and a stereo frame of 16-bit samples
    // takes 4 bytes.
    EXPECT_EQ(WavData(out, 2, 44100).size(), 200u * 4);
    EXPECT_EQ(run.err, "") << "no progress bar when standard error is not a terminal";
    run = Run({"decode", sample_, "-o", out, "--start", "88200"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(WavData(out, 2, 44100).size(), 0u);
    run = Run({"decode", sample_, "-o", out, "--start", "88201"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "--start 88201 lies beyond the end of the stream (88200 frames)")) << run.err;
    // One name lies in a folder that does not exist and the other is itself a folder, so neither
    // can be created as a file.
    for (const char* folder : {"/nonexistent/dir/x.wav", "/"}) {
        run = Run({"decode", sample_, "-o", folder});
        EXPECT_EQ(run.exitCode, 1) << folder;
        EXPECT_TRUE(Contains(run.err, "kdogg: cannot write '" + std::string(folder) + "': ")) << run.err;
    }
}

TEST_F(KdoggTest, StandardOutputRawAndDevicesGetTheSameBytes) {
    const std::string file = dir_.File("file.wav");
    // This file is the yardstick: the other ways of writing the output must deliver exactly its
    // bytes, or just its samples with --raw.
    ASSERT_EQ(Run({"decode", sample_, "-o", file}).exitCode, 0);
    const std::vector<unsigned char> wav = kdtest::ReadFileBytes(file);

    ToolRun run = Run({"decode", sample_, "-o", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::vector<unsigned char>(run.out.begin(), run.out.end()) == wav) << "standard output";
    EXPECT_EQ(Listing(dir_.path()).count("-"), 0u) << "-o - made a file named '-'";

    run = Run({"decode", sample_, "-o", "-", "--raw"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::vector<unsigned char>(run.out.begin(), run.out.end()) == WavData(file, 2, 44100)) << "raw";

    // A named pipe stays a pipe, written in place; /dev/null stays.
    const std::string fifo = dir_.File("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<unsigned char> received;
    // Reading needs a thread of its own because opening a named pipe waits until the other side is
    // opened too. The join must come before `received` is looked at, since the thread fills it.
    std::thread reader([&] { received = kdtest::ReadFileBytes(fifo); });
    run = Run({"decode", sample_, "-o", fifo});
    reader.join();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(received == wav) << "through a named pipe";
    struct stat info;
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    // Writing a temporary file and renaming it over the name would leave a regular file here. The
    // same check follows for /dev/null.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Run({"decode", sample_, "-o", "/dev/null"}).exitCode, 0);
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// The progress bar goes to standard error when that is a terminal, unless
// the audio goes to that terminal too (-o - with standard output on it), or
// --quiet is given.
TEST_F(KdoggTest, TheProgressBarShowsOnATerminalThatTheAudioDoesNotGoTo) {
    const std::string wav = dir_.File("bar.wav");
    struct Case {
        std::vector<std::string> words;
        bool stdoutOnTerminal;
        bool bar;
    } cases[] = {
        {{"decode", sample_, "-o", wav}, false, true},        {{"decode", sample_, "-o", wav, "--quiet"}, false, false},
        {{"decode", sample_, "-o", wav, "-q"}, false, false}, {{"decode", sample_, "-o", "-"}, false, true},
        {{"decode", sample_, "-o", "-"}, true, false},        {{"decode", sample_, "-o", "-", "--raw"}, true, false},
    };
    for (const Case& c : cases) {
        int terminal = -1, side = -1;
        ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
        termios mode;
        ASSERT_EQ(tcgetattr(side, &mode), 0);
        cfmakeraw(&mode);  // the bytes as written, no line-end translation
        ASSERT_EQ(tcsetattr(side, TCSANOW, &mode), 0);
        // openpty does not set close-on-exec, so it is set by hand. Otherwise the child would hold
        // both ends besides its standard descriptors.
        fcntl(terminal, F_SETFD, FD_CLOEXEC);
        fcntl(side, F_SETFD, FD_CLOEXEC);
        int out = c.stdoutOnTerminal
                      ? side
                      : open(dir_.File("stdout.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_t pid = Spawn(c.words, out, side);
        // The test's copy of the tool's side must be closed before reading starts. While it stays
        // open, the terminal never reports its end and the loop below would not finish.
        close(side);
        if (out != side) close(out);
        // What reaches the terminal, until the tool has closed its side
        // (then read fails with EIO).
        std::string screen;
        char buffer[4096];
        // The reading comes before Finish on purpose. A terminal buffers only a little, and in two
        // of the cases the whole audio comes through it, so waiting for the tool first would block
        // both processes.
        for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
            screen.append(buffer, static_cast<std::size_t>(n));
        close(terminal);
        ToolRun run;
        Finish(pid, run);
        EXPECT_EQ(run.exitCode, 0) << Describe(c.words);
        // Looks for the finished bar, so a bar that starts but never reaches the end does not
        // count as shown.
        EXPECT_EQ(Contains(screen, "] 100%"), c.bar)
            << Describe(c.words) << (c.stdoutOnTerminal ? ", standard output on the terminal" : "");
    }
}

TEST_F(KdoggTest, OutputThatIsTheInputIsRefusedAndTheInputKept) {
    const std::vector<unsigned char> original = kdtest::ReadFileBytes(sample_);
    const std::string link = dir_.File("link.ogg"), hard = dir_.File("hard.ogg");
    ASSERT_EQ(symlink(sample_.c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(sample_.c_str(), hard.c_str()), 0);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    // Taken after the links are made, so that the later comparison shows only what the tool runs
    // added or removed.
    const std::set<std::string> before = Listing(dir_.path());
    // The pairs differ in spelling, in a symbolic link on either side, in a hard link and in a
    // doubled slash. Comparing the names as text would catch only the first pair; the two names
    // must be recognized as one file.
    struct Case {
        std::string input, output;
    } cases[] = {
        {sample_, sample_}, {"sample.ogg", "./sample.ogg"},          {sample_, link}, {link, sample_}, {sample_, hard},
        {hard, link},       {sample_, dir_.path() + "//sample.ogg"},
    };
    for (const Case& c : cases) {
        for (bool raw : {false, true}) {
            std::vector<std::string> words = {"decode", c.input, "-o", c.output};
            if (raw) words.push_back("--raw");
            ToolRun run = Run(words);
            EXPECT_EQ(run.exitCode, 1) << Describe(words);
            EXPECT_EQ(run.err, "kdogg: cannot write '" + c.output + "': it is the input file\n") << Describe(words);
        }
    }
    EXPECT_TRUE(kdtest::ReadFileBytes(sample_) == original) << "the input changed";
    EXPECT_EQ(Listing(dir_.path()), before) << "a file was left behind";
    ASSERT_EQ(chdir("/"), 0);
}

TEST_F(KdoggTest, ReplacingAFileKeepsItsModeAndALinkStaysALink) {
    const std::string target = dir_.Write("target.wav", std::string("old"));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string link = dir_.File("link.wav");
    // The link's target is relative and is looked up from the link's folder, not from the tool's
    // working directory.
    ASSERT_EQ(symlink("target.wav", link.c_str()), 0);
    ToolRun run = Run({"decode", sample_, "-o", link});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat info;
    // lstat looks at the link itself, whereas the stat below follows a link to its file. Renaming
    // a new file over the link's name would fail the first check and leave the old text in the
    // target.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_TRUE(WavData(target, 2, 44100) == kdtest::DecodeReference(sample_).pcm);
    // A new file gets the mode that the umask gives.
    mode_t mask = umask(022);
    // The umask belongs to the whole process and is inherited by the child, so it is changed only
    // around this run and then put back. A file asked for with 0666 under umask 022 gets 0644.
    ASSERT_EQ(Run({"decode", sample_, "-o", dir_.File("new.wav")}).exitCode, 0);
    umask(mask);
    ASSERT_EQ(stat(dir_.File("new.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// An interrupted decode removes what it wrote and leaves the earlier file of
// the output's name as it was; the process ends by the signal, which a shell
// shows as 128 + its number (130 for SIGINT).
TEST_F(KdoggTest, InterruptedDecodeLeavesTheEarlierOutputAndNoTemporaryFile) {
    // A stream of 4 GiB: it cannot be decoded before the signal comes.
    const std::string input = LongOgg(dir_, (int64_t{1} << 31) + 1000);
    const std::string output = dir_.File("out.wav");
    const std::string earlier = "an earlier output, not to be lost";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // Written anew for each signal, so that every round starts from the same earlier output
        // and none depends on the one before.
        dir_.Write("out.wav", earlier);
        const std::set<std::string> before = Listing(dir_.path());
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid_t pid = Spawn({"decode", input, "-o", output}, null, null);
        close(null);
        // Until the temporary file has some of the audio in it.
        bool writing = false;
        // Looks at the folder up to 20000 times with half a millisecond between, at least 10
        // seconds in all, and stops as soon as there is something to interrupt.
        for (int i = 0; i < 20000 && !writing; ++i) {
            for (const std::string& name : Listing(dir_.path())) {
                struct stat info;
                // More than 64 KiB means that audio has been written and not merely a header, so
                // the signal arrives in the middle of the work. The file may vanish or be renamed
                // between the listing and the stat, which is why a failed stat is simply passed
                // over.
                if (name.rfind(".out.wav.kdogg-", 0) == 0 && stat(dir_.File(name).c_str(), &info) == 0 &&
                    info.st_size > 65536)
                    writing = true;
            }
            if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        EXPECT_TRUE(writing) << "no temporary file appeared";
        kill(pid, signal);
        ToolRun run;
        Finish(pid, run);
        // The process has to die by the signal itself. A handler that cleaned up and then called
        // exit(130) would look alike in a shell but leave this field at 0.
        EXPECT_EQ(run.signal, signal) << strsignal(signal) << ": exit code " << run.exitCode;
        EXPECT_EQ(Text(output), earlier) << strsignal(signal);
        EXPECT_EQ(Listing(dir_.path()), before) << strsignal(signal) << ": a file was left behind";
    }
}

// The Vorbis I channel order of 3 to 8 channels, named by speaker, and the
// masks of the WAV files that carry them (the KSAUDIO_SPEAKER layouts 3.0,
// quad, 5.0, 5.1, 6.1 and 7.1 surround). A WAV file's channels are in the
// order of its mask's bits.
enum Speaker : uint32_t {
    // The values are the mask bits themselves, so the table below can be matched against a mask
    // without translation.
    FL = 0x1,
    FR = 0x2,
    FC = 0x4,
    LFE = 0x8,
    BL = 0x10,
    BR = 0x20,
    BC = 0x100,
    SL = 0x200,
    SR = 0x400
};
struct Layout {
    int channels;
    uint32_t mask;
    // The speaker of each Vorbis channel by index. It is left empty where the mask is 0, and
    // VorbisSource does not read it then.
    std::vector<uint32_t> vorbisOrder;
};
// A mask must be exactly the sum of its row's speakers: for 7 channels, 0x1 + 0x2 + 0x4 + 0x8 +
// 0x100 + 0x200 + 0x400 = 0x70F. Mono and stereo have 0 because their plain format carries no mask
// to compare.
const Layout kLayouts[] = {
    {1, 0, {}},
    {2, 0, {}},
    {3, 0x7, {FL, FC, FR}},
    {4, 0x33, {FL, FR, BL, BR}},
    {5, 0x37, {FL, FC, FR, BL, BR}},
    {6, 0x3F, {FL, FC, FR, BL, BR, LFE}},
    {7, 0x70F, {FL, FC, FR, SL, SR, BC, LFE}},
    {8, 0x63F, {FL, FC, FR, SL, SR, BL, BR, LFE}},
    {9, 0, {}},  // beyond 8: the file's own order, no speakers named
};

// For each WAV channel, the Vorbis channel it must carry.
std::vector<int> VorbisSource(const Layout& layout) {
    std::vector<int> source;
    // Without a mask there is no speaker order to follow, so each channel stays in its place.
    if (layout.mask == 0) {
        for (int c = 0; c < layout.channels; ++c) source.push_back(c);
        return source;
    }
    // Goes through the mask from its lowest bit, which is the order of the channels in a WAV file,
    // and ends when the bit is shifted out and becomes 0. Three channels, with mask 0x7 and the
    // order FL, FC, FR, give {0, 2, 1}; six give {0, 2, 1, 5, 3, 4}.
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        if ((layout.mask & bit) == 0) continue;
        int index = -1;
        for (int c = 0; c < layout.channels; ++c)
            if (layout.vorbisOrder[c] == bit) index = c;
        source.push_back(index);
    }
    return source;
}

// Distinct tones on every channel, so that a channel in the wrong place
// cannot pass for the right one.
std::string SurroundFile(const kdtest::TempDir& dir, int channels, const char* name) {
    oggsynth::Link link = oggsynth::LinkOf(channels, 48000, 1, oggsynth::Signal::Sine);
    link.frequency = 220;
    // The gain drops by 0.08 with each channel, from 1.0 for the first to 0.36 for the ninth, so
    // it stays positive and no two channels are given the same one.
    for (int c = 0; c < channels; ++c) link.channelGains.push_back(1.0 - 0.08 * c);
    return dir.Ogg(name, {link});
}

TEST_F(KdoggTest, EveryVorbisChannelLandsOnItsWavSpeaker) {
    for (const Layout& layout : kLayouts) {
        const std::string ogg = SurroundFile(dir_, layout.channels, "surround.ogg");
        const std::string wav = dir_.File("surround.wav");
        ToolRun run = Run({"decode", ogg, "-o", wav});
        ASSERT_EQ(run.exitCode, 0) << layout.channels << " channels: " << run.err;
        const std::vector<unsigned char> data =
            CheckedWavData(kdtest::ReadFileBytes(wav), {layout.channels, 48000, layout.mask});
        // The raw decode, in the Vorbis order, through the table above.
        const std::vector<unsigned char> vorbis = kdtest::DecodeReference(ogg).pcm;
        // Must stop the test when it fails, since the loop below uses the offsets of one buffer in
        // the other.
        ASSERT_EQ(data.size(), vorbis.size()) << layout.channels;
        const std::vector<int> source = VorbisSource(layout);
        const std::size_t frameBytes = 2 * static_cast<std::size_t>(layout.channels);
        // Counts the differing samples of a channel and reports them once, naming the channel. A
        // check on each sample could add 48000 failures for a single swap.
        for (int w = 0; w < layout.channels; ++w) {
            std::size_t wrong = 0;
            for (std::size_t f = 0; f < data.size() / frameBytes; ++f)
                wrong += std::memcmp(&data[f * frameBytes + 2 * w], &vorbis[f * frameBytes + 2 * source[w]], 2) != 0;
            EXPECT_EQ(wrong, 0u) << layout.channels << " channels: WAV channel " << w << " should carry Vorbis channel "
                                 << source[w];
        }
        // --raw is the same data without the header.
        run = Run({"decode", ogg, "-o", "-", "--raw"});
        // This compares with the data of the WAV file, not with the Vorbis order, so raw output
        // must have its channels rearranged as well.
        EXPECT_TRUE(std::vector<unsigned char>(run.out.begin(), run.out.end()) == data) << layout.channels;
    }
}

// FFmpeg writes multichannel WAV files with its own Vorbis decoder and its
// own WAV writer: the same masks, and every channel where kdogg puts it
// (within the rounding that the two decoders differ by).
TEST_F(KdoggTest, MultichannelWavAgreesWithFfmpegs) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Runs FFmpeg without a shell and returns its exit code, or 127 when it could not be started,
    // could not be waited for or ended by a signal. `args` is taken by value because argv needs
    // writable strings that live through the call.
    auto ffmpeg = [null](std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, null, STDOUT_FILENO);
        pid_t pid;
        int error = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        return error == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : 127;
    };
    if (ffmpeg({"ffmpeg", "-version"}) != 0) GTEST_SKIP() << "ffmpeg is not installed";
    for (int channels = 3; channels <= 8; ++channels) {
        const std::string ogg = SurroundFile(dir_, channels, "surround.ogg");
        const std::string ours = dir_.File("ours.wav"), theirs = dir_.File("theirs.wav");
        ASSERT_EQ(Run({"decode", ogg, "-o", ours}).exitCode, 0);
        // The codec named before -i selects the decoder for the input, the one after it the
        // encoder for the output. -nostdin keeps FFmpeg from reading the test's own standard
        // input, and -y lets it replace the file of the previous round.
        ASSERT_EQ(ffmpeg({"ffmpeg", "-nostdin", "-v", "error", "-y", "-c:a", "vorbis", "-i", ogg, "-c:a", "pcm_s16le",
                          theirs}),
                  0);
        const std::vector<unsigned char> a = kdtest::ReadFileBytes(ours), b = kdtest::ReadFileBytes(theirs);
        Wav wa, wb;
        ASSERT_TRUE(ParseWav(a, wa) && ParseWav(b, wb)) << channels;
        EXPECT_EQ(wa.tag, wb.tag) << channels;
        EXPECT_EQ(wa.mask, wb.mask) << channels << std::hex << ": 0x" << wa.mask << " against FFmpeg's 0x" << wb.mask;
        // The decoders trim the end differently by up to a block: compare
        // up to 256 frames before the shorter one ends.
        const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
        // The shorter data decides, so neither buffer is read past its end. The files hold about
        // 48000 frames, which leaves plenty after 256 are taken off.
        const std::size_t frames = std::min(a.size() - wa.dataAt, b.size() - wb.dataAt) / frameBytes - 256;
        for (int c = 0; c < channels; ++c) {
            double signal = 0, noise = 0;
            for (std::size_t f = 0; f < frames; ++f) {
                // The cast to int16_t brings the sign back, so 0xFFFF counts as -1 and not as
                // 65535.
                const double x = static_cast<int16_t>(U16(&a[wa.dataAt + f * frameBytes + 2 * c]));
                const double y = static_cast<int16_t>(U16(&b[wb.dataAt + f * frameBytes + 2 * c]));
                signal += x * x;
                noise += (x - y) * (x - y);
            }
            // Identical samples would divide by zero, so they count as infinitely good. The 90 dB
            // demanded below mean that the squared differences add up to at most a billionth of
            // the signal's energy, which a channel in the wrong place comes nowhere near.
            const double snr = noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
            EXPECT_GE(snr, 90.0) << channels << " channels, WAV channel " << c;
        }
    }
    close(null);
}

// Past 4 GiB the file is RF64: the header states what follows, and tools
// that read RF64 see the whole length. The stream goes to a pipe, not to
// the disk.
TEST_F(KdoggTest, AStreamPastFourGibibytesBecomesRf64) {
    const int64_t frames = (int64_t{1} << 31) + 1000;
    const std::string input = LongOgg(dir_, frames);
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const std::string errFile = dir_.File("err.txt");
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t pid = Spawn({"decode", input, "-o", "-"}, pipeFds[1], err);
    // The test has to give up its copy of the writing end. While any copy is open, neither the
    // reads nor the splice below would see the end of the stream.
    close(pipeFds[1]);
    close(err);
    // The first 64 KiB are read; the rest is only counted, moved to
    // /dev/null inside the kernel.
    std::vector<unsigned char> head(65536);
    uint64_t total = 0;
    // A pipe hands over whatever is there, often less than asked for, so the reads go on until the
    // buffer is full or the stream ends. `total` serves as the fill level here and carries on as
    // the byte count afterwards.
    for (ssize_t n; total < head.size() && (n = read(pipeFds[0], head.data() + total, head.size() - total)) > 0;)
        total += static_cast<uint64_t>(n);
    // Cuts the buffer to what arrived, so that after an early end ParseWav does not take the zeros
    // behind it for content.
    head.resize(total);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (ssize_t n; (n = splice(pipeFds[0], nullptr, null, nullptr, 1 << 30, 0)) > 0;)
        total += static_cast<uint64_t>(n);
    close(null);
    close(pipeFds[0]);
    ToolRun run;
    Finish(pid, run);
    ASSERT_EQ(run.exitCode, 0) << Text(errFile);

    Wav wav;
    ASSERT_TRUE(ParseWav(head, wav));
    // With 2 bytes a frame this is 2^32 + 2000, or 4294969296, just above the 4294967295 that a
    // 32-bit size field can hold. The two 32-bit fields therefore carry the marker 0xFFFFFFFF, and
    // the true sizes are in the ds64 chunk.
    const uint64_t dataBytes = static_cast<uint64_t>(frames) * 2;
    EXPECT_TRUE(wav.rf64);
    EXPECT_EQ(wav.riffSize, 0xFFFFFFFFu);
    EXPECT_EQ(wav.chunks, (std::vector<std::string>{"ds64", "fmt ", "data"}));
    EXPECT_EQ(wav.ds64Riff, total - 8);
    EXPECT_EQ(wav.ds64Data, dataBytes);
    EXPECT_EQ(wav.ds64Frames, static_cast<uint64_t>(frames));
    EXPECT_EQ(wav.ds64Table, 0u);
    EXPECT_EQ(wav.dataField, 0xFFFFFFFFu);
    EXPECT_EQ(total, wav.dataAt + dataBytes) << "the header states the size actually written";
    EXPECT_EQ(wav.tag, 1);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 8000u);
    // The audio that the file really holds comes first.
    std::vector<unsigned char> audio = kdtest::DecodeReferenceRange(input, 0, 8000);
    // One second of mono audio is 8000 frames or 16000 bytes, which together with the header fits
    // into the 64 KiB that were kept.
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), head.begin() + static_cast<long>(wav.dataAt)));

    // What sox and FFmpeg read from the header (they stop reading there).
    for (const char* command : {"soxi -s -", "ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 -"}) {
        // The first word of the command is the program to look for. One that is not installed is
        // passed over with a note, so the other can still be asked.
        const std::string tool = std::string(command).substr(0, std::string(command).find(' '));
        if (std::system(("command -v " + tool + " > /dev/null").c_str()) != 0) {
            std::printf("%s is not installed: not asked\n", tool.c_str());
            continue;
        }
        const std::string line = "'" + std::string(KD_KDOGG) + "' decode '" + input + "' -o - 2>/dev/null | " + command;
        FILE* pipe = popen(line.c_str(), "r");
        char text[64] = {};
        std::size_t n = std::fread(text, 1, sizeof text - 1, pipe);
        pclose(pipe);
        EXPECT_EQ(std::string(text, n), std::to_string(frames) + "\n") << command;
    }
}

TEST_F(KdoggTest, VersionNamesTheToolAndTheLoadedModuleFromItsFile) {
    ToolRun run = Run({"--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "kdogg " KD_PROJECT_VERSION);
    // The tool prints the module's resolved path, so the expectation has to be resolved too.
    // realpath allocates its result here, which is why it is freed.
    char* real = realpath(kdtest::ModulePath().c_str(), nullptr);
    EXPECT_EQ(lines[1], "kd_ogg_reader " KD_PROJECT_VERSION " (" + std::string(real) + ")");
    std::free(real);

    // The same version as readelf shows it, from the module's note.
    FILE* pipe = popen(("readelf -n '" + kdtest::ModulePath() + "'").c_str(), "r");
    std::string notes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) notes.append(buffer, n);
    pclose(pipe);
    EXPECT_TRUE(
        Contains(notes, "Packaging Metadata: {\"name\":\"kd_ogg_reader\",\"version\":\"" KD_PROJECT_VERSION "\"}"))
        << notes;

    // A copy of the module without the note still loads, and says so.
    std::vector<unsigned char> module = kdtest::ReadFileBytes(kdtest::ModulePath());
    const std::string json = "\"version\":\"" KD_PROJECT_VERSION "\"";
    auto at = std::search(module.begin(), module.end(), json.begin(), json.end());
    ASSERT_NE(at, module.end());
    // Overwriting with the same number of blanks keeps the file's length and all offsets in it, so
    // the copy still loads as a shared object and merely lacks the version.
    std::fill(at, at + static_cast<long>(json.size()), ' ');
    const std::string copy = dir_.Write("unversioned.so", module);
    run = Run({"--module", copy, "--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "kd_ogg_reader (no version recorded) (" + copy + ")")) << run.out;

    run = Run({"--module", "/nonexistent.so", "--version"});
    EXPECT_EQ(run.exitCode, 1);
    // The tool's own version does not depend on the module, so that line is still printed before
    // the failure is reported.
    EXPECT_EQ(run.out, "kdogg " KD_PROJECT_VERSION "\n");
    EXPECT_TRUE(Contains(run.err, "kdogg: cannot load the module")) << run.err;
}

TEST_F(KdoggTest, AModuleThatCannotBeLoadedIsReported) {
    // The fixture's environment names a good module throughout, so these failures also show that
    // --module takes precedence over it.
    ToolRun run = Run({"--module", "/nonexistent.so", "info", "x"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "cannot load the module")) << run.err;
    // The module named after the command works too.
    run = Run({"info", sample_, "--module", "/nonexistent.so"});
    EXPECT_EQ(run.exitCode, 1);
    run = Run({"info", sample_, "--module=" + kdtest::ModulePath()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace

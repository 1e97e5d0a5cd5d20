// kdogg_test.cpp - the host tool as a user runs it: its output, its files,
// its messages and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>

#include "platform/unicode.h"
#include "support/module_under_test.h"
#include "support/reference_decode.h"
#include "support/temp_dir.h"

namespace {

// Runs the kdogg program through the shell and checks what a user would see: exit code, both
// output streams and the WAV files it writes. The fixture encodes one sample file for each test; a
// test builds an argument string, Kdogg runs it and returns a ToolRun, and the test looks for
// expected text in it. Decoded audio is compared with a separate reference decode of the same
// sample.
struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs kdogg with the built module; standard error goes to a file.
ToolRun Kdogg(const kdtest::TempDir& dir, const std::string& arguments) {
    // The shell truncates this file at each run, so runs that share a directory must follow one
    // another.
    std::string errFile = dir.File("stderr.txt");
    // The arguments go in unquoted so that they can hold several words; a path among them needs
    // Quote.
    std::string command = "'" + std::string(KD_KDOGG) + "' --module '" + kdtest::ModulePath() + "' " + arguments +
                          " 2>'" + errFile + "'";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    // The loop above has read to the end, so the tool cannot block on a full pipe. pclose waits
    // for the command to finish, which is why the error file is read only afterwards.
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::vector<unsigned char> err = kdtest::ReadFileBytes(errFile);
    run.err.assign(err.begin(), err.end());
    return run;
}

// Single quotes keep the shell from splitting or expanding the path, which must not contain a
// single quote itself.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

bool IsValidUtf8(const std::string& bytes) {
    WideString wide = kdplatform::DecodeUtf8(bytes.data(), bytes.size());
    // Bytes that decoding replaces or drops do not come back the same. The search for U+FFFD makes
    // the check stricter: text that holds this character is refused even when correctly encoded.
    return kdplatform::EncodeUtf8Lenient(wide.data(), wide.size()) == bytes &&
           wide.find(W('\uFFFD')) == WideString::npos;
}

class KdoggTest : public ::testing::Test {
protected:
    void SetUp() override {
        oggsynth::Link link;
        link.seconds = 2;
        link.signal = oggsynth::Signal::Noise;
        // BAD holds a lead byte without its continuation and a byte that UTF-8 never uses; QUOTE
        // holds the characters that JSON must escape. The 2 seconds give the 88200 frames that the
        // tests count on.
        link.comments = {"ARTIST=Björk Test", "ALBUM=Ünïcode", "TITLE=Title", "GENRE=Noise", "BAD=\xC3(\xFF",
                         "QUOTE=say \"hi\"\\"};
        sample_ = dir_.Ogg("sample.ogg", {link});
    }
    kdtest::TempDir dir_;
    std::string sample_;
};

TEST_F(KdoggTest, Info) {
    ToolRun run = Kdogg(dir_, "info " + Quote(sample_));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* text : {"2 channels, 44100 Hz", "88200 frames (0:02.000)", "Description:  44100 Hz, Stereo, "})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    run = Kdogg(dir_, "info --json " + Quote(sample_));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* text : {"\"channels\": 2", "\"sampleRate\": 44100", "\"totalFrames\": 88200", "\"description\": \""})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    EXPECT_EQ(run.out.front(), '{');
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "}\n");
}

TEST_F(KdoggTest, Tags) {
    ToolRun run = Kdogg(dir_, "tags " + Quote(sample_));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Plain output passes the bytes of BAD through unchanged and puts the album before the artist,
    // although the file has them the other way round.
    EXPECT_EQ(run.out,
              "Album:   Ünïcode\nArtist:  Björk Test\nTitle:   Title\nGENRE=Noise\nBAD=\xC3(\xFF\nQUOTE=say \"hi\"\\\n");
    run = Kdogg(dir_, "tags --json " + Quote(sample_));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // One JSON object in valid UTF-8, whatever bytes the file holds.
    EXPECT_TRUE(kdplatform::DecodeUtf8(run.out.data(), run.out.size()).size() > 0);
    // IsValidUtf8 would not do here: the two bad bytes of BAD are expected as U+FFFD, which it
    // refuses. The round trip alone accepts them.
    WideString wide = kdplatform::DecodeUtf8(run.out.data(), run.out.size());
    EXPECT_EQ(kdplatform::EncodeUtf8Lenient(wide.data(), wide.size()), run.out) << "not valid UTF-8";
    for (const char* text : {"\"album\": \"Ünïcode\"", "\"artist\": \"Björk Test\"",
                             "{\"name\": \"GENRE\", \"value\": \"Noise\"}",
                             "{\"name\": \"BAD\", \"value\": \"\xEF\xBF\xBD(\xEF\xBF\xBD\"}",
                             "{\"name\": \"QUOTE\", \"value\": \"say \\\"hi\\\"\\\\\"}"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    EXPECT_TRUE(IsValidUtf8(Kdogg(dir_, "info --json " + Quote(sample_)).out));
}

// The data chunk of a WAV file that kdogg wrote, after checking its header.
std::vector<unsigned char> WavData(const std::string& path, int channels, uint32_t rate) {
    std::vector<unsigned char> wav = kdtest::ReadFileBytes(path);
    // The fields below are read at fixed offsets, which needs the whole 44-byte header.
    if (wav.size() < 44) {
        ADD_FAILURE() << "no WAV header";
        return {};
    }
    auto u32 = [&](std::size_t at) {
        uint32_t v;
        std::memcpy(&v, wav.data() + at, 4);
        return v;
    };
    auto u16 = [&](std::size_t at) {
        uint16_t v;
        std::memcpy(&v, wav.data() + at, 2);
        return v;
    };
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u16(20), 1u);
    EXPECT_EQ(u16(22), channels);
    EXPECT_EQ(u32(24), rate);
    // Bytes per second: 44100 frames of 2 channels and 2 bytes make 176400.
    EXPECT_EQ(u32(28), rate * channels * 2);
    EXPECT_EQ(u16(32), channels * 2);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    // The data size must reach exactly to the end of the file, so no further chunk may follow.
    EXPECT_EQ(u32(40), wav.size() - 44);
    return std::vector<unsigned char>(wav.begin() + 44, wav.end());
}

TEST_F(KdoggTest, DecodeWritesTheStreamAsWav) {
    kdtest::ReferenceStream want = kdtest::DecodeReference(sample_);
    std::string out = dir_.File("out.wav");
    ToolRun run = Kdogg(dir_, "decode " + Quote(sample_) + " -o " + Quote(out));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(WavData(out, 2, 44100) == want.pcm);
    // Writes over the longer file of the first run; bytes left from it would break the size checks
    // in WavData.
    run = Kdogg(dir_, "decode " + Quote(sample_) + " -o " + Quote(out) + " --start 1000 --frames 5000");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(WavData(out, 2, 44100) == kdtest::DecodeReferenceRange(sample_, 1000, 5000));
    // A count beyond the end stops at the end.
    run = Kdogg(dir_, "decode " + Quote(sample_) + " -o " + Quote(out) + " --start 88000 --frames 5000");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The stream has 88200 frames, so 200 remain after 88000, each of 2 channels with 2 bytes.
    EXPECT_EQ(WavData(out, 2, 44100).size(), 200u * 4);
    EXPECT_EQ(run.err, "") << "no progress bar when standard error is not a terminal";
}

// A known command that cannot do its work exits with 1, while an unknown or absent command exits
// with 2.
TEST_F(KdoggTest, ErrorsAreClear) {
    std::string text = dir_.Write("text.ogg", std::string("plain text, not audio"));
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {"info " + Quote(dir_.File("missing.ogg")), 1, "No such file or directory"},
        {"info " + Quote(text), 1, "not an Ogg Vorbis file"},
        {"info " + Quote(dir_.path()), 1, "it is a directory"},
        {"tags " + Quote(text), 1, "not an Ogg Vorbis file"},
        {"decode " + Quote(text) + " -o " + Quote(dir_.File("x.wav")), 1, "not an Ogg Vorbis file"},
        {"decode " + Quote(sample_), 1, "usage"},
        {"decode " + Quote(sample_) + " -o " + Quote(dir_.File("x.wav")) + " --start 99999999", 1, "beyond the end"},
        {"decode " + Quote(sample_) + " -o " + Quote(dir_.File("x.wav")) + " --frames -3", 1, "--frames"},
        {"decode " + Quote(sample_) + " -o /nonexistent/dir/x.wav", 1, "cannot create"},
        {"info", 1, "usage"},
        {"frobnicate", 2, "unknown command"},
        {"", 2, "usage"},
    };
    for (const Case& c : cases) {
        ToolRun run = Kdogg(dir_, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << "\n" << run.err;
    }
    // Kdogg always passes the built module, so this command is put together by hand, with standard
    // error sent into the pipe.
    std::string command = "'" + std::string(KD_KDOGG) + "' --module /nonexistent.so info x 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512] = {};
    std::fread(buffer, 1, sizeof buffer - 1, pipe);
    int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(std::string(buffer).find("cannot load the module"), std::string::npos) << buffer;
}

TEST_F(KdoggTest, Version) {
    ToolRun run = Kdogg(dir_, "--version");
    EXPECT_EQ(run.exitCode, 0);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the version open.
    EXPECT_EQ(run.out.rfind("kdogg ", 0), 0u) << run.out;
}

}  // namespace

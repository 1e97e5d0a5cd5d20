// decode_host - a minimal host of the kd_ogg_reader module.
//
//   decode_host FILE.ogg
//
// Loads the installed module with dlopen, makes a reader through the class
// object, decodes the whole file and prints the number of frames decoded and
// the CRC-32 of the PCM (the checksum of gzip and zlib), so that the output
// can be compared with any other decode of the same file.
#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "kd_ogg_reader/kd_ogg_reader.h"

namespace {

// The module wants UTF-16 paths. A byte that does not start a well-formed
// UTF-8 sequence becomes U+FFFD, a path the module then cannot open.
std::basic_string<KDWCHAR> Utf16FromUtf8(const std::string& text) {
    std::basic_string<KDWCHAR> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // Bytes in the sequence that `lead` starts; 0 for a byte that starts none.
        std::size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if ((lead & 0xE0) == 0xC0)
            length = 2;
        else if ((lead & 0xF0) == 0xE0)
            length = 3;
        else if ((lead & 0xF8) == 0xF0)
            length = 4;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid) valid = code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            out.push_back(KDTEXT('\uFFFD'));
            ++i;
        } else if (code >= 0x10000) {
            out.push_back(static_cast<KDWCHAR>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<KDWCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            i += length;
        } else {
            out.push_back(static_cast<KDWCHAR>(code));
            i += length;
        }
    }
    return out;
}

// CRC-32 (IEEE 802.3, reflected), carried across calls in `crc`.
uint32_t Crc32(uint32_t crc, const unsigned char* data, std::size_t size) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "decode_host: %s\n", message.c_str());
    return 1;
}

// Decodes the file with a reader of the loaded module.
int Decode(void* module, const std::string& path) {
    auto getClassObject = reinterpret_cast<KDDllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
    if (getClassObject == nullptr) return Fail("the module lacks DllGetClassObject");

    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(CLSID_KDOggReader, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || factory == nullptr) return Fail("DllGetClassObject failed");
    IKDBasicAudioReaderW* reader = nullptr;
    hr = factory->CreateInstance(nullptr, IID_IKDBasicAudioReaderW, reinterpret_cast<void**>(&reader));
    factory->Release();
    if (FAILED(hr) || reader == nullptr) return Fail("the class object made no reader");

    int status = 0;
    AudioReaderInfo info{};
    if (reader->OpenW(Utf16FromUtf8(path).c_str(), 0, 0, 0) != S_OK) {
        status = Fail("cannot open '" + path + "' (missing, unreadable or not Ogg Vorbis)");
    } else if (reader->GetInfo(&info) != S_OK || info.waveFormat.nBlockAlign == 0) {
        status = Fail("GetInfo failed");
    } else {
        const WAVEFORMATEX& format = info.waveFormat;
        std::printf("format: %u channels, %u Hz, %u-bit\n", format.nChannels, format.nSamplesPerSec,
                    format.wBitsPerSample);
        // Read fills the buffer unless the stream ends first; the length
        // from GetInfo says how much there is.
        constexpr int64_t kChunkFrames = 4096;
        std::vector<unsigned char> buffer(static_cast<std::size_t>(kChunkFrames) * format.nBlockAlign);
        uint32_t crc = 0;
        int64_t done = 0;
        while (done < info.totalFrames) {
            int64_t frames = info.totalFrames - done < kChunkFrames ? info.totalFrames - done : kChunkFrames;
            std::size_t bytes = static_cast<std::size_t>(frames) * format.nBlockAlign;
            if (reader->Read(done, buffer.data(), static_cast<int32_t>(bytes)) != S_OK) {
                status = Fail("Read failed");
                break;
            }
            crc = Crc32(crc, buffer.data(), bytes);
            done += frames;
        }
        if (status == 0) {
            std::printf("frames decoded: %" PRId64 "\n", done);
            std::printf("crc32: %08x\n", crc);
        }
    }
    reader->Release();  // closes the file
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_host FILE.ogg\n");
        return 2;
    }
    std::printf("kd_ogg_reader %s: %s\n", KD_OGG_READER_VERSION, KD_OGG_READER_MODULE);
    void* module = dlopen(KD_OGG_READER_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return Fail(std::string("cannot load the module: ") + dlerror());
    int status = Decode(module, argv[1]);
    auto canUnloadNow = reinterpret_cast<KDDllCanUnloadNowFn>(dlsym(module, "DllCanUnloadNow"));
    if (canUnloadNow != nullptr && canUnloadNow() != S_OK) status = Fail("the module is still in use at exit");
    dlclose(module);
    return status;
}

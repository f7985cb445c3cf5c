// Replays stored inputs through the scan fuzzer's checks without libFuzzer:
// every .mid file below the folders (or the files) given, in name order, as
// the fuzzer would run it. A breach aborts with the fuzzer's message after
// the name of the file that caused it, so an input the fuzzer once found
// keeps failing in an ordinary build, with any compiler.
//
//   mivo-fuzz-replay PATH...
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool HasMidiExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".mid";
}

// The .mid files below each path (a file given by name is taken as it is).
std::vector<fs::path> InputsBelow(const std::vector<fs::path>& roots)
{
    std::vector<fs::path> inputs;
    for (const fs::path& root : roots) {
        if (!fs::is_directory(root)) {
            inputs.push_back(root);
            continue;
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() && HasMidiExtension(entry.path())) {
                inputs.push_back(entry.path());
            }
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

bool Replay(const fs::path& input)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(input, error);
    std::vector<char> bytes(error ? 0 : size);
    std::ifstream stream(input, std::ios::binary);
    if (error || !stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        std::fprintf(stderr, "cannot read %s\n", input.string().c_str());
        return false;
    }
    std::fprintf(stderr, "%s\n", input.string().c_str());
    // As libFuzzer does, a pointer that is never null, an empty input's too.
    static const std::uint8_t kNoBytes = 0;
    const auto* data = bytes.empty() ? &kNoBytes : reinterpret_cast<const std::uint8_t*>(bytes.data());
    LLVMFuzzerTestOneInput(data, bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<fs::path> inputs = InputsBelow(std::vector<fs::path>(argv + 1, argv + argc));
    if (inputs.empty()) {
        // A replay of nothing would pass whatever the scan did.
        std::fprintf(stderr, "mivo-fuzz-replay: no .mid file in the paths given\n");
        return 1;
    }
    for (const fs::path& input : inputs) {
        if (!Replay(input)) {
            return 1;
        }
    }
    std::printf("%zu inputs replayed, no breach\n", inputs.size());
    return 0;
}

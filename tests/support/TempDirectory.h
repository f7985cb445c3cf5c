// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include "MidiBytes.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace mivo::test {

class TempDirectory {
public:
    TempDirectory()
    {
        // A fresh random name, as mkdtemp would make it (Windows has none).
        std::random_device random;
        for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() / ("mivo-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                root_ = candidate;
            }
        }
        if (root_.empty()) {
            ADD_FAILURE() << "cannot create a temporary directory";
        }
    }
    ~TempDirectory()
    {
        if (!root_.empty()) {
            std::filesystem::remove_all(root_);
        }
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    [[nodiscard]] std::string Path(const std::string& name) const { return (root_ / name).string(); }

    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = Path(name);
        WriteAt(path, bytes);
        return path;
    }

    // Writes the file at path as given, relative to the working directory or not.
    static void WriteAt(const std::string& path, const Bytes& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }

    // The file's bytes; none when it cannot be read.
    [[nodiscard]] Bytes Read(const std::string& name) const { return ReadWholeFile(Path(name)).value_or(Bytes{}); }

    [[nodiscard]] bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

private:
    std::filesystem::path root_;
};

}  // namespace mivo::test

// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include "MidiBytes.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace mivo::test {

class TempDirectory {
public:
    TempDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mivo-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot create a temporary directory";
        }
        root_ = pattern;
    }
    ~TempDirectory() { std::filesystem::remove_all(root_); }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    [[nodiscard]] std::string Path(const std::string& name) const { return (root_ / name).string(); }

    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The file's bytes; none when it cannot be read.
    [[nodiscard]] Bytes Read(const std::string& name) const { return ReadWholeFile(Path(name)).value_or(Bytes{}); }

    [[nodiscard]] bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

private:
    std::filesystem::path root_;
};

}  // namespace mivo::test

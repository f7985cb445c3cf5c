// mivo-copy-loop FILE...: the least any converter must do, for comparison:
// each file read whole in one request and written whole, in one request, to
// Mivo_<name> beside it. No checks beyond the system calls' results.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string OutputPathOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + "Mivo_" + path.substr(nameStart);
}

bool CopyWhole(const std::string& path, std::vector<char>& buffer)
{
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (in < 0 || ::fstat(in, &status) != 0) {
        return false;
    }
    buffer.resize(static_cast<std::size_t>(status.st_size));
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    ::close(in);
    const int out = ::open(OutputPathOf(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (got != static_cast<ssize_t>(buffer.size()) || out < 0) {
        return false;
    }
    const ssize_t put = ::write(out, buffer.data(), buffer.size());
    return ::close(out) == 0 && put == static_cast<ssize_t>(buffer.size());
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char> buffer;
    for (int i = 1; i < argc; ++i) {
        if (!CopyWhole(argv[i], buffer)) {
            std::perror(argv[i]);
            return 1;
        }
    }
    return 0;
}

#include "FileTransfer.h"

#include "platform/File.h"
#include "platform/FixedMemory.h"

#include <algorithm>
#include <array>

namespace mivo {

namespace {

using platform::File;
using platform::FileErrorCause;

// The pool: blocks remembered in order, so that one call frees them all.
struct BufferPool {
    std::array<void*, kPoolSlots> blocks{};
    std::size_t used = 0;
};

// One pool per thread: each worker of a run empties its own after each file
// without touching the blocks of the files other workers hold.
thread_local BufferPool pool;

MessageText OpenFailureText(FileErrorCause cause)
{
    return MessageText(cause == FileErrorCause::FileNotFound ? kFileNotFoundText : kCannotOpenText);
}

}  // namespace

void* PoolBuffer(std::size_t bytes)
{
    if (bytes == 0) {
        while (pool.used > 0) {
            --pool.used;
            platform::FreeFixedBlock(pool.blocks[pool.used]);
            pool.blocks[pool.used] = nullptr;
        }
        return nullptr;
    }
    if (pool.used == pool.blocks.size()) {
        return nullptr;
    }
    void* block = platform::AllocateFixedBlock(bytes);
    pool.blocks[pool.used++] = block;
    return block;
}

std::size_t PoolBlockCount()
{
    return pool.used;
}

LoadResult LoadFileWithGuard(const std::string& path, std::int32_t guard)
{
    File file;
    FileErrorCause cause = FileErrorCause::None;
    if (!file.Open(path, File::Mode::ReadExisting, cause)) {
        return {OpenFailureText(cause), {}, cause};
    }
    const std::uint64_t length = file.Length();
    // Sizes are signed 32-bit with room for the guard; a longer file cannot
    // be held, and nothing of it is read.
    if (guard < 0 || length > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max() - guard)) {
        file.Close();
        return {MessageText(kNoMemoryText), {}};
    }
    const auto size = static_cast<std::int32_t>(length);
    // An empty file without a guard still gets a block: asking the pool for
    // zero bytes would empty it instead.
    const std::size_t blockBytes = std::max<std::size_t>(1, static_cast<std::size_t>(size) + static_cast<std::size_t>(guard));
    auto* data = static_cast<std::uint8_t*>(PoolBuffer(blockBytes));
    if (data == nullptr) {
        file.Close();
        return {MessageText(kNoMemoryText), {}};
    }
    const std::size_t got = file.Read(data, static_cast<std::size_t>(size));
    file.Close();
    MessageText text = got == static_cast<std::size_t>(size) ? MessageText() : MessageText(kReadErrorText);
    return {std::move(text), {data, size}};
}

MessageText SaveFile(const std::string& path, const std::uint8_t* data, std::int32_t size)
{
    File file;
    FileErrorCause cause = FileErrorCause::None;
    if (!file.Open(path, File::Mode::CreateOrTruncate, cause)) {
        return MessageText(kCannotCreateText);
    }
    // An output that cannot be completed is not left cut short under its
    // name, where it would look finished; the failure is then reported as it
    // is.
    try {
        file.Write(data, static_cast<std::size_t>(size));
        file.Close();
    } catch (const platform::FileException&) {
        file.Discard();
        throw;
    }
    return {};
}

}  // namespace mivo

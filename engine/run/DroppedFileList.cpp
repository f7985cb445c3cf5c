/*
 * Fills the shared list of paths that ConvertAll later reads, changing nothing while a run has it
 * marked busy.
 */
#include "run/DroppedFileList.h"

#include "files/DroppedPaths.h"

namespace mivo {

DroppedFileList droppedFileList;

DropOutcome ReplaceDroppedFiles(std::size_t count,
                                const std::function<std::string(std::size_t)>& pathAt)
{
    if (droppedFileList.ConversionBusy) {
        return DropOutcome::IgnoredBusy;
    }
    if (TooManyToList(count)) {
        droppedFileList.DroppedFileCount = 0;
        return DropOutcome::TooMany;
    }
    // The slots never shrink here: 2 paths after a drop of 5 leave three old ones past the count.
    if (droppedFileList.DroppedFiles.size() < count) {
        droppedFileList.DroppedFiles.resize(count);
    }
    for (std::size_t i = 0; i < count; ++i) {
        droppedFileList.DroppedFiles[i] = pathAt(i);
    }
    droppedFileList.DroppedFileCount = count;
    return DropOutcome::Accepted;
}

}  // namespace mivo

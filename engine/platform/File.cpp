// What the file class does the same on every system: the policy of Commit
// around the steps each system writes its own way.
#include "platform/File.h"

namespace mivo::platform {

// A device, a FIFO or an old output rewritten in place is closed where it is,
// flushed first when asked. An output written to a temporary is checked
// against the old file once (an output opened ahead has not been yet),
// flushed when asked, and only then put in place: the old file is replaced
// by a temporary that is complete, or not at all.
FileErrorCause File::Commit(bool flush)
{
    if (!system_.replacing) {
        if (system_.inPlace && flush) {
            FlushOrDiscard();
        }
        Close();
        return FileErrorCause::None;
    }
    if (!system_.oldFileChecked) {
        system_.oldFileChecked = true;
        if (const FileErrorCause refused = CheckOldFile(); refused != FileErrorCause::None) {
            Discard();
            return refused;
        }
    }
    if (flush) {
        FlushOrDiscard();
    }
    return PutWrittenInPlace(flush);
}

}  // namespace mivo::platform

// The file exception and its text: the same on every platform.
#include "platform/File.h"
#include "platform/Multibyte.h"

namespace mivo::platform {

std::string FileErrorText(FileErrorCause cause, const std::string& fullPath)
{
    const auto index = static_cast<std::size_t>(cause);
    // A cause numbered beyond the table takes the Generic text, so the index stays in range.
    std::string text(index < kFileErrorTexts.size() ? kFileErrorTexts[index]
                                                    : kFileErrorTexts[static_cast<int>(FileErrorCause::Generic)]);
    const std::size_t at = text.find(kFilePathPlaceholder);
    // Only the first placeholder is filled in; a text without one is returned unchanged.
    if (at != std::string::npos) {
        text.replace(at, kFilePathPlaceholder.size(), fullPath.empty() ? std::string(kUnnamedFileText) : PathAsText(fullPath));
    }
    return text;
}

// The text is built from fullPath_, since the parameter has been moved from; this relies on
// fullPath_ being declared before message_.
FileException::FileException(FileErrorCause cause, std::string fullPath)
    : cause_(cause), fullPath_(std::move(fullPath)), message_(FileErrorText(cause_, fullPath_))
{
}

}  // namespace mivo::platform

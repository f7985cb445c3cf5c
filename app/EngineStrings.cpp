#include "EngineStrings.h"

namespace mivo::app {

std::string PathBytes(const wxString& path)
{
    const wxCharBuffer bytes = path.fn_str();
    return std::string(bytes.data(), bytes.length());
}

wxString PathText(std::string_view bytes)
{
    return wxString(bytes.data(), *wxConvFileName, bytes.size());
}

wxString MessageString(std::string_view text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

}  // namespace mivo::app

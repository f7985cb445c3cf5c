#include "EngineStrings.h"

#ifdef __WXMSW__
#include "platform/win32/WideText.h"

#include <wx/msw/wrapwin.h>
#endif

namespace mivo::app {

#ifdef __WXMSW__
// wxString is UTF-16 on Windows. The conversion is the one the "A" functions
// make themselves (as DragQueryFileA would have given the name): a character
// the code page lacks becomes its best fit or "?", and the open then fails as
// it would for a name typed wrongly.
std::string PathBytes(const wxString& path)
{
    return platform::Narrowed(CP_ACP, std::wstring_view(path.wc_str(), path.length()));
}

wxString PathString(std::string_view path)
{
    return wxString(platform::Widened(CP_ACP, path));
}
#else
std::string PathBytes(const wxString& path)
{
    const wxCharBuffer bytes = path.fn_str();
    return std::string(bytes.data(), bytes.length());
}

wxString PathString(std::string_view path)
{
    return wxString(path.data(), *wxConvFileName, path.size());
}
#endif

// wx's "whatever works" conversion reads UTF-8 first, then the locale's
// encoding, then Latin-1, so that a text is never shown empty.
wxString MessageString(std::string_view text)
{
    return wxString(text.data(), wxConvWhateverWorks, text.size());
}

}  // namespace mivo::app

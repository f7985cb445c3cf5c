// Files copied in a file manager, as a Linux desktop's clipboard carries
// them: the paths a paste adds to the list, in the order they were copied.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivo {

// The local paths of a text/uri-list (one URI a line, lines ending in CR LF
// or LF, "#" starting a comment line), or of GNOME's
// x-special/gnome-copied-files, which is the same list after a first line
// "copy" or "cut". A path is a "file:" URI's path with its %-escapes decoded,
// as bytes: "file:///a%20b.mid", "file://localhost/a%20b.mid" and
// "file:/a%20b.mid" all give "/a b.mid". Left out are URIs of another scheme
// or of another host, and malformed ones (a bad escape, an escaped NUL or
// slash), as GLib's g_filename_from_uri refuses them.
[[nodiscard]] std::vector<std::string> PathsFromUriList(std::string_view list);

}  // namespace mivo

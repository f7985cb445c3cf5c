/*
 * Turns a text of URIs, one per line, into local file paths. PathsFromUriList cuts the lines and
 * hands each candidate to LocalPathOf, which checks scheme, host and path before Unescaped decodes
 * the percent escapes. A line that fails at any step yields no path and does not stop the rest.
 */
#include "files/CopiedFiles.h"

#include <optional>

namespace mivo {

namespace {

constexpr std::string_view kFileScheme = "file:";
constexpr std::string_view kLocalHost = "localhost";

std::optional<int> HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

// The bytes an escaped URI path stands for, or nothing when an escape is
// broken or stands for a byte a path cannot hold in one name.
std::optional<std::string> Unescaped(std::string_view escaped)
{
    std::string bytes;
    bytes.reserve(escaped.size());
    for (std::size_t at = 0; at < escaped.size(); ++at) {
        if (escaped[at] != '%') {
            bytes += escaped[at];
            continue;
        }
        // An escape needs three characters, "%" and two digits, so this also keeps the two reads
        // below inside the text.
        if (escaped.size() - at < 3) {
            return std::nullopt;
        }
        const auto high = HexValue(escaped[at + 1]);
        const auto low = HexValue(escaped[at + 2]);
        if (!high || !low) {
            return std::nullopt;
        }
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        const char byte = static_cast<char>(*high * 16 + *low);
        // A decoded "/" would split one name into two, and a NUL would end the path early wherever
        // it is used as a C string.
        if (byte == '\0' || byte == '/') {
            return std::nullopt;
        }
        bytes += byte;
        // Skips the two digits; the loop's own step passes the "%".
        at += 2;
    }
    return bytes;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view start)
{
    if (text.size() < start.size()) {
        return false;
    }
    for (std::size_t i = 0; i < start.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(start[i])) {
            return false;
        }
    }
    return true;
}

// The local path of one URI, or nothing.
std::optional<std::string> LocalPathOf(std::string_view uri)
{
    if (!StartsWithIgnoringCase(uri, kFileScheme)) {
        return std::nullopt;
    }
    std::string_view rest = uri.substr(kFileScheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t pathStart = rest.find('/');
        if (pathStart == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view host = rest.substr(0, pathStart);
        // The sizes are compared as well because the helper tests only a prefix: "localhost2"
        // would pass without it.
        const bool local =
            host.empty() || (host.size() == kLocalHost.size() && StartsWithIgnoringCase(host, kLocalHost));
        if (!local) {
            return std::nullopt;  // a file on another machine
        }
        rest.remove_prefix(pathStart);
    }
    if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    // A query or fragment is no part of a file's path.
    if (rest.find_first_of("?#") != std::string_view::npos) {
        return std::nullopt;
    }
    // Decoding comes last, so a name holding "%23" passes the test above and gets its "#" here.
    return Unescaped(rest);
}

}  // namespace

std::vector<std::string> PathsFromUriList(std::string_view list)
{
    std::vector<std::string> paths;
    bool firstLine = true;
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        // Without a line feed the rest of the text was the last line, and the emptied list ends
        // the loop.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const bool operation = firstLine && (line == "copy" || line == "cut");
        firstLine = false;
        if (operation || line.empty() || line.starts_with('#')) {
            continue;
        }
        // Paths keep the order of their lines, and repeated ones stay.
        if (auto path = LocalPathOf(line)) {
            paths.push_back(std::move(*path));
        }
    }
    return paths;
}

}  // namespace mivo

/*
 * Parses one HTTP/1.x request from the front of a byte buffer and builds the head of a response.
 * ParseRequest is given the buffer from its start each time, reports Incomplete until head and
 * body are both there, and on Done says how many bytes it used. It stores header names in lower
 * case, while the lookups on requests and responses ignore case anyway. Header values stay text
 * until HasToken or KeepAlive interprets them, and the target is split but left percent-encoded
 * for PercentDecode.
 */
#include "server/http_request.h"

#include <unistd.h>

#include <charconv>

namespace server::http {

namespace {

// Changes ASCII letters only, whatever the locale, so header names compare the same everywhere.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Visible characters, spaces and tabs; bytes past ASCII are let through as opaque.
bool IsValueChar(char c) {
    auto u = static_cast<unsigned char>(c);
    // Control characters are refused, among them a lone CR or LF, so a stored value cannot contain
    // a line break.
    return u == '\t' || (u >= 0x20 && u != 0x7f);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Gives -1 for anything but a hex digit, so callers must test before using it; 'F' and 'f' both
// give 15.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Returns the first match. A missing header and an empty one both give an empty view, and Has
// tells them apart.
std::string_view Request::Get(std::string_view name) const {
    for (auto& h : headers)
        if (EqualsNoCase(h.name, name)) return h.value;
    return {};
}

bool Request::Has(std::string_view name) const {
    for (auto& h : headers)
        if (EqualsNoCase(h.name, name)) return true;
    return false;
}

// Looks through each copy of the header and each item of its comma list: "keep-alive, Upgrade;q=1"
// contains the token "upgrade". Whole items are compared, so "closed" does not match "close".
bool Request::HasToken(std::string_view name, std::string_view token) const {
    for (auto& h : headers) {
        if (!EqualsNoCase(h.name, name)) continue;
        std::string_view v = h.value;
        while (!v.empty()) {
            auto comma = v.find(',');
            // Without a comma, find gives npos and substr takes the whole rest; the cut at ';'
            // relies on the same rule.
            auto part = Trim(v.substr(0, comma));
            // A parameter (";q=...") does not belong to the token.
            part = Trim(part.substr(0, part.find(';')));
            if (EqualsNoCase(part, token)) return true;
            if (comma == std::string_view::npos) break;
            v.remove_prefix(comma + 1);
        }
    }
    return false;
}

// "close" wins over everything else. Otherwise HTTP/1.1 stays open by default, and HTTP/1.0 only
// when it asks to.
bool Request::KeepAlive() const {
    if (HasToken("connection", "close")) return false;
    return minorVersion >= 1 || HasToken("connection", "keep-alive");
}

// The body owns its descriptor and closes it here; a negative one means that no file is open.
FileBody::~FileBody() {
    if (fd >= 0) ::close(fd);
}

// Replaces the value of a header already there, whatever its case, so setting Content-Type after
// Text changes it instead of sending it twice.
Response& Response::Set(std::string name, std::string value) {
    for (auto& h : headers)
        if (EqualsNoCase(h.name, name)) {
            h.value = std::move(value);
            return *this;
        }
    headers.push_back({std::move(name), std::move(value)});
    return *this;
}

std::string_view Response::Get(std::string_view name) const {
    for (auto& h : headers)
        if (EqualsNoCase(h.name, name)) return h.value;
    return {};
}

Response Response::Text(int status, std::string text) {
    Response r;
    r.status = status;
    r.body = std::move(text);
    // The newline is part of the body and counts in Content-Length: "ok" is sent as 3 bytes.
    r.body += '\n';
    r.Set("Content-Type", "text/plain; charset=utf-8");
    r.Set("Cache-Control", "no-store");
    return r;
}

std::string_view StatusText(int status) {
    switch (status) {
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 426:
            return "Upgrade Required";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Unknown";
    }
}

std::string ResponseHead(const Response& r) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " ";
    out += StatusText(r.status);
    out += "\r\n";
    for (auto& h : r.headers) {
        out += h.name;
        out += ": ";
        out += h.value;
        out += "\r\n";
    }
    // A switch of protocols carries no body; every other answer says how long its body is.
    if (r.status != 101 && r.status != 304 && r.status != 204) {
        // A file takes precedence over the body text. The length is added here, so it must not
        // also be among the headers.
        out += "Content-Length: " + std::to_string(r.file ? r.file->size : r.body.size()) + "\r\n";
    }
    if (r.close) out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

// Decodes once, from left to right: "%2F" gives "/", "%2541" gives "%41", and '+' stays as it is.
// On false, `out` holds only the part decoded so far and must not be used.
bool PercentDecode(std::string_view in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Both digits must exist: in "%4" the index of the second would be 2, equal to the size,
        // so it fails.
        if (i + 2 >= in.size()) return false;
        int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

ParseResult ParseRequest(std::string_view data, const Limits& limits, Request& out) {
    ParseResult result;
    auto end = data.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        // Without the blank line the head is still growing, so it is refused once it passes the
        // limit instead of being collected without end.
        result.status = data.size() > limits.maxHead ? ParseStatus::HeadTooLarge : ParseStatus::Incomplete;
        return result;
    }
    if (end + 4 > limits.maxHead) {
        result.status = ParseStatus::HeadTooLarge;
        return result;
    }
    out = Request{};
    // Keeps the CRLF of the last header line, so each line in `head` ends in one and the searches
    // below always find it. For "GET / HTTP/1.1", "Host: a" and a blank line, `end` is 23, `head`
    // has 25 bytes and the body starts at 27.
    std::string_view head = data.substr(0, end + 2);
    auto bad = [&] {
        result.status = ParseStatus::Bad;
        return result;
    };

    // Request line: METHOD SP TARGET SP HTTP/1.x
    auto eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    head.remove_prefix(eol + 2);
    auto sp1 = line.find(' ');
    if (sp1 == std::string_view::npos || sp1 == 0) return bad();
    // The version is all that follows the second space, so a target with a space in it leaves a
    // version of the wrong length and is refused.
    auto sp2 = line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || sp2 == sp1 + 1) return bad();
    std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                     version = line.substr(sp2 + 1);
    for (char c : method)
        if (!IsTokenChar(c)) return bad();
    // Only paths: no absolute URLs, no "*", nothing the target could be read two ways with.
    if (target.empty() || target.front() != '/') return bad();
    for (char c : target) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) return bad();
    }
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/") return bad();
    // A well-formed version other than 1.x, such as "HTTP/2.0", gets its own status; "HTTP/1.10"
    // is nine characters long and already failed above.
    if (version[5] != '1' || version[6] != '.' || version[7] < '0' || version[7] > '9') {
        result.status = ParseStatus::BadVersion;
        return result;
    }
    out.method = method;
    out.target = target;
    // Split at the first '?': "/a?x=1?y" gives the path "/a" and the query "x=1?y".
    auto q = target.find('?');
    out.path = target.substr(0, q);
    if (q != std::string_view::npos) out.query = target.substr(q + 1);
    out.minorVersion = version[7] - '0';

    // Header lines: NAME ":" OWS VALUE OWS. A line folded onto the next is refused.
    while (!head.empty()) {
        eol = head.find("\r\n");
        line = head.substr(0, eol);
        head.remove_prefix(eol + 2);
        auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return bad();
        std::string_view name = line.substr(0, colon), value = Trim(line.substr(colon + 1));
        // The name is not trimmed, so a space before the colon is refused, and so is a folded
        // line, which begins with a space or tab.
        for (char c : name)
            if (!IsTokenChar(c)) return bad();
        for (char c : value)
            if (!IsValueChar(c)) return bad();
        if (out.headers.size() >= limits.maxHeaders) {
            result.status = ParseStatus::HeadTooLarge;
            return result;
        }
        std::string lower(name);
        for (char& c : lower) c = Lower(c);
        out.headers.push_back({std::move(lower), std::string(value)});
    }
    if (out.minorVersion >= 1 && !out.Has("host")) return bad();

    // A body is framed by Content-Length alone; every copy of it must agree.
    if (out.Has("transfer-encoding")) {
        result.status = ParseStatus::Unsupported;
        return result;
    }
    std::size_t length = 0;
    bool seen = false;
    for (auto& h : out.headers) {
        if (h.name != "content-length") continue;
        std::size_t v = 0;
        const char* b = h.value.data();
        const char* e = b + h.value.size();
        // from_chars takes no sign or leading space for an unsigned number, and `p` must reach the
        // end, so "+5", "5x" and "5, 5" are all bad. A number too big for size_t counts as a body
        // that is too large.
        auto [p, ec] = std::from_chars(b, e, v);
        if (h.value.empty() || ec == std::errc::result_out_of_range) {
            result.status = h.value.empty() ? ParseStatus::Bad : ParseStatus::BodyTooLarge;
            return result;
        }
        if (ec != std::errc() || p != e || (seen && v != length)) return bad();
        length = v;
        seen = true;
    }
    // Checked before waiting for the body, so an oversized one is refused on its head alone.
    if (length > limits.maxBody) {
        result.status = ParseStatus::BodyTooLarge;
        return result;
    }
    std::size_t bodyStart = end + 4;
    // The subtraction cannot go below zero, because the blank line was found and bodyStart is at
    // most the data's size.
    if (data.size() - bodyStart < length) {
        result.status = ParseStatus::Incomplete;
        return result;
    }
    out.body = data.substr(bodyStart, length);
    result.status = ParseStatus::Done;
    // Bytes past this point belong to the next request, so the caller has to drop exactly this
    // many.
    result.consumed = bodyStart + length;
    return result;
}

}  // namespace server::http

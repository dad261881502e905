#pragma once

// HTTP/1.1 requests as the web listener reads them, and the responses it writes: a small parser of
// our own (see the README), strict where laxness lets requests be read two ways.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace server::http {

struct Header {
    std::string name;  // lower case
    std::string value;
};

struct Request {
    std::string method;
    std::string target;  // as sent
    std::string path;    // the target before any '?', still percent-encoded
    std::string query;
    int minorVersion = 1;  // HTTP/1.x
    std::vector<Header> headers;
    std::string body;
    std::string remoteAddress;

    // The first value of a header (the name in any case), or empty.
    std::string_view Get(std::string_view name) const;
    bool Has(std::string_view name) const;
    // Whether a comma-separated header holds the token, compared without case.
    bool HasToken(std::string_view name, std::string_view token) const;
    bool KeepAlive() const;
};

// A file sent after the headers; the descriptor is closed with the last owner.
struct FileBody {
    int fd = -1;
    std::size_t size = 0;
    explicit FileBody(int f, std::size_t n) : fd(f), size(n) {}
    ~FileBody();
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;
};

struct Response {
    int status = 200;
    std::vector<Header> headers;
    std::string body;
    std::shared_ptr<FileBody> file;  // sent instead of body when set
    bool close = false;              // hang up once it is sent

    Response& Set(std::string name, std::string value);
    Response& Closing() {
        close = true;
        return *this;
    }
    std::string_view Get(std::string_view name) const;
    // A short plain-text answer, for errors.
    static Response Text(int status, std::string text);
};

struct Limits {
    std::size_t maxHead = 8 * 1024;
    std::size_t maxBody = 64 * 1024;
    std::size_t maxHeaders = 64;
};

enum class ParseStatus {
    Incomplete,
    Done,
    Bad,           // 400
    HeadTooLarge,  // 431
    BodyTooLarge,  // 413
    Unsupported,   // 501: a transfer coding
    BadVersion,    // 505
};

struct ParseResult {
    ParseStatus status = ParseStatus::Incomplete;
    std::size_t consumed = 0;  // set with Done
};

// Reads one request (its head and a Content-Length body) from the front of data. Only what a head
// may hold is looked at before its end arrives, so a head past maxHead is refused without waiting.
ParseResult ParseRequest(std::string_view data, const Limits& limits, Request& out);

// The status line and headers, with Content-Length from the body or file.
std::string ResponseHead(const Response& response);
std::string_view StatusText(int status);

// Percent-decoding of a path; false on a bad escape.
bool PercentDecode(std::string_view in, std::string& out);

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace server::http

#include "server/static_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace server {

namespace {

std::string_view Extension(std::string_view name) {
    auto dot = name.rfind('.');
    auto slash = name.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return name.substr(dot);
}

std::string_view BaseName(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// A run of at least eight hex digits between dots or dashes: "game.3f9a1c2e.wasm".
bool HasContentHash(std::string_view name) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsHex(name[i])) {
            ++run;
            continue;
        }
        if (name[i] == '.' && run >= 8 && i >= run + 1 &&
            (name[i - run - 1] == '.' || name[i - run - 1] == '-'))
            return true;
        run = 0;
    }
    return false;
}

// The real path of a file inside the root, or nothing: symbolic links are followed and must end
// inside the root too.
std::optional<std::string> Resolve(const std::string& root, const std::string& full) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(full.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    std::string r = real.get();
    if (r.compare(0, root.size(), root) != 0) return std::nullopt;
    return r;
}

struct OpenFile {
    int fd = -1;
    struct stat st {};
};

std::optional<OpenFile> OpenRegular(const std::string& path) {
    OpenFile f;
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (f.fd < 0) return std::nullopt;
    if (::fstat(f.fd, &f.st) != 0 || !S_ISREG(f.st.st_mode)) {
        ::close(f.fd);
        return std::nullopt;
    }
    return f;
}

std::string ETag(const struct stat& st, bool gzip) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "\"%llx-%llx%s\"", static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(st.st_mtim.tv_nsec),
                  gzip ? "-gz" : "");
    return buf;
}

bool IfNoneMatch(const http::Request& request, const std::string& etag) {
    std::string_view v = request.Get("if-none-match");
    if (v.empty()) return false;
    if (v == "*") return true;
    while (!v.empty()) {
        auto comma = v.find(',');
        auto part = v.substr(0, comma);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (part.substr(0, 2) == "W/") part.remove_prefix(2);
        if (part == etag) return true;
        if (comma == std::string_view::npos) break;
        v.remove_prefix(comma + 1);
    }
    return false;
}

// Whether the browser takes gzip: named, or "*", without q=0.
bool AcceptsGzip(const http::Request& request) {
    std::string_view v = request.Get("accept-encoding");
    bool star = false, gzip = false, gzipRefused = false;
    while (!v.empty()) {
        auto comma = v.find(',');
        std::string_view part = v.substr(0, comma);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        auto semi = part.find(';');
        std::string_view name = part.substr(0, semi);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        bool zero = false;
        if (semi != std::string_view::npos) {
            auto q = part.substr(semi + 1);
            while (!q.empty() && q.front() == ' ') q.remove_prefix(1);
            if (q.substr(0, 2) == "q=" || q.substr(0, 2) == "Q=") {
                q.remove_prefix(2);
                zero = !q.empty() && q.find_first_not_of("0.") == std::string_view::npos;
            }
        }
        if (http::EqualsNoCase(name, "gzip")) {
            gzip = !zero;
            gzipRefused = zero;
        } else if (name == "*") {
            star = !zero;
        }
        if (comma == std::string_view::npos) break;
        v.remove_prefix(comma + 1);
    }
    return gzip || (star && !gzipRefused);
}

// The gzip form of a whole file, or nothing when it does not come out smaller.
std::optional<std::vector<unsigned char>> Gzip(int fd, std::size_t size) {
    std::vector<unsigned char> in(size);
    std::size_t got = 0;
    while (got < size) {
        auto n = ::pread(fd, in.data() + got, size - got, static_cast<off_t>(got));
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    z_stream z{};
    // 15 bits of window, plus 16 for a gzip wrapper instead of zlib's.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(size)));
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END || out.size() >= size) return std::nullopt;
    return out;
}

}  // namespace

// Compressed files in anonymous memory files, so each answer streams from its own descriptor like
// a file on disk. Keyed by path, and made again when the file's size or time changes.
class StaticFiles::GzipCache {
  public:
    explicit GzipCache(std::size_t budget) : budget_(budget) {}
    ~GzipCache() {
        for (auto& [path, e] : entries_)
            if (e.fd >= 0) ::close(e.fd);
    }

    // A descriptor of its own for the gzip of the open file, with its size; nothing when gzip does
    // not help or the budget is spent. The compression runs outside the lock, so the other network
    // threads' answers from the cache do not wait for it.
    std::optional<std::pair<int, std::size_t>> Get(const std::string& path, int fd, const struct stat& st) {
        {
            std::lock_guard lock(mutex_);
            if (auto found = Find(path, st)) return found->fd < 0 ? std::nullopt : Copy(*found);
        }
        Entry made{st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, -1, 0};
        auto packed = Gzip(fd, static_cast<std::size_t>(st.st_size));
        int packedFd = packed ? ToMemoryFile(*packed) : -1;
        std::lock_guard lock(mutex_);
        // Another thread may have made it meanwhile: theirs is kept, ours goes.
        if (auto found = Find(path, st)) {
            if (packedFd >= 0) ::close(packedFd);
            return found->fd < 0 ? std::nullopt : Copy(*found);
        }
        if (packedFd >= 0 && used_ + packed->size() <= budget_) {
            made.fd = packedFd;
            made.packed = packed->size();
            used_ += made.packed;
        } else if (packedFd >= 0) {
            ::close(packedFd);
        }
        const Entry& e = entries_.emplace(path, made).first->second;
        return e.fd < 0 ? std::nullopt : Copy(e);
    }

  private:
    struct Entry {
        off_t size;
        time_t mtimeSec;
        long mtimeNsec;
        int fd;
        std::size_t packed;
    };

    // The entry of this path while the file is unchanged; a stale one is dropped. Under the lock.
    const Entry* Find(const std::string& path, const struct stat& st) {
        auto it = entries_.find(path);
        if (it == entries_.end()) return nullptr;
        if (it->second.size != st.st_size || it->second.mtimeSec != st.st_mtim.tv_sec ||
            it->second.mtimeNsec != st.st_mtim.tv_nsec) {
            Drop(it);
            return nullptr;
        }
        return &it->second;
    }

    static std::optional<std::pair<int, std::size_t>> Copy(const Entry& e) {
        int copy = ::fcntl(e.fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return std::nullopt;
        return std::make_pair(copy, e.packed);
    }

    void Drop(std::unordered_map<std::string, Entry>::iterator it) {
        if (it->second.fd >= 0) {
            ::close(it->second.fd);
            used_ -= it->second.packed;
        }
        entries_.erase(it);
    }

    int ToMemoryFile(const std::vector<unsigned char>& bytes) {
        int fd = ::memfd_create("quillast-gzip", MFD_CLOEXEC);
        if (fd < 0) return -1;
        std::size_t done = 0;
        while (done < bytes.size()) {
            auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                ::close(fd);
                return -1;
            }
            done += static_cast<std::size_t>(n);
        }
        return fd;
    }

    std::mutex mutex_;
    std::size_t budget_;
    std::size_t used_ = 0;
    std::unordered_map<std::string, Entry> entries_;
};

std::string_view MimeType(std::string_view fileName) {
    static const std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".css", "text/css; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".data", "application/octet-stream"},
        {".ttf", "font/ttf"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
        {".gz", "application/gzip"},
    };
    auto ext = Extension(fileName);
    for (auto& [e, type] : types)
        if (http::EqualsNoCase(e, ext)) return type;
    return "application/octet-stream";
}

bool Compressible(std::string_view fileName) {
    auto ext = Extension(fileName);
    for (std::string_view e :
         {".wasm", ".js", ".mjs", ".html", ".json", ".webmanifest", ".svg", ".css", ".txt", ".data"})
        if (http::EqualsNoCase(e, ext)) return true;
    return false;
}

std::string_view CachePolicy(std::string_view fileName) {
    auto base = BaseName(fileName);
    // The page and its service worker must be asked for again each time, or an update is never seen.
    if (HasContentHash(base)) return "public, max-age=31536000, immutable";
    return "no-cache";
}

StaticFiles::StaticFiles(StaticOptions options)
    : options_(std::move(options)), gzip_(std::make_shared<GzipCache>(options_.gzipCacheBytes)) {
    root_ = std::filesystem::canonical(options_.root).string();
    if (root_.empty() || root_.back() != '/') root_ += '/';
}

http::Response StaticFiles::operator()(const http::Request& request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        auto r = http::Response::Text(405, "method not allowed");
        r.Set("Allow", "GET, HEAD");
        return r;
    }
    std::string decoded;
    if (!http::PercentDecode(request.path, decoded)) return http::Response::Text(400, "bad path");
    // Each part of the path must name something plainly: no "..", no ".", no hidden files, and no
    // bytes a file name should not hold.
    std::string relative;
    std::size_t start = 0;
    while (start <= decoded.size()) {
        auto end = decoded.find('/', start);
        if (end == std::string::npos) end = decoded.size();
        std::string_view part(decoded.data() + start, end - start);
        if (!part.empty()) {
            if (part.front() == '.' || part.find('\0') != std::string_view::npos ||
                part.find('\\') != std::string_view::npos)
                return http::Response::Text(404, "not found");
            if (!relative.empty()) relative += '/';
            relative += part;
        }
        start = end + 1;
    }
    if (relative.empty() || decoded.back() == '/')
        relative += relative.empty() ? "index.html" : "/index.html";
    auto real = Resolve(root_, root_ + relative);
    std::error_code dirError;
    if (real && std::filesystem::is_directory(*real, dirError)) real = Resolve(root_, *real + "/index.html");
    if (!real) return http::Response::Text(404, "not found");
    auto file = OpenRegular(*real);
    if (!file) return http::Response::Text(404, "not found");

    bool gzip = false;
    // The tag and the length come from what is sent: the file, its .gz, or the gzip made here.
    struct stat tagged = file->st;
    std::size_t length = static_cast<std::size_t>(file->st.st_size);
    if (Compressible(*real) && AcceptsGzip(request)) {
        auto packed = Resolve(root_, *real + ".gz");
        std::optional<OpenFile> gz;
        // Only a .gz at least as new as its file: an older one would serve a stale build.
        if (packed && *packed == *real + ".gz") gz = OpenRegular(*packed);
        if (gz && gz->st.st_mtim.tv_sec < file->st.st_mtim.tv_sec) {
            ::close(gz->fd);
            gz.reset();
        }
        if (gz) {
            ::close(file->fd);
            file = gz;
            tagged = gz->st;
            length = static_cast<std::size_t>(gz->st.st_size);
            gzip = true;
        } else if (length <= options_.maxGzipFile) {
            if (auto made = gzip_->Get(*real, file->fd, file->st)) {
                ::close(file->fd);
                file->fd = made->first;
                length = made->second;
                gzip = true;
            }
        }
    }
    auto body = std::make_shared<http::FileBody>(file->fd, length);
    http::Response r;
    auto etag = ETag(tagged, gzip);
    r.Set("Content-Type", std::string(MimeType(*real)));
    r.Set("Cache-Control", std::string(CachePolicy(*real)));
    r.Set("ETag", etag);
    r.Set("X-Content-Type-Options", "nosniff");
    if (Compressible(*real)) r.Set("Vary", "Accept-Encoding");
    if (gzip) r.Set("Content-Encoding", "gzip");
    if (options_.crossOriginIsolation) {
        r.Set("Cross-Origin-Opener-Policy", "same-origin");
        r.Set("Cross-Origin-Embedder-Policy", "require-corp");
        r.Set("Cross-Origin-Resource-Policy", "same-origin");
    }
    if (IfNoneMatch(request, etag)) {
        r.status = 304;
        return r;
    }
    r.file = std::move(body);
    return r;
}

}  // namespace server

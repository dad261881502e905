/*
 * Serves a public leaderboard page, its script and style, and two JSON lists that the script
 * fetches: the top rows, and the rows for one name. The built-in texts are hashed once and the
 * JSON per version, and Versioned turns a matching tag into a 304. The top list is kept in memory
 * under a mutex for fresh_, so many viewers share one read of the store, while each name lookup
 * reads the store itself. A store that throws becomes a 503 and leaves the kept list as it was.
 */
#include "server/leaderboard_web.h"

#include <nlohmann/json.hpp>

#include "server/sha256.h"
#include "wire/wire.h"

namespace server {

namespace {

// The page and its script: one file each, built in, so the server needs no files to show them.
// Names are shown as text (never as markup), and the page runs only its own script.
const char* const kPage = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quillast leaderboard</title>
<link rel="stylesheet" href="/leaderboard/leaderboard.css">
<script src="/leaderboard/leaderboard.js" defer></script>
</head>
<body>
<main>
<h1>Leaderboard</h1>
<form id="find">
<label for="name">Your name</label>
<input id="name" name="name" maxlength="32" autocomplete="off" placeholder="Name in the game">
<button type="submit">Find my rank</button>
</form>
<p id="mine" aria-live="polite"></p>
<table id="top">
<thead><tr><th>Rank</th><th>Head</th><th>Name</th><th>Highest level</th></tr></thead>
<tbody></tbody>
</table>
<p id="status" aria-live="polite">Loading…</p>
</main>
</body>
</html>
)";

// The class names rank, level, found and head are set by the script, and the ids come from the
// page, so a rename has to be made in each place.
const char* const kStyle =
    R"(body { margin: 0; font-family: "DejaVu Sans", sans-serif; background: #fdf6e3; color: #3b3024; }
main { max-width: 36rem; margin: 0 auto; padding: 1rem; }
h1 { font-size: 1.6rem; margin: 0.5rem 0 1rem; }
form { display: flex; gap: 0.5rem; flex-wrap: wrap; align-items: center; }
input { flex: 1; min-width: 10rem; padding: 0.4rem; font-size: 1rem; }
button { padding: 0.4rem 0.8rem; font-size: 1rem; background: #e07a2f; color: white; border: 0; border-radius: 0.3rem; }
#mine { min-height: 1.4rem; font-weight: bold; }
table { width: 100%; border-collapse: collapse; }
th, td { padding: 0.3rem 0.4rem; text-align: left; border-bottom: 1px solid #e8dcc0; }
td.rank, td.level { font-variant-numeric: tabular-nums; }
tr.found { background: #ffe2a8; }
.head { display: inline-block; width: 1.8rem; height: 1.8rem; border-radius: 50%; line-height: 1.8rem;
        text-align: center; font-size: 0.75rem; color: white; }
#status { color: #7a6a55; font-size: 0.85rem; }
)";

// Reads rows by the keys rownum, brave_id, histroy_level and img_index, which have to agree with
// the wire constants LeaderboardJson writes. In the refresh setting, 0 or text that is no number
// gives 15 seconds, and -3 is raised to 1. Head colours step 47 degrees per index: index 10 gives
// 470 % 360 = 110. A closing parenthesis followed directly by a double quote would end this
// literal, so strings in the script use single quotes.
const char* const kScript = R"('use strict';
// Reads the top list now and every few seconds (?refresh=SECONDS), and a name's rank on request.
(function () {
  const params = new URLSearchParams(location.search);
  const every = Math.max(1, Number(params.get('refresh')) || 15) * 1000;
  const body = document.querySelector('#top tbody');
  const status = document.getElementById('status');
  const mine = document.getElementById('mine');
  let found = '';

  function cell(row, text, cls) {
    const td = document.createElement('td');
    td.textContent = text;
    if (cls) td.className = cls;
    row.appendChild(td);
    return td;
  }
  function head(index) {
    const span = document.createElement('span');
    span.className = 'head';
    span.textContent = String(index);
    span.style.background = 'hsl(' + ((index * 47) % 360) + ', 55%, 45%)';
    return span;
  }
  function show(rows) {
    const out = document.createDocumentFragment();
    for (const r of rows) {
      const tr = document.createElement('tr');
      tr.dataset.rank = r.rownum;
      if (found && r.brave_id === found) tr.className = 'found';
      cell(tr, r.rownum, 'rank');
      cell(tr, '').appendChild(head(r.img_index));
      cell(tr, r.brave_id, 'name');
      cell(tr, r.histroy_level, 'level');
      out.appendChild(tr);
    }
    body.replaceChildren(out);
  }
  async function refresh() {
    try {
      const res = await fetch('/leaderboard/top.json', { cache: 'no-cache' });
      if (!res.ok) throw new Error(res.status);
      show((await res.json()).rows);
      status.textContent = 'Updated ' + new Date().toLocaleTimeString();
    } catch (e) {
      status.textContent = 'Cannot reach the server; trying again.';
    }
  }
  document.getElementById('find').addEventListener('submit', async function (ev) {
    ev.preventDefault();
    const name = document.getElementById('name').value.trim();
    if (!name) { mine.textContent = 'Type a name first'; return; }
    try {
      const res = await fetch('/leaderboard/rank.json?name=' + encodeURIComponent(name), { cache: 'no-cache' });
      const rows = res.ok ? (await res.json()).rows : [];
      found = name;
      if (!rows.length) mine.textContent = 'No player named ' + name;
      else mine.textContent = rows.map(function (r) {
        return name + ': rank ' + r.rownum + ', level ' + r.histroy_level;
      }).join('; ');
      refresh();
    } catch (e) {
      mine.textContent = 'Cannot reach the server';
    }
  });
  refresh();
  setInterval(refresh, every);
})();
)";

// The first 8 bytes of the hash as 16 hex digits, inside the double quotes that an ETag needs as
// part of its value. Equal bodies give equal tags, so a list read again without changes still gets
// a 304.
std::string Tag(const std::string& body) {
    auto d = Sha256(body);
    static const char* hex = "0123456789abcdef";
    std::string t = "\"";
    for (std::size_t i = 0; i < 8; ++i) {
        t.push_back(hex[d[i] >> 4]);
        t.push_back(hex[d[i] & 15]);
    }
    return t + "\"";
}

// Answers 304 when the client holds this version already.
http::Response Versioned(const http::Request& request, std::string body, const std::string& tag,
                         const char* type, const std::string& cache) {
    http::Response r;
    r.Set("ETag", tag);
    r.Set("Cache-Control", cache);
    r.Set("X-Content-Type-Options", "nosniff");
    // The header must equal the tag exactly; anything else gets the full body. The tag and cache
    // headers are set before this, so a 304 carries them too and the client can renew its copy.
    if (request.Get("if-none-match") == tag) {
        r.status = 304;
        return r;
    }
    r.Set("Content-Type", type);
    r.body = std::move(body);
    return r;
}

// A query parameter, decoded ('+' is a space as forms send it); nothing when it is badly written.
std::optional<std::string> QueryValue(const std::string& query, const std::string& name) {
    // Takes the first parameter of that name; keys are compared undecoded. A missing one gives an
    // empty string, the same as "name=", while a bad escape gives nullopt.
    std::size_t at = 0;
    while (at <= query.size()) {
        auto end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        auto part = query.substr(at, end - at);
        // Without '=' eq is npos, so the whole part is taken as the key and the value is empty.
        auto eq = part.find('=');
        if (part.substr(0, eq) == name) {
            std::string raw = eq == std::string::npos ? "" : part.substr(eq + 1);
            // Done before decoding, so that a plus sent as %2B survives: "J+D%2B" becomes "J D+".
            for (char& c : raw)
                if (c == '+') c = ' ';
            std::string out;
            if (!http::PercentDecode(raw, out)) return std::nullopt;
            return out;
        }
        at = end + 1;
    }
    return std::string();
}

// Counts the bytes that do not continue a character (10xxxxxx), so "é", two bytes long, counts as
// one.
std::size_t Utf8Chars(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string LeaderboardJson(const std::vector<PublicRow>& rows) {
    nlohmann::json out = nlohmann::json::array();
    for (auto& r : rows)
        out.push_back({{wire::kRowBraveId, r.braveId},
                       {wire::kRowHistroyLevel, r.histroyLevel},
                       {wire::kRowImgIndex, r.imgIndex},
                       {wire::kRowRownum, r.rownum}});
    // Names may hold bytes that are not valid UTF-8; replacing them keeps one such name from
    // making dump throw and failing the whole list.
    return nlohmann::json{{"rows", std::move(out)}}.dump(-1, ' ', false,
                                                         nlohmann::json::error_handler_t::replace);
}

LeaderboardWeb::LeaderboardWeb(RecordStore& store, std::chrono::milliseconds fresh)
    : store_(store), fresh_(fresh) {}

void LeaderboardWeb::AddTo(http::Server& http) {
    // The handler keeps a raw pointer to this object, which must outlive the server's use of it.
    http.Route(kLeaderboardPath, [this](const http::Request& r) { return (*this)(r); });
}

// The route matches by prefix, so longer paths that merely begin alike arrive here too and end in
// the 404 below.
http::Response LeaderboardWeb::operator()(const http::Request& request) {
    if (request.method != "GET" && request.method != "HEAD") {
        auto r = http::Response::Text(405, "method not allowed");
        r.Set("Allow", "GET, HEAD");
        return r;
    }
    const std::string base = kLeaderboardPath;
    // The page and its parts change only with the program: caches may keep them an hour.
    const std::string staticCache = "public, max-age=3600";
    if (request.path == base || request.path == base + "/") {
        // Computed at the first request and kept, since the text cannot change while the program
        // runs.
        static const std::string tag = Tag(kPage);
        auto r = Versioned(request, kPage, tag, "text/html; charset=utf-8", staticCache);
        // Inline scripts and style attributes are blocked by this, which is why the page links to
        // separate files. The script may still colour the heads, since it sets the style through
        // the DOM.
        r.Set("Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'");
        r.Set("Referrer-Policy", "no-referrer");
        return r;
    }
    if (request.path == base + "/leaderboard.js") {
        static const std::string tag = Tag(kScript);
        return Versioned(request, kScript, tag, "text/javascript; charset=utf-8", staticCache);
    }
    if (request.path == base + "/leaderboard.css") {
        static const std::string tag = Tag(kStyle);
        return Versioned(request, kStyle, tag, "text/css; charset=utf-8", staticCache);
    }
    if (request.path == base + "/top.json") return Top(request);
    if (request.path == base + "/rank.json") return Rank(request);
    return http::Response::Text(404, "not found");
}

http::Response LeaderboardWeb::Top(const http::Request& request) {
    std::string body, tag;
    {
        // One read of the store serves every page for a moment: a crowd refreshing costs one.
        std::lock_guard lock(mutex_);
        auto now = std::chrono::steady_clock::now();
        // The body is empty only before the first successful read: even a list without rows is
        // text. The lock is held during the read, so requests arriving meanwhile wait and then use
        // its result.
        if (topBody_.empty() || now - topAt_ >= fresh_) {
            std::vector<PublicRow> rows;
            try {
                store_.Top(kLeaderboardRows, rows);
            } catch (const std::exception&) {
                // The time is not updated on this path, so the next request tries the store again.
                return http::Response::Text(503, "the leaderboard cannot be read now");
            }
            topBody_ = LeaderboardJson(rows);
            topTag_ = Tag(topBody_);
            topAt_ = now;
        }
        // Copied so that the answer is built outside the lock.
        body = topBody_;
        tag = topTag_;
    }
    // Rounds down: 1500 ms gives max-age=1, and less than a second gives 0. A client's copy can be
    // older than fresh_, as the list may already have been kept here for nearly that long.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(fresh_).count();
    return Versioned(request, std::move(body), tag, "application/json",
                     "public, max-age=" + std::to_string(seconds));
}

http::Response LeaderboardWeb::Rank(const http::Request& request) {
    auto name = QueryValue(request.query, "name");
    // A badly escaped name, an empty one and a missing one all get this answer.
    if (!name || name->empty()) return http::Response::Text(400, "give a name: ?name=...");
    // Checked before the store is asked, in characters and not bytes, so names in any script have
    // the same limit.
    if (Utf8Chars(*name) > wire::kMaxNameChars)
        return http::Response::Text(
            400, "names are at most " + std::to_string(wire::kMaxNameChars) + " characters");
    std::vector<PublicRow> rows;
    try {
        // An unknown name is not an error: it gives an empty list with status 200, which the
        // script shows as no such player.
        rows = store_.RankedByName(*name, kLeaderboardNameRows);
    } catch (const std::exception&) {
        return http::Response::Text(503, "the leaderboard cannot be read now");
    }
    auto body = LeaderboardJson(rows);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(fresh_).count();
    // The body is copied, not moved: arguments are evaluated in no fixed order, so a move could
    // empty it before Tag reads it.
    return Versioned(request, body, Tag(body), "application/json",
                     "public, max-age=" + std::to_string(seconds));
}

}  // namespace server

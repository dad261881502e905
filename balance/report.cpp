/*
 * Turns finished simulation runs into a report folder: one JSON file per run, a CSV of the
 * per-minute rows, a JSON summary and an HTML page with a table and SVG charts. WriteReport saves
 * the new runs first, then reads back the run files in the folder, so the page covers earlier runs
 * too. Summarise reduces a run to its key figures for the table and the summary. Charts only
 * gathers points and labels, while Svg does the scaling and drawing. The functions that write
 * files return an error text, empty on success.
 */
#include "balance/report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

namespace balance {

namespace fs = std::filesystem;

namespace {

// Serves SVG, HTML and CSV alike with six significant digits, so 1234567 becomes 1.23457e+06.
// Infinity and NaN become 0, because the words printf writes for them are not valid SVG numbers.
std::string Num(double v) {
    if (!std::isfinite(v)) return "0";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Works one character at a time on the input, so the ampersand of an entity just written is not
// escaped again.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The seed is part of the name because one player can appear with several seeds.
std::string RunName(const RunResult& r) {
    return r.player + " (seed " + std::to_string(r.seed) + ")";
}

// ---- plots ------------------------------------------------------------------------------------

struct Series {
    std::string name;
    std::string color;
    // Has an effect only on a series drawn as a line; with dots set it is ignored.
    bool dashed = false;
    // Draws each point as its own circle instead of joining them.
    bool dots = false;
    // Plain data values, x then y; for a logarithmic chart Svg takes the logarithm itself.
    std::vector<std::pair<double, double>> points;
};

struct Chart {
    std::string title;
    std::string xLabel, yLabel;
    // A logarithmic axis has no place for zero or less, so Svg skips such points.
    bool logY = false;
    std::vector<Series> series;
    // Names of the rows of an event strip (y = row index); empty for a plain chart.
    std::vector<std::string> rows;
};

constexpr double kWidth = 860, kHeight = 320;
// Margins round the plot. They leave 860 - 70 - 250 = 540 across and 320 - 34 - 44 = 242 down for
// the data; the wide right margin holds the legend.
constexpr double kLeft = 70, kRight = 250, kTop = 34, kBottom = 44;
const char* const kPalette[] = {"#d9480f", "#1971c2", "#2f9e44", "#9c36b5", "#e8590c", "#0c8599", "#f08c00", "#5c940d"};

// Picks the smallest step of 1, 2, 5 or 10 times a power of ten that is not below a fifth of the
// range. For 0 to 24, raw is 4.8 and mag is 1, so the step is 5 and the ticks are 0, 5, 10, 15 and
// 20.
std::vector<double> LinearTicks(double lo, double hi) {
    std::vector<double> ticks;
    // Written as a negation so that a NaN bound ends here too; a zero range would otherwise reach
    // log10.
    if (!(hi > lo)) return {lo};
    const double raw = (hi - lo) / 5;
    const double mag = std::pow(10, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * mag) {
            step = m * mag;
            break;
        }
    // Starts at the first multiple of step inside the range. The small allowance keeps a last tick
    // that rounding has pushed just past hi.
    for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) ticks.push_back(t);
    return ticks;
}

// On a logarithmic axis the tick value is already the exponent, so 6 reads 1e6.
std::string TickText(double v, bool logY) {
    if (logY) return "1e" + std::to_string(static_cast<int>(std::lround(v)));
    return Num(v);
}

// Goes over the points twice, first for the bounds and then to draw them. Both passes must skip
// the same points, those not finite or not positive on a logarithmic axis, or the scale would not
// fit what is drawn.
std::string Svg(const Chart& c) {
    // The bounds start inside out, so the first usable point sets all four, and x0 > x1 afterwards
    // means there was none.
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const Series& s : c.series)
        for (auto [x, y] : s.points) {
            if (c.logY) {
                if (!(y > 0)) continue;
                // The binding copies each pair, so the chart keeps its plain values for the
                // drawing pass, which takes the logarithm again.
                y = std::log10(y);
            }
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    const bool empty = x0 > x1;
    if (x0 > x1) x0 = 0, x1 = 1;
    if (y0 > y1) y0 = 0, y1 = 1;
    // Each row gets a band one unit high round its index: three rows span -0.5 to 2.5. This
    // replaces the bounds found in the data, so rows without points keep their place.
    if (!c.rows.empty()) y0 = -0.5, y1 = static_cast<double>(c.rows.size()) - 0.5;
    // Widened to whole decades, and to at least one: exponents 3.2 to 5.7 become 3 to 6.
    if (c.logY) y0 = std::floor(y0), y1 = std::max(std::ceil(y1), y0 + 1);
    // A single x, or a flat line in y, would make the scaling below divide by zero.
    if (x1 == x0) x1 = x0 + 1;
    if (y1 == y0) y1 = y0 + 1;
    const double pw = kWidth - kLeft - kRight, ph = kHeight - kTop - kBottom;
    auto X = [&](double x) { return kLeft + (x - x0) / (x1 - x0) * pw; };
    // SVG's y grows downwards, so the axis is flipped: y0 lands at 276, the bottom edge of the
    // plot, and y1 at 34, the top.
    auto Y = [&](double y) { return kTop + ph - (y - y0) / (y1 - y0) * ph; };

    std::ostringstream o;
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" viewBox=\"0 0 " << kWidth << " " << kHeight << "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    o << "<rect x=\"0\" y=\"0\" width=\"" << kWidth << "\" height=\"" << kHeight << "\" fill=\"#ffffff\"/>\n";
    o << "<text x=\"" << kLeft << "\" y=\"20\" font-size=\"14\" font-weight=\"bold\">" << Escape(c.title) << "</text>\n";
    // Axes and grid.
    o << "<g stroke=\"#dee2e6\" stroke-width=\"1\">\n";
    std::vector<double> yTicks;
    if (!c.rows.empty()) {
        for (std::size_t i = 0; i < c.rows.size(); ++i) yTicks.push_back(static_cast<double>(i));
    } else if (c.logY) {
        // Thins out the labels on a tall axis: 6 decades keep a step of 1, while 20 decades give a
        // step of 3.
        const int step = std::max(1, static_cast<int>((y1 - y0) / 8) + 1);
        for (int t = static_cast<int>(y0); t <= static_cast<int>(y1); t += step) yTicks.push_back(t);
    } else {
        yTicks = LinearTicks(y0, y1);
    }
    const std::vector<double> xTicks = LinearTicks(x0, x1);
    for (double t : yTicks)
        o << "<line x1=\"" << Num(kLeft) << "\" y1=\"" << Num(Y(t)) << "\" x2=\"" << Num(kLeft + pw) << "\" y2=\""
          << Num(Y(t)) << "\"/>\n";
    for (double t : xTicks)
        o << "<line x1=\"" << Num(X(t)) << "\" y1=\"" << Num(kTop) << "\" x2=\"" << Num(X(t)) << "\" y2=\""
          << Num(kTop + ph) << "\"/>\n";
    o << "</g>\n";
    o << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << pw << "\" height=\"" << ph
      << "\" fill=\"none\" stroke=\"#495057\"/>\n";
    for (std::size_t i = 0; i < yTicks.size(); ++i) {
        // In an event strip the ticks are the row indices themselves, so tick i belongs to row
        // name i.
        const std::string text = c.rows.empty() ? TickText(yTicks[i], c.logY) : c.rows[i];
        o << "<text x=\"" << Num(kLeft - 6) << "\" y=\"" << Num(Y(yTicks[i]) + 4) << "\" text-anchor=\"end\">"
          << Escape(text) << "</text>\n";
    }
    for (double t : xTicks)
        o << "<text x=\"" << Num(X(t)) << "\" y=\"" << Num(kTop + ph + 16) << "\" text-anchor=\"middle\">" << Num(t)
          << "</text>\n";
    o << "<text x=\"" << Num(kLeft + pw / 2) << "\" y=\"" << Num(kHeight - 8) << "\" text-anchor=\"middle\">"
      << Escape(c.xLabel) << "</text>\n";
    o << "<text x=\"14\" y=\"" << Num(kTop + ph / 2) << "\" text-anchor=\"middle\" transform=\"rotate(-90 14 "
      << Num(kTop + ph / 2) << ")\">" << Escape(c.yLabel) << "</text>\n";
    // The data.
    for (const Series& s : c.series) {
        std::ostringstream pts;
        // Counts the points kept. It places the spaces between pairs and stops a polyline without
        // points from being written.
        int n = 0;
        for (auto [x, y] : s.points) {
            if (c.logY) {
                if (!(y > 0)) continue;
                y = std::log10(y);
            }
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            if (s.dots) {
                o << "<circle cx=\"" << Num(X(x)) << "\" cy=\"" << Num(Y(y)) << "\" r=\"2\" fill=\"" << s.color
                  << "\" fill-opacity=\"0.6\"/>\n";
            } else {
                pts << (n ? " " : "") << Num(X(x)) << "," << Num(Y(y));
            }
            ++n;
        }
        if (!s.dots && n > 0)
            o << "<polyline fill=\"none\" stroke=\"" << s.color << "\" stroke-width=\"1.6\""
              << (s.dashed ? " stroke-dasharray=\"5,3\"" : "") << " points=\"" << pts.str() << "\"/>\n";
    }
    if (empty)
        o << "<text x=\"" << Num(kLeft + pw / 2) << "\" y=\"" << Num(kTop + ph / 2) << "\" text-anchor=\"middle\" "
          << "fill=\"#868e96\" font-size=\"13\">none in any run</text>\n";
    // Legend.
    double ly = kTop + 8;
    for (const Series& s : c.series) {
        // The legend starts 12 units right of the plot and takes 15 units down per series. A
        // series without a drawn point is still listed.
        const double lx = kLeft + pw + 12;
        if (s.dots)
            o << "<circle cx=\"" << Num(lx + 10) << "\" cy=\"" << Num(ly) << "\" r=\"3\" fill=\"" << s.color << "\"/>\n";
        else
            o << "<line x1=\"" << Num(lx) << "\" y1=\"" << Num(ly) << "\" x2=\"" << Num(lx + 20) << "\" y2=\"" << Num(ly)
              << "\" stroke=\"" << s.color << "\" stroke-width=\"2\"" << (s.dashed ? " stroke-dasharray=\"5,3\"" : "")
              << "/>\n";
        o << "<text x=\"" << Num(lx + 26) << "\" y=\"" << Num(ly + 4) << "\">" << Escape(s.name) << "</text>\n";
        ly += 15;
    }
    o << "</svg>\n";
    return o.str();
}

// ---- the report's parts -----------------------------------------------------------------------

std::vector<Chart> Charts(const std::vector<RunResult>& runs) {
    std::vector<Chart> charts;
    // The palette has eight colours and wraps round, so run 8, counted from 0, looks like run 0.
    // The same index is used in each chart, so a run keeps its colour down the page.
    auto color = [&](std::size_t i) { return std::string(kPalette[i % (sizeof kPalette / sizeof *kPalette)]); };
    // Adds one chart of two per-minute values. For each run, a gives the solid line and b the
    // dashed one in the same colour; both are functions that pick a number from a row.
    auto perMinute = [&](const char* title, const char* yLabel, bool logY, const char* aName, auto a,
                         const char* bName, auto b) {
        Chart c{title, "hours played", yLabel, logY, {}, {}};
        for (std::size_t i = 0; i < runs.size(); ++i) {
            Series sa{RunName(runs[i]) + " " + aName, color(i), false, false, {}};
            Series sb{RunName(runs[i]) + " " + bName, color(i), true, false, {}};
            for (const MinuteRow& r : runs[i].rows) {
                sa.points.emplace_back(r.minute / 60, a(r));
                sb.points.emplace_back(r.minute / 60, b(r));
            }
            c.series.push_back(std::move(sa));
            c.series.push_back(std::move(sb));
        }
        charts.push_back(std::move(c));
    };
    perMinute("Stage", "stage", false, "stage", [](const MinuteRow& r) { return r.stage; }, "highest",
              [](const MinuteRow& r) { return r.highestStage; });
    // Minutes with a zero balance or income have no point on the logarithmic axis, and the line
    // joins straight across them.
    perMinute("Juice", "juice (log)", true, "balance", [](const MinuteRow& r) { return r.juice; }, "earned a minute",
              [](const MinuteRow& r) { return r.juiceIncome; });
    perMinute("Gold", "gold (log)", true, "balance", [](const MinuteRow& r) { return r.gold; }, "earned a minute",
              [](const MinuteRow& r) { return r.goldIncome; });
    perMinute("Ore", "ore (log)", true, "balance", [](const MinuteRow& r) { return r.ore; }, "earned a minute",
              [](const MinuteRow& r) { return r.oreIncome; });
    perMinute("Damage per second", "damage a second (log)", true, "hero",
              [](const MinuteRow& r) { return r.heroDps; }, "partners", [](const MinuteRow& r) { return r.partnerDps; });

    // Added even when no boss was beaten; Svg then writes its "none in any run" text in the plot.
    Chart bosses{"Time to beat each boss", "stage", "seconds from reaching the stage (log)", true, {}, {}};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Series s{RunName(runs[i]), color(i), false, true, {}};
        for (const BossTime& b : runs[i].bosses) s.points.emplace_back(b.stage, b.seconds);
        bosses.series.push_back(std::move(s));
    }
    charts.push_back(std::move(bosses));

    Chart bought{"What was bought when", "hours played", "", false, {}, {}};
    // Kinds are listed in the order they first turn up, run after run, so all runs share the same
    // rows.
    std::vector<std::string> kinds;
    for (const RunResult& r : runs)
        for (const Purchase& p : r.purchases)
            if (std::find(kinds.begin(), kinds.end(), p.kind) == kinds.end()) kinds.push_back(p.kind);
    bought.rows = kinds;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Series s{RunName(runs[i]), color(i), false, true, {}};
        // Each run a little above the last, so two runs' marks do not hide each other.
        const double lift = runs.size() > 1 ? (static_cast<double>(i) / static_cast<double>(runs.size() - 1) - 0.5) * 0.5 : 0;
        for (const Purchase& p : runs[i].purchases) {
            auto k = std::find(kinds.begin(), kinds.end(), p.kind) - kinds.begin();
            // k is a valid row because kinds was gathered from these same purchases. With three
            // runs the lifts are -0.25, 0 and 0.25, which stay inside the row's band; a single run
            // gets 0 and no division by zero.
            s.points.emplace_back(p.minute / 60, static_cast<double>(k) + lift);
        }
        bought.series.push_back(std::move(s));
    }
    // Left out when nothing was bought, since without rows Svg would take it for a plain chart.
    if (!kinds.empty()) charts.push_back(std::move(bought));

    Chart rebirths{"Rebirths: the stage each one left", "hours played", "stage", false, {}, {}};
    bool any = false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Series s{RunName(runs[i]), color(i), false, true, {}};
        for (double m : runs[i].rebirthMinutes) {
            // Ends as highestStage of the last row before the rebirth, or 1 if there is none. The
            // loop overwrites stage as it goes, so the rows must be in time order.
            int stage = 1;
            for (const MinuteRow& r : runs[i].rows)
                if (r.minute < m) stage = r.highestStage;
            s.points.emplace_back(m / 60, stage);
            any = true;
        }
        rebirths.series.push_back(std::move(s));
    }
    if (any) charts.push_back(std::move(rebirths));
    return charts;
}

nlohmann::ordered_json SummaryJson(const RunSummary& s) {
    // An absent value becomes JSON null, so the key is still there and a time not reached cannot
    // be mistaken for a stage.
    auto opt = [](const auto& v) { return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr); };
    // ordered_json keeps the keys in the order they are set here, where the plain json type would
    // sort them.
    nlohmann::ordered_json j;
    j["player"] = s.player;
    j["seed"] = s.seed;
    j["hours"] = s.hours;
    j["stageAt1h"] = opt(s.stageAt1h);
    j["stageAt4h"] = opt(s.stageAt4h);
    j["stageAt24h"] = opt(s.stageAt24h);
    j["highestStage"] = s.highestStage;
    j["firstRebirthMinutes"] = opt(s.firstRebirthMinutes);
    j["rebirths"] = s.rebirths;
    j["longestWait"] = {{"minutes", s.longestWaitMinutes}, {"atStage", s.longestWaitFrom}};
    return j;
}

// Builds the whole page in memory: one table row per run, then the charts placed inline. Run names
// go through Escape, while Svg's result is already markup and goes in unchanged.
std::string Html(const std::vector<RunResult>& runs) {
    std::ostringstream o;
    o << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>Quillast balance report</title>\n<style>\n"
         "body{font-family:sans-serif;margin:24px;color:#212529;background:#f8f9fa}\n"
         "table{border-collapse:collapse;margin-bottom:24px;background:#fff}\n"
         "td,th{border:1px solid #ced4da;padding:4px 10px;text-align:right}\n"
         "th{background:#e9ecef}td:first-child{text-align:left}\n"
         "figure{margin:0 0 18px 0}\n</style>\n</head>\n<body>\n<h1>Balance report</h1>\n";
    o << "<p>Scripted players on the real game, headless. Stages are levels; a boss ends each one.</p>\n";
    o << "<table>\n<tr><th>player</th><th>hours</th><th>stage at 1 h</th><th>at 4 h</th><th>at 24 h</th>"
         "<th>highest</th><th>first rebirth</th><th>rebirths</th><th>longest wait</th></tr>\n";
    // A dash stands for a time the run did not reach.
    auto cell = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string("–"); };
    for (const RunResult& r : runs) {
        const RunSummary s = Summarise(r);
        o << "<tr><td>" << Escape(RunName(r)) << "</td><td>" << Num(s.hours) << "</td><td>" << cell(s.stageAt1h)
          << "</td><td>" << cell(s.stageAt4h) << "</td><td>" << cell(s.stageAt24h) << "</td><td>" << s.highestStage
          << "</td><td>" << (s.firstRebirthMinutes ? Num(*s.firstRebirthMinutes / 60) + " h" : "–") << "</td><td>"
          << s.rebirths << "</td><td>" << Num(s.longestWaitMinutes) << " min at stage " << s.longestWaitFrom
          << "</td></tr>\n";
    }
    o << "</table>\n";
    for (const Chart& c : Charts(runs)) o << "<figure>\n" << Svg(c) << "</figure>\n";
    o << "<p>The data: <a href=\"series.csv\">series.csv</a>, <a href=\"summary.json\">summary.json</a>.</p>\n";
    o << "</body>\n</html>\n";
    return o.str();
}

std::string WriteFile(const fs::path& file, const std::string& text) {
    // Written beside and renamed, so a reader never sees half a file.
    fs::path tmp = file;
    // Added after the full name, so the extension becomes .part and a leftover is not picked up by
    // WriteReport's search for .json files.
    tmp += ".part";
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // A failed open is caught here as well, because the stream stays in its failed state
        // through the write and the flush.
        if (!out.flush()) return file.string() + ": cannot write";
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
    return ec ? file.string() + ": " + ec.message() : std::string();
}

// The name depends on player and seed only, so repeating a run replaces its earlier file even if
// the hours differ.
std::string RunFileName(const RunResult& r) {
    std::string name;
    // Keeps letters, digits and dashes: "big spender" with seed 3 gives big_spender-seed3.json.
    // The cast is needed because isalnum is undefined for negative char values.
    for (char c : r.player) name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    return name + "-seed" + std::to_string(r.seed) + ".json";
}

}  // namespace

// Relies on rows and rebirthMinutes being in time order, as the stage marks, the first rebirth and
// the waits are all found by position.
RunSummary Summarise(const RunResult& run) {
    RunSummary s;
    s.player = run.player;
    s.seed = run.seed;
    s.hours = run.hours;
    auto stageAt = [&](double minutes) -> std::optional<int> {
        // Takes the first row at or after the mark; the tolerance lets a row at 59.9999999 count
        // as the full hour. A run that ends earlier gives no value.
        for (const MinuteRow& r : run.rows)
            if (r.minute >= minutes - 1e-6) return r.highestStage;
        return std::nullopt;
    };
    s.stageAt1h = stageAt(60);
    s.stageAt4h = stageAt(240);
    s.stageAt24h = stageAt(1440);
    if (!run.rebirthMinutes.empty()) s.firstRebirthMinutes = run.rebirthMinutes.front();
    s.rebirths = static_cast<int>(run.rebirthMinutes.size());
    double since = 0;
    // The first wait counts from minute 0 at the first row's highest stage, or at stage 1 when
    // there are no rows.
    int best = run.rows.empty() ? 1 : run.rows.front().highestStage;
    s.longestWaitFrom = best;
    for (const MinuteRow& r : run.rows) {
        s.highestStage = std::max(s.highestStage, r.highestStage);
        // A wait ends when the next stage comes; the last one may still be going on.
        if (r.minute - since > s.longestWaitMinutes) {
            s.longestWaitMinutes = r.minute - since;
            s.longestWaitFrom = best;
        }
        // Moved on only after the gap has been compared, so a wait belongs to the stage it was
        // spent at: stage 5 first seen at minute 10 and stage 6 at minute 40 give 30 minutes from
        // stage 5.
        if (r.highestStage > best) {
            best = r.highestStage;
            since = r.minute;
        }
    }
    return s;
}

// The names must stay in step with the values WriteReport writes for each row, 17 in both.
std::string SeriesHeader() {
    return "player,seed,minute,stage,highest_stage,hero_level,partners,skills,rebirths,juice,gold,ore,"
           "juice_income,gold_income,ore_income,hero_dps,partner_dps";
}

std::string WriteReport(const fs::path& dir, const std::vector<RunResult>& runs) {
    std::error_code ec;
    // Makes dir too, as the parent of runs; folders that already exist are no error.
    fs::create_directories(dir / "runs", ec);
    if (ec) return dir.string() + ": cannot make the report folder: " + ec.message();
    for (const RunResult& r : runs)
        if (std::string e = WriteFile(dir / "runs" / RunFileName(r), RunToJson(r)); !e.empty()) return e;

    // Every run kept in the folder, this one's and earlier ones', in a stable order.
    std::vector<RunResult> all;
    // The new runs are read back from disk along with the old ones and not added from memory, so a
    // run saved again appears once.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir / "runs", ec))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    // A directory lists its entries in no set order. The names sort as text, so seed10 comes
    // before seed2.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        try {
            all.push_back(RunFromJson(text.str()));
        } catch (const std::exception& e) {
            // One run file that cannot be parsed ends the report here, before the CSV, the summary
            // and the page are touched.
            return f.string() + ": " + e.what();
        }
    }

    std::ostringstream csv;
    csv << SeriesHeader() << "\n";
    nlohmann::ordered_json summary = nlohmann::ordered_json::array();
    for (const RunResult& r : all) {
        for (const MinuteRow& m : r.rows)
            csv << r.player << "," << r.seed << "," << Num(m.minute) << "," << m.stage << "," << m.highestStage << ","
                << m.heroLevel << "," << m.partners << "," << m.skills << "," << m.rebirths << "," << Num(m.juice)
                << "," << Num(m.gold) << "," << Num(m.ore) << "," << Num(m.juiceIncome) << "," << Num(m.goldIncome)
                << "," << Num(m.oreIncome) << "," << Num(m.heroDps) << "," << Num(m.partnerDps) << "\n";
        summary.push_back(SummaryJson(Summarise(r)));
    }
    if (std::string e = WriteFile(dir / "series.csv", csv.str()); !e.empty()) return e;
    if (std::string e = WriteFile(dir / "summary.json", nlohmann::ordered_json{{"runs", summary}}.dump(2) + "\n");
        !e.empty())
        return e;
    // Written last, when the CSV and the summary it links to are in place.
    return WriteFile(dir / "index.html", Html(all));
}

}  // namespace balance

/*
 * Drives the game one frame at a time with a SmartPlayer at the controls and samples the battle
 * controller, the wallet and the player into a RunResult. Simulate resets the process-wide state,
 * prepares the store, loads the main scene, and then alternates the player's actions with one
 * frame of the game. SimulateAll runs the plans one after another in this process, or forks a
 * child for each plan. A child writes progress lines and then its JSON result into a pipe, which
 * the parent watches with select. Results are stored by plan index, so the order in which children
 * finish does not matter.
 */
#include "balance/simulation.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

#include "balance/smart_player.h"
#include "balance/strategy.h"
#include "battle/game_manager.h"
#include "core/attribute.h"
#include "game/switches.h"
#include "game/wallet.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/scene.h"

namespace balance {

namespace {

using game::Currency;

// How often balances are looked at to sum what was earned (purchases only lower them).
constexpr double kIncomeLookEvery = 0.25;

void DrawBar(std::ostream& out, double share, const std::string& what) {
    constexpr int kWidth = 30;
    // The clamp keeps both string lengths from going negative: a share of 0.5 gives 15 filled
    // cells and 15 blanks.
    const int filled = static_cast<int>(std::clamp(share, 0.0, 1.0) * kWidth);
    out << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
        << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << static_cast<int>(share * 100)
        << "% " << what << std::flush;
}

}  // namespace

RunResult Simulate(const RunPlan& plan, const SimulationSetup& setup, const std::function<void(double)>& progress) {
    auto strategy = FindStrategy(plan.player);
    if (!strategy) throw std::runtime_error("no player named " + plan.player + " (there are " + StrategyNames() + ")");

    // A fresh process's switches and stat sheet: runs in one process do not see each other.
    game::Switches::Reset();
    Attribute::ResetToStartValues();

    platform::HeadlessDriver::Options o;
    o.seed = plan.seed;
    o.step = setup.step;
    o.registerTypes = setup.registerTypes;  // the store stays in memory: no profile is touched
    platform::HeadlessDriver d(std::move(o));
    SmartPlayer player(*strategy);
    // Has to come before LoadScene, so that the scene starts with the store already prepared.
    player.PrepareStore(d);
    d.LoadScene("main");
    platform::Engine& e = d.engine();
    // This pointer is read after every frame, so the controller has to live as long as the loop.
    GameManager* gm = e.scenes().FindBehaviour<GameManager>();
    if (!gm) throw std::runtime_error("the main scene has no battle controller");

    RunResult run;
    run.player = plan.player;
    run.seed = plan.seed;
    run.hours = plan.hours;

    // Rounded because the division can land just under a whole number. With a step of 1/60 s, one
    // hour is 216000 frames and a minute is 3600.
    const auto frames = static_cast<std::uint64_t>(std::llround(plan.hours * 3600 / d.step()));
    const auto framesPerMinute = static_cast<std::uint64_t>(std::llround(60 / d.step()));
    // At least 1, since it is a divisor in the loop. With a step of 1/60 s a look comes every 15
    // frames.
    const auto framesPerLook = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(kIncomeLookEvery / d.step())));
    // About 200 reports a run, or one a frame when the run has fewer frames than that.
    const auto framesPerReport = std::max<std::uint64_t>(1, frames / 200);

    std::map<Currency, double> last, earned;
    // Starting from the opening balances keeps money the player already has from counting as
    // earned.
    for (Currency c : {Currency::Juice, Currency::Gold, Currency::Ore}) last[c] = game::Wallet::Balance(c);
    int stage = gm->levelNums, highest = stage;
    double reachedAt = 0;
    int heroLevelSeen = player.Unlocked(d).heroLevel;
    int rebirthsSeen = 0;

    for (std::uint64_t i = 0; i < frames; ++i) {
        // The player acts at `t`, the start of the frame; what the frame changed is stamped with
        // `now`, its end. Both are multiplied out from the frame number, so rounding errors do not
        // add up over a long run.
        const double t = static_cast<double>(i) * d.step();
        player.Play(d, t);
        d.RunFrames(1);
        const double now = static_cast<double>(i + 1) * d.step();

        if (gm->levelNums != stage) {
            // Only a move up by exactly one stage counts as a beaten boss, listed under the stage
            // just left. Any other change, such as a fall from 40 to 1, restarts the clock without
            // a boss entry.
            if (gm->levelNums == stage + 1) run.bosses.push_back({stage, now / 60, now - reachedAt});
            stage = gm->levelNums;
            highest = std::max(highest, stage);
            reachedAt = now;
        }
        if ((i + 1) % framesPerLook == 0) {
            for (Currency c : {Currency::Juice, Currency::Gold, Currency::Ore}) {
                const double b = game::Wallet::Balance(c);
                // Falls are skipped, so spending is not taken off the income. Looks of 100, 130,
                // 90 and 95 give 30 + 5 = 35 earned. A gain and a purchase between the same two
                // looks are seen only as their net change.
                if (b > last[c]) earned[c] += b - last[c];
                last[c] = b;
            }
        }
        if ((i + 1) % framesPerMinute == 0) {
            const double minute = now / 60;
            MinuteRow row;
            row.minute = minute;
            row.stage = stage;
            row.highestStage = highest;
            const SmartPlayer::Progress unlocked = player.Unlocked(d);
            row.heroLevel = unlocked.heroLevel;
            row.partners = unlocked.partners;
            row.skills = unlocked.skills;
            row.rebirths = player.Rebirths();
            row.juice = game::Wallet::Balance(Currency::Juice);
            row.gold = game::Wallet::Balance(Currency::Gold);
            row.ore = game::Wallet::Balance(Currency::Ore);
            // A currency that earned nothing this minute has no entry, and operator[] then yields
            // 0.
            row.juiceIncome = earned[Currency::Juice];
            row.goldIncome = earned[Currency::Gold];
            row.oreIncome = earned[Currency::Ore];
            // Starts the next minute's sums at zero; `last` is kept, so no growth between the rows
            // is lost.
            earned.clear();
            const DamageEstimate dps = player.Damage();
            row.heroDps = dps.hero;
            row.partnerDps = dps.partners;
            run.rows.push_back(row);

            // This empties the player's list, so it may be called only once for each row.
            std::vector<Purchase> bought = player.TakePurchases(minute);
            // The hero-only player buys inside its own script: its purchases are read off its level.
            if (row.heroLevel > heroLevelSeen && bought.empty())
                bought.push_back({minute, "hero", "hero", row.heroLevel - heroLevelSeen, row.heroLevel, 0, "juice"});
            // Follows the level down as well, so after a fall the next difference counts from the
            // lower level.
            heroLevelSeen = row.heroLevel;
            run.purchases.insert(run.purchases.end(), bought.begin(), bought.end());
            // The time of a rebirth is known only to the minute: a count going from 1 to 3 within
            // one row adds that row's minute twice.
            for (; rebirthsSeen < row.rebirths; ++rebirthsSeen) run.rebirthMinutes.push_back(minute);
        }
        if (progress && (i + 1) % framesPerReport == 0) progress(static_cast<double>(i + 1) / static_cast<double>(frames));
    }
    // The loop may end between two reports, or not run at all when there are no frames, so
    // completion is told here.
    if (progress) progress(1);
    return run;
}

std::vector<RunResult> SimulateAll(const std::vector<RunPlan>& plans, const SimulationSetup& setup, int jobs,
                                   std::ostream* bar) {
    std::vector<RunResult> results(plans.size());
    std::vector<double> shares(plans.size(), 0);
    auto label = [&](std::size_t i) {
        char hours[32];
        std::snprintf(hours, sizeof hours, "%g h", plans[i].hours);
        return plans[i].player + " seed " + std::to_string(plans[i].seed) + ", " + hours;
    };
    auto show = [&](const std::string& what) {
        if (!bar) return;
        // The bar shows the mean over all plans: with four plans, one done and one half done, it
        // is at 37%.
        double sum = 0;
        for (double s : shares) sum += s;
        DrawBar(*bar, plans.empty() ? 1 : sum / static_cast<double>(plans.size()), what);
    };

    if (jobs <= 1 || plans.size() <= 1) {
        for (std::size_t i = 0; i < plans.size(); ++i) {
            // Starting at -1 lets the first report draw even at 0%; after that the bar is redrawn
            // only when the whole percent changes.
            int lastPercent = -1;
            results[i] = Simulate(plans[i], setup, [&](double share) {
                shares[i] = share;
                const int percent = static_cast<int>(share * 100);
                if (percent != lastPercent) show(label(i));
                lastPercent = percent;
            });
        }
        if (bar) *bar << "\n";
        return results;
    }

    // One process a run: the game keeps process-wide state (the stat sheet, the switches), so
    // runs side by side cannot share one. Each child sends its share done and then its result.
    struct Child {
        pid_t pid = -1;
        int fd = -1;
        std::size_t index = 0;
        // Bytes received but not yet used: part of a progress line, or the result so far.
        std::string data;
    };
    std::vector<Child> running;
    std::size_t next = 0;
    auto start = [&](std::size_t i) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("cannot make a pipe for a simulation run");
        // Without the flush the child would inherit a copy of any text still waiting in the
        // buffers.
        std::cout.flush();
        std::cerr.flush();
        pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("cannot start a process for a simulation run");
        if (pid == 0) {
            close(fds[0]);
            // A pipe may take only part of the text, so the rest is written in further rounds. An
            // interrupted write is repeated; any other failure ends the child with code 3, which
            // the parent reports as a failed run.
            auto send = [&](const std::string& s) {
                std::size_t off = 0;
                while (off < s.size()) {
                    ssize_t n = write(fds[1], s.data() + off, s.size() - off);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) _exit(3);
                    off += static_cast<std::size_t>(n);
                }
            };
            int code = 0;
            try {
                int lastPercent = -1;
                RunResult r = Simulate(plans[i], setup, [&](double share) {
                    const int percent = static_cast<int>(share * 100);
                    if (percent != lastPercent) send("p" + std::to_string(percent) + "\n");
                    lastPercent = percent;
                });
                // The result has no end mark: the parent collects bytes until the pipe closes.
                send("r" + RunToJson(r));
            } catch (const std::exception& ex) {
                send(std::string("e") + ex.what() + "\n");
                code = 2;
            }
            close(fds[1]);
            // _exit leaves out the exit handlers and static destructors that the child inherited
            // from the parent.
            _exit(code);
        }
        // The parent must drop its copy of the write end, or it would never see the end of the
        // child's data. Doing so before the next fork also keeps later children from holding this
        // pipe open.
        close(fds[1]);
        running.push_back({pid, fds[0], i, {}});
    };

    while (next < plans.size() || !running.empty()) {
        while (next < plans.size() && static_cast<int>(running.size()) < jobs) start(next++);
        // Read whichever child has something to say.
        fd_set set;
        // select overwrites the set with the descriptors that are ready, so it is rebuilt on every
        // round.
        FD_ZERO(&set);
        int top = -1;
        for (const Child& c : running) {
            FD_SET(c.fd, &set);
            top = std::max(top, c.fd);
        }
        // The first argument is the highest descriptor plus one, not a count.
        if (select(top + 1, &set, nullptr, nullptr, nullptr) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("waiting for the simulation runs failed");
        }
        for (auto it = running.begin(); it != running.end();) {
            if (!FD_ISSET(it->fd, &set)) {
                ++it;
                continue;
            }
            char buf[65536];
            ssize_t n = read(it->fd, buf, sizeof buf);
            if (n > 0) {
                it->data.append(buf, static_cast<std::size_t>(n));
                // Progress lines come before the result, which starts with 'r'.
                std::size_t nl;
                // One read may bring several lines or part of one. From "p37\np38\nr{" the share
                // ends at 0.38 and "r{" stays; a line without its line end waits for the next
                // read.
                while (!it->data.empty() && it->data[0] == 'p' && (nl = it->data.find('\n')) != std::string::npos) {
                    shares[it->index] = std::stod(it->data.substr(1, nl - 1)) / 100.0;
                    it->data.erase(0, nl + 1);
                    show(label(it->index));
                }
                ++it;
                continue;
            }
            // The iterator has not moved and the descriptor is still marked ready, so the same
            // child is read again.
            if (n < 0 && errno == EINTR) continue;
            // Reached when the child closed its end (0 bytes) or the read failed. Either way the
            // child is waited for, so it does not linger as a zombie.
            close(it->fd);
            int status = 0;
            waitpid(it->pid, &status, 0);
            // The index and the data are taken out first, because erase destroys the element they
            // live in.
            const std::size_t index = it->index;
            std::string data = std::move(it->data);
            it = running.erase(it);
            // A result counts only if the child also exited normally with code 0. An 'e' message
            // is passed on without its marker; anything else, such as a cut-off progress line,
            // becomes the general text.
            if (data.empty() || data[0] != 'r' || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::string why = !data.empty() && data[0] == 'e' ? data.substr(1) : "the process ended early\n";
                throw std::runtime_error("simulation run " + label(index) + " failed: " + why);
            }
            results[index] = RunFromJson(data.substr(1));
            shares[index] = 1;
            show(label(index));
        }
    }
    if (bar) *bar << "\n";
    return results;
}

}  // namespace balance

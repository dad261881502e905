/*
 * Turns the command line into one run of the game and its result into the exit code. The options
 * are parsed first, and requests that need no game (help, the settings, restoring a backup) are
 * answered and end the program before the log is opened. What remains goes to the balance
 * simulator or to the runner for the chosen mode. Results go to standard output, errors and
 * warnings to standard error.
 */
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/run.h"
#include "platform/prefs.h"
#include "settings/save_transfer.h"
#include "sdl/sprites.h"

int main(int argc, char** argv) {
    // Everything, the options included, inside one handler: whatever goes wrong ends with one line.
    try {
        sdl::TuneMemoryForRasters();
        std::vector<std::string> args(argv + 1, argv + argc);
        app::Options options;
        if (auto err = app::ParseOptions(args, app::ProcessEnv(), options)) {
            std::cerr << "quillast: " << err->message << "\n";
            return 1;
        }
        for (const auto& w : options.warnings) std::cerr << "quillast: warning: " << w << "\n";
        if (options.help) {
            std::cout << app::UsageText();
            return 0;
        }
        // Like --help, this comes before the check for unknown arguments and so succeeds even when
        // some are present. A bad value stops both, because ParseOptions has already failed.
        if (options.showSettings) {
            std::cout << app::DescribeSettings(options);
            return 0;
        }
        if (!options.unknown.empty()) {
            std::cerr << "quillast: unknown argument " << options.unknown.front() << "\n" << app::UsageText();
            return 1;
        }
        if (!options.restoreBackup.empty()) {
            platform::Prefs prefs(options.dataDir);
            std::string why = save_transfer::RestoreBackup(prefs, options.restoreBackup);
            if (!why.empty()) {
                std::cerr << "quillast: " << why << "\n";
                return 1;
            }
            std::cout << "restored the backup " << options.restoreBackup << " into " << prefs.FilePath().string() << "\n";
            return 0;
        }
        if (!app::OpenLog(options, std::cerr)) return 1;
        // The progress bar only where someone watches it.
        if (options.BalanceRun())
            return app::RunBalance(options, std::cout, std::cerr, isatty(STDERR_FILENO) ? &std::cerr : nullptr);
        // A balance run also has the mode Simulate, so it must be picked out before this switch,
        // which would pass it to RunHeadless.
        switch (options.mode) {
            case app::Mode::Headless:
            case app::Mode::Simulate:
                return app::RunHeadless(options, std::cout, std::cerr);
            case app::Mode::Screenshot:
                return app::RunScreenshot(options, std::cout, std::cerr);
            case app::Mode::Window: {
                int rc = app::RunWindow(options, std::cout, std::cerr);
                // The code 2 is reserved for a window that could not be opened; RunWindow must not
                // return it for anything else, or the game would start again headless.
                if (rc != 2) return rc;
                std::cerr << "quillast: no window could be opened; running headless instead\n";
                options.mode = app::Mode::Headless;
                return app::RunHeadless(options, std::cout, std::cerr);
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "quillast: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// A test tool of ours that lives in tests/<name>/ with its own npm packages, installed by its
// install.sh on first use (see npm_ci.sh).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace npmtool {

// The tool's folder.
inline std::filesystem::path Folder(const std::string& name) {
    return std::filesystem::path(QUILLAST_ASSETS_DIR).parent_path() / "tests" / name;
}

// Installs the tool's packages when they are missing: "" when they are there, else what the
// installer said (no node, no npm, no registry), for the test's skip.
inline std::string Install(const std::filesystem::path& dir) {
    FILE* p = ::popen(("bash '" + (dir / "install.sh").string() + "' 2>&1").c_str(), "r");
    if (!p) return "cannot run " + (dir / "install.sh").string();
    std::string said;
    char line[512];
    while (std::fgets(line, sizeof line, p)) said += line;
    if (::pclose(p) == 0) return {};
    return said.empty() ? "the installer failed" : said;
}

}  // namespace npmtool

// Every input that once crashed (or hung) a fuzz target runs here on each build, through the same
// code the target runs: it must come back as an answer, not a crash, an escaped exception or a hang.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/number_text_input.h"
#include "fuzz/save_input.h"
#include "fuzz/scene_input.h"
#include "fuzz/settings_input.h"
#include "fuzz/store_input.h"
#include "fuzz/tables_input.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Inputs(const char* target) {
    std::vector<std::string> out;
    const fs::path dir = fs::path(QUILLAST_ASSETS_DIR) / ".." / "fuzz" / "regressions" / target;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

void RunAll(const char* target, int (*run)(const std::uint8_t*, std::size_t)) {
    auto inputs = Inputs(target);
    ASSERT_FALSE(inputs.empty()) << "no regression inputs for " << target;
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.substr(0, 80));
        EXPECT_NO_THROW(run(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()));
    }
}

TEST(FuzzRegressions, SceneLoader) {
    RunAll("scene", fuzzing::LoadSceneInput);
}
TEST(FuzzRegressions, DataTablesAndUnitTable) {
    RunAll("tables", fuzzing::LoadTableInput);
}
TEST(FuzzRegressions, SettingsFile) {
    RunAll("settings", fuzzing::ReadSettingsInput);
}
TEST(FuzzRegressions, NumberText) {
    RunAll("number_text", fuzzing::NumberTextInput);
}
TEST(FuzzRegressions, SaveImport) {
    RunAll("save", fuzzing::ImportSaveInput);
}
TEST(FuzzRegressions, StoreFile) {
    RunAll("store", fuzzing::OpenStoreInput);
}

}  // namespace

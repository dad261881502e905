/*
 * Tests write JSON text under a temporary root, then hand that root to a HeadlessDriver through
 * DriverOptions. The folder lives exactly as long as its TempAssets object, so keep that object
 * alive while a driver may still load from it.
 */
#pragma once

// A throwaway assets folder with scene and prefab files, and a driver that loads from it.

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/registry.h"
#include "platform/scene.h"

namespace scenetest {

namespace fs = std::filesystem;

class TempAssets {
  public:
    TempAssets() {
        // The process id keeps parallel test runs apart, and this counter keeps apart several
        // folders made within one process.
        static std::atomic<int> n{0};
        root_ = fs::temp_directory_path() /
                ("quillast-scene-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(root_ / "scenes" / "prefabs");
    }
    ~TempAssets() {
        std::error_code ec;
        // The error_code overload reports failure without throwing a filesystem error, which must
        // not leave a destructor.
        fs::remove_all(root_, ec);
    }
    void Scene(const std::string& name, const std::string& json) {
        Write(root_ / "scenes" / (name + ".json"), json);
    }
    void Prefab(const std::string& name, const std::string& json) {
        Write(root_ / "scenes" / "prefabs" / (name + ".json"), json);
    }
    const fs::path& root() const { return root_; }

  private:
    static void Write(const fs::path& p, const std::string& text) {
        std::ofstream out(p, std::ios::binary);
        out << text;
    }
    fs::path root_;
};

inline platform::HeadlessDriver::Options DriverOptions(const TempAssets& a,
                                                       std::function<void(platform::Registry&)> reg = {}) {
    platform::HeadlessDriver::Options o;
    o.assetsRoot = a.root();
    o.registerTypes = std::move(reg);
    return o;
}

}  // namespace scenetest

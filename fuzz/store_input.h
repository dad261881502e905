#pragma once

// One store input: the bytes are the store file. Whatever they are, the store opens (a file that
// cannot be read is moved aside, rows that cannot be read are set aside) and what it holds can be
// exported; nothing escapes as an exception.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/log.h"
#include "platform/notice.h"
#include "platform/prefs.h"
#include "settings/save_transfer.h"

namespace fuzzing {

inline int OpenStoreInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path dir =
        fs::temp_directory_path() / ("quillast-store-input-" + std::to_string(::getpid()));
    platform::SetLogToStderr(false);
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream out(dir / platform::Prefs::kDefaultFileName, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        platform::Prefs prefs(dir);
        (void)save_transfer::Export(prefs);
        prefs.SetInt("levelNum", 2);  // and it takes writes
    }
    platform::TakeNotices();
    fs::remove_all(dir);
    return 0;
}

}  // namespace fuzzing

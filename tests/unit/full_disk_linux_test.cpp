// Writes that fail halfway, as on a full disk: the system's file size limit
// stands in for the disk, so the file is created and then cut short.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "app/setup.h"
#include "fakes/app_fakes.h"
#include "fakes/scratch_folder.h"
#include "fakes/zip_builder.h"
#include "platform/random.h"
#include "update/package.h"

namespace tamri {
namespace {

namespace fs = std::filesystem;

// Files may grow to `bytes` only while it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, SIG_DFL);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
};

TEST(FullDisk, APrepareThatCannotFinishLeavesNothingBehind) {
    testing::ScratchFolder temp;
    std::string payload = "MZ";
    payload.resize(64 * 1024, 'x');
    const std::vector<std::uint8_t> exe(payload.begin(), payload.end());
    const auto archive = testing::ZipBuilder::build({testing::zip_file("setup.exe", payload)});
    const PackageNames names{"Lumeno AI", "0.2.0"};
    {
        FileSizeLimit limit(4096);
        auto plain = prepare_installer(exe, temp.path(), names, system_random());
        ASSERT_FALSE(plain);
        EXPECT_TRUE(plain.error().text.starts_with("could not write the file "))
            << plain.error().text;
        EXPECT_FALSE(prepare_installer(archive, temp.path(), names, system_random()));
    }
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(FullDisk, AFirstRunMarkerCutShortTurnsNothingOn) {
    testing::ScratchFolder data;
    fakes::Log log;
    fakes::FakeAutostart autostart{log};
    {
        FileSizeLimit limit(0);
        first_run_step(data.path().string(), false, autostart);
    }
    EXPECT_FALSE(fs::exists(data / kFirstRunMarker)) << "a later start with room tries again";
    EXPECT_EQ(std::count(log.begin(), log.end(), "autostart.enable"), 0);

    first_run_step(data.path().string(), false, autostart);
    EXPECT_TRUE(autostart.on);
    EXPECT_TRUE(fs::exists(data / kFirstRunMarker));
}

}  // namespace
}  // namespace tamri

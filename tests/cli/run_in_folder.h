// What the command-line tests share: a folder of the test's own, made fresh
// for each test and removed after it, and shell commands run in it.
#pragma once

#include "test_pictures.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace picturetext {

// How a command ended and what it wrote.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline void spill(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The test's folder, /tmp/picturetext-`name`-XXXXXX: a name of its own, so
// that a folder left behind by a crash says which test left it.
class InFolder : public ::testing::Test {
protected:
    explicit InFolder(std::string name) : name_(std::move(name)) {}

    std::filesystem::path folder;

    void SetUp() override
    {
        std::string pattern = "/tmp/picturetext-" + name_ + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

private:
    std::string name_;
};

// A folder whose commands read `input` and leave what they write there.
class RunInFolder : public InFolder {
protected:
    using InFolder::InFolder;

    // Runs `command` (shell words, already quoted) in the test's folder with
    // `input` on standard input.
    Outcome run(const std::string& command, const std::string& input = "")
    {
        spill(folder / "stdin", input);
        const std::string line =
            "cd '" + folder.string() + "' && { " + command + "; } <stdin >stdout 2>stderr";
        const int status = std::system(line.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(folder / "stdout"),
                slurp(folder / "stderr")};
    }

    // The built picturetext with `arguments`.
    Outcome tool(const std::string& arguments, const std::string& input = "")
    {
        return run(std::string("'") + PICTURETEXT + "' " + arguments, input);
    }
};

} // namespace picturetext

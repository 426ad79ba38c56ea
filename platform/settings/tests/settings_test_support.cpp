/*
 * Gives the settings tests a throwaway board folder in the temp directory and a way to run a
 * second process against it. The fixture points KD_BOARD_ROOT at the new folder before it resets
 * the store, and a probe inherits that variable through fork and execv. The file helpers take host
 * paths, so a board path has to go through the fixture's path methods first.
 */
#include "settings_test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "settings_store.h"

namespace fs = std::filesystem;

void SettingsBoardTest::SetUp()
{
    std::string pattern = (fs::temp_directory_path() / "kd_settings_XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the final folder name is known only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/mnt/userdata");
    fs::create_directories(root_ + "/mnt/mmc/.CONFIG");
    fs::create_directories(root_ + "/tmp");
    setenv("KD_BOARD_ROOT", root_.c_str(), 1);
    // The store is module state: start every test from the defaults.
    SettingSetDebeg(1, kTestModel, "APP-Config");
    MakeDefaultSetting();
    ClearSettingUpdate();
}

void SettingsBoardTest::TearDown()
{
    // With an error code, a failed removal doesn't throw out of the teardown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::vector<std::string> RunProbe(const std::vector<std::string>& arguments)
{
    std::vector<std::string> results;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return results;
    }
    std::vector<std::string> args = {KD_SETTINGS_PROBE};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer to the strings in args, which must stay unchanged until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(argv[0], argv.data());
        // _exit keeps a child whose execv failed from running the test program's exit handlers;
        // status 127 then fails the check in the parent.
        _exit(127);
    }
    // While the parent holds a write end, read never reports the end of the output and the loop
    // would hang.
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0) output.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, because a probe with more output than the pipe
    // holds would block and never exit.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe failed, output:\n" << output;

    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // The line "= 42" yields "42"; lines without the prefix are dropped.
        if (line.rfind("= ", 0) == 0) results.push_back(line.substr(2));
    }
    return results;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> FolderEntries(const std::string& path)
{
    std::vector<std::string> names;
    std::error_code error;
    // A missing folder sets the error and yields an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator(path, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

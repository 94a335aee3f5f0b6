/*
 * Runs a Python helper as a child process on the loopback address and reads back the requests it
 * captured. The constructor writes the replies to a JSON script, spawns the helper with its
 * standard output on a pipe and blocks until the first line arrives, which holds the port. Address
 * is meaningful only once that port is set. The destructor ends the child, so the server lives as
 * long as the object.
 */
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/TempFolder.h"

extern char** environ;

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, not as an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string HexOf(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // Unsigned, so a byte from 0x80 up still indexes 0 to 15: 0xAB gives "a", then "b".
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// A local server process (tests/data/network/http_script_server.py): one scripted
// reply per connection; the requests are captured.
class ScriptServer
{
public:
    struct Reply
    {
        std::vector<std::string> pieces;
        double delay = 0;
        bool keepOpen = false;
    };

    ScriptServer(const TempFolder& folder, const std::vector<Reply>& replies) : mCapture(folder / "request")
    {
        std::string json = "{\"capture\": \"" + mCapture.string() + "\", \"replies\": [";
        for (size_t i = 0; i < replies.size(); ++i) {
            json += i ? ", {" : "{";
            json += "\"delay\": " + std::to_string(replies[i].delay);
            if (replies[i].keepOpen)
                json += ", \"keep_open\": true";
            json += ", \"pieces\": [";
            for (size_t k = 0; k < replies[i].pieces.size(); ++k)
                json += (k ? ", \"" : "\"") + HexOf(replies[i].pieces[k]) + "\"";
            json += "]}";
        }
        json += "]}";
        // The temporary stream is flushed and closed at the end of this statement, before the
        // helper starts.
        std::ofstream(folder / "script.json") << json;

        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string script = std::string(VELMORA_TEST_DATA) + "/network/http_script_server.py";
        std::string config = (folder / "script.json").string();
        char python[] = "python3";
        char* argv[] = {python, script.data(), config.data(), nullptr};
        if (posix_spawnp(&mPid, "python3", &actions, nullptr, argv, environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, a helper that exits silently ends the read below,
        // and port stays 0.
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        char line[64] = {};
        if (out && fgets(line, sizeof line, out))
            port = uint16_t(std::atoi(line));
        if (out)
            fclose(out);
    }
    ~ScriptServer()
    {
        // Skipped when nothing was spawned; the wait reaps the child, leaving no zombie.
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    std::string Request(int n = 0) const
    {
        return ReadWholeFile(mCapture.string() + "." + std::to_string(n));
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }

    uint16_t port = 0;

private:
    pid_t mPid = -1;
    std::filesystem::path mCapture;
};

// Nodes that record a success at the same moment: each in a folder of its own under `top`, its caller
// list a link to the one shared list, all writing the one shared bulletin.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/Door.h"
#include "session/DoorSession.h"

// Callers "Caller 1" to "Caller <nodes>" into top/shared.dat (which must exist) and top/bulletin.bbs, every
// node let go at once; each must end well.
inline void RecordAtOnce(const std::filesystem::path& top, int nodes) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int n = 1; n <= nodes; ++n) {
        std::filesystem::path node = top / ("node" + std::to_string(n));
        std::filesystem::create_directories(node);
        std::filesystem::create_symlink(top / "shared.dat", node / "trovd.dat");
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char byte;
            (void)!read(go[0], &byte, 1);  // all start together when the pipe closes
            std::filesystem::current_path(node);
            session.dropFile.fullName = "Caller " + std::to_string(n);
            try {
                RecordCaller((top / "bulletin.bbs").string());
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0);
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "SaveChild.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryFile>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

ChildEnd SaveInChild(const QString& path, const QByteArray& textBytes, int dieAt) {
    QTemporaryFile source;
    EXPECT_TRUE(source.open());
    EXPECT_EQ(source.write(textBytes), textBytes.size());
    source.flush();
    const QByteArray program = YRN_SAVE_CHILD;
    const QByteArray file = QFile::encodeName(path);
    const QByteArray sourcePath = QFile::encodeName(source.fileName());
    const QByteArray step = QByteArray::number(dieAt);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(file.constData()),
                    const_cast<char*>(sourcePath.constData()), const_cast<char*>(step.constData()),
                    nullptr};
    pid_t pid = 0;
    // What it prints, the number of its steps, is for a person running it by hand.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // posix_spawn: safe from a process that runs threads, as the window tests do.
    EXPECT_EQ(::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL) << "the save crashed by itself";
        return ChildEnd::Killed;
    }
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status) == 0 ? ChildEnd::Saved : ChildEnd::Failed;
}

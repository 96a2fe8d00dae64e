// SPDX-License-Identifier: GPL-3.0-or-later
#include "AsNobody.h"

#include <QByteArray>
#include <QList>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

// Carries a failure out of a forked child through a pipe. The child gives up root, runs the action
// and writes number, path and detail as lines of text; the parent reads to the end, reaps the
// child and rebuilds the failure. The id search supplies users for such runs.
bool RunningAsRoot() {
    return ::geteuid() == 0;
}

namespace {

// A write may take fewer bytes than asked, so this goes on from where it stopped.
void WriteAll(int fd, const QByteArray& bytes) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n <= 0)
            return;
        at += n;
    }
}

} // namespace

std::vector<unsigned> UnusedIds(unsigned from, int count) {
    std::vector<unsigned> ids;
    // An id held by either a user or a group is skipped, so the result can have gaps.
    for (unsigned id = from; int(ids.size()) < count; ++id)
        if (!::getpwuid(id) && !::getgrgid(id))
            ids.push_back(id);
    return ids;
}

std::optional<FailureSeen> FailureAsNobody(const std::function<void()>& action) {
    return FailureAs(Nobody, action);
}

std::optional<FailureSeen> FailureAs(const TestUser& user, const std::function<void()>& action) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return FailureSeen{-1, QStringLiteral("pipe"), {}};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return FailureSeen{-1, QStringLiteral("fork"), {}};
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        QByteArray report = "none";
        // Groups go first: once the user id has changed, the right to set them is gone.
        if (::setgroups(user.Groups.size(), user.Groups.data()) != 0 ||
            ::setresgid(user.Gid, user.Gid, user.Gid) != 0 ||
            ::setresuid(user.Uid, user.Uid, user.Uid) != 0) {
            report = "-1\nsetresuid\n";
        } else {
            try {
                action();
            } catch (const Failure& failure) {
                report = QByteArray::number(static_cast<int>(failure.Number())) + '\n' +
                         failure.Path().toUtf8() + '\n' + failure.Detail().toUtf8();
            } catch (...) {
                report = "-1\nanother exception\n";
            }
        }
        WriteAll(pipeFds[1], report);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // Reading ends when the child's write end closes; waiting for the child first could block both
    // on a full pipe.
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (report == "none")
        return std::nullopt;
    // "13\n/a\nx\ny" gives number 13, path "/a" and detail "x\ny"; an empty report gives 0 and
    // empty texts.
    const QList<QByteArray> parts = report.split('\n');
    FailureSeen seen;
    seen.Number = parts.value(0).toInt();
    seen.Path = QString::fromUtf8(parts.value(1));
    seen.Detail = QString::fromUtf8(parts.mid(2).join('\n'));
    return seen;
}

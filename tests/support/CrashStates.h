// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a crash or a power cut in the middle of a save can leave on the disk. A run of the real
// code is recorded as the calls by which it changes the disk (FileCalls.h), on a model of the
// watched folders; then every state that a crash could leave after any prefix of those calls is
// made (a write cut short at any block), and every state that a power cut could leave (what was
// put on the disk by the last sync of each file and folder, and any part of what came after it:
// writes lost or reordered within each sync barrier). A state is laid out into real folders,
// where the real code can open and judge it; the files keep the identities they had when
// recorded (FileIdentity.h's seam), so that a copy's header still names its file.

#include "document/core/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

// One state of the watched folders: each folder's names, each name's file content; names of one
// file share it.
struct DiskState {
    QString Label; // how it came about, for a failing test's message
    std::vector<std::map<QByteArray, int>> Names; // per folder: name → file
    std::map<int, QByteArray> Contents;           // file → content
};

class DiskModel {
  public:
    // Watches these folders, taking what they hold now as on the disk.
    explicit DiskModel(const QStringList& folders);
    ~DiskModel();
    DiskModel(const DiskModel&) = delete;
    DiskModel& operator=(const DiskModel&) = delete;

    // Runs `run`, recording every call by which it changes the watched folders.
    void Record(const std::function<void()>& run);

    // The states a crash could leave: after each prefix of the calls, each write cut at each of
    // its 4 KiB blocks; the first is the state before the run, the last the state after it.
    std::vector<DiskState> CrashStates() const;
    // The states a power cut could leave after each prefix of the calls; at most `most` for each
    // prefix, drawn the same way in every run where there are more.
    std::vector<DiskState> PowerCutStates(int most) const;

    // Lays a state out into the watched folders, emptied first. The files get the identities
    // they had when recorded, until another model lays out a state or this one goes. A file
    // the system made after the layout in a freed inode is told apart by its birth time, which
    // the folder's file system must keep.
    void LayOut(const DiskState& state);
    static bool BirthTimesKept(const QString& folder);

  private:
    struct Op;
    struct Impl;
    Impl* impl_;
};

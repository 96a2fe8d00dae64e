// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>
#include <vector>

// What a file is besides its content, and what a save must keep when it puts a new file in the
// old one's place: its owner, group and mode, its number of names (hard links), and its extended
// attributes, among them its access control list (the attribute system.posix_acl_access).

struct ExtendedAttribute {
    QByteArray Name;
    QByteArray Value;
    friend bool operator==(const ExtendedAttribute&, const ExtendedAttribute&) = default;
};

struct FileAttributes {
    uid_t Owner = 0;
    gid_t Group = 0;
    mode_t Mode = 0; // the permission bits, with set-user-ID, set-group-ID and sticky
    nlink_t Links = 1;
    std::vector<ExtendedAttribute> Extended;
    bool ExtendedKnown = true; // false when they could not all be read
};

// The attributes of the file `name` in the open folder `folder`, not a symbolic link; nothing
// when there is none.
std::optional<FileAttributes> AttributesOf(int folder, const QByteArray& name);

// The extended attributes of an open file; nothing when they cannot be read. A file system
// without extended attributes gives none.
std::optional<std::vector<ExtendedAttribute>> ExtendedAttributesOf(int fd);

// Makes the file open as `fd` carry the attributes, its number of names aside; false when the
// system allows one of them not: another user as owner, a group the user is not in, an
// attribute that only a privileged user may set.
bool GiveAttributes(int fd, const FileAttributes& attributes);

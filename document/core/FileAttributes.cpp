// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileAttributes.h"

#include "document/core/FileSteps.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr mode_t PermissionBits = 07777;

bool NoAttributesHere(int error) {
    return error == ENOTSUP;
}

// Reads the attributes through `list` and `get`, the calls for a path or for an open file. The
// sizes are asked first; an attribute that grows meanwhile is asked again.
template <typename List, typename Get>
std::optional<std::vector<ExtendedAttribute>> ReadAttributes(List list, Get get) {
    std::vector<ExtendedAttribute> found;
    QByteArray names;
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return NoAttributesHere(errno) ? std::optional(found) : std::nullopt;
        names.resize(size);
        const ssize_t got = list(names.data(), size_t(size));
        if (got >= 0) {
            names.resize(got);
            break;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        for (;;) {
            const ssize_t size = get(name.constData(), nullptr, 0);
            if (size < 0) {
                if (errno == ENODATA) // removed meanwhile
                    break;
                return std::nullopt;
            }
            value.resize(size);
            const ssize_t got = get(name.constData(), value.data(), size_t(size));
            if (got >= 0) {
                value.resize(got);
                found.push_back({name, value});
                break;
            }
            if (errno != ERANGE)
                return std::nullopt;
        }
    }
    return found;
}

const ExtendedAttribute* Find(const std::vector<ExtendedAttribute>& list, const QByteArray& name) {
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const ExtendedAttribute& a) { return a.Name == name; });
    return at == list.end() ? nullptr : &*at;
}

} // namespace

std::optional<std::vector<ExtendedAttribute>> ExtendedAttributesOf(int fd) {
    return ReadAttributes([fd](char* list, size_t size) { return ::flistxattr(fd, list, size); },
                          [fd](const char* name, void* value, size_t size) {
                              return ::fgetxattr(fd, name, value, size);
                          });
}

std::optional<FileAttributes> AttributesOf(int folder, const QByteArray& name) {
    // Held by a descriptor that reads nothing, so that a file that may not be read still tells
    // its attributes; the system's own link to it names it for the attribute calls.
    const UniqueFd fd(::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || S_ISLNK(st.st_mode))
        return std::nullopt;
    const QByteArray native = "/proc/self/fd/" + QByteArray::number(fd.get());
    FileAttributes attributes;
    attributes.Owner = st.st_uid;
    attributes.Group = st.st_gid;
    attributes.Mode = st.st_mode & PermissionBits;
    attributes.Links = st.st_nlink;
    const std::optional<std::vector<ExtendedAttribute>> extended = ReadAttributes(
        [&](char* list, size_t size) { return ::listxattr(native.constData(), list, size); },
        [&](const char* attribute, void* value, size_t size) {
            return ::getxattr(native.constData(), attribute, value, size);
        });
    attributes.ExtendedKnown = extended.has_value();
    if (extended)
        attributes.Extended = *extended;
    return attributes;
}

bool GiveAttributes(int fd, const FileAttributes& attributes) {
    if (!attributes.ExtendedKnown)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    // Owner and group first: changing them clears the set-user-ID and set-group-ID bits.
    if ((st.st_uid != attributes.Owner || st.st_gid != attributes.Group) &&
        ::fchown(fd, st.st_uid == attributes.Owner ? uid_t(-1) : attributes.Owner,
                 st.st_gid == attributes.Group ? gid_t(-1) : attributes.Group) != 0)
        return false;
    // What the new file got from its folder (a default access control list) and the old file
    // did not have goes; what the old file had comes.
    const std::optional<std::vector<ExtendedAttribute>> own = ExtendedAttributesOf(fd);
    if (!own)
        return false;
    for (const ExtendedAttribute& attribute : *own)
        if (!Find(attributes.Extended, attribute.Name) &&
            ::fremovexattr(fd, attribute.Name.constData()) != 0)
            return false;
    for (const ExtendedAttribute& attribute : attributes.Extended) {
        const ExtendedAttribute* now = Find(*own, attribute.Name);
        if ((!now || now->Value != attribute.Value) &&
            ::fsetxattr(fd, attribute.Name.constData(), attribute.Value.constData(),
                        size_t(attribute.Value.size()), 0) != 0)
            return false;
    }
    // The system drops a set-group-ID bit quietly for a group that is not the user's.
    if (::fchmod(fd, attributes.Mode) != 0 || ::fstat(fd, &st) != 0)
        return false;
    return (st.st_mode & PermissionBits) == attributes.Mode;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Who may read a file that a write creates; an existing file keeps its own permissions.
enum class NewFileAccess { Default, OwnerOnly };

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a running print job tells the user, page by page, and how the user stops it.
class PrintProgress {
  public:
    virtual ~PrintProgress() = default;
    // Page `page` (from 1) is about to be printed, with `fraction` (0 to 1) of the job done.
    // False once the user has asked to stop the job.
    virtual bool Page(int page, double fraction) = 0;
};
